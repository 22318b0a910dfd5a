/*
 * Chooses where to connect for a room. The room's candidates are copied and put in priority order,
 * and the first one of a direct kind whose endpoint splits into a host and a usable port becomes
 * the target.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "framework/sessions/sessions.h"

namespace lumek {

// The last colon separates the port, so "::1:7777" gives host "::1" and port 7777. The host is
// written before the port is checked and may have changed when this returns false.
bool split_host_port(const std::string& endpoint, std::string& host, uint16_t& port) {
  const size_t colon = endpoint.rfind(':');
  if (colon == std::string::npos || colon + 1 == endpoint.size()) return false;
  host = endpoint.substr(0, colon);
  if (host.empty()) return false;
  // As the standard conversion reads it: leading blanks and a sign, digits up to the first other character.
  const std::string digits = endpoint.substr(colon + 1);
  const char* begin = digits.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  if (value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// Kinds 0 to 5 become join states 3 to 8 by offset, so both enumerations must keep matching order.
uint32_t candidate_join_state(uint32_t kind) {
  return kind <= 5 ? kind + 3 : static_cast<uint32_t>(JoinState::trying_lan_direct);
}

std::vector<ConnectionCandidate> collect_connection_candidates(const RoomInfo& room) {
  std::vector<ConnectionCandidate> out = room.session.connection_candidates;
  if (out.empty() && !room.session.realtime_endpoint.empty())
    out.push_back(
        {static_cast<uint32_t>(CandidateKind::lan_direct), 100, room.session.realtime_endpoint, "Direct UDP", ""});
  // Lowest priority number first; the stable sort keeps equal priorities in the room's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const ConnectionCandidate& a, const ConnectionCandidate& b) { return a.priority < b.priority; });
  return out;
}

std::optional<DirectTarget> pick_direct_candidate(const RoomInfo& room) {
  for (const ConnectionCandidate& c : collect_connection_candidates(room)) {
    if (c.kind > static_cast<uint32_t>(CandidateKind::public_direct)) continue;
    // A fresh target for each candidate, so a host left by a failed split is never returned.
    DirectTarget t;
    if (!split_host_port(c.endpoint, t.host, t.port)) continue;
    t.candidate = c;
    return t;
  }
  return std::nullopt;
}

}  // namespace lumek
