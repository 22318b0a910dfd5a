// The player pages: Players with the Remote Client page, Player setup and
// the four player choice pages.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_page_kit.h"
#include "framework/lumek/menu_pages.h"
#include "framework/lumek/session_upkeep.h"

namespace lumek {

namespace {

uint32_t players_page_step = 0, players_add_local = 0, players_open_local = 0, players_open_remote = 0, remote_kick = 0;
// Index k belongs to row k of the setup page, so the registration order must match the order of
// the labels there.
uint32_t setup_open[4] = {}, setup_remove = 0, setup_page_step = 0;
// Indexed by the kind of choice page: 0 user profiles, 1 binds profiles, 2 input settings, 3
// devices. The same numbers are used by choice_list_length and menu_build_player_choice.
uint32_t choice_page_step[4] = {}, choice_choose[4] = {};

constexpr const char* kLocked = "Player changes locked while game is running";

// Searching backwards from position 0 can match only at the start, so this is a prefix test.
bool is_direct(const RoomMember& m) { return m.member_id.rfind("direct:", 0) == 0; }

// While the session has no member id of its own, nobody can be recognised as this client, and
// every member counts as another one.
bool other_member(const FrameworkContext& ctx, const RoomMember& m) {
  return ctx.session.member_id.empty() || m.member_id != ctx.session.member_id;
}

// The words carry their own leading space, so a count of 1 with " local player" gives "1 local
// player".
std::string count_text(size_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

// ---- Players

void players_paging(MenuPlayersState& st, size_t rows) {
  // page_count must be at least 1, because std::clamp needs an upper bound that is not below 0.
  // The page is clamped before the text is made, so the two agree.
  st.page_count = page_count_of(rows, 4);
  st.page = std::clamp(st.page, 0, st.page_count - 1);
  st.page_text = page_text(st.page, st.page_count);
}

void on_players_page_step(void* arg, uint32_t delta) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  auto& st = *static_cast<MenuPlayersState*>(b.state);
  // The step is limited by the page count of the last build. The rows are then counted again,
  // because remote players may have come or gone since, and the page is pulled back if needed.
  st.page = clamp_page(st.page + static_cast<int32_t>(delta), st.page_count);
  players_paging(st, ctx.session.local_players.size() + menu_remote_players(ctx).size());
}

void on_players_add_local(void* arg, uint32_t) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  // Tested here as well as in the builder, since the game may have started after the page was
  // built. A refusal shows in the status text only.
  if (ctx.session.game_running) {
    ctx.session.status_text = kLocked;
    return;
  }
  // The value returned by add_local_player becomes the argument of the setup page, which uses it
  // as the player index.
  menu_stack_push_arg(*b.stack, kPagePlayerSetup, ctx.add_local_player());
}

void on_players_open_local(void* arg, uint32_t n) {
  MenuContext& b = page_context(arg);
  b.context->select_local_player(static_cast<int32_t>(n));
  menu_stack_push_arg(*b.stack, kPagePlayerSetup, static_cast<int32_t>(n));
}

// n is a position in the list from menu_remote_players, not a member id. The Remote Client page
// and the kick look it up in the same list, so all of them depend on its order.
void on_players_open_remote(void* arg, uint32_t n) {
  menu_stack_push_arg(*page_context(arg).stack, kPageRemoteClient, static_cast<int32_t>(n));
}

void on_remote_kick(void* arg, uint32_t n) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  const std::vector<const RoomMember*> remote = menu_remote_players(ctx);
  // The list is built anew, and it may have become shorter since the page was drawn.
  if (n >= remote.size()) return;
  // A copy, because the pointers lead into the member lists of the session, and the kick is handed
  // the context that owns those lists.
  const RoomMember member = *remote[n];
  std::string message;  // the kick reports its outcome itself
  // A room member is removed through the room, while a direct player, or anyone in a session
  // without a room code, is removed directly. menu_can_manage_remote makes the same split and must
  // change along with this.
  const bool ok = !is_direct(member) && !ctx.session.room_code.empty()
                      ? session_kick_room_member(ctx, member, message)
                      : session_kick_direct_player(ctx, member, message);
  // The page closes only when the kick worked; otherwise the player stays on it and can try again.
  if (ok) menu_stack_pop(*b.stack);
}

