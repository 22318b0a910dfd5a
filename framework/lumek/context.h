// The framework's central object: what the framework keeps between calls. It
// gathers every module of lumek, so it sits above them all, beside the facade.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/config.h"
#include "framework/sessions/local_player.h"
#include "framework/input/binds.h"
#include "framework/layouts/layouts.h"
#include "framework/menus/game_settings.h"
#include "framework/menus/menu_stack.h"
#include "framework/menus/menus.h"
#include "framework/mods/mod_server.h"
#include "framework/mods/mods.h"
#include "framework/mods/sprites.h"
#include "framework/profiles/profiles.h"
#include "framework/sessions/room_server.h"
#include "framework/sessions/sessions.h"
#include "framework/settings/settings.h"
#include "framework/video/video.h"

struct _SDL_GameController;  // SDL2's gamepad handle
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _TTF_Font;
struct Mix_Chunk;

namespace lumek {

// How the render target fills the window; any other value fits.
enum RenderScaleMode : int32_t {
  kRenderScaleFit = 0,      // the largest rectangle of the target's aspect, centred
  kRenderScaleStretch = 1,  // the whole window, aspect ignored
};

// How the render target is sampled when scaled; any value but 0 is linear.
enum RenderSampleMode : int32_t {
  kRenderSampleNearest = 0,  // nearest pixel
  kRenderSampleLinear = 1,   // linear filtering
};

// Any other value is a plain window.
enum WindowMode : int32_t {
  kWindowed = 0,          // a plain window
  kWindowBorderless = 1,  // fullscreen on the desktop's mode
  kWindowExclusive = 2,   // exclusive fullscreen on the chosen display mode
};

// The framework's own window and UI sounds: this game never opens them, so
// they stay absent; shutdown stops them when they exist.
struct FrameworkVideo {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool owns_window = true;
  bool owns_renderer = true;
  _TTF_Font* font = nullptr;
  int32_t window_width = 1280, window_height = 720;
  int32_t render_width = 1280, render_height = 720;
  int32_t render_scale_mode = kRenderScaleFit;        // a RenderScaleMode
  int32_t render_sample_mode = kRenderSampleNearest;  // a RenderSampleMode
  int32_t window_mode = kWindowed;                    // a WindowMode
  std::string fullscreen_mode = "desktop";
  SDL_Texture* render_target = nullptr;
  float presented_rect[4] = {0.0f, 0.0f, 1280.0f, 720.0f};
  float preview_zoom = 1.0f;
  float preview_pan_x = 0.0f, preview_pan_y = 0.0f;
  float safe_area_left = 0.0f, safe_area_right = 0.0f, safe_area_top = 0.0f, safe_area_bottom = 0.0f;
  // Mod sprites under stable indices; the textures are owned.
  SpriteRegistry sprites;
  std::unordered_map<int32_t, SDL_Texture*> sprite_textures;

