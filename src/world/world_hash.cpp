/*
 * Boils progress records and a slot's build down to one running 64-bit value. Each public function
 * walks its record in a hard-coded order, through small helpers for parts, tickets and entrants,
 * down to the overloaded fold, which hands single integers to world_hash_fold_value. The only
 * state is the caller's h, and each fold mixes into what came before, so swapping, adding or
 * dropping a line changes the result.
 */
#include "src/world/world_hash.h"

#include <type_traits>

#include "src/world/world.h"

namespace {

// Single integers end here, while arrays pick the more specialised overload below. A type that is
// not an integer, such as a float, fails the static assertion in world_hash_fold_value.
template <typename T>
inline void fold(uint64_t& h, T v) {
  world_hash_fold_value(h, v);
}

// Peels off one dimension per call, so a two-dimensional array folds row by row. The length itself
// is not folded.
template <typename T, size_t N>
inline void fold(uint64_t& h, const T (&a)[N]) {
  for (const T& v : a) fold(h, v);
}

void fold_part(uint64_t& h, const BuildPart& p) {
  fold(h, p.id);
  fold(h, p.tune);
}

// Serves both the entrants and the queues, so a new order here alters both parts of the rumble
// hash.
void fold_ticket(uint64_t& h, const OpponentTicket& t) {
  fold(h, t.opponent);
  fold(h, t.role);
  fold(h, t.pool);
  fold(h, t.alternate);
  fold(h, t.tournament);
}

void fold_entrant(uint64_t& h, const RosterEntry& e) {
  const BuildRecord& b = e.build;
  fold(h, b.unused_00);
  fold_part(h, b.body);
  fold_part(h, b.leg);
  fold_part(h, b.arm_a);
  fold_part(h, b.arm_b);
  fold_part(h, b.back_a);
  fold_part(h, b.back_b);
  fold_part(h, b.chip);
  fold(h, b.color);
  fold(h, b.sticker);
  fold(h, b.option);
  const PilotRecord& p = e.pilot;
  fold(h, p.identity);
  fold(h, p.vantoor_identity);
  fold(h, p.team);
  fold(h, p.unused_06);
  fold(h, p.base);
  fold(h, p.at_mid);
  fold(h, p.at_max);
  // The rumble fold reads both curve bytes as signed.
  fold(h, static_cast<int8_t>(p.mid));
  fold(h, p.negative);
  fold(h, p.reaction);
  fold(h, p.unused_1a);
  fold(h, e.level);
  fold(h, e.ai_profile);
  fold(h, e.player);
  fold(h, e.value);
  fold_ticket(h, e.ticket);
  fold(h, e.queue);
  // The casts make the coordinates zero-extend: -65536 goes in as 0x00000000FFFF0000, not as
  // 0xFFFFFFFFFFFF0000.
  fold(h, static_cast<uint32_t>(e.start_x));
  fold(h, static_cast<uint32_t>(e.start_y));
  fold(h, static_cast<uint32_t>(e.start_z));
  fold(h, e.start_set);
  // 40 of the 43 name bytes: at most 39 characters and their end.
  for (int k = 0; k < 40; ++k) fold(h, static_cast<uint8_t>(e.name[k]));
}

}  // namespace

void world_hash_story(uint64_t& h, const StoryProgress& s) {
  // A pool entry of -1 sign-extends to 64 one bits, so it folds differently from 0 and 1.
  for (const auto& pool : s.pools) fold(h, pool);
  fold(h, s.tournament_won);
  fold(h, s.day);
  fold(h, s.money);
  fold(h, s.beaten);
  fold(h, s.songs);
  fold(h, s.events_done);
  fold(h, s.lineup);
  fold(h, s.cycles);
  fold(h, s.days_played);
  fold(h, s.cheated);
  fold(h, s.infinite_money);
  fold(h, s.tune_divisor);
  fold(h, s.shop_divisor);
  fold(h, s.money_won);
  fold(h, s.map_spin_money);
  fold(h, s.area_selected);
  fold(h, s.class_wins_at_entry);
  fold(h, s.ranker_wins_at_entry);
  fold(h, s.talk_src);
  fold(h, s.talk_dst);
  // The carried values go in even while carry_valid is 0, so leftovers there still count.
  fold(h, s.carry.carry_valid);
  fold(h, s.carry.carry_durability);
  fold(h, s.carry.carry_ammo);
  fold(h, s.carry.carry_fitted);
  fold(h, s.carry.carry_broken);
}

void world_hash_garages(uint64_t& h, const Garages& g) {
  for (const InventoryItem& it : g.items) {
    fold(h, it.garage);
    fold(h, it.tune);
    fold(h, it.kind);
    fold(h, it.part);
    fold(h, it.name);
  }
  for (const Garage& gr : g.garages) {
    fold(h, gr.body);
    fold(h, gr.leg);
    fold(h, gr.arm);
    fold(h, gr.back);
    fold(h, gr.chip);
    fold(h, gr.option);
    fold(h, gr.name);
    fold(h, gr.colour);
    fold(h, gr.sticker);
  }
  fold(h, g.unlocked);
  fold(h, g.selected);
  fold(h, g.colors_owned);
  fold(h, g.stickers_owned);
}

void world_hash_player_buttons(uint64_t& h, const PlayerButtons& b) {
  fold(h, b.control);
  fold(h, b.view_change);
  fold(h, b.beginner);
  fold(h, b.buttons);
}

void world_hash_profile(uint64_t& h, const PilotProfile& p) {
  fold(h, p.name);
  fold(h, p.total_earned);
  fold(h, p.best_payout);
  fold(h, p.battles);
  fold(h, p.wins);
  fold(h, p.kills);
  fold(h, p.drones_shot_down);
  fold(h, p.play_time);
  fold(h, p.longest_battle);
  fold(h, p.shortest_battle);
  fold(h, p.saves);
  fold(h, p.enemy_weapons_destroyed);
  fold(h, p.weapons_destroyed);
  fold(h, p.play_clock);
  for (const auto& list : p.music.playlists) fold(h, list);
  fold(h, p.music.random);
  fold(h, p.music.selected);
  for (const auto& name : p.music.playlist_names) fold(h, name);
  fold(h, p.music.zerer_ara_stock);
  fold(h, p.camera_view);
  world_hash_player_buttons(h, p.button_config);
}

// Each queue's tickets are all folded whatever its count says, so the contents of unused tickets
// matter too.
void world_hash_rumble(uint64_t& h, const RumbleContext& r) {
  for (const TicketQueue& q : r.queues) {
    for (const OpponentTicket& t : q.tickets) fold_ticket(h, t);
    fold(h, q.drawable);
    fold(h, q.count);
    fold(h, q.out);
    fold(h, q.ready);
  }
  fold(h, r.regular_quota);
  fold(h, r.entrants);
  for (const RosterEntry& e : r.roster) fold_entrant(h, e);
  fold(h, r.fixed_queued);
  fold(h, r.pool_queued);
}

// Nothing folded here tells which slot is meant, so the caller has to visit the slots in a fixed
// order.
void world_hash_slot_detail(uint64_t& h, const EntrantBuild& b) {
  fold(h, b.body);
  fold(h, b.body_tune);
  fold(h, b.leg);
  fold(h, b.leg_tune);
  fold(h, b.chip);
  fold(h, b.chip_tune);
  fold(h, b.weapon);
  fold(h, b.weapon_tune);
  fold(h, b.color);
  fold(h, b.sticker);
  fold(h, b.option);
}
