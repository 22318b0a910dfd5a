/*
 * Supplies the rules the AI handlers build on: random chances and weighted picks, entering a
 * state, choosing the next one from tables, setting and clearing button flags, and copying the
 * threat lists. sim_ai_pick_transition only names a state; sim_ai_set_state makes the change and
 * starts the settle time that holds the next pick back. Random results come from the World's
 * shared index, so the number and order of draws on each path are part of the behaviour. Table and
 * fighter indices read from AiState are mostly brought into range before use.
 */
#include "src/world/ai/ai_helpers.h"

#include "src/world/ai/ai_driver.h"
#include "src/world/ai/ai_internal.h"
#include "src/world/ai/ai_weapons.h"
#include "src/world/queries.h"
#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

// Indexed by state 0..6. The values stay below 16, where the ram, crate and rk steps begin.
constexpr int32_t kEntryStep[7] = {0, 2, 4, 6, 10, 12, 14};

}  // namespace

int32_t sim_ai_level(const AiContext& c) { return c.world->battle_phase == 1 ? 99 : c.ai->level; }

// The casts come first, so b = 40000 reads as -25536 and gives true. Neither early return draws,
// which means that a change of a or b across those limits also changes the random sequence.
bool sim_ai_chance(AiContext& c, int32_t a, int32_t b) {
  const int32_t a16 = static_cast<int16_t>(a);
  const int32_t b16 = static_cast<int16_t>(b);
  if (b16 <= 0 || a16 >= b16) return true;
  if (a16 <= 0) return false;
  return sim_random_below(c.world->random, b16) <= a16;
}

// 327670 is 10 * 32767, so the factor is 1 + r * b / 327670. For a = -100, b = 5 and a draw of
// 32767 the product is 491505 * 100, the quotient 150 and the result -150.
int32_t sim_ai_spread(AiContext& c, int32_t a, int32_t b) {
  const int64_t r = sim_random_next(c.world->random);
  const int64_t mag = a < 0 ? -static_cast<int64_t>(a) : a;
  const int64_t m = (r * b + 327670) * mag;
  const int64_t q = m / 327670;
  return static_cast<int32_t>(a < 0 ? -q : q);
}

int32_t sim_ai_pick_search_move(AiContext& c) {
  const std::vector<int32_t>& weights = c.tables->search_move_weights;
  uint32_t sum = 0;
  for (int32_t v : weights) sum += static_cast<uint32_t>(v);
  const int32_t b = sim_random_below(c.world->random, static_cast<int32_t>(sum));
  uint32_t run = 0;
  // Takes the first entry whose running sum reaches the draw: weights 10, 20, 30 and a draw of 25
  // give sums 10, then 30, so index 1.
  for (size_t k = 0; k < weights.size(); ++k) {
    run += static_cast<uint32_t>(weights[k]);
    if (static_cast<int32_t>(run) >= b) return static_cast<int32_t>(k);
  }
  return 0;
}

int32_t sim_ai_entrant_kind(const World& w, int i) { return world_rumble_entrant(w, i).ticket.role; }

int32_t sim_ai_entrant_class(const World& w, int i) {
  const RosterEntry& e = world_rumble_entrant(w, i);
  const int32_t k = e.ticket.role;
  if (k < 0) return -1;
  if (k == 0 || k == 1 || k == 10 || k == 19) return 2;
  return e.ticket.pool;
}

int16_t sim_ai_state_timer(const AiContext& c, int32_t s) {
  // The low byte of the level is read as signed and moved to 0..255: level 0 uses row 128, level
  // 200 reads as -56 and uses row 72. States from 6 up take the first column of the next row, so
  // the row can reach 256.
  int row = static_cast<int8_t>(c.ai->level & 0xFF) + 128;
  int col = s;
  if (s >= 6) {
    row += 1;
    col = 0;
  }
  if (col < 0) col = 0;
  return static_cast<int16_t>(static_cast<uint16_t>(c.tables->level_timing[row][col]) >> 1);
}

// A state outside 0..6 is stored but leaves step as it was. The release covers bits 1, 2, 4, 0x10
// and 0x20, so a held 0x4000 outlives the change.
void sim_ai_set_state(AiContext& c, int32_t s) {
  AiState& ai = *c.ai;
  ai.state = s;
  if (s >= 0 && s <= 6) ai.step = static_cast<uint8_t>(kEntryStep[s]);
  ai.timer = sim_ai_state_timer(c, s);
  ai.settle_timer = 120;
  ai.mode = -1;
  sim_ai_release(c, 0x37);
  sim_ai_clear_fire_requests(c);
}

