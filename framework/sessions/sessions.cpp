/*
 * Translates the session enums to and from text and resets the room records. The name functions
 * index tables laid out in enum order, and candidate parsing searches the same names, so both
 * directions agree. Releasing goes top down: a room frees its members and session, and the session
 * frees its candidates.
 */
#include "framework/sessions/sessions.h"

namespace lumek {

const char* session_join_state_name(uint32_t state) {
  static const char* const kNames[] = {"idle",
                                       "resolving_room",
                                       "checking_compatibility",
                                       "trying_loopback",
                                       "trying_lan_direct",
                                       "trying_public_direct",
                                       "trying_nat_punch",
                                       "trying_relay",
                                       "trying_steam",
                                       "connected",
                                       "failed"};
  // The limit is the table's last index, so a new state needs both a table entry and a higher
  // limit.
  return state <= 10 ? kNames[state] : "idle";
}

const char* candidate_kind_name(uint32_t kind) {
  static const char* const kNames[] = {"loopback", "lan_direct", "public_direct", "nat_punch", "relay", "steam"};
  return kind <= 5 ? kNames[kind] : "lan_direct";
}

const char* authority_mode_name(uint32_t mode) { return mode == 1 ? "dedicated_server" : "player_host"; }

const char* session_compatibility_name(uint32_t value) {
  static const char* const kNames[] = {"Compatible", "Needs content reload", "Wrong game version",
                                       "Wrong network protocol"};
  return value <= 3 ? kNames[value] : "Unknown";
}

// Tries each kind's name in turn: "relay" matches at k = 4 and returns 4, while "Relay" matches
// nothing and returns 1, lan_direct.
uint32_t parse_candidate_kind(const std::string& text) {
  for (uint32_t k = 0; k <= 5; ++k)
    if (text == candidate_kind_name(k)) return k;
  return static_cast<uint32_t>(CandidateKind::lan_direct);
}

uint32_t parse_authority_mode(const std::string& text) {
  return static_cast<uint32_t>(text == "dedicated_server" ? AuthorityMode::dedicated_server
                                                          : AuthorityMode::player_host);
}

void room_info_init(RoomInfo& room) { room = RoomInfo{}; }

const char* session_protocol_tag() { return "lumek-sync-1"; }

// Empties texts and lists but leaves the numbers as they were; room_info_init is what restores the
// initial values.
void room_info_free(RoomInfo& room) {
  room_members_free(room.members);
  session_descriptor_free(room.session);
  room.room_code.clear();
  room.session_name.clear();
  room.host_name.clear();
}

void room_infos_free(std::vector<RoomInfo>& rooms) {
  for (auto it = rooms.rbegin(); it != rooms.rend(); ++it) room_info_free(*it);
  rooms.clear();
}

// The result differs from a fresh descriptor: game_config becomes JSON null instead of an empty
// object, session_phase is empty instead of "lobby", and content_revision keeps its value.
void session_descriptor_free(SessionDescriptor& d) {
  d.game_config = nlohmann::json();
  room_candidates_free(d.connection_candidates);
  d.realtime_endpoint.clear();
  d.required_mod_ids.clear();
  d.game_version.clear();
  d.net_protocol.clear();
  d.session_phase.clear();
  d.mod_hash.clear();
}

void room_candidates_free(std::vector<ConnectionCandidate>& candidates) { candidates.clear(); }
void room_members_free(std::vector<RoomMember>& members) { members.clear(); }

}  // namespace lumek