// ---- Player setup

void setup_paging(PlayerSetupState& st) {
  st.page_count = 1;  // its four rows always fit one page
  st.page = 0;
  st.page_text = page_text(st.page, st.page_count);
}

void open_choice(void* arg, uint32_t page) {
  MenuContext& b = page_context(arg);
  // The argument of the setup page is the player index. It is passed on, so the choice page
  // changes the same player.
  menu_stack_push_arg(*b.stack, page, b.argument);
}
void on_open_user_profiles(void* arg, uint32_t) { open_choice(arg, kPageChooseUserProfile); }
void on_open_binds_profiles(void* arg, uint32_t) { open_choice(arg, kPageChooseBindsProfile); }
void on_open_input_settings(void* arg, uint32_t) { open_choice(arg, kPageChooseInputSettings); }
void on_open_input_devices(void* arg, uint32_t) { open_choice(arg, kPageChooseInputDevices); }

// The player to remove is the one the page was opened for. The page closes afterwards, because its
// argument no longer stands for that player.
void on_player_remove(void* arg, uint32_t) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  if (ctx.session.game_running) {
    ctx.session.status_text = kLocked;
    return;
  }
  ctx.remove_local_player(b.argument);
  menu_stack_pop(*b.stack);
}

void on_setup_page_step(void* arg, uint32_t delta) {
  auto& st = page_state<PlayerSetupState>(arg);
  st.page = clamp_page(st.page + static_cast<int32_t>(delta), st.page_count);
  setup_paging(st);
}

// ---- Player choice pages

int32_t choice_kind(uint32_t page_id) { return static_cast<int32_t>(page_id - kPageChooseUserProfile); }

// Gives the length of the list that a kind stands for. Any kind other than 0, 1 or 2 means
// devices.
size_t choice_list_length(const FrameworkContext& ctx, int32_t kind) {
  switch (kind) {
    case 0:
      return ctx.user_profiles.size();
    case 1:
      return ctx.binds_profiles.size();
    case 2:
      return ctx.input_settings_profiles.size();
    default:
      return ctx.devices.size();
  }
}

void choice_paging(PlayerChoiceState& st, size_t n) {
  // Choice pages show three rows and not four. The builder uses the same number when it turns a
  // page into an entry index, so the two must change together.
  st.page_count = page_count_of(n, 3);
  st.page = std::clamp(st.page, 0, st.page_count - 1);
  st.page_text = page_text(st.page, st.page_count);
}

// Shared by the four callbacks below. A callback receives just the page and a step, so the kind is
// fixed by which of them was registered.
void choice_step(void* arg, uint32_t delta, int32_t kind) {
  MenuContext& b = page_context(arg);
  auto& st = *static_cast<PlayerChoiceState*>(b.state);
  st.page = clamp_page(st.page + static_cast<int32_t>(delta), st.page_count);
  choice_paging(st, choice_list_length(*b.context, kind));
}
void on_choice_step_0(void* arg, uint32_t d) { choice_step(arg, d, 0); }
void on_choice_step_1(void* arg, uint32_t d) { choice_step(arg, d, 1); }
void on_choice_step_2(void* arg, uint32_t d) { choice_step(arg, d, 2); }
void on_choice_step_3(void* arg, uint32_t d) { choice_step(arg, d, 3); }

// The entry index a choose callback names, or -1 outside the list.
int32_t chosen_entry(const FrameworkContext& ctx, uint32_t e, int32_t kind) {
  // A value too large for int32_t turns negative in the cast and is refused, as is an index past
  // the end of a list that has become shorter since the build.
  const int32_t i = static_cast<int32_t>(e);
  return i >= 0 && static_cast<size_t>(i) < choice_list_length(ctx, kind) ? i : -1;
}

