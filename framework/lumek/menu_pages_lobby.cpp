// The Lobby and the Game Settings page it opens.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_page_kit.h"
#include "framework/lumek/menu_pages.h"
#include "framework/lumek/session_upkeep.h"

namespace lumek {

namespace {

// Ids handed out by menu_register_lobby_page and read by menu_build_lobby_page. They are 0 until
// registration has run, so a page must be registered before it is built.
uint32_t lobby_start = 0, lobby_host = 0, lobby_join = 0, lobby_leave = 0;
uint32_t game_settings_page_step = 0, game_setting_step = 0;

// ---- Lobby

bool joined_client(const SessionState& s) { return s.in_session && !s.hosting; }
// Both parts are needed: the host has to be in its game, and there has to be a realtime endpoint
// to reach it by. The lobby page uses this to choose between "Waiting For Host" and "Play".
bool host_ready(const SessionState& s) {
  return s.local_session.is_in_game() && !s.local_session.realtime_endpoint.empty();
}

size_t remote_count(FrameworkContext& ctx) { return menu_remote_players(ctx).size(); }

// Two local players and one remote give "2 local, 1 remote player"; with no remote players the
// second half is left out and the text is just "2 local".
std::string locals_and_remotes(FrameworkContext& ctx) {
  std::string out = std::to_string(ctx.session.local_players.size()) + " local";
  const size_t r = remote_count(ctx);
  if (r > 0) out += ", " + std::to_string(r) + (r == 1 ? " remote player" : " remote players");
  return out;
}

// The room code alone tells a public session from a direct one. The in_session test comes first,
// so hosting and room_code have no say while offline.
std::string lobby_status_line(const SessionState& s) {
  if (!s.in_session) return "Offline lobby";
  if (s.hosting) return s.room_code.empty() ? "Currently Direct Hosting" : "Currently Public Hosting via lumek-roomd";
  return s.room_code.empty() ? "Joined Direct Game" : "Joined Public Game";
}

// Joins whatever the session knows with " | ", skipping empty fields. A direct host named Den with
// one local player and room for four gives "Den | Players 1/4 | Lobby Joinable | 1 local" when
// endpoint and transport are empty.
std::string lobby_details_line(FrameworkContext& ctx) {
  const SessionState& s = ctx.session;
  if (!s.in_session) return "Set up local players, host a session, or join a game.";
  std::string out = s.display_name;
  // Writes the separator only once something stands before it, so an empty display_name does not
  // leave a leading " | ".
  auto part = [&](const std::string& text) {
    if (!out.empty()) out += " | ";
    out += text;
  };
  if (!s.room_code.empty()) {
    std::string code = s.room_code;
    // A joined player also sees who hosts: the first member marked as host that has a name. If
    // there is none, the plain word "Host" stands in.
    if (joined_client(s)) {
      std::string host = "Host";
      for (const RoomMember& m : s.members)
        if (m.is_host && !m.display_name.empty()) {
          host = m.display_name;
          break;
        }
      code += " | Host " + host;
    }
    part(code);
  }
  if (!s.endpoint.empty()) part(s.endpoint);
  if (!s.join_transport.empty()) part("via " + s.join_transport);
  const int32_t players = menu_session_player_count(ctx);
  // A limit below 2 is printed as 1, so a session with max_players 0 and one player reads "Players
  // 1/1" and not "1/0".
  part("Players " + std::to_string(players) + "/" + std::to_string(s.max_players < 2 ? 1 : s.max_players));
  // The order decides the word: a running game hides a full room. "Full" also needs a room code
  // and a positive limit, so a direct session reads "Lobby Joinable" however many players it has.
  if (s.local_session.is_in_game())
    out += " | In Game";
  else if (!s.room_code.empty() && s.max_players > 0 && players >= s.max_players)
    out += " | Full";
  else
    out += " | Lobby Joinable";
  out += " | " + locals_and_remotes(ctx);
  return out;
}

void start_game_callback(FrameworkContext& ctx, void* arg) {
  // An id of 0 means that no start callback is set, and then nothing is called.
  if (ctx.start_callback_id != 0) lumek_invoke_callback(ctx.callbacks, arg, ctx.start_callback_id, 0);
}

// Takes one of two paths. A joined client cannot start the game, only enter one that its host is
// already running. A host or an offline player must first pass the readiness check, and a host
// also announces the start to the session.
void on_lobby_start(void* arg, uint32_t) {
  FrameworkContext& ctx = *page_context(arg).context;
  SessionState& s = ctx.session;
  if (joined_client(s)) {
    // One way of reaching the host is enough, either the endpoint or a candidate, but the host
    // must be in its game as well.
    const bool reachable = !s.local_session.realtime_endpoint.empty() || !s.local_session.connection_candidates.empty();
    if (reachable && s.local_session.is_in_game()) {
      s.status_text = "Entering hosted game";
      start_game_callback(ctx, arg);
    } else {
      menu_show_toast(ctx, "Waiting For Host To Start", kToastInfo);
      s.status_text = "Waiting For Host To Start";
    }
    return;
  }
  std::string message;
  // On failure the check supplies the text, which goes to both the toast and the status. On
  // success message is overwritten further down.
  if (!ctx.check_players_ready(message)) {
    menu_show_toast(ctx, message, kToastError);
    s.status_text = message;
    return;
  }
  if (!s.in_session) {
    message = "Starting local game";
  } else {
    // The phase is set before the heartbeat, so that the heartbeat runs with the session already
    // marked as in game. The start callback comes last, after both.
    s.local_session.session_phase = "in_game";
    session_heartbeat_now(ctx);
    menu_show_toast(ctx, "Host started game", kToastSuccess);
    message = "Host started game";
  }
  s.status_text = message;
  start_game_callback(ctx, arg);
}

// The page offers Host Game only outside a session, yet the handler tests again, because it acts
// on the session as it is at the moment of the press.
void on_lobby_host(void* arg, uint32_t) {
  MenuContext& b = page_context(arg);
  if (joined_client(b.context->session)) {
    menu_show_toast(*b.context, "Only the host can host another game", kToastWarning);
    return;
  }
  menu_stack_push_arg(*b.stack, kPageHostSession, 0);
}

void on_lobby_join(void* arg, uint32_t) { menu_stack_push_arg(*page_context(arg).stack, kPageJoinGame, 0); }

// Serves both "Stop Hosting" and "Leave Session". The text shown comes from session_leave, so one
// handler fits both cases.
void on_lobby_leave(void* arg, uint32_t) {
  FrameworkContext& ctx = *page_context(arg).context;
  std::string message;
  session_leave(ctx, message);
  menu_show_toast(ctx, message, kToastInfo);
  ctx.session.status_text = message;
}

// ---- Game Settings

// The provider's current entries. The callbacks fill a vector of their own:
// the items of the last build point into the state's entries.
void refill(FrameworkContext& ctx, std::vector<LobbySettingEntry>& entries) {
  // Old entries are passed to menu_lobby_setting_free one by one before the vector drops them;
  // clear() alone would skip that step.
  for (LobbySettingEntry& e : entries) menu_lobby_setting_free(e);
  entries.clear();
  // Without a list hook the vector stays empty, and the page then says that no provider is
  // registered.
  const PlayerHooks& h = ctx.player_hooks;
  if (h.list_game_settings) h.list_game_settings(h.user_data, ctx.session, entries);
}

// Offline players and the host may change every entry. A joined client is shut out of the
// host-owned ones only.
bool read_only(const FrameworkContext& ctx, const LobbySettingEntry& e) {
  return lobby_setting_host_owned(e) && ctx.session.in_session && !ctx.session.hosting;
}

// A step back arrives as an unsigned number, 4294967295 for -1, and the cast restores the sign.
// The label call runs on both sides of the move: first with the fresh entry count, before
// page_count limits the step, then with the page that came out of it.
void on_game_settings_page_step(void* arg, uint32_t step) {
  MenuContext& b = page_context(arg);
  auto& st = *static_cast<GameSettingsPageState*>(b.state);
  std::vector<LobbySettingEntry> entries;
  refill(*b.context, entries);
  menu_game_settings_page_label(st, entries.size());
  st.page = clamp_page(st.page + static_cast<int32_t>(step), st.page_count);
  menu_game_settings_page_label(st, entries.size());
}

// The value packs two things: entry index times ten, plus a digit for the direction. For entry 3
// the builder sends 39 for left and 31 for right, which come apart here as 39 / 10 = 3 and 39 % 10
// = 9.
void on_game_setting_step(void* arg, uint32_t value) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  auto& st = *static_cast<GameSettingsPageState*>(b.state);
  std::vector<LobbySettingEntry> entries;
  refill(ctx, entries);
  menu_game_settings_page_label(st, entries.size());
  const int32_t a = static_cast<int32_t>(value);
  if (a < -9) return;
  const int32_t e = a / 10;
  const PlayerHooks& h = ctx.player_hooks;
  // The entries were fetched anew, so an index from the last build may lie past the end of a list
  // that has since become shorter.
  if (e < 0 || static_cast<size_t>(e) >= entries.size()) return;
  const LobbySettingEntry& entry = entries[static_cast<size_t>(e)];
  // An entry without options must leave here: below, m would be 0, which gives std::clamp an upper
  // bound under its lower one and divides by zero in the remainder.
  if (entry.options.empty() || !h.change_game_setting) return;
  // The builder gives read-only rows no left or right action. This second test covers a session
  // joined after the page was built.
  if (read_only(ctx, entry)) {
    menu_toast(ctx, "Only the host can change that setting");
    return;
  }
  // The digit 9 stands for one step back, since a packed digit has no room for a sign. Other
  // digits are used as they are.
  const int32_t digit = a % 10;
  const int32_t step = digit == 9 ? -1 : digit;
  const int32_t m = static_cast<int32_t>(entry.options.size());
  // From the choice shown: the game's index may lie outside its options.
  const int32_t c = std::clamp(entry.current, 0, m - 1);
  // Adding m keeps the sum from going negative on a step back, so the choice wraps at both ends.
  // With three options, left from 0 gives (-1 + 3 + 0) % 3 = 2, and right from 2 gives (1 + 3 + 2)
  // % 3 = 0.
  const int32_t index = (step + m + c) % m;
  if (!h.change_game_setting(h.user_data, ctx.session, entry.key, entry.tag, index))
    menu_toast(ctx, "Could not change lobby setting");
}

}  // namespace

