/*
 * Chooses, runs and draws the talk lines of a fight. In each step hud_step_barks first handles
 * ranker defeats, then may choose a bark: each fighter gets a candidate kind, pick_speaker settles
 * on one fighter, and apply_special_kinds may replace or refuse that choice before its script
 * starts. run_bark then advances the script into a draw list, which hud_draw_bark hands to the Ui.
 * The HudState holds a single script, runner and view, so one bark runs at a time. prepare_view
 * has to run before the speakers are named, because it resets the whole view.
 */
#include "src/battle/barks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "src/battle/hud_internal.h"
#include "src/battle/hud_state.h"
#include "src/battle/hud_tables_internal.h"
#include "src/packs/pack_file.h"
#include "src/ui/ui_kit.h"
#include "src/world/queries.h"
#include "src/world/story_progress.h"

using namespace lsexp;

namespace {

constexpr int32_t kChimeBank = 1;
constexpr int32_t kChimeCue = 45;
// Bounds hud_measure_bark for a script that does not end: the count starts at 2 and grows by 2, so
// it reaches this value after 65536 rounds.
constexpr int32_t kMeasureLimit = 131074;
constexpr int32_t kFightMode = 6;  // the battle state's word while a fight runs normally
// While fighter 0 is active and its slot is in this scene, choose_bark does nothing and draws no
// random numbers.
constexpr int32_t kHeldScene = 7;
constexpr int32_t kRuleNoChatter = 22;
constexpr uint8_t kRankerDefeatEvent = 3;

// The id goes in as lower-case hex without padding, so 0x1A2 gives "bark_1a2". The longest name
// takes 14 bytes with its terminator, well within the buffer.
std::string script_name(uint32_t id) {
  char name[24];
  std::snprintf(name, sizeof name, "bark_%x", id);
  return name;
}

// Values 1..35 of the form by `read`, missing ones left 0.
template <typename T, typename Read>
void read_values(SexpRef form, T* out, int32_t n, Read read) {
  // The head word is skipped, so the first value after it lands in out[0].
  SexpRef v = sexp_next(sexp_head(form));
  for (int32_t k = 0; k < n && sexp_is_valid(v); ++k, v = sexp_next(v)) {
    // A nested list still uses up its index, so the values after it keep their places.
    if (sexp_is_list(v)) continue;
    const std::string text(sexp_text(v));
    out[k] = static_cast<T>(read(text.c_str()));
  }
}

// Script, runner and view stay as they are; clearing the flag is enough, since run_bark works only
// while it is 1.
void stop_bark(HudState& hud) {
  hud.bark_running = 0;
  hud.bark_draw_list.clear();
}

void prepare_view(HudState& hud, Ui& ui) {
  hud.bark_view = TalkView{};
  hud.bark_view.font = &ui.font;
  hud.bark_view.images = &ui.images;
  // -1 means no sprite; the naming functions replace it where they find one.
  hud.bark_view.var_sprite_a = hud.bark_view.var_sprite_b = -1;
  hud.bark_view.update_count = 0;
  hud.bark_view.cadence = 30;
}

// Up to n codes, ending at the first negative one.
void glyphs_of(GlyphText& out, const int16_t* codes, int32_t n) { ui_glyphs_from_array(out, codes, n); }

// Bounds-checked lookup: null for an index outside the list, so callers can pass -1 for "none".
// The negative test comes first because the cast would turn -1 into a huge size.
template <typename T>
const T* entry(const std::vector<T>& list, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? &list[i] : nullptr;
}

// An identity outside the tables leaves that speaker's name as prepare_view set it and its sprite
// at -1.
void name_computer(HudState& hud, Ui& ui, const RosterEntry& e) {
  const int32_t a = e.pilot.identity, b = e.pilot.vantoor_identity;
  if (const std::string* s = entry(hud.identity_names, a)) ui_text_to_glyphs(hud.bark_view.speaker_a, ui, *s);
  if (const std::string* s = entry(hud.identity_names, b)) ui_text_to_glyphs(hud.bark_view.speaker_b, ui, *s);
  const int32_t* pa = entry(hud.identity_sprites, a);
  const int32_t* pb = entry(hud.identity_sprites, b);
  hud.bark_view.var_sprite_a = pa ? *pa : -1;
  hud.bark_view.var_sprite_b = pb ? *pb : -1;
}

// The chip's name for speaker b: its family's identity name, else its own.
bool chip_table_name(HudState& hud, Ui& ui, int32_t chip) {
  const int32_t* family = entry(hud.chip_families, chip);
  // False means speaker_b was not touched, so the name put there earlier stays.
  if (!family) return false;
  const std::string* id_name = entry(hud.identity_names, *family);
  if (id_name && !id_name->empty()) {
    ui_text_to_glyphs(hud.bark_view.speaker_b, ui, *id_name);
    return true;
  }
  const std::string* own = entry(hud.chip_names, chip);
  if (!own || own->empty()) return false;
  ui_text_to_glyphs(hud.bark_view.speaker_b, ui, *own);
  return true;
}

// The name of the chip item in the selected garage.
void garage_chip_name(HudState& hud, const World& w) {
  const Garages& g = w.garages;
  if (g.selected < 0 || g.selected > 9) return;
  const int32_t item = g.garages[g.selected].chip;
  if (item < 0 || item > 254) return;
  const InventoryItem& it = g.items[item];
  // A negative first code is an empty name; returning here keeps the name already in speaker_b.
  if (it.name[0] < 0) return;
  glyphs_of(hud.bark_view.speaker_b, it.name, 9);
}

void name_human(HudState& hud, Ui& ui, const World& w, const Fighter& f) {
  glyphs_of(hud.bark_view.speaker_a, w.profile.name, 10);
  // The player's own name stands in for the chip until one of the lookups below finds a better
  // one.
  hud.bark_view.speaker_b = hud.bark_view.speaker_a;
  const EntrantBuild* e = hud_entrant(w, f);
  const int32_t chip = e ? e->chip : -1;
  // A rented machine has no chip item of the player's; its chip speaks by
  // the chips table.
  if (w.battle_state.result.rental || w.garages.selected < 0) {
    if (chip >= 0) chip_table_name(hud, ui, chip);
  } else {
    garage_chip_name(hud, w);
  }
  hud.bark_view.var_sprite_a = -1;
  hud.bark_view.var_sprite_b = -1;
  if (const int32_t* family = entry(hud.chip_families, chip))
    if (const int32_t* sprite = entry(hud.identity_sprites, *family)) hud.bark_view.var_sprite_b = *sprite;
}

// Runs on every HUD step, even when no bark may be chosen. A defeat event stops the current bark
// before its value is checked, so it does so even if no new line follows. With several such events
// in one step, each start replaces the one before.
void start_ranker_barks(HudState& hud, Ui& ui, const World& w) {
  const int32_t n = std::clamp(w.battle_state.event_count, 0, 16);
  for (int32_t i = 0; i < n; ++i) {
    const BattleEvent& e = w.battle_state.events[i];
    if (e.kind != kRankerDefeatEvent) continue;
    stop_bark(hud);
    if (e.value < 0 || e.value > 2 || !hud.barks.loaded) continue;
    prepare_view(hud, ui);
    hud_start_bark(hud, ui, hud.barks.ranker_defeat_scripts[e.value], kBarkTagRanker);
  }
}

const float* chance_row(const HudState& hud, const Fighter& f, int32_t kind) {
  if (f.seat != -1) return hud.barks.chance_human;
  return kind == kHudTicketFixed ? hud.barks.chance_fixed_opponent : hud.barks.chance_ai;
}

// The lowest requested kind that passes its rule and chance; 35 none.
int32_t slot_candidate(HudState& hud, const World& w, int32_t s) {
  const Fighter& f = w.fighters[s];
  const int32_t kind = world_rumble_entrant_view(w, s).ticket.role;
  const float* chance = chance_row(hud, f, kind);
  int32_t best = kHudBarkKinds;
  for (int32_t i = 0; i < kHudBarkKinds; ++i) {
    if (!((f.chatter_events >> i) & 1)) continue;
    const int32_t rule = hud.barks.speaker_rule[i];
    if ((rule == 1 && f.seat == -1) || (rule == 2 && kind != kHudTicketFixed)) continue;
    // The number is drawn before the comparison with best, so each kind that passes its rule uses
    // one draw even after a lower kind has won. A chance of 0.25 accepts draws up to 8191, as
    // 8191/32767 is just below it and 8192/32767 just above.
    const float d = static_cast<float>(talk_random_next(hud.bark_rng)) / 32767.0f;
    if (i < best && d <= chance[i]) best = i;
  }
  return best;
}

// The defaults mean "nobody": kind 35 loses to any real candidate in pick_speaker and makes
// choose_bark give up.
struct Speaker {
  int32_t slot = -1;
  int32_t kind = kHudBarkKinds;
  int32_t profile = 0;
};

// The lowest kind wins. Slot 0 is taken first and the others must be strictly lower, so ties go to
// the lower slot: with kind 9 in slots 0 and 2 and kind 5 in slot 4, slot 4 speaks.
Speaker pick_speaker(HudState& hud, const World& w) {
  Speaker sp;
  const auto eligible = [&](int32_t s) { return w.fighters[s].active && !w.battle_state.slots[s].parked; };
  if (eligible(0) && hud.bark_candidates[0] < kHudBarkKinds)
    sp = {0, hud.bark_candidates[0], hud_bark_profile(hud.chip_bark_profiles, w, 0)};
  for (int32_t s = 1; s < kFighterCount; ++s)
    if (eligible(s) && hud.bark_candidates[s] < sp.kind)
      sp = {s, hud.bark_candidates[s], hud_bark_profile(hud.chip_bark_profiles, w, s)};
  return sp;
}

bool tournament_forbids_chatter(const World& w) {
  if (!w.story_tables) return false;
  // The mask keeps the lineup index within 0..3.
  const int32_t t = w.story.lineup[w.battle_state.rumble_slot & 3];
  return story_tournament_rule(*w.story_tables, t) == kRuleNoChatter;
}

// The special kinds' rules; false when no bark may start this step.
bool apply_special_kinds(HudState& hud, const World& w, Speaker& sp) {
  // Kinds 1 and 4 cut off a running bark, and kind 0 does so only under the no-chatter rule. This
  // happens before the scene test below, which may still refuse the new bark.
  if (sp.kind == 1 || sp.kind == 4) {
    stop_bark(hud);
  } else if (sp.kind == 0 && tournament_forbids_chatter(w)) {
    stop_bark(hud);
  } else {
    const bool present = w.fighters[0].active && w.fighters[0].seat != -1;
    const int32_t p = w.battle_state.slots[0].scene;
    // In these scenes the player's own candidate replaces the pick, even a lower kind from someone
    // else. In scene 3, with kind 9 in slot 0 and kind 6 in slot 2, slot 0 speaks. Scene 5 makes
    // no such swap, so there a pick from another slot is refused below.
    if (present && ((p >= 1 && p <= 4) || p == 6)) {
      sp = {0, hud.bark_candidates[0], hud_bark_profile(hud.chip_bark_profiles, w, 0)};
      if (sp.kind == kHudBarkKinds) return false;
    }
  }
  const bool present = w.fighters[0].active && w.fighters[0].seat != -1;
  const int32_t p = w.battle_state.slots[0].scene;
  if (present && p >= 1 && p <= 6) {
    if (sp.slot != 0 || (sp.kind != 9 && sp.kind != 18 && sp.kind != 28)) return false;
    // Kind 18 is allowed here too but does not interrupt, so it starts only when nothing is
    // running.
    if (sp.kind == 9 || sp.kind == 28) stop_bark(hud);
  }
  return true;
}

void choose_bark(HudState& hud, Ui& ui, const World& w) {
  if (w.fighters[0].active && w.battle_state.slots[0].scene == kHeldScene) return;
  // All candidates are needed before the pick, and slot 0's is read again by apply_special_kinds.
  for (int32_t s = 0; s < kFighterCount; ++s)
    hud.bark_candidates[s] = w.fighters[s].active ? slot_candidate(hud, w, s) : kHudBarkKinds;
  Speaker sp = pick_speaker(hud, w);
  if (!apply_special_kinds(hud, w, sp)) return;
  if (sp.kind >= kHudBarkKinds || sp.profile < 0 || static_cast<size_t>(sp.profile) >= hud.reaction_profiles.size())
    return;
  // Tested only now because apply_special_kinds may just have stopped the running bark to make
  // room.
  if (hud.bark_running || hud.bark_blocked) return;
  const uint32_t id = hud.reaction_profiles[sp.profile].bark_scripts[sp.kind];
  // A script id of 0 means this profile has no line for the kind.
  if (id == 0 || sp.slot < 0) return;
  prepare_view(hud, ui);
  const Fighter& f = w.fighters[sp.slot];
  if (f.seat == -1)
    name_computer(hud, ui, world_rumble_entrant_view(w, sp.slot));
  else
    name_human(hud, ui, w, f);
  if (hud_start_bark(hud, ui, id, kBarkTag)) ui_play_sound(ui, kChimeBank, kChimeCue);
}

void run_bark(HudState& hud, Ui& ui, const World& w) {
  // Only odd World steps advance the runner, which halves the step rate. On even steps the draw
  // list is left alone, so the bark stays on screen.
  if (hud.bark_running != 1 || (w.step & 1) == 0) return;
  hud.bark_draw_list.clear();
  std::vector<int> cues;
  const uint8_t input[2] = {hud.bark_skip, hud.bark_chord};
  hud.bark_running =
      talk_runner_step(hud.bark_runner, hud.bark_script, hud.bark_view, input, hud.bark_draw_list, cues) ? 1 : 0;
  // Cleared only after a runner step has read it, so a press that falls on an even step still
  // reaches the script.
  hud.bark_skip = 0;
  for (int cue : cues) ui_play_sound(ui, 0, cue);
  if (!hud.bark_running) hud.bark_draw_list.clear();
}

}  // namespace

