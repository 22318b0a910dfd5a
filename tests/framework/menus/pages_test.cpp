/*
 * Checks page registration, the framework's calls for opening and closing menus, and the main,
 * pause and game settings pages, without running a menu frame. Tests on the fixture call start
 * first, since the feature flags are read there. Pages are then built straight into a local
 * MenuBuild and their commands invoked through the callback registry, and the outcome is read from
 * menu_mode and the page stack. The modes seen here are 0 for none, 1 for main, 2 for play and 3
 * for pause.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/menus/game_settings.h"
#include "framework/lumek/framework.h"
#include "framework/menus/menu_stack.h"
#include "framework/lumek/menu_pages.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

class PagesTest : public lumek_test::DataRoot {
 protected:
  // Starting again within one test needs shutdown and lumek_destroy first, as the registration
  // test does.
  void start(uint8_t flag0, uint8_t flag1) {
    lumek_create(fw_);
    FrameworkConfig c;
    c.data_root = root_.string();
    c.feature_flags[0] = flag0;
    c.feature_flags[1] = flag1;
    fw_.start(c);
  }
  // The context a page builder receives. It points into fw_, so it is good only while the
  // framework is running.
  MenuContext build_context() {
    MenuContext b;
    b.context = &fw_.context();
    b.stack = &fw_.context().menu_stack;
    return b;
  }
  // Runs the activate command of the item with this id on the page's build.
  void activate(void (*build)(MenuBuild&, MenuContext&), uint32_t id) {
    // Builds the page afresh, so callbacks set just before the call are taken into account.
    MenuContext b = build_context();
    MenuBuild r;
    build(r, b);
    for (size_t i = 0; i < r.item_count; ++i) {
      if (r.items[i].id != id) continue;
      ASSERT_EQ(r.items[i].activate.kind, static_cast<uint8_t>(MenuActionKind::invoke_callback));
      // The command gets the menu context as its data, through which it reaches the framework and
      // the stack. Invoking by id skips the focus and button handling.
      lumek_invoke_callback(fw_.context().callbacks, &b, static_cast<uint32_t>(r.items[i].activate.id), 0);
      return;
    }
    FAIL() << "no item " << id;
  }
  Framework fw_;
};

std::vector<uint32_t> item_ids(void (*build)(MenuBuild&, MenuContext&), MenuContext& b) {
  MenuBuild r;
  build(r, b);
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < r.item_count; ++i) ids.push_back(r.items[i].id);
  return ids;
}

// A global, because the callback takes no fixture. Tests reset it before they count.
int g_game_calls = 0;
void game_action(uint64_t, uint32_t) { ++g_game_calls; }

}  // namespace

TEST_F(PagesTest, StartRegistersEveryPageAndModsOnlyWhenTurnedOn) {
  start(0, 0);
  FrameworkContext& ctx = fw_.context();
  EXPECT_EQ(ctx.menu_stack.callbacks, &ctx.callbacks);
  // The page ids in each range are consecutive, so a new id placed between the two ends must be
  // registered as well.
  for (uint32_t id = kPageMainMenu; id <= kPageRemoteClient; ++id) EXPECT_TRUE(fw_.has_menu_page(id)) << std::hex << id;
  for (uint32_t id = kPageSettingsCategories; id <= kPageChooseInput; ++id) EXPECT_TRUE(fw_.has_menu_page(id)) << id;
  EXPECT_FALSE(fw_.has_menu_page(kPageModsBrowser));
  EXPECT_EQ(menu_stack_find_page(ctx.menu_stack, kPageMainMenu)->layout, 4);
  // Four bytes of state, which the next test reads as an int32_t starting at 0.
  EXPECT_EQ(menu_stack_find_page(ctx.menu_stack, kPageMainMenu)->state_size, 4u);
  fw_.shutdown();
  lumek_destroy(fw_);

  start(0, 1);  // normalised to flags 0 and 1 set
  EXPECT_TRUE(fw_.has_menu_page(kPageModsBrowser));
  EXPECT_EQ(menu_stack_find_page(fw_.context().menu_stack, kPageModsBrowser)->layout, 3);
}

TEST_F(PagesTest, FacadeOpensAndClosesMenus) {
  start(0, 0);
  FrameworkContext& ctx = fw_.context();
  EXPECT_TRUE(fw_.open_main_menu());
  EXPECT_EQ(ctx.menu_mode, 1);
  ASSERT_EQ(ctx.menu_stack.stack.size(), 1u);
  EXPECT_EQ(*static_cast<int32_t*>(ctx.menu_stack.stack[0].state), 0);
  // Closing the pause menu acts in mode 3 alone, so a stray call cannot close the main or play
  // menu.
  fw_.close_pause_menu();  // main menu open: nothing
  EXPECT_EQ(ctx.menu_mode, 1);
  EXPECT_FALSE(fw_.pause_menu_open());
  EXPECT_TRUE(fw_.push_menu_page(kPagePlayers));
  // An unknown page id is refused and leaves the stack as it was.
  EXPECT_FALSE(fw_.push_menu_page(0x7777));
  EXPECT_EQ(ctx.menu_stack.stack.size(), 2u);
  fw_.pop_menu_page();
  EXPECT_EQ(ctx.menu_stack.stack.size(), 1u);

  // Opening the play menu replaces what was open: the main page is gone and the lobby is the sole
  // entry.
  EXPECT_TRUE(fw_.open_play_menu());
  EXPECT_EQ(ctx.menu_mode, 2);
  ASSERT_EQ(ctx.menu_stack.stack.size(), 1u);
  EXPECT_EQ(ctx.menu_stack.stack[0].page->id, kPageLobby);
  fw_.close_pause_menu();
  EXPECT_EQ(ctx.menu_mode, 2);

  EXPECT_TRUE(fw_.open_pause_menu());
  EXPECT_TRUE(fw_.pause_menu_open());
  fw_.clear_menus();
  EXPECT_FALSE(fw_.pause_menu_open());  // mode 3 but nothing open
  // Opened again because clear_menus emptied the stack. Closing then resets the mode as well,
  // which clearing did not.
  fw_.open_pause_menu();
  fw_.close_pause_menu();
  EXPECT_EQ(ctx.menu_mode, 0);
  EXPECT_TRUE(ctx.menu_stack.stack.empty());

  // The pattern is not symmetric, so buttons copied in reverse order would be noticed.
  const bool held[8] = {false, true, false, false, true, false, false, true};
  fw_.set_menu_nav_buttons(held);
  EXPECT_TRUE(std::equal(held, held + 8, ctx.menu_runtime.buttons));
}

TEST_F(PagesTest, MainMenuItems) {
  start(0, 0);
  FrameworkContext& ctx = fw_.context();
  MenuContext b = build_context();
  EXPECT_EQ(item_ids(menu_build_main_page, b), (std::vector<uint32_t>{100, 101, 102, 105}));

  fw_.open_main_menu();
  activate(menu_build_main_page, 101);  // Play
  EXPECT_EQ(ctx.menu_mode, 2);
  // Play pushes the lobby on top of the main page, so Back can return there, while open_play_menu
  // starts a new stack.
  ASSERT_EQ(ctx.menu_stack.stack.size(), 2u);
  EXPECT_EQ(ctx.menu_stack.stack.back().page->id, kPageLobby);

  fw_.open_main_menu();
  activate(menu_build_main_page, 102);  // Settings
  // Settings opens on top without leaving the main menu's mode.
  EXPECT_EQ(ctx.menu_mode, 1);
  EXPECT_EQ(ctx.menu_stack.stack.back().page->id, kPageSettingsCategories);

  // Quit with no quit callback does nothing; with one it calls the game.
  g_game_calls = 0;
  fw_.open_main_menu();
  activate(menu_build_main_page, 105);
  EXPECT_EQ(g_game_calls, 0);
  EXPECT_EQ(ctx.menu_stack.stack.size(), 1u);
  // A callback id of 0 means none, so here just the second one, quit, is set.
  fw_.set_main_menu_callbacks(0, fw_.register_callback(game_action, 0));
  activate(menu_build_main_page, 105);
  EXPECT_EQ(g_game_calls, 1);
}

TEST_F(PagesTest, PausedPageItemsAndResume) {
  start(0, 0);
  FrameworkContext& ctx = fw_.context();
  MenuContext b = build_context();
  // 2922 is missing until the game gives a restart callback, and the downward link from 2921 goes
  // straight to 2923 meanwhile.
  EXPECT_EQ(item_ids(menu_build_pause_page, b), (std::vector<uint32_t>{2900, 2901, 2920, 2921, 2923, 2930}));
  MenuBuild r;
  menu_build_pause_page(r, b);
  EXPECT_EQ(r.items[3].nav_down, 2923u);
  EXPECT_EQ(r.default_focus, 2920u);
  // The first two items, 2900 and 2901, are skipped. On the others Back resumes the game,
  // whichever one has the focus.
  for (size_t i = 2; i < r.item_count; ++i) EXPECT_EQ(r.items[i].on_back.id, static_cast<int32_t>(menu_pause_resume));

  g_game_calls = 0;
  uint32_t restart = fw_.register_callback(game_action, 0);
  fw_.set_pause_menu_callbacks(0, restart, 0);
  EXPECT_EQ(item_ids(menu_build_pause_page, b), (std::vector<uint32_t>{2900, 2901, 2920, 2921, 2922, 2923, 2930}));
  activate(menu_build_pause_page, 2922);
  EXPECT_EQ(g_game_calls, 1);
  // Unlike Resume, this has nothing to fall back on, so without its callback the count stays at 1.
  activate(menu_build_pause_page, 2923);  // no quit-to-menu callback
  EXPECT_EQ(g_game_calls, 1);

  fw_.open_pause_menu();
  activate(menu_build_pause_page, 2921);
  // A page opened from the pause menu keeps mode 3, so the game still counts as paused.
  EXPECT_EQ(ctx.menu_mode, 3);
  EXPECT_EQ(ctx.menu_stack.stack.size(), 2u);
  // With no callback the framework closes the menu itself, including the page opened on top of it.
  activate(menu_build_pause_page, 2920);  // Resume without a resume callback
  EXPECT_EQ(ctx.menu_mode, 0);
  EXPECT_TRUE(ctx.menu_stack.stack.empty());

  fw_.open_pause_menu();
  fw_.set_pause_menu_callbacks(fw_.register_callback(game_action, 0), 0, 0);
  activate(menu_build_pause_page, 2930);  // Back resumes through the game
  // One call came from the restart and one from this resume.
  EXPECT_EQ(g_game_calls, 2);
  // Once the game has a resume callback, closing the menu is left to it; the framework just makes
  // the call.
  EXPECT_TRUE(fw_.pause_menu_open());
}

// The page count is the number of entries divided by four, rounded up and at least 1, and the page
// index is then held within it. Five entries give two pages, so index 1 stays and reads "Page 2 /
// 2". Nine give three, and index -2 becomes 0.
TEST(GameSettingsPageLabel, FourEntriesAPageClamped) {
  struct Case {
    size_t entries;
    int32_t page_before;
    int32_t page, page_count;
    const char* label;
  };
  const Case cases[] = {
      {0, 0, 0, 1, "Page 1 / 1"},  // never "Page 0 / 0"
      {4, 0, 0, 1, "Page 1 / 1"},  {5, 1, 1, 2, "Page 2 / 2"},
      {2, 3, 0, 1, "Page 1 / 1"},  // the game removed entries under the page
      {9, -2, 0, 3, "Page 1 / 3"},
  };
  for (const Case& c : cases) {
    lumek::GameSettingsPageState st;
    lumek::menu_game_settings_init(&st);
    // The contents of the entries do not matter here; the label depends on how many there are.
    st.entries.resize(c.entries);
    st.page = c.page_before;
    lumek::menu_game_settings_page_label(st);
    EXPECT_EQ(st.page, c.page) << c.entries;
    EXPECT_EQ(st.page_count, c.page_count) << c.entries;
    EXPECT_EQ(st.page_label, c.label) << c.entries;
  }
}
