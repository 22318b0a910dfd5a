/*
 * Keeps the game's callbacks in the context's table under numeric ids, records which id each menu
 * action uses, and starts a game by checking readiness, running the start callback and reporting
 * the outcome as text.
 */
#include "framework/lumek/framework.h"

#include "framework/lumek/session_upkeep.h"

namespace lumek {

uint32_t Framework::register_callback(void (*fn)(uint64_t, uint32_t), uint64_t user_data) {
  if (!fn) return 0;
  CallbackEntry e;
  e.with_user_data = fn;
  e.user_data = user_data;
  ctx_->callbacks.push_back(e);
  // The id is the entry's index plus one: the first registration gets 1, leaving 0 for a null fn.
  return static_cast<uint32_t>(ctx_->callbacks.size());
}

void Framework::set_main_menu_callbacks(uint32_t start_id, uint32_t quit_id) {
  ctx_->start_callback_id = start_id;
  ctx_->quit_callback_id = quit_id;
}

void Framework::set_pause_menu_callbacks(uint32_t resume_id, uint32_t restart_id, uint32_t main_menu_id) {
  ctx_->resume_callback_id = resume_id;
  ctx_->restart_callback_id = restart_id;
  ctx_->main_menu_callback_id = main_menu_id;
}

bool Framework::set_game_running(bool running) {
  bool changed = ctx_->session.game_running != running;
  ctx_->session.game_running = running;
  return changed;
}

bool start_game(Framework& fw, std::string& error) {
  FrameworkContext& ctx = fw.context();
  SessionState& s = ctx.session;
  auto fail = [&](const std::string& message) {
    error = message;
    s.status_text = message;
    return false;
  };
  ctx.ensure_defaults();
  const SessionDescriptor& d = s.local_session;
  // A client needs both a way to reach the host and the in-game phase.
  const bool host_ready = (!d.realtime_endpoint.empty() || !d.connection_candidates.empty()) && d.is_in_game();
  const bool client = s.in_session && !s.hosting;
  if (client) {
    if (!host_ready) return fail("Waiting For Host To Start");
  } else if (!ctx.check_players_ready(error)) {
    return false;
  }
  // Runs before the phase changes, so a failed call leaves a hosted session unannounced.
  if (!lumek_invoke_user_callback(ctx.callbacks, ctx.start_callback_id, 0))
    return fail("Cannot start game: no start callback registered");
  std::string text;
  if (s.in_session && s.hosting) {
    s.local_session.session_phase = "in_game";
    session_heartbeat_now(ctx);
    text = "Starting hosted game";
  } else if (client) {
    text = "Entering hosted game";
  } else {
    text = "Starting local game";
  }
  // On success error holds the status text too, so only the return value tells failure.
  error = text;
  s.status_text = text;
  return true;
}

}  // namespace lumek
