// The wren talk menu over a topic tree the tests build: the chosen child,
// free-play kinds, the beaten story's topics, sub-lists and back, the way
// out by wren_return, the memory kept for the run and the scroll arrows.
#include <gtest/gtest.h>

#include <string>

#include "framework/lsexp/sexp.h"
#include "src/frontend/wren_talk.h"
#include "tests/frontend/screens_fixture.h"

namespace wren_talk_test {

using screens_test::ScreenFixture;

constexpr uint16_t kDown = 0x2, kBack = 0x20, kA = 0x100;

// Topics 0..19 and 34..36 at the top; 1 opens 20..22, 21 opens 23.
std::vector<WrenTalkItem> tree() {
  std::vector<WrenTalkItem> t(37);
  for (int32_t i = 0; i < 37; ++i) t[i].state = 100 + i;
  for (int32_t i = 20; i <= 22; ++i) t[i].parent = 1;
  for (int32_t i = 23; i <= 33; ++i) t[i].parent = 21;
  t[33].parent = kWrenTopLevel;
  t[1].state = 159;
  t[21].state = 159;
  return t;
}

struct WrenTest : ScreenFixture {
  void open(int32_t from) {
    ui.fade_state = 0;
    enter_as(19, from);
    wren_talk_enter(fe, ui);
    testing::internal::CaptureStderr();
    step(wren_talk_update);  // no pack holds the file: an empty list
    err = testing::internal::GetCapturedStderr();
    fe.screen.record<WrenTalkScreen>().topics = tree();
    steps(2, wren_talk_update);
    ASSERT_EQ(fe.screen.phase, 2);
  }
  // Highlights `topic` among its siblings.
  void highlight(int32_t topic) {
    const std::vector<WrenTalkItem>& t = fe.screen.record<WrenTalkScreen>().topics;
    int32_t rank = 0;
    for (int32_t i = 0; i < topic; ++i) rank += t[i].parent == t[topic].parent;
    fe.wren.cursor[fe.wren.depth] = 0;
    fe.wren.top[fe.wren.depth] = rank;
  }
  void accept() {
    press(kA);
    step(wren_talk_update);
  }
  std::string err;
};

TEST_F(WrenTest, MissingFileIsToldAndLeavesByTheWayOut) {
  ui.fade_state = 0;
  enter_as(19, 49);
  wren_talk_enter(fe, ui);
  testing::internal::CaptureStderr();
  step(wren_talk_update);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("\nhelp: "), std::string::npos);
  step(wren_talk_update);
  accept();
  EXPECT_EQ(fe.screen.record<WrenTalkScreen>().pending, 41) << "entered from 49: to the town map";
  steps(40, wren_talk_update);
  EXPECT_EQ(fe.exit_code, 41);
}

TEST_F(WrenTest, TopicsLeadToTheirStatesAndKinds) {
  struct Case {
    int32_t topic;
    bool beaten;
    int32_t pending, kind;
  } cases[] = {
      {0, false, 100, 3},  {14, false, 114, 0},  {15, false, 115, 1},  {16, false, 116, 2},
      {2, false, 102, -1}, {10, false, 110, -1}, {33, false, 133, -1}, {10, true, 157, -1},
      {33, true, 128, -1}, {0, true, 100, 3},    {34, false, 8, -1},
  };
  for (const Case& c : cases) {
    world->story.beaten = c.beaten;
    fe.free_play_kind = 7;
    open(8);
    highlight(c.topic);
    accept();
    EXPECT_EQ(fe.screen.record<WrenTalkScreen>().pending, c.pending) << c.topic;
    if (c.topic < 34) {
      EXPECT_EQ(fe.free_play_kind, c.kind) << c.topic;
    }
    EXPECT_EQ(fe.screen.phase, 3);
    EXPECT_EQ(plays(5), 1);
    steps(40, wren_talk_update);
    EXPECT_EQ(fe.exit_code, c.pending);
    engine->cue_at(0, 5)->voice_in_turn = 0;
  }
}

