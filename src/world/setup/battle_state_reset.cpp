/*
 * Clears the battle state for a new fight while carrying a few fields across. Those are copied out
 * before the whole struct is overwritten and put back after it.
 */
#include "src/world/setup/battle_state_step.h"
#include "src/world/setup/setup_calls.h"
#include "src/world/world.h"

void world_reset_battle_state(World& w, int32_t front_state) {
  BattleState& s = w.battle_state;
  int32_t seats[4];
  std::copy(s.seat_entry_point, s.seat_entry_point + 4, seats);
  const int32_t venue = s.venue_entry_point, lessons = s.lesson_set, requests = s.script_request_count;
  const uint8_t rental = s.result.rental;
  s = BattleState{};  // slots get the empty build, events are zero
  std::copy(seats, seats + 4, s.seat_entry_point);
  s.venue_entry_point = venue;
  s.lesson_set = lessons;
  s.script_request_count = requests;
  s.result.rental = rental;
  s.live = 1;
  s.front_state = front_state;
  s.rumble_slot = story_slot_of_area(w.story.area_selected);
  s.mode = w.battle_phase == 1 ? 3 : 0;  // a test fight is endless
  // Comes last because it needs the rumble slot set just above; without story tables nothing is
  // queued.
  if (w.story_tables) story_rumble_queue_fixed(w, *w.story_tables, static_cast<uint32_t>(s.rumble_slot));
}
