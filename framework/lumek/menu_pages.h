// The framework's page registrations, run once by the start sequence in this
// order, and the builds, states and helpers of its main, pause, lobby, player
// and session pages. The settings pages live in settings_pages.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumek {

struct FrameworkContext;
struct MenuBuild;
struct MenuContext;
struct RoomInfo;
struct RoomMember;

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

void menu_build_lobby_page(MenuBuild& out, MenuContext& bctx);
void menu_build_players_page(MenuBuild& out, MenuContext& bctx);
void menu_build_remote_client_page(MenuBuild& out, MenuContext& bctx);
void menu_build_player_setup(MenuBuild& out, MenuContext& bctx);
void menu_build_player_choice(MenuBuild& out, MenuContext& bctx);
void menu_build_host_session(MenuBuild& out, MenuContext& bctx);
void menu_build_join_game(MenuBuild& out, MenuContext& bctx);
void menu_build_join_by_ip(MenuBuild& out, MenuContext& bctx);
void menu_build_browse_servers(MenuBuild& out, MenuContext& bctx);
void menu_build_game_settings(MenuBuild& out, MenuContext& bctx);

// Page states.
struct MenuPlayersState {
  int32_t page = 0;
  int32_t page_count = 1;
  std::string page_text;
  std::string summary;
};
struct PlayerSetupState {
  int32_t page = 0;
  int32_t page_count = 1;
  std::string page_text;
};
struct PlayerChoiceState {
  int32_t page = 0;
  int32_t page_count = 1;
  std::string page_text;
  std::string player_name;  // the subtitle points at it
};
// Shared by Host Session, Join Game, Join By IP and Browse Servers.
struct SessionPageState {
  std::string host_text = "127.0.0.1";
  std::string port_text = "35355";
  std::string search_text;
  std::string status_text;
  std::string page_text;
  int32_t page = 0;
  int32_t page_count = 1;
  uint8_t seeded = 0;  // the host and port were taken from the last direct join
};

// The remote members of the active list without this client, stably sorted
// by client label, then shown name (bytewise).
std::vector<const RoomMember*> menu_remote_players(FrameworkContext& ctx);
std::string menu_member_shown_name(const RoomMember& member);  // name, else id, else "Remote Player"
int32_t menu_session_player_count(FrameworkContext& ctx);
std::string menu_remote_player_details(FrameworkContext& ctx, const RoomMember& member);
bool menu_can_manage_remote(FrameworkContext& ctx, const RoomMember& member);
// A port text: a whole base-10 number from 1 to 65535 (leading blanks and a
// sign allowed, nothing after it).
bool menu_session_parse_port(const std::string& text, uint16_t& port);
// Empty when the host and port texts can be dialled, else what to fix.
std::string menu_session_check_address(const SessionPageState& state);
// Room indices whose "name host code", lower-cased, hold the lower-cased search.
std::vector<size_t> menu_filter_rooms(const std::string& search, const std::vector<RoomInfo>& rooms);

// Callback ids of the two entry pages' actions (0 until registered).
extern uint32_t menu_main_play, menu_main_settings;
extern uint32_t menu_pause_resume, menu_pause_settings, menu_pause_restart, menu_pause_quit_to_menu;

}  // namespace lumek
