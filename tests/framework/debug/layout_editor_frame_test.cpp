// The layout editor's frame over a Dear ImGui context of the test's own (no
// window): its keys, the input it hands the interaction, the save and its
// statuses, and that a Dear ImGui text field keeps its typing.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <functional>
#include <initializer_list>

#include "framework/debug/debug.h"
#include "framework/layouts/layout_editor.h"
#include "framework/lumek/context.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

// Dear ImGui's DeltaTime and layout_frame_update get the same step, so both clocks advance
// together.
constexpr float kDt = 1.0f / 60.0f;

// The scancodes in down are used directly as indexes into Dear ImGui's KeysDown. An
// initializer_list does not own its elements, so use a Keys only within the call it is written in.
struct Keys {
  std::initializer_list<int> down = {};
  bool ctrl = false, shift = false;
};

// Every test starts with the editor off and one layout of two objects that do not overlap, so a
// mouse point inside one cannot also hit the other. The view has the layout's own size at origin
// 0, which makes a pixel distance divided by 1280 or 720 a layout distance.
class EditorFrames : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = kDt;
    // Without this Dear ImGui would write its window settings to an ini file in the working
    // directory.
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The call is made for its side effect: it builds the font atlas, which NewFrame requires when
    // no renderer backend has done so. The pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    UiLayout l = lumek_make_layout(12345678, "Menu", 1280, 720);
    l.objects = {{1, "a", 0.1f, 0.1f, 0.2f, 0.2f}, {2, "b", 0.5f, 0.5f, 0.2f, 0.2f}};
    ctx.ui_layouts = {l};
    layout_editor_set_view(ctx, 0, 0, 1280, 720);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    DataRoot::TearDown();
  }

  // One frame with these keys held; a key not held the frame before counts
  // as pressed. `widgets` runs inside the frame before the editor's update.
  void frame(Keys k = {}) {
    ImGuiIO& io = ImGui::GetIO();
    // Clearing the whole array first turns a key left out of k into a release, so nothing stays
    // down from an earlier frame.
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    for (int key : k.down) io.KeysDown[key] = true;
    io.KeyCtrl = k.ctrl;
    io.KeyShift = k.shift;
    // The keys must be in io before this call, because NewFrame works out from them which keys are
    // newly pressed.
    ImGui::NewFrame();
    if (widgets) widgets();
    layout_frame_update(ctx, kDt);
    // Nothing is drawn, so the frame is closed without Render. It must still be closed before the
    // next NewFrame.
    ImGui::EndFrame();
  }
  // Presses and releases.
  void tap(Keys k) {
    frame(k);
    // The key goes up while the modifiers stay held. Without this frame a second tap of the same
    // key would look like one long hold.
    frame({{}, k.ctrl, k.shift});
  }
  void editor_on() {
    // Ctrl+L is a toggle, so this helper expects the editor to be off when called.
    tap({{SDL_SCANCODE_L}, true});
    ASSERT_TRUE(ctx.layout_editor.active);
  }
  UiLayout& layout() { return ctx.ui_layouts[0]; }

  FrameworkContext ctx;
  std::function<void()> widgets;
};

TEST_F(EditorFrames, CtrlLSwitchesAndCtrlSSaves) {
  tap({{SDL_SCANCODE_S}, true});  // the editor is off: no save
  EXPECT_FALSE(exists("ui_layouts/layouts.lisp"));
  tap({{SDL_SCANCODE_L}});  // without Ctrl nothing
  EXPECT_FALSE(ctx.layout_editor.active);
  editor_on();
  EXPECT_EQ(ctx.layout_editor.status, "Layout editor activated");
  // tap runs two frames, so at most 2/60 s, about 0.033, has gone from the three seconds.
  EXPECT_GT(ctx.layout_editor.status_time, 2.9f);  // three seconds, counting down
  // No edit was made, so the flag is set by hand to show that a successful save clears it.
  ctx.layout_editor.state.modified = true;
  tap({{SDL_SCANCODE_S}, true});
  EXPECT_EQ(ctx.layout_editor.status, "Layout saved");
  EXPECT_FALSE(ctx.layout_editor.state.modified);
  // The comparison reads the layouts back from disk, so it covers the written file and not just
  // the context.
  const std::vector<UiLayout> back = lumek_load_ui_layouts();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], layout());
  tap({{SDL_SCANCODE_L}, true});
  EXPECT_FALSE(ctx.layout_editor.active);
  EXPECT_EQ(ctx.layout_editor.status, "Layout editor deactivated");
}

