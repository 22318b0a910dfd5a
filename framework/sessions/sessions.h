// The records the session code works on: the context's session state, rooms,
// members, connection candidates and the local session description, with
// their initial values, wire names and release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/core/local_player.h"

namespace lumek {

enum class JoinState : uint32_t {
  idle = 0, resolving_room, checking_compatibility, trying_loopback, trying_lan_direct,
  trying_public_direct, trying_nat_punch, trying_relay, trying_steam, connected, failed
};
enum class CandidateKind : uint32_t { loopback = 0, lan_direct, public_direct, nat_punch, relay, steam };

const char* join_state_name(uint32_t state);      // "idle" for anything unknown
const char* candidate_kind_name(uint32_t kind);   // "lan_direct" above 5
const char* authority_mode_name(uint32_t mode);   // 1 "dedicated_server", else "player_host"

struct ConnectionCandidate {
  uint32_t kind = 0;  // CandidateKind; wire "kind"
  int32_t priority = 0;
  std::string endpoint;
  std::string label;
  std::string token;
};

struct RoomMember {
  std::string member_id;
  std::string display_name;
  std::string client_label;
  int32_t last_seen_seconds_ago = 0;
  bool is_host = false;
};

struct SessionDescriptor {
  std::string game_version;
  std::string net_protocol;  // empty until the context's defaults fill it
  std::string session_phase = "lobby";
  uint32_t authority_mode = 0;
  std::string mod_hash;
  std::vector<std::string> required_mod_ids;
  int64_t content_revision = 1;
  bool allow_live_mod_reload = true;
  std::string realtime_endpoint;
  std::vector<ConnectionCandidate> connection_candidates;
  nlohmann::json game_config = nlohmann::json::object();
};

struct RoomInfo {
  std::string room_code;
  std::string session_name;
  std::string host_name;
  int32_t privacy = 0;
  int32_t max_players = 1;
  int32_t current_players = 0;
  SessionDescriptor session;
  std::vector<RoomMember> members;
};

struct SessionState {
  // The local players.
  std::string display_name;
  int32_t room_private = 0;
  int32_t max_players = 8;
  int32_t selected_player = 0;
  std::vector<LocalPlayer> local_players;

  std::string room_server_url;
  std::string host_address = "127.0.0.1";
  uint32_t port = 35355;
  std::string room_code;
  std::string member_id;
  std::string host_secret;
  std::string status_text;
  std::string room_error;
  std::string endpoint;
  std::string join_endpoint;
  std::string join_details[5];
  uint32_t join_state = 0;
  std::string join_transport;
  RoomInfo room;
  bool in_session = false;
  bool hosting = false;
  bool join_pending = false;
  bool join_is_room = false;
  bool heartbeat_in_flight = false;
  // Room requests in flight, each paired with the number of its last request.
  uint64_t heartbeat_id = 0;
  bool list_in_flight = false;
  uint64_t list_id = 0;
  bool lookup_in_flight = false;
  uint64_t lookup_id = 0;
  std::string lookup_code;
  bool create_in_flight = false;
  uint64_t create_id = 0;
  bool attempt_in_flight = false;
  uint64_t attempt_id = 0;
  bool room_join_in_flight = false;
  uint64_t room_join_id = 0;
  uint64_t leave_id = 0;
  bool kick_in_flight = false;
  uint64_t kick_id = 0;
  double next_heartbeat = 0.0;
  double next_room_list = 0.0;
  int32_t room_player_count = 0;
  std::vector<std::string> room_codes;
  std::vector<RoomInfo> rooms;
  std::vector<RoomMember> members;
  std::vector<RoomMember> remote_members;
  bool remote_players_reported = false;
  bool game_running = false;
  SessionDescriptor local_session;
};

// The room server, as the game may supply it. Only the operations the
// heartbeat uses exist so far; the room-server client adds the rest.
class IMatchmaking {
 public:
  virtual ~IMatchmaking() = default;
  virtual bool send_heartbeat(const std::string& server_url, const std::string& room_code,
                              const std::string& member_id, const std::string& display_name,
                              const std::string& host_secret, const RoomInfo* room, std::string& error) = 0;
};

// Background room requests. No request kinds exist yet; the handle only has
// to be owned and destroyed at shutdown.
struct RoomRequestWorker {
  bool stop = false;
};
void room_worker_destroy(RoomRequestWorker& worker);

const char* session_protocol_tag();

void room_info_init(RoomInfo& room);
void room_info_free(RoomInfo& room);
void room_infos_free(std::vector<RoomInfo>& rooms);
void session_descriptor_free(SessionDescriptor& descriptor);
void room_candidates_free(std::vector<ConnectionCandidate>& candidates);
void room_members_free(std::vector<RoomMember>& members);

}  // namespace lumek
