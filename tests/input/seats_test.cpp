// The seat table's rules, and seat_refresh turning it into the framework's
// local players with real (virtual) pads attached.
#include "src/input/seats.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/input/virtual_pad_desc.h"

namespace {

using lumek::DeviceRef;
using lumek::lumek_make_device_ref;

// After init() the table is off: lookups and joins answer seat 0 for a pad or the keyboard, and
// join() claims no further seat.
TEST(SeatTable, OffAnswersSeatOne) {
  SeatTable t;
  t.init();
  EXPECT_EQ(t.seat_of(seat_device_pad(7)), 0);
  EXPECT_EQ(t.keyboard_seat(), 0);
  EXPECT_EQ(t.join(seat_device_pad(7)), 0);
  EXPECT_FALSE(t.seats[1].joined);
  EXPECT_EQ(t.seats[0].device, kSeatKeyboard);
  EXPECT_EQ(t.free_devices(), 0);
}

// reset() starts with no seat taken. join() takes the lowest free of four seats, gives a device
// that already sits its own seat again, and returns -1 once all are full.
TEST(SeatTable, JoinLeaveAndCount) {
  SeatTable t;
  t.reset();
  EXPECT_EQ(t.keyboard_seat(), -1);
  EXPECT_EQ(t.join(seat_device_pad(5)), 0);
  EXPECT_EQ(t.join(kSeatKeyboard), 1);
  EXPECT_EQ(t.join(seat_device_pad(5)), 0);
  EXPECT_EQ(t.keyboard_seat(), 1);
  EXPECT_EQ(t.join(seat_device_pad(6)), 2);
  EXPECT_EQ(t.join(seat_device_pad(7)), 3);
  EXPECT_EQ(t.join(seat_device_pad(8)), -1);
  EXPECT_EQ(t.seat_of(seat_device_pad(7)), 3);
  EXPECT_EQ(t.seat_of(seat_device_pad(9)), -1);
  // Seat 2 is freed, while 4 and -1 lie outside seats 0 to 3 and must change nothing. Pad 8,
  // refused while the table was full, then lands on seat 2.
  t.leave(2);
  t.leave(4);
  t.leave(-1);
  EXPECT_FALSE(t.seats[2].joined);
  EXPECT_EQ(t.seats[2].device, kSeatNoDevice);
  EXPECT_EQ(t.join(seat_device_pad(8)), 2);

  SeatTable u;
  u.reset();
  u.connected_pads = {10, 11};
  u.join(kSeatKeyboard);
  u.join(seat_device_pad(11));
  // Three devices are present, the keyboard and two pads, and two of them sit, which leaves pad 10
  // as the one free device.
  EXPECT_EQ(u.free_devices(), 1);
  EXPECT_TRUE(u.seat_connected(0));
  EXPECT_TRUE(u.seat_connected(1));
  EXPECT_FALSE(u.seat_connected(2));
  // The number in the name is the pad's place in connected_pads plus one, not its id: pad 11 is at
  // index 1, hence "Pad 2".
  EXPECT_EQ(seat_device_name(u, seat_device_pad(11)), "Pad 2");
  EXPECT_EQ(seat_device_name(u, kSeatKeyboard), "Keyboard and mouse");
  u.connected_pads = {10};  // pad 11 unplugged: its seat stays joined
  EXPECT_FALSE(u.seat_connected(1));
  EXPECT_TRUE(u.seats[1].joined);
  EXPECT_EQ(seat_device_name(u, seat_device_pad(11)), "A pad");
}

TEST(SeatTable, JoinPresses) {
  struct Case {
    bool key;
    int code;
    bool accept, back;
  };
  const Case cases[] = {
      {true, SDL_SCANCODE_RETURN, true, false},       {true, SDL_SCANCODE_KP_ENTER, true, false},
      {true, SDL_SCANCODE_SPACE, true, false},        {true, SDL_SCANCODE_ESCAPE, false, true},
      {true, SDL_SCANCODE_BACKSPACE, false, true},    {true, SDL_SCANCODE_A, false, false},
      {false, SDL_CONTROLLER_BUTTON_A, true, false},  {false, SDL_CONTROLLER_BUTTON_START, true, false},
      {false, SDL_CONTROLLER_BUTTON_B, false, true},  {false, SDL_CONTROLLER_BUTTON_BACK, false, true},
      {false, SDL_CONTROLLER_BUTTON_Y, false, false},
  };
  for (const Case& c : cases) {
    SDL_Event e;
    SDL_zero(e);
    if (c.key) {
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = static_cast<SDL_Scancode>(c.code);
    } else {
      e.type = SDL_CONTROLLERBUTTONDOWN;
      e.cbutton.which = 3;
      e.cbutton.button = static_cast<Uint8>(c.code);
    }
    JoinPress p;
    // The return value is true just when accept or back is set. The device is filled in even for a
    // press that is neither, such as the A key or the Y button.
    EXPECT_EQ(seat_join_press_from_event(e, p), c.accept || c.back) << c.code;
    EXPECT_EQ(p.accept, c.accept) << c.code;
    EXPECT_EQ(p.back, c.back) << c.code;
    EXPECT_EQ(p.device, c.key ? kSeatKeyboard : seat_device_pad(3));
  }
  // Key repeat from a held Return must not count as a fresh press.
  SDL_Event repeat;
  SDL_zero(repeat);
  repeat.type = SDL_KEYDOWN;
  repeat.key.repeat = 1;
  repeat.key.keysym.scancode = SDL_SCANCODE_RETURN;
  JoinPress p;
  EXPECT_FALSE(seat_join_press_from_event(repeat, p));
}

class SeatRefresh : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // ids_ keeps SDL instance ids, which stay with a pad while it is attached; device indexes
    // shift when another pad leaves.
    for (int i = 0; i < 2; ++i) {
      SDL_VirtualJoystickDesc desc = input_test::virtual_pad_desc("Seat pad");
      int index = SDL_JoystickAttachVirtualEx(&desc);
      ASSERT_GE(index, 0);
      ids_[i] = SDL_JoystickGetDeviceInstanceID(index);
    }
    lumek::lumek_create(fw_);
    fw_.start(data_config());
  }
  void TearDown() override {
    // The framework is shut down and destroyed while SDL is still up, the reverse of the order in
    // SetUp().
    fw_.shutdown();
    lumek::lumek_destroy(fw_);
    SDL_Quit();
    DataRoot::TearDown();
  }
  std::vector<DeviceRef> devices(int i) { return fw_.context().local_player(i)->devices; }
  size_t players() { return fw_.context().session.local_players.size(); }
  lumek::Framework fw_;
  SDL_JoystickID ids_[2] = {};
};

