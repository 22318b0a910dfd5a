// The menu runtime: once a frame it asks the top page of the stack for its
// items, places them from the page's layout, turns the eight navigation
// buttons and the mouse into focus changes and actions, edits texts, drags
// sliders and remembers each page's focus. A page callback may open or close
// pages; the runtime sees that on its next pass of the same frame.
//
// The framework supplies what lives above this module through IMenuHost: the
// layout variant for a page size, the UI sounds, the pointer and the context
// handed to page callbacks. framework/lumek wraps all of this over the whole
// context (menu_update, menu_draw_screen). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "framework/menus/menu_items.h"
#include "framework/menus/menus.h"

namespace lumek {

inline constexpr int32_t kBackSlot = 430;  // the layout slot of Back buttons
inline constexpr int32_t kMaxPasses = 16;  // guard: passes one frame may run
inline constexpr float kFirstRepeat = 0.32f;
inline constexpr float kNextRepeat = 0.08f;

// The UI cues.
inline constexpr const char* kSoundCursorMove = "base:ui_cursor_move";
inline constexpr const char* kSoundConfirm = "base:ui_confirm";
inline constexpr const char* kSoundCant = "base:ui_cant";
inline constexpr const char* kSoundLeft = "base:ui_left";
inline constexpr const char* kSoundRight = "base:ui_right";

// The mouse as one pass sees it.
struct MenuPointer {
  bool live = false;         // false while Dear ImGui or the layout editor has the mouse
  float x = 0.0f, y = 0.0f;  // in render-target pixels over the page, else window pixels
  int32_t window_x = 0, window_y = 0;
  bool left_held = false;
};

class IMenuHost {
 public:
  virtual ~IMenuHost() = default;
  // What page callbacks receive as their context.
  virtual FrameworkContext* context() = 0;
  // The layout variant placing page `id` at this size; null for none.
  virtual const UiLayout* pick_layout(int32_t id, int32_t width, int32_t height) = 0;
  virtual void play_sound(const char* name) = 0;
  virtual MenuPointer pointer(int32_t width, int32_t height) = 0;
};

// One runtime frame over the stack.
void menu_runtime_frame(MenuRuntime& rt, MenuStack& stack, IMenuHost& host, float dt, int32_t width, int32_t height);
// Builds the page on top once: items, rectangles zeroed, focus settled, the
// build's actions run.
void menu_apply_build(MenuRuntime& rt, MenuStack& stack, const MenuPage& page, MenuContext& mctx);
// Handled: see MenuActionKind; `changed` is set when the page stack changed.
bool menu_run_action(MenuRuntime& rt, const MenuAction& action, MenuContext& mctx, bool& changed);
// Ends editing, forgets every page's focus and the items; stops text input.
void menu_reset_runtime(MenuRuntime& rt);
// For a page closing outside an update: ends editing (committing) and drops
// the last build, whose texts may point into that page's state; every
// page's remembered focus stays.
void menu_drop_build(MenuRuntime& rt);

// Item queries over the last build; linear, null or 0 when absent.
const MenuItem* menu_find_item(const MenuRuntime& rt, uint32_t id);
const MenuItem* menu_find_item_by_slot(const MenuRuntime& rt, int32_t slot);
const LayoutRect* menu_item_rect(const MenuRuntime& rt, uint32_t id);
uint32_t menu_valid_item(const MenuRuntime& rt, uint32_t id);
uint32_t menu_first_focusable(const MenuRuntime& rt);
bool menu_is_back_slot(int32_t slot);
// A layout rectangle (fractions of the page) in page pixels.
LayoutRect menu_scale_rect(const LayoutRect& fractions, int32_t width, int32_t height);
// The item's rectangle at this size: its layout object, else the default.
LayoutRect menu_place_item(const UiLayout* layout, const MenuItem& item, int32_t width, int32_t height);

// Held-direction repeat; true on a repeat edge.
bool menu_repeat_step(bool down, RepeatTimer& timer, float dt);
void menu_repeat_reset(RepeatTimer& timer);

// Text editing. Begin does nothing without a target or with a maximum of 0
// or less; end commits (a slider's typed value) and answers the commit.
void menu_begin_text_edit(MenuRuntime& rt, const MenuItem& item, bool second);
bool menu_commit_text(MenuRuntime& rt);
bool menu_end_text_edit(MenuRuntime& rt);
bool menu_is_editing_item(const MenuRuntime& rt, uint32_t id);
uint32_t menu_editing_item(const MenuRuntime& rt);
void menu_retarget_text_edit(MenuRuntime& rt, std::string* target, int32_t max);
// Typing into the edited text: whole UTF-8 code points while they fit the
// maximum (one that does not fit is dropped, the next still tried; malformed
// bytes are dropped). Backspace removes the last code point, with Ctrl the
// whole text.
void menu_edit_append(MenuRuntime& rt, const char* text);
void menu_edit_backspace(MenuRuntime& rt, bool ctrl);

// A slider's value from a pointer x along its track; false when the track
// is 1 pixel or shorter.
bool menu_slider_value_at(const MenuItem& item, const LayoutRect& rect, float x, float& value);

}  // namespace lumek