// Items hold bare text pointers, so the items and the pooled strings are static and outlive the
// call. Both are cleared on entry, which ends the life of the texts from the previous build.
void menu_build_lobby_page(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> items;
  static MenuStringPool pool;
  items.clear();
  pool.clear();
  FrameworkContext& ctx = *bctx.context;
  ctx.ensure_defaults();
  const SessionState& s = ctx.session;
  const bool in = s.in_session, hosting = in && s.hosting, joined = joined_client(s), ready = host_ready(s);

  MenuItem title = make_item(200, MenuItemKind::label, 401, "Lobby");
  title.sublabel =
      joined ? (ready ? "Joined room. Ready to play." : "Joined room. Waiting for host.") : "Session setup";
  items.push_back(title);
  MenuItem status = make_item(207, MenuItemKind::label, 432, pool.add(lobby_status_line(s)));
  status.sublabel = pool.add(lobby_details_line(ctx));
  status.align_right = 1;
  status.wrap_text = 1;
  items.push_back(status);
  std::string players = locals_and_remotes(ctx) + ". Select to manage profiles, binds, devices, and connected players.";
  if (s.game_running) players += " Player add/remove is locked while the game is running.";
  MenuItem players_item = make_item(201, MenuItemKind::list_row, 420, "Players");
  players_item.sublabel = pool.add(players);
  players_item.activate = push_page(kPagePlayers);
  players_item.nav_down = 202;
  items.push_back(players_item);
  MenuItem settings = make_item(202, MenuItemKind::button, 421, "Game Settings");
  settings.activate = push_page(kPageGameSettings);
  settings.nav_up = 201;
  // Buttons 203 and 204 exist only offline and 208 only in a session, so every link that crosses
  // the middle of the page has to switch with the state.
  settings.nav_down = in ? 208 : 203;
  items.push_back(settings);
  if (!in) {
    MenuItem host = make_item(203, MenuItemKind::button, 422, "Host Game");
    host.activate = invoke(lobby_host);
    host.nav_up = 202;
    host.nav_down = 204;
    items.push_back(host);
    MenuItem join = make_item(204, MenuItemKind::button, 423, "Join Game");
    join.activate = invoke(lobby_join);
    join.nav_up = 203;
    join.nav_down = 206;
    items.push_back(join);
  } else {
    MenuItem leave = make_item(208, MenuItemKind::button, 424, hosting ? "Stop Hosting" : "Leave Session");
    leave.sublabel =
        hosting ? "Close the hosted session before joining elsewhere." : "Disconnect from the current session.";
    leave.activate = invoke(lobby_leave);
    leave.nav_up = 202;
    leave.nav_down = 206;
    items.push_back(leave);
  }
  MenuItem start = make_item(205, MenuItemKind::button, 431, "Start Local Game");
  // The label set above is the offline one. The waiting case must be tested before the plain
  // joined case, which would otherwise offer "Play" while the host is not ready.
  if (hosting) {
    start.label = "Start Game";
  } else if (joined && !ready) {
    start.label = "Waiting For Host";
    start.sublabel = "Only the host can start the game.";
    locked_colours(start);
  } else if (joined) {
    start.label = "Play";
    start.sublabel = "Host state is ready.";
    start.box_colour = {30, 60, 42, 255};
    start.accent_colour = {120, 230, 170, 255};
  }
  // A joined client waiting for its host gets a button without an action; the host and offline
  // players can press it at once.
  if (!joined || ready) start.activate = invoke(lobby_start);
  // Start and Back sit side by side and share the same item above. The buttons above lead down to
  // Back, and Start is reached from there with right.
  start.nav_up = in ? 208 : 204;
  start.nav_left = 206;
  items.push_back(start);
  MenuItem back = back_button(206);
  back.nav_up = in ? 208 : 204;
  back.nav_right = 205;
  items.push_back(back);
  finish_build(out, items, 201);
}

