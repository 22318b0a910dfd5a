/*
 * Reduces a World to 64-bit hashes and named digests by running its values one after another
 * through a folding state. The fold templates take the state as a type: with uint64_t they hash,
 * with FoldCount they only count the values, so both walk the same members. The battle hash is one
 * chain over the simulation's state, the world hash carries that chain on through the progress
 * parts, and the digest starts a fresh chain for each part. The order of the fold calls is part of
 * the result: moving, adding or dropping one changes the hashes even when the World is the same.
 */
#include "src/versus/world_hash.h"

#include <cinttypes>
#include <cstdio>
#include <type_traits>

#include "src/versus/world_hash_internal.h"
#include "src/world/world.h"
#include "src/world/world_hash.h"

namespace {

// Counts folds instead of folding: the same templates run with either state.
struct FoldCount {
  uint64_t n = 0;
};

// The fold templates below pass plain numbers here, for which argument-dependent lookup finds
// nothing, so this overload has to be declared above them.
template <typename T>
inline void fold_value(uint64_t& h, T v) {
  world_hash_fold_value(h, v);
}

// One per call whatever the type's size, so fold_rules counts 3, its three calls, and not a number
// of bytes.
template <typename T>
inline void fold_value(FoldCount& c, T) {
  ++c.n;
}

// The progress-part folds live with the World; the counting state takes
// their value counts as that library states them.
template <typename R>
inline void fold_foreign(uint64_t& h, void (*f)(uint64_t&, const R&), const R& r) {
  f(h, r);
}
// Bound to EntrantBuild: counting another record through fold_foreign needs its own overload and
// doesn't compile without one. The 26 is kept by hand and has to follow the library's fold.
inline void fold_foreign(FoldCount& c, void (*)(uint64_t&, const EntrantBuild&), const EntrantBuild&) {
  c.n += 26;  // world_hash_slot_detail: the build record's 26 values
}

#include "src/versus/world_folds.inc"

// vs ends with two per-seat tables, folded seat by seat across both.
template <typename S>
void fold_vs(S& h, const VersusMatch& r) {
  fold_value(h, r.enabled);
  for (uint8_t v : r.in_play) fold_value(h, v);
  fold_value(h, r.state);
  fold_value(h, r.state_steps);
  fold_value(h, r.menu_cursor);
  fold_value(h, r.confirm_open);
  fold_value(h, r.confirm_cursor);
  fold_value(h, r.result);
  for (int32_t v : r.wins) fold_value(h, v);
  for (int32_t v : r.losses) fold_value(h, v);
  for (int seat = 0; seat < 4; ++seat) {
    fold_RepeatWords(h, r.seat_buttons[seat]);
    fold_RepeatWords(h, r.seat_sticks[seat]);
  }
}

template <typename S>
void fold_camera(S& h, const WorldCamera& c) {
  fold_FixedVec3(h, c.pos);
  fold_value(h, c.yaw);
  fold_value(h, c.pitch);
}

template <typename S>
void fold_rules(S& h, const MatchRules& r) {
  fold_value(h, r.first);
  fold_value(h, r.teams);
  fold_value(h, r.third);
}

// The arrays are folded by functions of their own so that the digest can hash them apart, while
// fold_combat keeps them at their place in the battle's chain.
template <typename S>
void fold_shots(S& h, const CombatPart& c) {
  for (const Shot& s : c.shots) fold_Shot(h, s);
}
template <typename S>
void fold_threats(S& h, const CombatPart& c) {
  for (const ThreatLists& t : c.threats) fold_ThreatLists(h, t);
}
template <typename S>
void fold_combat_events(S& h, const CombatPart& c) {
  // Runs over the whole array and not up to event_count, so a leftover record in an unused slot
  // counts as a difference too.
  for (const CombatEvent& e : c.events) fold_CombatEvent(h, e);
}

template <typename S>
void fold_combat(S& h, const CombatPart& c) {
  fold_shots(h, c);
  fold_value(h, c.next_shot);
  fold_threats(h, c);
  fold_combat_events(h, c);
  fold_value(h, c.event_count);
}

// Taking the array by reference keeps its length in the type, so a World with another number of
// warnings fails to compile here.
template <typename S>
void fold_lock_warnings(S& h, const LockWarning (&l)[6]) {
  for (const LockWarning& w : l) fold_LockWarning(h, w);
}

template <typename S>
void fold_props(S& h, const StagePart& s) {
  for (const StageProp& p : s.props) fold_StageProp(h, p);
}
template <typename S>
void fold_crates(S& h, const StagePart& s) {
  for (const SupplyCrate& c : s.crates) fold_SupplyCrate(h, c);
}
template <typename S>
void fold_stage_events(S& h, const StagePart& s) {
  for (const StageEvent& e : s.events) fold_StageEvent(h, e);
}

// Every member but the scenery link.
template <typename S>
void fold_stage(S& h, const StagePart& s) {
  fold_StageSetup(h, s.setup);
  fold_value(h, s.present);
  fold_value(h, s.prop_count);
  fold_props(h, s);
  for (int32_t v : s.objects) fold_value(h, v);
  fold_SupplyCraft(h, s.craft);
  fold_crates(h, s);
  fold_value(h, s.hurt_flashes);
  fold_value(h, s.shake_steps);
  fold_value(h, s.shake_seat);
  for (Fixed v : s.shake) fold_value(h, v);
  fold_value(h, s.event_count);
  fold_stage_events(h, s);
}

template <typename S>
void fold_battle_events(S& h, const BattleState& b) {
  for (const BattleEvent& e : b.events) fold_BattleEvent(h, e);
}

// Without the result and the letterbox, which only the world hash takes.
template <typename S>
void fold_battle_state(S& h, const BattleState& b) {
  fold_value(h, b.live);
  fold_value(h, b.front_state);
  fold_value(h, b.rumble_slot);
  fold_value(h, b.mode);
  fold_value(h, b.steps);
  fold_value(h, b.refill_wait);
  fold_value(h, b.boss_entry_done);
  fold_value(h, b.human_count);
  fold_value(h, b.pending_entrant);
  for (int32_t v : b.seat_entry_point) fold_value(h, v);
  fold_value(h, b.venue_entry_point);
  fold_value(h, b.lesson_set);
  fold_value(h, b.script_request);
  fold_value(h, b.script_request_count);
  fold_value(h, b.script_pending);
  fold_value(h, b.continue_fight);
  fold_value(h, b.shown_fighter);
  fold_value(h, b.shown_steps);
  fold_value(h, b.shown_valid);
  for (const BattleSlot& s : b.slots) fold_BattleSlot(h, s);
  fold_battle_events(h, b);
  fold_value(h, b.event_count);
}

// Kept out of fold_battle_state, so two fights that differ only in the letterbox still share a
// battle hash; the difference enters with the world hash.
template <typename S>
void fold_letterbox(S& h, const BattleState& b) {
  fold_value(h, b.letterbox);
  fold_value(h, b.letterbox_pos);
}

template <typename S>
void fold_battle(S& h, const World& w) {
  fold_value(h, w.step);
  fold_camera(h, w.camera);
  for (const Fighter& f : w.fighters) fold_Fighter(h, f);
  fold_combat(h, w.combat);
  for (const FighterHud& hud : w.huds) fold_FighterHud(h, hud);
  fold_lock_warnings(h, w.lock_warnings);
  for (const AiState& a : w.ai) fold_AiState(h, a);
  fold_value(h, w.debug_weapon_reach);
  fold_value(h, w.random);
  fold_vs(h, w.vs);
  fold_rules(h, w.rules);
  fold_stage(h, w.stage);
  fold_battle_state(h, w.battle_state);
}

// What the world hash adds before the progress parts.
template <typename S>
void fold_world_front(S& h, const World& w) {
  // The controls are not part of this front: fightrec_hash_world folds them last, after rumble and
  // buttons.
  fold_value(h, w.battle_phase);
  fold_BattleResult(h, w.battle_state.result);
  fold_letterbox(h, w.battle_state);
}

template <typename S>
void fold_controls(S& h, const World& w) {
  for (uint8_t v : w.player_controls) fold_value(h, v);
}

// Not a template, unlike the folds above: it takes only the hash state, so rumble, like the
// buttons, can't be counted and has no row in fightrec_fold_counts.
void fold_rumble(uint64_t& h, const World& w) {
  for (const RumbleContext& r : w.rumble) world_hash_rumble(h, r);
}
void fold_buttons(uint64_t& h, const World& w) {
  for (const PlayerButtons& b : w.player_buttons) world_hash_player_buttons(h, b);
}

template <typename F>
void add_entry(WorldDigest& out, std::string name, F&& fold) {
  // Each entry starts again from the basis, so a difference in one part doesn't spread into the
  // digests after it, as it does in the single chain of the hashes.
  uint64_t h = kWorldHashBasis;
  fold(h);
  out.push_back({std::move(name), h});
}

template <typename F>
uint64_t count_of(F&& fold) {
  FoldCount c;
  fold(c);
  return c.n;
}

}  // namespace

