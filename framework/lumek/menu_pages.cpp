/*
 * Builds the item lists of the main menu and the pause menu and supplies the actions behind their
 * buttons. The register functions put the actions in the callback table and keep the returned ids
 * in globals; the builders copy those ids into the buttons, so registration has to come before a
 * build. The play and settings actions set menu_mode and push a page, while quit, restart and an
 * optional resume run through callback ids held in the context. The builders hand out pointers
 * into static vectors, so a page's items last only until its builder runs again.
 */
#include "framework/lumek/menu_pages.h"

#include <vector>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_page_kit.h"
#include "framework/menus/menu_stack.h"

namespace lumek {

uint32_t menu_main_play = 0, menu_main_settings = 0;
uint32_t menu_pause_resume = 0, menu_pause_settings = 0, menu_pause_restart = 0, menu_pause_quit_to_menu = 0;

namespace {

MenuContext& build_context(void* arg) { return page_context(arg); }

void main_play(void* arg, uint32_t) {
  MenuContext& b = build_context(arg);
  b.context->menu_mode = 2;
  menu_stack_push_arg(*b.stack, kPageLobby, 0);
}

void main_settings(void* arg, uint32_t) {
  MenuContext& b = build_context(arg);
  b.context->menu_mode = 1;
  menu_stack_push_arg(*b.stack, kPageSettingsCategories, b.argument);
}

void pause_resume(void* arg, uint32_t) {
  MenuContext& b = build_context(arg);
  FrameworkContext& ctx = *b.context;
  // A set resume callback takes over the whole resume: the return skips both the stack clear and
  // the mode reset below.
  if (ctx.resume_callback_id != 0) {
    lumek_invoke_callback(ctx.callbacks, arg, ctx.resume_callback_id, 0);
    return;
  }
  menu_stack_clear(*b.stack);
  ctx.menu_mode = 0;
}

void pause_settings(void* arg, uint32_t) {
  MenuContext& b = build_context(arg);
  // menu_categories_build tests for mode 3, and then leaves out Saves and adds Local Players.
  // main_settings opens the same page with mode 1 and gets neither change.
  b.context->menu_mode = 3;
  menu_stack_push_arg(*b.stack, kPageSettingsCategories, b.argument);
}

void pause_restart(void* arg, uint32_t) {
  FrameworkContext& ctx = *build_context(arg).context;
  if (ctx.restart_callback_id != 0) lumek_invoke_callback(ctx.callbacks, arg, ctx.restart_callback_id, 0);
}

void pause_quit_to_menu(void* arg, uint32_t) {
  FrameworkContext& ctx = *build_context(arg).context;
  if (ctx.main_menu_callback_id != 0) lumek_invoke_callback(ctx.callbacks, arg, ctx.main_menu_callback_id, 0);
}

MenuItem item(uint32_t id, MenuItemKind kind, int32_t object, const char* label) {
  return make_item(id, kind, object, label);
}

}  // namespace

void menu_build_main_page(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> storage;  // emptied per build, capacity kept
  std::vector<MenuItem>* items = &storage;
  items->clear();
  items->push_back(item(100, MenuItemKind::label, 401, "Main Menu"));
  MenuItem play = item(101, MenuItemKind::button, 420, "Play");
  play.activate = invoke(menu_main_play);
  // Focus links name item ids, not positions, so the chain runs 101, 102, 105 and has to be edited
  // on both sides when a button is added.
  play.nav_down = 102;
  items->push_back(play);
  MenuItem settings = item(102, MenuItemKind::button, 421, "Settings");
  settings.activate = invoke(menu_main_settings);
  settings.nav_up = 101;
  settings.nav_down = 105;
  items->push_back(settings);
  MenuItem quit = item(105, MenuItemKind::button, 422, "Quit");
  quit.activate = invoke(bctx.context->quit_callback_id);
  quit.nav_up = 102;
  items->push_back(quit);
  out = MenuBuild{};
  out.layout_id = 4;
  // The pointer is taken after the last push_back, since a push may move the vector's storage.
  out.items = items->data();
  out.item_count = items->size();
  out.default_focus = 101;
}

void menu_build_pause_page(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> storage;
  std::vector<MenuItem>* items = &storage;
  items->clear();
  // Without a restart callback the button is left out and its neighbours are joined: down from
  // 2921 goes to 2923 and up from 2923 goes to 2921, instead of through 2922.
  const bool restart = bctx.context->restart_callback_id != 0;
  items->push_back(item(2900, MenuItemKind::label, 401, "Paused"));
  items->push_back(item(2901, MenuItemKind::label, 402, "In-game menu"));
  auto button = [&](uint32_t id, int32_t object, const char* label, const char* detail, uint32_t cb, uint32_t up,
                    uint32_t down) {
    MenuItem it = item(id, MenuItemKind::button, object, label);
    it.sublabel = detail;
    it.activate = invoke(cb);
    // Back on any of these buttons acts like Resume. An up or down of 0 marks the ends of the
    // column, at 2920 and 2930.
    it.on_back = invoke(menu_pause_resume);
    it.nav_up = up;
    it.nav_down = down;
    items->push_back(it);
  };
  button(2920, 420, "Resume", "Return to the game.", menu_pause_resume, 0, 2921);
  button(2921, 421, "Settings", "Audio, video, controls, binds, and profiles.", menu_pause_settings, 2920,
         restart ? 2922 : 2923);
  if (restart) button(2922, 422, "Restart Run", "Restart from the first level.", menu_pause_restart, 2921, 2923);
  button(2923, 423, "Quit to Main Menu", "Leave the current run.", menu_pause_quit_to_menu, restart ? 2922 : 2921,
         2930);
  button(2930, 430, "Back", nullptr, menu_pause_resume, 2923, 0);
  out = MenuBuild{};
  out.layout_id = 4;
  out.items = items->data();
  out.item_count = items->size();
  out.default_focus = 2920;
}

void menu_register_main_page(FrameworkContext& ctx) {
  menu_main_play = lumek_register_callback(ctx.callbacks, main_play);
  menu_main_settings = lumek_register_callback(ctx.callbacks, main_settings);
  register_page(ctx.menu_stack, kPageMainMenu, menu_build_main_page, sizeof(int32_t), 0, menu_state_zero, menu_noop);
}

void menu_register_pause_page(FrameworkContext& ctx) {
  menu_pause_resume = lumek_register_callback(ctx.callbacks, pause_resume);
  menu_pause_settings = lumek_register_callback(ctx.callbacks, pause_settings);
  menu_pause_restart = lumek_register_callback(ctx.callbacks, pause_restart);
  menu_pause_quit_to_menu = lumek_register_callback(ctx.callbacks, pause_quit_to_menu);
  register_page(ctx.menu_stack, kPagePaused, menu_build_pause_page, sizeof(int32_t), 0, menu_state_zero, menu_noop);
}


}  // namespace lumek
