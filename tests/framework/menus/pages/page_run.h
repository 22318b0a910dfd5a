// A started framework whose menu runtime runs headless over a layout 4 the
// test writes, with the scripted transport and room service installed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/lumek/framework.h"
#include "framework/menus/runtime.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/framework/session_fakes.h"

namespace lumek_test {

// Base for the page tests. A test sets up the context, calls open to push a page and run a frame,
// then reads items by id from the runtime; press and press_on feed the buttons. Page items come
// from a frame, so a test that changes state by hand needs another frame() before reading them
// again.
class PageRun : public DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    std::string objects;
    // The y step keeps the objects of a group apart: id 401 gives 0.0625 * 2 = 0.125 and 406 gives
    // 0.4375. With a height of 0.05 neighbours do not touch.
    for (int id : {401, 402, 403, 404, 405, 406, 420, 421, 422, 423, 424, 430, 431, 432})
      objects += "(object (id " + std::to_string(id) + ") (label \"o\") (x 0.25) (y " +
                 std::to_string(0.0625 * (id % 10 + 1)) + ") (w 0.5) (h 0.05))";
    write("ui_layouts/layouts.lisp",
          "(ui_layouts (layout (id 4) (label \"menus\") (resolution (width 1280) (height 640)) "
          "(form_factor desktop) (objects " +
              objects + ")))");
    lumek::lumek_create(fw_);
    fw_.start(data_config());
    // The transport is hooked up here, but rooms_ is not: a test that wants the room service sets
    // ctx().matchmaking itself, and without it the room server path is taken.
    ctx().session_hooks = transport_.hooks();
    ctx().ensure_defaults();
  }
  // The context may point at rooms_, a member of this fixture, so the pointer is dropped before
  // the framework shuts down.
  void TearDown() override {
    ctx().matchmaking = nullptr;
    fw_.shutdown();
    lumek::lumek_destroy(fw_);
    DataRoot::TearDown();
  }
  lumek::FrameworkContext& ctx() { return fw_.context(); }
  lumek::SessionState& session() { return ctx().session; }
  void frame() { lumek::menu_update(ctx(), 0.016f, 1280, 640); }
  void open(uint32_t page, int32_t argument = 0) {
    // A failed assertion here leaves the helper, not the test, so the checks that follow still
    // run.
    ASSERT_TRUE(lumek::menu_stack_push_arg(ctx().menu_stack, page, argument));
    frame();
  }
  uint32_t top() {
    const auto& s = ctx().menu_stack.stack;
    return s.empty() ? 0 : s.back().page->id;
  }
  size_t depth() { return ctx().menu_stack.stack.size(); }
  void press(int button) {
    bool b[8] = {};
    b[button] = true;
    lumek::menu_set_nav_buttons(ctx(), b);
    frame();
    // The second frame, with nothing held, lets the next press of the same button start from
    // released.
    const bool none[8] = {};
    lumek::menu_set_nav_buttons(ctx(), none);
    frame();
  }
  // Focuses the item and presses the button on it, as a player would.
  void press_on(uint32_t id, int button = lumek::kNavConfirm) {
    ASSERT_NE(lumek::menu_find_item(ctx().menu_runtime, id), nullptr) << id;
    ctx().menu_runtime.focus = id;
    press(button);
  }
  const lumek::MenuItem& item(uint32_t id) {
    const lumek::MenuItem* it = lumek::menu_find_item(ctx().menu_runtime, id);
    if (!it) {
      ADD_FAILURE() << "no item " << id;
      // An unknown id fails the test but still returns an empty item, so label() and the others
      // need no null check. Use has() to test that an item is absent.
      static lumek::MenuItem none;
      return none;
    }
    return *it;
  }
  bool has(uint32_t id) { return lumek::menu_find_item(ctx().menu_runtime, id) != nullptr; }
  static std::string text(const char* t) { return t ? t : ""; }
  std::string label(uint32_t id) { return text(item(id).label); }
  std::string sublabel(uint32_t id) { return text(item(id).sublabel); }
  std::string value(uint32_t id) { return text(item(id).value_text); }
  bool usable(uint32_t id) { return item(id).activate.kind != 0; }
  uint32_t focus() { return ctx().menu_runtime.focus; }
  std::string last_toast(int32_t kind = -1) {
    const auto all = toast_texts(ctx(), kind);
    return all.empty() ? "" : all.back();
  }

  lumek::Framework fw_;
  FakeTransport transport_;
  FakeRoomService rooms_;
};

inline bool same_rgb(lumek::MenuRgba c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; }

}  // namespace lumek_test
