// The route runner's per-update step. It reads the world only for the win,
// pose and slot-dump lines and never writes it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/app/route.h"
#include "src/app/state.h"

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// 16.16 to double: 0x18000 gives 1.5.
double fixed_to_double(int32_t v) { return static_cast<double>(v) / 65536.0; }

const BattleSlot* slot_of(const State& game, int32_t slot) {
  return slot >= 0 && slot < 6 ? &game.world.battle_state.slots[slot] : nullptr;
}

void print_pose(const State& game) {
  const Fighter* f = route_player_fighter(game);
  if (!f) return;
  std::printf("route: pose: at %.3f %.3f %.3f heading %.2f pitch %.2f aim %.2f motion %d step %lld\n",
              fixed_to_double(f->pos.x), fixed_to_double(f->pos.y), fixed_to_double(f->pos.z),
              route_angle_degrees(static_cast<int32_t>(f->heading)),
              route_angle_degrees(static_cast<int32_t>(f->camera.view_pitch)),
              route_angle_degrees(static_cast<int32_t>(f->camera.aim_pitch)), f->state,
              static_cast<long long>(game.world.step));
}

// "win" holds: it asks for kills until the player has enough, or the fixed
// opponent is down, and then for the door.
void route_win(RouteRunner& r, const std::string& action, const State& game) {
  // strtoll and a clamp where atoi would overflow on a long number.
  int32_t wanted = 30;
  // The number starts after "win" and one separator: "win:12" asks for 12 kills, while "win" and
  // "win:" keep 30.
  if (action.size() > 4)
    wanted = static_cast<int32_t>(
        std::clamp<long long>(std::strtoll(action.c_str() + 4, nullptr, 10), INT32_MIN, INT32_MAX));
  r.holding = true;
  // Standing bits go out with each fight step until the route step is let go, where fight_bits are
  // used up by one.
  r.standing_bits = 0x10;
  const Fighter* f = route_player_fighter(game);
  const BattleState& battle = game.world.battle_state;
  // Without a player or a live battle nothing is requested, but the step keeps holding and tries
  // again after its next wait.
  if (!f || battle.live != 1) return;
  bool fixed_down = battle.result.boss_destroyed != 0;
  bool kill = f->combat.kills < wanted && !fixed_down;
  // The same bits as the "kill" and "door" actions: with 30 wanted, 29 kills ask for another kill
  // and 30 ask for the door.
  r.fight_bits |= kill ? 0x1u : 0x8u;
  const BattleSlot* slot = slot_of(game, f->slot);
  std::printf("route: win: %d kills, fixed opponent %s, durability %d, scene 0x%x: %s\n", f->combat.kills,
              fixed_down ? "down" : "up", f->combat.durability, slot ? static_cast<unsigned>(slot->scene) : 0u,
              kill ? "kill" : "door");
  route_dump_slots(game);
}

}  // namespace

double route_angle_degrees(int32_t angle) {
  // The sign is taken off in unsigned 64-bit arithmetic, so the lowest int32 value can't overflow
  // and both signs round alike. A quarter turn, 2^30, becomes 102944 in 16.16 radians, which
  // prints as 90.00 degrees.
  uint64_t magnitude =
      angle < 0 ? 0ull - static_cast<uint64_t>(static_cast<int64_t>(angle)) : static_cast<uint64_t>(angle);
  int64_t radians = static_cast<int64_t>((magnitude * 105414357ull + (1ull << 39)) >> 40);
  if (angle < 0) radians = -radians;
  return static_cast<double>(radians) / 65536.0 * 57.29577951308238;
}

const Fighter* route_player_fighter(const State& game) {
  for (const Fighter& f : game.world.fighters)
    if (f.active && f.seat == 0) return &f;
  return nullptr;
}

