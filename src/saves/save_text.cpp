// The save text writer: one form per section of the image, the tournament
// block last.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "framework/lsexp/sexp_fields.h"
#include "src/saves/saves.h"

namespace {

void add_int(std::string& out, int64_t v) { out += std::to_string(v); }

// " (key v)"
void field(std::string& out, const char* key, int64_t v) {
  out += " (";
  out += key;
  out += ' ';
  add_int(out, v);
  out += ')';
}

void field_bool(std::string& out, const char* key, bool v) {
  out += " (";
  out += key;
  out += v ? " true)" : " false)";
}

// A line break and two spaces before the next field, whose own space is the
// second.
void new_line(std::string& out) { out += "\n "; }

// The word of a value, its integer outside the table.
void add_word(std::string& out, int64_t v, const char* const* words, int64_t count) {
  if (v >= 0 && v < count)
    out += words[v];
  else
    add_int(out, v);
}

void field_word(std::string& out, const char* key, int64_t v, const char* const* words, int64_t count) {
  out += " (";
  out += key;
  out += ' ';
  add_word(out, v, words, count);
  out += ')';
}

// Glyph codes up to the first -1, at most n.
void field_glyphs(std::string& out, const char* key, const int16_t* codes, int n) {
  out += " (";
  out += key;
  for (int i = 0; i < n && codes[i] != -1; ++i) {
    out += ' ';
    add_int(out, codes[i]);
  }
  out += ')';
}

template <typename T>
void field_list(std::string& out, const char* key, const T* values, int n) {
  out += " (";
  out += key;
  for (int i = 0; i < n; ++i) {
    out += ' ';
    add_int(out, values[i]);
  }
  out += ')';
}

// Nothing for 0, the bare index for 1, (index value) otherwise.
void field_owned(std::string& out, const char* key, const uint8_t* table, int n) {
  out += " (";
  out += key;
  for (int i = 0; i < n; ++i) {
    if (table[i] == 0) continue;
    out += ' ';
    if (table[i] == 1) {
      add_int(out, i);
    } else {
      out += '(' + std::to_string(i) + ' ' + std::to_string(table[i]) + ')';
    }
  }
  out += ')';
}

const char* const kKinds[] = {"body", "leg", "arm", "back", "chip", "option"};
const char* const kSongStates[] = {"none", "bought", "heard"};
const char* const kControls[] = {"standard", "preferred"};
const char* const kViewChanges[] = {"normal", "reverse"};
const char* const kPadButtons[] = {"a", "b", "x", "y", "left-trigger", "right-trigger", "white", "black"};
const char* const kButtonKeys[] = {"arm-a",     "arm-b",      "back-a", "back-b",
                                   "left-step", "right-step", "jump",   "camouflage"};
const char* const kRoles[] = {"alternate", "primary", "fixed"};

void format_story(std::string& out, const StoryProgress& s) {
  out += "(story";
  field(out, "day", s.day);
  field(out, "money", s.money);
  field_bool(out, "beaten", s.beaten != 0);
  field(out, "cycles", s.cycles);
  field(out, "days-played", s.days_played);
  field(out, "area-selected", s.area_selected);
  field(out, "map-spin-money", s.map_spin_money);
  new_line(out);
  field_list(out, "lineup", s.lineup, 4);
  new_line(out);
  out += " (events-done";
  for (int i = 0; i < 160; ++i)
    if ((s.events_done[i / 32] >> (i % 32)) & 1u) out += ' ' + std::to_string(i);
  out += ')';
  new_line(out);
  out += " (songs";
  for (int j = 0; j < 210; ++j) {
    if (s.songs[j] == 0) continue;
    out += " (" + std::to_string(j) + ' ';
    add_word(out, s.songs[j], kSongStates, 3);
    out += ')';
  }
  out += ')';
  new_line(out);
  field_list(out, "tournament-won", s.tournament_won, 56);
  out += ")\n";
}

void format_pools(std::string& out, const StoryProgress& s) {
  out += "(pools";
  for (int id = 0; id < 272; ++id) {
    out += "\n  (pool " + std::to_string(id);
    for (int k = 0; k < 9; ++k) out += ' ' + std::to_string(s.pools[id][k]);
    out += ')';
  }
  out += ")\n";
}

void format_pc_rules(std::string& out, const StoryProgress& s) {
  out += "(pc-rules";
  field_bool(out, "cheated", s.cheated != 0);
  field_bool(out, "infinite-money", s.infinite_money != 0);
  field(out, "tune-divisor", s.tune_divisor);
  field(out, "shop-divisor", s.shop_divisor);
  field(out, "money-won", s.money_won);
  out += ")\n";
}

void format_garages(std::string& out, const Garages& g) {
  out += "(garages";
  field(out, "selected", g.selected);
  out += " (unlocked";
  for (int i = 0; i < 32; ++i)
    if ((g.unlocked >> i) & 1u) out += ' ' + std::to_string(i);
  out += ')';
  new_line(out);
  field_owned(out, "colors-owned", g.colors_owned, 57);
  new_line(out);
  field_owned(out, "stickers-owned", g.stickers_owned, 206);
  out += ")\n";
  for (int m = 0; m < 10; ++m) {
    const Garage& r = g.garages[m];
    out += "(garage " + std::to_string(m);
    field_glyphs(out, "name", r.name, 9);
    field(out, "body", r.body);
    field(out, "leg", r.leg);
    field_list(out, "arm", r.arm, 2);
    field_list(out, "back", r.back, 2);
    field(out, "chip", r.chip);
    field_list(out, "option", r.option, 10);
    field(out, "color", r.colour);
    field(out, "sticker", r.sticker);
    out += ")\n";
  }
}

void format_items(std::string& out, const Garages& g) {
  for (int n = 0; n < 255; ++n) {
    const InventoryItem& it = g.items[n];
    if (it.garage == -1 && it.tune == 0 && it.kind == -1 && it.part == -1 && it.name[0] == -1) continue;
    out += "(item " + std::to_string(n);
    field_word(out, "kind", it.kind, kKinds, 6);
    field(out, "part", it.part);
    field(out, "tune", it.tune);
    field(out, "garage", it.garage);
    if (it.name[0] != -1) field_glyphs(out, "name", it.name, 9);
    out += ")\n";
  }
}

void format_profile(std::string& out, const PilotProfile& p, const ConsoleOptions& o) {
  out += "(pilot";
  field_glyphs(out, "name", p.name, 10);
  out += ")\n(records";
  field(out, "total-earned", p.total_earned);
  field(out, "best-payout", p.best_payout);
  field(out, "battles", p.battles);
  field(out, "wins", p.wins);
  field(out, "kills", p.kills);
  field(out, "drones-shot-down", p.drones_shot_down);
  new_line(out);
  field(out, "play-time", p.play_time);
  field(out, "longest-battle", p.longest_battle);
  field(out, "shortest-battle", p.shortest_battle);
  field(out, "saves", p.saves);
  new_line(out);
  field(out, "enemy-weapons-destroyed", p.enemy_weapons_destroyed);
  field(out, "weapons-destroyed", p.weapons_destroyed);
  field(out, "play-clock", p.play_clock);
  out += ")\n(music";
  field(out, "selected", p.selected_playlist);
  field_bool(out, "random", p.random != 0);
  field_list(out, "zerer-ara-stock", p.zerer_ara_stock, 10);
  for (int k = 0; k < 8; ++k) {
    out += "\n  (playlist " + std::to_string(k);
    field_glyphs(out, "name", p.playlist_names[k], 9);
    int last = 11;
    while (last >= 0 && p.playlists[k][last] == -1) --last;
    field_list(out, "songs", p.playlists[k], last + 1);
    out += ')';
  }
  out += ")\n(options";
  field(out, "music-volume", o.music_volume);
  field(out, "se-volume", o.se_volume);
  field_list(out, "screen-shift", o.screen_shift, 2);
  field(out, "vibration", o.vibration);
  field(out, "flag-31", o.flag_31);
  field(out, "camera-view", p.camera_view);
  out += ")\n(buttons";
  const PlayerButtons& b = p.button_config;
  field_word(out, "control", b.control, kControls, 2);
  field_word(out, "view-change", b.view_change, kViewChanges, 2);
  field(out, "beginner", b.beginner);
  new_line(out);
  for (int i = 0; i < 8; ++i) field_word(out, kButtonKeys[i], b.buttons[i], kPadButtons, 8);
  out += ")\n";
}

}  // namespace

