// The records the session code works on: the context's session state, rooms,
// members, connection candidates and the local session description, with
// their initial values, wire names and release.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/sessions/local_player.h"

namespace lumek {

enum class JoinState : uint32_t {
  idle = 0,
  resolving_room,
  checking_compatibility,
  trying_loopback,
  trying_lan_direct,
  trying_public_direct,
  trying_nat_punch,
  trying_relay,
  trying_steam,
  connected,
  failed
};
enum class CandidateKind : uint32_t { loopback = 0, lan_direct, public_direct, nat_punch, relay, steam };
enum class AuthorityMode : uint32_t { player_host = 0, dedicated_server };
enum class SessionCompatibility : uint32_t {
  compatible = 0,
  needs_content_reload,
  wrong_game_version,
  wrong_network_protocol
};

// Texts of static storage; unknown values give the fallback named.
const char* session_join_state_name(uint32_t state);     // "idle"
const char* candidate_kind_name(uint32_t kind);          // "lan_direct"
const char* authority_mode_name(uint32_t mode);          // "player_host"
const char* session_compatibility_name(uint32_t value);  // "Unknown"
// Exact, case-sensitive; anything else reads as the fallback above.
uint32_t parse_candidate_kind(const std::string& text);
uint32_t parse_authority_mode(const std::string& text);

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
  uint64_t content_revision = 1;
  bool allow_live_mod_reload = true;
  std::string realtime_endpoint;
  std::vector<ConnectionCandidate> connection_candidates;
  nlohmann::json game_config = nlohmann::json::object();

  bool is_in_game() const { return session_phase == "in_game"; }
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
  int32_t public_room = 0;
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

// The reply to creating a room; the host sends the secret back with its later requests.
struct RoomCreated {
  std::string room_code;
  std::string host_secret;
  std::string member_id;
};

// The reply to starting a join attempt: the server's texts, passed on to the
// game's transport untouched, and the room as the server now sees it.
struct JoinAttempt {
  std::string join_attempt_id;
  std::string join_token;
  std::string punch_secret;
  std::string relay_allocation_id;
  std::string relay_secret;
  RoomInfo room;
};

// The room server, as the game may supply it. Each call blocks until it has an
// answer; a failure replaces the error text, a success leaves it as it was.
class IMatchmaking {
 public:
  virtual ~IMatchmaking() = default;
  virtual bool create_room(const std::string& server_url, const RoomInfo& room, RoomCreated& out,
                           std::string& error) = 0;
  virtual bool join_room(const std::string& server_url, const std::string& room_code, const std::string& display_name,
                         const std::string& join_token, std::string& member_id, std::string& error) = 0;
  virtual bool begin_join_attempt(const std::string& server_url, const std::string& room_code,
                                  const std::string& display_name, JoinAttempt& out, std::string& error) = 0;
  virtual bool leave_room(const std::string& server_url, const std::string& room_code, const std::string& member_id,
                          const std::string& host_secret, std::string& error) = 0;
  // The host removing another member of its room.
  virtual bool remove_member(const std::string& server_url, const std::string& room_code,
                             const std::string& host_secret, const std::string& member_id, std::string& error) = 0;
  virtual bool send_heartbeat(const std::string& server_url, const std::string& room_code, const std::string& member_id,
                              const std::string& display_name, const std::string& host_secret, const RoomInfo* room,
                              std::string& error) = 0;
  virtual bool get_room(const std::string& server_url, const std::string& room_code, RoomInfo& out,
                        std::string& error) = 0;
  // Replaces `out` with the public rooms on an answer.
  virtual bool list_rooms(const std::string& server_url, std::vector<RoomInfo>& out, std::string& error) = 0;
};

const char* session_protocol_tag();

// Descriptors on the wire and against each other.
std::vector<std::string> normalize_mod_id_list(std::vector<std::string> ids);  // no empties, sorted, unique
nlohmann::json session_descriptor_to_json(const SessionDescriptor& descriptor);
// False, leaving the descriptor as it was, when the value is not an object. A
// member of the wrong type reads as that member's default.
bool session_descriptor_from_json(const nlohmann::json& value, SessionDescriptor& descriptor);
SessionCompatibility session_check_compatibility(const SessionDescriptor& room, const SessionDescriptor& local);
bool candidates_equal(const std::vector<ConnectionCandidate>& a, const std::vector<ConnectionCandidate>& b);
bool session_descriptor_equal(const SessionDescriptor& a, const SessionDescriptor& b);

// The candidate the framework dials itself: only loopback, LAN and public direct.
struct DirectTarget {
  ConnectionCandidate candidate;
  std::string host;
  uint16_t port = 0;
};
// Splits at the last ':'; the host is set even when the port is refused.
bool split_host_port(const std::string& endpoint, std::string& host, uint16_t& port);
uint32_t candidate_join_state(uint32_t kind);
// The room's candidates in trying order (stable by priority); a room listing
// none but with a realtime endpoint gets one "Direct UDP" candidate.
std::vector<ConnectionCandidate> collect_connection_candidates(const RoomInfo& room);
std::optional<DirectTarget> pick_direct_candidate(const RoomInfo& room);

void room_info_init(RoomInfo& room);
void room_info_free(RoomInfo& room);
void room_infos_free(std::vector<RoomInfo>& rooms);
void session_descriptor_free(SessionDescriptor& descriptor);
void room_candidates_free(std::vector<ConnectionCandidate>& candidates);
void room_members_free(std::vector<RoomMember>& members);

}  // namespace lumek
