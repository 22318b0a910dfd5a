/*
 * Joins a session directly by address, from a listed room or by room code. A room join runs in
 * stages: look up the code, check the room, open a join attempt, connect the transport, then
 * register as a member. With ctx.matchmaking the service calls run inline; otherwise each is
 * posted to the room worker and the session_take functions carry on from its answer. A transport
 * may also stay pending, until session_on_host_connected or session_on_host_unreachable ends the
 * wait. ctx.session holds the state between the stages.
 */
#include "framework/lumek/context.h"
#include "framework/menus/menus.h"
#include "framework/lumek/session_upkeep.h"

namespace lumek {

namespace {

void set_join_state(FrameworkContext& ctx, JoinState state) { ctx.session.join_state = static_cast<uint32_t>(state); }

// Not in a session and no server room: what every pending or failed join leaves.
void leave_session_flags(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  s.in_session = false;
  s.hosting = false;
  session_clear_room(ctx);
  s.remote_members.clear();
  s.remote_players_reported = false;
}

// The refusals joining a room shares with continuing after the attempt.
bool room_joinable(FrameworkContext& ctx, const RoomInfo& room, std::string& out) {
  const SessionState& s = ctx.session;
  // The empty check matters for a direct host, which has no room code and must not match a listing
  // without one.
  if (s.in_session && s.hosting && !s.room_code.empty() && s.room_code == room.room_code)
    return session_refuse(ctx, "Cannot join room: already hosting this room", out);
  // A maximum of 0 or less means no limit; a room at 4 of 4 is refused.
  if (room.max_players > 0 && room.current_players >= room.max_players)
    return session_refuse(ctx, "Cannot join room: room is full", out);
  return session_check_room_compatible(ctx, room, out);
}

}  // namespace

bool session_prepare_join(FrameworkContext& ctx, std::string& out) {
  // A pending join has in_session cleared, so the check below would miss it and it needs its own
  // teardown.
  if (ctx.session.join_pending) {
    session_call_leave(ctx);
    session_reset_join(ctx);
  }
  if (ctx.session.in_session) {
    std::string reason;
    if (!session_leave(ctx, reason))
      return session_refuse(ctx, session_format_error("Cannot join while leaving current session", reason), out);
  }
  return true;
}

bool session_join_direct(FrameworkContext& ctx, const std::string& host, uint16_t port, std::string& out) {
  ctx.ensure_defaults();
  session_ensure_defaults(ctx);
  // Address and callback are checked before session_prepare_join, so a bad address does not cost
  // the player the current session.
  if (port == 0 || host.empty()) return session_refuse(ctx, "Cannot join direct game: invalid host or port", out);
  const SessionHooks& h = ctx.session_hooks;
  if (!h.join) return session_refuse(ctx, "Cannot join direct game: no join callback registered", out);
  if (!session_prepare_join(ctx, out)) return false;
  session_build_local_descriptor(ctx);
  // Leaving and the descriptor ran game hooks, which may have replaced the hooks.
  if (!h.join) return session_refuse(ctx, "Cannot join direct game: no join callback registered", out);
  JoinResult r;
  h.join(r, h.join_user_data, ctx.session, host, port);
  if (!r.ok)
    return session_refuse(
        ctx, session_format_error("Cannot join direct game", r.message.empty() ? "failed to reach host" : r.message),
        out);
  // The address is stored after the callback accepted it. Host "example" and port 7000 make the
  // endpoint "example:7000".
  SessionState& s = ctx.session;
  s.host_address = host;
  s.port = port;
  s.endpoint = host + ":" + std::to_string(port);
  s.local_session.realtime_endpoint = s.endpoint;
  // Pending means that the transport is still connecting: the player is in no session yet, and
  // join_is_room false lets session_on_host_connected finish the join by itself.
  if (r.pending) {
    leave_session_flags(ctx);
    s.join_pending = true;
    s.join_is_room = false;
    s.join_endpoint = s.endpoint;
    set_join_state(ctx, JoinState::trying_lan_direct);
    s.join_transport = "lan_direct";
    s.status_text = r.message.empty() ? "Joining direct " + s.endpoint : r.message;
  } else {
    session_reset_join(ctx);
    leave_session_flags(ctx);
    s.in_session = true;
    // Set after the reset, so the connected state holds whatever the reset clears.
    set_join_state(ctx, JoinState::connected);
    s.join_transport = "lan_direct";
    s.status_text = "Joined direct " + s.endpoint;
  }
  s.room_error.clear();
  out = s.status_text;
  return true;
}

bool session_check_room_compatible(FrameworkContext& ctx, const RoomInfo& room, std::string& out) {
  // The descriptor is built anew for this comparison, which runs game hooks, so callers must
  // expect hooks to have changed.
  const SessionDescriptor local = session_build_local_descriptor(ctx);
  const SessionCompatibility c = session_check_compatibility(room.session, local);
  if (c != SessionCompatibility::compatible)
    return session_refuse(
        ctx, session_format_error("Cannot join room", session_compatibility_name(static_cast<uint32_t>(c))), out);
  const PlayerHooks& h = ctx.player_hooks;
  std::string reason;
  // The game has the last word, after the descriptors match. Without this hook a compatible room
  // is accepted.
  if (h.can_join_room && !h.can_join_room(h.user_data, ctx.session, room, reason))
    return session_refuse(ctx, session_format_error("Cannot join room", reason), out);
  return true;
}

bool session_join_room(FrameworkContext& ctx, const RoomInfo& listed, std::string& out) {
  // A copy: the caller may hand in the session's own room, which leaving resets.
  const RoomInfo room = listed;
  ctx.ensure_defaults();
  session_ensure_defaults(ctx);
  set_join_state(ctx, JoinState::checking_compatibility);
  // Every refusal that the listing alone can decide comes before session_prepare_join, so a full
  // or incompatible room leaves the running session alone.
  if (!room_joinable(ctx, room, out)) return false;
  // Tests just that a candidate exists. The target is picked in session_continue_room_join,
  // because the attempt may return a newer room.
  if (!pick_direct_candidate(room)) {
    set_join_state(ctx, JoinState::failed);
    return session_refuse(ctx, "Room has no supported connection candidate", out);
  }
  if (!ctx.session_hooks.join) return session_refuse(ctx, "Cannot join room: no join callback registered", out);
  // Past this point the earlier session has been left, so a later refusal leaves the player in
  // none.
  if (!session_prepare_join(ctx, out)) return false;
  const PlayerHooks& ph = ctx.player_hooks;
  std::string reason;
  // The room's config is applied after leaving the old session and before contacting the new host;
  // a hook that refuses stops the join here.
  if (ph.apply_room_config && !ph.apply_room_config(ph.user_data, ctx.session, room.session, reason))
    return session_refuse(ctx, session_format_error("Cannot apply room config", reason), out);
  SessionState& s = ctx.session;
  // This join replaces a code lookup still under way: with the flag cleared,
  // session_take_room_lookups drops its answer.
  s.lookup_in_flight = false;
  s.lookup_code.clear();
  set_join_state(ctx, JoinState::resolving_room);
  // Kept for the worker's answer, when session_take_join_attempts reads it back as the room asked
  // for.
  s.room = room;
  if (!ctx.matchmaking) {
    RoomJoinAttemptRequest request;
    request.id = ++s.attempt_id;
    request.server_url = s.room_server_url;
    request.room_code = room.room_code;
    request.display_name = session_display_name(ctx);
    // The state is complete before the request goes out. True then means that the attempt was
    // posted, not that the room was joined.
    s.attempt_in_flight = true;
    session_set_status(ctx, "Resolving room " + room.room_code);
    out = s.status_text;
    room_worker_post_join_attempt(session_worker(ctx), std::move(request));
    return true;
  }
  JoinAttempt attempt;
  std::string error;
  // With matchmaking the next stage runs inside this call, so the result already covers the
  // transport.
  if (ctx.matchmaking->begin_join_attempt(s.room_server_url, room.room_code, session_display_name(ctx), attempt, error))
    return session_continue_room_join(ctx, room, attempt, out);
  set_join_state(ctx, JoinState::failed);
  return session_refuse(
      ctx, session_format_error("Cannot join room", error.empty() ? "room service rejected join attempt" : error), out);
}

bool session_continue_room_join(FrameworkContext& ctx, const RoomInfo& asked, const JoinAttempt& attempt,
                                std::string& out) {
  // The service may answer without a room, seen by its empty code; the room asked for then stands
  // in.
  const RoomInfo room = attempt.room.room_code.empty() ? asked : attempt.room;
  // Checked again because the room may have changed since it was listed, for example from 3 of 4
  // players to 4 of 4.
  if (!room_joinable(ctx, room, out)) return false;
  const std::optional<DirectTarget> target = pick_direct_candidate(room);
  if (!target) {
    set_join_state(ctx, JoinState::failed);
    return session_refuse(ctx, "Room has no supported connection candidate", out);
  }
  const SessionHooks& h = ctx.session_hooks;
  if (!h.join) return session_refuse(ctx, "Cannot join room: no join callback registered", out);
  SessionState& s = ctx.session;
  // State, transport name and details are filled before the callback, which receives s and can
  // read them there.
  s.join_state = candidate_join_state(target->candidate.kind);
  s.join_transport = candidate_kind_name(target->candidate.kind);
  s.join_details[0] = attempt.join_attempt_id;
  // session_on_host_connected reads the token back from index 1, so the order of these entries
  // must stay.
  s.join_details[1] = attempt.join_token;
  s.join_details[2] = attempt.punch_secret;
  s.join_details[3] = attempt.relay_allocation_id;
  s.join_details[4] = attempt.relay_secret;
  s.room = room;
  JoinResult r;
  h.join(r, h.join_user_data, s, target->host, target->port);
  if (!r.ok) {
    set_join_state(ctx, JoinState::failed);
    return session_refuse(
        ctx, session_format_error("Cannot join room", r.message.empty() ? "failed to reach host transport" : r.message),
        out);
  }
  // Address and endpoint change after the callback succeeded; a failed join leaves the old ones in
  // place.
  s.host_address = target->host;
  s.port = target->port;
  // A candidate without an endpoint text falls back to the one in the room's descriptor.
  s.endpoint = target->candidate.endpoint.empty() ? room.session.realtime_endpoint : target->candidate.endpoint;
  s.local_session = room.session;
  if (r.pending) {
    leave_session_flags(ctx);
    s.join_pending = true;
    // Sends session_on_host_connected on to the member registration, since a connected transport
    // alone does not make the player a room member.
    s.join_is_room = true;
    s.join_endpoint = s.endpoint;
    session_set_status(ctx, r.message.empty() ? "Joining room " + room.room_code : r.message);
    out = s.status_text;
    return true;
  }
  return session_complete_room_join(ctx, room, attempt.join_token, out);
}

// The last stage, run with the transport connected: registers the player with the room service.
// The worker path returns true once the request is posted, and session_take_joins finishes it.
bool session_complete_room_join(FrameworkContext& ctx, const RoomInfo& room, const std::string& join_token,
                                std::string& out) {
  SessionState& s = ctx.session;
  if (!ctx.matchmaking) {
    RoomJoinRequest request;
    request.id = ++s.room_join_id;
    request.server_url = s.room_server_url;
    request.room_code = room.room_code;
    request.display_name = session_display_name(ctx);
    request.join_token = join_token;
    // Fallback for session_take_joins when the answer brings no room.
    s.room = room;
    s.room_join_in_flight = true;
    s.join_is_room = true;
    session_set_status(ctx, "Joining room " + room.room_code);
    out = s.status_text;
    room_worker_post_join_room(session_worker(ctx), std::move(request));
    return true;
  }
  std::string member_id, error;
  if (!ctx.matchmaking->join_room(s.room_server_url, room.room_code, session_display_name(ctx), join_token, member_id,
                                  error)) {
    // The transport is already connected, so a rejected registration has to leave it before
    // refusing.
    session_call_leave(ctx);
    set_join_state(ctx, JoinState::failed);
    return session_refuse(
        ctx, session_format_error("Cannot join room", error.empty() ? "room service rejected join" : error), out);
  }
  // The known room is adopted first and then replaced by a fresh one if the fetch works, so a
  // failed fetch still leaves a usable room.
  session_adopt_room(ctx, room);
  s.in_session = true;
  s.hosting = false;
  s.member_id = member_id;
  // A guest holds no host secret; one from an earlier hosted room must not linger.
  s.host_secret.clear();
  std::string fetch_error;
  if (std::optional<RoomInfo> current = session_fetch_room(ctx, fetch_error)) session_adopt_room(ctx, *current);
  session_reset_join(ctx);
  set_join_state(ctx, JoinState::connected);
  session_set_status(ctx, "Joined room " + room.room_code);
  s.next_heartbeat = ctx.total_time + 1.0;
  out = s.status_text;
  return true;
}

bool session_join_room_by_code(FrameworkContext& ctx, const std::string& code, std::string& out) {
  ctx.ensure_defaults();
  session_ensure_defaults(ctx);
  SessionState& s = ctx.session;
  if (!ctx.matchmaking) {
    RoomLookupRequest request;
    request.id = ++s.lookup_id;
    request.server_url = s.room_server_url;
    request.room_code = code;
    // Nothing is left yet: a running session stays until the lookup succeeds and session_join_room
    // has checked the room.
    s.lookup_code = code;
    s.lookup_in_flight = true;
    set_join_state(ctx, JoinState::resolving_room);
    session_set_status(ctx, "Resolving room " + code);
    out = s.status_text;
    room_worker_post_get_room(session_worker(ctx), std::move(request));
    return true;
  }
  RoomInfo room;
  std::string error;
  if (!ctx.matchmaking->get_room(s.room_server_url, code, room, error))
    return session_refuse(ctx, session_format_error("Cannot join room", error.empty() ? "room code not found" : error),
                          out);
  // Inline lookups go straight on, so out then carries the text of the join and not of the lookup.
  return session_join_room(ctx, room, out);
}

bool session_on_host_connected(FrameworkContext& ctx, const std::string& message) {
  ctx.ensure_defaults();
  SessionState& s = ctx.session;
  // A report that arrives after the join was dropped or finished changes nothing.
  if (!s.join_pending) return false;
  if (s.join_is_room) {
    // The registration is already posted; a second connect report must not post another.
    if (s.room_join_in_flight) return false;
    // Copies, because session_complete_room_join takes both by reference while it writes the
    // session they come from.
    const RoomInfo room = s.room;
    const std::string token = s.join_details[1];
    std::string text;
    // With the room worker, true here means that the registration is under way; the success toast
    // comes from session_take_joins.
    if (session_complete_room_join(ctx, room, token, text)) return true;
    menu_show_toast(ctx, text, kToastError);
    return false;
  }
  // A direct join needs no registration, so the session starts here. in_session is set after this
  // call because it clears the flag.
  leave_session_flags(ctx);
  s.in_session = true;
  session_reset_join(ctx);
  set_join_state(ctx, JoinState::connected);
  session_set_status(ctx, message.empty() ? "Joined direct " + s.endpoint : message);
  menu_show_toast(ctx, s.status_text, kToastSuccess);
  return true;
}

bool session_on_host_unreachable(FrameworkContext& ctx, const std::string& message) {
  ctx.ensure_defaults();
  SessionState& s = ctx.session;
  // Without a pending join the report is ignored, so a late failure cannot end a session that
  // already runs.
  if (!s.join_pending) return false;
  leave_session_flags(ctx);
  session_reset_join(ctx);
  set_join_state(ctx, JoinState::failed);
  // Set after the reset, so the error text is what the toast below shows.
  session_set_error(ctx, message.empty() ? "No server found" : message);
  menu_show_toast(ctx, s.status_text, kToastError);
  return true;
}

void session_take_room_lookups(FrameworkContext& ctx) {
  if (!ctx.room_worker) return;
  SessionState& s = ctx.session;
  for (RoomLookupResult& r : room_worker_take_room_lookups(*ctx.room_worker)) {
    // The answer has to match the newest id and still be awaited. If codes were entered twice as
    // lookups 7 and 8, the answer to 7 is skipped.
    if (r.id != s.lookup_id || !s.lookup_in_flight) continue;
    s.lookup_in_flight = false;
    if (r.ok) {
      std::string text;
      const bool joining = session_join_room(ctx, r.room, text);
      // Success is shown as information because the join usually has further stages to go; a
      // refusal shows its own text.
      menu_show_toast(ctx, text, joining ? kToastInfo : kToastError);
    } else {
      set_join_state(ctx, JoinState::failed);
      session_set_error(ctx,
                        session_format_error("Cannot join room", r.error.empty() ? "room code not found" : r.error));
      menu_show_toast(ctx, s.status_text, kToastError);
    }
  }
}

void session_take_join_attempts(FrameworkContext& ctx) {
  if (!ctx.room_worker) return;
  SessionState& s = ctx.session;
  for (RoomJoinAttemptResult& r : room_worker_take_join_attempts(*ctx.room_worker)) {
    if (r.id != s.attempt_id || !s.attempt_in_flight) continue;
    s.attempt_in_flight = false;
    if (r.ok) {
      // A copy, since session_continue_room_join takes it by reference and assigns s.room.
      const RoomInfo asked = s.room;
      std::string text;
      const bool ok = session_continue_room_join(ctx, asked, r.attempt, text);
      // A transport still connecting gives an information toast; otherwise the call has gone
      // through and the toast reports success.
      menu_show_toast(ctx, text, !ok ? kToastError : s.join_pending ? kToastInfo : kToastSuccess);
    } else {
      set_join_state(ctx, JoinState::failed);
      session_set_error(ctx, session_format_error("Cannot join room",
                                                  r.error.empty() ? "room service rejected join attempt" : r.error));
      menu_show_toast(ctx, s.status_text, kToastError);
    }
  }
}

void session_take_joins(FrameworkContext& ctx) {
  if (!ctx.room_worker) return;
  SessionState& s = ctx.session;
  for (RoomJoinResult& r : room_worker_take_joins(*ctx.room_worker)) {
    if (r.id != s.room_join_id || !s.room_join_in_flight) continue;
    s.room_join_in_flight = false;
    if (r.ok) {
      // The answer may confirm the membership without a room; the one stored when the request was
      // posted is used then.
      const RoomInfo room = r.room_ok ? r.room : s.room;
      session_adopt_room(ctx, room);
      s.in_session = true;
      s.hosting = false;
      s.member_id = r.member_id;
      // The same end state as the inline path in session_complete_room_join, so a change to one
      // belongs in the other.
      s.host_secret.clear();
      session_reset_join(ctx);
      set_join_state(ctx, JoinState::connected);
      session_set_status(ctx, "Joined room " + room.room_code);
      // The first heartbeat falls due one second of context time after joining.
      s.next_heartbeat = ctx.total_time + 1.0;
      menu_show_toast(ctx, s.status_text, kToastSuccess);
    } else {
      // The transport connected before this request was posted, so a rejected registration has to
      // leave it as well.
      session_call_leave(ctx);
      session_reset_join(ctx);
      s.join_is_room = false;
      set_join_state(ctx, JoinState::failed);
      session_set_error(
          ctx, session_format_error("Cannot join room", r.error.empty() ? "room service rejected join" : r.error));
      menu_show_toast(ctx, s.status_text, kToastError);
    }
  }
}

}  // namespace lumek