void route_dump_slots(const State& game) {
  const BattleState& battle = game.world.battle_state;
  if (!std::getenv("KESTRELGRIND_DEV_ROUTE_SLOTS") || battle.live == 0) return;
  // The context index comes from the area choice (0 to 3); anything else reads the first.
  int32_t context = battle.rumble_slot >= 0 && battle.rumble_slot < 4 ? battle.rumble_slot : 0;
  const RumbleContext& rumble = game.world.rumble[context];
  // Fighter, roster entry and battle slot are matched by sharing the index k.
  for (int k = 0; k < 6; ++k) {
    const Fighter& f = game.world.fighters[k];
    const RosterEntry& e = rumble.roster[k];
    const BattleSlot& s = battle.slots[k];
    std::printf("  slot %d: %s opponent %d role %d queue %d scene 0x%x/%d durability %d immune %d parked %d kills %d\n",
                k, f.active ? "in" : "--", e.ticket.opponent, e.ticket.role, e.queue, static_cast<unsigned>(s.scene),
                s.scene_phase, f.combat.durability, static_cast<int16_t>(f.combat.immune >> 16), s.parked ? 1 : 0,
                f.combat.kills);
  }
}

// Counts the updates spent in this state, lets go of a finished holding step, then runs at most
// one step. Buttons and click last for one update. The other requests stay set until the run loop
// takes them.
void run_route_step(RouteRunner& r, int32_t state, bool fading, State& game) {
  r.buttons = 0;
  r.click = false;
  if (state == r.last_state) {
    ++r.state_updates;
  } else {
    r.last_state = state;
    r.state_updates = 1;
  }
  // A holding step does not advance when it runs; it ends here, once the state differs from the
  // one it names. The following step may then run in this same call if its own state and wait
  // allow it.
  if (r.holding && r.next_step < r.steps.size() && r.steps[r.next_step].state != state) {
    r.holding = false;
    r.standing_bits = 0;
    ++r.next_step;
  }
  if (fading || r.next_step >= r.steps.size()) return;
  const RouteStep& step = r.steps[r.next_step];
  if (step.state != -1 && step.state != state) return;
  if (r.state_updates < step.wait) return;
  // The next wait counts from here. A holding step with wait 30 therefore runs again 30 updates
  // later, for as long as it holds.
  r.state_updates = 0;
  std::printf("route: %s in state 0x%x: %s\n", step.where.c_str(), static_cast<unsigned>(state), step.action.c_str());
  const std::string& a = step.action;
  if (starts_with(a, "win")) {
    route_win(r, a, game);
    return;
  }
  if (starts_with(a, "every:")) {
    r.holding = true;
    // Items are separated by commas: "every:kill,a+b" requests one kill and presses 0x100 | 0x200
    // = 0x300. An item that does not parse adds nothing.
    std::string items = a.substr(6);
    size_t begin = 0;
    while (begin <= items.size()) {
      size_t comma = items.find(',', begin);
      std::string item = items.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
      uint32_t bits = 0;
      if (item == "kill")
        r.fight_bits |= 0x1;
      else if (parse_route_keys(item, bits))
        r.buttons |= bits;
      if (comma == std::string::npos) break;
      begin = comma + 1;
    }
    return;
  }
  // Advanced before the action is carried out, so the one-shot actions below run once.
  ++r.next_step;
  if (a == "-") return;
  if (a == "pose") {
    print_pose(game);
  } else if (a == "kill" || a == "killall" || a == "die" || a == "door") {
    route_dump_slots(game);
    r.fight_bits |= a == "kill" ? 0x1u : a == "killall" ? 0x2u : a == "die" ? 0x4u : 0x8u;
  } else if (a == "quit") {
    r.quit = true;
  } else if (starts_with(a, "shot:")) {
    std::string name = a.substr(5);
    // A name with a slash is used as a path of its own; a plain name goes into the capture folder.
    r.shot_path = name.find('/') != std::string::npos ? name : r.capture_folder + name;
  } else if (starts_with(a, "click:")) {
    float x = 0, y = 0;
    // Both numbers are needed, as in "click:320:240"; otherwise no click is left.
    if (std::sscanf(a.c_str() + 6, "%f:%f", &x, &y) == 2) {
      r.click_x = x;
      r.click_y = y;
      r.click = true;
    }
  } else {
    uint32_t bits = 0;
    if (parse_route_keys(a, bits)) {
      r.buttons = bits;
      // The route's buttons reach only the UI pad, after the fight's pause check has run. Start is
      // therefore also left as a pause request for the next fixed step.
      r.pause_press = (bits & 0x10) != 0;
    }
  }
}
