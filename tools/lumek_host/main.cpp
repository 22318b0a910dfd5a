// lumek_host: starts the framework with its own window and render target and
// runs its frame: events, the input poll, the navigation buttons, the menus
// and layouts, and a picture of the current layout's objects over the
// presented rectangle with a 5 x 5 marker where the mouse is in render
// pixels. With --page the framework's page of that id (0x80000 the Main Menu,
// 0x7f000 the host's test page with one item of every kind) is opened and
// drawn into the render target in place of the objects; arrows, Return,
// Escape, Page Up and Page Down, or a pad's D-pad, A, B and shoulders, are
// the eight navigation buttons. --notices N posts N numbered notices at
// start. --pad-down N attaches a virtual gamepad at start and holds its
// D-pad down from frame N for six frames, so a run without a pad can check
// the pad path; --pad-press F:B,... presses the virtual pad's button B (up,
// down, left, right, a, b) from frame F for six frames, each in turn, so a
// run can walk pages with the pad. --transport loopback gives the framework a transport that
// hosts on 127.0.0.1 and reaches a joined host on the next frame, so the
// session pages can be walked without a game; --rooms N a room service
// listing N public rooms. The loopback transport speaks UDP on 127.0.0.1:
// a host answers each "hello" datagram on its port with "welcome", and a
// join to this machine is reached when the welcome comes back (no server
// within 3 s otherwise), so two hosts on one machine connect. --host-room
// PORT hosts an online room on the room server of LUM_ROOM_SERVER_URL;
// --join-code CODE joins the room of that code; --join-first-room joins the
// first room the room list shows; --kick-members makes the host remove each
// member that joins its room. All four use the loopback transport and print
// "session TEXT" whenever the session's status changes, "join_state NAME"
// whenever the join state does and "notice TEXT" for each new notice of the
// upkeep. With --debug the Dear ImGui overlay runs over the window (F10 the
// debug bar, Ctrl+L the layout editor, which then draws the objects in place
// of the host's picture). --mods DIR runs the framework's mods from that
// folder: the Mods Browser page (0x100000) exists, the mods are refreshed at
// start and their files checked for changes every frame; --sprite KEY then
// draws that mod sprite's first frame (the whole image for a frame of size
// 0) at render pixel (8, 8), clear of a pointer marker at the corner, over the page.
// The host registers the buttons "Jump" and "Fire" and the stick "Look" as a
// game registers its actions, so the binds pages have actions to bind.
//
//   lumek_host [--window WxH] [--render WxH] [--data-root PATH] [--assets PATH] [--frames N]
//              [--capture PATH] [--page ID] [--notices N] [--pad-down N]
//              [--pad-press F:B,...] [--transport loopback] [--rooms N] [--mods DIR]
//              [--sprite KEY] [--debug] [--host-room PORT] [--join-code CODE]
//              [--join-first-room] [--kick-members]
//
// Prints "render X Y" whenever the mouse moves over the render target,
// "status TEXT" whenever the layout editor shows a new message, "focus ID"
// whenever the menu focus moves, "text TEXT" whenever the test page's text
// field changes, and "item ID LABEL" for every item of the page whenever
// the page's labels change, "sprite KEY INDEX" once the sprite was found. With
// --frames it stops after N frames, writing the window's picture (PNG) to
// --capture first when given. Exits with 2 on a bad option, 1 when the video
// cannot start.
#include <SDL.h>
#include <SDL_image.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/debug/debug.h"
#include "framework/input/binds.h"
#include "framework/lumek/framework.h"
#include "framework/lumek/session_upkeep.h"

