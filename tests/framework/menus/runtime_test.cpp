// The menu runtime over a stack of test pages, headless: a fake host records
// the cues and hands in the pointer, and each page builds from a list the
// test fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/menus/runtime.h"

using namespace lumek;

namespace {

struct FakeHost final : IMenuHost {
  std::vector<std::string> sounds;
  MenuPointer ptr;
  UiLayout layout;
  bool has_layout = false;
  FrameworkContext* context() override { return nullptr; }
  const UiLayout* pick_layout(int32_t, int32_t, int32_t) override { return has_layout ? &layout : nullptr; }
  void play_sound(const char* name) override { sounds.emplace_back(name); }
  MenuPointer pointer(int32_t, int32_t) override { return ptr; }
};

// The items and build details of the two test pages, by page.
struct TestPage {
  std::vector<MenuItem> items;
  std::vector<MenuAction> actions;
  uint32_t default_focus = 0;
  int builds = 0;
};
TestPage g_pages[2];

template <int N>
void build_page(MenuBuild& out, MenuContext&) {
  TestPage& p = g_pages[N];
  ++p.builds;
  out.items = p.items.data();
  out.item_count = p.items.size();
  out.actions = p.actions.data();
  out.action_count = p.actions.size();
  out.default_focus = p.default_focus;
}

constexpr uint32_t kPageA = 0x500, kPageB = 0x501;

MenuItem item(uint32_t id, MenuItemKind kind, int32_t slot = 0) {
  MenuItem it;
  it.id = id;
  it.kind = static_cast<uint8_t>(kind);
  it.layout_slot = slot;
  return it;
}

MenuAction action(MenuActionKind kind, void* target = nullptr, float value = 0.0f, int32_t id = 0) {
  MenuAction a;
  a.kind = static_cast<uint8_t>(kind);
  a.target = target;
  a.value = value;
  a.id = id;
  return a;
}

class Runtime : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TestPage& p : g_pages) p = TestPage{};
    MenuPage a;
    a.id = kPageA;
    a.layout = 4;
    a.build = build_page<0>;
    menu_register_page(stack, a);
    MenuPage b = a;
    b.id = kPageB;
    b.build = build_page<1>;
    menu_register_page(stack, b);
    stack.callbacks = &callbacks;
    menu_stack_push(stack, kPageA);
  }
  void TearDown() override { menu_reset_runtime(rt); }

  void frame(float dt = 1.0f / 60.0f) { menu_runtime_frame(rt, stack, host, dt, 1280, 720); }
  void hold(MenuNavButton b, bool down = true) { rt.buttons[b] = down; }
  void press(MenuNavButton b) {
    hold(b);
    frame();
    hold(b, false);
    frame();
  }
  // Items laid out one per row of a test layout, 100 px high, 20 px apart.
  void rows_layout(int count) {
    host.has_layout = true;
    host.layout.objects.clear();
    for (int k = 0; k < count; ++k)
      host.layout.objects.push_back({1 + k, "row", 0.1f, (20.0f + 120.0f * k) / 720.0f, 0.5f, 100.0f / 720.0f});
  }

  MenuRuntime rt;
  MenuStack stack;
  CallbackTable callbacks;
  FakeHost host;
};

// A chain of buttons 1..n linked up and down.
std::vector<MenuItem> chain(uint32_t n) {
  std::vector<MenuItem> items;
  for (uint32_t id = 1; id <= n; ++id) {
    MenuItem it = item(id, MenuItemKind::button, static_cast<int32_t>(id));
    it.nav_up = id - 1;
    it.nav_down = id < n ? id + 1 : 0;
    items.push_back(it);
  }
  return items;
}

TEST_F(Runtime, FocusSettles) {
  // Labels only: the first label, not nothing.
  g_pages[0].items = {item(7, MenuItemKind::label), item(8, MenuItemKind::label)};
  frame();
  frame();
  EXPECT_EQ(rt.focus, 7u);
  EXPECT_TRUE(rt.shown);

  // A default focus that names a label gives way to the first focusable item.
  g_pages[0].items = {item(7, MenuItemKind::label), item(9, MenuItemKind::button), item(10, MenuItemKind::button)};
  g_pages[0].default_focus = 7;
  rt.focus = 0;
  frame();
  EXPECT_EQ(rt.focus, 9u);

  // A focus whose item went away takes the default.
  g_pages[0].default_focus = 10;
  rt.focus = 55;
  frame();
  EXPECT_EQ(rt.focus, 10u);
}