// The rows, message and page label are handed over as pointers into the page state, so the state
// is filled in completely before the first item is made.
void menu_build_game_settings(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> items;
  items.clear();
  FrameworkContext& ctx = *bctx.context;
  auto& st = *static_cast<GameSettingsPageState*>(bctx.state);
  ctx.ensure_defaults();
  refill(ctx, st.entries);
  menu_game_settings_page_label(st);
  const size_t n = st.entries.size();
  if (n == 0)
    st.message = "No game lobby config provider registered";
  else if (ctx.session.in_session && !ctx.session.hosting)
    st.message = "Joined room. Host-owned settings are read-only.";
  else
    st.message = "Game settings are provided by the game";
  // With three pages, page 0 has only a next page, page 1 has both neighbours and page 2 has only
  // a previous one.
  const bool has_prev = st.page > 0, has_next = st.page + 1 < st.page_count;

  items.push_back(make_item(2800, MenuItemKind::label, 401, "Game Settings"));
  items.push_back(make_item(2801, MenuItemKind::label, 402, st.message.c_str()));
  items.push_back(make_item(2802, MenuItemKind::label, 406, st.page_label.c_str()));
  // Positions are kept instead of pointers, because later push_back calls may move the items.
  const size_t prev = items.size();
  items.push_back(page_arrow(2803, true, has_prev, game_settings_page_step));
  const size_t next = items.size();
  items.push_back(page_arrow(2804, false, has_next, game_settings_page_step));
  std::vector<size_t> rows;
  for (int32_t s = 0; s < 4; ++s) {
    // Row 1 of page 2 shows entry 2 * 4 + 1 = 9.
    const size_t e = static_cast<size_t>(st.page) * 4 + static_cast<size_t>(s);
    const uint32_t id = 2820 + static_cast<uint32_t>(s);
    // Past the last entry a blank label holds the slot. It is left out of rows, so the list
    // navigation is built from real settings only.
    if (e >= n) {
      items.push_back(make_item(id, MenuItemKind::label, 420 + s, ""));
      continue;
    }
    const LobbySettingEntry& entry = st.entries[e];
    MenuItem row = make_item(id, MenuItemKind::choice, 420 + s, entry.label.c_str());
    row.sublabel = entry.help.c_str();
    if (!entry.options.empty()) {
      const int32_t m = static_cast<int32_t>(entry.options.size());
      // Shows the same clamped choice that on_game_setting_step starts from, so a step moves on
      // from what the player sees.
      row.value_text = entry.options[static_cast<size_t>(std::clamp(entry.current, 0, m - 1))].label.c_str();
    }
    if (!read_only(ctx, entry)) {
      row.on_left = invoke(game_setting_step, static_cast<int32_t>(e) * 10 + 9);
      row.on_right = invoke(game_setting_step, static_cast<int32_t>(e) * 10 + 1);
    }
    rows.push_back(items.size());
    items.push_back(row);
  }
  finish_paged_list(out, items, rows, prev, next, has_prev, has_next, has_prev ? 2803 : has_next ? 2804 : 0, 2830);
}

void menu_register_lobby_page(FrameworkContext& ctx) {
  lobby_start = lumek_register_callback(ctx.callbacks, on_lobby_start);
  lobby_host = lumek_register_callback(ctx.callbacks, on_lobby_host);
  lobby_join = lumek_register_callback(ctx.callbacks, on_lobby_join);
  lobby_leave = lumek_register_callback(ctx.callbacks, on_lobby_leave);
  register_page(ctx.menu_stack, kPageLobby, menu_build_lobby_page, sizeof(int32_t), 0, menu_state_zero, menu_noop);
}

// The state of this page owns strings and a vector, so it is registered with an init and a destroy
// function of its own.
void menu_register_game_settings_page(FrameworkContext& ctx) {
  game_settings_page_step = lumek_register_callback(ctx.callbacks, on_game_settings_page_step);
  game_setting_step = lumek_register_callback(ctx.callbacks, on_game_setting_step);
  register_page(ctx.menu_stack, kPageGameSettings, menu_build_game_settings, sizeof(GameSettingsPageState),
                alignof(GameSettingsPageState), menu_game_settings_init, menu_game_settings_destroy);
}

}  // namespace lumek
