// The session pages: Host Session, Join Game, Join By IP and Browse
// Servers, with their one state record and their shared callbacks.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_page_kit.h"
#include "framework/lumek/menu_pages.h"
#include "framework/lumek/session_upkeep.h"

namespace lumek {

namespace {

// Ids handed out by menu_register_session_pages, 0 before it runs. The page builders put them into
// the items' actions.
uint32_t session_host_direct_cb = 0, session_host_public_cb = 0, session_leave_cb = 0, session_join_direct_cb = 0,
         session_join_room_cb = 0, session_refresh_cb = 0, browse_page_step_cb = 0, session_max_players_cb = 0;

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kPortMessage = "Enter a port from 1 to 65535.";

SessionPageState& session_state(void* arg) { return page_state<SessionPageState>(arg); }

// The readiness check every hosting and joining step starts with.
bool players_ready(FrameworkContext& ctx) {
  // Used by host and on_join_direct. A failure sets the status but leaves room_error alone, unlike
  // refuse, so Join By IP does not take it for a failed join.
  std::string message;
  if (ctx.check_players_ready(message)) return true;
  ctx.session.status_text = message;
  menu_show_toast(ctx, message, kToastError);
  return false;
}

// Refuses with `message` as the status, the last error and an error toast.
void refuse(FrameworkContext& ctx, const std::string& message) {
  // The message goes into room_error as well because Join By IP and Browse Servers show that ahead
  // of status_text when no join is pending.
  ctx.session.status_text = message;
  ctx.session.room_error = message;
  menu_show_toast(ctx, message, kToastError);
}

void seed_fields(FrameworkContext& ctx, SessionPageState& st) {
  // Called on each build but copies only once. Without the flag, the next build would overwrite
  // what the player typed, or refill a field just cleared.
  if (st.seeded) return;
  const SessionState& s = ctx.session;
  st.host_text = s.host_address.empty() ? kLoopback : s.host_address;
  // A session port of 0 counts as unset and becomes 35355.
  st.port_text = std::to_string(s.port == 0 ? 35355 : s.port);
  st.seeded = 1;
}

// Order matters: player readiness, then the port, then the start of hosting. Either failed check
// returns before any session is started.
void host(void* arg, bool public_room) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  SessionPageState& st = session_state(arg);
  if (!players_ready(ctx)) return;
  ctx.session.public_room = public_room ? 1 : 0;
  uint16_t port = 0;
  // The builder gives the hosting buttons no action while the port is bad, but the text can change
  // between that build and this call, so it is parsed again.
  if (!menu_session_parse_port(st.port_text, port)) {
    refuse(ctx, kPortMessage);
    return;
  }
  std::string message;
  const bool ok = public_room ? session_host_room(ctx, port, message) : session_host_direct(ctx, port, message);
  menu_show_toast(ctx, message, ok ? kToastSuccess : kToastError);
  // The page closes only on success; after a failure it stays open with the fields as typed.
  if (ok) menu_stack_pop(*b.stack);
}
void on_host_direct(void* arg, uint32_t) { host(arg, false); }
void on_host_public(void* arg, uint32_t) { host(arg, true); }

// Behind both "Stop Hosting" and "Leave Session". The page stays open, and its next build picks
// the button's label from the session state again.
void on_leave(void* arg, uint32_t) {
  FrameworkContext& ctx = *page_context(arg).context;
  std::string message;
  session_leave(ctx, message);
  menu_show_toast(ctx, message, kToastInfo);
}

// A started join: a completed one closes the page, a waiting one keeps it.
void report_join(MenuContext& b, bool ok, const std::string& message) {
  FrameworkContext& ctx = *b.context;
  if (!ok) {
    menu_show_toast(ctx, message, kToastError);
    return;
  }
  // Read after the join call, since ok alone does not mean connected: ok with join_pending still
  // set is an attempt under way.
  const bool waiting = ctx.session.join_pending;
  menu_show_toast(ctx, message, waiting ? kToastInfo : kToastSuccess);
  if (!waiting) menu_stack_pop(*b.stack);
}

void on_join_direct(void* arg, uint32_t) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  SessionPageState& st = session_state(arg);
  if (!players_ready(ctx)) return;
  // The same check the builder uses to enable Join, repeated because the fields may have been
  // edited since.
  const std::string check = menu_session_check_address(st);
  if (!check.empty()) {
    refuse(ctx, check);
    return;
  }
  uint16_t port = 0;
  // The result can be ignored: the address check above has already parsed this same text with
  // success.
  menu_session_parse_port(st.port_text, port);
  std::string message;
  const bool ok = session_join_direct(ctx, st.host_text, port, message);
  report_join(b, ok, message);
}

