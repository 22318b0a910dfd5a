/*
 * Creates, starts, updates and shuts down the one FrameworkContext behind a handle, and runs the
 * menu, player and input calls on it. lumek_create makes the context, framework_init fills it, and
 * lumek_destroy shuts it down and frees it. lumek_destroy accepts an empty handle, but start,
 * update and the menu calls dereference ctx_ untested. The menu calls share the page stack and
 * menu_mode: 1 for the main menu, 2 for play, 3 for pause, 0 for none.
 */
#include "framework/lumek/framework.h"

#include <SDL.h>

#include <algorithm>

#include "framework/core/paths.h"
#include "framework/lumek/menu_input.h"
#include "framework/lumek/menu_pages.h"
#include "framework/lumek/session_upkeep.h"
#include "framework/menus/runtime.h"

namespace lumek {

Framework& Framework::operator=(Framework&& other) noexcept {
  // Without this test, a self-assignment would destroy the very context it is meant to keep.
  if (this != &other) {
    lumek_destroy(*this);
    ctx_ = std::move(other.ctx_);
  }
  return *this;
}

Framework::~Framework() { lumek_destroy(*this); }

void lumek_create(Framework& out) { out.ctx_ = std::make_unique<FrameworkContext>(); }

void lumek_destroy(Framework& handle) {
  if (!handle.ctx_) return;
  // The destructor and the noexcept move assignment both come through here, where an escaping
  // exception would end the program. The context is freed even when its shutdown throws.
  try {
    handle.ctx_->shutdown();
  } catch (...) {
  }
  handle.ctx_.reset();
}

bool Framework::start(const FrameworkConfig& config) { return framework_init(*ctx_, config); }
void Framework::shutdown() { ctx_->shutdown(); }

// Makes f[0] agree with the other three: 0,0,1,0 becomes 1,0,1,0, while a set f[0] with the rest
// at zero stays as it is.
void lumek_normalise_feature_flags(FrameworkConfig& c) {
  uint8_t* f = c.feature_flags;
  if (f[1] != 0 || f[2] != 0 || f[3] == 1)
    f[0] = 1;
  else if (f[0] == 0)
    f[1] = f[2] = f[3] = 0;
}

bool framework_init(FrameworkContext& ctx, const FrameworkConfig& config) {
  // The caller's configuration stays untouched; flags are normalised before the mods test below
  // reads them.
  FrameworkConfig copy = config;
  lumek_normalise_feature_flags(copy);
  ctx.config = copy;
  lumek_resolve_roots(ctx.config);
  // The stack points into the context itself, so the context must keep its address. Moving a
  // handle only moves the owning pointer.
  ctx.menu_stack.callbacks = &ctx.callbacks;
  ctx.menu_mode = 0;
  menu_register_settings(ctx);
  menu_register_main_page(ctx);
  menu_register_pause_page(ctx);
  menu_register_lobby_page(ctx);
  menu_register_players_pages(ctx);
  menu_register_player_setup_page(ctx);
  menu_register_player_choice_pages(ctx);
  menu_register_session_pages(ctx);
  menu_register_game_settings_page(ctx);
  menu_register_settings_callbacks(ctx);
  menu_register_categories_page(ctx);
  menu_register_profiles_page(ctx);
  menu_register_binds_profiles_page(ctx);
  menu_register_binds_editor_page(ctx);
  menu_register_action_binds_page(ctx);
  menu_register_input_chooser_page(ctx);
  if (ctx.config.feature_flags[1] == 1) menu_register_mods_page(ctx);
  lumek_ensure_folders();
  ctx.reload_ui_layouts();
  lumek_load_audio_settings(ctx, lumek_data_path("settings_profiles/audio.lisp").string());
  ctx.reload_user_profiles();
  ctx.reload_input_settings();
  ctx.reload_game_settings();
  ctx.reload_top_level_settings();
  return true;
}

// Can run twice, once through Framework::shutdown and again through lumek_destroy; the worker and
// mods are therefore tested and emptied.
void FrameworkContext::shutdown() {
  if (room_worker) {
    // Taken out first, so room_worker is already null while the worker is being destroyed.
    std::unique_ptr<RoomRequestWorker> worker = std::move(room_worker);
    room_worker_destroy(*worker);
  }
  if (mods) {
    mods_state_free(*mods);
    mods.reset();
  }
  lumek_stop_ui_sounds(*this);
  lumek_stop_video(*this);
  // The program destroys the handle after SDL has quit; the pads are closed
  // here, while SDL still runs, so nothing touches them later.
  lumek_close_all_gamepads(*this);
}

void Framework::register_actions(const ActionRegistry& registry) { binds_register_actions(*ctx_, registry); }

BindsProfile* Framework::find_binds_profile(int32_t id) { return binds_find_profile(ctx_->binds_profiles, id); }

// False can also mean that saving failed after the list in memory had been updated.
bool Framework::store_binds_profile(const BindsProfile& profile) {
  if (!binds_upsert_profile(ctx_->binds_profiles, profile)) return false;
  return binds_save_profile(profile);
}

bool Framework::remove_local_player(int32_t index) {
  ctx_->ensure_defaults();
  size_t before = ctx_->session.local_players.size();
  // The last player cannot be removed.
  if (before < 2) return false;
  ctx_->remove_local_player(index);
  // Success is read from the count: 3 before and 2 after gives 2 + 1 == 3.
  return ctx_->session.local_players.size() + 1 == before;
}

bool Framework::select_local_player(int32_t index) {
  ctx_->ensure_defaults();
  if (index < 0 || static_cast<size_t>(index) >= ctx_->session.local_players.size()) return false;
  ctx_->select_local_player(index);
  return true;
}

void Framework::handle_event(const SDL_Event& event) { menu_handle_event(*ctx_, event); }
void Framework::poll_input() { menu_poll_input_state(*ctx_); }
void Framework::refresh_input_sources() { lumek_refresh_input_sources(*ctx_); }

std::vector<ControllerName> Framework::controller_names() {
  std::vector<ControllerName> out;
  for (const auto& [number, pad] : ctx_->pads) {
    const char* name = SDL_GameControllerName(pad);
    // A null or empty name gets a fixed text, as building a std::string from null is undefined.
    out.push_back({number, name && *name ? name : "Unknown controller"});
  }
  std::sort(out.begin(), out.end(),
            [](const ControllerName& a, const ControllerName& b) { return a.device < b.device; });
  return out;
}

void Framework::update(float dt) {
  ctx_->frame_dt = dt;
  // A negative dt counts as 0 here, so the total does not run backwards; frame_dt keeps the value
  // as given.
  ctx_->total_time += static_cast<double>(std::max(dt, 0.0f));
  menu_update_toasts(*ctx_, dt);
  session_tick(*ctx_);
}

bool Framework::set_session_phase(const std::string& phase) {
  ctx_->ensure_defaults();
  const std::string text = phase.empty() ? "lobby" : phase;
  SessionState& s = ctx_->session;
  if (s.local_session.session_phase == text) return false;
  s.local_session.session_phase = text;
  // Only a host in a session with a room code sends the change at once.
  if (s.in_session && s.hosting && !s.room_code.empty()) session_heartbeat_now(*ctx_);
  return true;
}

bool Framework::has_menu_page(uint32_t id) const { return menu_stack_find_page(ctx_->menu_stack, id) != nullptr; }

namespace {

// The last build's texts, the edited one among them, may live in the state
// of a page about to close: editing ends (and commits) while it is there,
// and the build goes with it.
void end_menu_editing(FrameworkContext& ctx) { menu_drop_build(ctx.menu_runtime); }

}  // namespace

bool Framework::open_menu(uint8_t mode, uint32_t page) {
  // Editing ends before the stack is cleared, while the page that owns the edited text still
  // exists.
  end_menu_editing(*ctx_);
  menu_stack_clear(ctx_->menu_stack);
  ctx_->menu_mode = mode;
  return menu_stack_push(ctx_->menu_stack, page);
}

bool Framework::open_main_menu() { return open_menu(1, kPageMainMenu); }
bool Framework::open_play_menu() { return open_menu(2, kPageLobby); }
bool Framework::open_pause_menu() { return open_menu(3, kPagePaused); }

void Framework::close_pause_menu() {
  // Does nothing in another mode, so a main or play menu stays open.
  if (ctx_->menu_mode != 3) return;
  end_menu_editing(*ctx_);
  menu_stack_clear(ctx_->menu_stack);
  ctx_->menu_mode = 0;
}

// Both tests are needed: popping the last page or clear_menus empties the stack but leaves
// menu_mode at 3.
bool Framework::pause_menu_open() const { return ctx_->menu_mode == 3 && !ctx_->menu_stack.stack.empty(); }
bool Framework::push_menu_page(uint32_t id) { return menu_stack_push(ctx_->menu_stack, id); }
void Framework::pop_menu_page() {
  end_menu_editing(*ctx_);
  menu_stack_pop(ctx_->menu_stack);
}
void Framework::clear_menus() {
  end_menu_editing(*ctx_);
  menu_stack_clear(ctx_->menu_stack);
}

void Framework::show_toast(const std::string& text, int32_t kind) {
  if (text.empty()) return;
  // Kinds outside 1..4 become 0, so 7 is shown as kind 0.
  menu_show_toast(*ctx_, text, kind >= 1 && kind <= 4 ? kind : 0);
}

}  // namespace lumek
