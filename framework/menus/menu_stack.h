// The framework's menu pages: a registry of pages by id and the stack of open
// pages (top last), each open page owning its optional state record; and the
// item and command records a page's build fills.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumek {

struct FrameworkContext;
struct CallbackEntry;
struct MenuStack;

inline constexpr uint32_t kPageMainMenu = 0x80000;
inline constexpr uint32_t kPageLobby = 0x80001;
inline constexpr uint32_t kPagePlayers = 0x80002;
inline constexpr uint32_t kPagePlayerSetup = 0x80003;
inline constexpr uint32_t kPageChooseUserProfile = 0x80004;
inline constexpr uint32_t kPageChooseBindsProfile = 0x80005;
inline constexpr uint32_t kPageChooseInputSettings = 0x80006;
inline constexpr uint32_t kPageChooseInputDevices = 0x80007;
inline constexpr uint32_t kPageBrowseServers = 0x80008;
inline constexpr uint32_t kPageHostSession = 0x80009;
inline constexpr uint32_t kPageGameSettings = 0x8000a;
inline constexpr uint32_t kPagePaused = 0x8000b;
inline constexpr uint32_t kPageJoinGame = 0x8000c;
inline constexpr uint32_t kPageJoinByIp = 0x8000d;
inline constexpr uint32_t kPageRemoteClient = 0x8000e;
inline constexpr uint32_t kPageSettingsListBase = 0x10000;
inline constexpr uint32_t kPageModsBrowser = 0x100000;
inline constexpr uint32_t kPageSettingsCategories = 0x100001;
inline constexpr uint32_t kPageProfiles = 0x100002;
inline constexpr uint32_t kPageBindsProfiles = 0x100003;
inline constexpr uint32_t kPageBindsEditor = 0x100004;
inline constexpr uint32_t kPageActionBinds = 0x100005;
inline constexpr uint32_t kPageChooseInput = 0x100006;

enum class MenuCommandKind : uint8_t {
  none = 0,
  push_page = 1,
  pop_page = 2,
  focus_item = 3,
  toggle_flag = 6,
  set_float = 7,
  add_float = 8,
  invoke_callback = 10
};
enum class MenuItemKind : uint8_t { label = 0, button = 1, slider = 3, stepper = 4, text_field = 5, summary = 6 };

struct MenuCommand {
  uint8_t kind = 0;  // MenuCommandKind
  int32_t target = 0;
  uint32_t argument = 0;
  float value = 0.0f;
  void* pointer = nullptr;
};

struct MenuRgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Defaults are the template every builder starts its items from.
struct MenuItem {
  uint32_t id = 0;
  uint8_t kind = 0;
  uint8_t shortcut = 0;
  int32_t layout_object = 0;
  MenuRgba background{24, 24, 32, 255};
  MenuRgba foreground{220, 220, 230, 255};
  MenuRgba focus_colour{120, 170, 255, 255};
  const char* label = nullptr;
  const char* detail = nullptr;
  const char* hint = nullptr;
  uint8_t hint_right = 0;
  const char* badge = nullptr;
  MenuRgba badge_colour{180, 180, 200, 255};
  float* value = nullptr;
  float value_min = 0.0f, value_max = 1.0f;
  uint8_t value_buttons = 0;
  std::string* text = nullptr;
  int32_t text_max = 0;
  const char* text_placeholder = nullptr;
  std::string* text2 = nullptr;
  int32_t text2_max = 0;
  const char* text2_placeholder = nullptr;
  uint8_t show_bar = 1;
  uint8_t edit_on_activate = 1;
  uint8_t confirm_cue = 1;
  uint8_t right_aligned = 0;
  uint8_t wrap = 0;
  MenuCommand on_activate, on_left, on_right, on_back;
  uint32_t up = 0, down = 0, left = 0, right = 0;
  float display_scale = 1.0f, display_offset = 0.0f;
  int32_t display_precision = 2;
};

struct MenuBuildContext {
  FrameworkContext* context = nullptr;
  MenuStack* stack = nullptr;
  int32_t view_width = 0, view_height = 0;
  int32_t argument = 0;
  uint32_t page_id = 0;
  void* state = nullptr;
};

struct MenuBuildResult {
  int32_t layout = 0;
  const MenuItem* items = nullptr;
  size_t item_count = 0;
  const MenuCommand* commands = nullptr;
  size_t command_count = 0;
  uint32_t default_focus = 0;
};

struct MenuPage {
  uint32_t id = 0;
  int32_t layout = 0;
  uint32_t state_size = 0;
  uint32_t state_align = 0;  // 0: 16
  void (*init)(void* state) = nullptr;
  void (*destroy)(void* state) = nullptr;
  void (*build)(MenuBuildResult& out, MenuBuildContext& ctx) = nullptr;
};

struct MenuStackEntry {
  const MenuPage* page = nullptr;
  void* state = nullptr;
  uint32_t state_size = 0;
  uint32_t state_align = 16;
  int32_t argument = 0;
};

struct MenuStack {
  MenuStack();
  ~MenuStack();
  MenuStack(const MenuStack&) = delete;
  MenuStack& operator=(const MenuStack&) = delete;

  std::unordered_map<uint32_t, MenuPage> registry;
  std::vector<MenuStackEntry> stack;
  std::vector<CallbackEntry>* callbacks = nullptr;  // the context's table, not owned
};

void menu_stack_init(MenuStack& stack);
void menu_register_page(MenuStack& stack, const MenuPage& page);
const MenuPage* menu_stack_find_page(const MenuStack& stack, uint32_t id);
bool menu_stack_push(MenuStack& stack, uint32_t id);
bool menu_stack_push_arg(MenuStack& stack, uint32_t id, int32_t argument);
void menu_stack_pop(MenuStack& stack);
void menu_stack_clear(MenuStack& stack);
void menu_stack_destroy(MenuStack& stack);

// The one-integer page state of the Main Menu, Paused and Lobby pages.
void menu_state_zero(void* state);
void menu_noop(void* state);

}  // namespace lumek
