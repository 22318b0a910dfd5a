// The build pick: items, icons and tags by body class, the notice of a
// broken first file, the strip's slide offsets, wheel clamps, ready and
// un-ready, the quit box back to joining, and the stored picks.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/versus/lobby_fixture.h"

namespace {

using lobby_test::kA;
using lobby_test::kB;
using lobby_test::kLeft;
using lobby_test::kRight;
using lobby_test::LobbyFixture;
using lobby_test::row_image;

// Items 0 to 2 are the presets, which the fixture's layout maps to vantoors 5, 6 and 7, and stored
// builds follow from item 3. A seat's item is its top plus its cursor.
struct BuildPickTest : LobbyFixture {
  // Stored builds of bodies 0..6 at times 1..7, optionally a broken file first.
  void store_builds(bool broken) {
    std::string error;
    for (int16_t body = 0; body < 7; ++body) {
      VsSave s;
      s.name = "build" + std::to_string(body);
      s.written = body + 1;
      // The fixture gives body k the class k, so this id also decides which icon and tag the build
      // gets.
      s.build.body.id = body;
      // This glyph comes back as the build's name, so 40 + body tells the tests which build an
      // item shows.
      s.mech[0] = static_cast<int16_t>(40 + body);
      ASSERT_TRUE(vs_write_save(fe.save_store, s, error)) << error;
    }
    // The form is cut off, so it can't be parsed, but the file still takes a place in the list.
    if (broken) std::ofstream(vs_save_path(fe.save_store.folder, "broken"), std::ios::binary) << "(vs-save";
  }
  // The seats are taken before the lobby is entered, because entry mode 1 goes on to the pick
  // without a join phase. A failed assertion here returns from this helper only, not from the
  // test.
  void open_pick(int seats_taken) {
    seat_pads(seats_taken);
    enter(1);
    ASSERT_TRUE(run_to(kVsPhasePick, 1));
  }
};

TEST_F(BuildPickTest, ItemsIconsAndTags) {
  store_builds(true);
  open_pick(2);
  ASSERT_EQ(lobby().saves.size(), 8u);
  EXPECT_EQ(lobby().saves[0].name, "broken");
  // Item 3 is the broken file, items 4 to 10 are bodies 0 to 6 and item 11 is past the end. Class
  // 6 gets icon 96 and no tag, the same as the broken file and the missing item.
  struct Case {
    int32_t item, icon, tag;
  } cases[] = {{0, 98, 110}, {1, 100, 111}, {2, 102, 112}, {3, 96, -1},  {4, 86, 106}, {5, 88, 107},
               {6, 82, 104}, {7, 90, 108},  {8, 92, 109},  {9, 84, 105}, {10, 96, -1}, {11, 96, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(vs_item_icon(fe, c.item), c.icon) << c.item;
    EXPECT_EQ(vs_item_tag(fe, c.item), c.tag) << c.item;
  }
  EXPECT_EQ(vs_build_name(fe, ui, 1), (std::vector<int16_t>{76}));  // preset 1 is vantoor 6
  EXPECT_EQ(vs_build_name(fe, ui, 4), (std::vector<int16_t>{40}));
  EXPECT_TRUE(vs_build_name(fe, ui, 3).empty());
  EXPECT_TRUE(vs_build_name(fe, ui, 11).empty());
  // The broken first file opens the notice for every joined seat.
  EXPECT_TRUE(lobby().seat[0].notice && lobby().seat[1].notice);
  EXPECT_FALSE(lobby().seat[2].notice);
}

TEST_F(BuildPickTest, NoticeClosesOnAcceptAfterOpening) {
  store_builds(true);
  open_pick(2);
  pad(0, kA);
  update();
  EXPECT_TRUE(lobby().seat[0].notice) << "still opening";
  updates(10);
  pad(0, kA);
  update();
  EXPECT_FALSE(lobby().seat[0].notice);
  // The accept that closes the notice is used up by it and doesn't also ready the seat.
  EXPECT_FALSE(lobby().seat[0].ready);
}

TEST_F(BuildPickTest, StripSlidesByItsOffsets) {
  open_pick(2);
  VsSeat& s = lobby().seat[0];
  // The offsets are quarters of 47.5. Scroll 1 at time 1 still has three quarters to go, 35.625,
  // so the icon is drawn at 195.625; scroll 2 at time 1 has gone a quarter the other way, to
  // 148.125.
  struct Case {
    int32_t scroll;
    float time, offset;
  } cases[] = {{0, 0, 0}, {1, 1, 47.5f * 0.75f}, {2, 1, -47.5f * 0.25f}, {3, 3, -47.5f * 0.25f}, {4, 3, 47.5f * 0.75f}};
  for (const Case& c : cases) {
    s.scroll = c.scroll;
    s.scroll_time = c.time;
    ui.clear_draw_list();
    vs_draw_build_strip(fe, ui, 0, 1);
    // Item 0 in column 1 at strip x 100 + 60.
    const std::vector<SpriteQuad> q = quads(row_image(98));
    ASSERT_FALSE(q.empty()) << c.scroll;
    EXPECT_FLOAT_EQ(q[0].position[0], 160 + c.offset) << c.scroll;
    EXPECT_EQ(quads(row_image(99)).size(), c.scroll == 0 ? 1u : 0u) << "highlight only at rest";
  }
  s.scroll = 0;
  ui.clear_draw_list();
  vs_draw_build_strip(fe, ui, 0, 1);
  EXPECT_TRUE(quads(row_image(96)).empty()) << "no stored builds: nothing after the presets";
  EXPECT_NE(quads(row_image(99))[0].flags & kUiSoftPulse, 0u);
}

TEST_F(BuildPickTest, WheelTurnsClampAtTheEnds) {
  store_builds(false);
  // seat_pads only takes pads, so the seats are filled by hand here: the keyboard joins first to
  // get seat 0, whose strip the wheel is to turn.
  seats.reset();
  seats.join(kSeatKeyboard);
  lobby().joined[0] = 1;
  seats.join(seat_device_pad(101));
  lobby().joined[1] = 1;
  enter(1);
  ASSERT_TRUE(run_to(kVsPhasePick, 1));
  VsSeat& s = lobby().seat[0];
  ui.pointer.wheel = -50;  // toward the last item
  update();
  updates(10);
  // Three presets and seven builds make 10 items, so 50 notches stop at item 9, shown as top 7
  // with the cursor in the last of three columns.
  EXPECT_EQ(s.top + s.cursor, 9);
  EXPECT_EQ(s.target_top, 7);
  EXPECT_EQ(s.cursor, 2);
  ui.pointer.wheel = 50;
  update();
  updates(10);
  EXPECT_EQ(s.top + s.cursor, 0);
  EXPECT_EQ(s.top, 0);
  // One sound for each turn of the wheel, however many items it passes.
  EXPECT_EQ(plays(4), 2);
}

TEST_F(BuildPickTest, ReadyUnreadyAndTheStartQuestion) {
  open_pick(2);
  pad(0, kRight);
  update();
  pad(0, kA);
  update();
  EXPECT_TRUE(lobby().seat[0].ready);
  EXPECT_EQ(lobby().seat[0].anim_state[2], kVsOpening);
  const int32_t backs = plays(8);
  pad(0, kA);
  update();
  EXPECT_TRUE(lobby().seat[0].ready) << "accept again only sounds";
  EXPECT_EQ(plays(8), backs + 1);
  pad(0, kB);
  update();
  EXPECT_FALSE(lobby().seat[0].ready);
  pad(0, kA);
  pad(1, kA);
  update();
  EXPECT_EQ(lobby().step, 2) << "every joined seat ready";
  // The answer comes after nine more updates, while the quit box in the next test is answered on
  // the very next one.
  updates(9);
  pad(1, kA);
  update();
  EXPECT_EQ(lobby().step, 5);
  ASSERT_TRUE(run_to(kVsPhaseArea, -1, 120));
  // The cursor stayed on item 1 through ready, un-ready and ready again, which gives vantoor 6.
  EXPECT_EQ(lobby().preset[0], 6);  // item 1
  EXPECT_EQ(lobby().preset[1], 5);
  EXPECT_EQ(lobby().preset[2], 5) << "seats that did not join store item 0";
  EXPECT_EQ(lobby().save_index[0], -1);
}

TEST_F(BuildPickTest, QuitBoxGoesBackToANewJoinPhase) {
  open_pick(2);
  pad(1, kB);
  update();
  ASSERT_EQ(lobby().step, 6);
  EXPECT_EQ(lobby().choice, 1);
  pad(1, kA);  // the second button: picking again
  update();
  EXPECT_EQ(lobby().step, 1);
  pad(1, kB);
  update();
  // Seat 1 opened the box, yet seat 0 can move the choice and answer it.
  pad(0, kLeft);
  update();
  EXPECT_EQ(lobby().choice, 0);
  pad(0, kA);
  update();
  EXPECT_EQ(lobby().step, 4);
  ASSERT_TRUE(run_to(kVsPhaseJoinIntro, -1, 60));
  // Joining is recorded twice, in the lobby's flags and in the seat table, and going back must
  // clear both.
  EXPECT_EQ(lobby().joined[0] + lobby().joined[1], 0);
  EXPECT_FALSE(seats.seats[0].joined);
}

TEST_F(BuildPickTest, StoredPicks) {
  store_builds(false);
  // Only two seats are joined, but the picks of all four are stored from their top and cursor, so
  // the test sets these directly.
  open_pick(2);
  lobby().seat[0].top = 2;
  // 2 + 2 is item 4, and taking off the three presets leaves save index 1. The preset is then -1,
  // as a pick fills only one of the two.
  lobby().seat[0].cursor = 2;  // item 4: stored build 1
  lobby().seat[1].cursor = 2;  // item 2: preset 2
  lobby().seat[2].top = 7;
  lobby().seat[2].cursor = 2;  // item 9: stored build 6
  // With 10 items the last is 9, so item 10 stores -1 for both the save and the preset.
  lobby().seat[3].top = 10;    // past the end
  vs_store_picks(fe, ui);
  EXPECT_EQ(lobby().save_index[0], 1);
  EXPECT_EQ(lobby().preset[0], -1);
  EXPECT_EQ(lobby().save_index[1], -1);
  EXPECT_EQ(lobby().preset[1], 7);
  EXPECT_EQ(lobby().save_index[2], 6);
  EXPECT_EQ(lobby().save_index[3], -1);
  EXPECT_EQ(lobby().preset[3], -1);
}

}  // namespace
