/*
 * Checks the HTTP client that talks to a room server: parsing the server URL, turning a room code
 * into a path segment, the exact requests sent and how replies and failures are read. Most
 * protocol tests run against a scripted server that gives a preset status and body and records
 * each request as method, path and body. A scripted answer stays in force until the next one is
 * set. The last test uses a separate fake server that checks the JSON form of the bodies and keeps
 * a log.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/sessions/room_server.h"
#include "tests/fixtures/fake_room_server.h"
#include "tests/framework/sessions/scripted_server.h"

using namespace lumek;
using lumek_test::ScriptedServer;
using nlohmann::json;

namespace {

TEST(RoomServerUrl, ParsesAndRefuses) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int32_t port;
    const char* error;
  };
  // The scheme must be lower-case http, the port defaults to 80 and whatever follows the host and
  // port is dropped. A port is read from its leading digits, so 81x gives 81, and must lie within
  // 1 to 65535. The host ends at the first colon, which is why the bracketed IPv6 address fails on
  // its port.
  const Case cases[] = {
      {"http://rooms.example:9000/base/path?x", true, "rooms.example", 9000, ""},
      {"http://rooms.example", true, "rooms.example", 80, ""},
      {"http://rooms.example:81x", true, "rooms.example", 81, ""},
      {"http://:8788", false, "", 0, "Invalid room server host"},
      {"http://rooms.example:", false, "", 0, "Invalid room server port"},
      {"http://rooms.example:0", false, "", 0, "Invalid room server port"},
      {"http://rooms.example:65536", false, "", 0, "Invalid room server port"},
      {"http://rooms.example:99999999999", false, "", 0, "Invalid room server port"},
      {"http://[::1]:8788", false, "", 0, "Invalid room server port"},
      {"HTTP://rooms.example", false, "", 0, "Only http:// room servers are supported"},
      {"https://rooms.example", false, "", 0, "Only http:// room servers are supported"},
      {"http:/", false, "", 0, "Only http:// room servers are supported"},
      {"http://", false, "", 0, "Missing host in room server URL"},
      {"http:///rooms", false, "", 0, "Missing host in room server URL"},
  };
  for (const Case& c : cases) {
    RoomServerAddress a;
    // Starts empty, so the accepted URLs also prove that success writes no error text.
    std::string error;
    EXPECT_EQ(parse_server_url(c.url, a, error), c.ok) << c.url;
    EXPECT_EQ(error, c.error) << c.url;
    // Host and port are compared for accepted URLs only; the values in the other rows are not
    // checked.
    if (c.ok) {
      EXPECT_EQ(a.host, c.host) << c.url;
      EXPECT_EQ(a.port, c.port) << c.url;
    }
  }
}

TEST(RoomServerCodes, NormalizedAndEncodedAsOneSegment) {
  // Blanks are removed inside the code as well as around it, so a code typed in groups still
  // works.
  EXPECT_EQ(normalize_room_code(" ab\tc d\r\n"), "ABCD");
  EXPECT_EQ(room_code_path_segment("ab-12_z"), "AB-12_Z");
  // Nothing a code holds can reach another resource.
  EXPECT_EQ(room_path("../x", "/join"), "/rooms/%2E%2E%2FX/join");
  // The dot is encoded along with the slash. Left alone, two dots could be taken as a step up to
  // the parent path.
  EXPECT_EQ(room_code_path_segment("../health"), "%2E%2E%2FHEALTH");
  // The percent sign is encoded too, or the server would read it as the start of an escape.
  EXPECT_EQ(room_code_path_segment("a?b#c.%"), "A%3FB%23C%2E%25");
  // Encoding goes byte by byte, so a two-byte UTF-8 letter becomes two escapes.
  EXPECT_EQ(room_code_path_segment("\xc3\xa9"), "%C3%A9");
}

TEST(RoomServerProtocol, RequestsAsSent) {
  ScriptedServer server;
  RoomServerMatchmaking m;
  std::string error;
  std::string member;
  JoinAttempt attempt;
  RoomInfo room;
  room.session_name = "Night";
  room.host_name = "Ann";
  room.privacy = 1;
  room.max_players = 4;
  room.session.session_phase = "in_game";
  // The keys are in alphabetical order because the JSON library keeps objects sorted by default.
  // Unset fields are sent with their defaults instead of being left out, and in_game is true
  // although the test sets only the phase.
  const std::string description =
      R"({"allow_live_mod_reload":true,"authority_mode":"player_host","connection_candidates":[],)"
      R"("content_revision":1,"game_config":{},"game_version":"","host_name":"Ann","in_game":true,)"
      R"("max_players":4,"mod_hash":"","net_protocol":"lumek-sync-1","privacy":1,"realtime_endpoint":"",)"
      R"("required_mod_ids":[],"session_name":"Night","session_phase":"in_game"})";

  server.answer(200, R"({"room_code":"ABCD","host_secret":"s","member_id":"m1"})");
  RoomCreated created;
  // The path in the server URL is ignored: the request goes to /rooms/create.
  ASSERT_TRUE(m.create_room(server.url() + "/ignored/path", room, created, error)) << error;
  EXPECT_EQ(created.room_code, "ABCD");
  // This empty object answers the rest of the test. The calls that still return true therefore
  // need nothing in the reply.
  server.answer(200, "{}");
  // The raw codes here and below are all written differently, yet each request must carry ABCD. An
  // empty join token is left out of the body.
  EXPECT_TRUE(m.join_room(server.url(), " ab cd", "Bo", "", member, error));
  EXPECT_TRUE(m.join_room(server.url(), "abcd", "Bo", "tok", member, error));
  EXPECT_TRUE(m.begin_join_attempt(server.url(), "ab\tcd", "Bo", attempt, error));
  // An empty host secret is left out when leaving, whereas remove_member below sends it as an
  // empty string.
  EXPECT_TRUE(m.leave_room(server.url(), "abcd ", "m2", "", error));
  EXPECT_TRUE(m.leave_room(server.url(), "abcd", "m1", "s", error));
  EXPECT_TRUE(m.remove_member(server.url(), "abcd", "", "m2", error));
  EXPECT_TRUE(m.send_heartbeat(server.url(), "abcd", "m2", "Bo", "", nullptr, error));
  // Passing a room adds its full description to the heartbeat; the null pointer above leaves the
  // room member out.
  EXPECT_TRUE(m.send_heartbeat(server.url(), "abcd", "m1", "Ann", "s", &room, error));
  EXPECT_FALSE(m.get_room(server.url(), "a b c d", room, error));
  EXPECT_TRUE(error.empty()) << "a reply without a room leaves the error text";
  std::vector<RoomInfo> rooms;
  // A reply without a rooms member counts as an empty list, not as a failure.
  EXPECT_TRUE(m.list_rooms(server.url(), rooms, error));
  RoomServerCapabilities caps;
  // The probe needs ok in the reply, so an empty object is refused.
  EXPECT_FALSE(probe_room_server(server.url(), caps, error));

  // A GET has no body, so its record ends with the blank after the path.
  const std::vector<std::string> want = {
      "POST /rooms/create " + description,
      R"(POST /rooms/ABCD/join {"display_name":"Bo"})",
      R"(POST /rooms/ABCD/join {"display_name":"Bo","join_token":"tok"})",
      R"(POST /rooms/ABCD/join_attempt {"display_name":"Bo"})",
      R"(POST /rooms/ABCD/leave {"member_id":"m2"})",
      R"(POST /rooms/ABCD/leave {"host_secret":"s","member_id":"m1"})",
      R"(POST /rooms/ABCD/remove_member {"host_secret":"","member_id":"m2"})",
      R"(POST /rooms/ABCD/heartbeat {"display_name":"Bo","member_id":"m2"})",
      R"(POST /rooms/ABCD/heartbeat {"display_name":"Ann","host_secret":"s","member_id":"m1","room":)" + description +
          "}",
      "GET /rooms/ABCD ",
      "GET /rooms ",
      "GET /health ",
  };
  EXPECT_EQ(server.seen(), want);
}

TEST(RoomServerProtocol, FailuresAsTheTableGivesThem) {
  ScriptedServer server;
  RoomServerMatchmaking m;
  struct Case {
    int status;
    const char* body;
    const char* error;
  };
  // An error status puts the reply text after a colon, or no colon when the text is empty. A 204
  // passes as a success status, and its empty body then fails to parse. The exception texts are
  // the JSON library's own, so another release of it may word them differently.
  const Case cases[] = {
      {404, "no such room", "Room server request failed (404): no such room"},
      {500, "", "Room server request failed (500)"},
      {200, "",
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value "
       "- unexpected end of input; expected '[', '{', or a literal"},
      {204, "",
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value "
       "- unexpected end of input; expected '[', '{', or a literal"},
      // A reply member of the wrong type fails with the library's message.
      {200, R"({"member_id":7})", "[json.exception.type_error.302] type must be string, but is number"},
      {200, R"([1])", "[json.exception.type_error.306] cannot use value() with array"},
  };
  for (const Case& c : cases) {
    server.answer(c.status, c.body);
    // A preset member id shows that a failed join does not write to the output.
    std::string error, member = "kept";
    EXPECT_FALSE(m.join_room(server.url(), "ABCD", "Bo", "", member, error)) << c.body;
    EXPECT_EQ(error, c.error) << c.status << " " << c.body;
    EXPECT_EQ(member, "kept");
  }
  std::string error;
  std::string member;
  // Relies on nothing listening on port 1 of the local machine, so that the connection fails.
  EXPECT_FALSE(m.join_room("http://127.0.0.1:1", "ABCD", "Bo", "", member, error));
  EXPECT_EQ(error, "Failed to reach room server");
  // Text that is not UTF-8 is refused before anything is sent.
  server.seen();
  error.clear();
  // The byte 0xFF cannot occur in UTF-8, and the JSON library throws when asked to write it.
  EXPECT_FALSE(m.join_room(server.url(), "ABCD", "Bo\xff", "", member, error));
  EXPECT_NE(error.find("invalid UTF-8"), std::string::npos) << error;
  // seen() hands over the record and empties it. The call above cleared the requests of the loop,
  // so this one covers the refused join alone.
  EXPECT_TRUE(server.seen().empty());
}

TEST(RoomServerProtocol, CreateNeedsCodeAndSecret) {
  ScriptedServer server;
  RoomServerMatchmaking m;
  // The bodies lack both values, then the secret, then have a blank code. The error names the room
  // code in each case, even where only the secret is missing.
  for (const char* body : {"{}", R"({"room_code":"ABCD"})", R"({"room_code":"","host_secret":"s"})"}) {
    server.answer(200, body);
    RoomCreated created{"old", "old", "old"};
    std::string error;
    EXPECT_FALSE(m.create_room(server.url(), RoomInfo{}, created, error)) << body;
    EXPECT_EQ(error, "Room server reply has no room code") << body;
    // A refused reply leaves the caller's struct as it was.
    EXPECT_EQ(created.room_code, "old");
  }
}

TEST(RoomServerProtocol, RepliesRead) {
  ScriptedServer server;
  RoomServerMatchmaking m;
  std::string error;
  server.answer(200,
                R"({"rooms":[{"room_code":"A","in_game":true,"members":[{"member_id":"m1"},{"display_name":"x"},3]},3,)"
                R"({"room_code":"B","max_players":6,"current_players":2,"session_phase":"lobby","in_game":true}]})");
  // Begins with one entry to show that the list is replaced, not appended to.
  std::vector<RoomInfo> rooms(1);
  ASSERT_TRUE(m.list_rooms(server.url(), rooms, error));
  // The bare 3 between the two rooms is skipped instead of failing the whole list.
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0].room_code, "A");
  // A missing player limit reads as 1.
  EXPECT_EQ(rooms[0].max_players, 1);
  // With no session_phase in the reply, the phase is derived from the in_game flag. Room B has
  // both, and there the written phase wins over the flag.
  EXPECT_EQ(rooms[0].session.session_phase, "in_game");
  // The member without an id and the bare number are dropped, which leaves m1.
  ASSERT_EQ(rooms[0].members.size(), 1u);
  EXPECT_FALSE(rooms[0].members[0].is_host);
  EXPECT_EQ(rooms[0].members[0].last_seen_seconds_ago, 0);
  EXPECT_EQ(rooms[1].max_players, 6);
  EXPECT_EQ(rooms[1].session.session_phase, "lobby");
  server.answer(200, R"({"rooms":{}})");
  // A rooms value of the wrong type reads as an empty list and still succeeds.
  EXPECT_TRUE(m.list_rooms(server.url(), rooms, error));
  EXPECT_TRUE(rooms.empty());

  server.answer(200, R"({"join_token":"t","room":[1]})");
  JoinAttempt attempt;
  // The old code must go: a room that is not an object is read as a default room, not skipped.
  attempt.room.room_code = "old";
  ASSERT_TRUE(m.begin_join_attempt(server.url(), "A", "Bo", attempt, error));
  EXPECT_EQ(attempt.join_token, "t");
  EXPECT_TRUE(attempt.room.room_code.empty());
  EXPECT_EQ(attempt.room.max_players, 1);

  server.answer(200, R"({"ok":true})");
  RoomServerCapabilities caps;
  // Set beforehand to show that a probe resets capabilities the reply does not mention.
  caps.punch_port = 9;
  EXPECT_TRUE(probe_room_server(server.url(), caps, error));
  EXPECT_FALSE(caps.room_directory_enabled || caps.punch_enabled || caps.relay_enabled);
  EXPECT_EQ(caps.punch_port, 0);
  // The punch settings are nested two levels down, under realnet and punch_udp.
  server.answer(200, R"({"ok":true,"realnet":{"punch_udp":{"enabled":true,"host":"h","port":5,"protocol":"p"}}})");
  EXPECT_TRUE(probe_room_server(server.url(), caps, error));
  EXPECT_TRUE(caps.punch_enabled);
  EXPECT_EQ(caps.punch_host, "h");
  EXPECT_EQ(caps.punch_port, 5);
}

// The fake room server checks every body against Python's canonical compact
// JSON and logs each request as it came.
TEST(RoomServerProtocol, BodiesMatchCanonicalJson) {
  fixtures::FakeRoomServer server;
  ASSERT_NE(server.port(), 0);
  RoomServerMatchmaking m;
  RoomInfo room;
  // These values stress the writer: non-ASCII letters, quotes, a backslash, a newline and object
  // keys given out of order.
  room.session_name = "Caf\xc3\xa9 \"night\"";
  room.host_name = "Ann\\";
  room.max_players = 3;
  room.privacy = 1;
  room.session.game_config = {{"z", 1}, {"a", {{"b", "\xe2\x9c\x93\n"}}}};
  room.session.required_mod_ids = {"b", "a"};
  room.session.connection_candidates.push_back({1, 100, "127.0.0.1:7", "Direct UDP", ""});
  std::string error;
  RoomCreated created;
  ASSERT_TRUE(m.create_room(server.url(), room, created, error)) << error;
  EXPECT_EQ(created.room_code, "ABCD");
  std::string member;
  ASSERT_TRUE(m.join_room(server.url(), "abcd", "Bo", "t-1", member, error)) << error;
  // Uses the member id and secret returned by create_room, so the order of the calls matters.
  ASSERT_TRUE(m.send_heartbeat(server.url(), "ABCD", created.member_id, "Ann", created.host_secret, &room, error))
      << error;
  const std::string log = server.log();
  EXPECT_EQ(log.find("NONCANONICAL"), std::string::npos) << log;
  // The expected text comes from the client's own writer. The log comparison thus shows that
  // create and heartbeat send this same description, while the check for NONCANONICAL covers its
  // form.
  const std::string description = write_room_description(room).dump();
  EXPECT_EQ(
      log,
      "POST /rooms/create " + description + "\n" +
          R"(POST /rooms/ABCD/join {"display_name":"Bo","join_token":"t-1"})"
          "\n" +
          R"(POST /rooms/ABCD/heartbeat {"display_name":"Ann","host_secret":"secret-ABCD","member_id":"m1","room":)" +
          description + "}\n")
      << log;
}

}  // namespace
