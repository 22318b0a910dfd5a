// The session operations on the framework context: the shared state
// operations, hosting, joining, leaving, kicking, the per-frame upkeep and the
// heartbeat. Each public operation takes an out text that receives its final
// status or error line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/sessions/room_server.h"
#include "framework/sessions/sessions.h"

namespace lumek {

struct FrameworkContext;

// Shared state operations.
// Fills the room server URL (LUM_ROOM_SERVER_URL, else the local default, read
// once) and the local descriptor's protocol tag and phase when empty.
void session_ensure_defaults(FrameworkContext& ctx);
void session_set_status(FrameworkContext& ctx, const std::string& text);  // clears the error line
void session_set_error(FrameworkContext& ctx, const std::string& text);   // status and error alike
std::string session_format_error(const std::string& prefix, const std::string& detail);
// Sets the error line to `text`, hands it back in `out` and returns false.
bool session_refuse(FrameworkContext& ctx, const std::string& text, std::string& out);
// Forgets every join in progress; leaves the session flags and the heartbeat alone.
void session_reset_join(FrameworkContext& ctx);
void session_clear_room(FrameworkContext& ctx);
// Local player 0's user profile name, "Player" without one.
std::string session_display_name(FrameworkContext& ctx);
// Also stored as the local descriptor.
SessionDescriptor session_build_local_descriptor(FrameworkContext& ctx);
RoomInfo session_build_room_description(FrameworkContext& ctx);
// The current room, asked on this thread of the installed matchmaking service
// or, without one, of the built-in room-server client; empty without a room
// code or when the call fails.
std::optional<RoomInfo> session_fetch_room(FrameworkContext& ctx, std::string& error);
// The room request worker, started on first use. Every room-server operation
// goes through it unless the game installed its own matchmaking service.
RoomRequestWorker& session_worker(FrameworkContext& ctx);
void session_adopt_room(FrameworkContext& ctx, const RoomInfo& room);
// The game's leave hook when set, to stop its transport; the result goes unread.
void session_call_leave(FrameworkContext& ctx);

// Hosting.
bool session_host_room(FrameworkContext& ctx, uint16_t port, std::string& out);
bool session_host_direct(FrameworkContext& ctx, uint16_t port, std::string& out);

// Joining.
bool session_prepare_join(FrameworkContext& ctx, std::string& out);
bool session_join_direct(FrameworkContext& ctx, const std::string& host, uint16_t port, std::string& out);
bool session_join_room(FrameworkContext& ctx, const RoomInfo& room, std::string& out);
bool session_join_room_by_code(FrameworkContext& ctx, const std::string& code, std::string& out);
bool session_check_room_compatible(FrameworkContext& ctx, const RoomInfo& room, std::string& out);
bool session_continue_room_join(FrameworkContext& ctx, const RoomInfo& asked, const JoinAttempt& attempt,
                                std::string& out);
bool session_complete_room_join(FrameworkContext& ctx, const RoomInfo& room, const std::string& join_token,
                                std::string& out);
// The game's transport reports on a pending join; false when none was pending
// (or, for a room, when registering in it failed).
bool session_on_host_connected(FrameworkContext& ctx, const std::string& message);
bool session_on_host_unreachable(FrameworkContext& ctx, const std::string& message);

// Leaving, losing the room, members.
// False only when an installed matchmaking service refused to let the room go.
bool session_leave(FrameworkContext& ctx, std::string& out);
void session_drop_room(FrameworkContext& ctx, const std::string& text);
// Stops the game's transport and ends the session on this side only: no
// request goes to the room server.
void session_leave_room_locally(FrameworkContext& ctx);
void session_on_remote_players(FrameworkContext& ctx, const std::vector<RoomMember>& players, bool announce);
void session_update_members(FrameworkContext& ctx, std::vector<RoomMember>& target,
                            const std::vector<RoomMember>& members, bool announce);
void session_announce_members(FrameworkContext& ctx, const std::vector<RoomMember>& members, const std::string& verb);
std::string session_member_joined_text(const RoomMember& member);
std::string session_member_left_text(const RoomMember& member);
void session_apply_room_update(FrameworkContext& ctx, const RoomInfo& room);
void session_heartbeat_failed(FrameworkContext& ctx, const std::string& error);

// Kicking.
const RoomMember* session_find_member(const std::vector<RoomMember>& members, const std::string& member_id);
std::string session_member_name(const RoomMember& member);  // display name, else id, else "Remote player"
bool session_kick_direct_player(FrameworkContext& ctx, const RoomMember& member, std::string& out);
// Only the public room's host; through the installed matchmaking service, or
// as a request to the worker whose result session_tick takes.
bool session_kick_room_member(FrameworkContext& ctx, const RoomMember& member, std::string& out);
void session_take_removals(FrameworkContext& ctx);

// The public room list. Refreshing takes the worker's finished list, then
// asks again at most every 2 seconds unless forced, never while a list is at
// the worker; false only when an installed service failed to list.
bool session_refresh_rooms(FrameworkContext& ctx, bool force, std::string& out);
void session_set_room_list(FrameworkContext& ctx, std::vector<RoomInfo> rooms);
void session_room_list_failed(FrameworkContext& ctx, const std::string& error);

// The worker's finished results, each kind by its own taker; results of an
// older request of their kind are dropped.
void session_take_created_rooms(FrameworkContext& ctx);
void session_take_room_lookups(FrameworkContext& ctx);
void session_take_join_attempts(FrameworkContext& ctx);
void session_take_joins(FrameworkContext& ctx);
void session_take_leaves(FrameworkContext& ctx);
void session_take_heartbeats(FrameworkContext& ctx);
void session_post_heartbeat(FrameworkContext& ctx);

// One frame of upkeep: takes the worker's results and keeps an online room's
// heartbeat going once a second.
void session_tick(FrameworkContext& ctx);
// Sends the heartbeat at once (then one tick), so the room server learns of a
// change without waiting for the next second.
void session_heartbeat_now(FrameworkContext& ctx);
// The heartbeat through the game's matchmaking service, on this thread.
void session_heartbeat_sync(FrameworkContext& ctx);

}  // namespace lumek