  // (Re)creates the render target; keeps the old one when that fails.
  bool create_render_target(int32_t w, int32_t h);
  // Opens the first .ttf (else .otf) by name of the folder, or of the assets fonts folder.
  void load_font(const std::string& folder);
};

// SDL2_mixer has one global mixer with numbered channels: track k is channel k.
struct UiSounds {
  bool mixer = false;                                  // the mixer device is open
  std::vector<int> tracks;                             // channel numbers of the pool
  std::vector<Mix_Chunk*> track_audio;                 // the sound set on each track, by pool position
  std::unordered_map<std::string, Mix_Chunk*> sounds;  // owned
};

struct TransportResult {
  bool ok = false;
  std::string message;
  std::string endpoint;
};

struct JoinResult {
  bool ok = false;
  bool pending = false;
  std::string message;
};

// The game's transport; each function gets its own user data second.
struct SessionHooks {
  void (*host)(TransportResult& out, uint64_t user_data, SessionState& players, uint32_t port) = nullptr;
  uint64_t host_user_data = 0;
  void (*join)(JoinResult& out, uint64_t user_data, SessionState& players, const std::string& host,
               uint16_t port) = nullptr;
  uint64_t join_user_data = 0;
  void (*leave)(TransportResult& out, uint64_t user_data, SessionState& players) = nullptr;
  uint64_t leave_user_data = 0;
  void (*kick)(TransportResult& out, uint64_t user_data, SessionState& players, const RoomMember& member) = nullptr;
  uint64_t kick_user_data = 0;
};

struct PlayerHooks {
  void* user_data = nullptr;
  void (*players_changed)(void* user_data, SessionState& players) = nullptr;
  // Appends the game's lobby settings; the change answers whether it took.
  void (*list_game_settings)(void* user_data, SessionState& players, std::vector<LobbySettingEntry>& entries) = nullptr;
  bool (*change_game_setting)(void* user_data, SessionState& players, const std::string& key, int32_t tag,
                              int32_t choice) = nullptr;
  void (*game_config)(nlohmann::json& out, void* user_data, SessionState& players) = nullptr;
  bool (*validate_players)(void* user_data, SessionState& players, std::string& error) = nullptr;
  bool (*can_join_room)(void* user_data, SessionState& players, const RoomInfo& room, std::string& error) = nullptr;
  bool (*apply_room_config)(void* user_data, SessionState& players, const SessionDescriptor& room,
                            std::string& error) = nullptr;
};

struct FrameworkContext;

// A hook drawing the host's picture, chosen by name each frame.
struct NamedHook {
  std::string name;
  uint64_t value_a = 0, value_b = 0;  // stored for the registrant, never read
  void (*callback)(FrameworkContext& ctx, uint64_t user_value) = nullptr;
};

// What the players-changed hook and the player views were last made from:
// ensure_defaults rebuilds only when the live state differs, so a query in a
// steady frame allocates nothing and calls no hook.
struct PlayerModelStamp {
  bool made = false;
  void (*hook)(void* user_data, SessionState& players) = nullptr;
  void* hook_user_data = nullptr;
  std::vector<DeviceRef> devices;
  std::vector<LocalPlayer> players;
  int32_t selected_player = 0;
  std::vector<UserProfile> user_profiles;
  std::vector<int32_t> binds_profile_ids;
  std::vector<int32_t> input_settings_profile_ids;
};

struct FrameworkContext {
  FrameworkContext() { named_hook_index.max_load_factor(1.0f); }
  // Leaves the pads alone: shutdown closes them while SDL still runs.
  ~FrameworkContext() {
    if (room_worker) room_worker_destroy(*room_worker);
  }
  FrameworkContext(const FrameworkContext&) = delete;
  FrameworkContext& operator=(const FrameworkContext&) = delete;

  bool running = true;
  uint64_t hook_user_value = 0;
  FrameworkConfig config;
  uint32_t start_callback_id = 0, quit_callback_id = 0;
  uint32_t resume_callback_id = 0, restart_callback_id = 0, main_menu_callback_id = 0;
  uint8_t menu_mode = 0;
  SessionHooks session_hooks;
  PlayerHooks player_hooks;
  IMatchmaking* matchmaking = nullptr;  // the game's; null: the built-in room-server client
  std::unique_ptr<RoomRequestWorker> room_worker;
  double total_time = 0.0;
  float frame_dt = 0.0f;
  uint64_t fps_sample_start = 0;  // nanoseconds
  int32_t fps_frames = 0;
  int32_t fps = 0;  // shown by the FPS overlay
  std::string active_hook = "none";
  std::vector<NamedHook> named_hooks;
  std::unordered_map<std::string, size_t> named_hook_index;

  std::vector<LocalPlayerView> player_views;
  PlayerModelStamp player_model_stamp;  // read and written by ensure_defaults only
  SessionState session;
  std::vector<UserProfile> user_profiles;
  std::vector<DeviceRef> devices;
  std::vector<BindsProfile> binds_profiles;
  int32_t binds_editor_selection[4] = {-1, 0, -1, -1};
  std::vector<InputSettingsProfile> input_settings_profiles;
  std::vector<SettingsProfile> game_settings_profiles;
  SettingsMap top_level_settings;
  bool show_input_devices = false;
  InputSnapshot input;
  std::unordered_map<int32_t, _SDL_GameController*> pads;
  std::vector<MenuToast> toasts;
  std::vector<UiLayout> ui_layouts;
  float master_volume = 1.0f;
  float music_volume = 1.0f;
  float sfx_volume = 1.0f;
  MenuStack menu_stack;  // points at callbacks once the start sequence ran
  CallbackTable callbacks;
  MenuRuntime menu_runtime;
  LayoutEditor layout_editor;