void on_choose_user_profile(void* arg, uint32_t e) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  const int32_t i = chosen_entry(ctx, e, 0);
  // The choice is stored by profile id and not by position in the list. The page closes only if
  // the setter accepts it.
  if (i >= 0 && ctx.set_player_user_profile(b.argument, ctx.user_profiles[static_cast<size_t>(i)].id))
    menu_stack_pop(*b.stack);
}
void on_choose_binds_profile(void* arg, uint32_t e) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  const int32_t i = chosen_entry(ctx, e, 1);
  if (i >= 0 && ctx.set_player_binds_profile(b.argument, ctx.binds_profiles[static_cast<size_t>(i)].id))
    menu_stack_pop(*b.stack);
}
void on_choose_input_settings(void* arg, uint32_t e) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  const int32_t i = chosen_entry(ctx, e, 2);
  if (i >= 0 && ctx.set_player_input_settings(b.argument, ctx.input_settings_profiles[static_cast<size_t>(i)].id))
    menu_stack_pop(*b.stack);
}
void on_toggle_device(void* arg, uint32_t e) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  const int32_t i = chosen_entry(ctx, e, 3);
  // Unlike the profile choices, this leaves the page open, so several devices can be added or
  // removed in a row.
  if (i >= 0) ctx.toggle_player_device(b.argument, ctx.devices[static_cast<size_t>(i)]);
}

}  // namespace

// ---- Shared player and member views

std::string menu_member_shown_name(const RoomMember& m) {
  // Falls back from name to member id to a fixed text, so the result is not empty. The sort in
  // menu_remote_players uses it too.
  if (!m.display_name.empty()) return m.display_name;
  if (!m.member_id.empty()) return m.member_id;
  return "Remote Player";
}

// The result points into the member lists of the session, so it is valid only until those lists
// change. Callers fetch it when they need it and do not keep it.
std::vector<const RoomMember*> menu_remote_players(FrameworkContext& ctx) {
  const SessionState& s = ctx.session;
  // Once remote players have been reported, that list replaces the room's members, even if it is
  // empty.
  const std::vector<RoomMember>& list = s.remote_players_reported ? s.remote_members : s.members;
  std::vector<const RoomMember*> out;
  for (const RoomMember& m : list)
    if (other_member(ctx, m)) out.push_back(&m);
  // Sorts by client label, then by shown name, and leaves equals in their list order. This keeps
  // positions steady between calls over the same list. Labels compare as text, so "10" comes
  // before "2".
  std::stable_sort(out.begin(), out.end(), [](const RoomMember* a, const RoomMember* b) {
    if (a->client_label != b->client_label) return a->client_label < b->client_label;
    return menu_member_shown_name(*a) < menu_member_shown_name(*b);
  });
  return out;
}

// Takes the first source that applies: reported remote players, then the room's own figures, then
// the member list. Two local players and one reported remote player make 3.
int32_t menu_session_player_count(FrameworkContext& ctx) {
  const SessionState& s = ctx.session;
  const int32_t local = static_cast<int32_t>(s.local_players.size());
  auto others = [&](const std::vector<RoomMember>& list) {
    return static_cast<int32_t>(
        std::count_if(list.begin(), list.end(), [&](const RoomMember& m) { return other_member(ctx, m); }));
  };
  if (s.remote_players_reported) return local + others(s.remote_members);
  if (!s.room_code.empty()) {
    // The room's figures are returned as they stand, without adding local players. A count of 0 is
    // taken as unknown, and the length of the member list is used instead.
    if (s.room_player_count > 0) return s.room_player_count;
    if (!s.members.empty()) return static_cast<int32_t>(s.members.size());
  }
  // Outside a session, members left in the list are not counted.
  if (!s.in_session) return local;
  return local + others(s.members);
}