std::string save_format_ticket(const OpponentTicket& t) {
  std::string out = "(ticket " + std::to_string(t.opponent) + ' ';
  add_word(out, t.role, kRoles, 3);
  if (t.tournament >= 0) {
    field(out, "tournament", t.tournament);
  } else {
    out += " (pool " + std::to_string(t.pool);
    if (t.alternate >= 0) out += ' ' + std::to_string(t.alternate);
    out += ')';
  }
  out += ')';
  return out;
}

std::string save_format_queue(const TicketQueue& q, int i) {
  std::string out = "\n  (queue " + std::to_string(i);
  field(out, "drawable", q.drawable);
  field(out, "count", q.count);
  field(out, "out", q.out);
  field(out, "ready", q.ready);
  for (int k = 0; k < q.count && k < 72; ++k) out += "\n    " + save_format_ticket(q.tickets[k]);
  out += ')';
  return out;
}

std::string save_format_roster(const RosterEntry& e, int i) {
  std::string out = "\n  (roster " + std::to_string(i);
  field(out, "player", e.player);
  size_t len = 0;
  while (len < sizeof e.name && e.name[len] != 0) ++len;
  out += " (name " + lsexp::sexp_quote_string(std::string_view(e.name, len)) + ')';
  field(out, "level", e.level);
  field(out, "ai-profile", e.ai_profile);
  field(out, "value", e.value);
  field(out, "queue", e.queue);
  out += "\n    " + save_format_ticket(e.ticket);
  const BuildRecord& b = e.build;
  auto part = [&out](const char* key, const BuildPart& p) {
    out += " (";
    out += key;
    out += ' ' + std::to_string(p.id) + ' ' + std::to_string(p.tune) + ')';
  };
  out += "\n    (build";
  field(out, "f_00", b.unused_00);
  part("body", b.body);
  part("leg", b.leg);
  out += " (weapons";
  for (const BuildPart* w : {&b.arm_a, &b.arm_b, &b.back_a, &b.back_b})
    out += " (" + std::to_string(w->id) + ' ' + std::to_string(w->tune) + ')';
  out += ')';
  part("chip", b.chip);
  field(out, "color", b.color);
  field(out, "sticker", b.sticker);
  field_list(out, "option", b.option, 10);
  out += ')';
  const PilotRecord& p = e.pilot;
  out += "\n    (pilot";
  field(out, "identity", p.identity);
  field(out, "vantoor-identity", p.vantoor_identity);
  field(out, "team", p.team);
  field(out, "f_06", p.unused_06);
  out += " (destruction-value " + std::to_string(p.base) + ' ' + std::to_string(p.at_mid) + ' ' +
         std::to_string(p.at_max) + ' ' + std::to_string(static_cast<int8_t>(p.mid)) + ' ' +
         std::to_string(p.negative) + ')';
  field(out, "reaction", p.reaction);
  field(out, "f_1a", p.unused_1a);
  out += ')';
  out += "\n    (start ";
  out += e.start_set ? "true" : "false";
  out += ' ' + std::to_string(e.start_x) + ' ' + std::to_string(e.start_y) + ' ' + std::to_string(e.start_z) + "))";
  return out;
}