void on_join_room(void* arg, uint32_t index) {
  MenuContext& b = page_context(arg);
  FrameworkContext& ctx = *b.context;
  if (index >= ctx.session.rooms.size()) return;  // the list changed since the build
  // Copied, not referenced: session_join_room also gets ctx, which owns the list, and a reference
  // would dangle if the list were replaced during the call.
  const RoomInfo room = ctx.session.rooms[index];
  std::string message;
  const bool ok = session_join_room(ctx, room, message);
  report_join(b, ok, message);
}

// The player's own refresh passes true and shows the message; the refresh inside the Browse
// Servers build passes false and drops it.
void on_refresh(void* arg, uint32_t) {
  FrameworkContext& ctx = *page_context(arg).context;
  std::string message;
  const bool ok = session_refresh_rooms(ctx, true, message);
  menu_show_toast(ctx, message, ok ? kToastInfo : kToastError);
}

// Two rooms to a page. The clamp brings the page back when a search shortens the list: page 2 with
// one page left becomes page 0. std::clamp needs an upper bound no lower than 0, so page_count
// must be at least 1.
void browse_paging(SessionPageState& st, size_t n) {
  st.page_count = page_count_of(n, 2);
  st.page = std::clamp(st.page, 0, st.page_count - 1);
  st.page_text = page_text(st.page, st.page_count);
}

void on_browse_page_step(void* arg, uint32_t step) {
  MenuContext& b = page_context(arg);
  SessionPageState& st = session_state(arg);
  // A step of -1 arrives as 0xFFFFFFFF and is cast back. This clamp uses the page count of the
  // last paging; browse_paging then recounts with the current search and rooms and clamps again.
  st.page = clamp_page(st.page + static_cast<int32_t>(step), st.page_count);
  browse_paging(st, menu_filter_rooms(st.search_text, b.context->session.rooms).size());
}

void on_max_players_step(void* arg, uint32_t step) {
  int32_t& max = page_context(arg).context->session.max_players;
  // Stays within 1 to 32, so a step left at 1 or right at 32 changes nothing.
  max = std::clamp(max + static_cast<int32_t>(step), 1, 32);
}

// Sets no action. Callers add activate only where the button may be used, and leave it out to show
// a disabled one.
MenuItem button(uint32_t id, int32_t slot, const char* label, const char* detail) {
  MenuItem it = make_item(id, MenuItemKind::button, slot, label);
  it.sublabel = detail;
  return it;
}

MenuItem field(uint32_t id, int32_t slot, const char* label, std::string* text, int32_t max, const char* placeholder,
               const char* detail) {
  MenuItem it = make_item(id, MenuItemKind::text_field, slot, label);
  // The item holds a pointer to the caller's string, so that string must outlive the build. The
  // pages pass members of the session or of the page state, never a local.
  it.text = text;
  it.text_max = max;
  it.placeholder = placeholder;
  it.sublabel = detail;
  return it;
}

