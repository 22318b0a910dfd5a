/*
 * Drives the lobby and Game Settings pages through the shared page fixture: a test edits the
 * session, opens a page and reads back labels, links, focus and toasts. The lobby part walks a
 * table of session states, then presses buttons and checks the session and the page stack. The
 * settings part installs hooks that serve entries from one global provider and record each
 * requested change, so the tests see both what the page shows and what it asks of the game. Edits
 * to the session or the entries while a page is open need a frame before the page shows them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/lumek/menu_pages.h"
#include "tests/framework/menus/pages/page_run.h"

using namespace lumek;
using lumek_test::same_rgb;

namespace {

class LobbyPage : public lumek_test::PageRun {};

// Global because the callback is a plain function; the test that counts starts resets it first.
int g_starts = 0;
void count_start(uint64_t, uint32_t) { ++g_starts; }

// One session state and the texts the page must show for it. A null players skips that check;
// start must not be null, as it is also turned into a std::string.
struct LobbyCase {
  const char* name;
  void (*set)(SessionState&);
  const char* title_detail;
  const char* status;
  const char* details;
  const char* players;
  const char* start;
  bool start_usable;
  bool offline_buttons;  // Host Game and Join Game rather than Leave / Stop
};

// The fields are filled by position, so reordering RoomMember changes what these values mean.
RoomMember member(const char* id, const char* name, bool host = false) { return {id, name, "", 0, host}; }

const LobbyCase kLobbyCases[] = {
    {"offline", [](SessionState&) {}, "Session setup", "Offline lobby",
     "Set up local players, host a session, or join a game.",
     "1 local. Select to manage profiles, binds, devices, and connected players.", "Start Local Game", true, true},
    {"hosting a full public room",
     [](SessionState& s) {
       // The player figure 4/4 comes from room_player_count, not from the two members listed. The
       // member whose id equals member_id is the local one, which leaves one remote player.
       s.display_name = "Ada";
       s.in_session = s.hosting = true;
       s.room_code = "ROOM1";
       s.endpoint = "10.0.0.5:7777";
       s.max_players = 4;
       s.room_player_count = 4;
       s.member_id = "me";
       s.members = {member("me", "Ada", true), member("m2", "Bo")};
     },
     "Session setup", "Currently Public Hosting via lumek-roomd",
     "Ada | ROOM1 | 10.0.0.5:7777 | Players 4/4 | Full | 1 local, 1 remote player",
     "1 local, 1 remote player. Select to manage profiles, binds, devices, and connected players.", "Start Game", true,
     false},
    {"hosting with no player limit is never full",
     [](SessionState& s) {
       // A limit of 0 is shown as 1, yet the room stays joinable with 3/1. No member_id is set, so
       // both members count as remote, and without an endpoint that part of the details is
       // dropped.
       s.display_name = "Ada";
       s.in_session = s.hosting = true;
       s.room_code = "ROOM1";
       s.max_players = 0;
       s.room_player_count = 3;
       s.members = {member("a", "A"), member("b", "B")};
     },
     "Session setup", "Currently Public Hosting via lumek-roomd",
     "Ada | ROOM1 | Players 3/1 | Lobby Joinable | 1 local, 2 remote players",
     "1 local, 2 remote players. Select to manage profiles, binds, devices, and connected players.", "Start Game", true,
     false},
    {"joined, host still in the lobby",
     [](SessionState& s) {
       // The first host has no name, so the details name the second one, Hoster. With no
       // room_player_count set, the three members give 3, and the limit left alone shows as 8.
       s.display_name = "Cy";
       s.in_session = true;
       s.room_code = "R2";
       s.join_transport = "lan_direct";
       s.member_id = "me";
       s.members = {member("h", "", true), member("h2", "Hoster", true), member("me", "Cy")};
     },
     "Joined room. Waiting for host.", "Joined Public Game",
     "Cy | R2 | Host Hoster | via lan_direct | Players 3/8 | Lobby Joinable | 1 local, 2 remote players", nullptr,
     "Waiting For Host", false, false},
    {"joined, host in game",
     [](SessionState& s) {
       // Once the game runs, a client's button turns from Waiting For Host into a usable Play, and
       // the players text gains the sentence about the lock. With no room code or transport given,
       // the status reads Direct rather than Public.
       s.display_name = "Cy";
       s.in_session = true;
       s.local_session.session_phase = "in_game";
       s.local_session.realtime_endpoint = "1.2.3.4:5";
       s.game_running = true;
     },
     "Joined room. Ready to play.", "Joined Direct Game", "Cy | Players 1/8 | In Game | 1 local",
     "1 local. Select to manage profiles, binds, devices, and connected players. Player add/remove is locked while "
     "the game is running.",
     "Play", true, false},
};

TEST_F(LobbyPage, ItemsFollowTheSession) {
  for (const LobbyCase& c : kLobbyCases) {
    SCOPED_TRACE(c.name);
    // The cases edit one shared session, so it is copied here and put back after the page closes;
    // otherwise hosting fields from one row would leak into the next.
    SessionState saved = session();
    c.set(session());
    open(kPageLobby);
    EXPECT_EQ(sublabel(200), c.title_detail);
    EXPECT_EQ(label(207), c.status);
    EXPECT_EQ(sublabel(207), c.details);
    EXPECT_EQ(item(207).align_right, 1);
    if (c.players) EXPECT_EQ(sublabel(201), c.players);
    EXPECT_EQ(label(205), c.start);
    EXPECT_EQ(usable(205), c.start_usable);
    EXPECT_EQ(has(203) && has(204), c.offline_buttons);
    EXPECT_EQ(has(208), !c.offline_buttons);
    // The links must follow the buttons that are present: offline, 202 leads down to 203 and 205
    // up to 204; in a session both lead to 208, which takes their place.
    EXPECT_EQ(item(202).nav_down, c.offline_buttons ? 203u : 208u);
    EXPECT_EQ(item(205).nav_up, c.offline_buttons ? 204u : 208u);
    EXPECT_EQ(focus(), 201u);
    if (std::string(c.start) == "Waiting For Host") {
      EXPECT_TRUE(same_rgb(item(205).ink_colour, 150, 150, 165));
      EXPECT_EQ(sublabel(205), "Only the host can start the game.");
    }
    menu_stack_clear(ctx().menu_stack);
    session() = saved;
  }
}

TEST_F(LobbyPage, StartHostAndLeave) {
  g_starts = 0;
  fw_.set_main_menu_callbacks(fw_.register_callback(count_start, 0), 0);
  open(kPageLobby);
  press_on(205);  // offline: a local game
  EXPECT_EQ(g_starts, 1);
  EXPECT_EQ(session().status_text, "Starting local game");

  press_on(203);  // Host Game
  EXPECT_EQ(top(), kPageHostSession);
  press(kNavBack);
  press_on(204);
  EXPECT_EQ(top(), kPageJoinGame);
  press(kNavBack);

  // The flags are set directly instead of going through the Host Game page; the frame then
  // rebuilds the lobby with button 208.
  session().in_session = session().hosting = true;
  frame();
  EXPECT_EQ(label(208), "Stop Hosting");
  press_on(205);  // the host starts: the phase goes to the room at once
  EXPECT_EQ(g_starts, 2);
  EXPECT_TRUE(session().local_session.is_in_game());
  EXPECT_EQ(last_toast(kToastSuccess), "Host started game");
  press_on(208);
  EXPECT_FALSE(session().in_session);
  EXPECT_EQ(last_toast(kToastInfo), session().status_text);

  session().in_session = true;  // a joined client may not host elsewhere
  session().hosting = false;
  session().local_session.session_phase = "lobby";
  frame();
  // This is the Waiting For Host state from the table, where 205 is not usable. Focus is put on it
  // by hand so that Confirm lands there.
  ctx().menu_runtime.focus = 205;
  press(kNavConfirm);  // no command: nothing starts
  EXPECT_EQ(g_starts, 2);
}

TEST_F(LobbyPage, PlayLeadsToTheLobbyAndBackReturns) {
  fw_.open_main_menu();
  frame();
  press(kNavConfirm);  // Play
  EXPECT_EQ(top(), kPageLobby);
  EXPECT_EQ(ctx().menu_mode, 2);
  press(kNavBack);
  EXPECT_EQ(top(), kPageMainMenu);
  press(kNavConfirm);
  press_on(206);  // Back
  EXPECT_EQ(top(), kPageMainMenu);
  // A depth of 1 shows that Back popped the lobby rather than pushing a second main menu.
  EXPECT_EQ(depth(), 1u);
}

// ---- Game Settings

struct Provider {
  std::vector<LobbySettingEntry> entries;
  std::vector<std::pair<std::string, int32_t>> changes;  // key, index
  // What the change hook returns; false makes the page report that the setting could not be
  // changed.
  bool accept = true;
};
Provider g_provider;
// Only its address matters: an entry whose owner points here belongs to the host, and one with a
// null owner does not.
const int32_t kHostOwned = 1;

// Builds an entry with numbered options: entry("mode", 3, 2) has values v0 to v2 shown as O0 to
// O2, with O2 current. The tag 7 is checked again when a change comes back.
LobbySettingEntry entry(const std::string& key, int32_t options, int32_t current, bool host_owned = false) {
  LobbySettingEntry e;
  e.key = key;
  e.label = "L " + key;
  e.help = "H " + key;
  for (int32_t k = 0; k < options; ++k) e.options.push_back({"v" + std::to_string(k), "O" + std::to_string(k), ""});
  e.current = current;
  e.tag = 7;
  e.owner = host_owned ? &kHostOwned : nullptr;
  return e;
}

class GameSettingsPage : public lumek_test::PageRun {
 protected:
  void SetUp() override {
    PageRun::SetUp();
    // A fresh provider for each test, since the global would otherwise keep the entries and
    // changes of the last one.
    g_provider = Provider{};
    PlayerHooks h;
    h.list_game_settings = [](void*, SessionState&, std::vector<LobbySettingEntry>& out) {
      out.insert(out.end(), g_provider.entries.begin(), g_provider.entries.end());
    };
    // Records the request but leaves the entry's current index alone, so the shown choice does not
    // move after a press. A refused change is recorded as well.
    h.change_game_setting = [](void*, SessionState&, const std::string& key, int32_t tag, int32_t index) {
      EXPECT_EQ(tag, 7);
      g_provider.changes.emplace_back(key, index);
      return g_provider.accept;
    };
    fw_.set_player_hooks(h);
  }
};

TEST_F(GameSettingsPage, PagesOfFourAndEmptySlots) {
  open(kPageGameSettings);
  EXPECT_EQ(label(2801), "No game lobby config provider registered");
  EXPECT_EQ(label(2802), "Page 1 / 1");
  EXPECT_EQ(focus(), 2830u);
  menu_stack_clear(ctx().menu_stack);

  // Five entries at four to a page: a to d fill the first page, and e is alone on the second.
  for (const char* k : {"a", "b", "c", "d", "e"}) g_provider.entries.push_back(entry(k, 2, 0));
  open(kPageGameSettings);
  EXPECT_EQ(label(2801), "Game settings are provided by the game");
  EXPECT_EQ(label(2802), "Page 1 / 2");
  EXPECT_EQ(label(2820), "L a");
  EXPECT_EQ(sublabel(2820), "H a");
  EXPECT_EQ(value(2820), "O0");
  EXPECT_EQ(item(2820).nav_up, 2804u);  // no previous page: the next arrow
  EXPECT_EQ(item(2823).nav_down, 2830u);
  EXPECT_EQ(item(2820).activate.kind, 0);
  press(kNavNextTab);
  EXPECT_EQ(label(2802), "Page 2 / 2");
  EXPECT_EQ(label(2820), "L e");
  for (uint32_t id : {2821u, 2822u, 2823u}) EXPECT_EQ(item(id).kind, static_cast<uint8_t>(MenuItemKind::label));
  // The three empty slots are plain labels here, so up from 2830 skips them and lands on the only
  // setting, 2820.
  EXPECT_EQ(item(2830).nav_up, 2820u);
  EXPECT_EQ(item(2820).nav_up, 2803u);
  g_provider.entries.resize(2);  // the game dropped entries: back to the one page
  frame();
  EXPECT_EQ(label(2802), "Page 1 / 1");
}

TEST_F(GameSettingsPage, StepsWrapFromTheShownChoice) {
  // An index the game reports outside its options steps from the option shown.
  struct Step {
    int32_t options, current;
    int button;
    int32_t expected;
  } const cases[] = {
      {3, 2, kNavRight, 0}, {3, 0, kNavLeft, 2},  {3, 1, kNavRight, 2},  {3, 7, kNavRight, 0},
      {3, 7, kNavLeft, 1},  {3, -5, kNavLeft, 2}, {3, -5, kNavRight, 1},
  };
  for (const Step& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " of " << c.options);
    g_provider.entries = {entry("mode", c.options, c.current)};
    g_provider.changes.clear();
    open(kPageGameSettings);
    // The page clamps the index before it shows it or steps from it. With 7 of 3 it shows O2, so
    // right wraps to 0; stepping from the raw 7 would give 8 % 3 = 2. With -5 it shows O0, so left
    // wraps to 2.
    EXPECT_EQ(value(2820), "O" + std::to_string(std::clamp(c.current, 0, c.options - 1)));
    press_on(2820, c.button);
    ASSERT_EQ(g_provider.changes.size(), 1u);
    EXPECT_EQ(g_provider.changes[0].first, "mode");
    EXPECT_EQ(g_provider.changes[0].second, c.expected);
    menu_stack_clear(ctx().menu_stack);
  }
}

TEST_F(GameSettingsPage, HostOwnedRowsAreReadOnlyForAClient) {
  // One row for each reason a press may be ignored, host ownership and a lack of options, and one
  // that a client may change.
  g_provider.entries = {entry("map", 3, 0, true), entry("none", 0, 0), entry("free", 2, 0)};
  session().in_session = true;
  open(kPageGameSettings);
  EXPECT_EQ(label(2801), "Joined room. Host-owned settings are read-only.");
  EXPECT_EQ(item(2820).on_right.kind, 0);
  EXPECT_EQ(value(2821), "");  // no options: no value
  press_on(2820, kNavRight);
  press_on(2821, kNavRight);
  EXPECT_TRUE(g_provider.changes.empty());
  g_provider.accept = false;
  press_on(2822, kNavRight);
  EXPECT_EQ(last_toast(), "Could not change lobby setting");

  session().hosting = true;  // the host edits its own settings
  frame();
  EXPECT_EQ(label(2801), "Game settings are provided by the game");
  EXPECT_NE(item(2820).on_right.kind, 0);
}

}  // namespace