  std::unique_ptr<ModsState> mods;  // absent until the mods code creates it
  std::unique_ptr<UiSounds> ui_sounds;
  std::unique_ptr<FrameworkVideo> video;

  // Each replaces its member wholesale from the file; always true.
  bool reload_top_level_settings();
  bool reload_game_settings();
  bool reload_input_settings();
  bool reload_user_profiles();
  bool reload_ui_layouts();

  // Lifecycle and the player model (framework/lumek).
  void shutdown();
  void ensure_defaults();
  BindsProfile& default_binds_profile();

  int32_t add_local_player();
  void remove_local_player(int32_t index);
  int32_t select_local_player(int32_t index);
  LocalPlayer* local_player(int32_t index);
  LocalPlayer* local_player_slot(int32_t index) { return local_player(index); }
  UserProfile* player_user_profile(int32_t index);
  BindsProfile* player_binds_profile(int32_t index);
  InputSettingsProfile* player_input_settings(int32_t index);
  bool set_player_user_profile(int32_t index, int32_t id);
  bool set_player_binds_profile(int32_t index, int32_t id);
  bool set_player_input_settings(int32_t index, int32_t id);
  void toggle_player_device(int32_t index, DeviceRef ref);
  bool player_has_device(int32_t index, DeviceRef ref);
  void give_pad_to_first_player(int32_t number);
  void drop_pad_from_players(int32_t number);
  bool check_players_ready(std::string& error);
  void fill_player_profiles(LocalPlayer& player, bool first);
  void rebuild_player_views();
  bool player_model_changed() const;
  void stamp_player_model();
};

// What the modules below do on the whole context. Each module keeps the
// operations over its own records; the ones that reach into the context live
// here in framework/lumek, so no module includes the context above it.

// Mods (framework/lumek/mods_context.cpp).
// Replaces any mods state of the context with an empty one for root; scans
// nothing. Always true.
bool create_mods_state(FrameworkContext& ctx, const std::string& root);
void destroy_mods_state(FrameworkContext& ctx);
// Null while the mods were never set up.
ModsState* mod_state(FrameworkContext& ctx);
const ModsState* mod_state(const FrameworkContext& ctx);
// Reads the mods folder and the data root's mods_enabled.lisp into the
// state's enabled mods in load order; nothing without a mods state.
void rebuild_enabled_mods(FrameworkContext& ctx);
// Once half a second of frame time has gathered, compares the enabled mods'
// files with the watch table and asks the script host to reload the changed
// mods it has loaded. True only when the host reloaded.
bool poll_mod_changes(FrameworkContext& ctx);
// The video's sprite registry from the enabled mods: keys only, or full
// definitions. False without a mods state.
bool build_sprite_registry(FrameworkContext& ctx);
bool build_sprite_store(FrameworkContext& ctx);
// The entry's install folder: the mods state's root (else the data root's
// "mods") joined with its folder name (else its id).
std::string mod_install_dir(const FrameworkContext& ctx, const ModCatalogEntry& entry);
// Downloads the entry into its install folder, replacing what was there only
// once every file is written, then refreshes the mods.
bool mod_install(FrameworkContext& ctx, const std::string& url, const ModCatalogEntry& entry, std::string& error);
// Removes the entry's install folder, then refreshes the mods.
bool mod_uninstall(FrameworkContext& ctx, const ModCatalogEntry& entry, std::string& error);
// After a change on disk: the enabled set, the sprite store and its textures,
// the UI sounds, then the script host with ids (its answer is the result).
bool refresh_mods(FrameworkContext& ctx, const std::vector<std::string>& ids);
// Installs the required ids the enabled set lacks (or has at another
// version) from the catalog, then has the script host load exactly them.
bool apply_required_mods(FrameworkContext& ctx, const std::string& url, const std::vector<std::string>& ids,
                         std::string& error);

// Menus (framework/lumek/menus_context.cpp).
void menu_set_nav_buttons(FrameworkContext& ctx, const bool (&buttons)[8]);
// Appends a notice (a MenuToastKind) and keeps the newest eight.
void menu_show_toast(FrameworkContext& ctx, std::string text, int32_t kind);
void menu_toast(FrameworkContext& ctx, std::string text);  // an info notice
// Ages the notices and drops the expired ones, keeping the order of the rest.
void menu_update_toasts(FrameworkContext& ctx, float dt);
// The menu runtime over the context (framework/lumek/menu_runtime_host.cpp):
// one frame of the page on top at a page size in pixels (the render
// target's, so pointer hits line up), the record, the reset and the cues.
MenuRuntime& menu_runtime(FrameworkContext& ctx);
const MenuRuntime& menu_runtime_ref(const FrameworkContext& ctx);
void menu_update(FrameworkContext& ctx, float dt, int32_t width, int32_t height);
bool menu_shown(const FrameworkContext& ctx);
void menu_reset(FrameworkContext& ctx);
// Nothing for a null or empty name; 0 loops at full volume.
void menu_play_sound(FrameworkContext& ctx, const char* name);
void menu_sound_cursor_move(FrameworkContext& ctx);
void menu_sound_confirm(FrameworkContext& ctx);
void menu_sound_cant(FrameworkContext& ctx);
void menu_sound_left(FrameworkContext& ctx);
void menu_sound_right(FrameworkContext& ctx);
// Page drawing (framework/lumek/menu_draw.cpp): what the last menu_update
// left, with the framework's font; colours as the items give them.
void menu_draw_screen(FrameworkContext& ctx, SDL_Renderer* renderer, int32_t width, int32_t height);
// 0 without video, font or text.
int32_t menu_text_width(FrameworkContext& ctx, const char* text);
// One line; the renderer's previous clip comes back afterwards. Null clip: none.
void menu_draw_text_clipped(FrameworkContext& ctx, SDL_Renderer* renderer, const char* text, int32_t x, int32_t y,
                            MenuRgba colour, const LayoutRect* clip);
// Lines 22 pixels apart, y advanced past them; wrapping splits at newlines,
// then gathers words while they fit max_width.
void menu_draw_text_block(FrameworkContext& ctx, SDL_Renderer* renderer, const char* text, int32_t x, int32_t& y,
                          int32_t max_width, MenuRgba colour, const LayoutRect* clip, bool right_align, bool wrap);
void menu_draw_text_box(FrameworkContext& ctx, const MenuRuntime& rt, SDL_Renderer* renderer, const LayoutRect& rect,
                        const MenuItem& item, const std::string* text, const char* placeholder, bool caret_allowed);
void menu_draw_arrow_box(SDL_Renderer* renderer, const LayoutRect& rect, bool left, const MenuItem& item);
void menu_draw_focus_markers(const MenuRuntime& rt, SDL_Renderer* renderer);
// Registers the framework's own settings rows (and loads their stored values).
void menu_register_settings(FrameworkContext& ctx);
// The debug bar and its open windows (framework/lumek/debug_windows.cpp).
void menu_draw_debug_bar(FrameworkContext& ctx);
// Each draws nothing while *open is false; the close button clears it.
void debug_binds_window(FrameworkContext& ctx, bool* open);
void debug_layouts_window(FrameworkContext& ctx, bool* open);
void debug_video_window(FrameworkContext& ctx, bool* open);
// Registering a taken name replaces that entry in place.
void menu_register_named_hook(FrameworkContext& ctx, const std::string& name, uint64_t word1, uint64_t word2,
                              void (*callback)(FrameworkContext& ctx, uint64_t user_value));
NamedHook* menu_find_named_hook(FrameworkContext& ctx, const std::string& name);

// Display modes of the framework's window (framework/lumek/video_context.cpp).
// "desktop" first, then each exclusive mode of the window's display once.
std::vector<DisplayModeChoice> lumek_list_fullscreen_modes(FrameworkContext& ctx);
// Label of the window display's desktop mode; empty without a window or video.
std::string lumek_desktop_mode_text(FrameworkContext& ctx);
std::string lumek_fullscreen_mode_setting(FrameworkContext& ctx);

// Reloads and registrations (framework/lumek/reloads_context.cpp).
bool binds_reload_context(FrameworkContext& context);
// binds_adopt_actions, its profiles kept in the context.
void binds_register_actions(FrameworkContext& context, const ActionRegistry& registry);
// lumek_settings_register_defs, then both settings reloads.
void lumek_register_settings(FrameworkContext& context, const std::vector<SettingDef>& defs);
// Audio levels: settings_profiles/audio.lisp.
bool lumek_load_audio_settings(FrameworkContext& context, const std::string& path);
bool lumek_save_audio_settings(const FrameworkContext& context, const std::string& path);

// Layouts (framework/lumek/layouts_context.cpp, layout_editor.cpp).
void layout_request_variant(FrameworkContext& context, int32_t id, int32_t width, int32_t height);
// The active layout and the layout editor. Once a frame layout_frame_update
// chooses the current layout (the variant the menus asked for, else the one
// nearest the render size), keeps the editing state keyed to it and, while a
// Dear ImGui frame runs, reads the editor's keys (Ctrl+L on and off, Ctrl+S
// save, G snap, "=" and "-" grid step, the edit keys) and mouse and shows its
// window. The overlay draws the grid and the objects over the view.
bool layout_editor_active(const FrameworkContext& ctx);
void layout_editor_reset(FrameworkContext& ctx);
void layout_frame_update(FrameworkContext& ctx, float dt);
void layout_draw_editor_overlay(FrameworkContext& ctx, SDL_Renderer* renderer, int32_t w, int32_t h, float x, float y);
// The editor's window; nothing while the editor is off or no ImGui frame runs
// (framework/lumek/layout_editor_panel.cpp).
void layout_editor_panel(FrameworkContext& ctx, float dt);
bool layout_has_layouts(const FrameworkContext& ctx);
// Clamps the current index into the list; null for an empty list.
UiLayout* layout_current(FrameworkContext& ctx);
// Shown for three seconds.
void layout_set_status(FrameworkContext& ctx, const std::string& text);
// Whether the editor changed a layout since the last call.
bool layout_take_changed(FrameworkContext& ctx);

// The editing state of the context's LayoutEditor: selection, history, the
// view and the running drag.
// Empties the history and records the layout as its first snapshot.
void layout_editor_activate(FrameworkContext& ctx, const UiLayout& layout);
void layout_editor_record(FrameworkContext& ctx, const UiLayout& layout);
bool layout_editor_undo(FrameworkContext& ctx, UiLayout& layout);
bool layout_editor_redo(FrameworkContext& ctx, UiLayout& layout);
void layout_editor_clear_history(FrameworkContext& ctx);
void layout_editor_set_view(FrameworkContext& ctx, float x, float y, float w, float h);
LayoutRect layout_editor_view(const FrameworkContext& ctx);
void layout_editor_select_only(FrameworkContext& ctx, int32_t index);
void layout_editor_select_add(FrameworkContext& ctx, int32_t index);
void layout_editor_deselect(FrameworkContext& ctx, int32_t index);
void layout_editor_clear_selection(FrameworkContext& ctx);
bool layout_editor_is_selected(const FrameworkContext& ctx, int32_t index);
const std::vector<int32_t>& layout_editor_selection(const FrameworkContext& ctx);
int32_t layout_editor_selection_count(const FrameworkContext& ctx);
int32_t layout_editor_primary(const FrameworkContext& ctx);
// The edges of the box around the selected objects; false when none exists.
bool layout_editor_selection_bounds(const FrameworkContext& ctx, const UiLayout& layout, float& left, float& top,
                                    float& right, float& bottom);
bool layout_editor_dragging(const FrameworkContext& ctx);
// The primary selection while a drag runs, else -1.
int32_t layout_editor_drag_index(const FrameworkContext& ctx);
// The overlay's number of the last drag's resize handle (code - 1), 0 for a
// move or none; kept from one drag to the next press.
int32_t layout_editor_drag_handle(const FrameworkContext& ctx);
const UiLayout* lumek_pick_layout_variant(FrameworkContext& context, int32_t id, int32_t width, int32_t height);

}  // namespace lumek