namespace {

struct Options {
  int32_t window_w = 1280, window_h = 720;
  int32_t render_w = 640, render_h = 480;
  std::string data_root;
  long frames = -1;  // -1: until the window closes
  std::string capture;
  std::string assets;
  uint32_t page = 0;  // 0: no menu
  long notices = 0;
  long pad_down = -1;                                                  // -1: no virtual pad
  std::vector<std::pair<long, SDL_GameControllerButton>> pad_presses;  // frame, button
  bool loopback = false;
  long rooms = -1;  // -1: no room service
  bool debug = false;
  std::string mods;     // empty: no mods
  std::string sprite;   // empty: none drawn
  long host_room = -1;  // -1: no hosted room
  std::string join_code;
  bool join_first_room = false;
  bool kick_members = false;
};

constexpr uint32_t kTestPage = 0x7f000;

constexpr SDL_Color kTargetColour{30, 30, 45, 255};
constexpr SDL_Color kMarkerColour{255, 255, 255, 255};
constexpr SDL_Color kObjectColours[] = {
    {200, 80, 80, 255}, {80, 200, 80, 255}, {80, 80, 200, 255}, {200, 200, 80, 255}};
constexpr int kMarkerSize = 5;
constexpr int kSpriteAt = 8;  // render pixels from the top left corner
constexpr Uint32 kFrameMs = 16;

int usage() {
  std::fprintf(stderr,
               "usage: lumek_host [--window WxH] [--render WxH] [--data-root PATH] [--assets PATH] [--frames N] "
               "[--capture PATH] [--page ID] [--notices N] [--pad-down N] [--pad-press F:B,...] "
               "[--transport loopback] [--rooms N] [--mods DIR] [--sprite KEY] "
               "[--debug] [--host-room PORT] [--join-code CODE] [--join-first-room] [--kick-members]\n");
  return 2;
}

// "F:B,F:B...": frames in any order, buttons by name.
bool parse_presses(const std::string& text, std::vector<std::pair<long, SDL_GameControllerButton>>& out) {
  static constexpr std::pair<const char*, SDL_GameControllerButton> kNames[] = {
      {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
      {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
      {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
      {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
      {"a", SDL_CONTROLLER_BUTTON_A},
      {"b", SDL_CONTROLLER_BUTTON_B}};
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string one = text.substr(at, end - at);
    const size_t colon = one.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* stop = nullptr;
    const long frame = std::strtol(one.c_str(), &stop, 10);
    if (stop != one.c_str() + colon || frame < 0) return false;
    const std::string name = one.substr(colon + 1);
    bool found = false;
    for (const auto& [n, b] : kNames)
      if (name == n) {
        out.emplace_back(frame, b);
        found = true;
      }
    if (!found) return false;
    at = end + 1;
  }
  return !out.empty();
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--debug") {
      o.debug = true;
      continue;
    }
    if (a == "--join-first-room" || a == "--kick-members") {
      (a == "--kick-members" ? o.kick_members : o.join_first_room) = true;
      o.loopback = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--window") {
      if (!lumek::lumek_parse_resolution(v, o.window_w, o.window_h)) return false;
    } else if (a == "--render") {
      if (!lumek::lumek_parse_resolution(v, o.render_w, o.render_h)) return false;
    } else if (a == "--data-root") {
      o.data_root = v;
    } else if (a == "--frames") {
      char* end = nullptr;
      o.frames = std::strtol(v, &end, 10);
      if (!*v || *end || o.frames < 0) return false;
    } else if (a == "--capture") {
      o.capture = v;
    } else if (a == "--assets") {
      o.assets = v;
    } else if (a == "--page") {
      char* end = nullptr;
      const unsigned long id = std::strtoul(v, &end, 0);
      if (!*v || *end || id == 0 || id > UINT32_MAX) return false;
      o.page = static_cast<uint32_t>(id);
    } else if (a == "--notices") {
      char* end = nullptr;
      o.notices = std::strtol(v, &end, 10);
      if (!*v || *end || o.notices < 0) return false;
    } else if (a == "--pad-press") {
      if (!parse_presses(v, o.pad_presses)) return false;
    } else if (a == "--transport") {
      if (std::strcmp(v, "loopback") != 0) return false;
      o.loopback = true;
    } else if (a == "--rooms") {
      char* end = nullptr;
      o.rooms = std::strtol(v, &end, 10);
      if (!*v || *end || o.rooms < 0 || o.rooms > 100000) return false;
    } else if (a == "--mods") {
      if (!*v) return false;
      o.mods = v;
    } else if (a == "--sprite") {
      if (!*v) return false;
      o.sprite = v;
    } else if (a == "--host-room") {
      char* end = nullptr;
      o.host_room = std::strtol(v, &end, 10);
      if (!*v || *end || o.host_room < 1 || o.host_room > 65535) return false;
      o.loopback = true;
    } else if (a == "--join-code") {
      o.join_code = v;
      if (o.join_code.empty()) return false;
      o.loopback = true;
    } else if (a == "--pad-down") {
      char* end = nullptr;
      o.pad_down = std::strtol(v, &end, 10);
      if (!*v || *end || o.pad_down < 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

void fill(SDL_Renderer* r, const SDL_Rect& rect, SDL_Color c) {
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
  SDL_RenderFillRect(r, &rect);
}

// Whole pixels, edges rounded, so the picture is exact at any window size.
SDL_Rect whole(const lumek::LayoutRect& r) {
  const long x0 = std::lround(r.x), y0 = std::lround(r.y);
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::lround(r.x + r.w) - x0),
          static_cast<int>(std::lround(r.y + r.h) - y0)};
}

// The layout's objects over the presented rectangle, then the marker at the
// window pixel of the mouse's render pixel.
void draw_overlay(lumek::FrameworkContext& ctx) {
  const lumek::FrameworkVideo& v = *ctx.video;
  const lumek::LayoutRect shown{v.presented_rect[0], v.presented_rect[1], v.presented_rect[2], v.presented_rect[3]};
  const lumek::UiLayout* l = lumek::layout_editor_active(ctx) ? nullptr : lumek::layout_current(ctx);
  if (l) {
    size_t k = 0;
    for (const lumek::UiLayoutObject& o : l->objects)
      fill(v.renderer, whole(lumek::layout_rect_to_target(shown, {o.x, o.y, o.w, o.h})),
           kObjectColours[k++ % std::size(kObjectColours)]);
  }
  if (!ctx.input.mouse_over_render) return;
  const float sx = shown.w / static_cast<float>(v.render_width), sy = shown.h / static_cast<float>(v.render_height);
  const int cx = static_cast<int>(std::floor(shown.x + (ctx.input.mouse_render_px[0] + 0.5f) * sx));
  const int cy = static_cast<int>(std::floor(shown.y + (ctx.input.mouse_render_px[1] + 0.5f) * sy));
  fill(v.renderer, {cx - kMarkerSize / 2, cy - kMarkerSize / 2, kMarkerSize, kMarkerSize}, kMarkerColour);
}

// The host's test page: one item of every kind, linked top to bottom.
struct TestPageState {
  std::string name;
  std::string amount_text = "0.50";
  float amount = 0.5f;
  int32_t choice = 0;
  bool flag = false;
};
TestPageState g_test;
constexpr const char* kChoices[] = {"Red", "Green", "Blue"};

void test_choice_step(void*, uint32_t step) { g_test.choice = (g_test.choice + static_cast<int32_t>(step)) % 3; }

void build_test_page(lumek::MenuBuild& out, lumek::MenuContext& mctx) {
  using lumek::MenuItemKind;
  static std::vector<lumek::MenuItem> items;
  static uint32_t step_back = 0, step_on = 0;
  if (step_on == 0) {
    step_on = lumek::lumek_register_callback(mctx.context->callbacks, test_choice_step);
    step_back = step_on;
  }
  items.clear();
  auto add = [&](uint32_t id, MenuItemKind kind, int32_t slot, const char* label) -> lumek::MenuItem& {
    lumek::MenuItem it;
    it.id = id;
    it.kind = static_cast<uint8_t>(kind);
    it.layout_slot = slot;
    it.label = label;
    it.nav_up = id > 2 ? id - 1 : 0;
    it.nav_down = id < 8 ? id + 1 : 0;
    return items.emplace_back(it);
  };
  add(1, MenuItemKind::label, 401, "Test Page");
  lumek::MenuItem& button = add(2, MenuItemKind::button, 420, "Button");
  button.activate.kind = static_cast<uint8_t>(lumek::MenuActionKind::toggle_bool);
  button.activate.target = &g_test.flag;
  button.value_text = g_test.flag ? "on" : "off";
  add(3, MenuItemKind::entry, 421, "Entry");
  lumek::MenuItem& slider = add(4, MenuItemKind::slider, 422, "Slider");
  slider.value = &g_test.amount;
  slider.text = &g_test.amount_text;
  slider.text_max = 8;
  slider.has_arrows = 1;
  slider.on_left.kind = slider.on_right.kind = static_cast<uint8_t>(lumek::MenuActionKind::add_float);
  slider.on_left.target = slider.on_right.target = &g_test.amount;
  slider.on_left.value = -0.1f;
  slider.on_right.value = 0.1f;
  lumek::MenuItem& choice = add(5, MenuItemKind::choice, 423, "Choice");
  choice.value_text = kChoices[g_test.choice];
  choice.on_left.kind = choice.on_right.kind = static_cast<uint8_t>(lumek::MenuActionKind::invoke_callback);
  choice.on_left.id = static_cast<int32_t>(step_back);
  choice.on_left.arg = 2;
  choice.on_right.id = static_cast<int32_t>(step_on);
  choice.on_right.arg = 1;
  lumek::MenuItem& field = add(6, MenuItemKind::text_field, 424, "Name");
  field.text = &g_test.name;
  field.text_max = 16;
  field.placeholder = "type a name";
  add(7, MenuItemKind::list_row, 425, "List Row");
  lumek::MenuItem& back = add(8, MenuItemKind::button, 430, "Back");
  back.activate.kind = static_cast<uint8_t>(lumek::MenuActionKind::pop_page);
  out = lumek::MenuBuild{};
  out.layout_id = 4;
  out.items = items.data();
  out.item_count = items.size();
  out.default_focus = 2;
}

void register_test_page(lumek::FrameworkContext& ctx) {
  lumek::MenuPage p;
  p.id = kTestPage;
  p.layout = 4;
  p.build = build_test_page;
  lumek::menu_register_page(ctx.menu_stack, p);
}

// The actions a game would register, so that the binds pages have something
// to list and bind: two buttons and a stick.
void register_host_actions(lumek::Framework& fw) {
  lumek::ActionRegistry r;
  r.add_button_action(1, "Jump", "Move", 0);
  r.add_button_action(2, "Fire", "Attack", 0);
  r.add_axis2d_action(1, "Look", "", 0);
  fw.register_actions(r);
}

// The eight navigation buttons from the keyboard and every open pad.
void read_nav_buttons(const lumek::FrameworkContext& ctx, bool (&out)[8]) {
  static constexpr SDL_Scancode kKeys[8] = {SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN,    SDL_SCANCODE_LEFT,
                                            SDL_SCANCODE_RIGHT,  SDL_SCANCODE_RETURN,  SDL_SCANCODE_ESCAPE,
                                            SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN};
  static constexpr SDL_GameControllerButton kPad[8] = {SDL_CONTROLLER_BUTTON_DPAD_UP,
                                                       SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                       SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                                       SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                                       SDL_CONTROLLER_BUTTON_A,
                                                       SDL_CONTROLLER_BUTTON_B,
                                                       SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                       SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
  for (int k = 0; k < 8; ++k) {
    out[k] = ctx.input.keys[kKeys[k]] != 0;
    for (const lumek::GamepadSnapshot& pad : ctx.input.gamepads) out[k] = out[k] || pad.buttons[kPad[k]] != 0;
  }
}

// A virtual gamepad with the standard buttons, in SDL_GameControllerButton
// order; the framework opens it from its device event like any pad.
SDL_Joystick* attach_virtual_pad() {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "lumek host pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  SDL_Joystick* joy = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!joy && index >= 0) SDL_JoystickDetachVirtual(index);
  return joy;
}

// The loopback transport. Hosting binds a UDP socket on 127.0.0.1 and
// answers every "hello" with "welcome"; a join to this machine sends hellos
// every quarter second until the welcome arrives or 3 s pass. A join to any
// other address finds no server on the next frame.
struct Loopback {
  int host_socket = -1;
  int join_socket = -1;
  sockaddr_in join_to{};
  bool join_waiting = false;
  bool join_local = false;
  std::string join_target;
  Uint64 join_started = 0, last_hello = 0;

  void close_join() {
    if (join_socket >= 0) close(join_socket);
    join_socket = -1;
    join_waiting = false;
  }
  void close_all() {
    close_join();
    if (host_socket >= 0) close(host_socket);
    host_socket = -1;
  }
};
Loopback g_loop;

int udp_socket() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  return fd;
}

sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

lumek::SessionHooks loopback_hooks() {
  lumek::SessionHooks h;
  h.host = [](lumek::TransportResult& out, uint64_t, lumek::SessionState&, uint32_t port) {
    if (g_loop.host_socket >= 0) close(g_loop.host_socket);
    g_loop.host_socket = udp_socket();
    const sockaddr_in a = loopback_address(static_cast<uint16_t>(port));
    if (g_loop.host_socket < 0 || bind(g_loop.host_socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      out.ok = false;
      out.message = "cannot listen on 127.0.0.1:" + std::to_string(port);
      if (g_loop.host_socket >= 0) close(g_loop.host_socket);
      g_loop.host_socket = -1;
      return;
    }
    out.ok = true;
    out.endpoint = "127.0.0.1:" + std::to_string(port);
  };
  h.join = [](lumek::JoinResult& out, uint64_t, lumek::SessionState&, const std::string& host, uint16_t port) {
    g_loop.close_join();
    out.ok = true;
    out.pending = true;
    g_loop.join_waiting = true;
    g_loop.join_target = host + ":" + std::to_string(port);
    g_loop.join_local = host == "127.0.0.1" || host == "localhost";
    g_loop.join_started = SDL_GetTicks64();
    g_loop.last_hello = 0;
    if (g_loop.join_local) {
      g_loop.join_socket = udp_socket();
      g_loop.join_to = loopback_address(port);
    }
  };
  h.leave = [](lumek::TransportResult& out, uint64_t, lumek::SessionState&) {
    out.ok = true;
    g_loop.close_all();
  };
  return h;
}

// One frame of the loopback transport: the host answers hellos, a waiting
// join sends them and reports the outcome to the framework.
void loopback_frame(lumek::Framework& fw) {
  char buffer[16];
  if (g_loop.host_socket >= 0) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n;
    while ((n = recvfrom(g_loop.host_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len)) >=
           0) {
      if (n == 5 && std::memcmp(buffer, "hello", 5) == 0)
        sendto(g_loop.host_socket, "welcome", 7, 0, reinterpret_cast<const sockaddr*>(&from), len);
      len = sizeof from;
    }
  }
  if (!g_loop.join_waiting) return;
  if (!g_loop.join_local || g_loop.join_socket < 0) {
    g_loop.close_join();
    fw.on_host_unreachable(lumek::TransportResult{false, "No server found at " + g_loop.join_target, ""});
    return;
  }
  const ssize_t n = recv(g_loop.join_socket, buffer, sizeof buffer, 0);
  if (n == 7 && std::memcmp(buffer, "welcome", 7) == 0) {
    g_loop.join_waiting = false;
    fw.on_host_connected(lumek::TransportResult{true, "", ""});
    return;
  }
  const Uint64 now = SDL_GetTicks64();
  if (now - g_loop.join_started > 3000) {
    g_loop.close_join();
    fw.on_host_unreachable(lumek::TransportResult{false, "No server found at " + g_loop.join_target, ""});
    return;
  }
  if (g_loop.last_hello == 0 || now - g_loop.last_hello >= 250) {
    g_loop.last_hello = now;
    sendto(g_loop.join_socket, "hello", 5, 0, reinterpret_cast<const sockaddr*>(&g_loop.join_to),
           sizeof g_loop.join_to);
  }
}

// The session's status and join state as lines, whenever they change; the
// room actions asked for on the command line, once each.
struct SessionDriver {
  std::string last_status;
  uint32_t last_join_state = 0;
  bool joined_first = false;
  std::vector<std::string> kicked;
  std::vector<std::string> shown;  // the notices of the frame before

  void frame(lumek::FrameworkContext& ctx, const Options& o) {
    lumek::SessionState& s = ctx.session;
    std::string text;
    if (o.join_first_room && !joined_first) {
      lumek::session_refresh_rooms(ctx, false, text);
      if (!s.rooms.empty()) {
        joined_first = true;
        const lumek::RoomInfo room = s.rooms[0];
        lumek::session_join_room(ctx, room, text);
      }
    }
    if (o.kick_members && s.in_session && s.hosting && !s.room_code.empty() && !s.kick_in_flight)
      for (const lumek::RoomMember& m : s.members)
        if (!m.is_host && m.member_id != s.member_id &&
            std::find(kicked.begin(), kicked.end(), m.member_id) == kicked.end()) {
          kicked.push_back(m.member_id);
          const lumek::RoomMember member = m;
          lumek::session_kick_room_member(ctx, member, text);
          break;
        }
    // A notice not shown the frame before is new.
    std::vector<std::string> now;
    for (const lumek::MenuToast& t : ctx.toasts) {
      now.push_back(t.text);
      auto was = std::find(shown.begin(), shown.end(), t.text);
      if (was != shown.end())
        shown.erase(was);
      else
        std::printf("notice %s\n", t.text.c_str());
    }
    std::fflush(stdout);
    shown = std::move(now);
    if (s.status_text != last_status) {
      last_status = s.status_text;
      std::printf("session %s\n", last_status.c_str());
      std::fflush(stdout);
    }
    if (s.join_state != last_join_state) {
      last_join_state = s.join_state;
      std::printf("join_state %s\n", lumek::session_join_state_name(last_join_state));
      std::fflush(stdout);
    }
  }
};

// A room service that only lists: room k is "Room k" of "Host k", k % 5 of
// 4 players, reachable on one LAN candidate.
class ListedRooms : public lumek::IMatchmaking {
 public:
  explicit ListedRooms(long count) : count_(count) {}
  bool list_rooms(const std::string&, std::vector<lumek::RoomInfo>& out, std::string&) override {
    out.clear();
    for (long k = 1; k <= count_; ++k) {
      lumek::RoomInfo r;
      r.room_code = "ROOM" + std::to_string(k);
      r.session_name = "Room " + std::to_string(k);
      r.host_name = "Host " + std::to_string(k);
      r.max_players = 4;
      r.current_players = static_cast<int32_t>(k % 5);
      r.session.connection_candidates.push_back({1, 100, "127.0.0.1:" + std::to_string(35355 + k), "LAN", ""});
      out.push_back(std::move(r));
    }
    return true;
  }
  bool create_room(const std::string&, const lumek::RoomInfo&, lumek::RoomCreated&, std::string& e) override {
    return refuse(e);
  }
  bool join_room(const std::string&, const std::string&, const std::string&, const std::string&, std::string&,
                 std::string& e) override {
    return refuse(e);
  }
  bool begin_join_attempt(const std::string&, const std::string&, const std::string&, lumek::JoinAttempt&,
                          std::string& e) override {
    return refuse(e);
  }
  bool leave_room(const std::string&, const std::string&, const std::string&, const std::string&,
                  std::string& e) override {
    return refuse(e);
  }
  bool remove_member(const std::string&, const std::string&, const std::string&, const std::string&,
                     std::string& e) override {
    return refuse(e);
  }
  bool send_heartbeat(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const lumek::RoomInfo*, std::string& e) override {
    return refuse(e);
  }
  bool get_room(const std::string&, const std::string&, lumek::RoomInfo&, std::string& e) override { return refuse(e); }

 private:
  static bool refuse(std::string& error) {
    error = "this room list is for browsing only";
    return false;
  }
  long count_;
};

// "item ID LABEL" lines for the page's items, when their labels changed.
void print_items(const lumek::MenuRuntime& rt, std::string& last) {
  std::string now;
  for (const lumek::MenuItem& it : rt.items)
    now += "item " + std::to_string(it.id) + " " + (it.label ? it.label : "") + "\n";
  if (now == last) return;
  last = now;
  std::fputs(now.c_str(), stdout);
  std::fflush(stdout);
}

// The sprite's first frame at render pixel (8, 8), at its size.
void draw_sprite(lumek::FrameworkContext& ctx, const std::string& key, bool& announced) {
  const int32_t index = lumek::lumek_sprite_index(ctx, key);
  const lumek::SpriteDef* def = lumek::lumek_sprite_def(ctx, index);
  SDL_Texture* texture = lumek::lumek_sprite_texture(ctx, index);
  if (!def || !texture || def->frames.empty()) return;
  if (!announced) {
    announced = true;
    std::printf("sprite %s %d\n", key.c_str(), index);
    std::fflush(stdout);
  }
  const lumek::SpriteFrame& f = def->frames.front();
  SDL_Rect src{f.x, f.y, f.w, f.h};
  if (f.w <= 0 || f.h <= 0) {
    src.x = src.y = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &src.w, &src.h);
  }
  const SDL_Rect dst{kSpriteAt, kSpriteAt, src.w, src.h};
  SDL_RenderCopy(ctx.video->renderer, texture, &src, &dst);
}

bool capture(SDL_Renderer* r, const std::string& path) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(r, &w, &h) != 0) return false;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  if (!s) return false;
  bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) == 0 &&
            IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parse(argc, argv, opt)) return usage();

  lumek::FrameworkConfig cfg;
  cfg.app_name = "lumek host";
  cfg.data_root = opt.data_root;
  cfg.window_width = opt.window_w;
  cfg.window_height = opt.window_h;
  cfg.render_width = opt.render_w;
  cfg.render_height = opt.render_h;
  cfg.resizable = 0;
  cfg.apply_window_mode = 0;
  cfg.fps_overlay = 0;
  cfg.assets_root = opt.assets;
  if (!opt.mods.empty()) cfg.feature_flags[1] = 1;  // the Mods Browser page
  lumek::Framework fw;
  lumek::lumek_create(fw);
  fw.start(cfg);
  lumek::FrameworkContext& ctx = fw.context();
  if (!fw.start_video() || !ctx.video || !ctx.video->renderer) {
    std::fprintf(stderr, "lumek_host: the video did not start: %s\n", SDL_GetError());
    fw.shutdown();
    lumek::lumek_destroy(fw);
    return 1;
  }
  // The render target keeps the asked size instead of following the window.
  lumek::lumek_settings_set_int(ctx.top_level_settings, "lumek.video.match_render_to_window", 0);
  // The window keeps the asked size too: the stored resolution would replace it.
  const std::string window_size = std::to_string(opt.window_w) + "x" + std::to_string(opt.window_h);
  lumek::lumek_settings_set_string(ctx.top_level_settings, "lumek.video.window_resolution", window_size);
  if (ctx.video->window_width != opt.window_w || ctx.video->window_height != opt.window_h)
    lumek::lumek_set_window_size(ctx, opt.window_w, opt.window_h);
  if (!lumek::lumek_set_render_size(ctx, opt.render_w, opt.render_h)) {
    std::fprintf(stderr, "lumek_host: no %dx%d render target: %s\n", opt.render_w, opt.render_h, SDL_GetError());
    fw.shutdown();
    lumek::lumek_destroy(fw);
    return 1;
  }

  register_test_page(ctx);
  register_host_actions(fw);
  if (!opt.mods.empty()) {
    lumek::create_mods_state(ctx, opt.mods);
    lumek::refresh_mods(ctx, {});
  }
  if (opt.loopback) fw.set_session_hooks(loopback_hooks());
  std::unique_ptr<ListedRooms> rooms;
  if (opt.rooms >= 0) {
    rooms = std::make_unique<ListedRooms>(opt.rooms);
    fw.set_matchmaking(rooms.get());
  }
  if (opt.page != 0 && !fw.push_menu_page(opt.page)) {
    std::fprintf(stderr, "lumek_host: no menu page 0x%x\n", opt.page);
    fw.shutdown();
    lumek::lumek_destroy(fw);
    return 2;
  }
  for (long k = 1; k <= opt.notices; ++k) fw.show_toast("Notice " + std::to_string(k), 0);
  SDL_Joystick* pad = nullptr;
  if ((opt.pad_down >= 0 || !opt.pad_presses.empty()) && !(pad = attach_virtual_pad())) {
    std::fprintf(stderr, "lumek_host: no virtual pad: %s\n", SDL_GetError());
    fw.shutdown();
    lumek::lumek_destroy(fw);
    return 1;
  }

  if (opt.debug && !lumek::debug_ui_init(ctx.video->window, ctx.video->renderer)) {
    std::fprintf(stderr, "lumek_host: the debug overlay did not start\n");
    fw.shutdown();
    lumek::lumek_destroy(fw);
    return 1;
  }

  const bool sessions = opt.host_room > 0 || !opt.join_code.empty() || opt.join_first_room || opt.kick_members;
  SessionDriver driver;
  if (opt.host_room > 0) {
    std::string text;
    ctx.session.public_room = 1;  // as the Host Session page sets it for a room
    fw.host_room(static_cast<uint16_t>(opt.host_room), text);
  }
  if (!opt.join_code.empty()) {
    std::string text;
    fw.join_room_by_code(opt.join_code, text);
  }

  float last_x = -1.0f, last_y = -1.0f;
  float last_status_time = 0.0f;
  uint32_t last_focus = 0;
  std::string last_text, last_items;
  bool sprite_announced = false;
  int status = 0;
  for (long frame = 0; ctx.running && (opt.frames < 0 || frame < opt.frames); ++frame) {
    if (pad && (frame == opt.pad_down || frame == opt.pad_down + 6))
      SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, frame == opt.pad_down);
    for (const auto& [at, button] : opt.pad_presses)
      if (pad && (frame == at || frame == at + 6)) SDL_JoystickSetVirtualButton(pad, button, frame == at);
    loopback_frame(fw);
    SDL_Event e;
    while (SDL_PollEvent(&e)) fw.handle_event(e);
    fw.poll_input();
    bool nav[8];
    read_nav_buttons(ctx, nav);
    fw.set_menu_nav_buttons(nav);
    // The page is laid out at the render target's size, where the pointer is
    // measured too.
    fw.update_menus(kFrameMs / 1000.0f, ctx.video->render_width, ctx.video->render_height);
    if (ctx.menu_runtime.focus != last_focus) {
      last_focus = ctx.menu_runtime.focus;
      std::printf("focus %u\n", last_focus);
      std::fflush(stdout);
    }
    print_items(ctx.menu_runtime, last_items);
    lumek::poll_mod_changes(ctx);
    if (sessions) driver.frame(ctx, opt);
    if (g_test.name != last_text) {
      last_text = g_test.name;
      std::printf("text %s\n", last_text.c_str());
      std::fflush(stdout);
    }
    lumek::debug_ui_new_frame();
    fw.update_layouts(kFrameMs / 1000.0f);
    // Every new message starts its time afresh, a repeated text too.
    if (ctx.layout_editor.status_time > last_status_time && !ctx.layout_editor.status.empty()) {
      std::printf("status %s\n", ctx.layout_editor.status.c_str());
      std::fflush(stdout);
    }
    last_status_time = ctx.layout_editor.status_time;
    if (ctx.input.mouse_over_render &&
        (ctx.input.mouse_render_px[0] != last_x || ctx.input.mouse_render_px[1] != last_y)) {
      last_x = ctx.input.mouse_render_px[0];
      last_y = ctx.input.mouse_render_px[1];
      std::printf("render %g %g\n", static_cast<double>(last_x), static_cast<double>(last_y));
      std::fflush(stdout);
    }

    lumek::FrameworkVideo& v = *ctx.video;
    SDL_SetRenderTarget(v.renderer, v.render_target);
    SDL_SetRenderDrawColor(v.renderer, kTargetColour.r, kTargetColour.g, kTargetColour.b, kTargetColour.a);
    SDL_RenderClear(v.renderer);
    const bool menus = lumek::menu_shown(ctx);
    if (menus) fw.draw_menus(v.renderer, v.render_width, v.render_height);
    if (!opt.sprite.empty()) draw_sprite(ctx, opt.sprite, sprite_announced);
    fw.present_render_target();
    if (!menus) draw_overlay(ctx);
    fw.draw_toasts(v.renderer, v.window_width);
    // The framework's present order: the editor overlay, the debug bar and
    // windows, then Dear ImGui's drawing.
    fw.draw_overlays(v.renderer, v.window_width, v.window_height);
    lumek::menu_imgui_render();
    if (opt.frames >= 0 && frame + 1 == opt.frames && !opt.capture.empty() && !capture(v.renderer, opt.capture)) {
      std::fprintf(stderr, "lumek_host: capture %s failed: %s\n", opt.capture.c_str(), SDL_GetError());
      status = 1;
    }
    fw.end_frame();
    SDL_Delay(kFrameMs);
  }
  lumek::debug_ui_shutdown();
  if (pad) SDL_JoystickClose(pad);
  fw.set_matchmaking(nullptr);
  fw.shutdown();
  g_loop.close_all();
  lumek::lumek_destroy(fw);
  return status;
}
