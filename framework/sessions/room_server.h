// The room server's wire protocol: plain HTTP/1.1 with compact JSON bodies,
// one blocking request per operation, and the room request worker that runs
// those operations on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/sessions/sessions.h"

namespace lumek {

struct RoomServerAddress {
  std::string host;
  int32_t port = 80;
};

// The health probe's answer.
struct RoomServerCapabilities {
  bool ok = false;
  bool room_directory_enabled = false;
  std::string room_directory_protocol;
  bool punch_enabled = false;
  std::string punch_host;
  int32_t punch_port = 0;
  std::string punch_protocol;
  bool relay_enabled = false;
  std::string relay_host;
  int32_t relay_port = 0;
  std::string relay_protocol;
};

// Only "http://host[:port]"; anything after the first '/' is dropped.
bool parse_server_url(const std::string& url, RoomServerAddress& out, std::string& error);
// Without white space, letters upper-cased.
std::string normalize_room_code(std::string code);
// The normalized code as one path segment: every byte but letters, digits,
// '-' and '_' percent-encoded, so no code can name another resource.
std::string room_code_path_segment(const std::string& code);
// "/rooms/" + the code's segment + suffix.
std::string room_path(const std::string& code, const char* suffix);

// A value when the server answered: a 2xx status with a JSON body. Otherwise
// the error text says why.
std::optional<nlohmann::json> room_server_get(const std::string& url, const std::string& path, std::string& error);
std::optional<nlohmann::json> room_server_post(const std::string& url, const std::string& path,
                                               const nlohmann::json& body, std::string& error);

nlohmann::json write_room_description(const RoomInfo& room);
// False, leaving the record as it was, when the value is not an object.
// Members of the wrong type read as their defaults.
bool read_room_info(const nlohmann::json& value, RoomInfo& out);
bool probe_room_server(const std::string& url, RoomServerCapabilities& out, std::string& error);

// How each operation reads its reply. A member of the wrong JSON type fails
// with the JSON library's message; none of them throws.
bool read_create_reply(const nlohmann::json& reply, RoomCreated& out, std::string& error);
bool read_join_reply(const nlohmann::json& reply, std::string& member_id, std::string& error);
bool read_join_attempt_reply(const nlohmann::json& reply, JoinAttempt& out, std::string& error);
bool read_get_room_reply(const nlohmann::json& reply, RoomInfo& out, std::string& error);
bool read_list_reply(const nlohmann::json& reply, std::vector<RoomInfo>& out, std::string& error);
bool read_health_reply(const nlohmann::json& reply, RoomServerCapabilities& out, std::string& error);

// The built-in room-server client. It keeps no state: every call parses its
// URL and makes its own HTTP client, so one instance serves any thread.
class RoomServerMatchmaking : public IMatchmaking {
 public:
  ~RoomServerMatchmaking() override = default;
  bool create_room(const std::string& server_url, const RoomInfo& room, RoomCreated& out, std::string& error) override;
  bool join_room(const std::string& server_url, const std::string& room_code, const std::string& display_name,
                 const std::string& join_token, std::string& member_id, std::string& error) override;
  bool begin_join_attempt(const std::string& server_url, const std::string& room_code, const std::string& display_name,
                          JoinAttempt& out, std::string& error) override;
  bool leave_room(const std::string& server_url, const std::string& room_code, const std::string& member_id,
                  const std::string& host_secret, std::string& error) override;
  bool remove_member(const std::string& server_url, const std::string& room_code, const std::string& host_secret,
                     const std::string& member_id, std::string& error) override;
  bool send_heartbeat(const std::string& server_url, const std::string& room_code, const std::string& member_id,
                      const std::string& display_name, const std::string& host_secret, const RoomInfo* room,
                      std::string& error) override;
  bool get_room(const std::string& server_url, const std::string& room_code, RoomInfo& out,
                std::string& error) override;
  bool list_rooms(const std::string& server_url, std::vector<RoomInfo>& out, std::string& error) override;
};

// ---- The room request worker ----

enum class RoomRequestKind : int32_t {
  heartbeat = 0,
  list_rooms,
  get_room,
  create_room,
  join_attempt,
  join_room,
  leave_room,
  remove_member
};

struct RoomHeartbeatRequest {
  uint64_t id = 0;
  std::string server_url, room_code, member_id, display_name, host_secret;
  std::optional<RoomInfo> room;  // present when the heartbeat republishes the description
};
struct RoomListRequest {
  uint64_t id = 0;
  std::string server_url;
};
struct RoomLookupRequest {
  uint64_t id = 0;
  std::string server_url, room_code;
};
struct RoomCreateRequest {
  uint64_t id = 0;
  std::string server_url;
  RoomInfo room;
};
struct RoomJoinAttemptRequest {
  uint64_t id = 0;
  std::string server_url, room_code, display_name;
};
struct RoomJoinRequest {
  uint64_t id = 0;
  std::string server_url, room_code, display_name, join_token;
};
struct RoomLeaveRequest {
  uint64_t id = 0;
  std::string server_url, room_code, member_id, host_secret;
};
struct RoomKickRequest {
  uint64_t id = 0;
  std::string server_url, room_code, host_secret, member_id, display_name;
};

struct RoomHeartbeatResult {
  uint64_t id = 0;
  bool ok = false;
  std::string error;
  bool room_ok = false;
  RoomInfo room;
};
struct RoomListResult {
  uint64_t id = 0;
  bool ok = false;
  std::string error;
  std::vector<RoomInfo> rooms;
};
struct RoomLookupResult {
  uint64_t id = 0;
  bool ok = false;
  std::string error;
  RoomInfo room;
};
struct RoomCreateResult {
  uint64_t id = 0;
  bool ok = false;
  std::string error;
  RoomCreated created;
  bool room_ok = false;
  RoomInfo room;
};
struct RoomJoinAttemptResult {
  uint64_t id = 0;
  bool ok = false;
  std::string error;
  JoinAttempt attempt;
};
struct RoomJoinResult {
  uint64_t id = 0;
  bool ok = false;
  std::string error;
  std::string member_id;
  bool room_ok = false;
  RoomInfo room;
};
struct RoomLeaveResult {
  uint64_t id = 0;
  bool ok = false;
  std::string error;
};
struct RoomKickResult {
  uint64_t id = 0;
  bool ok = false;
  std::string error;
  std::string display_name;
  bool room_ok = false;
  RoomInfo room;
};

// One queued request: its kind and the record of that kind. Only that one
// record is made, so posting stays a few string moves.
struct RoomRequest {
  RoomRequestKind kind = RoomRequestKind::heartbeat;
  std::variant<RoomHeartbeatRequest, RoomListRequest, RoomLookupRequest, RoomCreateRequest, RoomJoinAttemptRequest,
               RoomJoinRequest, RoomLeaveRequest, RoomKickRequest>
      record;
};

struct RoomWorkerShared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<RoomRequest> queue;
  std::vector<RoomHeartbeatResult> heartbeats;
  std::vector<RoomListResult> room_lists;
  std::vector<RoomLookupResult> room_lookups;
  std::vector<RoomCreateResult> created_rooms;
  std::vector<RoomJoinAttemptResult> join_attempts;
  std::vector<RoomJoinResult> joins;
  std::vector<RoomLeaveResult> leaves;
  std::vector<RoomKickResult> removals;
  bool stop = false;
  std::thread thread;
  RoomServerMatchmaking matchmaking;  // used by the worker thread only
};

