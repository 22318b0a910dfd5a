#include "framework/sessions/upkeep.h"

#include "framework/core/context.h"

namespace lumek {

void session_heartbeat_sync(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  // The room as the server should list it; a client sends none.
  RoomInfo description = s.room;
  description.room_code = s.room_code;
  description.host_name = s.display_name;
  description.session = s.local_session;
  std::string error;
  s.next_heartbeat = ctx.total_time + 1.0;
  if (!ctx.matchmaking->send_heartbeat(s.room_server_url, s.room_code, s.member_id, s.display_name, s.host_secret,
                                       s.hosting ? &description : nullptr, error))
    s.room_error = error;
}

void session_tick(FrameworkContext& ctx) {
  ctx.ensure_defaults();
  SessionState& s = ctx.session;
  if (s.in_session && !s.room_code.empty()) {
    if (s.next_heartbeat > ctx.total_time || s.heartbeat_in_flight) return;
    // Without a game-supplied service the heartbeat goes through the room
    // request worker, which does not exist yet: nothing is sent then.
    if (ctx.matchmaking) session_heartbeat_sync(ctx);
    return;
  }
  s.heartbeat_in_flight = false;
}

void session_heartbeat_now(FrameworkContext& ctx) {
  ctx.session.next_heartbeat = 0.0;
  if (!ctx.matchmaking) ctx.session.heartbeat_in_flight = false;
  session_tick(ctx);
}

}  // namespace lumek