TEST_F(Runtime, HeldDownRepeatsAfterTheFirstDelayThenEveryEightieth) {
  g_pages[0].items = chain(10);
  frame();
  ASSERT_EQ(rt.focus, 1u);
  host.sounds.clear();
  std::vector<int> moves;
  hold(kNavDown);
  for (int f = 0; f < 30; ++f) {
    const uint32_t before = rt.focus;
    frame();
    if (rt.focus != before) moves.push_back(f);
  }
  EXPECT_EQ(moves, (std::vector<int>{0, 20, 25}));
  EXPECT_EQ(rt.focus, 4u);
  // No direction cue, only the cursor-move cue per move.
  EXPECT_EQ(std::count(host.sounds.begin(), host.sounds.end(), kSoundCursorMove), 3);
  EXPECT_EQ(host.sounds.size(), 3u);
}

// Held left on a choice whose on_left runs asks for a second pass on every
// repeat; long frames must neither hang nor repeat in that second pass.
TEST_F(Runtime, HeldLeftOnLongFramesRepeatsOnceAFrameAndReturns) {
  float runs = 0;
  MenuItem choice = item(1, MenuItemKind::choice);
  choice.on_left = action(MenuActionKind::add_float, &runs, 1.0f);
  g_pages[0].items = {choice};
  frame(0.1f);
  hold(kNavLeft);
  std::vector<int> run_frames;
  for (int f = 0; f < 10; ++f) {
    const float before = runs;
    frame(0.1f);
    if (runs != before) run_frames.push_back(f);
  }
  EXPECT_EQ(run_frames, (std::vector<int>{0, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(std::count(host.sounds.begin(), host.sounds.end(), kSoundLeft), 7);
}

TEST_F(Runtime, PopRestoresTheRememberedFocusButNotABackButton) {
  MenuItem open = item(2, MenuItemKind::button, 420);
  open.activate = action(MenuActionKind::push_page, nullptr, 0, static_cast<int32_t>(kPageB));
  MenuItem back = item(3, MenuItemKind::button, kBackSlot);
  back.activate = open.activate;
  g_pages[0].items = {item(1, MenuItemKind::button, 421), open, back};
  g_pages[1].items = {item(50, MenuItemKind::button)};
  struct Case {
    uint32_t focused;
    uint32_t after_pop;
  } cases[] = {{2, 2}, {3, 1}};
  for (const Case& c : cases) {
    rt.focus = c.focused;
    frame();
    press(kNavConfirm);
    ASSERT_EQ(stack.stack.size(), 2u);
    EXPECT_EQ(rt.focus, 50u);
    press(kNavBack);
    ASSERT_EQ(stack.stack.size(), 1u);
    EXPECT_EQ(rt.focus, c.after_pop) << "focused " << c.focused;
  }
}

TEST_F(Runtime, BackOnTheOnlyPageIsSilentAndKeepsIt) {
  g_pages[0].items = chain(2);
  frame();
  host.sounds.clear();
  press(kNavBack);
  EXPECT_EQ(stack.stack.size(), 1u);
  EXPECT_TRUE(host.sounds.empty());
  MenuAction pop = action(MenuActionKind::pop_page);
  bool changed = false;
  MenuContext mctx;
  mctx.stack = &stack;
  EXPECT_FALSE(menu_run_action(rt, pop, mctx, changed));
  EXPECT_FALSE(changed);
}

TEST_F(Runtime, ConfirmCuesAndTextFieldsThatCannotBeEdited) {
  float runs = 0;
  std::string text;
  MenuItem quiet = item(1, MenuItemKind::button);
  quiet.activate = action(MenuActionKind::add_float, &runs, 1.0f);
  quiet.confirm_sound = 0;
  quiet.nav_down = 2;
  MenuItem field = item(2, MenuItemKind::text_field);
  field.text = &text;
  field.text_max = 0;  // not editable: confirm falls back to activate or the can't cue
  field.nav_down = 3;
  MenuItem dead = item(3, MenuItemKind::text_field);
  dead.text = &text;
  g_pages[0].items = {quiet, field, dead};
  g_pages[0].items[1].activate = quiet.activate;
  frame();
  host.sounds.clear();

  press(kNavConfirm);  // confirm_sound 0: runs without the cue
  EXPECT_EQ(runs, 1.0f);
  EXPECT_TRUE(host.sounds.empty());

  rt.focus = 2;
  frame();
  host.sounds.clear();
  press(kNavConfirm);
  EXPECT_FALSE(rt.editing);
  EXPECT_EQ(runs, 2.0f);
  EXPECT_EQ(host.sounds, (std::vector<std::string>{kSoundConfirm}));

  rt.focus = 3;
  frame();
  host.sounds.clear();
  press(kNavConfirm);
  EXPECT_FALSE(rt.editing);
  EXPECT_EQ(host.sounds, (std::vector<std::string>{kSoundCant}));

  // A click confirms with the cue even with confirm_sound 0.
  rows_layout(3);
  g_pages[0].items[0].layout_slot = 1;
  rt.focus = 1;
  frame();
  host.sounds.clear();
  host.ptr = {true, 300.0f, 60.0f, 300, 60, true};
  frame();
  EXPECT_EQ(runs, 3.0f);
  EXPECT_EQ(host.sounds, (std::vector<std::string>{kSoundConfirm}));
}

TEST_F(Runtime, SliderTextCommits) {
  struct Case {
    const char* typed;
    float min, max;
    float expect;
    bool took;
  } cases[] = {
      {"UNLIMITED", 0, 100, 0, true},                               // the word stands for 0
      {"unlimited", 5, 100, 5, true},                               // clamped into the range
      {"12abc", 0, 100, 12, true},                                  // trailing letters ignored
      {"250", 0, 100, 100, true},                                   // clamped
      {"abc", 0, 100, 50, false},                                   // no number: unchanged
      {"nan", 0, 100, 50, false},                                   // not finite: never stored
      {"-inf", 0, 100, 50, false},    {"1e99", 0, 100, 50, false},  // past the float range
      {"50", 0, 100, 50, false},                                    // equal to the value
  };
  for (const Case& c : cases) {
    float value = 50;
    std::string text;
    MenuItem s = item(1, MenuItemKind::slider);
    s.value = &value;
    s.min = c.min;
    s.max = c.max;
    s.text = &text;
    s.text_max = 8;
    g_pages[0].items = {s};
    frame();
    menu_begin_text_edit(rt, rt.items[0], false);
    ASSERT_TRUE(rt.editing);
    text = c.typed;
    EXPECT_EQ(menu_end_text_edit(rt), c.took) << c.typed;
    EXPECT_EQ(value, c.expect) << c.typed;
    EXPECT_FALSE(rt.editing);
  }
}

// The slider's activate sees whether it runs for the pointer's release.
MenuRuntime* g_rt = nullptr;
std::vector<std::pair<bool, float>> g_commits;
void record_commit(void*, uint32_t) { g_commits.emplace_back(g_rt->pointer_value_set, g_rt->pointer_value); }

TEST_F(Runtime, TrackClickSetsLiveAndTheReleaseCommitsOnce) {
  g_rt = &rt;
  g_commits.clear();
  const uint32_t cb = lumek_register_callback(callbacks, record_commit);
  float value = 0;
  MenuItem s = item(1, MenuItemKind::slider, 1);
  s.value = &value;
  s.activate = action(MenuActionKind::invoke_callback, nullptr, 0, static_cast<int32_t>(cb));
  g_pages[0].items = {s};
  // Row 1 at (128, 20, 640, 100): the track runs from 128 + 51.2 to 128 + 576 at y 106.
  rows_layout(1);
  frame();
  const float x0 = 128 + 0.08f * 640, x1 = 128 + 640 - 64;
  const float mid = (x0 + x1) / 2;
  host.ptr = {true, mid, 106, static_cast<int32_t>(mid), 106, true};
  frame();
  EXPECT_NEAR(value, 0.5f, 1e-4);
  EXPECT_EQ(rt.drag_item, 1u);
  ASSERT_EQ(g_commits.size(), 1u);
  EXPECT_FALSE(g_commits[0].first);
  host.ptr.x = x1 + 50;  // dragged past the end: clamped
  frame();
  EXPECT_EQ(value, 1.0f);
  host.ptr.left_held = false;
  frame();
  ASSERT_EQ(g_commits.size(), 2u);
  EXPECT_TRUE(g_commits[1].first);
  EXPECT_EQ(g_commits[1].second, 1.0f);
  EXPECT_FALSE(rt.pointer_value_set);
  EXPECT_EQ(rt.drag_item, 0u);
}

TEST_F(Runtime, HoverWaitsForTheMouseToMoveAfterNavigation) {
  g_pages[0].items = chain(3);
  rows_layout(3);
  host.ptr = {true, 300, 60, 300, 60, false};  // over row 1
  frame();
  frame();
  EXPECT_EQ(rt.focus, 1u);
  press(kNavDown);  // the buttons move focus; the still mouse does not take it back
  EXPECT_EQ(rt.focus, 2u);
  frame();
  EXPECT_EQ(rt.focus, 2u);
  host.ptr.window_x = 301;
  host.ptr.x = 301;
  frame();
  frame();
  EXPECT_EQ(rt.focus, 1u);

  // A dead pointer (Dear ImGui or the layout editor has it) neither hovers nor clicks.
  float runs = 0;
  g_pages[0].items[2].activate = action(MenuActionKind::add_float, &runs, 1.0f);
  host.ptr = {false, 300, 300, 300, 300, true};
  frame();
  frame();
  EXPECT_EQ(rt.focus, 1u);
  EXPECT_EQ(runs, 0.0f);
  EXPECT_FALSE(rt.left_was_down);
}

TEST_F(Runtime, ActionsByKind) {
  bool flag = false;
  float f = 1;
  g_pages[0].items = {item(1, MenuItemKind::button), item(2, MenuItemKind::label)};
  frame();
  MenuContext mctx;
  mctx.stack = &stack;
  bool changed = false;
  EXPECT_TRUE(menu_run_action(rt, action(MenuActionKind::toggle_bool, &flag), mctx, changed));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(menu_run_action(rt, action(MenuActionKind::toggle_bool), mctx, changed));  // null target skipped
  EXPECT_TRUE(menu_run_action(rt, action(MenuActionKind::set_float, &f, 4), mctx, changed));
  EXPECT_TRUE(menu_run_action(rt, action(MenuActionKind::add_float, &f, 0.5f), mctx, changed));
  EXPECT_EQ(f, 4.5f);
  EXPECT_TRUE(menu_run_action(rt, action(MenuActionKind::focus_item, nullptr, 0, 2), mctx, changed));
  EXPECT_EQ(rt.focus, 2u);
  EXPECT_FALSE(menu_run_action(rt, action(MenuActionKind::focus_item, nullptr, 0, 9), mctx, changed));
  for (uint8_t k : {0, 4, 5, 9, 200}) {
    MenuAction a;
    a.kind = k;
    EXPECT_FALSE(menu_run_action(rt, a, mctx, changed)) << int(k);
  }
  EXPECT_FALSE(changed);
  EXPECT_FALSE(menu_run_action(rt, action(MenuActionKind::push_page, nullptr, 0, 0x999), mctx, changed));
  EXPECT_EQ(stack.stack.size(), 1u);
  EXPECT_TRUE(menu_run_action(rt, action(MenuActionKind::push_page, nullptr, 0, kPageB), mctx, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(rt.focus, 0u);
}

TEST_F(Runtime, AnEmptyStackForgetsThePage) {
  std::string text;
  MenuItem field = item(1, MenuItemKind::text_field);
  field.text = &text;
  field.text_max = 8;
  g_pages[0].items = {field};
  frame();
  press(kNavConfirm);
  ASSERT_TRUE(rt.editing);
  EXPECT_TRUE(rt.text_input_on);
  // Emptied between frames: the next frame lets go of the edited text, which
  // belonged to a page state that is gone.
  menu_stack_clear(stack);
  frame();
  EXPECT_FALSE(rt.shown);
  EXPECT_FALSE(rt.editing);
  EXPECT_FALSE(rt.text_input_on);
  EXPECT_EQ(rt.edit_target, nullptr);
  EXPECT_TRUE(rt.items.empty());
  menu_stack_push(stack, kPageB);
  g_pages[1].items = {item(5, MenuItemKind::button)};
  frame();
  EXPECT_EQ(rt.focus, 5u);
  menu_stack_pop(stack);
  frame();
  EXPECT_FALSE(rt.shown);
}

// Typed text and Backspace keep whole code points within the maximum.
TEST_F(Runtime, TypingKeepsWholeCodePoints) {
  std::string text;
  MenuItem field = item(1, MenuItemKind::text_field);
  field.text = &text;
  field.text_max = 4;
  g_pages[0].items = {field};
  frame();
  menu_begin_text_edit(rt, rt.items[0], false);
  menu_edit_append(rt,
                   "\xC3\xA9"
                   "1");  // é1
  EXPECT_EQ(text,
            "\xC3\xA9"
            "1");
  menu_edit_backspace(rt, false);
  EXPECT_EQ(text, "\xC3\xA9");
  menu_edit_append(rt,
                   "\xE2\x82\xAC"
                   "ab");  // € does not fit in the 2 bytes left; a and b do
  EXPECT_EQ(text,
            "\xC3\xA9"
            "ab");
  menu_edit_backspace(rt, true);
  EXPECT_EQ(text, "");
  menu_edit_backspace(rt, false);  // empty: nothing
  EXPECT_EQ(text, "");
  menu_edit_append(rt,
                   "x\xC3"
                   "y\x80z");  // malformed bytes dropped
  EXPECT_EQ(text, "xyz");
  text = "abc";
  menu_edit_append(rt, "def");  // three characters into room for one
  EXPECT_EQ(text, "abcd");
}

}  // namespace