uint64_t fightrec_hash_battle(const World& w) {
  uint64_t h = kWorldHashBasis;
  fold_battle(h, w);
  return h;
}

uint64_t fightrec_hash_world(const World& w) {
  uint64_t h = kWorldHashBasis;
  fold_battle(h, w);
  // At this point h is exactly what fightrec_hash_battle returns, so a change to fold_battle moves
  // both hashes; the calls from here on touch the world hash alone.
  fold_world_front(h, w);
  world_hash_story(h, w.story);
  world_hash_garages(h, w.garages);
  world_hash_profile(h, w.profile);
  fold_rumble(h, w);
  fold_buttons(h, w);
  fold_controls(h, w);
  return h;
}

void fightrec_digest_world(const World& w, WorldDigest& out) {
  // out may already hold entries, hence its size in the sum. The count is two entries before the
  // loop, eight a fighter and 23 after it: with six fighters 2 + 48 + 23 = 73. Adding an entry
  // means raising kWorldDigestEntries with it.
  out.reserve(out.size() + kWorldDigestEntries);
  add_entry(out, "step", [&](uint64_t& h) { fold_value(h, w.step); });
  add_entry(out, "camera", [&](uint64_t& h) { fold_camera(h, w.camera); });
  for (int i = 0; i < kFighterCount; ++i) {
    const std::string f = "fighters[" + std::to_string(i) + "]";
    const Fighter& fi = w.fighters[i];
    add_entry(out, f + ".combat", [&](uint64_t& h) { fold_FighterCombat(h, fi.combat); });
    add_entry(out, f + ".camo", [&](uint64_t& h) { fold_FighterCamo(h, fi.camo); });
    add_entry(out, f + ".pose", [&](uint64_t& h) { fold_FighterPose(h, fi.pose); });
    add_entry(out, f + ".camera", [&](uint64_t& h) { fold_FighterCamera(h, fi.camera); });
    add_entry(out, f, [&](uint64_t& h) { fold_Fighter(h, fi); });
    const std::string n = "[" + std::to_string(i) + "]";
    add_entry(out, "ai" + n, [&](uint64_t& h) { fold_AiState(h, w.ai[i]); });
    add_entry(out, "huds" + n, [&](uint64_t& h) { fold_FighterHud(h, w.huds[i]); });
    add_entry(out, "battle_state.slots" + n, [&](uint64_t& h) { fold_BattleSlot(h, w.battle_state.slots[i]); });
  }
  add_entry(out, "combat.shots", [&](uint64_t& h) { fold_shots(h, w.combat); });
  add_entry(out, "combat.threats", [&](uint64_t& h) { fold_threats(h, w.combat); });
  add_entry(out, "combat.events", [&](uint64_t& h) { fold_combat_events(h, w.combat); });
  add_entry(out, "lock_warnings", [&](uint64_t& h) { fold_lock_warnings(h, w.lock_warnings); });
  add_entry(out, "random", [&](uint64_t& h) { fold_value(h, w.random); });
  add_entry(out, "vs", [&](uint64_t& h) { fold_vs(h, w.vs); });
  add_entry(out, "rules", [&](uint64_t& h) { fold_rules(h, w.rules); });
  // The stage arrays get entries of their own and are folded again in stage below, so a changed
  // prop shows up under both stage.props and stage.
  add_entry(out, "stage.props", [&](uint64_t& h) { fold_props(h, w.stage); });
  add_entry(out, "stage.craft", [&](uint64_t& h) { fold_SupplyCraft(h, w.stage.craft); });
  add_entry(out, "stage.crates", [&](uint64_t& h) { fold_crates(h, w.stage); });
  add_entry(out, "stage.events", [&](uint64_t& h) { fold_stage_events(h, w.stage); });
  add_entry(out, "stage", [&](uint64_t& h) { fold_stage(h, w.stage); });
  add_entry(out, "battle_state", [&](uint64_t& h) { fold_battle_state(h, w.battle_state); });
  add_entry(out, "battle_state.events", [&](uint64_t& h) { fold_battle_events(h, w.battle_state); });
  add_entry(out, "battle_phase", [&](uint64_t& h) { fold_value(h, w.battle_phase); });
  // Not covered by the battle_state entry, since fold_battle_state leaves the result and the
  // letterbox out.
  add_entry(out, "battle_state.result", [&](uint64_t& h) { fold_BattleResult(h, w.battle_state.result); });
  add_entry(out, "battle_state.letterbox", [&](uint64_t& h) { fold_letterbox(h, w.battle_state); });
  add_entry(out, "story", [&](uint64_t& h) { world_hash_story(h, w.story); });
  add_entry(out, "garages", [&](uint64_t& h) { world_hash_garages(h, w.garages); });
  add_entry(out, "profile", [&](uint64_t& h) { world_hash_profile(h, w.profile); });
  add_entry(out, "rumble", [&](uint64_t& h) { fold_rumble(h, w); });
  add_entry(out, "player_buttons", [&](uint64_t& h) { fold_buttons(h, w); });
  add_entry(out, "player_controls", [&](uint64_t& h) { fold_controls(h, w); });
}

