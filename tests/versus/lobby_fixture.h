// The versus lobby driven by hand: the menu screens' fixture (10 x 10
// images, counted menu sounds) with a seat table of three connected pads, a
// vs_mode layout whose slot rows and numbers say where they came from, and
// a save folder of the fixture's own.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "src/input/seats.h"
#include "src/versus/lobby.h"
#include "src/versus/lobby_internal.h"
#include "tests/frontend/screens_fixture.h"

namespace lobby_test {

inline constexpr uint16_t kLeft = 0x4, kRight = 0x8, kA = 0x100, kB = 0x200;
inline constexpr int32_t kPads[3] = {101, 102, 103};

// Slot row r: image 1000 + r at (12 r, 100), colour 0xFF112233.
inline int32_t row_image(int32_t r) { return 1000 + r; }

// The layout numbers by key; vs_value's map is built once a run, so every
// test sees these.
inline std::map<uint32_t, double> layout_numbers() {
  std::map<uint32_t, double> v;
  for (int i = 0; i < 4; ++i) {
    const uint32_t s = 8u * static_cast<uint32_t>(i);
    v[0x1FFB38 + s] = 400 + 10 * i, v[0x1FFB3C + s] = 20;  // wins
    v[0x1FFB58 + s] = 450 + 10 * i, v[0x1FFB5C + s] = 20;  // losses
    v[0x1FFB78 + s] = 100, v[0x1FFB7C + s] = 300;          // strip origin
    v[0x1FFB98 + s] = 130, v[0x1FFB9C + s] = 330;          // strip clip
  }
  for (int k = 0; k < 3; ++k) v[0x1FFBB8 + 4u * k] = 5 + k;  // presets: vantoors 5, 6, 7
  for (int n = 0; n < 6; ++n) {
    const uint32_t a = 4u * static_cast<uint32_t>(n);
    v[0x1FFC8C + a] = 2000 + n;  // item images
    v[0x1FFC74 + a] = 2400 + n;  // cursor markers
    v[0x19EAC8 + a] = 700 + n;   // slide start x
    v[0x19EAE0 + a] = 50 + 100 * n;
    v[0x19EB04 + a] = 150 + 100 * n;
    for (int var = 0; var < 2; ++var) v[0x1FFCA8 + 16u * n + 4u * var] = 2100 + 10 * n + var;
    v[0x1FFCB0 + 16u * n] = 2200 + n;
    v[0x1FFCB4 + 16u * n] = 2300 + n;
  }
  return v;
}

struct LobbyFixture : screens_test::ScreenFixture {
  SeatTable seats;

  void SetUp() override {
    ScreenFixture::SetUp();
    fe.seat_table = &seats;
    seats.init();
    seats.connected_pads.assign(std::begin(kPads), std::end(kPads));
    fe.save_store.folder = root + "/saves";
    fe.parts.bodies.resize(8);
    for (int k = 0; k < 8; ++k) fe.parts.bodies[static_cast<size_t>(k)].body_class = static_cast<uint8_t>(k);
    fe.parts.vantoors.resize(8);
    for (int k = 0; k < 8; ++k) fe.parts.vantoors[static_cast<size_t>(k)].name.glyphs = {int16_t(70 + k), -1};
    LayoutTable& slots = table(kVsFile, kVsSlots);
    for (int r = 0; r <= 120; ++r) {
      SpriteSlot s;
      s.sprite = row_image(r);
      s.x = 12.0f * static_cast<float>(r);
      s.y = 100;
      s.blend = 257;
      s.color = 0xFF112233u;
      s.z = 1;
      slots.sprite_slots.push_back(s);
    }
    add_numbers(0x1FFB38, 0x1FFD00);
    add_numbers(0x19EAC8, 0x19EB20);
  }

  void add_numbers(uint32_t from, uint32_t to) {
    const std::map<uint32_t, double> v = layout_numbers();
    LayoutTable& t = table(kVsFile, "numbers_" + std::to_string(from));
    t.va = static_cast<int32_t>(from);
    for (uint32_t k = from; k < to; k += 4) t.numbers.push_back(v.count(k) ? v.at(k) : 0);
    t.count = static_cast<int32_t>(t.numbers.size());
  }

  VsLobby& lobby() { return fe.lobby; }

  void enter(int32_t entry_mode = -1) {
    enter_as(kVsLobbyState, 40);
    fe.lobby.entry_mode = entry_mode;
    ASSERT_TRUE(vs_lobby_enter(fe, ui, kVsLobbyState));
  }

  // One front-end update of the lobby; pad presses and join presses last it.
  void update() {
    fe.tick += 1;
    step([](FrontEnd& f, Ui& u) { vs_lobby_update(f, u); });
    seats.join_presses.clear();
    for (PadState& p : ui.pads) {
      p.pressed = p.repeat = 0;
      p.buttons = 0;
    }
    ui.pointer.wheel = 0;
  }
  void updates(int n) {
    for (int i = 0; i < n; ++i) update();
  }
  std::string update_printed() {
    testing::internal::CaptureStdout();
    update();
    return testing::internal::GetCapturedStdout();
  }
  bool run_to(int32_t phase, int32_t step = -1, int n = 400) {
    for (int i = 0; i < n; ++i) {
      if (lobby().phase == phase && (step < 0 || lobby().step == step)) return true;
      update();
    }
    return lobby().phase == phase && (step < 0 || lobby().step == step);
  }

  void pad(int seat, uint16_t pressed, uint16_t held = 0) {
    ui.pads[seat].pressed = pressed;
    ui.pads[seat].repeat = pressed;
    ui.pads[seat].buttons = static_cast<uint16_t>(pressed | held);
  }
  void join_press(SeatDevice device, bool accept) {
    JoinPress p;
    p.device = device;
    p.accept = accept ? 1 : 0;
    p.back = accept ? 0 : 1;
    seats.join_presses.push_back(p);
  }

  // Seats taken by the first n pads as if they had joined long ago.
  void seat_pads(int n) {
    seats.reset();
    for (int i = 0; i < n; ++i) {
      const int s = seats.join(seat_device_pad(kPads[i]));
      lobby().joined[s] = 1;
    }
  }

  // The draw list's quads of an image.
  std::vector<SpriteQuad> quads(int32_t image) const { return drawn(image); }
};

}  // namespace lobby_test
