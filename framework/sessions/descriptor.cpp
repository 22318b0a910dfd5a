/*
 * Converts session descriptors to and from JSON and compares them. Reading is tolerant: the read
 * helpers replace a missing or wrongly typed member with a fallback, so
 * session_descriptor_from_json refuses only a value that is not an object. Writing fills in an
 * empty protocol tag and normalizes the mod list. The same normalization runs again in the
 * compatibility and equality checks, so the order and repetition of mod ids never count as a
 * difference.
 */
#include <algorithm>
#include <cmath>

#include "framework/sessions/sessions.h"

namespace lumek {

namespace {

using nlohmann::json;

// A member of the expected type, or the fallback: wrong types never throw.
std::string read_text(const json& o, const char* key, const std::string& fallback) {
  // On a value that is not an object the library's find returns end(), so the fallback applies
  // there too.
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool read_bool(const json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Fractions are cut toward zero, so 12.9 reads as 12. A number outside the 32-bit range gives the
// fallback instead of a clamped value.
int32_t read_int(const json& o, const char* key, int32_t fallback) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return fallback;
  if (it->is_number_float()) {
    double v = it->get<double>();
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined behaviour.
    if (!std::isfinite(v) || v < INT32_MIN || v > INT32_MAX) return fallback;
    return static_cast<int32_t>(v);
  }
  // Unsigned values are tested on their own: one above the signed 64-bit range would turn negative
  // if fetched as int64_t.
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(INT32_MAX) ? fallback : static_cast<int32_t>(v);
  }
  int64_t v = it->get<int64_t>();
  return v < INT32_MIN || v > INT32_MAX ? fallback : static_cast<int32_t>(v);
}

// The revision counter is unsigned on the wire: a fraction is cut off and a
// negative number counts as 0.
uint64_t read_revision(const json& o, uint64_t fallback) {
  auto it = o.find("content_revision");
  if (it == o.end() || !it->is_number()) return fallback;
  // This test must come before is_number_integer, which is also true for unsigned numbers.
  // Otherwise a revision above the signed 64-bit maximum would turn negative and be read as 0.
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer()) return static_cast<uint64_t>(std::max<int64_t>(0, it->get<int64_t>()));
  double v = it->get<double>();
  // Written as a negated comparison so that NaN also ends up as 0.
  if (!(v > 0.0)) return 0;
  // This is 2 to the power 64, the first double that no longer fits in uint64_t.
  if (v >= 18446744073709551616.0) return fallback;
  return static_cast<uint64_t>(v);
}

}  // namespace