// The first condition that holds wins: out of ammo, changed durability, a target, then a timer
// below 0. Condition and health band give the column, so condition 2 in band 3 reads column 13.
int32_t sim_ai_pick_transition(AiContext& c) {
  AiState& ai = *c.ai;
  if (ai.settle_timer >= 0) return -1;
  int cond;
  if (ai.out_of_ammo)
    cond = 4;
  else if (world_fighter_durability(*c.world, c.index) != ai.last_durability)
    cond = 2;
  else if (ai_target(ai) >= 0)
    cond = 1;
  else if (ai.timer < 0)
    cond = 0;
  else
    return -1;
  const uint32_t profile = static_cast<uint32_t>(ai.profile) < kAiSelectionRows ? ai.profile : 0;
  int band = ai.health_band;
  if (band < 0 || band > 4) band = 0;
  int32_t row = c.tables->selection_profiles[profile][cond * 5 + band];
  if (row < 0 || row >= kAiTransitionRows) row = 0;
  const int32_t* thresholds =
      c.world->battle_phase == 1 ? c.tables->transition_alternate[row] : c.tables->transition_normal[row];
  const int32_t current = ai_state_of(ai);
  int pick = -1;
  // Thresholds are tried in order: above 254 is certain and below 1 is passed over, both without a
  // draw, and the rest cost one draw each until one succeeds.
  for (int j = 0; j < 5 && pick < 0; ++j) {
    const int32_t t = static_cast<int16_t>(thresholds[j]);
    if (t > 254)
      pick = j;
    else if (t >= 1 && sim_random_below(c.world->random, 255) <= t)
      pick = j;
  }
  if (pick < 0) return current;
  const int32_t m = c.tables->result_map[pick];
  // The entry steps cover states 0..6 only; a larger state stays put as a
  // negative one does.
  if (m > 6 || m < 0) return current;
  if (m > 0) return m;
  return sim_random_below(c.world->random, 255) < 129 ? 1 : 0;
}

void sim_ai_press(AiContext& c, uint32_t bits) { c.fighter->flags |= bits; }
void sim_ai_release(AiContext& c, uint32_t bits) { c.fighter->flags &= ~bits; }
bool sim_ai_in_state4(const AiContext& c) { return c.fighter->state == 4; }
bool sim_ai_in_state5(const AiContext& c) { return c.fighter->state == 5; }

Fixed sim_ai_angle_radians(uint32_t a) {
  const int64_t x = static_cast<int32_t>(a);
  // A full turn is 2^32 and the factor is 2 pi * 2^24, so 0x40000000 gives 102944, or 1.5708.
  // Negative angles are negated around the shift, as shifting them directly would round down
  // instead of symmetrically.
  constexpr int64_t kRoundHalf = int64_t{1} << 39;
  if (x >= 0) return static_cast<Fixed>((x * 105414357 + kRoundHalf) >> 40);
  return static_cast<Fixed>(-((kRoundHalf - x * 105414357) >> 40));
}

Fixed sim_ai_aim_pitch(const AiContext& c) {
  return static_cast<Fixed>(-static_cast<int64_t>(sim_ai_angle_radians(c.fighter->camera.aim_pitch)));
}

const SightEntry* sim_ai_target_sight(const AiContext& c) {
  const int32_t t = c.ai->sight_target;
  if (t < 0 || t >= kFighterCount) return nullptr;
  return &c.hud->sight[t];
}

uint16_t sim_ai_slot_route_timer(int32_t slot) {
  constexpr uint16_t kTimers[6] = {0xA7A4, 0xA8BB, 0xA9D2, 0xAAE9, 0xAC00, 0xAD17};
  return kTimers[(slot >= 0 && slot < 6) ? slot : 0];
}

namespace {

void copy_list(const World& w, const int32_t* shots, int32_t count, int cap, ThreatEntry* out, int32_t& out_count) {
  out_count = count > cap ? cap : count;
  for (int k = 0; k < out_count; ++k) {
    const int32_t e = shots[k];
    // A skipped entry keeps its place with shot -1, so readers must expect gaps below the count.
    if (e < 0 || e >= kShotCount) continue;  // an empty entry
    const Shot& s = w.combat.shots[e];
    ThreatEntry& t = out[k];
    t.shot = e;
    t.pos = s.pos;
    t.prev_pos = s.prev_pos;
    t.vel = s.vel;
    // Weapons are numbered five to a fighter: weapon 13 belongs to fighter 2.
    t.owner = s.weapon < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(s.weapon) / 5);
    t.noticed_by = s.noticed_by;
  }
}

}  // namespace

// The caps passed here must match the array sizes in ThreatListing, and the index a must already
// be valid.
bool world_list_threats(const World& w, int a, ThreatListing& out) {
  out = ThreatListing{};
  const ThreatLists& l = w.combat.threats[a];
  copy_list(w, l.missiles_at_me, l.missile_count, 9, out.missiles_at_me, out.missile_count);
  copy_list(w, l.nearby, l.nearby_count, 29, out.nearby, out.nearby_count);
  copy_list(w, l.melee_near, l.melee_count, 4, out.melee_near, out.melee_count);
  copy_list(w, l.beams, l.beam_count, 4, out.beams, out.beam_count);
  return true;
}

void world_mark_threat_seen(World& w, uint32_t i, uint32_t a) {
  if (i < kShotCount && a < 6)
    w.combat.shots[i].noticed_by = static_cast<uint16_t>(w.combat.shots[i].noticed_by | (1u << a));
}