void hud_read_bark_chances(SexpRef form, float (&out)[kHudBarkKinds]) {
  read_values(form, out, kHudBarkKinds, [](const char* t) { return std::strtof(t, nullptr); });
}

bool load_barks_table(BarksTable& barks, PackFile& core, std::string& error) {
  // Cleared before reading, so a failed load leaves loaded at 0 and no bark is chosen.
  barks = BarksTable{};
  SexpDocument doc;
  if (!core.read_sexp_table("tables/barks.sexp", doc, error)) {
    error += " (run kg_extract --only scenes)";
    return false;
  }
  hud_read_barks(barks, doc);
  return true;
}

// Forms may come in any order and unknown heads are passed over. Base 0 in the integer parsers
// accepts decimal as well as 0x values.
void hud_read_barks(BarksTable& barks, const SexpDocument& doc) {
  barks = BarksTable{};
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    const SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_is_list(form)) continue;
    const SexpRef head = sexp_head(form);
    if (sexp_atom_is(head, "speaker-rule"))
      read_values(form, barks.speaker_rule, kHudBarkKinds, [](const char* t) { return std::strtol(t, nullptr, 0); });
    else if (sexp_atom_is(head, "chance-human"))
      hud_read_bark_chances(form, barks.chance_human);
    else if (sexp_atom_is(head, "chance-fixed-opponent"))
      hud_read_bark_chances(form, barks.chance_fixed_opponent);
    else if (sexp_atom_is(head, "chance-ai"))
      hud_read_bark_chances(form, barks.chance_ai);
    else if (sexp_atom_is(head, "ranker-defeat-scripts"))
      read_values(form, barks.ranker_defeat_scripts, 3, [](const char* t) { return std::strtoul(t, nullptr, 0); });
  }
  barks.loaded = 1;
}

