// The framework handle: the one way a program reaches the framework. It owns
// one FrameworkContext; handles move and never copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/lumek/context.h"

union SDL_Event;

namespace lumek {

struct StickValue {
  float x = 0.0f;
  float y = 0.0f;
};

struct ControllerName {
  int32_t device;
  std::string name;
};

// What a host needs of the framework's own video, read by Framework::video_info.
struct VideoInfo {
  bool valid = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* render_target = nullptr;
  int32_t window_width = 0, window_height = 0;
  int32_t render_width = 0, render_height = 0;
};

class Framework {
 public:
  Framework() = default;
  Framework(Framework&& other) noexcept : ctx_(std::move(other.ctx_)) {}
  Framework& operator=(Framework&& other) noexcept;
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;
  ~Framework();

  bool start(const FrameworkConfig& config);
  void shutdown();
  FrameworkContext& context() { return *ctx_; }
  FrameworkContext* context_ptr() { return ctx_.get(); }
  const FrameworkConfig& config() const { return ctx_->config; }
  bool has_context() const { return ctx_ != nullptr; }

  void register_actions(const ActionRegistry& registry);
  std::vector<BindsProfile>& binds_profiles() { return ctx_->binds_profiles; }
  BindsProfile* find_binds_profile(int32_t id);
  bool store_binds_profile(const BindsProfile& profile);

  bool action_pressed(int32_t player, int32_t action);
  bool action_axis1d_reached(int32_t player, int32_t action, float threshold);
  StickValue action_axis2d_value(int32_t player, int32_t action);

  int32_t add_local_player() { return ctx_->add_local_player(); }
  bool remove_local_player(int32_t index);
  bool select_local_player(int32_t index);
  bool set_player_user_profile(int32_t i, int32_t id) { return ctx_->set_player_user_profile(i, id); }
  bool set_player_binds_profile(int32_t i, int32_t id) { return ctx_->set_player_binds_profile(i, id); }
  bool set_player_input_settings(int32_t i, int32_t id) { return ctx_->set_player_input_settings(i, id); }
  void toggle_player_device(int32_t i, DeviceRef ref) { ctx_->toggle_player_device(i, ref); }
  SessionState& local_players() { return ctx_->session; }

  void handle_event(const SDL_Event& event);
  void poll_input();
  std::vector<ControllerName> controller_names();
  void refresh_input_sources();
  void update(float dt);
  uint32_t register_callback(void (*fn)(uint64_t user_data, uint32_t value), uint64_t user_data);
  void set_main_menu_callbacks(uint32_t start_id, uint32_t quit_id);
  void set_pause_menu_callbacks(uint32_t resume_id, uint32_t restart_id, uint32_t main_menu_id);
  void set_player_hooks(const PlayerHooks& hooks) { ctx_->player_hooks = hooks; }
  void set_session_hooks(const SessionHooks& hooks) { ctx_->session_hooks = hooks; }
  // Not owned; null returns to the built-in room-server client.
  void set_matchmaking(IMatchmaking* matchmaking) { ctx_->matchmaking = matchmaking; }
  // Empty means "lobby"; false when the phase was already that.
  bool set_session_phase(const std::string& phase);
  int32_t fps() const { return ctx_->fps; }

  bool has_menu_page(uint32_t id) const;
  bool open_main_menu();
  bool open_play_menu();
  bool open_pause_menu();
  void close_pause_menu();
  bool pause_menu_open() const;
  bool push_menu_page(uint32_t id);
  void pop_menu_page();
  void clear_menus();
  void set_menu_nav_buttons(const bool (&buttons)[8]) { menu_set_nav_buttons(*ctx_, buttons); }
  bool set_game_running(bool running);
  bool menu_text_editing() const { return ctx_->menu_runtime.editing; }
  void show_toast(const std::string& text, int32_t kind);

  // Frame presentation, menus, layouts and the debug UI, per frame.
  void present_render_target();
  void end_frame();
  void update_menus(float dt, int32_t width, int32_t height);
  void draw_menus(SDL_Renderer* renderer, int32_t width, int32_t height);
  void update_layouts(float dt);
  void draw_overlays(SDL_Renderer* renderer, int32_t width, int32_t height);
  void reset_debug_ui();

  // Drawing the framework's overlays into a renderer the program owns.
  void draw_toasts(SDL_Renderer* renderer, int32_t width);

  // Sessions: each forwards to the session code and returns its result and text.
  bool host_room(uint16_t port, std::string& error);
  bool host_direct(uint16_t port, std::string& error);
  bool join_direct(const std::string& host, uint16_t port, std::string& error);
  bool on_host_connected(const TransportResult& report);  // the report's message, empty for the default text
  bool on_host_unreachable(const TransportResult& report);
  bool join_room_by_code(const std::string& code, std::string& error);
  bool leave_session(std::string& error);
  void on_remote_players(const std::vector<RoomMember>& players, bool announce);