TEST_F(SeatRefresh, FollowsTheTable) {
  const DeviceRef kb = lumek_make_device_ref(lumek::DEVICE_KEYBOARD, 0);
  const DeviceRef mouse = lumek_make_device_ref(lumek::DEVICE_MOUSE, 0);
  const DeviceRef pad0 = lumek_make_device_ref(lumek::DEVICE_GAMEPAD, ids_[0]);
  const DeviceRef pad1 = lumek_make_device_ref(lumek::DEVICE_GAMEPAD, ids_[1]);
  SeatTable t;
  t.init();
  seat_refresh(t, fw_);
  EXPECT_EQ(t.connected_pads, (std::vector<int32_t>{ids_[0], ids_[1]}));
  ASSERT_EQ(players(), 1u);
  std::vector<DeviceRef> one = devices(0);
  // Both lists are sorted so that the check is on which devices the player owns, not on their
  // order.
  std::sort(one.begin(), one.end());
  std::vector<DeviceRef> want{kb, mouse, pad0, pad1};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(one, want);

  // On with only seat 3 joined by pad 1: players 1, 2 and 4 own nothing.
  t.reset();
  // join() can only fill the lowest free seat, here index 0, so the seat is copied to index 2 by
  // hand and index 0 is cleared.
  t.join(seat_device_pad(ids_[1]));
  t.seats[2] = t.seats[0];
  t.seats[0] = Seat{};
  seat_refresh(t, fw_);
  ASSERT_EQ(players(), 4u);
  EXPECT_TRUE(devices(0).empty());
  EXPECT_TRUE(devices(1).empty());
  EXPECT_EQ(devices(2), (std::vector<DeviceRef>{pad1}));
  EXPECT_TRUE(devices(3).empty());

  // The keyboard moves to seat 2; off again drops back to one player.
  t.join(kSeatKeyboard);
  // Index 0 is the lowest free seat, so the keyboard lands on player 0 and brings the mouse with
  // it.
  seat_refresh(t, fw_);
  EXPECT_EQ(devices(0), (std::vector<DeviceRef>{kb, mouse}));
  t.init();
  seat_refresh(t, fw_);
  EXPECT_EQ(players(), 1u);
  EXPECT_EQ(devices(0).size(), 4u);
}

}  // namespace
