// Hosting, joining, the heartbeat, kicking and leaving through the room
// request worker against the fake room server, frames stepped a quarter
// second at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/lumek/framework.h"
#include "framework/lumek/session_upkeep.h"
#include "tests/fixtures/fake_room_server.h"
#include "tests/fixtures/run_command.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/framework/session_fakes.h"
#include "tests/framework/sessions/scripted_server.h"

using namespace lumek;
using lumek_test::FakeTransport;
using lumek_test::toast_texts;

namespace {

// True while an answer is still awaited. Leaving a room has no flag here, so settle does not wait
// for a leave; tests that depend on one poll the server's log or the error text instead.
bool in_flight(const SessionState& s) {
  return s.heartbeat_in_flight || s.list_in_flight || s.lookup_in_flight || s.create_in_flight || s.attempt_in_flight ||
         s.room_join_in_flight || s.kick_in_flight;
}

bool has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Two frameworks in one process, a host and a client, share one fake room server but have a fake
// transport each. The transports do not talk to each other: a test plays the network by calling
// on_host_connected itself.
class SessionFlowsTest : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    ASSERT_NE(server_.port(), 0) << "the fake room server did not start";
    for (Framework* fw : {&host_, &client_}) {
      lumek_create(*fw);
      fw->start(data_config());
      fw->context().session.room_server_url = server_.url();
    }
    host_.set_session_hooks(host_transport_.hooks());
    // Accepted but still connecting, so a join stays pending until the test reports the outcome.
    client_transport_.join_result = {true, true, ""};
    client_.set_session_hooks(client_transport_.hooks());
  }
  void TearDown() override {
    host_.shutdown();
    client_.shutdown();
    lumek_destroy(host_);
    lumek_destroy(client_);
    DataRoot::TearDown();
  }
  SessionState& hs() { return host_.context().session; }
  SessionState& cs() { return client_.context().session; }

  // Lets the worker answer what is in flight without moving the clock.
  static void settle(Framework& fw) {
    // Updates of zero length collect worker results while total_time stands still, so no timed
    // heartbeat falls due in here. The loop gives up quietly after 1000 rounds of 2 ms; the
    // caller's next check then shows what did not arrive.
    fw.update(0.0f);
    for (int k = 0; k < 1000 && in_flight(fw.context().session); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      fw.update(0.0f);
    }
  }
  // One quarter-second frame on both sides, each settled.
  void frame() {
    // The host is settled before the client's clock moves, so requests of the two sides do not mix
    // within a frame and a test can rely on who saw the room first.
    for (Framework* fw : {&host_, &client_}) {
      fw->update(0.25f);
      settle(*fw);
    }
  }
  // Publishing runs on the worker, so host_room succeeds before there is a room: the code is still
  // empty on return and arrives during settle. A failed ASSERT in a helper like this one leaves
  // the helper, not the test that called it.
  void host_room() {
    std::string out;
    ASSERT_TRUE(host_.host_room(7777, out));
    EXPECT_EQ(out, "Publishing room...");
    EXPECT_TRUE(hs().room_code.empty());
    settle(host_);
    ASSERT_EQ(hs().status_text, "Hosting room ABCD");
  }
  // Walks a join through its stages: look up the code, get an attempt with its token, dial the
  // host, then join the room on the server. The first message repeats the code as typed, "abcd",
  // while later ones use the server's spelling, "ABCD".
  void join_by_code() {
    std::string out;
    ASSERT_TRUE(client_.join_room_by_code("abcd", out));
    EXPECT_EQ(out, "Resolving room abcd");
    EXPECT_STREQ(session_join_state_name(cs().join_state), "resolving_room");
    settle(client_);
    ASSERT_EQ(client_transport_.joins, std::vector<std::string>{"10.0.0.5:7777"});
    EXPECT_TRUE(cs().join_pending);
    EXPECT_EQ(cs().status_text, "Joining room ABCD");
    EXPECT_EQ(cs().join_details[1], "token-1");
    EXPECT_STREQ(session_join_state_name(cs().join_state), "trying_lan_direct");
    // Reaching the host is not membership yet. The report posts the room join, and "Joined"
    // appears once settle has collected its answer.
    ASSERT_TRUE(client_.on_host_connected(TransportResult{true, "", ""}));
    settle(client_);
    ASSERT_EQ(cs().status_text, "Joined room ABCD");
  }

  fixtures::FakeRoomServer server_;
  Framework host_, client_;
  FakeTransport host_transport_, client_transport_;
};