// Only a host may manage others, and not an entry that is itself marked as host. What else is
// needed depends on the way the player would be removed.
bool menu_can_manage_remote(FrameworkContext& ctx, const RoomMember& m) {
  const SessionState& s = ctx.session;
  if (!s.in_session || !s.hosting || m.is_host) return false;
  // Removal through the room needs the host secret, while a direct player needs a kick hook.
  if (!is_direct(m) && !s.room_code.empty()) return !s.host_secret.empty();
  return ctx.session_hooks.kick != nullptr;
}

// For a direct session in the lobby this gives, for example, "Remote player | Direct | State Lobby
// | Last seen 3s ago | Host-managed." when label, endpoint and id are empty.
std::string menu_remote_player_details(FrameworkContext& ctx, const RoomMember& m) {
  const SessionState& s = ctx.session;
  std::string out = m.is_host ? "Host player" : "Remote player";
  if (!s.room_code.empty())
    out += " | lumek-roomd | Room " + s.room_code;
  else if (s.in_session)
    out += " | Direct";
  if (!m.client_label.empty()) out += " | Client " + m.client_label;
  out += s.local_session.is_in_game() ? " | State In Game" : " | State Lobby";
  // A negative age is shown as 0s.
  out += " | Last seen " + std::to_string(std::max(m.last_seen_seconds_ago, 0)) + "s ago";
  if (!s.endpoint.empty()) out += " | Endpoint " + s.endpoint;
  if (!m.member_id.empty()) out += " | " + m.member_id;
  // Uses the same test that decides whether the row gets an action, so the text and the behaviour
  // agree.
  out += menu_can_manage_remote(ctx, m) ? " | Select for actions." : " | Host-managed.";
  return out;
}