std::vector<std::string> normalize_mod_id_list(std::vector<std::string> ids) {
  ids.erase(std::remove_if(ids.begin(), ids.end(), [](const std::string& s) { return s.empty(); }), ids.end());
  std::sort(ids.begin(), ids.end());  // std::string compares bytes as unsigned
  // unique drops only neighbouring repeats, so it depends on the sort above: "b", "", "a", "b"
  // ends as "a", "b".
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

json session_descriptor_to_json(const SessionDescriptor& d) {
  // Made as an array explicitly, so a session without candidates writes [] and not null.
  json candidates = json::array();
  for (const ConnectionCandidate& c : d.connection_candidates) {
    json o = json::object();
    o["kind"] = candidate_kind_name(c.kind);
    o["priority"] = c.priority;
    if (!c.endpoint.empty()) o["endpoint"] = c.endpoint;
    if (!c.label.empty()) o["label"] = c.label;
    if (!c.token.empty()) o["token"] = c.token;
    candidates.push_back(std::move(o));
  }
  json o = json::object();
  o["game_version"] = d.game_version;
  o["net_protocol"] = d.net_protocol.empty() ? std::string(session_protocol_tag()) : d.net_protocol;
  o["session_phase"] = d.session_phase;
  o["authority_mode"] = authority_mode_name(d.authority_mode);
  o["mod_hash"] = d.mod_hash;
  o["required_mod_ids"] = normalize_mod_id_list(d.required_mod_ids);
  o["content_revision"] = static_cast<uint64_t>(d.content_revision);
  o["allow_live_mod_reload"] = d.allow_live_mod_reload;
  o["realtime_endpoint"] = d.realtime_endpoint;
  o["connection_candidates"] = std::move(candidates);
  // Readers accept only an object here, so any other value is written as {}.
  o["game_config"] = d.game_config.is_object() ? d.game_config : json::object();
  return o;
}

bool session_descriptor_from_json(const json& v, SessionDescriptor& d) {
  if (!v.is_object()) return false;
  // Filled separately and moved into d at the end, so d is untouched when the value is refused.
  SessionDescriptor r;
  r.game_version = read_text(v, "game_version", "");
  r.net_protocol = read_text(v, "net_protocol", session_protocol_tag());
  if (r.net_protocol.empty()) r.net_protocol = session_protocol_tag();
  // A room object without a phase carries the room's "in_game" flag instead.
  r.session_phase = read_text(v, "session_phase", read_bool(v, "in_game", false) ? "in_game" : "lobby");
  r.authority_mode = parse_authority_mode(read_text(v, "authority_mode", ""));
  r.mod_hash = read_text(v, "mod_hash", "");
  auto ids = v.find("required_mod_ids");
  if (ids != v.end() && ids->is_array()) {
    // Entries that are not strings are skipped without failing the list.
    for (const json& e : *ids)
      if (e.is_string()) r.required_mod_ids.push_back(e.get<std::string>());
    r.required_mod_ids = normalize_mod_id_list(std::move(r.required_mod_ids));
  }
  r.content_revision = read_revision(v, 1);
  r.allow_live_mod_reload = read_bool(v, "allow_live_mod_reload", true);
  r.realtime_endpoint = read_text(v, "realtime_endpoint", "");
  auto cands = v.find("connection_candidates");
  if (cands != v.end() && cands->is_array()) {
    for (const json& e : *cands) {
      if (!e.is_object()) continue;
      ConnectionCandidate c;
      c.kind = parse_candidate_kind(read_text(e, "kind", "lan_direct"));
      // The same 100 that collect_connection_candidates gives the candidate it makes from the
      // realtime endpoint.
      c.priority = read_int(e, "priority", 100);
      c.endpoint = read_text(e, "endpoint", "");
      c.label = read_text(e, "label", "");
      c.token = read_text(e, "token", "");
      r.connection_candidates.push_back(std::move(c));
    }
  }
  auto config = v.find("game_config");
  if (config != v.end() && config->is_object()) r.game_config = *config;
  d = std::move(r);
  return true;
}

// The first difference found decides the answer, so a wrong game version hides a protocol or mod
// mismatch. A text that is empty on either side counts as unknown and not as different.
SessionCompatibility session_check_compatibility(const SessionDescriptor& room, const SessionDescriptor& local) {
  auto differ = [](const std::string& a, const std::string& b) { return !a.empty() && !b.empty() && a != b; };
  if (differ(room.game_version, local.game_version)) return SessionCompatibility::wrong_game_version;
  if (differ(room.net_protocol, local.net_protocol)) return SessionCompatibility::wrong_network_protocol;
  if (differ(room.mod_hash, local.mod_hash)) return SessionCompatibility::needs_content_reload;
  if (room.required_mod_ids.empty()) return SessionCompatibility::compatible;
  // Once the room names mods, both sets must be the same. A room with "a" and a local list of "a",
  // "b" needs a content reload, although nothing is absent locally.
  return normalize_mod_id_list(room.required_mod_ids) == normalize_mod_id_list(local.required_mod_ids)
             ? SessionCompatibility::compatible
             : SessionCompatibility::needs_content_reload;
}

// Compares position by position, so the same candidates in another order are unequal.
bool candidates_equal(const std::vector<ConnectionCandidate>& a, const std::vector<ConnectionCandidate>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].priority != b[i].priority || a[i].endpoint != b[i].endpoint ||
        a[i].label != b[i].label || a[i].token != b[i].token)
      return false;
  return true;
}

// Texts are compared as stored: an empty net_protocol differs from the session tag here, although
// session_descriptor_to_json writes both alike.
bool session_descriptor_equal(const SessionDescriptor& a, const SessionDescriptor& b) {
  // The JSON library's equality compares numbers by value across integer and floating kinds.
  return a.game_version == b.game_version && a.net_protocol == b.net_protocol && a.session_phase == b.session_phase &&
         a.authority_mode == b.authority_mode && a.mod_hash == b.mod_hash &&
         normalize_mod_id_list(a.required_mod_ids) == normalize_mod_id_list(b.required_mod_ids) &&
         a.content_revision == b.content_revision && a.allow_live_mod_reload == b.allow_live_mod_reload &&
         a.realtime_endpoint == b.realtime_endpoint &&
         candidates_equal(a.connection_candidates, b.connection_candidates) && a.game_config == b.game_config;
}

}  // namespace lumek
