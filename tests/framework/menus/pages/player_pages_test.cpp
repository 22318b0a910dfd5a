/*
 * Drives the player list, the remote client page, player setup and the two choice pages through
 * menu frames. The tests write members, profiles and devices straight into the context, open a
 * page with the player or list index as its argument, and read the items back by id. Presses then
 * run the page's commands, and the result is read from the session, the page stack or the fakes.
 * Pages reflect changed state after the next frame, so a hand-made change is followed by frame()
 * or a press.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/lumek/menu_pages.h"
#include "tests/framework/menus/pages/page_run.h"

using namespace lumek;
using lumek_test::same_rgb;

namespace {

// Adds a ready-made hosted room to the page fixture, for the tests that need remote members.
class PlayerPages : public lumek_test::PageRun {
 protected:
  // Hosting room ROOM1 with three remote members beside this client.
  void host_room_with_three() {
    SessionState& s = session();
    s.in_session = s.hosting = true;
    s.room_code = "ROOM1";
    s.host_secret = "secret";
    s.member_id = "me";
    // "me" equals member_id, so it is left out of the remote list. The rest are stored out of
    // order and cover the odd cases: a negative age, and a direct member with an empty name that
    // is shown by its id.
    s.members = {{"me", "Me", "", 0, true},
                 {"m2", "Zed", "alpha", 4, false},
                 {"m1", "Amy", "beta", -3, false},
                 {"direct:9", "", "alpha", 0, false}};
  }
};

TEST_F(PlayerPages, RemoteMembersSortByClientThenName) {
  host_room_with_three();
  std::vector<std::string> names;
  // The client label sorts first, so both "alpha" members come before "beta" although Amy would
  // lead by name alone.
  for (const RoomMember* m : menu_remote_players(ctx())) names.push_back(menu_member_shown_name(*m));
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "direct:9", "Amy"}));  // bytes: 'Z' before 'd'
  EXPECT_EQ(menu_member_shown_name(RoomMember{}), "Remote Player");
  // Equal label and name keep their list order.
  session().members = {{"b", "Same", "x", 0, false}, {"a", "Same", "x", 0, false}};
  const auto same = menu_remote_players(ctx());
  ASSERT_EQ(same.size(), 2u);
  // "b" stays ahead of "a", so the member id does not break a tie.
  EXPECT_EQ(same[0]->member_id, "b");
}

TEST_F(PlayerPages, FiveLocalAndThreeRemoteOnTwoPages) {
  // A started framework already has one local player, so four more make five. With three remotes
  // that is eight entries, four to a page.
  for (int k = 0; k < 4; ++k) ctx().add_local_player();
  host_room_with_three();
  open(kPagePlayers);
  EXPECT_EQ(label(2401), "5 local players, 3 remote players");
  EXPECT_EQ(label(2403), "Page 1 / 2");
  // There is no page before the first, so the back arrow is a plain label that cannot be pressed.
  EXPECT_EQ(item(2404).kind, static_cast<uint8_t>(MenuItemKind::label));
  EXPECT_EQ(label(2405), ">");
  EXPECT_EQ(item(2405).role, static_cast<uint8_t>(MenuItemRole::next_tab));
  EXPECT_EQ(label(2420), "Player 1: " + ctx().user_profiles.front().name);
  // The rest of the line depends on the devices present, so the test compares just the nine
  // characters of the prefix.
  EXPECT_EQ(sublabel(2420).substr(0, 9), "Devices: ");
  EXPECT_EQ(focus(), 2410u);
  // The links run from the top button to the first row, and from the last row on to 2430.
  EXPECT_EQ(item(2410).nav_down, 2420u);
  EXPECT_EQ(item(2410).nav_right, 2405u);
  EXPECT_EQ(item(2423).nav_down, 2430u);

  press(kNavNextTab);
  EXPECT_EQ(label(2403), "Page 2 / 2");
  EXPECT_EQ(label(2404), "<");
  EXPECT_EQ(label(2405), "");
  // Page 2 starts with entry 4, the fifth local player, in row 2420. The remotes are entries 5 to
  // 7 and so fill rows 2421 to 2423.
  EXPECT_EQ(label(2421), "Zed");
  EXPECT_EQ(label(2422), "direct:9");
  EXPECT_EQ(label(2423), "Amy");
  EXPECT_EQ(sublabel(2421),
            "Remote player | lumek-roomd | Room ROOM1 | Client alpha | State Lobby | Last seen 4s ago | m2 | "
            "Select for actions.");
  EXPECT_NE(sublabel(2423).find("Last seen 0s ago"), std::string::npos);  // a negative age reads 0

  // Players leave: the page index comes back to the last page.
  session().members.resize(1);
  ctx().remove_local_player(4);
  frame();
  EXPECT_EQ(label(2403), "Page 1 / 1");
  EXPECT_EQ(item(2430).nav_up, 2423u);
}

// The kick has three routes: the transport for a member with a "direct:" id, the request worker
// for a room member when no room service is set, and the room service when there is one. Each
// returns to the player list.
TEST_F(PlayerPages, ADirectMemberIsKickedThroughTheDirectPath) {
  host_room_with_three();
  open(kPagePlayers);
  press_on(2422);  // direct:9, index 1 of the sorted list
  ASSERT_EQ(top(), kPageRemoteClient);
  EXPECT_EQ(label(2500), "direct:9");
  EXPECT_EQ(label(2511), "Kick Player");
  EXPECT_EQ(focus(), 2511u);
  press(kNavConfirm);
  // The transport gets the full member id, prefix included.
  EXPECT_EQ(transport_.kicks, (std::vector<std::string>{"direct:9"}));
  EXPECT_EQ(top(), kPagePlayers);

  // A room member goes through the room server: without a game's service the
  // removal is posted to the room request worker.
  press_on(2421);
  ASSERT_EQ(top(), kPageRemoteClient);
  EXPECT_EQ(sublabel(2511), "Remove this client from the public room.");
  // The loopback address stands for a room server that does not answer. The status and the flag
  // checked below are set when the removal is handed over, before a reply is taken in.
  session().room_server_url = "http://127.0.0.1:1";
  press(kNavConfirm);
  EXPECT_EQ(top(), kPagePlayers);
  EXPECT_EQ(session().status_text, "Removing Zed");
  EXPECT_TRUE(session().kick_in_flight);
  rooms_.rooms = {lumek_test::make_room("ROOM1")};
  rooms_.rooms[0].members = session().members;
  // With the service set, the same press is answered at once, so the status goes straight to
  // "Kicked" with no "Removing" step to wait for.
  ctx().matchmaking = &rooms_;
  press_on(2421);
  ASSERT_EQ(top(), kPageRemoteClient);
  press(kNavConfirm);
  EXPECT_EQ(top(), kPagePlayers);
  // The call carries the room code, the host secret and the member id. Index 0 also shows that
  // opening the pages made no earlier call to the service.
  EXPECT_EQ(rooms_.calls[0], "remove ROOM1 secret m2");
  EXPECT_EQ(session().status_text, "Kicked Zed");
}

TEST_F(PlayerPages, RemoteClientGoneAndHostManaged) {
  session().in_session = true;  // a joined client manages nobody
  session().members = {{"h", "Hoster", "", 0, true}};
  open(kPageRemoteClient, 0);
  EXPECT_EQ(label(2511), "Host Managed");
  EXPECT_EQ(sublabel(2511), "Only the host can manage this client.");
  EXPECT_EQ(item(2511).kind, static_cast<uint8_t>(MenuItemKind::label));
  // The kick entry is a label here, so focus starts on 2530 instead.
  EXPECT_EQ(focus(), 2530u);
  menu_stack_clear(ctx().menu_stack);
  // Index 5 is past the one remote member, as when a player leaves while the page is open. The
  // page still builds, with fallback texts in place of the member's.
  open(kPageRemoteClient, 5);
  EXPECT_EQ(label(2500), "Remote Player");
  EXPECT_EQ(label(2501), "This remote player is no longer connected.");
  EXPECT_EQ(sublabel(2511), "This remote player is no longer available.");
}

TEST_F(PlayerPages, PlayerSetupOneTwoAndLocked) {
  open(kPagePlayerSetup, 0);
  // With one local player there is nobody to remove, so 2524 is not built and focus starts on
  // 2520, which then has no link upwards.
  EXPECT_FALSE(has(2524));
  EXPECT_EQ(focus(), 2520u);
  EXPECT_EQ(item(2520).nav_up, 0u);
  EXPECT_EQ(label(2502), "Page 1 / 1");
  EXPECT_EQ(label(2503), "");
  EXPECT_EQ(sublabel(2520), ctx().user_profiles.front().name);
  EXPECT_EQ(sublabel(2523), "Assigned devices: " + std::to_string(ctx().local_player(0)->devices.size()));
  press(kNavNextTab);  // the arrows are empty: nothing turns
  EXPECT_EQ(label(2502), "Page 1 / 1");
  press_on(2520);
  EXPECT_EQ(top(), kPageChooseUserProfile);
  menu_stack_clear(ctx().menu_stack);

  ctx().add_local_player();
  // The lock follows game_running. The remove button stays in place and keeps the focus, but is
  // drawn grey and does nothing when pressed.
  session().game_running = true;
  open(kPagePlayerSetup, 1);
  EXPECT_EQ(focus(), 2524u);
  EXPECT_EQ(label(2501), "Player changes locked while game is running");
  EXPECT_EQ(sublabel(2524), "Player changes locked while game is running.");
  EXPECT_TRUE(same_rgb(item(2524).box_colour, 30, 30, 36));
  press(kNavConfirm);
  EXPECT_EQ(session().local_players.size(), 2u);

  // The page reads the flag as it builds, so one frame unlocks the button without reopening the
  // page.
  session().game_running = false;
  frame();
  EXPECT_TRUE(same_rgb(item(2524).box_colour, 74, 26, 30));
  EXPECT_EQ(item(2520).nav_up, 2524u);
  press(kNavConfirm);
  EXPECT_EQ(session().local_players.size(), 1u);
  // The page belongs to the player just removed, so it closes with it.
  EXPECT_TRUE(ctx().menu_stack.stack.empty());
}

TEST_F(PlayerPages, ChoicePagesPageByThreeAndToggleDevices) {
  // With the profile that is already there this makes four. At three a page the second one holds
  // just "Extra 2", which leaves rows 2621 and 2622 without a profile.
  for (int k = 0; k < 3; ++k) {
    UserProfile u;
    u.id = 900 + k;
    u.name = "Extra " + std::to_string(k);
    ctx().user_profiles.push_back(u);
  }
  open(kPageChooseUserProfile, 0);
  EXPECT_EQ(label(2600), "Choose User Profile");
  EXPECT_EQ(label(2601), "Player 1: " + ctx().user_profiles.front().name);
  EXPECT_EQ(label(2603), "Page 1 / 2");
  EXPECT_EQ(sublabel(2620), "Current user profile.");
  EXPECT_EQ(sublabel(2621), "Select for this player.");
  EXPECT_EQ(focus(), 2620u);
  press(kNavNextTab);
  EXPECT_EQ(label(2603), "Page 2 / 2");
  EXPECT_EQ(label(2620), "Extra 2");
  EXPECT_EQ(item(2621).kind, static_cast<uint8_t>(MenuItemKind::label));
  // The row's upward link leads to 2604 on the last page.
  EXPECT_EQ(item(2620).nav_up, 2604u);
  press_on(2620, kNavLeft);  // left on a row turns back
  EXPECT_EQ(label(2603), "Page 1 / 2");
  press_on(2620);  // choosing the current profile still sets it and closes
  EXPECT_TRUE(ctx().menu_stack.stack.empty());

  // The device is added by hand and shows as "Gamepad 41".
  const DeviceRef pad = lumek_make_device_ref(2, 41);
  ctx().devices.push_back(pad);
  open(kPageChooseInputDevices, 0);
  uint32_t row = 0;
  // The row is searched for because the devices listed before the pad are not fixed. 0 stands for
  // not found, as the row ids start at 2620.
  for (uint32_t id : {2620u, 2621u, 2622u})
    if (label(id) == "Gamepad 41") row = id;
  ASSERT_NE(row, 0u) << "no pad row on the first page";
  EXPECT_EQ(sublabel(row), "Not assigned. Select to add.");
  press_on(row);
  EXPECT_EQ(sublabel(row), "Assigned. Select to remove.");
  EXPECT_TRUE(ctx().player_has_device(0, pad));
  press_on(row);
  EXPECT_EQ(sublabel(row), "Not assigned. Select to add.");
  // Unlike choosing a profile, toggling a device keeps the page open, so several can be changed in
  // one visit.
  EXPECT_EQ(top(), kPageChooseInputDevices);
}

}  // namespace
