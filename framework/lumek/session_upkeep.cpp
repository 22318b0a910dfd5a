/*
 * Keeps a running session in step with the room service and the transport, and tears it down on
 * leaving. session_tick drives the room side: it collects worker replies, then sends a heartbeat
 * when one is due, synchronously if ctx.matchmaking is set and through the worker otherwise. A
 * successful heartbeat can bring back the room, which session_apply_room_update copies into the
 * session unless it shows that this client was removed. Player changes from the room or the
 * transport pass through session_update_members, which can toast the differences before it
 * replaces the list.
 */
#include "framework/lumek/session_upkeep.h"

#include "framework/lumek/context.h"
#include "framework/menus/menus.h"

namespace lumek {

namespace {

bool has_member(const std::vector<RoomMember>& members, const std::string& id) {
  return session_find_member(members, id) != nullptr;
}

}  // namespace

void session_heartbeat_failed(FrameworkContext& ctx, const std::string& error) {
  SessionState& s = ctx.session;
  // The match is on the wording of the error, so a change in that wording would turn a removal
  // into an ordinary heartbeat error. Other failures, and any failure while hosting, keep the
  // session and set only room_error.
  if (!s.hosting && error.find("member not found") != std::string::npos) {
    session_drop_room(ctx, "Removed from online room");
    s.next_heartbeat = ctx.total_time + 1.0;
    return;
  }
  s.room_error = error.empty() ? "Room heartbeat failed" : error;
}

void session_apply_room_update(FrameworkContext& ctx, const RoomInfo& room) {
  SessionState& s = ctx.session;
  // Absence from the list counts as removal only once this client has a member id to look for, and
  // never for the host.
  if (!s.hosting && !s.member_id.empty() && !has_member(room.members, s.member_id)) {
    session_drop_room(ctx, "Removed from online room");
    s.next_heartbeat = ctx.total_time + 1.0;
    return;
  }
  s.max_players = room.max_players < 2 ? 1 : room.max_players;
  s.local_session = room.session;
  s.endpoint = room.session.realtime_endpoint;
  s.room_player_count = room.current_players < 1 ? 0 : room.current_players;
  // Once the transport has reported players through session_on_remote_players, announcements are
  // left to those reports; announcing here too could toast the same arrival twice.
  session_update_members(ctx, s.members, room.members, !s.remote_players_reported);
}

void session_heartbeat_sync(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  const RoomInfo description = session_build_room_description(ctx);
  std::string error;
  if (ctx.matchmaking->send_heartbeat(s.room_server_url, s.room_code, s.member_id, session_display_name(ctx),
                                      s.host_secret, s.hosting ? &description : nullptr, error)) {
    s.room_error.clear();
    std::string fetch_error;
    if (std::optional<RoomInfo> room = session_fetch_room(ctx, fetch_error))
      session_apply_room_update(ctx, *room);
    else if (!fetch_error.empty())
      s.room_error = fetch_error;
  } else {
    session_heartbeat_failed(ctx, error);
  }
  s.next_heartbeat = ctx.total_time + 1.0;
}

void session_post_heartbeat(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  // Built for a joined client too, so the player hooks run and local_session is rewritten in both
  // roles; only the host's request carries the result.
  RoomInfo description = session_build_room_description(ctx);
  RoomHeartbeatRequest request;
  request.id = ++s.heartbeat_id;
  request.server_url = s.room_server_url;
  request.room_code = s.room_code;
  request.member_id = s.member_id;
  request.display_name = session_display_name(ctx);
  request.host_secret = s.host_secret;
  if (s.hosting) request.room = std::move(description);
  s.heartbeat_in_flight = true;
  s.next_heartbeat = ctx.total_time + 1.0;
  room_worker_post_heartbeat(session_worker(ctx), std::move(request));
}

void session_take_heartbeats(FrameworkContext& ctx) {
  if (!ctx.room_worker) return;
  SessionState& s = ctx.session;
  for (RoomHeartbeatResult& r : room_worker_take_heartbeats(*ctx.room_worker)) {
    if (r.id != s.heartbeat_id) continue;
    s.heartbeat_in_flight = false;
    // The reply may arrive after the room was left, or an earlier reply in this loop may have
    // dropped it. Applying it would put endpoint and members back into a session that has ended.
    if (!s.in_session || s.room_code.empty()) continue;
    if (!r.ok) {
      session_heartbeat_failed(ctx, r.error);
      continue;
    }
    s.room_error.clear();
    if (r.room_ok)
      session_apply_room_update(ctx, r.room);
    else if (!r.error.empty())
      s.room_error = r.error;
  }
}

void session_take_leaves(FrameworkContext& ctx) {
  if (!ctx.room_worker) return;
  SessionState& s = ctx.session;
  for (RoomLeaveResult& r : room_worker_take_leaves(*ctx.room_worker)) {
    // Only a failure of the newest leave is shown. It goes to room_error and a toast, while
    // status_text keeps its current message.
    if (r.id != s.leave_id || r.ok) continue;
    s.room_error = session_format_error("Room leave cleanup failed", r.error);
    menu_show_toast(ctx, s.room_error, kToastWarning);
  }
}

// Replies are taken before the heartbeat check because they can clear heartbeat_in_flight or end
// the session. A new heartbeat needs both its time reached and no earlier one pending.
void session_tick(FrameworkContext& ctx) {
  session_ensure_defaults(ctx);
  session_take_created_rooms(ctx);
  session_take_room_lookups(ctx);
  session_take_join_attempts(ctx);
  session_take_joins(ctx);
  session_take_leaves(ctx);
  session_take_removals(ctx);
  session_take_heartbeats(ctx);
  SessionState& s = ctx.session;
  if (s.in_session && !s.room_code.empty()) {
    if (s.next_heartbeat > ctx.total_time || s.heartbeat_in_flight) return;
    if (ctx.matchmaking)
      session_heartbeat_sync(ctx);
    else
      session_post_heartbeat(ctx);
    return;
  }
  // Outside a room no reply is awaited, so a leftover flag must not hold back the first heartbeat
  // of the next room.
  s.heartbeat_in_flight = false;
}

// Clearing the in-flight flag lets a second worker request go out beside a pending one. The new
// request takes a higher id, so a late reply to the older one is ignored.
void session_heartbeat_now(FrameworkContext& ctx) {
  ctx.session.next_heartbeat = 0.0;
  if (!ctx.matchmaking) ctx.session.heartbeat_in_flight = false;
  session_tick(ctx);
}

// The hook runs before any field is cleared, so it still sees the room code, member id and role of
// the session being left.
void session_leave_room_locally(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  session_call_leave(ctx);
  s.in_session = false;
  s.hosting = false;
  session_clear_room(ctx);
  s.remote_members.clear();
  s.remote_players_reported = false;
}

void session_drop_room(FrameworkContext& ctx, const std::string& text) {
  session_leave_room_locally(ctx);
  session_set_status(ctx, text);
  menu_toast(ctx, text);
}

// Having nothing to leave counts as success. If ctx.matchmaking rejects the leave, false is
// returned and the session stays as it was, so the caller can try again.
bool session_leave(FrameworkContext& ctx, std::string& out) {
  ctx.ensure_defaults();
  session_ensure_defaults(ctx);
  SessionState& s = ctx.session;
  if (!s.in_session) {
    s.status_text = "Not in an online session";
    out = s.status_text;
    return true;
  }
  if (!s.room_code.empty()) {
    std::string error;
    if (!ctx.matchmaking) {
      // The leave goes on without waiting; a failure shows as a clean-up warning.
      RoomLeaveRequest request;
      // The request copies the room code, member id and secret here because
      // session_leave_room_locally clears them right after posting.
      request.id = ++s.leave_id;
      request.server_url = s.room_server_url;
      request.room_code = s.room_code;
      request.member_id = s.member_id;
      request.host_secret = s.host_secret;
      room_worker_post_leave_room(session_worker(ctx), std::move(request));
    } else if (!ctx.matchmaking->leave_room(s.room_server_url, s.room_code, s.member_id, s.host_secret, error)) {
      out = session_format_error("Cannot leave room", error.empty() ? "room service rejected leave" : error);
      session_set_error(ctx, out);
      return false;
    }
    session_leave_room_locally(ctx);
    session_reset_join(ctx);
    session_set_status(ctx, "Left online room");
  } else {
    session_call_leave(ctx);
    s.in_session = false;
    s.hosting = false;
    s.member_id.clear();
    s.host_secret.clear();
    s.room_player_count = 0;
    s.members.clear();
    s.remote_members.clear();
    s.remote_players_reported = false;
    session_reset_join(ctx);
    session_set_status(ctx, "Left direct session");
  }
  out = s.status_text;
  return true;
}

void session_on_remote_players(FrameworkContext& ctx, const std::vector<RoomMember>& players, bool announce) {
  ctx.ensure_defaults();
  SessionState& s = ctx.session;
  // A room this client only joined has the server's member list instead.
  if (!s.in_session || (!s.room_code.empty() && !s.hosting)) return;
  // From here on, room heartbeats stop announcing member changes until the session is left.
  s.remote_players_reported = true;
  session_update_members(ctx, s.remote_members, players, announce);
  s.room_player_count = static_cast<int32_t>(s.local_players.size() + s.remote_members.size());
}

// Members are compared by id, so a changed name alone is not announced. Entries with an empty id
// are stored but not announced. Both differences must be worked out before target is overwritten.
void session_update_members(FrameworkContext& ctx, std::vector<RoomMember>& target,
                            const std::vector<RoomMember>& members, bool announce) {
  if (announce) {
    std::vector<RoomMember> joined, left;
    for (const RoomMember& m : members)
      if (!m.member_id.empty() && !has_member(target, m.member_id)) joined.push_back(m);
    for (const RoomMember& m : target)
      if (!m.member_id.empty() && !has_member(members, m.member_id)) left.push_back(m);
    session_announce_members(ctx, joined, "joined");
    session_announce_members(ctx, left, "left");
  }
  if (&target != &members) target = members;
}

// Members sharing a client label are merged into one toast at the position of the first. Labels A,
// B, A give "2 players joined from client A" and then a single notice for B. Members without a
// label are announced one by one.
void session_announce_members(FrameworkContext& ctx, const std::vector<RoomMember>& members, const std::string& verb) {
  std::vector<bool> done(members.size(), false);
  for (size_t i = 0; i < members.size(); ++i) {
    if (done[i]) continue;
    done[i] = true;
    const RoomMember& m = members[i];
    size_t group = 1;
    if (!m.client_label.empty())
      for (size_t j = i + 1; j < members.size(); ++j)
        if (!done[j] && members[j].client_label == m.client_label) {
          done[j] = true;
          ++group;
        }
    // For a lone player, a verb other than "joined" produces the "left" text.
    if (group > 1)
      menu_toast(ctx, std::to_string(group) + " players " + verb + " from client " + m.client_label);
    else
      menu_toast(ctx, verb == "joined" ? session_member_joined_text(m) : session_member_left_text(m));
  }
}

namespace {
// verb must bring its own leading space: " joined" for a member with no name or id and the label A
// gives "Remote player joined from client A".
std::string member_notice(const RoomMember& m, const char* verb) {
  std::string text = session_member_name(m) + verb;
  if (!m.client_label.empty()) text += " from client " + m.client_label;
  return text;
}
}  // namespace

std::string session_member_joined_text(const RoomMember& member) { return member_notice(member, " joined"); }
std::string session_member_left_text(const RoomMember& member) { return member_notice(member, " left"); }

}  // namespace lumek
