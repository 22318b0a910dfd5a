/*
 * Removes players from a session and keeps the list of rooms current. A direct session asks the
 * transport's kick hook, while a room session asks the room service, either through
 * ctx.matchmaking on the calling thread or through the room worker. Worker requests carry an
 * increasing id; the reply is picked up later by session_take_removals or, for room lists, by the
 * next session_refresh_rooms call, and a reply whose id is not the newest is dropped. Outcomes
 * reach the user through the session's status text, with toasts for kicks.
 */
#include <algorithm>
#include <optional>

#include "framework/lumek/context.h"
#include "framework/menus/menus.h"
#include "framework/lumek/session_upkeep.h"

namespace lumek {

// Returns a pointer into the given vector, valid only until that vector is changed or reassigned.
// The first match wins, and nullptr means no entry has the id.
const RoomMember* session_find_member(const std::vector<RoomMember>& members, const std::string& member_id) {
  for (const RoomMember& m : members)
    if (m.member_id == member_id) return &m;
  return nullptr;
}

std::string session_member_name(const RoomMember& member) {
  if (!member.display_name.empty()) return member.display_name;
  if (!member.member_id.empty()) return member.member_id;
  return "Remote player";
}

bool session_kick_direct_player(FrameworkContext& ctx, const RoomMember& chosen, std::string& out) {
  // The caller usually passes an entry of the remote member list, which the
  // kick hook may replace (a transport reporting its players at once).
  const RoomMember member = chosen;
  ctx.ensure_defaults();
  session_ensure_defaults(ctx);
  SessionState& s = ctx.session;
  if (!s.in_session || !s.hosting) return session_refuse(ctx, "Only the host can kick direct players", out);
  if (member.member_id.empty() || member.member_id == s.member_id || member.is_host)
    return session_refuse(ctx, "Cannot kick that player", out);
  const SessionHooks& h = ctx.session_hooks;
  if (!h.kick) return session_refuse(ctx, "Direct kick is not available for this game", out);
  TransportResult r;
  h.kick(r, h.kick_user_data, s, member);
  if (!r.ok) return session_refuse(ctx, r.message.empty() ? "Cannot kick player" : r.message, out);
  out = r.message.empty() ? "Kicked " + session_member_name(member) : r.message;
  session_set_status(ctx, out);
  menu_toast(ctx, out);
  return true;
}

bool session_kick_room_member(FrameworkContext& ctx, const RoomMember& chosen, std::string& out) {
  const RoomMember member = chosen;  // may be an entry of the list the removal replaces
  ctx.ensure_defaults();
  session_ensure_defaults(ctx);
  SessionState& s = ctx.session;
  if (!s.in_session || s.room_code.empty() || !s.hosting || s.host_secret.empty())
    return session_refuse(ctx, "Only the public room host can kick players", out);
  if (member.member_id.empty() || member.member_id == s.member_id)
    return session_refuse(ctx, "Cannot kick that player", out);
  // The name comes from the session's own list when the id is there, otherwise the id itself is
  // shown. It is copied now because listed points into s.members, which the update below replaces.
  const RoomMember* listed = session_find_member(s.members, member.member_id);
  const std::string name = listed ? session_member_name(*listed) : member.member_id;
  // Without a matchmaking object the removal is only queued: returning true with "Removing ..."
  // means the request was posted, and session_take_removals reports the outcome later.
  if (!ctx.matchmaking) {
    RoomKickRequest request;
    request.id = ++s.kick_id;
    request.server_url = s.room_server_url;
    request.room_code = s.room_code;
    request.host_secret = s.host_secret;
    request.member_id = member.member_id;
    request.display_name = name;
    s.kick_in_flight = true;
    out = "Removing " + name;
    session_set_status(ctx, out);
    room_worker_post_remove_member(session_worker(ctx), std::move(request));
    return true;
  }
  std::string error;
  if (!ctx.matchmaking->remove_member(s.room_server_url, s.room_code, s.host_secret, member.member_id, error))
    return session_refuse(
        ctx, session_format_error("Cannot kick player", error.empty() ? "room service rejected removal" : error), out);
  std::string fetch_error;
  // The removal has already succeeded here, so a failed fetch just leaves the old list and count
  // in place. List changes are not announced, since the kick gets its own toast.
  if (std::optional<RoomInfo> room = session_fetch_room(ctx, fetch_error)) {
    s.room_player_count = std::max(room->current_players, 0);
    session_update_members(ctx, s.members, room->members, false);
  }
  out = "Kicked " + name;
  session_set_status(ctx, out);
  menu_toast(ctx, out);
  return true;
}

// room_codes is rebuilt in the order of rooms, so index i in one belongs to index i in the other.
// Both must change together.
void session_set_room_list(FrameworkContext& ctx, std::vector<RoomInfo> rooms) {
  SessionState& s = ctx.session;
  s.rooms = std::move(rooms);
  s.room_codes.clear();
  for (const RoomInfo& r : s.rooms) s.room_codes.push_back(r.room_code);
  session_set_status(ctx, std::to_string(s.rooms.size()) + " rooms visible");
}

// Leaves rooms and room_codes as they were, so the last good list stays available beside the
// error.
void session_room_list_failed(FrameworkContext& ctx, const std::string& error) {
  session_set_error(ctx, session_format_error("Cannot refresh rooms", error.empty() ? "failed to list rooms" : error));
}

void session_take_removals(FrameworkContext& ctx) {
  if (!ctx.room_worker) return;
  SessionState& s = ctx.session;
  for (RoomKickResult& r : room_worker_take_removals(*ctx.room_worker)) {
    // With kick_id at 5, a reply carrying id 4 is skipped and leaves kick_in_flight set, because
    // kick 5 is still awaited.
    if (r.id != s.kick_id) continue;
    s.kick_in_flight = false;
    if (r.ok) {
      if (r.room_ok) {
        s.room_player_count = std::max(r.room.current_players, 0);
        s.members = r.room.members;
      }
      session_set_status(ctx, "Kicked " + r.display_name);
      menu_toast(ctx, s.status_text);
    } else {
      session_set_error(
          ctx, session_format_error("Cannot kick player", r.error.empty() ? "room service rejected removal" : r.error));
      menu_show_toast(ctx, s.status_text, kToastError);
    }
  }
}

bool session_refresh_rooms(FrameworkContext& ctx, bool force, std::string& out) {
  ctx.ensure_defaults();
  session_ensure_defaults(ctx);
  SessionState& s = ctx.session;
  // Finished replies are taken first because they clear list_in_flight; otherwise the check below
  // would treat an answered request as still pending.
  if (ctx.room_worker) {
    for (RoomListResult& r : room_worker_take_room_lists(*ctx.room_worker)) {
      if (r.id != s.list_id) continue;
      s.list_in_flight = false;
      if (r.ok)
        session_set_room_list(ctx, std::move(r.rooms));
      else
        session_room_list_failed(ctx, r.error);
    }
  }
  // force skips the wait but not a request in flight. After a refresh at total_time 10.0, unforced
  // calls before 12.0 just return the current status text.
  if ((!force && s.next_room_list > ctx.total_time) || s.list_in_flight) {
    out = s.status_text;
    return true;
  }
  if (!ctx.matchmaking) {
    RoomListRequest request;
    request.id = ++s.list_id;
    request.server_url = s.room_server_url;
    s.list_in_flight = true;
    s.next_room_list = ctx.total_time + 2.0;
    session_set_status(ctx, "Refreshing rooms...");
    out = s.status_text;
    room_worker_post_list_rooms(session_worker(ctx), std::move(request));
    return true;
  }
  std::vector<RoomInfo> rooms;
  std::string error;
  const bool ok = ctx.matchmaking->list_rooms(s.room_server_url, rooms, error);
  if (ok) {
    session_set_room_list(ctx, std::move(rooms));
    s.next_room_list = ctx.total_time + 2.0;
  } else {
    session_room_list_failed(ctx, error);
  }
  out = s.status_text;
  return ok;
}

}  // namespace lumek
