// Talk-state skipping, the developer overrides read from the environment,
// the talk chain of the first tick and the story dump at shutdown.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "src/audio/audio.h"
#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/story/story.h"
#include "src/story/story_rumble.h"
#include "src/story/story_triggers.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

bool talk_skip_is_talk(int32_t s) { return s >= kFirstTalkState && s <= kLastTalkState; }

// No chain of distinct trigger rows is longer than the rows there are.
constexpr int kMaxSkips = 110;

// As printf's %x (base 16) or %d (base 10) writes it.
template <typename T>
void append_number(std::string& out, T v, int base) {
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, v, base).ptr);
}

}  // namespace

int32_t state_skip_talk_states(FrontEnd& fe, Ui& ui, int32_t n) {
  int32_t remembered = 110;
  bool skipped = false;
  int passes = 0;
  // A chain's talks share their family's text file, and are loaded for
  // their dry runs alone.
  TalkTextFiles texts;
  texts.fast_dry_runs = true;
  std::string line;
  while (talk_skip_is_talk(n) && (fe.skip_talk_once || fe.conversations_skipped)) {
    if (!story_trigger_enabled(fe.story_tables, n)) break;
    if (passes++ == kMaxSkips) {
      std::fprintf(stderr, "talk: skip chain stopped at state 0x%x\n", static_cast<unsigned>(n));
      break;
    }
    // "talk_%02x" and the line below made without printf's format parsing,
    // which cost a skip as much as its script's options.
    const auto number = static_cast<unsigned>(n);
    char name[16] = "talk_0";  // the 0 stays before a single digit
    *std::to_chars(name + (number < 16 ? 6 : 5), name + sizeof name - 1, number, 16).ptr = '\0';
    TalkScript script;
    std::string error;
    if (!talk_load_script(script, ui.font, ui.data_folder, name, error, &texts)) {
      platform_report("talk: " + error);
    } else {
      const int r = talk_dry_run(script, fe.talk_view, 0);
      // "state 0x%x %s skipped (%d frames unseen, update %d)\n"
      line.assign("state 0x");
      append_number(line, number, 16);
      line.append(" ").append(fe.states[n].name.c_str()).append(" skipped (");
      append_number(line, r, 10);
      line.append(" frames unseen, update ");
      append_number(line, fe.tick, 10);
      line.append(")\n");
      std::fwrite(line.data(), 1, line.size(), stdout);
      if (r < 0) break;
    }
    const int32_t i = fe.story_tables.trigger_for_state(n);
    if (i >= 0 && i < 110 && static_cast<size_t>(i) < fe.story_tables.triggers.size() &&
        fe.story_tables.triggers[static_cast<size_t>(i)].music >= 0)
      remembered = i;
    fe.current = n;
    if (fe.world) n = story_next_state(fe.world->story, fe.story_tables, n, kStateNone);
    skipped = true;
    if (!fe.world) break;  // nothing can move the chain on
  }
  fe.skip_talk_once = false;
  if (skipped) {
    if (remembered < 110 && ui.audio) {
      const EventTrigger& row = fe.story_tables.triggers[static_cast<size_t>(remembered)];
      if (row.music <= 201) ui.audio->play_music(row.music, true, static_cast<float>(row.volume) / 100.0f, 0);
    }
    ui.fade_state = 2;
    ui.fade_remaining = 0;
  }
  return n;
}

bool state_talk_chain_continues(const FrontEnd& fe) {
  if (!fe.world) return false;
  StoryProgress copy = fe.world->story;
  const int32_t n = story_next_state(copy, fe.story_tables, fe.current, kStateNone);
  return talk_skip_is_talk(n) && story_trigger_enabled(fe.story_tables, n);
}

std::vector<int32_t> frontend_parse_int_list(const char* text) {
  std::vector<int32_t> out;
  if (!text) return out;
  const char* p = text;
  for (;;) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) break;
    // Held at the 32-bit limits: a number past them must not wrap onto a
    // small one that names a preset or a flag.
    out.push_back(static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX)));
    p = end;
    if (*p != ',') break;
    ++p;
  }
  return out;
}

bool frontend_parse_talk_chain(const char* text, TalkChainRequest& o) {
  if (!text) return false;
  unsigned from = 0, to = 0;
  int n = std::sscanf(text, "%x %x won %d-%d done %d-%d", &from, &to, &o.won_first, &o.won_last, &o.done_first,
                      &o.done_last);
  o.from = static_cast<int32_t>(from);
  o.to = static_cast<int32_t>(to);
  return n == 6;
}

