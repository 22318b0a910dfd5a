/*
 * Checks hosting, joining, leaving, kicking and player reports on a single framework, with a fake
 * transport behind the session hooks and, where a test attaches it, a fake room service. With that
 * service attached the answers come back inside the call, so state can be checked straight after
 * it. An operation calls the hooks and the service, then writes its outcome to the session state,
 * the out text and often a toast. The fakes record what they were asked and return results that
 * tests rewrite between calls. Counters and call lists build up over a test, so expected numbers
 * include earlier steps.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "framework/lumek/framework.h"
#include "framework/lumek/session_upkeep.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/framework/session_fakes.h"

using namespace lumek;
using lumek_test::FakeRoomService;
using lumek_test::FakeTransport;
using lumek_test::make_room;
using lumek_test::toast_texts;

namespace {

class SessionOpsTest : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    lumek_create(fw_);
    fw_.start(data_config());
    fw_.set_session_hooks(transport_.hooks());
  }
  FrameworkContext& ctx() { return fw_.context(); }
  SessionState& s() { return fw_.context().session; }
  // A refusal shows the same text in three places: the caller's out string, the status line and
  // room_error. The expected text is the first argument.
  void expect_refused(const std::string& text, const std::string& out) {
    EXPECT_EQ(out, text);
    EXPECT_EQ(s().status_text, text);
    EXPECT_EQ(s().room_error, text);
  }

  Framework fw_;
  FakeTransport transport_;
  // Declared after fw_ and so destroyed before it. Tests that give the framework this object's
  // address take it back with set_matchmaking(nullptr) at their end.
  FakeRoomService rooms_;
};

// A validate_players hook that turns the players down; its text reaches the caller without a
// prefix.
bool refuse_players(void*, SessionState&, std::string& error) {
  error = "Pick a car first";
  return false;
}

// ---- hosting ----

TEST_F(SessionOpsTest, HostDirect) {
  // Leftovers of an earlier session. Hosting directly has to reset the public flag and drop the
  // old member, as checked below.
  s().public_room = 1;
  s().remote_members.push_back({"old", "", "", 0, false});
  std::string out;
  ASSERT_TRUE(fw_.host_direct(7777, out));
  EXPECT_EQ(out, "Hosting direct 10.0.0.5:7777");
  EXPECT_EQ(s().status_text, out);
  EXPECT_TRUE(s().room_error.empty());
  EXPECT_TRUE(s().in_session);
  EXPECT_TRUE(s().hosting);
  EXPECT_EQ(s().public_room, 0);
  EXPECT_EQ(s().port, 7777u);
  EXPECT_TRUE(s().remote_members.empty());
  ASSERT_EQ(transport_.host_ports, std::vector<uint32_t>{7777});
  // Built before the transport ran: no endpoint yet, so no "Direct UDP"
  // candidate; afterwards only the endpoint and phase change.
  ASSERT_EQ(transport_.descriptor_at_host.connection_candidates.size(), 1u);
  EXPECT_EQ(transport_.descriptor_at_host.connection_candidates[0].label, "NAT traversal");
  EXPECT_EQ(s().local_session.realtime_endpoint, "10.0.0.5:7777");
  EXPECT_EQ(s().local_session.session_phase, "lobby");
  // Still one, although the endpoint is known by now: the candidates are not rebuilt after the
  // transport has started.
  EXPECT_EQ(s().local_session.connection_candidates.size(), 1u);

  // Hosting again leaves the running session first.
  ASSERT_TRUE(fw_.host_direct(0, out));
  // One leave in total: the first host_direct had no session to end, the second had.
  EXPECT_EQ(transport_.leaves, 1);
  EXPECT_EQ(s().port, 0u);  // the port is not checked
  EXPECT_EQ(transport_.host_ports.back(), 0u);
}

TEST_F(SessionOpsTest, HostRefusals) {
  struct Case {
    bool room;
    bool hook;
    std::string message;
    std::string want;
  };
  // The flags choose host_room or host_direct and whether a host hook is registered. A message
  // from the transport becomes the reason after the prefix; with an empty one a built-in reason
  // takes its place.
  const Case cases[] = {
      {false, false, "", "Cannot host direct game: no host callback registered"},
      {true, false, "", "Cannot host room: no host callback registered"},
      {false, true, "port busy", "Cannot host direct game: port busy"},
      {false, true, "", "Cannot host direct game: failed to start transport"},
      {true, true, "port busy", "Cannot host room: port busy"},
      {true, true, "", "Cannot host room: failed to start transport"},
  };
  for (const Case& c : cases) {
    SessionHooks h = transport_.hooks();
    if (!c.hook) h.host = nullptr;
    fw_.set_session_hooks(h);
    transport_.host_result = {false, c.message, ""};
    std::string out;
    const bool ok = c.room ? fw_.host_room(7777, out) : fw_.host_direct(7777, out);
    EXPECT_FALSE(ok) << c.want;
    expect_refused(c.want, out);
    EXPECT_FALSE(s().in_session) << c.want;
  }
  // A transport that did not start is not stopped either, so none of the six cases adds a leave.
  EXPECT_EQ(transport_.leaves, 0);
}

// The player check comes before anything else in hosting: the transport is not called, and the
// reason goes to out while the status line and room_error keep what they had.
TEST_F(SessionOpsTest, HostRefusedByPlayerCheckLeavesStatusAlone) {
  PlayerHooks ph;
  ph.validate_players = refuse_players;
  fw_.set_player_hooks(ph);
  s().status_text = "before";
  std::string out;
  EXPECT_FALSE(fw_.host_room(7777, out));
  EXPECT_EQ(out, "Pick a car first");
  EXPECT_EQ(s().status_text, "before");
  EXPECT_TRUE(s().room_error.empty());
  EXPECT_TRUE(transport_.host_ports.empty());
}

TEST_F(SessionOpsTest, HostRoomThroughRoomService) {
  fw_.set_matchmaking(&rooms_);
  s().public_room = 1;
  // Zero is below the least a room can have. The published description below carries 1 instead.
  s().max_players = 0;
  std::string out;
  ASSERT_TRUE(fw_.host_room(7777, out)) << out;
  EXPECT_EQ(out, "Hosting room ROOM1");
  EXPECT_TRUE(s().in_session);
  EXPECT_TRUE(s().hosting);
  EXPECT_EQ(s().room_code, "ROOM1");
  EXPECT_EQ(s().host_secret, "host-secret");
  EXPECT_EQ(s().member_id, "host-member");
  // Unlike host_direct, hosting a room keeps the public flag, and the same value is published as
  // the privacy.
  EXPECT_EQ(s().public_room, 1);
  EXPECT_DOUBLE_EQ(s().next_heartbeat, ctx().total_time + 1.0);
  // The published description: the session, its host and the two candidates.
  const RoomInfo& p = rooms_.published;
  EXPECT_EQ(p.session_name, s().display_name);
  EXPECT_EQ(p.host_name, "DefaultProfile");
  EXPECT_EQ(p.privacy, 1);
  EXPECT_EQ(p.max_players, 1);
  EXPECT_EQ(p.current_players, 1);
  EXPECT_EQ(p.session.realtime_endpoint, "10.0.0.5:7777");
  // Two candidates here against one in direct hosting: the transport runs before the publish, so
  // its endpoint is known when the description is built and "Direct UDP" can be offered.
  ASSERT_EQ(p.session.connection_candidates.size(), 2u);
  EXPECT_EQ(p.session.connection_candidates[0].label, "Direct UDP");
  EXPECT_EQ(p.session.connection_candidates[0].endpoint, "10.0.0.5:7777");
  EXPECT_EQ(p.session.connection_candidates[1].label, "NAT traversal");
  EXPECT_EQ(p.session.connection_candidates[1].priority, 200);
  EXPECT_EQ(p.session.net_protocol, "lumek-sync-1");

  // A heartbeat carries the room while hosting.
  fw_.update(1.0f);
  EXPECT_EQ(rooms_.calls.back(), "get ROOM1");
  EXPECT_NE(std::find(rooms_.calls.begin(), rooms_.calls.end(), "heartbeat ROOM1 room"), rooms_.calls.end());

  // Hosting anew leaves the old room on the server first.
  rooms_.created.room_code = "ROOM2";
  ASSERT_TRUE(fw_.host_room(7777, out));
  // The leave carries the old room's member id and secret, so it has to be sent before the new
  // room overwrites them.
  EXPECT_NE(std::find(rooms_.calls.begin(), rooms_.calls.end(), "leave ROOM1 host-member host-secret"),
            rooms_.calls.end());
  EXPECT_EQ(transport_.leaves, 1);
  EXPECT_EQ(s().room_code, "ROOM2");
  fw_.set_matchmaking(nullptr);
}

TEST_F(SessionOpsTest, HostRoomRefusedByRoomService) {
  fw_.set_matchmaking(&rooms_);
  rooms_.create_ok = false;
  for (const auto& [error, want] : {std::pair<std::string, std::string>{"", "Cannot host room: failed to publish room"},
                                    {"rooms full", "Cannot host room: rooms full"}}) {
    rooms_.create_error = error;
    std::string out;
    EXPECT_FALSE(fw_.host_room(7777, out));
    expect_refused(want, out);
    EXPECT_FALSE(s().in_session);
  }
  // The transport was already hosting when each publish was refused, so each of the two rounds has
  // to stop it again. Compare the refusals by the transport itself, which add no leave.
  EXPECT_EQ(transport_.leaves, 2);
  fw_.set_matchmaking(nullptr);
}

// ---- joining directly ----

TEST_F(SessionOpsTest, JoinDirectRefusals) {
  std::string out;
  // One bad value at a time: an empty host with a good port, then a good host with port 0.
  for (const auto& [host, port] : {std::pair<std::string, uint16_t>{"", 7777}, {"10.1.1.1", 0}}) {
    EXPECT_FALSE(fw_.join_direct(host, port, out));
    expect_refused("Cannot join direct game: invalid host or port", out);
  }
  // Both were refused before the transport was asked.
  EXPECT_TRUE(transport_.joins.empty());

  for (const auto& [message, want] :
       {std::pair<std::string, std::string>{"", "Cannot join direct game: failed to reach host"},
        {"refused", "Cannot join direct game: refused"}}) {
    // Neither accepted nor pending, so the join fails within the call. The transport's message, if
    // there is one, follows the prefix as the reason.
    transport_.join_result = {false, false, message};
    EXPECT_FALSE(fw_.join_direct("10.1.1.1", 7777, out));
    expect_refused(want, out);
    EXPECT_FALSE(s().in_session);
  }

  SessionHooks h = transport_.hooks();
  h.join = nullptr;
  fw_.set_session_hooks(h);
  EXPECT_FALSE(fw_.join_direct("10.1.1.1", 7777, out));
  expect_refused("Cannot join direct game: no join callback registered", out);
}

// The fake's default join result is a finished connection, so the session is running when
// join_direct returns and no report is needed.
TEST_F(SessionOpsTest, JoinDirectConnectedAtOnce) {
  std::string out;
  ASSERT_TRUE(fw_.join_direct("10.1.1.1", 7777, out));
  EXPECT_EQ(out, "Joined direct 10.1.1.1:7777");
  EXPECT_EQ(transport_.joins, std::vector<std::string>{"10.1.1.1:7777"});
  EXPECT_TRUE(s().in_session);
  EXPECT_FALSE(s().hosting);
  EXPECT_FALSE(s().join_pending);
  EXPECT_STREQ(session_join_state_name(s().join_state), "connected");
  EXPECT_EQ(s().join_transport, "lan_direct");
  EXPECT_EQ(s().host_address, "10.1.1.1");
  EXPECT_EQ(s().endpoint, "10.1.1.1:7777");
  EXPECT_EQ(s().local_session.realtime_endpoint, "10.1.1.1:7777");
  // Nothing pending any more: the transport's late reports change nothing.
  EXPECT_FALSE(fw_.on_host_connected({}));
  EXPECT_FALSE(fw_.on_host_unreachable({}));
  EXPECT_TRUE(s().in_session);
}

TEST_F(SessionOpsTest, JoinDirectPendingThenReported) {
  struct Case {
    std::string join_message;  // the transport's text while connecting
    std::string report;        // its text with the outcome
    bool reached;
    std::string pending_status, final_status;
  };
  // The transport's own texts replace the built-in ones, while connecting as well as at the end.
  // An outcome text gets no prefix: "Timed out" is shown as it is, not as "Cannot join direct
  // game: Timed out".
  const Case cases[] = {
      {"", "", true, "Joining direct 10.1.1.1:7777", "Joined direct 10.1.1.1:7777"},
      {"Dialling...", "Welcome", true, "Dialling...", "Welcome"},
      {"", "", false, "Joining direct 10.1.1.1:7777", "No server found"},
      {"", "Timed out", false, "Joining direct 10.1.1.1:7777", "Timed out"},
  };
  for (const Case& c : cases) {
    // Cleared each round, so the exact comparison of toasts below sees this round's outcome and
    // not an earlier one.
    ctx().toasts.clear();
    transport_.join_result = {true, true, c.join_message};
    std::string out;
    ASSERT_TRUE(fw_.join_direct("10.1.1.1", 7777, out));
    EXPECT_EQ(out, c.pending_status);
    EXPECT_TRUE(s().join_pending);
    EXPECT_FALSE(s().join_is_room);
    // A pending join is not a session yet; in_session follows from the report.
    EXPECT_FALSE(s().in_session);
    EXPECT_EQ(s().join_endpoint, "10.1.1.1:7777");
    EXPECT_STREQ(session_join_state_name(s().join_state), "trying_lan_direct");

    TransportResult report;
    report.message = c.report;
    // Either report returns true because a join is pending, and either one ends it.
    ASSERT_TRUE(c.reached ? fw_.on_host_connected(report) : fw_.on_host_unreachable(report));
    EXPECT_EQ(s().status_text, c.final_status);
    EXPECT_EQ(s().in_session, c.reached);
    EXPECT_FALSE(s().join_pending);
    EXPECT_TRUE(s().join_endpoint.empty());
    EXPECT_STREQ(session_join_state_name(s().join_state), c.reached ? "connected" : "failed");
    EXPECT_EQ(s().room_error, c.reached ? "" : c.final_status);
    // Kind 1 is looked at after success and kind 3 after failure; the toast repeats the status
    // text.
    EXPECT_EQ(toast_texts(ctx(), c.reached ? 1 : 3), std::vector<std::string>{c.final_status});
    // Ends the session so that the next round starts from none. A failed join left nothing to end.
    if (c.reached) fw_.leave_session(out);
  }
}

// No session exists after the first call, just a pending join. The transport must still be told to
// leave, or it would go on dialling the first host while the state describes the second.
TEST_F(SessionOpsTest, JoinWhileConnectingAbandonsTheFirst) {
  transport_.join_result = {true, true, ""};
  std::string out;
  ASSERT_TRUE(fw_.join_direct("10.1.1.1", 7777, out));
  ASSERT_TRUE(fw_.join_direct("10.1.1.2", 7778, out));
  EXPECT_EQ(transport_.leaves, 1);
  EXPECT_EQ(s().join_endpoint, "10.1.1.2:7778");
}

// ---- leaving ----

TEST_F(SessionOpsTest, Leave) {
  std::string out;
  s().room_error = "older";
  // Leaving without a session counts as success: it sets the status line and does not bother the
  // transport.
  EXPECT_TRUE(fw_.leave_session(out));
  EXPECT_EQ(out, "Not in an online session");
  EXPECT_EQ(s().status_text, out);
  EXPECT_EQ(s().room_error, "older");  // untouched
  EXPECT_EQ(transport_.leaves, 0);

  ASSERT_TRUE(fw_.host_direct(7777, out));
  // Puts a remote player into the session, so the empty list, the cleared report flag and the
  // count of 0 below are real resets.
  fw_.on_remote_players({{"p2", "Bee", "", 0, false}}, false);
  EXPECT_TRUE(fw_.leave_session(out));
  EXPECT_EQ(out, "Left direct session");
  EXPECT_EQ(transport_.leaves, 1);
  EXPECT_FALSE(s().in_session);
  EXPECT_FALSE(s().hosting);
  EXPECT_TRUE(s().remote_members.empty());
  EXPECT_FALSE(s().remote_players_reported);
  EXPECT_EQ(s().room_player_count, 0);

  // An online room without a room service is left here at once.
  s().in_session = true;
  s().room_code = "ROOM9";
  EXPECT_TRUE(fw_.leave_session(out));
  EXPECT_EQ(out, "Left online room");
  EXPECT_EQ(transport_.leaves, 2);
  EXPECT_TRUE(s().room_code.empty());
}

TEST_F(SessionOpsTest, LeaveRoomThroughRoomService) {
  fw_.set_matchmaking(&rooms_);
  std::string out;
  ASSERT_TRUE(fw_.host_room(7777, out));
  // The service is asked before the transport is stopped. A refusal can therefore leave everything
  // as it was, with no transport leave recorded and the room code still in place.
  rooms_.leave_ok = false;
  for (const auto& [error, want] :
       {std::pair<std::string, std::string>{"", "Cannot leave room: room service rejected leave"},
        {"busy", "Cannot leave room: busy"}}) {
    rooms_.leave_error = error;
    EXPECT_FALSE(fw_.leave_session(out));
    expect_refused(want, out);
    EXPECT_TRUE(s().in_session);  // the room keeps running
    EXPECT_EQ(s().room_code, "ROOM1");
  }
  EXPECT_EQ(transport_.leaves, 0);
  rooms_.leave_ok = true;
  EXPECT_TRUE(fw_.leave_session(out));
  EXPECT_EQ(out, "Left online room");
  // The refused tries kept the member id and secret, so the retry can send the same ones.
  EXPECT_EQ(rooms_.calls.back(), "leave ROOM1 host-member host-secret");
  EXPECT_EQ(transport_.leaves, 1);
  EXPECT_FALSE(s().in_session);
  EXPECT_TRUE(s().room_code.empty());
  EXPECT_TRUE(s().host_secret.empty());
  fw_.set_matchmaking(nullptr);
}

// ---- kicking ----

TEST_F(SessionOpsTest, KickDirectPlayer) {
  const RoomMember bee{"p2", "Bee", "", 0, false};
  std::string out;
  EXPECT_FALSE(session_kick_direct_player(ctx(), bee, out));
  expect_refused("Only the host can kick direct players", out);

  ASSERT_TRUE(fw_.host_direct(7777, out));
  s().member_id = "me";
  // Three players who cannot be kicked: one without an id, the local member itself, and one whose
  // last field is set.
  for (const RoomMember& m : {RoomMember{"", "Nobody", "", 0, false}, RoomMember{"me", "Me", "", 0, false},
                              RoomMember{"p3", "Boss", "", 0, true}}) {
    EXPECT_FALSE(session_kick_direct_player(ctx(), m, out)) << m.display_name;
    expect_refused("Cannot kick that player", out);
  }
  EXPECT_TRUE(transport_.kicks.empty());

  ctx().toasts.clear();
  ASSERT_TRUE(session_kick_direct_player(ctx(), bee, out));
  EXPECT_EQ(out, "Kicked Bee");
  EXPECT_EQ(s().status_text, out);
  EXPECT_EQ(toast_texts(ctx(), 0), std::vector<std::string>{"Kicked Bee"});
  ASSERT_TRUE(session_kick_direct_player(ctx(), {"p4", "", "", 0, false}, out));
  EXPECT_EQ(out, "Kicked p4");  // no display name: the member id
  // A message from the transport replaces the built-in "Kicked" text.
  transport_.kick_result = {true, "Bee was shown the door", ""};
  ASSERT_TRUE(session_kick_direct_player(ctx(), bee, out));
  EXPECT_EQ(out, "Bee was shown the door");

  for (const auto& [message, want] :
       {std::pair<std::string, std::string>{"", "Cannot kick player"}, {"not connected", "not connected"}}) {
    transport_.kick_result = {false, message, ""};
    EXPECT_FALSE(session_kick_direct_player(ctx(), bee, out));
    expect_refused(want, out);
  }
  // Three kicks that worked and two the transport refused. The players turned down earlier by the
  // checks are not among the five.
  EXPECT_EQ(transport_.kicks.size(), 5u);

  SessionHooks h = transport_.hooks();
  h.kick = nullptr;
  fw_.set_session_hooks(h);
  EXPECT_FALSE(session_kick_direct_player(ctx(), bee, out));
  expect_refused("Direct kick is not available for this game", out);
}

// The game's hooks run inside these operations and may change what the
// operation holds: the member list it was handed, or the hooks themselves.
TEST_F(SessionOpsTest, HooksThatChangeTheSessionUnderTheCall) {
  std::string out;
  ASSERT_TRUE(fw_.host_direct(7777, out));
  fw_.on_remote_players({RoomMember{"p2", "Bee", "", 0, false}}, false);
  SessionHooks h = transport_.hooks();
  // The hook is a plain function pointer and its lambda captures nothing, so the framework's
  // address travels as an integer in the user data.
  h.kick_user_data = reinterpret_cast<uint64_t>(&fw_);
  h.kick = [](TransportResult& r, uint64_t user, SessionState&, const RoomMember&) {
    reinterpret_cast<Framework*>(user)->on_remote_players({}, false);  // the peer is gone at once
    r.ok = true;
  };
  fw_.set_session_hooks(h);
  // The member passed in is an element of the very list the hook empties. The transport gives no
  // message, so "Kicked Bee" has to be built from a name that outlives that element.
  ASSERT_TRUE(session_kick_direct_player(ctx(), s().remote_members.at(0), out));
  EXPECT_EQ(out, "Kicked Bee");

  h = transport_.hooks();
  h.leave_user_data = reinterpret_cast<uint64_t>(&fw_);
  // This leave hook unregisters every hook, itself included, while the operation that called it is
  // still running.
  h.leave = [](TransportResult& r, uint64_t user, SessionState&) {
    reinterpret_cast<Framework*>(user)->set_session_hooks(SessionHooks{});
    r.ok = true;
  };
  fw_.set_session_hooks(h);
  // The direct session is still up, so the join leaves it first, and that removes the join hook.
  // The hook must be looked up after the leave: a copy taken before it would still dial.
  EXPECT_FALSE(fw_.join_direct("10.0.0.9", 7777, out));
  expect_refused("Cannot join direct game: no join callback registered", out);

  // The leave above cleared the hooks, so they are registered again before hosting. The clearing
  // hook goes in afterwards, to be run by the leave inside the second host_direct.
  fw_.set_session_hooks(transport_.hooks());
  ASSERT_TRUE(fw_.host_direct(7777, out));
  fw_.set_session_hooks(h);
  EXPECT_FALSE(fw_.host_direct(7778, out));
  expect_refused("Cannot host direct game: no host callback registered", out);
}

// ---- remote players and notices ----

TEST_F(SessionOpsTest, RemotePlayersAndNotices) {
  fw_.on_remote_players({{"p2", "Bee", "", 0, false}}, true);
  EXPECT_TRUE(s().remote_members.empty());  // no session: ignored
  EXPECT_TRUE(ctx().toasts.empty());

  std::string out;
  ASSERT_TRUE(fw_.host_direct(7777, out));
  ctx().toasts.clear();
  // Players without a client name get a notice each, while those from one client are counted
  // together: c1, c2 and c3 give one line for Couch, the unnamed c2 included. A lone player from a
  // client is named, here by id since p5 has no display name. Ghost has no id and gets no notice,
  // but is stored.
  fw_.on_remote_players({{"p2", "Bee", "", 0, false},
                         {"c1", "Ann", "Couch", 0, false},
                         {"c2", "", "Couch", 0, false},
                         {"c3", "Cid", "Couch", 0, false},
                         {"p5", "", "Laptop", 0, false},
                         {"", "Ghost", "", 0, false}},
                        true);
  EXPECT_EQ(toast_texts(ctx()), (std::vector<std::string>{"Bee joined", "3 players joined from client Couch",
                                                          "p5 joined from client Laptop"}));
  EXPECT_TRUE(s().remote_players_reported);
  EXPECT_EQ(s().remote_members.size(), 6u);
  // The six reported players and the host.
  EXPECT_EQ(s().room_player_count, 7);

  ctx().toasts.clear();
  // Compared with the previous report by id. c1 stays and p6 is new; p2, c2, c3 and p5 are gone.
  // Joins are announced before departures, and Ghost, without an id, leaves as silently as it
  // came.
  fw_.on_remote_players({{"c1", "Ann", "Couch", 0, false}, {"p6", "Dot", "", 0, false}}, true);
  EXPECT_EQ(toast_texts(ctx()), (std::vector<std::string>{"Dot joined", "Bee left", "2 players left from client Couch",
                                                          "p5 left from client Laptop"}));
  EXPECT_EQ(s().room_player_count, 3);

  ctx().toasts.clear();
  // The count falls from 3 to 1, the host alone, even though no notices are shown.
  fw_.on_remote_players({}, false);  // no notices asked for
  EXPECT_TRUE(ctx().toasts.empty());
  EXPECT_EQ(s().room_player_count, 1);

  // A client of an online room follows the server's list instead.
  s().hosting = false;
  s().room_code = "ROOM1";
  fw_.on_remote_players({{"p2", "Bee", "", 0, false}}, true);
  EXPECT_TRUE(s().remote_members.empty());
}

// The name falls back from display name to member id to "Remote player". An empty reason leaves
// the prefix without a colon.
TEST(SessionMemberTexts, Names) {
  EXPECT_EQ(session_member_name({"", "", "", 0, false}), "Remote player");
  EXPECT_EQ(session_member_joined_text({"", "", "Box", 0, false}), "Remote player joined from client Box");
  EXPECT_EQ(session_member_left_text({"id7", "", "", 0, false}), "id7 left");
  EXPECT_EQ(session_format_error("Cannot join room", ""), "Cannot join room");
  EXPECT_EQ(session_format_error("Cannot join room", "room is full"), "Cannot join room: room is full");
}

// ---- rooms ----

TEST_F(SessionOpsTest, JoinRoomByCodeConnectedAtOnce) {
  fw_.set_matchmaking(&rooms_);
  RoomInfo room = make_room("ROOM7");
  // A game already under way does not keep a client from joining.
  room.session.session_phase = "in_game";
  rooms_.rooms.push_back(room);
  rooms_.attempt.join_token = "tok-1";
  rooms_.attempt.relay_secret = "relay";
  // The server lists this client once it has joined.
  rooms_.rooms[0].members.push_back({"client-member", "DefaultProfile", "", 0, false});
  std::string out;
  ASSERT_TRUE(fw_.join_room_by_code("ROOM7", out)) << out;
  EXPECT_EQ(out, "Joined room ROOM7");
  EXPECT_EQ(transport_.joins, std::vector<std::string>{"192.168.1.9:4000"});
  // The token given out with the attempt has to come back in the join request.
  EXPECT_NE(std::find(rooms_.calls.begin(), rooms_.calls.end(), "join ROOM7 DefaultProfile tok-1"), rooms_.calls.end());
  EXPECT_TRUE(s().in_session);
  EXPECT_FALSE(s().hosting);
  EXPECT_EQ(s().room_code, "ROOM7");
  EXPECT_EQ(s().member_id, "client-member");
  // The name and the player limit are taken over from the room's record, replacing the local ones.
  EXPECT_EQ(s().display_name, "Night Shift");
  EXPECT_EQ(s().max_players, 4);
  EXPECT_EQ(s().endpoint, "192.168.1.9:4000");
  EXPECT_EQ(s().members.size(), 2u);
  EXPECT_STREQ(session_join_state_name(s().join_state), "connected");
  EXPECT_TRUE(s().join_details[1].empty());  // forgotten once joined

  // The heartbeat keeps it; a reply without this client drops the room.
  fw_.update(1.0f);
  EXPECT_TRUE(s().in_session);
  // Removes the entry added above, so the next lookup succeeds but no longer lists this client.
  // That alone ends the session and stops the transport.
  rooms_.rooms[0].members.pop_back();
  fw_.update(1.0f);
  EXPECT_FALSE(s().in_session);
  EXPECT_EQ(s().status_text, "Removed from online room");
  EXPECT_EQ(transport_.leaves, 1);
  fw_.set_matchmaking(nullptr);
}

TEST_F(SessionOpsTest, JoinRoomPendingThenConnected) {
  fw_.set_matchmaking(&rooms_);
  rooms_.rooms.push_back(make_room("ROOM7"));
  rooms_.attempt.join_token = "tok-2";
  rooms_.attempt.join_attempt_id = "att-1";
  transport_.join_result = {true, true, ""};
  std::string out;
  ASSERT_TRUE(fw_.join_room_by_code("ROOM7", out));
  EXPECT_EQ(out, "Joining room ROOM7");
  EXPECT_TRUE(s().join_pending);
  EXPECT_TRUE(s().join_is_room);
  EXPECT_FALSE(s().in_session);
  EXPECT_STREQ(session_join_state_name(s().join_state), "trying_lan_direct");
  // Slot 0 holds the attempt id and slot 1 the token. Both are kept while the join is pending,
  // because the room join is sent later, when the host reports.
  EXPECT_EQ(s().join_details[0], "att-1");
  EXPECT_EQ(s().join_details[1], "tok-2");

  // The host was reached but the room service says no: the report returns false, the transport is
  // stopped and no session begins.
  rooms_.join_ok = false;
  EXPECT_FALSE(fw_.on_host_connected({}));
  EXPECT_EQ(toast_texts(ctx(), 3), std::vector<std::string>{"Cannot join room: room service rejected join"});
  EXPECT_EQ(transport_.leaves, 1);
  EXPECT_STREQ(session_join_state_name(s().join_state), "failed");
  EXPECT_TRUE(s().join_pending);  // the join stays pending: the transport may report again
  rooms_.join_ok = true;
  ASSERT_TRUE(fw_.on_host_connected({}));
  EXPECT_EQ(s().status_text, "Joined room ROOM7");
  EXPECT_TRUE(s().in_session);
  EXPECT_FALSE(s().join_pending);
  // The second try still had the token from the first attempt, which the failed join did not throw
  // away.
  EXPECT_NE(std::find(rooms_.calls.begin(), rooms_.calls.end(), "join ROOM7 DefaultProfile tok-2"), rooms_.calls.end());
  fw_.set_matchmaking(nullptr);
}

// A can_join_room hook that refuses; its text becomes the reason after "Cannot join room".
bool refuse_room(void*, SessionState&, const RoomInfo&, std::string& error) {
  error = "wrong track";
  return false;
}
// An apply_room_config hook that refuses; its text follows a different prefix, "Cannot apply room
// config".
bool refuse_config(void*, SessionState&, const SessionDescriptor&, std::string& error) {
  error = "unknown mode";
  return false;
}

TEST_F(SessionOpsTest, JoinRoomRefusals) {
  fw_.set_matchmaking(&rooms_);
  struct Case {
    const char* name;
    void (*change)(RoomInfo& room, PlayerHooks& hooks);
    std::string want;
    const char* state;
  };
  // Each case spoils one thing in a fresh room or in the hooks and names the state in which the
  // join stops. Most end while checking compatibility; a room without a usable candidate ends as
  // failed. The room's limit is 4, so four current players make it full.
  const Case cases[] = {
      {"full", [](RoomInfo& r, PlayerHooks&) { r.current_players = 4; }, "Cannot join room: room is full",
       "checking_compatibility"},
      {"version", [](RoomInfo& r, PlayerHooks&) { r.session.game_version = "9.9"; },
       "Cannot join room: Wrong game version", "checking_compatibility"},
      {"mods", [](RoomInfo& r, PlayerHooks&) { r.session.required_mod_ids = {"cars"}; },
       "Cannot join room: Needs content reload", "checking_compatibility"},
      {"game check", [](RoomInfo&, PlayerHooks& h) { h.can_join_room = refuse_room; }, "Cannot join room: wrong track",
       "checking_compatibility"},
      {"relay only",
       [](RoomInfo& r, PlayerHooks&) {
         // The room has an endpoint, yet its candidate list holds nothing but a relay. The
         // endpoint does not stand in for a usable candidate, so nothing is dialled.
         r.session.realtime_endpoint = "1.2.3.4:5";
         r.session.connection_candidates = {{4, 1, "relay:9", "Relay", ""}};
       },
       "Room has no supported connection candidate", "failed"},
      {"config", [](RoomInfo&, PlayerHooks& h) { h.apply_room_config = refuse_config; },
       "Cannot apply room config: unknown mode", "checking_compatibility"},
  };
  s().local_session.game_version = "1.0";  // a room without a version still matches
  for (const Case& c : cases) {
    RoomInfo room = make_room("ROOM7");
    PlayerHooks hooks;
    c.change(room, hooks);
    // Replaces the hooks of the round before, so a refusing hook does not carry over into the next
    // case.
    fw_.set_player_hooks(hooks);
    rooms_.rooms = {room};
    std::string out;
    EXPECT_FALSE(fw_.join_room_by_code("ROOM7", out)) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
    EXPECT_EQ(s().room_error, c.want) << c.name;
    EXPECT_STREQ(session_join_state_name(s().join_state), c.state) << c.name;
  }
  fw_.set_player_hooks({});
  // All six refusals, the failed room config among them, came before the transport was asked.
  EXPECT_TRUE(transport_.joins.empty());

  // A full room only counts when it has a limit.
  RoomInfo open = make_room("ROOM8");
  // With a limit of 0, twelve players do not make the room full, where 4 of 4 did above.
  open.max_players = 0;
  open.current_players = 12;
  std::string out;
  EXPECT_TRUE(session_join_room(ctx(), open, out)) << out;

  // Unknown codes, with and without the server's reason.
  for (const auto& [error, want] : {std::pair<std::string, std::string>{"", "Cannot join room: room code not found"},
                                    {"expired", "Cannot join room: expired"}}) {
    rooms_.get_error = error;
    EXPECT_FALSE(fw_.join_room_by_code("NOPE", out));
    expect_refused(want, out);
  }

  // The attempt refused, and the transport refusing the room's host.
  rooms_.rooms = {make_room("ROOM9")};
  // The attempt is asked for before the host is dialled. This refusal comes from the service; the
  // next one, with attempts allowed again, comes from the transport.
  rooms_.attempt_ok = false;
  EXPECT_FALSE(fw_.join_room_by_code("ROOM9", out));
  expect_refused("Cannot join room: room service rejected join attempt", out);
  rooms_.attempt_ok = true;
  transport_.join_result = {false, false, ""};
  EXPECT_FALSE(fw_.join_room_by_code("ROOM9", out));
  expect_refused("Cannot join room: failed to reach host transport", out);
  EXPECT_STREQ(session_join_state_name(s().join_state), "failed");
  fw_.set_matchmaking(nullptr);
}

TEST_F(SessionOpsTest, JoiningTheHostedRoomIsRefused) {
  fw_.set_matchmaking(&rooms_);
  std::string out;
  ASSERT_TRUE(fw_.host_room(7777, out));
  // Refused without touching the running session, so hosting is still set afterwards.
  EXPECT_FALSE(fw_.join_room_by_code("ROOM1", out));
  expect_refused("Cannot join room: already hosting this room", out);
  EXPECT_TRUE(s().hosting);

  // Another room: the hosted one is left first.
  rooms_.rooms.push_back(make_room("ROOM5"));
  ASSERT_TRUE(fw_.join_room_by_code("ROOM5", out)) << out;
  // Sent with the host's secret, although the operation asked for was a join.
  EXPECT_NE(std::find(rooms_.calls.begin(), rooms_.calls.end(), "leave ROOM1 host-member host-secret"),
            rooms_.calls.end());
  EXPECT_FALSE(s().hosting);
  EXPECT_EQ(s().room_code, "ROOM5");
  fw_.set_matchmaking(nullptr);
}

TEST_F(SessionOpsTest, JoinTheSessionsOwnRoomRecord) {
  // Leaving the running session resets the session's room: the join must not
  // lose the room it was given.
  fw_.set_matchmaking(&rooms_);
  rooms_.rooms.push_back(make_room("ROOM6"));
  std::string out;
  ASSERT_TRUE(fw_.host_direct(7777, out));
  s().room = make_room("ROOM6");
  // Hands over the session's own record by reference while a direct session is running. The join
  // ends that session first, which clears the record, so it has to hold a copy by then.
  ASSERT_TRUE(session_join_room(ctx(), s().room, out)) << out;
  EXPECT_EQ(out, "Joined room ROOM6");
  // The first call is the attempt: a record in hand needs no lookup by code, and leaving a direct
  // session asks nothing of the room service.
  EXPECT_EQ(rooms_.calls.front(), "attempt ROOM6");
  fw_.set_matchmaking(nullptr);
}

TEST_F(SessionOpsTest, HeartbeatFailures) {
  fw_.set_matchmaking(&rooms_);
  std::string out;
  ASSERT_TRUE(fw_.host_room(7777, out));
  // The same error is met twice, once as host and once as client, and the two must react
  // differently.
  rooms_.heartbeat_error = "member not found";
  fw_.update(1.0f);
  EXPECT_TRUE(s().in_session);  // the host only gets the error line
  EXPECT_EQ(s().room_error, "member not found");
  EXPECT_EQ(s().status_text, "Hosting room ROOM1");

  // Flipped by hand, so the same session now counts as a client's. For a client an unknown member
  // means that it was removed, and the session ends.
  s().hosting = false;
  fw_.update(1.0f);
  EXPECT_FALSE(s().in_session);
  EXPECT_EQ(s().status_text, "Removed from online room");
  EXPECT_EQ(toast_texts(ctx(), 0).back(), "Removed from online room");
  fw_.set_matchmaking(nullptr);
}

TEST_F(SessionOpsTest, RoomServerUrl) {
  // Set once from the environment, else the local default; never read again.
  s().room_server_url.clear();
  // A variable that is set but empty counts as not set, so the local default is used.
  setenv("LUM_ROOM_SERVER_URL", "", 1);
  session_ensure_defaults(ctx());
  EXPECT_EQ(s().room_server_url, "http://127.0.0.1:8788");
  // The URL is read again because it was cleared. Without this the value already there would stay,
  // as the last step shows.
  s().room_server_url.clear();
  setenv("LUM_ROOM_SERVER_URL", "http://rooms.test:9000", 1);
  session_ensure_defaults(ctx());
  EXPECT_EQ(s().room_server_url, "http://rooms.test:9000");
  setenv("LUM_ROOM_SERVER_URL", "http://other.test", 1);
  session_ensure_defaults(ctx());
  EXPECT_EQ(s().room_server_url, "http://rooms.test:9000");
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run in it.
  unsetenv("LUM_ROOM_SERVER_URL");
}

TEST_F(SessionOpsTest, AdoptRoomAndResetJoin) {
  RoomInfo room = make_room("ROOM3");
  room.max_players = 1;
  // A negative count from a server is taken as 0.
  room.current_players = -2;
  room.session_name.clear();
  // Relay and LAN have no endpoint, so NAT's "punch:1" is what remains, although it is neither
  // first in the list nor directly reachable by kind.
  room.session.connection_candidates = {
      {4, 50, "", "Relay", ""}, {3, 60, "punch:1", "NAT", ""}, {1, 10, "", "LAN", ""}};
  const std::string name = s().display_name;
  session_adopt_room(ctx(), room);
  EXPECT_EQ(s().room_code, "ROOM3");
  EXPECT_EQ(s().display_name, name);  // an unnamed room keeps the local name
  EXPECT_EQ(s().max_players, 1);
  EXPECT_EQ(s().room_player_count, 0);
  EXPECT_EQ(s().endpoint, "punch:1");  // first non-empty endpoint in trying order, any kind

  // These four belong to the running session and must survive the reset. The pending join, the
  // kick in flight, the join details and the join state set next belong to the join and are
  // cleared.
  s().in_session = s().hosting = s().heartbeat_in_flight = s().list_in_flight = true;
  s().join_pending = s().kick_in_flight = true;
  s().join_details[3] = "x";
  s().join_state = 5;
  session_reset_join(ctx());
  EXPECT_TRUE(s().in_session && s().hosting && s().heartbeat_in_flight && s().list_in_flight);
  EXPECT_FALSE(s().join_pending || s().kick_in_flight);
  EXPECT_TRUE(s().join_details[3].empty());
  EXPECT_EQ(s().join_state, 0u);
  EXPECT_TRUE(s().room.room_code.empty());
}

}  // namespace
