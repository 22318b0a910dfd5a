/*
 * Covers the host, join by IP and server browser pages, from the typed text to the session call
 * and the toast that follows. The tests edit the top page's state or the session, run a frame so
 * that the page rebuilds, and read its items. The pages reuse the same item ids, so 2724 hosts a
 * public room on one page and refreshes the list on another. Results come from the fake transport,
 * from the fake room service, or from the request worker when no service is set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/lumek/menu_pages.h"
#include "framework/lumek/session_upkeep.h"
#include "tests/framework/menus/pages/page_run.h"

using namespace lumek;
using lumek_test::same_rgb;

namespace {

class SessionPages : public lumek_test::PageRun {
 protected:
  // The state is stored untyped, so this holds just while one of the session pages is on top.
  // After a page has popped, the cast would read another page's state.
  SessionPageState& state() { return *static_cast<SessionPageState*>(ctx().menu_stack.stack.back().state); }
  // The box colour of a button that is blocked by bad input or a failed join.
  bool red(uint32_t id) { return same_rgb(item(id).box_colour, 82, 26, 28); }
};

// Leading white space and a plus sign are accepted, but anything after the digits is not. The
// range has to be checked before narrowing to 16 bits, where 70000 would turn into 4464. The
// twenty nines do not fit in 64 bits either.
TEST(SessionPort, WholeNumbersFromOneTo65535) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"1", true},
               {"65535", true},
               {" 80", true},
               {"+80", true},
               {"0", false},
               {"65536", false},
               {"12ab", false},
               {"", false},
               {"80 ", false},
               {"-1", false},
               {"99999999999999999999", false},
               {"70000", false}};
  for (const auto& c : cases) {
    uint16_t port = 0;
    EXPECT_EQ(menu_session_parse_port(c.text, port), c.valid) << "'" << c.text << "'";
  }
}

TEST_F(SessionPages, HostSessionFollowsThePortAndTheSession) {
  open(kPageHostSession);
  EXPECT_EQ(state().port_text, "35355");
  EXPECT_EQ(label(2701), "Network session setup");
  EXPECT_EQ(focus(), 2720u);
  // Compares addresses: the text field edits the session's display name in place, with no copy to
  // write back.
  EXPECT_EQ(item(2720).text, &session().display_name);
  EXPECT_TRUE(usable(2724) && usable(2723));
  EXPECT_EQ(label(2723), "Host Direct");

  // A bad port blocks both host buttons, and the reason appears in the status line and under each
  // button.
  state().port_text = "70000";
  frame();
  EXPECT_EQ(label(2701), "Enter a port from 1 to 65535.");
  for (uint32_t id : {2724u, 2723u}) {
    EXPECT_FALSE(usable(id));
    EXPECT_TRUE(red(id));
    EXPECT_EQ(sublabel(id), "Enter a port from 1 to 65535.");
  }
  // While hosting, Stop Hosting leaves even with a bad port.
  session().in_session = session().hosting = true;
  frame();
  EXPECT_EQ(label(2723), "Stop Hosting");
  EXPECT_TRUE(usable(2723));
  // Host Public still needs a valid port, even while the other button offers to stop.
  EXPECT_FALSE(usable(2724));

  // The player limit: a stored 0 shows 1; the steps stay within 1..32.
  session().max_players = 0;
  frame();
  EXPECT_EQ(value(2732), "1");
  // The step starts from the shown 1, not the stored 0, and is held at the lower bound, so the
  // session now stores 1.
  press_on(2732, kNavLeft);
  EXPECT_EQ(session().max_players, 1);
  session().max_players = 32;
  press_on(2732, kNavRight);
  EXPECT_EQ(session().max_players, 32);
  press_on(2732, kNavLeft);
  EXPECT_EQ(value(2732), "31");
}

TEST_F(SessionPages, HostingPopsOnSuccessAndShowsRefusals) {
  // The lobby lies beneath, so a pop can be told from an emptied stack.
  open(kPageLobby);
  open(kPageHostSession);
  state().port_text = "4000";
  frame();
  // The fields are success, error text and the hosted address.
  transport_.host_result = {false, "port busy", ""};
  press_on(2723);
  EXPECT_EQ(top(), kPageHostSession);
  EXPECT_EQ(last_toast(kToastError), "Cannot host direct game: port busy");

  transport_.host_result = {true, "", "127.0.0.1:4000"};
  press_on(2723);
  EXPECT_EQ(top(), kPageLobby);
  EXPECT_EQ(transport_.host_ports.back(), 4000u);
  EXPECT_EQ(last_toast(kToastSuccess), "Hosting direct 127.0.0.1:4000");
  // public_room tells the two kinds of hosting apart, 0 for direct and 1 for public. The lobby's
  // text in 207 follows it.
  EXPECT_EQ(session().public_room, 0);
  EXPECT_EQ(label(207), "Currently Direct Hosting");

  // Host Public through the room service.
  press_on(208);  // stop hosting first
  ctx().matchmaking = &rooms_;
  // Back in the lobby, 203 opens the host page again, and 2724 there publishes the room.
  press_on(203);
  press_on(2724);
  EXPECT_EQ(top(), kPageLobby);
  EXPECT_EQ(session().public_room, 1);
  EXPECT_EQ(label(207), "Currently Public Hosting via lumek-roomd");
  EXPECT_EQ(last_toast(kToastSuccess), "Hosting room ROOM1");

  // A refused publish keeps the page open with an error toast.
  press_on(208);
  // The service refuses to create the room, so the page does not pop and the user can retry from
  // it.
  rooms_.create_ok = false;
  press_on(203);
  press_on(2724);
  EXPECT_EQ(top(), kPageHostSession);
  EXPECT_EQ(last_toast(kToastError), "Cannot host room: failed to publish room");
}

TEST_F(SessionPages, JoinByIpStatusAndJoinButton) {
  open(kPageJoinByIp);
  EXPECT_EQ(state().host_text, "127.0.0.1");
  EXPECT_EQ(label(2701), "Direct network join");
  EXPECT_EQ(label(2723), "Join");
  // The default host and port together form the address that the button will check.
  EXPECT_EQ(sublabel(2723), "Checks for a server at 127.0.0.1:35355.");
  EXPECT_EQ(text(item(2720).placeholder), "192.168.1.20");

  const struct {
    const char* host;
    const char* port;
    const char* error;  // the session's last error
    const char* label;
    const char* detail;
    bool usable, red;
  } rows[] = {
      {"", "35355", "", "Join", "Enter an IP address or host name.", false, true},
      {"10.0.0.9", "70000", "", "Join", "Enter a port from 1 to 65535.", false, true},
      {"10.0.0.9", "4000", "No server found at 10.0.0.9:4000", "No Server Found", "No server found at 10.0.0.9:4000.",
       false, true},
      {"10.0.0.8", "4000", "No server found at 10.0.0.9:4000", "Join", "Edit the address or retry the join.", true,
       false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.host) + ":" + r.port);
    state().host_text = r.host;
    state().port_text = r.port;
    session().room_error = r.error;
    frame();
    EXPECT_EQ(label(2723), r.label);
    EXPECT_EQ(sublabel(2723), r.detail);
    EXPECT_EQ(usable(2723), r.usable);
    EXPECT_EQ(red(2723), r.red);
    if (!usable(2723)) {
      // A blocked page shows the session's error in the status line if there is one, otherwise the
      // button's own reason.
      EXPECT_EQ(label(2701), *r.error ? r.error : r.detail);
    }
  }
}

TEST_F(SessionPages, APendingJoinKeepsJoinByIpOpenUntilTheHostAnswers) {
  open(kPageJoinGame);
  press(kNavConfirm);  // Join By IP
  ASSERT_EQ(top(), kPageJoinByIp);
  // The fields are success, pending and error text. Success with pending set means that the
  // attempt has started but the host has not answered.
  transport_.join_result = {true, true, ""};
  state().host_text = "10.0.0.9";
  frame();
  press_on(2723);
  EXPECT_EQ(transport_.joins, (std::vector<std::string>{"10.0.0.9:35355"}));
  EXPECT_EQ(top(), kPageJoinByIp);
  EXPECT_EQ(last_toast(kToastInfo), session().status_text);
  EXPECT_EQ(label(2723), "Joining");
  EXPECT_EQ(sublabel(2723), "Waiting for host response...");
  EXPECT_FALSE(usable(2723));
  // Plays the part of the transport reporting that nobody answered. The text names the address in
  // the fields, so the button changes to the failed state.
  session_on_host_unreachable(ctx(), "No server found at 10.0.0.9:35355");
  frame();
  EXPECT_EQ(label(2723), "No Server Found");

  // A join completed at once closes the page with a success toast.
  transport_.join_result = {true, false, ""};
  // The new address no longer matches the stored error, so the button can be pressed again after
  // the next frame.
  state().host_text = "127.0.0.1";
  frame();
  press_on(2723);
  EXPECT_EQ(top(), kPageJoinGame);
  EXPECT_EQ(last_toast(kToastSuccess), "Joined direct 127.0.0.1:35355");
}

// Three rooms at two a page make two pages. The rooms differ in how they can be reached: the first
// keeps a connection candidate, the second has none, and the third has just an endpoint, which is
// shown as it is.
TEST_F(SessionPages, BrowseServersFiltersPagesAndBadges) {
  RoomInfo a = lumek_test::make_room("abc1");
  a.session_name = "Alpha";
  RoomInfo b = lumek_test::make_room("XY2");
  b.session_name = "Beta";
  b.max_players = 0;  // never full
  b.session.connection_candidates.clear();
  RoomInfo c = lumek_test::make_room("ZZ3");
  c.session_name = "";
  c.current_players = 4;  // full
  c.session.session_phase = "in_game";
  c.session.connection_candidates.clear();
  c.session.realtime_endpoint = "9.9.9.9:1";
  rooms_.rooms = {a, b, c};
  ctx().matchmaking = &rooms_;
  open(kPageBrowseServers);
  EXPECT_EQ(label(2701), "3 rooms visible");
  EXPECT_EQ(label(2702), "Page 1 / 2");
  EXPECT_EQ(focus(), 2824u);
  EXPECT_EQ(label(2725), "Alpha");
  EXPECT_EQ(sublabel(2725), "Host: Hoster | Code abc1 | Players 1/4 | Lobby | Joinable | lumek-roomd | 1 candidates");
  EXPECT_EQ(value(2725), "JOIN");
  EXPECT_TRUE(same_rgb(item(2725).value_colour, 130, 230, 150));
  // A limit of 0 means no limit, so 1/0 is still joinable.
  EXPECT_EQ(sublabel(2726), "Host: Hoster | Code XY2 | Players 1/0 | Lobby | Joinable | lumek-roomd");
  EXPECT_EQ(item(2824).nav_down, 2725u);
  EXPECT_EQ(item(2726).nav_down, 2724u);
  press(kNavNextTab);
  EXPECT_EQ(label(2702), "Page 2 / 2");
  EXPECT_EQ(label(2725), "ZZ3");  // no name: the code
  EXPECT_EQ(sublabel(2725), "Host: Hoster | Code ZZ3 | Players 4/4 | Full | Unavailable | lumek-roomd | 9.9.9.9:1");
  // The phase badge wins over the full room, while the details still say Full.
  EXPECT_EQ(value(2725), "IN GAME");
  EXPECT_FALSE(usable(2725));
  // A room that cannot be joined has an orange badge, unlike the green one on JOIN.
  EXPECT_TRUE(same_rgb(item(2725).value_colour, 230, 150, 95));
  EXPECT_EQ(item(2726).kind, static_cast<uint8_t>(MenuItemKind::label));
  EXPECT_EQ(label(2729), ">");  // the arrows stay buttons, without a command
  EXPECT_FALSE(usable(2729));

  state().search_text = "ABC";  // case-insensitive, over name, host and code
  frame();
  // The search matches one room by its code, abc1. One result makes one page, so the view comes
  // back from page 2.
  EXPECT_EQ(label(2702), "Page 1 / 1");
  EXPECT_EQ(label(2725), "Alpha");
  state().search_text = "nothing";
  frame();
  EXPECT_EQ(label(2725), "No Matching Games");
  // The row with the message is left out of the links, and 2724 leads up past it to 2730.
  EXPECT_EQ(item(2725).nav_up, 0u);
  EXPECT_EQ(item(2724).nav_up, 2730u);
  state().search_text.clear();

  // The own room and a join in progress.
  session().in_session = session().hosting = true;
  // A room counts as the user's own when its code equals the session's, and it cannot be joined
  // from here.
  session().room_code = "abc1";
  session().join_state = static_cast<uint32_t>(JoinState::idle);
  frame();
  EXPECT_EQ(value(2725), "YOUR ROOM");
  EXPECT_NE(sublabel(2725).find(" | Hosting Here | Unavailable"), std::string::npos);
  session().in_session = session().hosting = false;
  session().room_code.clear();
  // A pending join blocks both rows, not just the room being joined, and the status line adds the
  // name of the join step.
  session().join_pending = true;
  session().status_text = "Joining room";
  session().join_state = static_cast<uint32_t>(JoinState::trying_lan_direct);
  frame();
  EXPECT_EQ(label(2701), "Joining room | trying_lan_direct");
  for (uint32_t id : {2725u, 2726u}) {
    EXPECT_EQ(value(id), "JOINING");
    EXPECT_FALSE(usable(id));
    EXPECT_TRUE(same_rgb(item(id).box_colour, 32, 30, 34));
  }
}

TEST_F(SessionPages, BrowseServersJoinsAndRefreshes) {
  // Without a game's room service the list is asked of the room server
  // through the worker; the page picks the answer up as it builds.
  session().room_server_url = "http://127.0.0.1:1";
  open(kPageBrowseServers);
  EXPECT_EQ(label(2701), "Refreshing rooms...");
  const std::string failed = "Cannot refresh rooms: Failed to reach room server";
  // Gives the worker up to about two seconds. No session_tick is needed, as building the page in
  // frame() takes in the answer.
  for (int k = 0; k < 400 && label(2701) != failed; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame();
  }
  EXPECT_EQ(label(2701), failed);
  EXPECT_EQ(label(2725), "No Public Games");
  session().room_server_url = "http://127.0.0.1:1";

  rooms_.rooms = {lumek_test::make_room("R1")};
  // The fake answers a join attempt with this room, so it must match the one listed.
  rooms_.attempt.room = rooms_.rooms[0];
  ctx().matchmaking = &rooms_;
  // The button refreshes at once and reports the count in a toast.
  press_on(2724);
  EXPECT_EQ(last_toast(kToastInfo), "1 rooms visible");
  EXPECT_EQ(label(2725), "Night Shift");
  EXPECT_EQ(value(2725), "JOIN");
  press_on(2725);  // joined at once: the page closes
  EXPECT_NE(std::find(rooms_.calls.begin(), rooms_.calls.end(), "attempt R1"), rooms_.calls.end());
  EXPECT_EQ(last_toast(kToastSuccess), "Joined room R1");
  // The browser was the sole page open, so closing it empties the stack.
  EXPECT_TRUE(ctx().menu_stack.stack.empty());
}

}  // namespace
