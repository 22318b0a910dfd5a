/*
 * Checks the room list refresh and the kicking of room members by calling the session functions
 * directly, with no menu page open. With matchmaking set the fake service answers within the call.
 * Without it the work goes to a worker, and session_tick has to run before the answer shows in the
 * session. The message comes back in the out string, and the tests compare it with the session's
 * own texts and the toasts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/lumek/session_upkeep.h"
#include "tests/framework/menus/pages/page_run.h"

using namespace lumek;

namespace {

class RoomList : public lumek_test::PageRun {
 protected:
  size_t lists() {
    size_t n = 0;
    // rfind with position 0 is a prefix test, and the comparison adds 1 for each recorded list
    // request.
    for (const std::string& c : rooms_.calls) n += c.rfind("list ", 0) == 0;
    return n;
  }
};

TEST_F(RoomList, RefreshesAtMostEveryTwoSecondsUnlessForced) {
  ctx().matchmaking = &rooms_;
  rooms_.rooms = {lumek_test::make_room("A"), lumek_test::make_room("B"), lumek_test::make_room("C")};
  std::string out;
  EXPECT_TRUE(session_refresh_rooms(ctx(), false, out));
  EXPECT_EQ(out, "3 rooms visible");
  EXPECT_EQ(session().room_codes, (std::vector<std::string>{"A", "B", "C"}));
  // Returns true without asking the service again, which is why the count below is still 1.
  EXPECT_TRUE(session_refresh_rooms(ctx(), false, out));  // not due yet
  EXPECT_EQ(lists(), 1u);
  EXPECT_TRUE(session_refresh_rooms(ctx(), true, out));
  EXPECT_EQ(lists(), 2u);
  // The clock is moved by hand: 2.5 seconds is past the two-second limit, so an unforced refresh
  // lists again.
  ctx().total_time += 2.5;
  rooms_.rooms.clear();
  EXPECT_TRUE(session_refresh_rooms(ctx(), false, out));
  EXPECT_EQ(out, "0 rooms visible");

  // A failed list keeps what was listed before.
  session().rooms = {lumek_test::make_room("KEPT")};
  rooms_.list_ok = false;
  rooms_.list_error = "server down";
  // Forced, because the time has not moved since the last list and an unforced call would not
  // reach the failing service.
  EXPECT_FALSE(session_refresh_rooms(ctx(), true, out));
  EXPECT_EQ(out, "Cannot refresh rooms: server down");
  EXPECT_EQ(session().room_error, out);
  ASSERT_EQ(session().rooms.size(), 1u);
  EXPECT_EQ(session().rooms[0].room_code, "KEPT");
}

TEST_F(RoomList, KickingARoomMember) {
  SessionState& s = session();
  std::string out;
  s.in_session = true;
  s.room_code = "ROOM1";
  EXPECT_FALSE(session_kick_room_member(ctx(), {"m2", "Bo", "", 0, false}, out));  // a client
  EXPECT_EQ(out, "Only the public room host can kick players");
  s.hosting = true;
  s.host_secret = "secret";
  s.member_id = "me";
  // The host's own member id is refused, even for a real host.
  EXPECT_FALSE(session_kick_room_member(ctx(), {"me", "Me", "", 0, true}, out));
  EXPECT_EQ(out, "Cannot kick that player");
  // Without a game's service the removal goes to the worker; a member not
  // among the members is named by its id.
  s.room_server_url = "http://127.0.0.1:1";
  EXPECT_TRUE(session_kick_room_member(ctx(), {"m9", "", "", 0, false}, out));
  EXPECT_EQ(out, "Removing m9");
  EXPECT_TRUE(s.kick_in_flight);
  // Waits at most 400 * 5 ms, about two seconds, for the worker. session_tick takes in its answer
  // and clears the flag, so sleeping alone would not end the loop.
  for (int k = 0; k < 400 && s.kick_in_flight; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    session_tick(ctx());
  }
  EXPECT_EQ(s.status_text, "Cannot kick player: Failed to reach room server");
  EXPECT_EQ(lumek_test::toast_texts(ctx(), kToastError).back(), s.status_text);

  ctx().matchmaking = &rooms_;
  rooms_.rooms = {lumek_test::make_room("ROOM1")};
  rooms_.rooms[0].current_players = 2;
  EXPECT_TRUE(session_kick_room_member(ctx(), {"m9", "Shown", "", 0, false}, out));
  EXPECT_EQ(out, "Kicked m9");  // not among the members: its id names it
  // The count is taken from the room the service returns, not from the session's member list.
  EXPECT_EQ(s.room_player_count, 2);
  EXPECT_EQ(lumek_test::toast_texts(ctx()).back(), "Kicked m9");
  rooms_.remove_ok = false;
  rooms_.remove_error = "gone";
  // A refusal by the service comes back as false, with its reason appended to the message.
  EXPECT_FALSE(session_kick_room_member(ctx(), {"m9", "", "", 0, false}, out));
  EXPECT_EQ(out, "Cannot kick player: gone");
}

}  // namespace