TEST_F(EditorFrames, AFailedSaveSaysSoAndKeepsTheModifiedFlag) {
  editor_on();
  // A plain file under the folder's name makes it impossible to create anything below that path,
  // which forces the save to fail.
  std::filesystem::remove_all(path("ui_layouts"));
  write("ui_layouts", "a file where the folder belongs");
  ctx.layout_editor.state.modified = true;
  tap({{SDL_SCANCODE_S}, true});
  EXPECT_EQ(ctx.layout_editor.status, "Failed to save layout");
  EXPECT_TRUE(ctx.layout_editor.state.modified);
  // The failed save must not have removed or replaced what stood in its way.
  EXPECT_EQ(read("ui_layouts"), "a file where the folder belongs");
}

TEST_F(EditorFrames, GridKeysStayWithinTheirRange) {
  editor_on();
  LayoutEditorState& s = ctx.layout_editor.state;
  tap({{SDL_SCANCODE_G}});
  EXPECT_FALSE(s.snap);
  s.grid = 0.01f;
  // Equals makes the grid finer by 0.01 and Minus makes it coarser. At the lower limit of 0.01
  // Equals changes nothing, while Minus gives 0.02; at the upper limit of 0.5 the roles are
  // swapped.
  tap({{SDL_SCANCODE_EQUALS}});
  EXPECT_FLOAT_EQ(s.grid, 0.01f);
  tap({{SDL_SCANCODE_MINUS}});
  EXPECT_FLOAT_EQ(s.grid, 0.02f);
  s.grid = 0.5f;
  tap({{SDL_SCANCODE_MINUS}});
  EXPECT_FLOAT_EQ(s.grid, 0.5f);
  tap({{SDL_SCANCODE_EQUALS}});
  EXPECT_FLOAT_EQ(s.grid, 0.49f);
}

TEST_F(EditorFrames, ArrowsNudgeTheSelection) {
  editor_on();
  layout_editor_select_only(ctx, 0);
  // The net move is zero, so it must not raise the changed flag either.
  tap({{SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}});  // both cancel
  EXPECT_FLOAT_EQ(layout().objects[0].x, 0.1f);
  EXPECT_FALSE(ctx.layout_editor.changed);
  // Shift makes the step 0.05, from 0.1 to 0.15. The plain Up below moves by 0.01, and y falls
  // from 0.1 to 0.09 because it grows downwards.
  tap({{SDL_SCANCODE_RIGHT}, false, true});
  EXPECT_FLOAT_EQ(layout().objects[0].x, 0.15f);
  tap({{SDL_SCANCODE_UP}});
  EXPECT_FLOAT_EQ(layout().objects[0].y, 0.09f);
  // Taking the flag also clears it, so one edit is reported once and the second call returns
  // false.
  EXPECT_TRUE(layout_take_changed(ctx));
  EXPECT_FALSE(layout_take_changed(ctx));
  tap({{SDL_SCANCODE_Z}, true});
  EXPECT_FLOAT_EQ(layout().objects[0].y, 0.1f);
  EXPECT_EQ(ctx.layout_editor.status, "Undo");
  tap({{SDL_SCANCODE_Y}, true});
  EXPECT_FLOAT_EQ(layout().objects[0].y, 0.09f);
  EXPECT_EQ(ctx.layout_editor.status, "Redo");
}