TEST_F(SessionFlowsTest, HostPublishesAndBeatsEverySecond) {
  host_room();
  EXPECT_TRUE(has(toast_texts(host_.context(), kToastSuccess), "Hosting room ABCD"));
  EXPECT_TRUE(hs().in_session && hs().hosting);
  EXPECT_EQ(hs().host_secret, "secret-ABCD");
  EXPECT_EQ(hs().member_id, "m1");
  EXPECT_EQ(hs().public_room, 1);
  const double start = host_.context().total_time;
  std::vector<double> beats;
  uint64_t last = hs().heartbeat_id;
  // A changed heartbeat_id marks a frame that sent a heartbeat. Thirteen quarter-second frames
  // make 3.25 seconds, which holds the beats at 1, 2 and 3. Quarters are exact in binary, so the
  // times can be compared for equality.
  for (int k = 0; k < 13; ++k) {
    frame();
    if (hs().heartbeat_id != last) {
      last = hs().heartbeat_id;
      beats.push_back(host_.context().total_time - start);
    }
  }
  EXPECT_EQ(beats, (std::vector<double>{1.0, 2.0, 3.0}));
  const std::vector<std::string> lines = fixtures::lines_of(server_.log());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("POST /rooms/create {", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "GET /rooms/ABCD ");
  // Compares the start of each line up to the opening of the room object, so the room's contents
  // may change without breaking the count. The secret and the room both belong to a heartbeat sent
  // by a host.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.rfind(R"(POST /rooms/ABCD/heartbeat {"display_name":"DefaultProfile",)"
                                           R"("host_secret":"secret-ABCD","member_id":"m1","room":{)",
                                           0) == 0;
                          }),
            3);
  EXPECT_EQ(server_.log().find("NONCANONICAL"), std::string::npos);
}

TEST_F(SessionFlowsTest, ClientJoinsIsNoticedKickedAndRemoved) {
  host_room();
  join_by_code();
  EXPECT_TRUE(has(toast_texts(client_.context(), kToastSuccess), "Joined room ABCD"));
  EXPECT_TRUE(cs().in_session);
  EXPECT_FALSE(cs().hosting);
  EXPECT_EQ(cs().member_id, "m2");
  EXPECT_STREQ(session_join_state_name(cs().join_state), "connected");
  EXPECT_EQ(cs().members.size(), 2u);

  // The host learns of the client with its next heartbeat.
  for (int k = 0; k < 4 && hs().members.size() < 2; ++k) frame();
  // Four frames make one second, a full heartbeat interval, so the loop above has room for the
  // beat that brings the new member list.
  ASSERT_EQ(hs().members.size(), 2u);
  EXPECT_TRUE(has(toast_texts(host_.context()), "DefaultProfile joined"));
  EXPECT_EQ(hs().room_player_count, 2);

  std::string out;
  EXPECT_FALSE(session_kick_room_member(client_.context(), hs().members[0], out));
  EXPECT_EQ(out, "Only the public room host can kick players");
  // A copy, because the list it comes from shrinks to one entry when the kick is answered.
  const RoomMember client_member = hs().members[1];
  ASSERT_TRUE(session_kick_room_member(host_.context(), client_member, out));
  EXPECT_EQ(out, "Removing DefaultProfile");
  settle(host_);
  EXPECT_EQ(hs().status_text, "Kicked DefaultProfile");
  // No framework time passes in settle, so the list shrinks without waiting for the next timed
  // heartbeat.
  EXPECT_EQ(hs().members.size(), 1u);

  // The server no longer knows the client: its next heartbeat drops the room.
  for (int k = 0; k < 5 && cs().in_session; ++k) frame();
  EXPECT_FALSE(cs().in_session);
  EXPECT_EQ(cs().status_text, "Removed from online room");
  EXPECT_TRUE(has(toast_texts(client_.context()), "Removed from online room"));
  EXPECT_GE(client_transport_.leaves, 1);
  EXPECT_TRUE(cs().room_code.empty());
}

