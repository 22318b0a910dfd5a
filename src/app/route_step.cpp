// The route runner's per-update step. It reads the world only for the win,
// pose and slot-dump lines; the world has no fighters yet, so those find none.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/app/route.h"
#include "src/app/state.h"

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void run_route_step(RouteRunner& r, int32_t state, bool fading, State&) {
  r.buttons = 0;
  r.click = false;
  if (state == r.last_state) {
    ++r.state_updates;
  } else {
    r.last_state = state;
    r.state_updates = 1;
  }
  if (r.holding && r.next_step < r.steps.size() && r.steps[r.next_step].state != state) {
    r.holding = false;
    r.standing_bits = 0;
    ++r.next_step;
  }
  if (fading || r.next_step >= r.steps.size()) return;
  const RouteStep& step = r.steps[r.next_step];
  if (step.state != -1 && step.state != state) return;
  if (r.state_updates < step.wait) return;
  r.state_updates = 0;
  std::printf("route: %s in state 0x%x: %s\n", step.where.c_str(), static_cast<unsigned>(state),
              step.action.c_str());
  const std::string& a = step.action;
  if (starts_with(a, "win")) {
    r.holding = true;
    r.standing_bits = 0x10;
    return;  // no player fighter in the world yet
  }
  if (starts_with(a, "every:")) {
    r.holding = true;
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
  ++r.next_step;
  if (a == "-" || a == "pose") return;
  if (a == "kill") {
    r.fight_bits |= 0x1;
  } else if (a == "killall") {
    r.fight_bits |= 0x2;
  } else if (a == "die") {
    r.fight_bits |= 0x4;
  } else if (a == "door") {
    r.fight_bits |= 0x8;
  } else if (a == "quit") {
    r.quit = true;
  } else if (starts_with(a, "shot:")) {
    std::string name = a.substr(5);
    r.shot_path = name.find('/') != std::string::npos ? name : r.capture_folder + name;
  } else if (starts_with(a, "click:")) {
    float x = 0, y = 0;
    if (std::sscanf(a.c_str() + 6, "%f:%f", &x, &y) == 2) {
      r.click_x = x;
      r.click_y = y;
      r.click = true;
    }
  } else {
    uint32_t bits = 0;
    if (parse_route_keys(a, bits)) {
      r.buttons = bits;
      r.pause_press = (bits & 0x10) != 0;
    }
  }
}