TEST_F(EditorFrames, MouseDragsThroughTheSnapshotAndView) {
  editor_on();
  // Object 1 covers (640, 360) .. (896, 504) in the 1280 x 720 view.
  ctx.input.mouse_x = 700;
  ctx.input.mouse_y = 400;
  ctx.input.mouse_buttons = 1;
  // A drag needs three kinds of frame: this one sees the button go down, the next sees the pointer
  // move with it held, and the last sees it released.
  frame();
  EXPECT_TRUE(layout_editor_dragging(ctx));
  EXPECT_EQ(layout_editor_drag_index(ctx), 1);
  // 128 / 1280 = 0.1 moves x from 0.5 to 0.6, which is three grid steps of 0.2, so snapping leaves
  // it there.
  ctx.input.mouse_x += 128;  // 0.1 of the view
  frame();
  ctx.input.mouse_buttons = 0;
  frame();
  EXPECT_FALSE(layout_editor_dragging(ctx));
  EXPECT_FLOAT_EQ(layout().objects[1].x, 0.6f);  // 0.6 on the 0.2 grid
  EXPECT_TRUE(layout_take_changed(ctx));
}

TEST_F(EditorFrames, ATextFieldKeepsItsTypingFromTheEditor) {
  editor_on();
  layout_editor_select_only(ctx, 0);
  char text[32] = "a";
  ImVec2 centre;
  // The lambda holds references to text and centre, so it may run only in frames made by this test
  // body.
  widgets = [&] {
    ImGui::SetNextWindowPos(ImVec2(900, 600));
    ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::InputText("Text", text, sizeof text);
    centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                    (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    ImGui::End();
  };
  // The first frame only lays the field out, so that centre holds its real position before the
  // mouse is moved there.
  frame();
  // A click into the field gives it the keyboard.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = centre;
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  // NewFrame publishes the wish for text input from the frame before, so one more frame lets the
  // flag settle.
  frame();
  ASSERT_TRUE(menu_imgui_wants_text());
  const UiLayout before = layout();
  const LayoutEditorState& s = ctx.layout_editor.state;
  // Had the editor taken these keys, the arrows would have moved object 0, G would have switched
  // snapping off and Equals would have lowered the grid from 0.2 to 0.19.
  tap({{SDL_SCANCODE_DELETE}});
  tap({{SDL_SCANCODE_RIGHT}});
  tap({{SDL_SCANCODE_DOWN}, false, true});
  tap({{SDL_SCANCODE_G}});
  tap({{SDL_SCANCODE_EQUALS}});
  tap({{SDL_SCANCODE_C}, true});
  tap({{SDL_SCANCODE_V}, true});
  EXPECT_EQ(layout(), before);
  EXPECT_TRUE(s.clipboard.empty());
  EXPECT_TRUE(s.snap);
  EXPECT_FLOAT_EQ(s.grid, 0.2f);
  EXPECT_EQ(layout_editor_selection_count(ctx), 1);
  // The editor's own shortcuts still act.
  tap({{SDL_SCANCODE_S}, true});
  EXPECT_EQ(ctx.layout_editor.status, "Layout saved");
  tap({{SDL_SCANCODE_L}, true});
  EXPECT_FALSE(ctx.layout_editor.active);
}

TEST_F(EditorFrames, NoLayoutsNoEditingState) {
  ctx.ui_layouts.clear();
  // The editor still switches on without a layout, but it has nothing to edit: the active id stays
  // -1, the history stays empty and Ctrl+S writes no file.
  editor_on();
  tap({{SDL_SCANCODE_S}, true});
  EXPECT_FALSE(exists("ui_layouts/layouts.lisp"));
  EXPECT_FALSE(ctx.layout_editor.has_active);
  EXPECT_EQ(ctx.layout_editor.active_id, -1);
  EXPECT_TRUE(ctx.layout_editor.state.history.empty());
}

TEST_F(EditorFrames, StatusRunsOutWithTheEditorOff) {
  layout_set_status(ctx, "x");
  // 200 frames of 1/60 s are about 3.33 s, longer than the three seconds a status lasts. The
  // countdown stops at exactly zero instead of going negative.
  for (int i = 0; i < 200; ++i) frame();
  EXPECT_EQ(ctx.layout_editor.status_time, 0.0f);
}

}  // namespace