// Shows local and remote players as one list, the local ones first. Names and details are built on
// the fly and kept in the static pool, because the items hold pointers to them.
void menu_build_players_page(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> items;
  static MenuStringPool pool;
  items.clear();
  pool.clear();
  FrameworkContext& ctx = *bctx.context;
  auto& st = *static_cast<MenuPlayersState*>(bctx.state);
  ctx.ensure_defaults();
  const size_t local = ctx.session.local_players.size();
  const std::vector<const RoomMember*> remote = menu_remote_players(ctx);
  // The page has to be settled before anything else reads it, since players may have left since
  // the last build.
  players_paging(st, local + remote.size());
  st.summary = count_text(local, " local player", " local players");
  if (!remote.empty()) st.summary += ", " + count_text(remote.size(), " remote player", " remote players");
  const bool locked = ctx.session.game_running;
  const bool has_prev = st.page >= 1, has_next = st.page + 1 < st.page_count;

  items.push_back(make_item(2400, MenuItemKind::label, 401, "Players"));
  items.push_back(make_item(2401, MenuItemKind::label, 402, st.summary.c_str()));
  items.push_back(make_item(2403, MenuItemKind::label, 406, st.page_text.c_str()));
  const size_t prev = items.size();
  items.push_back(page_arrow(2404, true, has_prev, players_page_step));
  const size_t next = items.size();
  items.push_back(page_arrow(2405, false, has_next, players_page_step));
  const size_t add = items.size();
  MenuItem add_item = make_item(2410, MenuItemKind::button, 403, "Add Local Player");
  if (locked) {
    add_item.sublabel = "Player changes locked while game is running.";
    locked_colours(add_item);
  } else {
    add_item.sublabel = "Add another local player before play starts.";
    add_item.activate = invoke(players_add_local);
    add_item.box_colour = {22, 58, 34, 255};
    add_item.accent_colour = {110, 230, 140, 255};
  }
  items.push_back(add_item);

  std::vector<size_t> rows;
  for (int32_t i = 0; i < 4; ++i) {
    // Row 2 of page 1 is position 1 * 4 + 2 = 6. With five local players that is remote player 6 -
    // 5 = 1.
    const size_t s = static_cast<size_t>(st.page) * 4 + static_cast<size_t>(i);
    const uint32_t id = 2420 + static_cast<uint32_t>(i);
    const int32_t slot = 420 + i;
    if (s < local) {
      const int32_t p = static_cast<int32_t>(s);
      MenuItem row = make_item(id, MenuItemKind::list_row, slot, pool.add(lumek_local_player_name(ctx, p)));
      const LocalPlayer* lp = ctx.local_player(p);
      // The player lookup can give null, in which case no devices are counted.
      row.sublabel = pool.add("Devices: " + std::to_string(lp ? lp->devices.size() : 0) + "  Select to edit.");
      row.activate = invoke(players_open_local, p);
      rows.push_back(items.size());
      items.push_back(row);
    } else if (s < local + remote.size()) {
      const RoomMember& m = *remote[s - local];
      MenuItem row = make_item(id, MenuItemKind::list_row, slot, pool.add(menu_member_shown_name(m)));
      row.sublabel = pool.add(menu_remote_player_details(ctx, m));
      // Without the right to manage the player the row still shows the details but has no action.
      if (menu_can_manage_remote(ctx, m)) row.activate = invoke(players_open_remote, static_cast<int32_t>(s - local));
      rows.push_back(items.size());
      items.push_back(row);
    } else {
      // A blank label fills the slot and is left out of rows, so navigation passes it by.
      items.push_back(make_item(id, MenuItemKind::label, slot, ""));
    }
  }
  const size_t back = items.size();
  items.push_back(back_button(2430));
  chain_rows(items, rows, 2410, back);
  // The item below the top line is the first filled row, or Back if the page has none.
  const uint32_t first = rows.empty() ? 2430 : items[rows.front()].id;
  // An arrow gets links only when it can be used, and its link to the other arrow is 0 when that
  // one cannot.
  if (has_prev) {
    items[prev].nav_right = has_next ? 2405 : 0;
    items[prev].nav_down = first;
  }
  if (has_next) {
    items[next].nav_left = has_prev ? 2404 : 0;
    items[next].nav_down = first;
  }
  // Right from the add button prefers the next arrow, then the previous one, and goes nowhere when
  // there is a single page.
  items[add].nav_right = has_next ? 2405 : has_prev ? 2404 : 0;
  items[add].nav_down = first;
  finish_build(out, items, 2410);
}

// Also copes with a player who has left: m is then null, the texts say so, and Back remains as the
// way out.
void menu_build_remote_client_page(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> items;
  static MenuStringPool pool;
  items.clear();
  pool.clear();
  FrameworkContext& ctx = *bctx.context;
  ctx.ensure_defaults();
  const std::vector<const RoomMember*> remote = menu_remote_players(ctx);
  // The argument is a position in the list. A negative one or one past the end means there is
  // nobody to show, and the sign is tested first because the cast to size_t would hide it.
  const bool gone = bctx.argument < 0 || static_cast<size_t>(bctx.argument) >= remote.size();
  const RoomMember* m = gone ? nullptr : remote[static_cast<size_t>(bctx.argument)];
  const bool manageable = m && menu_can_manage_remote(ctx, *m);
  const char* details =
      m ? pool.add(menu_remote_player_details(ctx, *m)) : "This remote player is no longer connected.";

  items.push_back(
      make_item(2500, MenuItemKind::label, 401, m ? pool.add(menu_member_shown_name(*m)) : "Remote Player"));
  items.push_back(make_item(2501, MenuItemKind::label, 402, details));
  MenuItem summary = make_item(2510, MenuItemKind::list_row, 420, "Remote Client");
  summary.sublabel = details;
  // When the player cannot be managed, item 2511 is a mere label, so the links from here and from
  // Back jump over it.
  summary.nav_down = manageable ? 2511 : 2530;
  items.push_back(summary);
  MenuItem action = make_item(2511, manageable ? MenuItemKind::button : MenuItemKind::label, 421,
                              manageable ? "Kick Player" : "Host Managed");
  if (manageable) {
    action.sublabel = ctx.session.room_code.empty() ? "Disconnect this client from the direct session."
                                                    : "Remove this client from the public room.";
    // Passes the position on, and on_remote_kick looks it up in a fresh list.
    action.activate = invoke(remote_kick, bctx.argument);
    action.box_colour = {82, 26, 28, 255};
    action.accent_colour = {235, 92, 92, 255};
  } else {
    action.sublabel = gone ? "This remote player is no longer available." : "Only the host can manage this client.";
    action.ink_colour = {150, 150, 165, 255};
    action.accent_colour = {120, 170, 255, 255};
  }
  action.nav_up = 2510;
  action.nav_down = 2530;
  items.push_back(action);
  MenuItem back = back_button(2530);
  back.nav_up = manageable ? 2511 : 2510;
  items.push_back(back);
  // The focus goes to the kick button if there is one, otherwise to Back, as the label between
  // them cannot be pressed.
  finish_build(out, items, manageable ? 2511 : 2530);
}

