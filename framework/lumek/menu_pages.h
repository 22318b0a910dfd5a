// The framework's page registrations, run once by the start sequence in this
// order. The Main Menu and Paused pages are complete; the other pages are
// registered under their ids and layouts with no build yet (a page without a
// build shows nothing).
#pragma once

#include <cstdint>

namespace lumek {

struct FrameworkContext;
struct MenuBuild;
struct MenuContext;

void menu_register_main_page(FrameworkContext& ctx);
void menu_register_pause_page(FrameworkContext& ctx);
void menu_register_lobby_page(FrameworkContext& ctx);
void menu_register_players_pages(FrameworkContext& ctx);
void menu_register_player_setup_page(FrameworkContext& ctx);
void menu_register_player_choice_pages(FrameworkContext& ctx);
void menu_register_session_pages(FrameworkContext& ctx);
void menu_register_game_settings_page(FrameworkContext& ctx);
void menu_register_settings_callbacks(FrameworkContext& ctx);
void menu_register_categories_page(FrameworkContext& ctx);
void menu_register_profiles_page(FrameworkContext& ctx);
void menu_register_binds_profiles_page(FrameworkContext& ctx);
void menu_register_binds_editor_page(FrameworkContext& ctx);
void menu_register_action_binds_page(FrameworkContext& ctx);
void menu_register_input_chooser_page(FrameworkContext& ctx);
void menu_register_mods_page(FrameworkContext& ctx);

void menu_build_main_page(MenuBuild& out, MenuContext& bctx);
void menu_build_pause_page(MenuBuild& out, MenuContext& bctx);

// Callback ids of the two entry pages' actions (0 until registered).
extern uint32_t menu_main_play, menu_main_settings;
extern uint32_t menu_pause_resume, menu_pause_settings, menu_pause_restart, menu_pause_quit_to_menu;

}  // namespace lumek