void frontend_apply_dev_overrides(FrontEnd& fe) {
  if (!fe.world) return;
  World& w = *fe.world;
  StoryProgress& story = w.story;
  // Presets into garages 0, 1, ...; a number that names no preset uses up
  // no garage.
  if (const char* builds = std::getenv("KESTRELGRIND_DEV_BUILDS")) {
    int32_t g = 0;
    for (int32_t v : frontend_parse_int_list(builds)) {
      if (g == 10) break;
      if (v < 0 || static_cast<size_t>(v) >= fe.parts.vantoors.size()) continue;
      w.garages.unlocked |= 1u << g;
      garage_store_build_row(fe.parts, w.garages, fe.parts.vantoors[static_cast<size_t>(v)], g);
      ++g;
    }
    w.garages.selected = g > 0 ? 0 : -1;
  }
  if (const char* money = std::getenv("KESTRELGRIND_DEV_MONEY")) story.money = std::atoi(money);
  if (const char* carry = std::getenv("KESTRELGRIND_DEV_CARRY")) {
    int value = 0, mask = 0;
    if (std::sscanf(carry, "%d,%d", &value, &mask) >= 1) {
      story.carry.carry_durability = value;
      for (int k = 0; k < 4; ++k) {
        const bool b = (mask >> k) & 1;
        story.carry.carry_broken[k] = b;
        story.carry.carry_fitted[k] = !b;
        story.carry.carry_ammo[k] = b ? 0 : 0x30000u;
      }
      story.carry.carry_valid = 1;
    }
  }
  if (const char* drop = std::getenv("KESTRELGRIND_DEV_DROP")) {
    Garage& g = w.garages.garages[0];
    auto empty = [&](int16_t& slot) {
      // The part goes back to stock: it leaves the garage, not the inventory.
      if (slot >= 0 && slot < 255) w.garages.items[slot].garage = -1;
      slot = -1;
    };
    if (std::strstr(drop, "body")) empty(g.body);
    if (std::strstr(drop, "legs")) empty(g.leg);
    if (std::strstr(drop, "arms")) empty(g.arm[0]), empty(g.arm[1]);
    if (std::strstr(drop, "backs")) empty(g.back[0]), empty(g.back[1]);
    if (std::strstr(drop, "chip")) empty(g.chip);
  }
  frontend_apply_dev_story(fe);
}

void frontend_apply_dev_story(FrontEnd& fe) {
  if (!fe.world) return;
  World& w = *fe.world;
  StoryProgress& story = w.story;
  const char* won = std::getenv("KESTRELGRIND_DEV_WON");
  if (won) {
    const bool classes = std::strcmp(won, "classes") == 0, whole = std::strcmp(won, "story") == 0;
    if (classes || whole) {
      for (int i : {3, 20, 37})
        for (int k = 0; k < 8; ++k) story.tournament_won[i + k] = 1;
      if (whole) story.tournament_won[14] = story.tournament_won[31] = story.tournament_won[48] = 1;
    } else {
      for (int32_t v : frontend_parse_int_list(won))
        if (v >= 0 && v <= 55) story.tournament_won[v] = 1;
    }
  }
  const char* beaten = std::getenv("KESTRELGRIND_DEV_BEATEN");
  const bool beaten_on = beaten && std::atoi(beaten) != 0;
  if (beaten_on) story_set_beaten(story);
  if (const char* money = std::getenv("KESTRELGRIND_DEV_MONEY")) story.money = std::atoi(money);
  const char* day_text = std::getenv("KESTRELGRIND_DEV_DAY");
  if (!day_text && !won && !beaten_on) return;
  int32_t day = story.day;
  if (day_text) day = ((std::atoi(day_text) % 60) + 60) % 60;
  story.day = day;
  story_build_lineup(w, fe.story_tables, fe.roster_tables, day);
  std::printf("dev: day %d, line-up %d %d %d%s\n", day, story.lineup[0], story.lineup[1], story.lineup[2],
              story.beaten ? ", beaten" : "");
}

void frontend_apply_talk_chain(FrontEnd& fe, Ui& ui) {
  TalkChainRequest r;
  if (!fe.world || !frontend_parse_talk_chain(std::getenv("KESTRELGRIND_TALK_CHAIN"), r)) return;
  StoryProgress& story = fe.world->story;
  story_begin_new_game(story, fe.story_tables, 0);
  for (int32_t i = std::max(r.won_first, 0); i <= std::min(r.won_last, 55); ++i) story.tournament_won[i] = 1;
  for (int32_t i = std::max(r.done_first, 0); i <= std::min(r.done_last, 109); ++i)
    story.events_done[i / 32] |= 1u << (i % 32);
  fe.current = r.from;
  fe.pending = -1;
  ui.fade_state = 2;
  ui.fade_remaining = 0;
  state_change(fe, ui, r.to);
}

bool frontend_write_story_dump(const FrontEnd& fe) {
  const char* path = std::getenv("KESTRELGRIND_STORY_DUMP");
  if (!path || !fe.world) return true;
  const StoryProgress& s = fe.world->story;
  char line[160];
  std::snprintf(line, sizeof line, "state 0x%x previous 0x%x\n", static_cast<unsigned>(fe.current),
                static_cast<unsigned>(fe.previous));
  std::string text = line;
  std::snprintf(line, sizeof line, "talk_src 0x%x talk_dst 0x%x class_wins_at_entry %d ranker_wins_at_entry %d\n",
                static_cast<unsigned>(s.talk_src), static_cast<unsigned>(s.talk_dst), s.class_wins_at_entry,
                s.ranker_wins_at_entry);
  text += line;
  text += "done rows";
  for (int r = 0; r < 110; ++r)
    if ((s.events_done[r / 32] >> (r % 32)) & 1u) text += " " + std::to_string(r);
  text += "\n";
  // The save text of the progress as a save would write it, time 0.
  auto image = std::make_unique<SaveImage>();
  frontend_reset_save_image(*image);
  save_capture_image(*image, *fe.world, fe.game_options ? *fe.game_options : GameOptions{}, 0);
  text += save_format_text(*image);
  // Through a synced temporary beside the path, renamed over it: a failed
  // write leaves the old dump whole.
  const PlatformBytes piece{text.data(), text.size()};
  std::string error;
  if (platform_replace_file(path, &piece, 1, error)) return true;
  std::fprintf(stderr, "story dump: can't write %s\n", path);
  return false;
}