void menu_build_player_setup(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> items;
  static MenuStringPool pool;
  items.clear();
  pool.clear();
  FrameworkContext& ctx = *bctx.context;
  auto& st = *static_cast<PlayerSetupState*>(bctx.state);
  const int32_t p = bctx.argument;
  ctx.ensure_defaults();
  // Done on each build because the page can be reached in two ways, and the handler for adding a
  // player does not select the new one itself.
  ctx.select_local_player(p);
  const bool locked = ctx.session.game_running;
  // With a single local player the remove button is left out, so the page offers no way to remove
  // the last one.
  const bool several = ctx.session.local_players.size() > 1;
  setup_paging(st);

  items.push_back(make_item(2500, MenuItemKind::label, 401, pool.add(lumek_local_player_name(ctx, p))));
  items.push_back(make_item(2501, MenuItemKind::label, 402, locked ? kLocked : "Player setup"));
  items.push_back(make_item(2502, MenuItemKind::label, 406, st.page_text.c_str()));
  items.push_back(page_arrow(2503, true, false, setup_page_step));
  items.push_back(page_arrow(2504, false, false, setup_page_step));
  // These lookups may return null, for example when a player's profile cannot be found; the row
  // then reads "Missing" and can still be opened.
  const UserProfile* user = ctx.player_user_profile(p);
  const BindsProfile* binds = ctx.player_binds_profile(p);
  const InputSettingsProfile* input = ctx.player_input_settings(p);
  const LocalPlayer* lp = ctx.local_player(p);
  const char* labels[4] = {"User Profile", "Binds Profile", "Input Settings", "Input Devices"};
  const char* details[4] = {user ? pool.add(user->name) : "Missing", binds ? pool.add(binds->name) : "Missing",
                            input ? pool.add(input->name) : "Missing",
                            pool.add("Assigned devices: " + std::to_string(lp ? lp->devices.size() : 0))};
  std::vector<size_t> rows;
  // Labels, details and setup_open share the index k, so a new row has to be added at the same
  // place in all three.
  for (uint32_t k = 0; k < 4; ++k) {
    MenuItem row = make_item(2520 + k, MenuItemKind::list_row, 420 + static_cast<int32_t>(k), labels[k]);
    row.sublabel = details[k];
    row.activate = invoke(setup_open[k]);
    rows.push_back(items.size());
    items.push_back(row);
  }
  // The button sits above the rows and leads down to the first of them. When it is absent,
  // chain_rows gets 0 as the item above, and the focus starts on row 2520.
  if (several) {
    MenuItem remove = make_item(2524, MenuItemKind::button, 403, "Remove Player");
    if (locked) {
      remove.sublabel = "Player changes locked while game is running.";
      locked_colours(remove);
    } else {
      remove.sublabel = "Remove this local player.";
      remove.activate = invoke(setup_remove);
      set_colours(remove, {74, 26, 30, 255}, {220, 220, 230, 255}, {255, 120, 120, 255});
    }
    remove.nav_down = 2520;
    items.push_back(remove);
  }
  const size_t back = items.size();
  items.push_back(back_button(2530));
  chain_rows(items, rows, several ? 2524 : 0, back);
  finish_build(out, items, several ? 2524 : 2520);
}

