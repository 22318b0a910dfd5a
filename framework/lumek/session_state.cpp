/*
 * Holds the shared groundwork of a session: default values, status and error text, clearing of
 * state, and conversion between the session and the RoomInfo exchanged with the room service. The
 * functions share the one ctx.session. Outgoing data is gathered by
 * session_build_room_description, which calls session_build_local_descriptor and through it the
 * game's player hooks. Incoming data for a room being entered is copied in by session_adopt_room.
 */
#include <cstdlib>

#include "framework/lumek/context.h"
#include "framework/lumek/session_upkeep.h"

namespace lumek {

namespace {
constexpr const char* kDefaultRoomServerUrl = "http://127.0.0.1:8788";
}

// Fills only empty fields, so it can run repeatedly without undoing earlier choices. The
// environment variable is read only while no server URL is set, and an empty value counts as
// unset.
void session_ensure_defaults(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  if (s.room_server_url.empty()) {
    const char* env = std::getenv("LUM_ROOM_SERVER_URL");
    s.room_server_url = env && *env ? env : kDefaultRoomServerUrl;
  }
  if (s.local_session.net_protocol.empty()) s.local_session.net_protocol = session_protocol_tag();
  if (s.local_session.session_phase.empty()) s.local_session.session_phase = "lobby";
}

void session_set_status(FrameworkContext& ctx, const std::string& text) {
  ctx.session.status_text = text;
  ctx.session.room_error.clear();
}

void session_set_error(FrameworkContext& ctx, const std::string& text) {
  ctx.session.status_text = text;
  ctx.session.room_error = text;
}

// The result is always false, so a caller can report the reason and leave in one return statement.
bool session_refuse(FrameworkContext& ctx, const std::string& text, std::string& out) {
  out = text;
  session_set_error(ctx, text);
  return false;
}

// "Cannot leave room" with detail "timeout" gives "Cannot leave room: timeout"; an empty detail
// adds no colon.
std::string session_format_error(const std::string& prefix, const std::string& detail) {
  return detail.empty() ? prefix : prefix + ": " + detail;
}

// Clears join, create and kick progress only. The room code, member list and host secret belong to
// session_clear_room, so leaving a room needs both.
void session_reset_join(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  s.join_pending = false;
  s.join_is_room = false;
  s.create_in_flight = false;
  s.lookup_in_flight = false;
  s.attempt_in_flight = false;
  s.room_join_in_flight = false;
  s.kick_in_flight = false;
  s.lookup_code.clear();
  s.join_endpoint.clear();
  for (std::string& t : s.join_details) t.clear();
  s.join_transport.clear();
  s.join_state = static_cast<uint32_t>(JoinState::idle);
  room_info_init(s.room);
}

void session_clear_room(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  s.room_code.clear();
  s.member_id.clear();
  s.host_secret.clear();
  s.room_player_count = 0;
  s.members.clear();
}

std::string session_display_name(FrameworkContext& ctx) {
  ctx.ensure_defaults();
  const UserProfile* p = ctx.player_user_profile(0);
  return p && !p->name.empty() ? p->name : "Player";
}

// Also writes the result back to s.local_session, so calling it changes the session.
SessionDescriptor session_build_local_descriptor(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  SessionDescriptor d = s.local_session;
  if (d.net_protocol.empty()) d.net_protocol = session_protocol_tag();
  if (d.session_phase.empty()) d.session_phase = "lobby";
  d.realtime_endpoint = s.endpoint;
  // The copied descriptor still holds the candidates stored by the previous call; without
  // clearing, each call would append the same ones again.
  d.connection_candidates.clear();
  if (!s.endpoint.empty())
    d.connection_candidates.push_back(
        {static_cast<uint32_t>(CandidateKind::lan_direct), 100, s.endpoint, "Direct UDP", ""});
  if (s.public_room == 1)
    d.connection_candidates.push_back({static_cast<uint32_t>(CandidateKind::nat_punch), 200, "", "NAT traversal", ""});
  const PlayerHooks& h = ctx.player_hooks;
  if (h.players_changed) h.players_changed(h.user_data, s);
  if (h.game_config) {
    nlohmann::json config;
    h.game_config(config, h.user_data, s);
    d.game_config = std::move(config);
  }
  s.local_session = d;
  return d;
}

RoomInfo session_build_room_description(FrameworkContext& ctx) {
  SessionState& s = ctx.session;
  RoomInfo r;
  r.room_code = s.room_code;
  r.session_name = s.display_name;
  r.host_name = session_display_name(ctx);
  r.privacy = s.public_room == 1 ? 1 : 0;
  r.max_players = s.max_players < 2 ? 1 : s.max_players;
  r.current_players = static_cast<int32_t>(s.local_players.size() + s.remote_members.size());
  r.session = session_build_local_descriptor(ctx);
  return r;
}

// Blocks the caller until the service answers. With no room code it returns nullopt and leaves
// error untouched, so an empty error alone does not mean a room was found.
std::optional<RoomInfo> session_fetch_room(FrameworkContext& ctx, std::string& error) {
  // Without a game-supplied service the built-in client asks, on this thread.
  static RoomServerMatchmaking built_in;
  SessionState& s = ctx.session;
  if (s.room_code.empty()) return std::nullopt;
  IMatchmaking& m = ctx.matchmaking ? *ctx.matchmaking : built_in;
  RoomInfo room;
  if (!m.get_room(s.room_server_url, s.room_code, room, error)) return std::nullopt;
  return room;
}

// Creates and starts the worker when it is first needed. The functions that collect replies test
// ctx.room_worker directly instead, so polling does not start one.
RoomRequestWorker& session_worker(FrameworkContext& ctx) {
  if (!ctx.room_worker) ctx.room_worker = std::make_unique<RoomRequestWorker>();
  if (!ctx.room_worker->shared) room_worker_start(*ctx.room_worker);
  return *ctx.room_worker;
}

// The transport's result is discarded, so a failing hook cannot stop a leave.
void session_call_leave(FrameworkContext& ctx) {
  const SessionHooks& h = ctx.session_hooks;
  if (!h.leave) return;
  TransportResult ignored;
  h.leave(ignored, h.leave_user_data, ctx.session);
}

void session_adopt_room(FrameworkContext& ctx, const RoomInfo& room) {
  SessionState& s = ctx.session;
  s.room_code = room.room_code;
  if (!room.session_name.empty()) s.display_name = room.session_name;
  s.max_players = room.max_players < 2 ? 1 : room.max_players;
  s.local_session = room.session;
  s.members = room.members;
  s.room_player_count = room.current_players < 0 ? 0 : room.current_players;
  s.endpoint = room.session.realtime_endpoint;
  // With no realtime endpoint, the first candidate that has an address is used. A NAT traversal
  // candidate as built above has an empty endpoint and is passed over.
  if (s.endpoint.empty()) {
    for (const ConnectionCandidate& c : collect_connection_candidates(room))
      if (!c.endpoint.empty()) {
        s.endpoint = c.endpoint;
        break;
      }
  }
}

}  // namespace lumek
