/*
 * Drives a real Framework through its session upkeep and watches what reaches the matchmaking
 * service. RecordingMatchmaking stands in for that service and keeps a copy of each heartbeat,
 * while UpkeepTest starts the framework and can put it into a hosted room by writing the session
 * state directly. Time moves only through the seconds passed to update(), so heartbeat spacing is
 * tested without waiting. A test that installs its own local service takes it out again before
 * returning.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/lumek/framework.h"
#include "framework/lumek/session_upkeep.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

// Holds the arguments of one send_heartbeat call by value, since the references and the room
// pointer needn't outlive that call.
struct Heartbeat {
  std::string url, code, member, name, secret;
  bool with_room;
  std::string phase;
};

class RecordingMatchmaking : public IMatchmaking {
 public:
  bool send_heartbeat(const std::string& url, const std::string& code, const std::string& member,
                      const std::string& name, const std::string& secret, const RoomInfo* room,
                      std::string& error) override {
    // The phase is copied at the moment of sending, so later changes to the session can't alter
    // what was recorded. A call without a room stores an empty phase. Calls set to fail are
    // recorded as well.
    sent.push_back({url, code, member, name, secret, room != nullptr, room ? room->session.session_phase : ""});
    if (fail) error = "server down";
    return !fail;
  }
  // Nothing else is asked of the service here; the room lookup finds nothing.
  bool create_room(const std::string&, const RoomInfo&, RoomCreated&, std::string&) override { return false; }
  bool join_room(const std::string&, const std::string&, const std::string&, const std::string&, std::string&,
                 std::string&) override {
    return false;
  }
  bool begin_join_attempt(const std::string&, const std::string&, const std::string&, JoinAttempt&,
                          std::string&) override {
    return false;
  }
  bool leave_room(const std::string&, const std::string&, const std::string&, const std::string&,
                  std::string&) override {
    return false;
  }
  bool get_room(const std::string&, const std::string&, RoomInfo&, std::string&) override { return false; }
  bool remove_member(const std::string&, const std::string&, const std::string&, const std::string&,
                     std::string&) override {
    return false;
  }
  bool list_rooms(const std::string&, std::vector<RoomInfo>&, std::string&) override { return false; }
  std::vector<Heartbeat> sent;
  bool fail = false;
};

class UpkeepTest : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    // The framework has to be created before it is started. GoogleTest builds a new fixture for
    // each test, so no session state carries over.
    lumek_create(fw_);
    fw_.start(data_config());
  }
  // An online room this side hosts.
  void host_room() {
    // No create or join request is made; these fields are all that the upkeep needs to treat this
    // side as a host.
    SessionState& s = fw_.context().session;
    s.in_session = true;
    s.hosting = true;
    s.room_code = "ABCD";
    s.member_id = "m1";
    s.host_secret = "secret";
    s.room_server_url = "http://127.0.0.1:1";
  }
  // Outlives the locals of a test body, so a pointer to a local service must be cleared with
  // set_matchmaking(nullptr) first.
  Framework fw_;
};

// Does nothing; it only gives the host-start test a start action to register.
void start_action(uint64_t, uint32_t) {}

}  // namespace

TEST_F(UpkeepTest, ContextMembersStartEmpty) {
  FrameworkContext& ctx = fw_.context();
  EXPECT_EQ(ctx.active_hook, "none");
  EXPECT_EQ(ctx.fps, 0);
  EXPECT_EQ(fw_.fps(), 0);
  EXPECT_TRUE(ctx.named_hooks.empty());
  EXPECT_EQ(ctx.named_hook_index.max_load_factor(), 1.0f);
  EXPECT_EQ(ctx.matchmaking, nullptr);
  EXPECT_EQ(ctx.room_worker, nullptr);
  EXPECT_EQ(ctx.session_hooks.host, nullptr);
  EXPECT_EQ(ctx.player_hooks.game_config, nullptr);
}

TEST_F(UpkeepTest, HeartbeatOncePerSecondOfFrameworkClock) {
  RecordingMatchmaking mm;
  fw_.set_matchmaking(&mm);
  fw_.update(0.5f);  // no session: nothing sent, nothing in flight
  EXPECT_TRUE(mm.sent.empty());
  host_room();
  fw_.context().session.heartbeat_in_flight = true;
  fw_.update(0.1f);
  EXPECT_TRUE(mm.sent.empty());  // one in flight: wait
  fw_.context().session.heartbeat_in_flight = false;
  // The first heartbeat goes out on the first update that finds a room and nothing in flight,
  // without waiting a second.
  fw_.update(0.1f);
  ASSERT_EQ(mm.sent.size(), 1u);
  EXPECT_EQ(mm.sent[0].code, "ABCD");
  EXPECT_EQ(mm.sent[0].member, "m1");
  EXPECT_EQ(mm.sent[0].secret, "secret");
  EXPECT_EQ(mm.sent[0].url, "http://127.0.0.1:1");
  EXPECT_EQ(mm.sent[0].name, session_display_name(fw_.context()));
  EXPECT_TRUE(mm.sent[0].with_room);
  for (int i = 0; i < 4; ++i) fw_.update(0.2f);  // 0.8 s later
  EXPECT_EQ(mm.sent.size(), 1u);
  // 0.8 + 0.25 makes 1.05 s since the last heartbeat, which passes the one-second gap. It also
  // shows that the in-flight mark was not left set after the first send.
  fw_.update(0.25f);
  EXPECT_EQ(mm.sent.size(), 2u);

  // A client sends no room; a failure lands in the error line.
  fw_.context().session.hosting = false;
  mm.fail = true;
  // Sends without regard to the gap: the clock hasn't moved since the second heartbeat.
  session_heartbeat_now(fw_.context());
  ASSERT_EQ(mm.sent.size(), 3u);
  EXPECT_FALSE(mm.sent[2].with_room);
  EXPECT_EQ(fw_.context().session.room_error, "server down");

  // Leaving the room clears the in-flight mark.
  fw_.context().session.in_session = false;
  fw_.context().session.heartbeat_in_flight = true;
  // A step of zero is enough, as clearing the mark depends on the session state and not on elapsed
  // time.
  fw_.update(0.0f);
  EXPECT_FALSE(fw_.context().session.heartbeat_in_flight);
  fw_.set_matchmaking(nullptr);
}

TEST_F(UpkeepTest, SessionPhase) {
  RecordingMatchmaking mm;
  fw_.set_matchmaking(&mm);
  // An empty phase stands for "lobby", and the return value tells whether the phase changed.
  EXPECT_FALSE(fw_.set_session_phase(""));  // already "lobby"
  EXPECT_TRUE(fw_.set_session_phase("voting"));
  EXPECT_TRUE(mm.sent.empty());  // not hosting a room
  EXPECT_EQ(fw_.context().session.local_session.session_phase, "voting");
  host_room();
  // Uses up the first heartbeat, so the next one can only come from the phase change and not from
  // the clock.
  fw_.update(0.0f);
  ASSERT_EQ(mm.sent.size(), 1u);
  EXPECT_TRUE(fw_.set_session_phase(""));
  ASSERT_EQ(mm.sent.size(), 2u);  // sent at once, inside the second
  EXPECT_EQ(mm.sent[1].phase, "lobby");
  // An unchanged phase returns false and sends nothing.
  EXPECT_FALSE(fw_.set_session_phase("lobby"));
  EXPECT_EQ(mm.sent.size(), 2u);
  fw_.set_matchmaking(nullptr);
}

TEST_F(UpkeepTest, HostStartSendsOneHeartbeatAtOnce) {
  RecordingMatchmaking mm;
  fw_.set_matchmaking(&mm);
  host_room();
  // The regular heartbeat is spent here, so the second one must come from start_game.
  fw_.update(0.0f);
  ASSERT_EQ(mm.sent.size(), 1u);
  fw_.set_main_menu_callbacks(fw_.register_callback(start_action, 0), 0);
  std::string error;
  ASSERT_TRUE(start_game(fw_, error)) << error;
  // The error string also carries a status text on success, so the return value is what tells the
  // two apart.
  EXPECT_EQ(error, "Starting hosted game");
  ASSERT_EQ(mm.sent.size(), 2u);
  EXPECT_EQ(mm.sent[1].phase, "in_game");
  fw_.set_matchmaking(nullptr);
}

TEST_F(UpkeepTest, ShutdownReleasesTheRoomWorker) {
  fw_.context().room_worker = std::make_unique<RoomRequestWorker>();
  fw_.shutdown();
  EXPECT_EQ(fw_.context().room_worker, nullptr);
  // A repeated shutdown finds the worker already gone and has to return normally.
  fw_.shutdown();
}