std::string fightrec_diff_world_parts(const World& a, const World& b) {
  WorldDigest da, db;
  fightrec_digest_world(a, da);
  fightrec_digest_world(b, db);
  std::string out;
  // Pairs entries by position, which works because fightrec_digest_world adds the same names in
  // the same order for any World. The result is empty when no digest differs; one changed crate
  // gives "stage.crates stage".
  for (size_t i = 0; i < da.size() && i < db.size(); ++i) {
    if (da[i].digest == db[i].digest) continue;
    if (!out.empty()) out += ' ';
    out += da[i].name;
  }
  return out;
}

void fightrec_dump_world_parts(const World& w) {
  WorldDigest d;
  fightrec_digest_world(w, d);
  // Digests are padded with zeros to 16 digits and each line carries the step, so the output of
  // two runs can be compared line by line.
  for (const WorldDigestEntry& e : d)
    std::printf("part %lld %s %016llx\n", static_cast<long long>(w.step), e.name.c_str(),
                static_cast<unsigned long long>(e.digest));
}

void fightrec_print_hash(const World& w, int32_t every) {
  // The test for zero has to come first, because the remainder by zero is undefined. With every at
  // 60, steps 0, 60 and 120 print and step 61 doesn't.
  if (every <= 0 || w.step % every != 0) return;
  // Folds the battle state twice, once inside the world hash and once for the battle hash, so a
  // small every costs time.
  std::printf("hash %lld %016llx %016llx\n", static_cast<long long>(w.step),
              static_cast<unsigned long long>(fightrec_hash_world(w)),
              static_cast<unsigned long long>(fightrec_hash_battle(w)));
}