std::string save_format_text(const SaveImage& image) {
  std::string out = ";; Kestrel Grind save (docs/saves.md): the fields of the original's save, by name.\n";
  char written[32] = {};
  const std::time_t t = static_cast<std::time_t>(image.written);
  std::tm utc{};
  if (gmtime_r(&t, &utc)) std::strftime(written, sizeof written, "%Y-%m-%dT%H:%M:%SZ", &utc);
  out += "(save (version 1) (written " + lsexp::sexp_quote_string(written) + "))\n";
  out += "\n;; progress (src/story/story)\n";
  format_story(out, image.story);
  out += "\n;; (pool id primary alternate0..7): 0 not beaten, 1 beaten, -1 nobody there\n";
  format_pools(out, image.story);
  out +=
      "\n;; PC CONFIG's CHEATS (src/story/cheat_rules): tune-divisor 0 is free; a save without this form is "
      "retail\n";
  format_pc_rules(out, image.story);
  out += "\n;; garages and what the player owns (src/world/game_state)\n";
  format_garages(out, image.garages);
  out += "\n;; inventory slots in use, by index; the garages' numbers point here\n";
  format_items(out, image.garages);
  out += "\n;; the pilot, records, music player, options and button config\n";
  format_profile(out, image.profile, image.options);
  out += "\n;; today's RumbleContexts (the tournament is story's lineup): queues and rosters\n";
  auto empty = std::make_unique<RumbleContext>();
  RumbleContext::init(*empty);
  for (int k = 0; k < 4; ++k) {
    const RumbleContext& r = image.rumble[k];
    out += "(rumble " + std::to_string(k);
    field(out, "regular-quota", r.regular_quota);
    field(out, "entrants", r.entrants);
    field_bool(out, "fixed-queued", r.fixed_queued != 0);
    out += " (pool-queued";
    for (uint8_t q : r.pool_queued) out += q ? " 1" : " 0";
    out += ')';
    for (int i = 0; i < 3; ++i) {
      std::string text = save_format_queue(r.queues[i], i);
      if (text != save_format_queue(empty->queues[i], i)) out += text;
    }
    for (int i = 0; i < 6; ++i) {
      std::string text = save_format_roster(r.roster[i], i);
      if (text != save_format_roster(empty->roster[i], i)) out += text;
    }
    out += ")\n";
  }
  return out;
}