// Byte by byte: only ASCII letters change.
void lower_in_place(std::string& text) {
  // Bytes of multi-byte UTF-8 characters fall outside A to Z and stay whole, but accented letters
  // then match only in the same case.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

// Writes port only on success. "65535" passes; "", "0", "65536" and "80x" fail, the last because
// parsing stops before the end of the text. Leading spaces and a plus sign pass, as strtol accepts
// them.
bool menu_session_parse_port(const std::string& text, uint16_t& port) {
  if (text.empty()) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good port.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < 1 || v > 65535) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

// An empty result means the address can be used. The host is checked only for being non-empty, and
// its message comes before the port's when both are wrong.
std::string menu_session_check_address(const SessionPageState& st) {
  if (st.host_text.empty()) return "Enter an IP address or host name.";
  uint16_t port = 0;
  if (!menu_session_parse_port(st.port_text, port)) return kPortMessage;
  return "";
}

// Returns indexes into rooms, in list order, not copies; Browse Servers passes them on to
// on_join_room. An empty search keeps every room.
std::vector<size_t> menu_filter_rooms(const std::string& search, const std::vector<RoomInfo>& rooms) {
  std::vector<size_t> out;
  std::string needle = search;
  lower_in_place(needle);
  std::string joined;  // one buffer for every room
  for (size_t i = 0; i < rooms.size(); ++i) {
    if (!needle.empty()) {
      const RoomInfo& r = rooms[i];
      // Name, host and code are searched as one text, so a search can span two of them: "cove an"
      // finds a room "Cove" hosted by "Ann".
      joined.assign(r.session_name).append(" ").append(r.host_name).append(" ").append(r.room_code);
      lower_in_place(joined);
      if (joined.find(needle) == std::string::npos) continue;
    }
    out.push_back(i);
  }
  return out;
}

void menu_build_host_session(MenuBuild& out, MenuContext& bctx) {
  // Static, so the items and pooled strings are still there after this function returns. The next
  // build clears both, which ends the life of what the last one made.
  static std::vector<MenuItem> items;
  static MenuStringPool pool;
  items.clear();
  pool.clear();
  FrameworkContext& ctx = *bctx.context;
  SessionPageState& st = *static_cast<SessionPageState*>(bctx.state);
  SessionState& s = ctx.session;
  // Comes before seed_fields, which copies the session's address and port only once; a default set
  // later would not reach the fields.
  ctx.ensure_defaults();
  seed_fields(ctx, st);
  uint16_t port = 0;
  const bool port_ok = menu_session_parse_port(st.port_text, port);
  // A bad port outranks the session's own status. The text is kept in st, not in a local, because
  // the label below is given a pointer to it.
  st.status_text = !port_ok ? kPortMessage : !s.status_text.empty() ? s.status_text : "Network session setup";

  items.push_back(make_item(2700, MenuItemKind::label, 401, "Host Session"));
  items.push_back(make_item(2701, MenuItemKind::label, 402, st.status_text.c_str()));
  MenuItem name =
      field(2720, 420, "Room Name", &s.display_name, 48, "Room Name", "Shown in the public server browser.");
  name.nav_down = 2721;
  items.push_back(name);
  MenuItem port_field =
      field(2721, 421, "Host Port", &st.port_text, 6, "35355", "UDP port used by direct and public hosting.");
  port_field.nav_up = 2720;
  port_field.nav_down = 2732;
  items.push_back(port_field);
  MenuItem max = make_item(2732, MenuItemKind::choice, 422, "Max Players");
  // Clamped for display only; the stored value changes on a step. A stored 40 shows as 32, and a
  // step left gives 39, clamped to 32.
  max.value_text = pool.add(std::to_string(std::clamp(s.max_players, 1, 32)));
  max.sublabel = "Session-wide player cap advertised to the room backend.";
  max.on_left = invoke(session_max_players_cb, -1);
  max.on_right = invoke(session_max_players_cb, 1);
  max.nav_up = 2721;
  max.nav_down = 2730;
  items.push_back(max);
  MenuItem pub = button(2724, 424, "Host Public", "Lists this game on the configured room server.");
  // With a bad port the button stays in place without an action, and its help text is replaced by
  // the reason.
  if (port_ok) {
    pub.activate = invoke(session_host_public_cb);
  } else {
    pub.sublabel = kPortMessage;
    error_colours(pub);
  }
  // The bottom row runs Back (2730), Host Public (2724), Host Direct (2723) from left to right,
  // and up from any of them returns to Max Players (2732).
  pub.nav_up = 2732;
  pub.nav_left = 2730;
  pub.nav_right = 2723;
  items.push_back(pub);
  MenuItem direct = button(2723, 431, "Host Direct", "Starts direct/private hosting without listing this game.");
  // In a session this same button leaves or stops hosting. That branch does not look at port_ok,
  // so a mistyped port cannot block leaving.
  if (!s.in_session) {
    if (port_ok) {
      direct.activate = invoke(session_host_direct_cb);
    } else {
      direct.sublabel = kPortMessage;
      error_colours(direct);
    }
  } else {
    direct.label = s.hosting ? "Stop Hosting" : "Leave Session";
    direct.sublabel =
        s.hosting ? "Close the hosted session before joining elsewhere." : "Disconnect from the current session.";
    direct.activate = invoke(session_leave_cb);
  }
  direct.nav_up = 2732;
  direct.nav_left = 2724;
  items.push_back(direct);
  MenuItem back = back_button(2730);
  back.nav_up = 2732;
  back.nav_right = 2724;
  items.push_back(back);
  finish_build(out, items, 2720);
}

// Needs neither session nor page state: the texts are literals and both choices just push another
// page, so there is no string pool here.
void menu_build_join_game(MenuBuild& out, MenuContext&) {
  static std::vector<MenuItem> items;
  items.clear();
  items.push_back(make_item(2700, MenuItemKind::label, 401, "Join Game"));
  items.push_back(make_item(2701, MenuItemKind::label, 402, "Choose how to connect to a hosted game"));
  MenuItem by_ip = button(2726, 420, "Join By IP", "Connect directly to a host address and port.");
  by_ip.activate = push_page(kPageJoinByIp);
  by_ip.nav_down = 2727;
  items.push_back(by_ip);
  MenuItem browse = button(2727, 421, "Browse Servers", "Find public rooms listed by the configured room server.");
  browse.activate = push_page(kPageBrowseServers);
  browse.nav_up = 2726;
  browse.nav_down = 2730;
  items.push_back(browse);
  MenuItem back = back_button(2730);
  back.nav_up = 2727;
  items.push_back(back);
  finish_build(out, items, 2726);
}

void menu_build_join_by_ip(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> items;
  static MenuStringPool pool;
  items.clear();
  pool.clear();
  FrameworkContext& ctx = *bctx.context;
  SessionPageState& st = *static_cast<SessionPageState*>(bctx.state);
  const SessionState& s = ctx.session;
  ctx.ensure_defaults();
  seed_fields(ctx, st);
  const std::string check = menu_session_check_address(st);
  const std::string target = st.host_text + ":" + st.port_text;
  // True when the last error names the address now in the fields. After an error about
  // "pc1:35355", changing the port to 35356 makes the search fail, and Join is offered again.
  const bool mentioned = !s.room_error.empty() && s.room_error.find(target) != std::string::npos;
  // With no join pending, a problem in the fields comes first, then the last error, then the
  // general status. While one is pending, the fields and the last error are passed over.
  if (!s.join_pending)
    st.status_text = !check.empty() ? check : !s.room_error.empty() ? s.room_error : s.status_text;
  else
    st.status_text = !s.status_text.empty() ? s.status_text : "Joining direct " + s.join_endpoint;
  if (st.status_text.empty()) st.status_text = "Direct network join";

  items.push_back(make_item(2700, MenuItemKind::label, 401, "Join By IP"));
  items.push_back(make_item(2701, MenuItemKind::label, 402, st.status_text.c_str()));
  MenuItem host_field =
      field(2720, 420, "IP / Host", &st.host_text, 64, "192.168.1.20", "Address of the host machine.");
  host_field.nav_down = 2721;
  items.push_back(host_field);
  MenuItem port_field = field(2721, 421, "Port", &st.port_text, 6, "35355", "UDP port advertised by the host.");
  port_field.nav_up = 2720;
  port_field.nav_down = 2723;
  items.push_back(port_field);
  // No help text yet: each branch below sets its own.
  MenuItem join = button(2723, 431, s.join_pending ? "Joining" : mentioned ? "No Server Found" : "Join", nullptr);
  // The first match wins. A pending join, a bad address and a target that has just failed leave
  // the button without an action; the last two branches enable it.
  if (s.join_pending) {
    join.sublabel = "Waiting for host response...";
  } else if (!check.empty()) {
    join.sublabel = pool.add(check);
    error_colours(join);
  } else if (mentioned) {
    // target is a local string, so the text goes into the pool, which outlives this call.
    join.sublabel = pool.add("No server found at " + target + ".");
    error_colours(join);
  } else if (!s.room_error.empty()) {
    join.sublabel = "Edit the address or retry the join.";
    join.activate = invoke(session_join_direct_cb);
  } else {
    join.sublabel = pool.add("Checks for a server at " + target + ".");
    join.activate = invoke(session_join_direct_cb);
  }
  join.nav_up = 2721;
  join.nav_left = 2730;
  items.push_back(join);
  MenuItem back = back_button(2730);
  back.nav_up = 2721;
  back.nav_right = 2723;
  items.push_back(back);
  finish_build(out, items, 2720);
}

void menu_build_browse_servers(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> items;
  static MenuStringPool pool;
  items.clear();
  pool.clear();
  FrameworkContext& ctx = *bctx.context;
  SessionPageState& st = *static_cast<SessionPageState*>(bctx.state);
  const SessionState& s = ctx.session;
  ctx.ensure_defaults();
  seed_fields(ctx, st);
  std::string dropped;
  // Runs on each build, and before the filter: filtered holds indexes into s.rooms, which a later
  // refresh could put out of step.
  session_refresh_rooms(ctx, false, dropped);
  const std::vector<size_t> filtered = menu_filter_rooms(st.search_text, s.rooms);
  browse_paging(st, filtered.size());
  if (s.join_pending)
    st.status_text = !s.status_text.empty() ? s.status_text : "Joining " + s.join_endpoint;
  else
    st.status_text = !s.room_error.empty() ? s.room_error : s.status_text;
  // States other than idle and connected add their name to the line, after " | " only if there is
  // text before it.
  if (s.join_state != static_cast<uint32_t>(JoinState::idle) &&
      s.join_state != static_cast<uint32_t>(JoinState::connected)) {
    if (!st.status_text.empty()) st.status_text += " | ";
    st.status_text += session_join_state_name(s.join_state);
  }
  if (st.status_text.empty()) st.status_text = "Public room browser";
  // Pages count from 0: with three pages, page 2 has a previous page but no next, as 2 + 1 is not
  // below 3.
  const bool has_prev = st.page > 0, has_next = st.page + 1 < st.page_count;

  items.push_back(make_item(2700, MenuItemKind::label, 401, "Browse Servers"));
  items.push_back(make_item(2701, MenuItemKind::label, 402, st.status_text.c_str()));
  items.push_back(make_item(2702, MenuItemKind::label, 406, st.page_text.c_str()));
  // Kept as a position, since later push_backs can move the items and leave a reference dangling.
  // The link down is filled in at the end.
  const size_t search = items.size();
  items.push_back(
      field(2824, 403, "Search Servers", &st.search_text, 48, "Room name", "Filters visible rooms by name."));
  for (bool previous : {true, false}) {
    MenuItem arrow =
        make_item(previous ? 2728 : 2729, MenuItemKind::button, previous ? 404 : 405, previous ? "<" : ">");
    arrow.role = static_cast<uint8_t>(previous ? MenuItemRole::previous_tab : MenuItemRole::next_tab);
    // Both arrows are always listed; one with no page to go to simply gets no action.
    if (previous ? has_prev : has_next) arrow.activate = invoke(browse_page_step_cb, previous ? -1 : 1);
    arrow.nav_down = 2824;
    items.push_back(arrow);
  }
  // Positions in items of the real room rows. The note and the blank labels are left out, so they
  // take no part in the links made below.
  std::vector<size_t> rows;
  for (size_t slot = 0; slot < 2; ++slot) {
    const uint32_t id = 2725 + static_cast<uint32_t>(slot);
    const int32_t layout_slot = 420 + static_cast<int32_t>(slot);
    // Nothing to show puts one note in the first slot, telling an empty room list from a search
    // without matches. The second slot then falls through to a blank label.
    if (slot == 0 && (s.rooms.empty() || filtered.empty())) {
      MenuItem note =
          make_item(id, MenuItemKind::list_row, layout_slot, s.rooms.empty() ? "No Public Games" : "No Matching Games");
      note.sublabel = s.rooms.empty() ? "Refresh to check the room server again." : "Clear or change the search text.";
      items.push_back(note);
      continue;
    }
    // Page 1, slot 1 gives k = 3, the fourth match. filtered then turns that into the room's index
    // in s.rooms.
    const size_t k = static_cast<size_t>(st.page) * 2 + slot;
    if (filtered.empty() || k >= filtered.size()) {
      items.push_back(make_item(id, MenuItemKind::label, layout_slot, ""));
      continue;
    }
    const size_t index = filtered[k];
    const RoomInfo& r = s.rooms[index];
    // The code must be non-empty, or a host without one would claim any listed room that also
    // lacks a code.
    const bool own = s.in_session && s.hosting && !s.room_code.empty() && s.room_code == r.room_code;
    const bool in_game = r.session.is_in_game();
    // A maximum below 1 means no limit: 5/0 is open, while 4/4 is full.
    const bool open = r.max_players < 1 || r.current_players < r.max_players;
    std::string detail = "Host: " + (r.host_name.empty() ? std::string("Unknown") : r.host_name);
    if (!r.room_code.empty()) detail += " | Code " + r.room_code;
    detail += " | Players " + std::to_string(r.current_players) + "/" + std::to_string(r.max_players);
    if (own)
      detail += " | Hosting Here | Unavailable";
    else if (open)
      detail += in_game ? " | In Game | Joinable" : " | Lobby | Joinable";
    else
      detail += " | Full | Unavailable";
    detail += " | lumek-roomd";
    // A count of candidates takes precedence; the endpoint is shown only when there are none.
    if (!r.session.connection_candidates.empty())
      detail += " | " + std::to_string(r.session.connection_candidates.size()) + " candidates";
    else if (!r.session.realtime_endpoint.empty())
      detail += " | " + r.session.realtime_endpoint;
    MenuItem row = make_item(id, MenuItemKind::list_row, layout_slot,
                             pool.add(r.session_name.empty() ? r.room_code : r.session_name));
    row.sublabel = pool.add(detail);
    // The order decides the label: a full room with a game running reads "IN GAME", not "FULL",
    // though it cannot be joined. Its detail line still says "Full".
    row.value_text = s.join_pending ? "JOINING" : own ? "YOUR ROOM" : in_game ? "IN GAME" : open ? "JOIN" : "FULL";
    // Only the last branch gives the row an action, so the player's own room, full rooms and all
    // rooms during a pending join cannot be activated.
    if (own) {
      set_colours(row, {48, 20, 24, 255}, {155, 145, 150, 255}, {185, 70, 75, 255});
      row.value_colour = {245, 80, 80, 255};
    } else if (s.join_pending || !open) {
      set_colours(row, {32, 30, 34, 255}, {150, 145, 155, 255}, {120, 100, 120, 255});
      row.value_colour = in_game ? MenuRgba{230, 150, 95, 255} : MenuRgba{220, 115, 115, 255};
    } else {
      // Sends the index in s.rooms, not the slot or the filtered position, because on_join_room
      // looks the room up there.
      row.activate = invoke(session_join_room_cb, static_cast<int32_t>(index));
      row.value_colour = {130, 230, 150, 255};
    }
    rows.push_back(items.size());
    items.push_back(row);
  }
  MenuItem refresh = button(2724, 424, "Refresh", nullptr);
  refresh.activate = invoke(session_refresh_cb);
  refresh.nav_down = 2730;
  refresh.nav_left = 2730;
  const size_t refresh_at = items.size();
  items.push_back(refresh);
  MenuItem back = back_button(2730);
  back.nav_up = 2724;
  back.nav_right = 2724;
  items.push_back(back);
  // Done after the last push_back, when the positions in rows and refresh_at refer to the finished
  // list.
  chain_rows(items, rows, 2824, refresh_at);
  // Refresh's up is the last room row, or Back with none.
  if (rows.empty()) items[refresh_at].nav_up = 2730;
  // Down from the search field goes to the first room row, or straight to Refresh when only a note
  // or blanks are shown.
  items[search].nav_down = rows.empty() ? 2724 : items[rows.front()].id;
  finish_build(out, items, 2824);
}

// Must run before any of these pages is built, since the builders copy the callback ids into their
// items.
void menu_register_session_pages(FrameworkContext& ctx) {
  session_host_direct_cb = lumek_register_callback(ctx.callbacks, on_host_direct);
  session_host_public_cb = lumek_register_callback(ctx.callbacks, on_host_public);
  session_leave_cb = lumek_register_callback(ctx.callbacks, on_leave);
  session_join_direct_cb = lumek_register_callback(ctx.callbacks, on_join_direct);
  session_join_room_cb = lumek_register_callback(ctx.callbacks, on_join_room);
  session_refresh_cb = lumek_register_callback(ctx.callbacks, on_refresh);
  browse_page_step_cb = lumek_register_callback(ctx.callbacks, on_browse_page_step);
  session_max_players_cb = lumek_register_callback(ctx.callbacks, on_max_players_step);
  register_state_page<SessionPageState>(ctx.menu_stack, kPageHostSession, menu_build_host_session);
  register_state_page<SessionPageState>(ctx.menu_stack, kPageJoinGame, menu_build_join_game);
  register_state_page<SessionPageState>(ctx.menu_stack, kPageJoinByIp, menu_build_join_by_ip);
  register_state_page<SessionPageState>(ctx.menu_stack, kPageBrowseServers, menu_build_browse_servers);
}

}  // namespace lumek
