/*
 * Carries out matchmaking calls as HTTP requests to the room server. A RoomServerMatchmaking
 * method builds the path and body, room_server_get or room_server_post sends them through a client
 * made for that call, finish turns the response into JSON, and a read_ function fills the caller's
 * record. A failing step returns false or an empty optional, which ends the chain. Replies are
 * read in two ways: members of a room record fall back to defaults when their type is wrong, while
 * the text members around it make the whole reply fail through read_reply.
 */
#include "framework/sessions/room_server.h"

#include <httplib.h>

#include <cstdlib>

#include "framework/core/http_url.h"

namespace lumek {

namespace {

using nlohmann::json;

// Limits the wait for reply data. Connecting and sending keep the HTTP library's own limits, so a
// call can block for longer than this.
constexpr time_t kReadTimeoutSeconds = 3;

std::string text_or(const json& o, const char* key, const char* fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Stricter than read_int in descriptor.cpp: a floating-point number, even 4.0, gives the fallback.
// Integers outside the 32-bit range do as well.
int32_t int_or(const json& o, const char* key, int32_t fallback) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return fallback;
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(INT32_MAX) ? fallback : static_cast<int32_t>(v);
  }
  const int64_t v = it->get<int64_t>();
  return v < INT32_MIN || v > INT32_MAX ? fallback : static_cast<int32_t>(v);
}

bool bool_or(const json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// A reply member that must be a string when present: any other type is the
// JSON library's type error, reported instead of thrown.
std::string reply_text(const json& reply, const char* key) { return reply.value(key, std::string()); }

// Runs read and turns a JSON library exception into an error text. Members assigned before the
// throw keep their new values, so callers fill a local record and move it out only after success.
template <typename Read>
bool read_reply(Read&& read, std::string& error) {
  try {
    read();
    return true;
  } catch (const json::exception& e) {
    error = e.what();
    return false;
  }
}

// Tells three failures apart: no response at all, a status outside 200 to 299, and a body that is
// not JSON. An empty body is not JSON either, so a 2xx reply without content still counts as a
// failure, also for calls that ignore what the reply says.
std::optional<json> finish(const httplib::Result& res, std::string& error) {
  if (!res) {
    error = "Failed to reach room server";
    return std::nullopt;
  }
  if (res->status < 200 || res->status > 299) {
    error = "Room server request failed (" + std::to_string(res->status) + ")";
    // The server's own text follows the status, as in "Room server request failed (404): no such
    // room".
    if (!res->body.empty()) error += ": " + res->body;
    return std::nullopt;
  }
  try {
    // The arguments after the body mean no parser callback, exceptions on, and comments in the
    // JSON treated as errors.
    return json::parse(res->body, nullptr, true, false);
  } catch (const json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

void make_client(httplib::Client& client) { client.set_read_timeout(kReadTimeoutSeconds, 0); }

}  // namespace

bool parse_server_url(const std::string& url, RoomServerAddress& out, std::string& error) {
  static constexpr HttpUrlMessages kMessages = {"Only http:// room servers are supported",
                                                "Missing host in room server URL", "Invalid room server port",
                                                "Invalid room server host"};
  // Ports outside 1..65535 cannot be dialled: refused here rather than left
  // to fail as an unreachable server.
  RoomServerAddress a;
  if (!http_parse_url(url, kMessages, 1, 65535, a.host, a.port, error)) return false;
  out = std::move(a);
  return true;
}

// Only ASCII letters change case and only ASCII white space is dropped, whatever the locale: "
// ab-12" becomes "AB-12". Bytes of multi-byte characters pass through unchanged.
std::string normalize_room_code(std::string code) {
  std::string out;
  out.reserve(code.size());
  for (char c : code) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') continue;
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

// Normalizing comes first; the other way round, blanks would already be escapes and could no
// longer be dropped.
std::string room_code_path_segment(const std::string& code) {
  return http_percent_encode(normalize_room_code(code), "-_");
}

// The suffix is appended without encoding, so it has to be a ready path part such as "/join", or
// "" for the room itself.
std::string room_path(const std::string& code, const char* suffix) {
  return "/rooms/" + room_code_path_segment(code) + suffix;
}

std::optional<json> room_server_get(const std::string& url, const std::string& path, std::string& error) {
  RoomServerAddress a;
  if (!parse_server_url(url, a, error)) return std::nullopt;
  httplib::Client client(a.host, a.port);
  make_client(client);
  return finish(client.Get(path.c_str()), error);
}

// The URL is parsed and the body written out before a client exists, so an error in either is
// reported without contacting the server.
std::optional<json> room_server_post(const std::string& url, const std::string& path, const json& body,
                                     std::string& error) {
  RoomServerAddress a;
  if (!parse_server_url(url, a, error)) return std::nullopt;
  std::string text;
  try {
    // Members in key order (the object type keeps them sorted), no spaces,
    // UTF-8 as it is; a text that is not UTF-8 is refused.
    text = body.dump();
  } catch (const json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  httplib::Client client(a.host, a.port);
  make_client(client);
  return finish(client.Post(path.c_str(), text, "application/json"), error);
}

// Session and room members share one flat object, which is the shape read_room_info expects back.
// The room code, member list and current player count are not part of it.
json write_room_description(const RoomInfo& room) {
  json o = session_descriptor_to_json(room.session);
  o["session_name"] = room.session_name;
  o["host_name"] = room.host_name;
  o["privacy"] = room.privacy;
  o["max_players"] = room.max_players;
  // Repeats the phase as a flag; session_descriptor_from_json falls back to this flag when
  // session_phase is absent.
  o["in_game"] = room.session.is_in_game();
  return o;
}

// Builds a separate record and moves it out last, so an earlier member list in out is replaced and
// not added to.
bool read_room_info(const json& value, RoomInfo& out) {
  if (!value.is_object()) return false;
  RoomInfo r;
  r.room_code = text_or(value, "room_code", "");
  r.session_name = text_or(value, "session_name", "");
  r.host_name = text_or(value, "host_name", "");
  r.privacy = int_or(value, "privacy", 0);
  r.max_players = int_or(value, "max_players", 1);
  r.current_players = int_or(value, "current_players", 0);
  // The descriptor's members lie in the same object as the room's. The result can be ignored
  // because value is already known to be an object, the only condition that call checks.
  session_descriptor_from_json(value, r.session);
  auto members = value.find("members");
  if (members != value.end() && members->is_array()) {
    for (const json& m : *members) {
      if (!m.is_object()) continue;
      RoomMember member;
      member.member_id = text_or(m, "member_id", "");
      // A member without an id is left out; the others still load.
      if (member.member_id.empty()) continue;
      member.display_name = text_or(m, "display_name", "");
      member.client_label = text_or(m, "client_label", "");
      member.last_seen_seconds_ago = int_or(m, "last_seen_seconds_ago", 0);
      member.is_host = bool_or(m, "is_host", false);
      r.members.push_back(std::move(member));
    }
  }
  out = std::move(r);
  return true;
}

// The code and the host secret are required. A missing member_id is accepted and arrives as an
// empty string.
bool read_create_reply(const json& reply, RoomCreated& out, std::string& error) {
  RoomCreated c;
  if (!read_reply(
          [&] {
            c.room_code = reply_text(reply, "room_code");
            c.host_secret = reply_text(reply, "host_secret");
            c.member_id = reply_text(reply, "member_id");
          },
          error))
    return false;
  // Without a code and a secret the room can be neither found nor kept alive.
  if (c.room_code.empty() || c.host_secret.empty()) {
    error = "Room server reply has no room code";
    return false;
  }
  out = std::move(c);
  return true;
}

// Fails when the reply is not an object or member_id is not a string. An absent member_id succeeds
// with an empty id, so callers that need one must check for it.
bool read_join_reply(const json& reply, std::string& member_id, std::string& error) {
  std::string id;
  if (!read_reply([&] { id = reply_text(reply, "member_id"); }, error)) return false;
  member_id = std::move(id);
  return true;
}

// The attempt's text members are optional but must be strings when present. The room is read
// tolerantly: if it is absent or not an object, the attempt still succeeds with a default room.
bool read_join_attempt_reply(const json& reply, JoinAttempt& out, std::string& error) {
  JoinAttempt a;
  if (!read_reply(
          [&] {
            a.join_attempt_id = reply_text(reply, "join_attempt_id");
            a.join_token = reply_text(reply, "join_token");
            a.punch_secret = reply_text(reply, "punch_secret");
            a.relay_allocation_id = reply_text(reply, "relay_allocation_id");
            a.relay_secret = reply_text(reply, "relay_secret");
            // Safe to search here, since reply_text has already thrown if the reply is not an
            // object.
            auto room = reply.find("room");
            if (room != reply.end()) read_room_info(*room, a.room);
          },
          error))
    return false;
  out = std::move(a);
  return true;
}

// A reply that is not an object fails with the JSON library's own message for
// reading a member out of it.
bool not_an_object(const json& reply, const char* key, std::string& error) {
  // True means the reading has failed and error is set, the reverse of the read_ functions.
  if (reply.is_object()) return false;
  // Calling value on a non-object throws whatever the key is; the call is made only to obtain that
  // message.
  read_reply([&] { (void)reply.value(key, json()); }, error);
  return true;
}

bool read_get_room_reply(const json& reply, RoomInfo& out, std::string& error) {
  if (not_an_object(reply, "room", error)) return false;
  auto room = reply.find("room");
  // No room object: false, the record and the error text as they were.
  return room != reply.end() && read_room_info(*room, out);
}

// A reply without a "rooms" array counts as an empty list and succeeds. The old list is cleared
// only once the reply is known to be an object, so it survives that failure.
bool read_list_reply(const json& reply, std::vector<RoomInfo>& out, std::string& error) {
  if (not_an_object(reply, "rooms", error)) return false;
  out.clear();
  auto rooms = reply.find("rooms");
  if (rooms == reply.end() || !rooms->is_array()) return true;
  for (const json& e : *rooms) {
    RoomInfo r;
    // Entries that are not objects are dropped, so the list can be shorter than the server's
    // array.
    if (read_room_info(e, r)) out.push_back(std::move(r));
  }
  return true;
}

bool read_health_reply(const json& reply, RoomServerCapabilities& out, std::string& error) {
  RoomServerCapabilities c;
  if (!read_reply(
          [&] {
            c.ok = reply.value("ok", false);
            auto realnet = reply.find("realnet");
            // Leaves only the lambda: the reply still succeeds, with the directory, punch and
            // relay members at their disabled defaults.
            if (realnet == reply.end()) return;
            // A "realnet" that is not an object finds nothing and reads as having no groups. A
            // group that is present but not an object does throw in value and fails the whole
            // reply.
            auto dir = realnet->find("room_directory");
            if (dir != realnet->end()) {
              c.room_directory_enabled = dir->value("enabled", false);
              c.room_directory_protocol = dir->value("protocol", std::string());
            }
            // Reads one UDP service group straight into the given members of c. An absent group
            // leaves them at their defaults.
            auto group = [&](const char* key, bool& enabled, std::string& host, int32_t& port, std::string& proto) {
              auto g = realnet->find(key);
              if (g == realnet->end()) return;
              enabled = g->value("enabled", false);
              host = g->value("host", std::string());
              port = g->value("port", 0);
              proto = g->value("protocol", std::string());
            };
            group("punch_udp", c.punch_enabled, c.punch_host, c.punch_port, c.punch_protocol);
            group("relay_udp", c.relay_enabled, c.relay_host, c.relay_port, c.relay_protocol);
          },
          error))
    return false;
  out = std::move(c);
  return true;
}

// When the server answers with ok false, this returns false with out filled and error unchanged,
// so an empty error does not mean success.
bool probe_room_server(const std::string& url, RoomServerCapabilities& out, std::string& error) {
  std::optional<json> reply = room_server_get(url, "/health", error);
  // The order matters: the reply must exist before it is dereferenced, and out.ok has a meaning
  // only after read_health_reply has filled out.
  return reply && read_health_reply(*reply, out, error) && out.ok;
}

bool RoomServerMatchmaking::create_room(const std::string& server_url, const RoomInfo& room, RoomCreated& out,
                                        std::string& error) {
  std::optional<json> reply = room_server_post(server_url, "/rooms/create", write_room_description(room), error);
  return reply && read_create_reply(*reply, out, error);
}

bool RoomServerMatchmaking::join_room(const std::string& server_url, const std::string& room_code,
                                      const std::string& display_name, const std::string& join_token,
                                      std::string& member_id, std::string& error) {
  // The nested braces form an object because each inner pair starts with a string; the JSON
  // library would turn other contents into an array.
  json body = {{"display_name", display_name}};
  // The token is left out of the body when empty instead of being sent as "". begin_join_attempt
  // delivers one in JoinAttempt.
  if (!join_token.empty()) body["join_token"] = join_token;
  std::optional<json> reply = room_server_post(server_url, room_path(room_code, "/join"), body, error);
  return reply && read_join_reply(*reply, member_id, error);
}

bool RoomServerMatchmaking::begin_join_attempt(const std::string& server_url, const std::string& room_code,
                                               const std::string& display_name, JoinAttempt& out, std::string& error) {
  const json body = {{"display_name", display_name}};
  std::optional<json> reply = room_server_post(server_url, room_path(room_code, "/join_attempt"), body, error);
  return reply && read_join_attempt_reply(*reply, out, error);
}

// Success means a 2xx status with a JSON body; what the body says is not looked at. The same holds
// for remove_member and send_heartbeat.
bool RoomServerMatchmaking::leave_room(const std::string& server_url, const std::string& room_code,
                                       const std::string& member_id, const std::string& host_secret,
                                       std::string& error) {
  json body = {{"member_id", member_id}};
  if (!host_secret.empty()) body["host_secret"] = host_secret;
  return room_server_post(server_url, room_path(room_code, "/leave"), body, error).has_value();
}

bool RoomServerMatchmaking::remove_member(const std::string& server_url, const std::string& room_code,
                                          const std::string& host_secret, const std::string& member_id,
                                          std::string& error) {
  // Here the host secret is sent even when empty, unlike in leave_room and send_heartbeat.
  const json body = {{"host_secret", host_secret}, {"member_id", member_id}};
  return room_server_post(server_url, room_path(room_code, "/remove_member"), body, error).has_value();
}

bool RoomServerMatchmaking::send_heartbeat(const std::string& server_url, const std::string& room_code,
                                           const std::string& member_id, const std::string& display_name,
                                           const std::string& host_secret, const RoomInfo* room, std::string& error) {
  json body = {{"member_id", member_id}, {"display_name", display_name}};
  if (!host_secret.empty()) body["host_secret"] = host_secret;
  // A null room sends the heartbeat without a description; otherwise the full description goes
  // along under "room".
  if (room) body["room"] = write_room_description(*room);
  return room_server_post(server_url, room_path(room_code, "/heartbeat"), body, error).has_value();
}

bool RoomServerMatchmaking::get_room(const std::string& server_url, const std::string& room_code, RoomInfo& out,
                                     std::string& error) {
  std::optional<json> reply = room_server_get(server_url, room_path(room_code, ""), error);
  // When the reply holds no usable room object, this returns false without setting error, so
  // callers should clear error beforehand if they show it.
  return reply && read_get_room_reply(*reply, out, error);
}

bool RoomServerMatchmaking::list_rooms(const std::string& server_url, std::vector<RoomInfo>& out, std::string& error) {
  std::optional<json> reply = room_server_get(server_url, "/rooms", error);
  return reply && read_list_reply(*reply, out, error);
}

}  // namespace lumek