std::vector<FoldCountRow> fightrec_fold_counts() {
  static const World w;  // counting reads no values
  const Fighter& f = w.fighters[0];
  std::vector<FoldCountRow> rows;
  auto row = [&](const char* name, uint64_t n) { rows.push_back({name, n}); };
  row("camera", count_of([&](FoldCount& c) { fold_camera(c, w.camera); }));
  row("Fighter", count_of([&](FoldCount& c) { fold_Fighter(c, f); }));
  row("Fighter.camera", count_of([&](FoldCount& c) { fold_FighterCamera(c, f.camera); }));
  row("Fighter.combat", count_of([&](FoldCount& c) { fold_FighterCombat(c, f.combat); }));
  row("WeaponSlot", count_of([&](FoldCount& c) { fold_WeaponSlot(c, f.combat.weapons[0]); }));
  row("Fighter.camo", count_of([&](FoldCount& c) { fold_FighterCamo(c, f.camo); }));
  row("Fighter.pose", count_of([&](FoldCount& c) { fold_FighterPose(c, f.pose); }));
  row("Shot", count_of([&](FoldCount& c) { fold_Shot(c, w.combat.shots[0]); }));
  row("ThreatLists", count_of([&](FoldCount& c) { fold_ThreatLists(c, w.combat.threats[0]); }));
  row("CombatEvent", count_of([&](FoldCount& c) { fold_CombatEvent(c, w.combat.events[0]); }));
  row("FighterHud", count_of([&](FoldCount& c) { fold_FighterHud(c, w.huds[0]); }));
  row("lock_warnings", count_of([&](FoldCount& c) { fold_lock_warnings(c, w.lock_warnings); }));
  row("AiState", count_of([&](FoldCount& c) { fold_AiState(c, w.ai[0]); }));
  row("vs", count_of([&](FoldCount& c) { fold_vs(c, w.vs); }));
  row("rules", count_of([&](FoldCount& c) { fold_rules(c, w.rules); }));
  row("StageSetup", count_of([&](FoldCount& c) { fold_StageSetup(c, w.stage.setup); }));
  row("StageProp", count_of([&](FoldCount& c) { fold_StageProp(c, w.stage.props[0]); }));
  row("SupplyCraft", count_of([&](FoldCount& c) { fold_SupplyCraft(c, w.stage.craft); }));
  row("SupplyCrate", count_of([&](FoldCount& c) { fold_SupplyCrate(c, w.stage.crates[0]); }));
  row("StageEvent", count_of([&](FoldCount& c) { fold_StageEvent(c, w.stage.events[0]); }));
  row("stage", count_of([&](FoldCount& c) { fold_stage(c, w.stage); }));
  row("BattleSlot", count_of([&](FoldCount& c) { fold_BattleSlot(c, w.battle_state.slots[0]); }));
  row("BattleEvent", count_of([&](FoldCount& c) { fold_BattleEvent(c, w.battle_state.events[0]); }));
  row("battle_state", count_of([&](FoldCount& c) { fold_battle_state(c, w.battle_state); }));
  row("battle_state.result", count_of([&](FoldCount& c) { fold_BattleResult(c, w.battle_state.result); }));
  row("battle_state.letterbox", count_of([&](FoldCount& c) { fold_letterbox(c, w.battle_state); }));
  // This isn't the sum of the rows above: rows such as Shot count one element, while fold_battle
  // runs over whole arrays, and rows such as StageProp are contained in stage.
  row("battle", count_of([&](FoldCount& c) { fold_battle(c, w); }));
  // Adds the controls to the front, so that battle and world_front together count the world hash's
  // values except those folded by the progress, rumble and button functions.
  row("world_front", count_of([&](FoldCount& c) {
        fold_world_front(c, w);
        fold_controls(c, w);
      }));
  return rows;
}