TEST_F(SessionFlowsTest, ListedRoomJoinAndMemberLeaving) {
  hs().public_room = 1;  // as the Host Session page sets it
  host_room();
  std::string out;
  ASSERT_TRUE(session_refresh_rooms(client_.context(), true, out));
  EXPECT_EQ(out, "Refreshing rooms...");
  // The id of the forced request. If it is unchanged after the loop, the repeated unforced calls
  // sent nothing new.
  const uint64_t asked = cs().list_id;
  // Within 2 seconds an unforced refresh only picks up the result.
  for (int k = 0; k < 500 && cs().rooms.empty(); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(session_refresh_rooms(client_.context(), false, out));
  }
  EXPECT_EQ(cs().list_id, asked);
  // No update ran since the request, so the refresh call itself collected the answer and cleared
  // the flag.
  EXPECT_FALSE(cs().list_in_flight);
  ASSERT_EQ(cs().rooms.size(), 1u);
  EXPECT_EQ(cs().room_codes, std::vector<std::string>{"ABCD"});
  EXPECT_EQ(out, "1 rooms visible");
  settle(client_);

  const RoomInfo listed = cs().rooms[0];
  // A room picked from the list goes through the same resolving step as a typed code.
  ASSERT_TRUE(session_join_room(client_.context(), listed, out)) << out;
  EXPECT_EQ(out, "Resolving room ABCD");
  settle(client_);
  ASSERT_TRUE(cs().join_pending);
  ASSERT_TRUE(client_.on_host_connected(TransportResult{true, "", ""}));
  EXPECT_FALSE(client_.on_host_connected(TransportResult{true, "", ""})) << "a second report posts no second join";
  settle(client_);
  ASSERT_EQ(cs().status_text, "Joined room ABCD");
  for (int k = 0; k < 4 && hs().members.size() < 2; ++k) frame();
  ASSERT_EQ(hs().members.size(), 2u);

  // The client is out at once, whatever the server does. The host still lists it until a later
  // heartbeat brings the shorter member list.
  ASSERT_TRUE(client_.leave_session(out));
  EXPECT_EQ(out, "Left online room");
  // The leave is posted without waiting: the host's next look at the room
  // sees it only once the server has it.
  for (int k = 0; k < 1000 && server_.log().find("POST /rooms/ABCD/leave ") == std::string::npos; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (int k = 0; k < 5 && hs().members.size() > 1; ++k) frame();
  EXPECT_EQ(hs().members.size(), 1u);
  EXPECT_TRUE(has(toast_texts(host_.context()), "DefaultProfile left"));
}

TEST_F(SessionFlowsTest, LeavingWhileTheServerIsDown) {
  host_room();
  // Stopped after the room exists, so the leave is the request that fails. Leaving still succeeds
  // locally.
  server_.stop();
  std::string out;
  ASSERT_TRUE(host_.leave_session(out));
  EXPECT_EQ(out, "Left online room");
  EXPECT_FALSE(hs().in_session);
  // There is no in-flight flag to settle on, so this polls for the error that the failed cleanup
  // leaves behind.
  for (int k = 0; k < 500 && hs().room_error.empty(); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    host_.update(0.0f);
  }
  EXPECT_EQ(hs().room_error, "Room leave cleanup failed: Failed to reach room server");
  EXPECT_TRUE(has(toast_texts(host_.context(), kToastWarning), hs().room_error));
}

TEST_F(SessionFlowsTest, UnknownCodeAndUnreachableServer) {
  std::string out;
  ASSERT_TRUE(client_.join_room_by_code("zzzz", out));
  settle(client_);
  // The reason is built from the HTTP status and the raw reply body.
  EXPECT_EQ(cs().status_text, R"(Cannot join room: Room server request failed (404): {"error": "room not found"})");
  EXPECT_STREQ(session_join_state_name(cs().join_state), "failed");
  // A hosted room whose publish fails is no session; the transport is stopped.
  hs().room_server_url = "http://127.0.0.1:1";
  // Still returns true, since the transport started and the publish has yet to run; the refusal
  // comes with settle. By then the transport is up, hence the one leave it records.
  ASSERT_TRUE(host_.host_room(7777, out));
  settle(host_);
  EXPECT_EQ(hs().status_text, "Cannot host room: Failed to reach room server");
  EXPECT_TRUE(has(toast_texts(host_.context(), kToastError), hs().status_text));
  EXPECT_FALSE(hs().in_session);
  EXPECT_EQ(host_transport_.leaves, 1);
}

TEST_F(SessionFlowsTest, ReplyWithoutRoomCodeHostsNothing) {
  lumek_test::ScriptedServer scripted;
  // A 200 status is not enough: without a room code in the reply there is nothing to host.
  scripted.answer(200, "{}");
  hs().room_server_url = scripted.url();
  std::string out;
  ASSERT_TRUE(host_.host_room(7777, out));
  settle(host_);
  EXPECT_EQ(hs().status_text, "Cannot host room: Room server reply has no room code");
  EXPECT_EQ(hs().room_error, hs().status_text);
  EXPECT_FALSE(hs().in_session);
  EXPECT_EQ(host_transport_.leaves, 1);
  // Eight quarter-second frames make two seconds, time for two heartbeats had a session begun. The
  // one request seen is the create, so no lookup followed it either.
  for (int k = 0; k < 8; ++k) host_.update(0.25f);
  EXPECT_EQ(scripted.seen().size(), 1u) << "no heartbeat follows";
}

// The server hands out ABCD and then BCDE, so the code tells which create was taken.
TEST_F(SessionFlowsTest, OnlyTheNewestCreateIsTaken) {
  std::string out;
  ASSERT_TRUE(host_.host_room(7777, out));
  ASSERT_TRUE(host_.host_room(7778, out));  // leaves the first (no code yet) and publishes again
  settle(host_);
  // Gives a late answer to the first create time to arrive, and the update a chance to take it by
  // mistake.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  host_.update(0.0f);
  EXPECT_EQ(hs().status_text, "Hosting room BCDE");
  EXPECT_EQ(hs().room_code, "BCDE");
}

TEST_F(SessionFlowsTest, ASlowHeartbeatIsNotDoubledButHeartbeatNowIs) {
  lumek_test::ScriptedServer scripted;
  scripted.delay_ms = 200;
  // The session is filled in by hand instead of hosted, so the scripted server sees heartbeats and
  // their lookups and no create.
  SessionState& s = hs();
  s.room_server_url = scripted.url();
  s.in_session = s.hosting = true;
  s.room_code = "ABCD";
  s.member_id = "m1";
  s.host_secret = "secret";
  // Two seconds of frames while the first heartbeat is still at the server.
  for (int k = 0; k < 8; ++k) host_.update(0.25f);
  EXPECT_EQ(s.heartbeat_id, 1u);
  EXPECT_TRUE(s.heartbeat_in_flight);
  session_heartbeat_now(host_.context());
  EXPECT_EQ(s.heartbeat_id, 2u) << "sent at once beside the first";
  // Four requests of 200 ms take about 0.8 seconds, inside the roughly 2 seconds settle allows.
  settle(host_);
  EXPECT_FALSE(s.heartbeat_in_flight);
  EXPECT_EQ(scripted.seen().size(), 4u);  // two heartbeats, each with its lookup
}

}  // namespace
