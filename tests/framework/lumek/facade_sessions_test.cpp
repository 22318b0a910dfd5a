/*
 * Drives start_game() through a framework whose transport and room service are fakes, and checks
 * the message, status text and phase for each role. A host starts at once and publishes the new
 * phase. A client is refused until the session says "in_game" and offers a way to connect, and
 * without a session the game starts locally. The error string carries the outcome on success as
 * well as on failure, and the fixture's callback counts the starts that went through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/framework/session_fakes.h"

using namespace lumek;

namespace {

class FacadeSessionsTest : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    lumek_create(fw_);
    fw_.start(data_config());
    fw_.set_session_hooks(transport_.hooks());
    // The lambda captures nothing and gets the address of starts_ back as its 64-bit user value,
    // so the counter must live as long as the callback can be invoked.
    fw_.set_main_menu_callbacks(fw_.register_callback([](uint64_t user, uint32_t) { ++*reinterpret_cast<int*>(user); },
                                                      reinterpret_cast<uint64_t>(&starts_)),
                                0);
  }
  SessionState& s() { return fw_.context().session; }
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test on the recorded calls.
  size_t heartbeats() const {
    return std::count_if(rooms_.calls.begin(), rooms_.calls.end(),
                         [](const std::string& c) { return c.rfind("heartbeat", 0) == 0; });
  }

  Framework fw_;
  lumek_test::FakeTransport transport_;
  lumek_test::FakeRoomService rooms_;
  int starts_ = 0;
};

bool no_players_ready(void*, SessionState&, std::string& error) {
  error = "Not everyone is ready";
  return false;
}

TEST_F(FacadeSessionsTest, HostStartsItsSession) {
  std::string error;
  ASSERT_TRUE(fw_.host_direct(7777, error)) << error;
  ASSERT_TRUE(start_game(fw_, error));
  EXPECT_EQ(error, "Starting hosted game");
  EXPECT_EQ(s().status_text, error);
  EXPECT_TRUE(s().local_session.is_in_game());
  EXPECT_EQ(starts_, 1);

  // A hosted room tells the room server at once, with the new phase.
  ASSERT_TRUE(fw_.leave_session(error));
  fw_.set_matchmaking(&rooms_);
  ASSERT_TRUE(fw_.host_room(7777, error)) << error;
  EXPECT_EQ(s().local_session.session_phase, "lobby");
  // Taken after the room is hosted, so that heartbeats sent while hosting do not count towards the
  // one that start_game() must add.
  const size_t before = heartbeats();
  ASSERT_TRUE(start_game(fw_, error));
  EXPECT_EQ(error, "Starting hosted game");
  EXPECT_EQ(heartbeats(), before + 1);
  EXPECT_EQ(rooms_.heartbeat_phase, "in_game");

  // The host's own players are checked.
  PlayerHooks hooks;
  hooks.validate_players = no_players_ready;
  fw_.set_player_hooks(hooks);
  // A marker value shows that a refused player check reports through error alone. The count of 2
  // below comes from the direct start and the room start.
  s().status_text = "kept";
  EXPECT_FALSE(start_game(fw_, error));
  EXPECT_EQ(error, "Not everyone is ready");
  EXPECT_EQ(s().status_text, "kept");
  EXPECT_EQ(starts_, 2);
  // Members are destroyed in reverse order, so rooms_ goes before fw_. Detaching it here keeps the
  // framework from holding a pointer to a dead service.
  fw_.set_matchmaking(nullptr);
}

TEST_F(FacadeSessionsTest, ClientWaitsForTheHostsPhase) {
  fw_.set_matchmaking(&rooms_);
  lumek::RoomInfo room = lumek_test::make_room("ROOM4");
  room.members.push_back({"client-member", "DefaultProfile", "", 0, false});
  rooms_.rooms.push_back(room);
  std::string error;
  ASSERT_TRUE(fw_.join_room_by_code("ROOM4", error)) << error;
  PlayerHooks hooks;
  hooks.validate_players = no_players_ready;  // a client is never asked
  fw_.set_player_hooks(hooks);

  EXPECT_FALSE(start_game(fw_, error));
  EXPECT_EQ(error, "Waiting For Host To Start");
  EXPECT_EQ(s().status_text, error);
  EXPECT_EQ(starts_, 0);

  // The host switches to "in_game"; the next heartbeat brings its descriptor.
  rooms_.rooms[0].session.session_phase = "in_game";
  // One second is enough for a heartbeat to fall due; without this step the client would still
  // hold the old phase.
  fw_.update(1.0f);
  ASSERT_TRUE(s().local_session.is_in_game());
  ASSERT_TRUE(start_game(fw_, error));
  EXPECT_EQ(error, "Entering hosted game");
  EXPECT_EQ(starts_, 1);
  EXPECT_FALSE(s().local_session.connection_candidates.empty());

  // A host without a way in is not ready, whatever its phase.
  s().local_session.connection_candidates.clear();
  s().local_session.realtime_endpoint.clear();
  EXPECT_FALSE(start_game(fw_, error));
  EXPECT_EQ(error, "Waiting For Host To Start");
  fw_.set_matchmaking(nullptr);
}

TEST_F(FacadeSessionsTest, DirectClientStartsOnceThePhaseChanges) {
  std::string error;
  ASSERT_TRUE(fw_.join_direct("10.2.2.2", 6000, error)) << error;
  EXPECT_EQ(s().local_session.realtime_endpoint, "10.2.2.2:6000");
  // The endpoint is already known after a direct join, so the phase is all that holds the start
  // back.
  EXPECT_FALSE(start_game(fw_, error));
  EXPECT_EQ(error, "Waiting For Host To Start");
  EXPECT_TRUE(fw_.set_session_phase("in_game"));  // the game's transport relays the host's phase
  ASSERT_TRUE(start_game(fw_, error));
  EXPECT_EQ(error, "Entering hosted game");
  ASSERT_TRUE(fw_.leave_session(error));
  EXPECT_EQ(error, "Left direct session");
  // Leaving the session brings back the local path, so the same call now succeeds without any
  // host.
  ASSERT_TRUE(start_game(fw_, error));
  EXPECT_EQ(error, "Starting local game");
}

}  // namespace
