// The seat table: which device holds which of the game's four seats. Off
// (single player), seat 1 plays with the keyboard, the mouse and every pad at
// once; on (versus seating), each joined seat holds one device. Every step
// seat_refresh turns the table into the framework's local players (player i
// is seat i + 1): how many, which binds profile each uses, which devices each
// owns. The versus lobby joins and frees seats; the run loop feeds it join
// presses read from SDL events.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;
namespace lumek {
class Framework;
}

// Low byte: 1 the keyboard and mouse, 0 a pad (next three bytes 0); high 32
// bits: -1 for the keyboard and mouse, else the pad's SDL joystick instance id.
using SeatDevice = uint64_t;

inline constexpr SeatDevice kSeatKeyboard = 0xFFFFFFFF00000001ull;
inline constexpr SeatDevice kSeatNoDevice = 0xFFFFFFFF00000000ull;  // a pad kind with id -1
constexpr SeatDevice seat_device_pad(int32_t id) { return static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32; }
constexpr bool seat_device_is_keyboard(SeatDevice d) { return (d & 0xFF) == 1; }
constexpr int32_t seat_device_id(SeatDevice d) { return static_cast<int32_t>(d >> 32); }

struct JoinPress {
  SeatDevice device = kSeatNoDevice;
  uint8_t accept = 0;
  uint8_t back = 0;
  uint8_t reserved[2] = {};
};

struct Seat {
  bool joined = false;
  SeatDevice device = kSeatNoDevice;
};

struct SeatTable {
  bool enabled = false;
  Seat seats[4];
  std::vector<int32_t> connected_pads;  // open gamepads' instance ids, the framework's order
  std::vector<JoinPress> join_presses;  // waiting for the versus lobby

  // Off; seat 1 joined by the keyboard and mouse, seats 2-4 free.
  void init();
  // On; all four seats free.
  void reset();
  // The joined seat holding `device` (kind and id), -1 none; 0 while off.
  int seat_of(SeatDevice device) const;
  // The device's seat, else the first free seat joined with it, -1 when all
  // four are taken; 0 while off (nothing changes).
  int join(SeatDevice device);
  // Frees seat 0-3; other values are ignored.
  void leave(int seat);
  // Joined, and its device is the keyboard or a pad in connected_pads.
  bool seat_connected(int seat) const;
  // Devices no seat holds (the keyboard counts once); 0 while off.
  int free_devices() const;
  // The first joined seat holding the keyboard, -1 none; 0 while off.
  int keyboard_seat() const;
};

// "Keyboard and mouse", "Pad N" (1-based place in connected_pads) or "A pad".
std::string seat_device_name(const SeatTable& table, SeatDevice device);

// A join or back press: the keyboard's Return, keypad Enter, Space (accept)
// and Escape, Backspace (back); a pad's south or start (accept) and east or
// back (back). False for every other event.
bool seat_join_press_from_event(const SDL_Event& event, JoinPress& press);

// Makes the framework's local players follow the table; every fixed step
// before the seat pads are built, and at once when a gamepad is added.
void seat_refresh(SeatTable& table, lumek::Framework& framework);
