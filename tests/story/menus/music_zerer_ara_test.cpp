// The music shop: prices by divisor and the sale's outcomes, the chart's
// pages with the one-row page, cell rectangles, the rank line's 11-second
// steps and the listen view's guard.
#include <gtest/gtest.h>

#include "src/story/music_zerer_ara.h"
#include "tests/story/menus/town_menus_fixture.h"

namespace {

using namespace town_menus_test;

struct ZererTest : MenusFixture {
  ZererAraScreen& shop() { return fe.screen.record<ZererAraScreen>(); }
  void open() {
    for (int i = 0; i < 10; ++i) world->profile.music.zerer_ara_stock[i] = static_cast<int16_t>(10 + i);
    world->profile.music.zerer_ara_stock[9] = -1;
    set_cadence(20, 60);
    enter(20, 41);
    ASSERT_TRUE(run_to_phase(kZererMenu));
    for (int i = 0; i < 200 && shop().intro_time < 126; ++i) update();
    ASSERT_EQ(shop().intro_time, 126);
  }
  // Main menu item -> its grid.
  void open_grid(int32_t item) {
    shop().menu = item;
    held(kA);
    ASSERT_EQ(fe.screen.phase, item == 0 ? kZererStock : kZererChart);
  }
  // Grid cursor -> the sale's message.
  void buy_at(int32_t column, int32_t row) {
    shop().column = column;
    shop().row = row;
    held(kA);
    ASSERT_EQ(shop().grid_active, 0);
    held(kLeft);  // listen -> buy
    ASSERT_EQ(shop().action, 0);
    held(kA);
  }
};

TEST(ZererPrice, RoundsToTheNearestAndIsFreeAtDivisorZeroOrBelow) {
  const struct { int32_t divisor, price; } cases[] = {{1, 200}, {2, 100}, {3, 67}, {7, 29}, {127, 2}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) EXPECT_EQ(music_song_price(c.divisor), c.price) << c.divisor;
}

TEST(ZererCells, RectanglesByGridAndPage) {
  const struct {
    bool stock;
    int32_t column, row;
    bool one_row;
    UiRect r;
  } cases[] = {{true, 0, 0, false, {171, 197, 241, 267}},
               {true, 4, 1, false, {491, 276, 561, 346}},
               {false, 5, 1, false, {491, 276, 561, 346}},
               {false, 2, 0, true, {251, 236, 321, 306}}};
  for (const auto& c : cases) {
    const UiRect r = music_zerer_ara_cell(c.stock, c.column, c.row, c.one_row);
    EXPECT_EQ(r.x0, c.r.x0);
    EXPECT_EQ(r.y0, c.r.y0);
    EXPECT_EQ(r.x1, c.r.x1);
    EXPECT_EQ(r.y1, c.r.y1);
  }
}

TEST_F(ZererTest, BuyingWithExactlyThePriceLeavesNothingAndOwnsTheSong) {
  world->story.shop_divisor = 3;
  world->story.money = 67;
  open();
  open_grid(0);
  buy_at(1, 0);  // stock entry 1: song 11
  EXPECT_EQ(fe.screen.phase, kZererMessage);
  EXPECT_EQ(shop().message, kZererBought);
  EXPECT_EQ(world->story.money, 0);
  EXPECT_EQ(world->story.songs[11], 1);
  EXPECT_EQ(plays_of(0, 27), 1);
  // After two seconds the grid comes back.
  updates(120);
  EXPECT_EQ(fe.screen.phase, kZererStock);
  EXPECT_EQ(shop().grid_active, 1);
  // The same song again: owned, nothing taken even with money.
  world->story.money = 500;
  buy_at(1, 0);
  EXPECT_EQ(shop().message, kZererOwned);
  EXPECT_EQ(world->story.money, 500);
}

TEST_F(ZererTest, ShortMoneyAndAnEmptyStockEntrySellNothing) {
  world->story.shop_divisor = 1;
  world->story.money = 199;
  open();
  open_grid(0);
  buy_at(0, 0);
  EXPECT_EQ(shop().message, kZererNoMoney);
  EXPECT_EQ(world->story.money, 199);
  EXPECT_EQ(world->story.songs[10], 0);
  held(kA);  // accept closes the message early
  EXPECT_EQ(fe.screen.phase, kZererStock);
  // Stock entry 9 is empty (-1 widened to 65535): no row, no sale.
  world->story.money = 1000;
  buy_at(4, 1);
  EXPECT_EQ(fe.screen.phase, kZererStock);
  EXPECT_EQ(world->story.money, 1000);
  EXPECT_EQ(shop().stock[9], 65535);
}

TEST_F(ZererTest, TabTwoHasThreePagesAndTheOneRowPageClampsTheRow) {
  open();
  open_grid(3);
  EXPECT_EQ(shop().tab, 2);
  held(kDown);
  EXPECT_EQ(shop().row, 1);
  held(kRightTrigger);
  EXPECT_EQ(shop().page, 1);
  EXPECT_EQ(shop().row, 1);
  EXPECT_EQ(music_zerer_ara_cursor_song(shop()), 48 + 12 + 6);
  held(kRightTrigger);
  EXPECT_EQ(shop().page, 2);
  EXPECT_EQ(shop().row, 0);
  EXPECT_EQ(music_zerer_ara_cursor_song(shop()), 72);
  EXPECT_EQ(shop().right_blink, 15);
  held(kDown);  // one row: the row stays
  EXPECT_EQ(shop().row, 0);
  held(kRightTrigger);
  EXPECT_EQ(shop().page, 0);
  // Left on the first column turns back a page onto the last column.
  held(kLeft);
  EXPECT_EQ(shop().page, 2);
  EXPECT_EQ(shop().column, 5);
  EXPECT_EQ(music_zerer_ara_cursor_song(shop()), 77);
  EXPECT_EQ(plays_of(0, 4), 4);  // three trigger turns and the column step
}

TEST_F(ZererTest, TheRankLineStepsDownEveryElevenSeconds) {
  open();
  EXPECT_EQ(shop().rank, 9);
  for (int32_t want : {8, 7, 6, 5, 4, 3, 2, 1, 0, 9}) {
    updates(659);
    EXPECT_NE(shop().rank, want);
    update();
    EXPECT_EQ(shop().rank, want);
  }
}

TEST_F(ZererTest, TheListenViewPlaysTheSongAndIgnoresBackForFiveUpdates) {
  open();
  open_grid(1);
  shop().column = 2;
  held(kA);
  ASSERT_EQ(shop().action, 1);
  held(kA);
  ASSERT_EQ(fe.screen.phase, kZererListen);
  EXPECT_EQ(shop().listening, 2);
  EXPECT_EQ(ui.current_music(), 102);
  for (int i = 0; i < 4; ++i) held(kBack);
  EXPECT_EQ(fe.screen.phase, kZererListen);
  EXPECT_EQ(shop().listen_time, 4);
  update();
  held(kBack);
  EXPECT_EQ(fe.screen.phase, kZererChart);
  EXPECT_EQ(ui.current_music(), 15);
  EXPECT_EQ(shop().action, 0);
  EXPECT_EQ(plays_of(0, 8), 1);
}

TEST_F(ZererTest, BackInTheActionMenuGoesToBackAndAcceptThereClosesIt) {
  open();
  open_grid(0);
  held(kA);
  held(kBack);
  EXPECT_EQ(shop().action, kZererActionBack);
  const int32_t before = plays_of(0, 4);
  held(kBack);
  EXPECT_EQ(shop().action, kZererActionBack);
  EXPECT_EQ(plays_of(0, 4), before);
  EXPECT_EQ(shop().grid_active, 0);
  held(kA);
  EXPECT_EQ(shop().grid_active, 1);
  EXPECT_EQ(fe.screen.phase, kZererStock);
  // Back in the grid, back in the menu, accept on leave: exit 0.
  held(kBack);
  held(kBack);
  EXPECT_EQ(shop().menu, kZererLeaveItem);
  held(kA);
  EXPECT_TRUE(run_to_phase(kZererDone));
  EXPECT_EQ(fe.exit_code, 0);
}

}  // namespace
