/*
 * Decides which input devices each local player owns and imposes that on the framework. Joining
 * and leaving change only the table; seat_refresh then refills connected_pads, adjusts the number
 * of players, picks their binds profiles and hands out devices through wanted_devices and
 * follow_devices. Queries about pads therefore answer from the list the last refresh left. A seat
 * whose pad drops out of that list stays joined but owns no device.
 */
#include "src/input/seats.h"

#include <SDL.h>

#include <algorithm>

#include "framework/lumek/framework.h"

namespace {

using lumek::DeviceRef;

bool pad_connected(const SeatTable& t, int32_t id) {
  return std::find(t.connected_pads.begin(), t.connected_pads.end(), id) != t.connected_pads.end();
}

bool held_by_seat(const SeatTable& t, SeatDevice d) {
  for (const Seat& s : t.seats)
    if (s.joined && s.device == d) return true;
  return false;
}

bool valid_seat(int seat) { return seat >= 0 && seat < 4; }

// The devices player `i` should own.
std::vector<DeviceRef> wanted_devices(const SeatTable& t, int i) {
  const DeviceRef keyboard = lumek::lumek_make_device_ref(lumek::DEVICE_KEYBOARD, 0);
  const DeviceRef mouse = lumek::lumek_make_device_ref(lumek::DEVICE_MOUSE, 0);
  std::vector<DeviceRef> out;
  // While the table is off the seats are not consulted: player 0 gets the keyboard, the mouse and
  // each connected pad, and other players get an empty list.
  if (!t.enabled) {
    if (i != 0) return out;
    out = {keyboard, mouse};
    for (int32_t id : t.connected_pads) out.push_back(lumek::lumek_make_device_ref(lumek::DEVICE_GAMEPAD, id));
    return out;
  }
  const Seat& s = t.seats[i];
  if (!s.joined) return out;
  if (seat_device_is_keyboard(s.device)) return {keyboard, mouse};
  // A joined pad that is not connected gives an empty list, so the player never owns an id the
  // framework did not report.
  if (pad_connected(t, seat_device_id(s.device)))
    out.push_back(lumek::lumek_make_device_ref(lumek::DEVICE_GAMEPAD, seat_device_id(s.device)));
  return out;
}

bool has(const std::vector<DeviceRef>& list, DeviceRef d) {
  return std::find(list.begin(), list.end(), d) != list.end();
}

// Keeps the owned devices that are wanted, in their order, then adds the
// missing ones: what toggling each difference gives. Written in place, since
// the framework's ensure_defaults (run by every toggle) hands the keyboard
// back to a player left with no device, and in versus a seat that holds
// nothing must stay without one.
void follow_devices(lumek::FrameworkContext& ctx, int i, const std::vector<DeviceRef>& wanted) {
  std::vector<DeviceRef>& owned = ctx.local_player(i)->devices;
  // Built apart because the loop still reads owned. With owned {mouse, pad 3, keyboard} and wanted
  // {keyboard, mouse} the result is {mouse, keyboard}: pad 3 goes and the old order stays. The
  // checks against next also drop duplicates.
  std::vector<DeviceRef> next;
  for (DeviceRef d : owned)
    if (has(wanted, d) && !has(next, d)) next.push_back(d);
  for (DeviceRef d : wanted)
    if (!has(next, d)) next.push_back(d);
  owned = std::move(next);
}

}  // namespace

void SeatTable::init() {
  enabled = false;
  for (Seat& s : seats) s = Seat{};
  seats[0] = Seat{true, kSeatKeyboard};
}

// Touches only the switch and the seats; connected_pads and join_presses keep what they hold.
void SeatTable::reset() {
  enabled = true;
  for (Seat& s : seats) s = Seat{};
}

int SeatTable::seat_of(SeatDevice device) const {
  if (!enabled) return 0;
  for (int i = 0; i < 4; ++i)
    if (seats[i].joined && seats[i].device == device) return i;
  return -1;
}

int SeatTable::join(SeatDevice device) {
  if (!enabled) return 0;
  // A device that already holds a seat gets that seat back, so a repeated join press cannot take a
  // second one.
  int held = seat_of(device);
  if (held >= 0) return held;
  for (int i = 0; i < 4; ++i)
    if (!seats[i].joined) {
      seats[i] = Seat{true, device};
      return i;
    }
  return -1;
}

void SeatTable::leave(int seat) {
  if (valid_seat(seat)) seats[seat] = Seat{};
}