int32_t hud_measure_bark(Ui& ui, uint32_t id) {
  if (id == 0) return 0;
  TalkScript script;
  std::string error;
  if (!talk_load_script(script, ui.font, ui.data_folder, script_name(id), error)) {
    std::fprintf(stderr, "hud: %s\n", error.c_str());
    return 0;
  }
  TalkView view;
  view.font = &ui.font;
  view.images = &ui.images;
  view.var_sprite_a = view.var_sprite_b = -1;
  view.update_count = 0;
  view.cadence = 30;
  TalkRunner runner;
  // A fixed seed, no input and a local view keep the measurement apart from the HUD's own bark and
  // generator.
  talk_runner_start(runner, kBarkTagRanker, 1);
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  const uint8_t input[2] = {0, 0};
  // Starting at 2 counts the runner step that ends the script: if the third step ends it, the two
  // before add 4 and the result is 6.
  int32_t count = 2;
  while (talk_runner_step(runner, script, view, input, draw, cues) != 0 && count < kMeasureLimit) {
    count += 2;
    draw.clear();
    cues.clear();
  }
  hud_free_bark_view(view);
  return count;
}

bool hud_start_bark(HudState& hud, Ui& ui, uint32_t id, uint32_t tag) {
  std::string error;
  if (!talk_load_script(hud.bark_script, ui.font, ui.data_folder, script_name(id), error)) {
    std::fprintf(stderr, "hud: %s\n", error.c_str());
    return false;
  }
  // Moving the generator on by one gives the next bark another seed even if nothing was drawn in
  // between.
  hud.bark_rng += 1;
  talk_runner_start(hud.bark_runner, tag, hud.bark_rng);
  hud.bark_draw_list.clear();
  hud.bark_running = 1;
  return true;
}