// One background thread running room requests oldest first; the main thread
// posts and takes, and never waits for the network.
struct RoomRequestWorker {
  std::unique_ptr<RoomWorkerShared> shared;  // none before start and after destroy
};

// Throws what the standard thread facility throws when no thread can start.
void room_worker_start(RoomRequestWorker& worker);
// Joins the thread after the running request; queued ones are dropped.
void room_worker_stop(RoomRequestWorker& worker);
void room_worker_destroy(RoomRequestWorker& worker);

void room_worker_post_heartbeat(RoomRequestWorker& worker, RoomHeartbeatRequest request);
void room_worker_post_list_rooms(RoomRequestWorker& worker, RoomListRequest request);
void room_worker_post_get_room(RoomRequestWorker& worker, RoomLookupRequest request);
void room_worker_post_create_room(RoomRequestWorker& worker, RoomCreateRequest request);
void room_worker_post_join_attempt(RoomRequestWorker& worker, RoomJoinAttemptRequest request);
void room_worker_post_join_room(RoomRequestWorker& worker, RoomJoinRequest request);
void room_worker_post_leave_room(RoomRequestWorker& worker, RoomLeaveRequest request);
void room_worker_post_remove_member(RoomRequestWorker& worker, RoomKickRequest request);

std::vector<RoomHeartbeatResult> room_worker_take_heartbeats(RoomRequestWorker& worker);
std::vector<RoomListResult> room_worker_take_room_lists(RoomRequestWorker& worker);
std::vector<RoomLookupResult> room_worker_take_room_lookups(RoomRequestWorker& worker);
std::vector<RoomCreateResult> room_worker_take_created_rooms(RoomRequestWorker& worker);
std::vector<RoomJoinAttemptResult> room_worker_take_join_attempts(RoomRequestWorker& worker);
std::vector<RoomJoinResult> room_worker_take_joins(RoomRequestWorker& worker);
std::vector<RoomLeaveResult> room_worker_take_leaves(RoomRequestWorker& worker);
std::vector<RoomKickResult> room_worker_take_removals(RoomRequestWorker& worker);

}  // namespace lumek