// One builder serves the four choice pages. They differ in title, list, callbacks and wording, and
// all of these are picked by kind.
void menu_build_player_choice(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> items;
  static MenuStringPool pool;
  items.clear();
  pool.clear();
  static constexpr const char* kTitles[4] = {"Choose User Profile", "Choose Binds Profile", "Choose Input Settings",
                                             "Assign Input Devices"};
  FrameworkContext& ctx = *bctx.context;
  auto& st = *static_cast<PlayerChoiceState*>(bctx.state);
  const int32_t p = bctx.argument;
  // The kind is the distance of the page id from kPageChooseUserProfile, so the four ids must be
  // consecutive and in the order of kTitles. The clamp keeps the index inside the arrays of four.
  const int32_t kind = std::clamp(choice_kind(bctx.page_id), 0, 3);
  ctx.ensure_defaults();
  const size_t n = choice_list_length(ctx, kind);
  choice_paging(st, n);
  st.player_name = lumek_local_player_name(ctx, p);
  const bool has_prev = st.page > 0, has_next = st.page + 1 < st.page_count;
  const LocalPlayer* lp = ctx.local_player(p);

  items.push_back(make_item(2600, MenuItemKind::label, 401, kTitles[kind]));
  items.push_back(make_item(2601, MenuItemKind::label, 402, st.player_name.c_str()));
  items.push_back(make_item(2603, MenuItemKind::label, 406, st.page_text.c_str()));
  const size_t prev = items.size();
  items.push_back(page_arrow(2604, true, has_prev, choice_page_step[kind]));
  const size_t next = items.size();
  items.push_back(page_arrow(2605, false, has_next, choice_page_step[kind]));
  std::vector<size_t> rows;
  for (int32_t s = 0; s < 3; ++s) {
    // Row 1 of page 2 shows entry 2 * 3 + 1 = 7.
    const size_t e = static_cast<size_t>(st.page) * 3 + static_cast<size_t>(s);
    const uint32_t id = 2620 + static_cast<uint32_t>(s);
    if (e >= n) {
      items.push_back(make_item(id, MenuItemKind::label, 420 + s, ""));
      continue;
    }
    const char* name = nullptr;
    bool current = false;
    const char* is_text = nullptr;
    const char* not_text = "Select for this player.";
    // Each case sets the name, whether the entry is in use, and the matching text. Profiles
    // compare ids, since a player has one of each, whereas devices ask for membership, since a
    // player may hold several.
    switch (kind) {
      case 0:
        name = pool.add(ctx.user_profiles[e].name);
        current = lp && lp->user_profile_id == ctx.user_profiles[e].id;
        is_text = "Current user profile.";
        break;
      case 1:
        name = pool.add(ctx.binds_profiles[e].name);
        current = lp && lp->binds_profile_id == ctx.binds_profiles[e].id;
        is_text = "Current binds profile.";
        break;
      case 2:
        name = pool.add(ctx.input_settings_profiles[e].name);
        current = lp && lp->input_settings_profile_id == ctx.input_settings_profiles[e].id;
        is_text = "Current input settings.";
        break;
      default:
        name = pool.add(lumek_device_name(ctx.devices[e]));
        current = lp && ctx.player_has_device(p, ctx.devices[e]);
        is_text = "Assigned. Select to remove.";
        not_text = "Not assigned. Select to add.";
        break;
    }
    MenuItem row = make_item(id, MenuItemKind::list_row, 420 + s, name);
    // Without such a local player the row makes no claim about what is selected.
    row.sublabel = lp ? (current ? is_text : not_text) : "";
    row.activate = invoke(choice_choose[kind], static_cast<int32_t>(e));
    // Left and right on a row turn the page. The -1 travels as an unsigned value, and choice_step
    // casts it back.
    if (has_prev) row.on_left = invoke(choice_page_step[kind], -1);
    if (has_next) row.on_right = invoke(choice_page_step[kind], 1);
    rows.push_back(items.size());
    items.push_back(row);
  }
  finish_paged_list(out, items, rows, prev, next, has_prev, has_next, has_prev ? 2604 : 0, 2630);
}