TEST_F(WrenTest, SubListsBackAndTheLastTopic) {
  open(8);
  highlight(1);
  accept();
  EXPECT_EQ(fe.wren.depth, 1);
  EXPECT_EQ(fe.wren.node, 1);
  EXPECT_EQ(fe.screen.phase, 2) << "a sub-list opens without a fade";
  press(kDown);
  step(wren_talk_update);
  EXPECT_EQ(fe.screen.record<WrenTalkScreen>().chosen, 1);
  accept();  // topic 21 opens its own list
  EXPECT_EQ(fe.wren.depth, 2);
  EXPECT_EQ(fe.wren.node, 21);
  press(kBack);
  step(wren_talk_update);
  EXPECT_EQ(plays(8), 1);
  EXPECT_EQ(fe.wren.node, 1);
  EXPECT_EQ(fe.wren.depth, 1);
  EXPECT_EQ(fe.wren.cursor[1], 1) << "the list it came from keeps its row";
  press(kBack);
  step(wren_talk_update);
  EXPECT_EQ(fe.wren.node, kWrenTopLevel);
  EXPECT_EQ(fe.wren.cursor[1], 0) << "the sub-list's row goes back to the top";

  // Back at the top level highlights the last topic and never leaves.
  const int32_t moves = plays(3);
  press(kBack);
  step(wren_talk_update);
  EXPECT_EQ(plays(3), moves + 1);
  step(wren_talk_update);
  EXPECT_EQ(fe.screen.record<WrenTalkScreen>().chosen, fe.screen.record<WrenTalkScreen>().children - 1);
  press(kBack);
  step(wren_talk_update);
  EXPECT_EQ(plays(3), moves + 1) << "already there: no cue";
  EXPECT_EQ(fe.screen.phase, 2);
  accept();
  EXPECT_EQ(fe.screen.record<WrenTalkScreen>().pending, 8) << "the last topic (36) is the way out";
}

TEST_F(WrenTest, ReturnStateAndPlaceKeptForTheRun) {
  struct Case {
    int32_t from, wren_return;
  } cases[] = {{8, 8}, {49, 49}, {42, 49}, {105, 49}, {128, 49}, {157, 49}, {104, 104}, {129, 129}};
  for (const Case& c : cases) {
    enter_as(19, c.from);
    wren_talk_enter(fe, ui);
    EXPECT_EQ(fe.wren_return, c.wren_return) << c.from;
  }
  // The first visit lists the top level with its first topic highlighted.
  open(8);
  EXPECT_EQ(fe.wren.node, kWrenTopLevel);
  EXPECT_EQ(fe.screen.record<WrenTalkScreen>().chosen, 0);
  highlight(1);
  accept();
  press(kDown);
  step(wren_talk_update);
  highlight(22);
  accept();  // a conversation of the chain
  steps(40, wren_talk_update);
  EXPECT_EQ(fe.exit_code, 122);
  int32_t next = -1;
  fe.wren_return = 8;
  ASSERT_TRUE(state_next_rule(fe, 122, kStateNone, next));
  EXPECT_EQ(next, 19);
  wren_talk_leave(fe, ui);
  open(122);  // back from it: the same depth, node and row
  EXPECT_EQ(fe.wren.depth, 1);
  EXPECT_EQ(fe.wren.node, 1);
  EXPECT_EQ(fe.screen.record<WrenTalkScreen>().chosen, 2);
  EXPECT_EQ(fe.wren_return, 8);
}

TEST_F(WrenTest, ArrowsShowWhenTheListScrolls) {
  LayoutTable& t = table("wren_talk", "wren_talk_sprites_2");
  for (int32_t s : {900, 901, -1, 903, -1, 905, -1}) {
    SpriteSlot slot;
    slot.sprite = s;
    t.sprite_slots.push_back(slot);
  }
  open(8);
  EXPECT_EQ(fe.screen.record<WrenTalkScreen>().visible, 5);
  EXPECT_EQ(drawn(903).size(), 1u);
  EXPECT_EQ(drawn(905).size(), 1u);
  ASSERT_EQ(drawn(900).size(), 1u);
  EXPECT_FLOAT_EQ(drawn(900)[0].size[0], 11.0f) << "the panel stretched 1.1 times";
  highlight(1);
  accept();  // three children: no arrows
  step(wren_talk_update);
  EXPECT_EQ(drawn(903).size(), 0u);
  EXPECT_EQ(drawn(901).size(), 1u);
}

TEST(WrenTalkRead, ItemsFieldsAndForeignForms) {
  Ui ui;
  lsexp::SexpDocument doc = lsexp::sexp_parse(
      "(item (parent 3) (state 105) (label \"HI\"))\n(note (parent 1))\n(item)\n(item (state x) (parent 9999999999))\n"
      "atom (item (label 5))");
  std::vector<WrenTalkItem> items;
  wren_talk_read_items(items, ui, doc);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].parent, 3);
  EXPECT_EQ(items[0].state, 105);
  EXPECT_EQ(items[1].parent, kWrenTopLevel);
  EXPECT_EQ(items[1].state, 159);
  EXPECT_EQ(items[2].state, 159) << "unreadable values take the defaults";
  EXPECT_EQ(items[2].parent, kWrenTopLevel);
}

}  // namespace wren_talk_test
