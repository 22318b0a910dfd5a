// The framework's menu pages: a registry of pages by id and the stack of open
// pages (top last), each open page owning its optional state record; and the
// item and action records a page's build fills.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumek {

struct FrameworkContext;
struct MenuStack;

// Menu items and the game's own actions, addressed by 1-based id (0: none).
struct CallbackEntry {
  void (*plain)(void* arg, uint32_t value) = nullptr;
  void (*with_user_data)(uint64_t user_data, uint32_t value) = nullptr;
  uint64_t user_data = 0;
};
using CallbackTable = std::vector<CallbackEntry>;

// Appends a plain entry and answers its id; a null function appends nothing (0).
uint32_t lumek_register_callback(CallbackTable& table, void (*fn)(void* arg, uint32_t value));
// Nothing for id 0 or past the table; the plain form gets arg, the other its user data.
void lumek_invoke_callback(CallbackTable& table, void* arg, uint32_t id, uint32_t value);
// Only the user-data form; false when the entry has none.
bool lumek_invoke_user_callback(CallbackTable& table, uint32_t id, uint32_t value);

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

// What an action asks the runtime to do; 4, 5, 9 and any other value do nothing.
enum class MenuActionKind : uint8_t {
  none = 0,
  push_page = 1,        // open page `id`
  pop_page = 2,         // close the top page
  focus_item = 3,       // focus item `id`
  toggle_bool = 6,      // flip the bool at `target`
  set_float = 7,        // the float at `target` = `value`
  add_float = 8,        // the float at `target` += `value`
  invoke_callback = 10  // callback `id` with `arg`
};

// Entry kinds and buttons, entries and list rows alike; every kind but a
// label can take focus.
enum class MenuItemKind : uint8_t {
  label = 0,       // text only, never focused
  button = 1,      // runs `activate` on confirm
  entry = 2,       // a button a page means as a plain entry (on/off rows)
  slider = 3,      // a float between `min` and `max`
  choice = 4,      // a value between left and right arrows
  text_field = 5,  // editable text
  list_row = 6     // a button a page means as a row of a list
};

enum class MenuItemRole : uint8_t { none = 0, previous_tab = 1, next_tab = 2 };

struct MenuAction {
  uint8_t kind = 0;        // MenuActionKind
  int32_t id = 0;          // page id, item id or callback id
  uint32_t arg = 0;        // the callback's argument
  float value = 0.0f;      // for set_float and add_float
  void* target = nullptr;  // the bool or float changed
};

// Colours are RGBA with red in the lowest byte.
struct MenuRgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One entry of a page; the defaults are the values every builder starts its
// items from. Texts are borrowed and must outlive the frame; text targets
// belong to the page.
struct MenuItem {
  uint32_t id = 0;          // non-zero, unique within the page
  uint8_t kind = 0;         // MenuItemKind
  uint8_t role = 0;         // MenuItemRole
  int32_t layout_slot = 0;  // the layout object giving the rectangle; 430 is the back button's
  MenuRgba box_colour{24, 24, 32, 255};
  MenuRgba ink_colour{220, 220, 230, 255};
  MenuRgba accent_colour{120, 170, 255, 255};
  const char* label = nullptr;
  const char* sublabel = nullptr;    // drawn dimmer
  const char* detail = nullptr;      // small text
  uint8_t detail_right = 0;          // 1: the detail right-aligned at the top
  const char* value_text = nullptr;  // on the right; a choice's between its arrows
  MenuRgba value_colour{180, 180, 200, 255};
  float* value = nullptr;  // a slider's float
  float min = 0.0f, max = 1.0f;
  uint8_t has_arrows = 0;  // a slider with left and right arrow boxes
  std::string* text = nullptr;
  int32_t text_max = 0;  // bytes; editing needs more than 0
  const char* placeholder = nullptr;
  std::string* text2 = nullptr;
  int32_t text2_max = 0;
  const char* placeholder2 = nullptr;
  uint8_t show_bar = 1;
  uint8_t edit_on_confirm = 1;
  uint8_t confirm_sound = 1;  // "base:ui_confirm" when confirm runs `activate`
  uint8_t align_right = 0;
  uint8_t wrap_text = 0;
  MenuAction activate, on_left, on_right, on_back;
  uint32_t nav_up = 0, nav_down = 0, nav_left = 0, nav_right = 0;  // item ids, 0: none
  float display_scale = 1.0f, display_offset = 0.0f;               // slider text = value * scale + offset
  int32_t precision = 2;                                           // slider text decimals; 0 or less: none
};

// What a page's build callback and its callbacks receive.
struct MenuContext {
  FrameworkContext* context = nullptr;
  MenuStack* stack = nullptr;
  int32_t view_width = 0, view_height = 0;
  int32_t argument = 0;
  uint32_t page_id = 0;
  void* state = nullptr;
};

// What a build callback returns each pass.
struct MenuBuild {
  int32_t layout_id = 0;  // 0: the page's own layout
  const MenuItem* items = nullptr;
  size_t item_count = 0;
  const MenuAction* actions = nullptr;  // run once after this pass's focus is settled
  size_t action_count = 0;
  uint32_t default_focus = 0;
};

struct MenuPage {
  uint32_t id = 0;
  int32_t layout = 0;
  uint32_t state_size = 0;
  uint32_t state_align = 0;  // 0: 16
  void (*init)(void* state) = nullptr;
  void (*destroy)(void* state) = nullptr;
  void (*build)(MenuBuild& out, MenuContext& ctx) = nullptr;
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