// The Players page keeps its page number and texts in a state with init and destroy functions. The
// Remote Client page works from its argument alone and is registered without a state.
void menu_register_players_pages(FrameworkContext& ctx) {
  players_page_step = lumek_register_callback(ctx.callbacks, on_players_page_step);
  players_add_local = lumek_register_callback(ctx.callbacks, on_players_add_local);
  players_open_local = lumek_register_callback(ctx.callbacks, on_players_open_local);
  players_open_remote = lumek_register_callback(ctx.callbacks, on_players_open_remote);
  remote_kick = lumek_register_callback(ctx.callbacks, on_remote_kick);
  MenuPage players;
  players.id = kPagePlayers;
  players.layout = 4;
  players.state_size = sizeof(MenuPlayersState);
  players.state_align = 8;
  players.init = state_init<MenuPlayersState>;
  players.destroy = state_free<MenuPlayersState>;
  players.build = menu_build_players_page;
  menu_register_page(ctx.menu_stack, players);
  register_page(ctx.menu_stack, kPageRemoteClient, menu_build_remote_client_page);
}

// The order of the four entries must follow the rows in menu_build_player_setup, or a row would
// open the wrong choice page.
void menu_register_player_setup_page(FrameworkContext& ctx) {
  setup_open[0] = lumek_register_callback(ctx.callbacks, on_open_user_profiles);
  setup_open[1] = lumek_register_callback(ctx.callbacks, on_open_binds_profiles);
  setup_open[2] = lumek_register_callback(ctx.callbacks, on_open_input_settings);
  setup_open[3] = lumek_register_callback(ctx.callbacks, on_open_input_devices);
  setup_remove = lumek_register_callback(ctx.callbacks, on_player_remove);
  setup_page_step = lumek_register_callback(ctx.callbacks, on_setup_page_step);
  register_state_page<PlayerSetupState>(ctx.menu_stack, kPagePlayerSetup, menu_build_player_setup);
}

// Both arrays must follow the kind numbers. With two entries swapped, an index shown from one list
// would be applied to another.
void menu_register_player_choice_pages(FrameworkContext& ctx) {
  choice_page_step[0] = lumek_register_callback(ctx.callbacks, on_choice_step_0);
  choice_page_step[1] = lumek_register_callback(ctx.callbacks, on_choice_step_1);
  choice_page_step[2] = lumek_register_callback(ctx.callbacks, on_choice_step_2);
  choice_page_step[3] = lumek_register_callback(ctx.callbacks, on_choice_step_3);
  choice_choose[0] = lumek_register_callback(ctx.callbacks, on_choose_user_profile);
  choice_choose[1] = lumek_register_callback(ctx.callbacks, on_choose_binds_profile);
  choice_choose[2] = lumek_register_callback(ctx.callbacks, on_choose_input_settings);
  choice_choose[3] = lumek_register_callback(ctx.callbacks, on_toggle_device);
  // The four pages share a state type and a builder but are registered one by one, so that the
  // builder can tell them apart by page id.
  for (uint32_t id :
       {kPageChooseUserProfile, kPageChooseBindsProfile, kPageChooseInputSettings, kPageChooseInputDevices})
    register_state_page<PlayerChoiceState>(ctx.menu_stack, id, menu_build_player_choice);
}

}  // namespace lumek