  // The framework's own video: start it, or draw through a host's window.
  bool attach_video(SDL_Window* window, SDL_Renderer* renderer, int32_t render_width, int32_t render_height);
  bool start_video();
  // Refreshes the window size and lets the render target follow it first.
  VideoInfo video_info();
  int32_t frame_cap();

 private:
  bool open_menu(uint8_t mode, uint32_t page);
  friend void lumek_create(Framework& out);
  friend void lumek_destroy(Framework& handle);
  std::unique_ptr<FrameworkContext> ctx_;
};

// Checks the players and calls the game's start action.
bool start_game(Framework& fw, std::string& error);

void lumek_create(Framework& out);
void lumek_destroy(Framework& handle);
// The start sequence on a context; always true.
bool framework_init(FrameworkContext& ctx, const FrameworkConfig& config);
void lumek_normalise_feature_flags(FrameworkConfig& config);

// Players.
std::string lumek_random_display_name();
// The pair rule of the generator on given draws (a, b, n), each 0..63.
std::string lumek_display_name_from_draws(int a, int b, int n);
std::string lumek_local_player_name(FrameworkContext& ctx, int32_t index);
std::string lumek_device_name(DeviceRef ref);
int32_t lumek_ensure_player_slot(FrameworkContext& ctx, int32_t index);
void lumek_remove_player_slot(FrameworkContext& ctx, int32_t index);
const UserProfile* lumek_slot_user_profile(FrameworkContext& ctx, int32_t index);
bool lumek_assign_user_profile(FrameworkContext& ctx, int32_t index, int32_t id);
const BindsProfile* lumek_slot_binds_profile(FrameworkContext& ctx, int32_t index);

// Gamepads. Numbers are SDL joystick instance ids.
void lumek_detect_input_sources(FrameworkContext& ctx);
void lumek_open_gamepad(FrameworkContext& ctx, int32_t instance_id);
void lumek_remove_gamepad(FrameworkContext& ctx, int32_t instance_id);
void lumek_refresh_input_sources(FrameworkContext& ctx);
void lumek_close_all_gamepads(FrameworkContext& ctx);
// The debug page listing the known devices, one line each.
void lumek_draw_input_devices(FrameworkContext& ctx, SDL_Renderer* renderer);

// Device queries over the context's input snapshot.
bool lumek_device_button_down(const FrameworkContext& ctx, DeviceButton code);
bool lumek_device_button_down_on(const FrameworkContext& ctx, DeviceButton code, int32_t kind, int32_t device);
float lumek_device_axis_value(const FrameworkContext& ctx, DeviceAxis code);
float lumek_device_axis_value_on(const FrameworkContext& ctx, DeviceAxis code, int32_t kind, int32_t device);
StickValue lumek_device_stick_value(const FrameworkContext& ctx, DeviceStick code);
float axis_value(float value, float scale, float deadzone);
StickValue axis2d_value(StickValue v, float scale_x, float scale_y, float deadzone);
bool lumek_mouse_render_position(const FrameworkContext& ctx, float w, float h, float& x, float& y);

// The framework's own window, SDL renderer and render target.
bool lumek_init_video_subsystem(const char* driver);
bool lumek_start_video(FrameworkContext& ctx);
bool lumek_attach_video(FrameworkContext& ctx, SDL_Window* window, SDL_Renderer* renderer, int32_t w, int32_t h);
void lumek_stop_video(FrameworkContext& ctx);
void lumek_apply_video_settings(FrameworkContext& ctx, bool apply_window_mode);
bool lumek_set_window_size(FrameworkContext& ctx, int32_t w, int32_t h);
bool lumek_set_window_mode(FrameworkContext& ctx, int32_t mode);  // mode: a WindowMode
bool lumek_set_render_size(FrameworkContext& ctx, int32_t w, int32_t h);
void lumek_set_render_scale_mode(FrameworkContext& ctx, int32_t mode);   // a RenderScaleMode
void lumek_set_render_sample_mode(FrameworkContext& ctx, int32_t mode);  // a RenderSampleMode
uint64_t lumek_render_size(FrameworkContext& ctx);                       // width low 32 bits, height high
uint64_t lumek_window_size(FrameworkContext& ctx);
void lumek_match_render_to_window(FrameworkContext& ctx);
bool lumek_match_render_enabled(FrameworkContext& ctx);
int32_t lumek_frame_cap(FrameworkContext& ctx);
bool lumek_parse_resolution(const std::string& text, int32_t& w, int32_t& h);

// Frame presentation. The geometry and the frame count are apart so that they
// can be checked without a window or a clock.
bool lumek_present_render_target(FrameworkContext& ctx);
void lumek_end_frame(FrameworkContext& ctx);
void lumek_render_frame(FrameworkContext& ctx);
// Where the render target lands in an out_w x out_h window: x, y, w, h.
void lumek_presented_rect(const FrameworkVideo& video, int32_t out_w, int32_t out_h, float out[4]);
// One presented frame at now_ns; publishes the rate every half second or more.
void lumek_count_frame(FrameworkContext& ctx, uint64_t now_ns);

// Text and overlays through the video's SDL renderer. Colours pack red in the
// lowest byte, alpha in the highest.
_TTF_Font* lumek_open_ui_font();
_TTF_Font* lumek_shared_ui_font();  // made once per process, never closed
void lumek_draw_text(SDL_Renderer* renderer, const char* text, int32_t x, int32_t y, uint32_t colour);
void lumek_draw_text_with_font(_TTF_Font* font, SDL_Renderer* renderer, const char* text, int32_t x, int32_t y,
                               uint32_t colour);
void lumek_draw_rect_outlined(SDL_Renderer* renderer, const float rect[4], uint32_t fill, uint32_t outline);
uint32_t lumek_toast_colour(uint32_t kind);
void lumek_draw_toasts(FrameworkContext& ctx, SDL_Renderer* renderer, int32_t output_width);
void lumek_draw_fps_overlay(FrameworkContext& ctx, SDL_Renderer* renderer);

// Small drawing helpers; colours as floats 0..1 unless packed.
struct CentreCircle {
  float radius = 0.0f;
  float x = 0.0f, y = 0.0f;
};
struct ViewRect {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};
struct RgbColour {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};
CentreCircle lumek_centre_circle(int32_t w, int32_t h);
// A box of half size (hx, hy) around (x, y), through the view's scale s and offset (ox, oy).
ViewRect lumek_view_rect(float x, float y, float hx, float hy, float s, float ox, float oy);
uint8_t lumek_unit_to_byte(float f);  // NaN counts as below 0
uint32_t lumek_pack_rgba(float r, float g, float b, uint8_t alpha);
// Bytes packed as Dear ImGui's IM_COL32 packs them: red lowest, alpha highest.
constexpr uint32_t lumek_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
RgbColour lumek_brighten_colour(float r, float g, float b, float amount);

// UI sounds on SDL2_mixer's channels: "base:<stem>" from the assets "sounds"
// folder, "<mod folder>:<stem>" from each mod's "sounds" folder.
bool lumek_start_ui_sounds(FrameworkContext& ctx);
void lumek_stop_ui_sounds(FrameworkContext& ctx);
bool lumek_load_ui_sound(FrameworkContext& ctx, const std::string& name, const std::string& path);
void lumek_load_builtin_ui_sounds(FrameworkContext& ctx);
void lumek_load_ui_sounds(FrameworkContext& ctx, const std::string& mods_root);
// Volume above 128 counts as 128; master and effects are clamped to 0..1.
float lumek_ui_sound_gain(float master, float effects, uint32_t volume);
void lumek_play_ui_sound(FrameworkContext& ctx, const std::string& name, int32_t loops, uint32_t volume);

// Mod sprites on the video: keys keep their indices across store reloads while
// every key stays present; each sprite with an image gets one texture.
void lumek_set_sprite_registry(FrameworkContext& ctx, const std::vector<std::string>& keys);
void lumek_set_sprite_store(FrameworkContext& ctx, const std::vector<SpriteDef>& defs);
// False without a renderer; an image that fails keeps the sprite's old texture.
bool lumek_load_sprite_textures(FrameworkContext& ctx);
int32_t lumek_sprite_index_or_add(FrameworkContext& ctx, const std::string& key);
int32_t lumek_sprite_index(const FrameworkContext& ctx, const std::string& key);  // -1 when absent
// Pointers stay valid until the next store installation.
const SpriteDef* lumek_sprite_def(const FrameworkContext& ctx, int32_t index);
const SpriteDef* lumek_sprite_def_by_key(const FrameworkContext& ctx, const std::string& key);
SDL_Texture* lumek_sprite_texture(const FrameworkContext& ctx, int32_t index);
void lumek_unload_sprite_textures(FrameworkContext& ctx);

}  // namespace lumek

namespace lumek {

struct SettingsViewEntry {
  const SettingDef* def = nullptr;
  SettingValue* value = nullptr;
  bool top_level = false;
};

struct SettingsView {
  std::unordered_map<std::string, std::vector<SettingsViewEntry>> categories;
  std::vector<SettingsViewEntry> top_level_entries;
  std::vector<SettingsViewEntry> profile_entries;
  SettingsProfile* profile = nullptr;
  UserProfile* user = nullptr;
};

// Joins the registry with the values player `index` uses, creating the
// missing user, game settings profile and values on the way.
SettingsView lumek_build_settings_view(FrameworkContext& ctx, int32_t index);

}  // namespace lumek