int32_t hud_bark_profile(const std::vector<int32_t>& chip_bark_profiles, const World& world, int32_t slot) {
  if (!hud_valid_slot(slot)) return 0;
  const Fighter& f = world.fighters[slot];
  // The pilot's value is returned unchecked, which is why choose_bark tests the profile against
  // the list.
  if (f.seat == -1) return world_rumble_entrant_view(world, slot).pilot.reaction;
  const EntrantBuild* e = hud_entrant(world, f);
  if (!e || e->chip < 0 || static_cast<size_t>(e->chip) >= chip_bark_profiles.size()) return 0;
  return chip_bark_profiles[e->chip];
}

void hud_step_barks(HudState& hud, Ui& ui, const World& world) {
  start_ranker_barks(hud, ui, world);
  const bool may_choose = hud.barks.loaded && world.battle_state.front_state == kFightMode && hud.vs_active == 0 &&
                          world.battle_phase != 1 && world.battle_phase != 2;
  if (may_choose) choose_bark(hud, ui, world);
  // Candidates hold for one step only; 35 marks them all as none again.
  std::fill(std::begin(hud.bark_candidates), std::end(hud.bark_candidates), kHudBarkKinds);
  run_bark(hud, ui, world);
}

void hud_draw_bark(HudState& hud, Ui& ui) {
  for (const SpriteItem& item : hud.bark_draw_list) {
    // Copies are pushed, so the list remains for further frames drawn before the next runner step.
    SpriteItem copy = item;
    talk_draw_list_push(ui.sprites, copy);
  }
}

void hud_free_bark_view(TalkView& view) {
  view.player.clear();
  view.chip.clear();
  view.speaker_a.clear();
  view.speaker_b.clear();
}