bool SeatTable::seat_connected(int seat) const {
  if (!valid_seat(seat) || !seats[seat].joined) return false;
  const SeatDevice d = seats[seat].device;
  return seat_device_is_keyboard(d) || pad_connected(*this, seat_device_id(d));
}

// Example: with pads 5 and 9 connected and only pad 5 joined, the keyboard and pad 9 are free,
// giving 2.
int SeatTable::free_devices() const {
  if (!enabled) return 0;
  int n = held_by_seat(*this, kSeatKeyboard) ? 0 : 1;
  for (int32_t id : connected_pads)
    if (!held_by_seat(*this, seat_device_pad(id))) ++n;
  return n;
}

int SeatTable::keyboard_seat() const {
  if (!enabled) return 0;
  for (int i = 0; i < 4; ++i)
    if (seats[i].joined && seat_device_is_keyboard(seats[i].device)) return i;
  return -1;
}

// The number is a position, not an id: with pads {5, 9} id 9 is "Pad 2", and it becomes "Pad 1"
// once pad 5 is gone.
std::string seat_device_name(const SeatTable& table, SeatDevice device) {
  if (seat_device_is_keyboard(device)) return "Keyboard and mouse";
  const auto& pads = table.connected_pads;
  auto it = std::find(pads.begin(), pads.end(), seat_device_id(device));
  if (it == pads.end()) return "A pad";
  return "Pad " + std::to_string(it - pads.begin() + 1);
}

bool seat_join_press_from_event(const SDL_Event& event, JoinPress& press) {
  // Clears the caller's old press first. An unrelated key still fills in device before false is
  // returned, so only the return value tells whether there is a press.
  press = JoinPress{};
  // Key repeats are refused, so holding Return counts as one press.
  if (event.type == SDL_KEYDOWN && !event.key.repeat) {
    const SDL_Scancode sc = event.key.keysym.scancode;
    press.device = kSeatKeyboard;
    press.back = sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_BACKSPACE;
    press.accept = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER || sc == SDL_SCANCODE_SPACE;
  } else if (event.type == SDL_CONTROLLERBUTTONDOWN) {
    const Uint8 b = event.cbutton.button;
    press.device = seat_device_pad(event.cbutton.which);
    press.accept = b == SDL_CONTROLLER_BUTTON_A || b == SDL_CONTROLLER_BUTTON_START;
    press.back = b == SDL_CONTROLLER_BUTTON_B || b == SDL_CONTROLLER_BUTTON_BACK;
  } else {
    return false;
  }
  return press.accept || press.back;
}

void seat_refresh(SeatTable& table, lumek::Framework& framework) {
  lumek::FrameworkContext& ctx = framework.context();
  // Must run before follow_devices: afterwards it would give the keyboard back to a seat meant to
  // have no device.
  ctx.ensure_defaults();
  table.connected_pads.clear();
  for (const lumek::ControllerName& c : framework.controller_names()) table.connected_pads.push_back(c.device);

  std::vector<lumek::LocalPlayer>& players = ctx.session.local_players;
  const size_t wanted = table.enabled ? 4 : 1;
  while (players.size() < wanted) {
    const size_t before = players.size();
    const int32_t index = framework.add_local_player();
    // Without a newly appended player the size would not grow and the loop would never end.
    if (index < 0 || static_cast<size_t>(index) < before) break;
    framework.set_player_binds_profile(index, players[0].binds_profile_id);
    framework.set_player_input_settings(index, players[0].input_settings_profile_id);
  }
  // Players are removed from the end, so the lower seats keep their index.
  while (players.size() > wanted)
    if (!framework.remove_local_player(static_cast<int32_t>(players.size()) - 1)) break;

  // Adding can stop early, so the loops below cover only players that exist.
  const int count = static_cast<int>(std::min(wanted, players.size()));
  for (int i = 0; i < count; ++i) {
    // Player 2 uses profile 3 if it exists, else profile 1. The comparison below skips the
    // framework call when nothing changes.
    const int32_t binds = framework.find_binds_profile(i + 1) ? i + 1 : 1;
    if (players[static_cast<size_t>(i)].binds_profile_id != binds) framework.set_player_binds_profile(i, binds);
  }
  for (int i = 0; i < count; ++i) follow_devices(ctx, i, wanted_devices(table, i));
  // Comes last because follow_devices writes the device lists directly, without a framework call.
  ctx.rebuild_player_views();
}
