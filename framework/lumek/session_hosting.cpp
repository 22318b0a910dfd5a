/*
 * Starts hosting, either as a published room or as a direct game, by running the host callback and
 * filling ctx.session from its result. Both ways first pass start_host_transport, which leaves a
 * running session and brings up the transport. A room is then published at once through
 * ctx.matchmaking, or, without one, by a request to the room worker, whose answer
 * session_take_created_rooms applies later. create_id and create_in_flight tie that answer to the
 * newest request.
 */
#include "framework/lumek/context.h"
#include "framework/lumek/session_upkeep.h"
#include "framework/menus/menus.h"

namespace lumek {

namespace {

// The steps hosting a room and hosting directly share: players, hook, leaving
// what runs, the transport. Fills `started` on success.
bool start_host_transport(FrameworkContext& ctx, uint16_t port, const char* what, TransportResult& started,
                          std::string& out) {
  ctx.ensure_defaults();
  session_ensure_defaults(ctx);
  // Players and callback are checked before anything is left, so these refusals keep a running
  // session.
  if (!ctx.check_players_ready(out)) return false;
  // A reference rather than a copy, so the second check of h.host sees hooks replaced in between.
  const SessionHooks& h = ctx.session_hooks;
  if (!h.host) return session_refuse(ctx, std::string(what) + ": no host callback registered", out);
  session_reset_join(ctx);
  if (ctx.session.in_session) {
    std::string reason;
    if (!session_leave(ctx, reason))
      return session_refuse(ctx, session_format_error("Cannot replace hosted session", reason), out);
  }
  session_build_local_descriptor(ctx);
  // Leaving and the descriptor ran game hooks, which may have replaced the hooks.
  if (!h.host) return session_refuse(ctx, std::string(what) + ": no host callback registered", out);
  h.host(started, h.host_user_data, ctx.session, port);
  // By now the earlier session is gone; a transport failure does not bring it back.
  if (!started.ok) {
    const std::string text = started.message.empty() ? std::string(what) + ": failed to start transport"
                                                     : session_format_error(what, started.message);
    return session_refuse(ctx, text, out);
  }
  SessionState& s = ctx.session;
  s.endpoint = started.endpoint;
  session_reset_join(ctx);
  s.port = port;
  s.local_session.session_phase = "lobby";
  s.local_session.realtime_endpoint = s.endpoint;
  return true;
}

}  // namespace

bool session_host_room(FrameworkContext& ctx, uint16_t port, std::string& out) {
  TransportResult started;
  if (!start_host_transport(ctx, port, "Cannot host room", started, out)) return false;
  SessionState& s = ctx.session;
  RoomInfo description = session_build_room_description(ctx);
  if (!ctx.matchmaking) {
    RoomCreateRequest request;
    // The rising id lets a late answer to an older request be told apart.
    request.id = ++s.create_id;
    request.server_url = s.room_server_url;
    request.room = std::move(description);
    // The transport already runs, so the session counts as hosted before the room has a code. A
    // failed publish is undone when its answer is taken.
    s.in_session = true;
    s.hosting = true;
    s.public_room = 1;
    s.create_in_flight = true;
    session_clear_room(ctx);
    s.remote_members.clear();
    s.remote_players_reported = false;
    session_set_status(ctx, "Publishing room...");
    out = s.status_text;
    room_worker_post_create_room(session_worker(ctx), std::move(request));
    return true;
  }
  RoomCreated created;
  std::string error;
  if (!ctx.matchmaking->create_room(s.room_server_url, description, created, error)) {
    // The transport is up at this point, so the session's leave call comes before the refusal.
    session_call_leave(ctx);
    return session_refuse(
        ctx, session_format_error("Cannot host room", error.empty() ? "failed to publish room" : error), out);
  }
  s.in_session = true;
  s.hosting = true;
  s.room_code = created.room_code;
  s.host_secret = created.host_secret;
  s.member_id = created.member_id;
  std::string fetch_error;
  // A failed fetch is not an error: the room exists and hosting goes on without the fetched
  // details.
  if (std::optional<RoomInfo> room = session_fetch_room(ctx, fetch_error)) session_adopt_room(ctx, *room);
  session_set_status(ctx, "Hosting room " + s.room_code);
  s.next_heartbeat = ctx.total_time + 1.0;
  out = s.status_text;
  return true;
}

void session_take_created_rooms(FrameworkContext& ctx) {
  if (!ctx.room_worker) return;
  SessionState& s = ctx.session;
  for (RoomCreateResult& r : room_worker_take_created_rooms(*ctx.room_worker)) {
    // If requests 4 and 5 were posted, the answer to 4 is dropped. Clearing the flag below also
    // drops a repeated answer to 5.
    if (r.id != s.create_id || !s.create_in_flight) continue;
    s.create_in_flight = false;
    if (r.ok) {
      s.in_session = true;
      s.hosting = true;
      s.room_code = r.created.room_code;
      s.host_secret = r.created.host_secret;
      s.member_id = r.created.member_id;
      if (r.room_ok) session_adopt_room(ctx, r.room);
      session_set_status(ctx, "Hosting room " + s.room_code);
      s.next_heartbeat = ctx.total_time + 1.0;
      menu_show_toast(ctx, s.status_text, kToastSuccess);
    } else {
      // Takes back the hosting flags that session_host_room set when it posted the request.
      session_leave_room_locally(ctx);
      session_set_error(ctx,
                        session_format_error("Cannot host room", r.error.empty() ? "failed to publish room" : r.error));
      menu_show_toast(ctx, s.status_text, kToastError);
    }
  }
}

bool session_host_direct(FrameworkContext& ctx, uint16_t port, std::string& out) {
  TransportResult started;
  if (!start_host_transport(ctx, port, "Cannot host direct game", started, out)) return false;
  SessionState& s = ctx.session;
  // A direct game has no server room, so what an earlier room left in the session is cleared here.
  s.public_room = 0;
  s.in_session = true;
  s.hosting = true;
  session_clear_room(ctx);
  s.remote_members.clear();
  s.remote_players_reported = false;
  session_set_status(ctx, "Hosting direct " + s.endpoint);
  out = s.status_text;
  return true;
}

}  // namespace lumek
