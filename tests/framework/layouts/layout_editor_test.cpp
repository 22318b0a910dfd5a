// The layout editor on scripted frames. Where objects move, their rectangles
// are checked against the float32 model of a drag (tests/framework/models).
#include <gtest/gtest.h>

#include "framework/layouts/layout_editor.h"
#include "tests/framework/models/run_model.h"

using namespace lumek;
using model_test::hex;

namespace {

// Initialised by position throughout the tests: {true} holds ctrl, {false, true} holds shift and
// {} holds neither.
struct Mods {
  bool ctrl = false, shift = false;
};

// A layout over the view (100, 50, 800, 600), recorded once as the editor's
// activation does.
struct Editor {
  // Ids count up from 10 in list order, so the object at index 0 has id 10. Selections hold
  // indices, not ids, and the two never coincide here. The snapshot recorded at the end is the
  // baseline of the history, which is why one later change gives a history of 2.
  explicit Editor(const std::vector<LayoutRect>& rects) {
    layout = lumek_make_layout(1, "L", 800, 600);
    int32_t id = 10;
    for (const LayoutRect& r : rects) layout.objects.push_back({id++, "o", r.x, r.y, r.w, r.h});
    layout_history_record(s, layout);
  }
  // Plays one frame of the mouse. The state s lives on between calls, so a press is a call with
  // down set after one without it, and a release is the next call without it. Moving an object
  // takes three calls: press, move, release.
  LayoutEditResult frame(float x, float y, bool down, Mods m = {}) {
    LayoutEditorInput in;
    in.mouse_x = x;
    in.mouse_y = y;
    in.left_down = down;
    in.ctrl = m.ctrl;
    in.shift = m.shift;
    return layout_editor_interact(s, layout, in, view);
  }
  LayoutEditResult keys(LayoutEditorInput in) { return layout_editor_interact(s, layout, in, view); }
  // Pixels of a fraction of the view.
  float px(float f) const { return view.x + view.w * f; }
  // With the view below, py(0.5) is 50 + 600 * 0.5 = 350.
  float py(float f) const { return view.y + view.h * f; }
  LayoutRect rect(size_t i) const {
    const UiLayoutObject& o = layout.objects[i];
    return {o.x, o.y, o.w, o.h};
  }

  LayoutEditorState s;
  UiLayout layout;
  // The origin is not zero and the sides differ, so code that forgot the offset or mixed up width
  // and height would fail the comparisons.
  LayoutRect view{100, 50, 800, 600};
};

// One drag from press to release. Objects are named by their index in the list, and rectangles and
// pointer positions are fractions of the view.
struct DragCase {
  const char* name;
  std::vector<LayoutRect> objects;
  std::vector<int32_t> selected;  // before the press
  bool snap;
  // Also a fraction of the view. The cases about guides turn snap on with a grid of 0, so that no
  // grid step takes part.
  float grid;
  float press_x, press_y, move_x, move_y;  // fractions of the view
  Mods mods;
  // Compared with drag_mode. In the cases below 1 moves, 2, 3 and 5 drag the left, right and
  // bottom edge, 6 the top-left corner and 9 the bottom-right corner.
  int32_t code;                   // what the press hits
  std::vector<int32_t> dragging;  // the selection of the drag
};

// Builds one input line for the model: view | snap, grid, code, primary | press and end point in
// pixels | dragged indices | rectangles. The rectangles come from the case and not from the
// editor, because the editor has already finished its drag when this is called and the model needs
// the start positions.
std::string model_case(const Editor& e, const DragCase& c, int32_t primary, float mx, float my) {
  std::string line = hex(e.view.x) + " " + hex(e.view.y) + " " + hex(e.view.w) + " " + hex(e.view.h) + " | ";
  line += std::string(c.snap ? "1 " : "0 ") + hex(c.grid) + " " + std::to_string(c.code) + " " +
          std::to_string(primary) + " | ";
  line += hex(e.px(c.press_x)) + " " + hex(e.py(c.press_y)) + " " + hex(mx) + " " + hex(my) + " |";
  for (int32_t i : c.dragging) line += " " + std::to_string(i);
  line += " |";
  for (const LayoutRect& r : c.objects) line += " " + hex(r.x) + " " + hex(r.y) + " " + hex(r.w) + " " + hex(r.h);
  return line + "\n";
}

}  // namespace

// Plays each case in an editor of its own, gathers the same cases as text, runs the model once
// over all of them and then compares the final rectangles with EXPECT_EQ, without a tolerance.
TEST(LayoutEditorDrags, MovesAndResizesMatchTheModel) {
  // Object 0 starts at 0.13, off the 0.2 grid, so a click that only snaps has a visible effect.
  const std::vector<LayoutRect> three = {{0.13f, 0.1f, 0.2f, 0.1f}, {0.5f, 0.5f, 0.1f, 0.1f}, {0.7f, 0.1f, 0.1f, 0.2f}};
  // Together they span 0.1 to 0.5 across and 0.1 to 0.2 down. The gap from 0.2 to 0.4 lets a press
  // at 0.3 land inside the common box but on neither object.
  const std::vector<LayoutRect> pair = {{0.1f, 0.1f, 0.1f, 0.1f}, {0.4f, 0.1f, 0.1f, 0.1f}};
  const DragCase cases[] = {
      {"a click without moving snaps to the grid", three, {}, true, 0.2f, 0.2f, 0.15f, 0.2f, 0.15f, {}, 1, {0}},
      {"a click on an unselected object selects only it", three, {0}, false, 0.2f, 0.75f, 0.2f, 0.8f, 0.3f, {}, 1, {2}},
      {"one of three selected drags all three",
       three,
       {0, 1, 2},
       false,
       0.2f,
       0.55f,
       0.55f,
       0.5f,
       0.6f,
       {},
       1,
       {0, 1, 2}},
      {"grid moves end on multiples", three, {}, true, 0.2f, 0.2f, 0.15f, 0.43f, 0.37f, {}, 1, {0}},
      {"moves stop at the view's edge", three, {}, false, 0.2f, 0.75f, 0.2f, 1.5f, -0.5f, {}, 1, {2}},
      {"ctrl-click adds and drags", three, {0}, false, 0.2f, 0.55f, 0.55f, 0.6f, 0.6f, {true}, 1, {0, 1}},
      {"the right edge corrects less: laid on 1",
       {{0.3f, 0.3f, 0.492f, 0.1f}},
       {},
       true,
       0.0f,
       0.4f,
       0.35f,
       0.605f,
       0.35f,
       {},
       1,
       {0}},
      {"only the left edge near a guide: no shift",
       {{0.3f, 0.3f, 0.3f, 0.1f}},
       {},
       true,
       0.0f,
       0.4f,
       0.35f,
       0.605f,
       0.35f,
       {},
       1,
       {0}},
      {"guides of the other objects",
       {{0.1f, 0.6f, 0.1f, 0.1f}, {0.4f, 0.2f, 0.2f, 0.1f}},
       {},
       true,
       0.0f,
       0.15f,
       0.65f,
       0.446f,
       0.65f,
       {},
       1,
       {0}},
      {"between two selected: both move", pair, {0, 1}, false, 0.2f, 0.3f, 0.15f, 0.4f, 0.25f, {}, 1, {0, 1}},
      {"the box's corner scales both", pair, {0, 1}, false, 0.2f, 0.5f, 0.2f, 0.6f, 0.3f, {}, 9, {0, 1}},
      {"the box's left edge on the grid", pair, {0, 1}, true, 0.2f, 0.1f, 0.15f, 0.03f, 0.15f, {}, 2, {0, 1}},
      {"the right edge below the least width",
       {{0.2f, 0.2f, 0.1f, 0.1f}},
       {},
       false,
       0.2f,
       0.3f,
       0.25f,
       0.1f,
       0.25f,
       {},
       3,
       {0}},
      {"the left edge past the least width moves it",
       {{0.2f, 0.2f, 0.1f, 0.1f}},
       {},
       false,
       0.2f,
       0.2f,
       0.25f,
       0.4f,
       0.25f,
       {},
       2,
       {0}},
      {"the top-left corner on the grid",
       {{0.2f, 0.2f, 0.3f, 0.3f}},
       {},
       true,
       0.2f,
       0.2f,
       0.2f,
       0.33f,
       0.05f,
       {},
       6,
       {0}},
      {"the bottom edge", {{0.2f, 0.2f, 0.3f, 0.3f}}, {}, false, 0.2f, 0.35f, 0.5f, 0.35f, 0.9f, {}, 5, {0}},
  };
  std::string input;
  // Keeps the finished editors, since the model's answers arrive only after the last case has been
  // played.
  std::vector<Editor> runs;
  for (const DragCase& c : cases) {
    // The reference holds for this pass only: the next emplace_back may reallocate the vector.
    Editor& e = runs.emplace_back(c.objects);
    e.s.snap = c.snap;
    e.s.grid = c.grid;
    // The index added last becomes the primary one, so the order in the case matters.
    for (int32_t i : c.selected) layout_selection_add(e.s, i);
    // The press alone must start the drag and settle the selection, which is checked before the
    // pointer moves.
    e.frame(e.px(c.press_x), e.py(c.press_y), true, c.mods);
    EXPECT_TRUE(e.s.drag_active) << c.name;
    EXPECT_EQ(e.s.drag_mode, c.code) << c.name;
    EXPECT_EQ(e.s.drag_selection, c.dragging) << c.name;
    // Read after the press, because the press can change the selection: in the second case it goes
    // from object 0 to object 2.
    const int32_t primary = e.s.primary;
    const float mx = e.px(c.move_x), my = e.py(c.move_y);
    e.frame(mx, my, true, c.mods);
    // The release comes at the point of the move and without modifiers, so it adds no movement of
    // its own.
    e.frame(mx, my, false);
    EXPECT_FALSE(e.s.drag_active) << c.name;
    input += model_case(e, c, primary, mx, my);
  }
  // Line k of the output answers case k. The size is asserted because the loop below indexes the
  // lines without a check.
  const std::vector<std::string> out = model_test::run_model("layout_drag.py", input);
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const std::vector<float> want = model_test::model_floats(out[k]);
    // Four floats for every object, the undragged ones included, so an object that moved by
    // mistake fails too.
    ASSERT_EQ(want.size(), runs[k].layout.objects.size() * 4) << cases[k].name;
    for (size_t i = 0; i < runs[k].layout.objects.size(); ++i)
      EXPECT_EQ(runs[k].rect(i), (LayoutRect{want[4 * i], want[4 * i + 1], want[4 * i + 2], want[4 * i + 3]}))
          << cases[k].name << ": object " << i;
  }
  // What the model and the rules promise, spot-checked.
  EXPECT_FLOAT_EQ(runs[0].rect(0).x, 0.2f);
  // The pointer asks for x = 0.7 + 0.75 = 1.45 and y = 0.1 - 0.7 = -0.6. An object 0.1 wide stops
  // at 1 - 0.1 = 0.9, and the top at 0.
  EXPECT_FLOAT_EQ(runs[4].rect(2).x, 0.9f);
  EXPECT_EQ(runs[4].rect(2).y, 0.0f);
  // The move of 0.205 puts the left edge at 0.505 and the right edge at 0.997. The right edge is
  // 0.003 from 1, the left one 0.005 from 0.5, so the smaller correction wins and the right edge
  // ends on 1.
  EXPECT_FLOAT_EQ(runs[6].rect(0).x + runs[6].rect(0).w, 1.0f);
  // The same move with a width of 0.3 leaves x at 0.3 + 0.205, with no pull towards 0.5.
  EXPECT_FLOAT_EQ(runs[7].rect(0).x, 0.505f);
  // The right edge was dragged from 0.3 to 0.1, left of the object's own left edge at 0.2. The
  // width stops at 0.01 instead of turning negative.
  EXPECT_FLOAT_EQ(runs[12].rect(0).w, 0.01f);
  // The left edge was dragged to 0.4, past the right edge at 0.3. It follows the pointer and the
  // least width is kept, so the right edge ends at 0.41.
  EXPECT_FLOAT_EQ(runs[13].rect(0).x, 0.4f);
  EXPECT_FLOAT_EQ(runs[13].rect(0).w, 0.01f);
  // A click that only snaps is one change: the state before and after.
  EXPECT_EQ(runs[0].s.history.size(), 2u);
  EXPECT_TRUE(runs[0].s.modified);
}

TEST(LayoutEditorClicks, SelectionByClicks) {
  Editor e({{0.1f, 0.1f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.2f, 0.2f}});
  // With snap on, a mere click could move an object to the grid and record a change, and the
  // checks for an unmodified state below would fail.
  e.s.snap = false;
  // Ctrl-click on a selected object removes it and starts no drag.
  layout_selection_set(e.s, 1);
  LayoutEditResult r = e.frame(e.px(0.6f), e.py(0.6f), true, {true});
  EXPECT_TRUE(r.selection_changed);
  EXPECT_TRUE(e.s.selection.empty());
  EXPECT_FALSE(e.s.drag_active);
  // Lets go of the button, so that the next frame with it down counts as a new press.
  e.frame(0, 0, false);
  // Shift-click adds; ctrl-click on empty space keeps the selection.
  e.frame(e.px(0.2f), e.py(0.2f), true, {false, true});
  e.frame(e.px(0.2f), e.py(0.2f), false);
  e.frame(e.px(0.6f), e.py(0.6f), true, {false, true});
  e.frame(e.px(0.6f), e.py(0.6f), false);
  EXPECT_EQ(e.s.selection, (std::vector<int32_t>{0, 1}));
  // The object clicked last is primary.
  EXPECT_EQ(e.s.primary, 1);
  // This point lies right of and above both objects, so it hits nothing.
  r = e.frame(e.px(0.95f), e.py(0.05f), true, {true});
  EXPECT_FALSE(r.selection_changed);
  EXPECT_EQ(e.s.selection.size(), 2u);
  e.frame(0, 0, false);
  // A plain click on nothing clears it.
  r = e.frame(e.px(0.95f), e.py(0.05f), true);
  EXPECT_TRUE(r.selection_changed);
  EXPECT_TRUE(e.s.selection.empty());
  EXPECT_EQ(e.s.primary, -1);
  e.frame(0, 0, false);
  EXPECT_FALSE(e.s.modified);
  // Only the snapshot from the constructor: selecting is not a change of the layout.
  EXPECT_EQ(e.s.history.size(), 1u);

  // A view of no width: no hits, fractions of 0.
  e.view = {0, 0, 0, 0};
  EXPECT_FALSE(hit_test_handles(e.layout, e.view, 0, 0, {}).hit);
  r = e.frame(0, 0, true);
  EXPECT_FALSE(e.s.drag_active);
}

// The view is 100 by 100 at the origin, so fractions read directly as pixels. Covers the reach of
// the handles and which object wins where several are hit.
TEST(LayoutEditorClicks, HitTestHandles) {
  UiLayout l = lumek_make_layout(1, "L", 100, 100);
  l.objects = {{1, "a", 0.1f, 0.1f, 0.4f, 0.4f}, {2, "b", 0.3f, 0.3f, 0.4f, 0.4f}};
  const LayoutRect view{0, 0, 100, 100};  // object 0 spans 10..50, object 1 30..70
  struct Case {
    float x, y;
    std::vector<int32_t> selection;
    // An index of -1 together with a hit means the common box of several selected objects; without
    // a hit it means nothing was found.
    LayoutHandleHit want;
  };
  // The margin includes 4 pixels and excludes 5: x = 6 still takes the left side at 10, x = 5
  // misses. Later objects lie above earlier ones, so (40, 27), inside object 0 but 3 pixels above
  // object 1, gives the top edge of object 1. A selected object goes before both rules. With both
  // selected the box spans 10 to 70, and its handles replace those of the single objects.
  const Case cases[] = {
      {10, 10, {}, {true, 0, kHandleTopLeft}},
      {50, 14, {}, {true, 0, kHandleTopRight}},
      {6, 50, {}, {true, 0, kHandleBottomLeft}},
      {54, 54, {}, {true, 1, kHandleMove}},  // the upper one first
      {10, 30, {}, {true, 0, kHandleLeft}},
      {70, 50, {}, {true, 1, kHandleRight}},
      {40, 27, {}, {true, 1, kHandleTop}},
      {20, 50, {}, {true, 0, kHandleBottom}},
      {40, 40, {}, {true, 1, kHandleMove}},
      {40, 40, {0}, {true, 0, kHandleMove}},  // selected first
      {5, 5, {}, {false, -1, kHandleNone}},
      {90, 90, {}, {false, -1, kHandleNone}},
      {8, 30, {}, {true, 0, kHandleLeft}},
      {5, 30, {}, {false, -1, kHandleNone}},             // 4-pixel margin
      {70, 70, {0, 1}, {true, -1, kHandleBottomRight}},  // the box of two selected
      {40, 40, {0, 1}, {true, -1, kHandleMove}},
      {40, 40, {0, 7}, {true, -1, kHandleMove}},  // the box of those that name an object
  };
  for (const Case& c : cases) {
    const LayoutHandleHit h = hit_test_handles(l, view, c.x, c.y, c.selection);
    EXPECT_EQ(std::make_tuple(h.hit, h.index, h.code), std::make_tuple(c.want.hit, c.want.index, c.want.code))
        << c.x << "," << c.y;
  }
}

TEST(LayoutEditorKeys, DeleteUndoRedo) {
  Editor e({{0, 0, .1f, .1f}, {.1f, 0, .1f, .1f}, {.2f, 0, .1f, .1f}, {.3f, 0, .1f, .1f}, {.4f, 0, .1f, .1f}});
  const UiLayout before = e.layout;
  LayoutEditorInput undo;
  undo.undo = true;
  EXPECT_FALSE(e.keys(undo).layout_changed);  // one snapshot: nothing to undo

  // Indices 1 and 3 are the ids 11 and 13. Erasing index 1 shifts the later objects down, so a
  // removal that reused the old index 3 would take id 14 instead.
  layout_selection_add(e.s, 1);
  layout_selection_add(e.s, 3);
  LayoutEditorInput del;
  del.remove = true;
  LayoutEditResult r = e.keys(del);
  EXPECT_TRUE(r.layout_changed && r.selection_changed);
  std::vector<int32_t> ids;
  for (const UiLayoutObject& o : e.layout.objects) ids.push_back(o.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{10, 12, 14}));
  EXPECT_TRUE(e.s.selection.empty());

  EXPECT_TRUE(e.keys(undo).layout_changed);
  EXPECT_EQ(e.layout, before);
  LayoutEditorInput redo;
  redo.redo = true;
  EXPECT_TRUE(e.keys(redo).layout_changed);
  EXPECT_EQ(e.layout.objects.size(), 3u);
  // Undo again, then a new change empties redo.
  e.keys(undo);
  layout_selection_set(e.s, 4);
  // Moves object 4 from 0.4 to 0.5. It has to be a real change, since that is what empties redo.
  ASSERT_TRUE(layout_editor_nudge(e.s, e.layout, 0.1f, 0));
  EXPECT_TRUE(e.s.redo.empty());
  EXPECT_FALSE(e.keys(redo).layout_changed);
  // Undo drops selected indices that no longer exist.
  e.keys(undo);
  e.keys(redo);
  layout_selection_set(e.s, 4);
  e.keys(del);
  layout_selection_set(e.s, 3);
  // The deletion emptied redo, so this hand-made entry is the one the next redo restores. It has
  // two objects, and the selected index 3 points past them.
  e.s.redo.push_back(before);
  e.s.redo.back().objects.resize(2);
  e.keys(redo);
  EXPECT_TRUE(e.s.selection.empty());
  EXPECT_EQ(e.s.primary, -1);
}

TEST(LayoutEditorKeys, CopyPasteAndIds) {
  // The second object touches the right edge (0.95 + 0.05 = 1), so its pasted copy cannot shift
  // right: x stays at 0.95 while y goes from 0.5 to 0.52.
  Editor e({{0.1f, 0.2f, 0.1f, 0.1f}, {0.95f, 0.5f, 0.05f, 0.1f}});
  layout_selection_add(e.s, 0);
  layout_selection_add(e.s, 1);
  LayoutEditorInput copy;
  copy.copy = true;
  EXPECT_FALSE(e.keys(copy).layout_changed);
  ASSERT_EQ(e.s.clipboard.size(), 2u);

  int32_t next = 500;
  LayoutEditorInput paste;
  paste.paste = true;
  // The lambda captures nothing and reaches its counter through new_id_data, so next has to
  // outlive the pastes.
  paste.new_id = [](const UiLayout&, void* data) { return (*static_cast<int32_t*>(data))++; };
  paste.new_id_data = &next;
  // Both rounds paste from the same clipboard. The offset does not add up: the second set also
  // lands at 0.12, not at 0.14.
  for (int round = 0; round < 2; ++round) {
    LayoutEditResult r = e.keys(paste);
    EXPECT_TRUE(r.layout_changed && r.selection_changed);
    const size_t n = e.layout.objects.size();
    // The pasted objects are appended and become the selection, {2, 3} after the first round, with
    // the last one primary.
    EXPECT_EQ(e.s.selection, (std::vector<int32_t>{static_cast<int32_t>(n - 2), static_cast<int32_t>(n - 1)}));
    EXPECT_EQ(e.s.primary, static_cast<int32_t>(n - 1));
  }
  ASSERT_EQ(e.layout.objects.size(), 6u);
  // Each set sits 0.02 right and down of the copied objects, clamped into the view.
  for (size_t k : {2u, 4u}) {
    EXPECT_FLOAT_EQ(e.layout.objects[k].x, 0.12f);
    EXPECT_FLOAT_EQ(e.layout.objects[k].y, 0.22f);
    EXPECT_FLOAT_EQ(e.layout.objects[k + 1].x, 0.95f);
    EXPECT_FLOAT_EQ(e.layout.objects[k + 1].y, 0.52f);
  }
  EXPECT_EQ(e.layout.objects[2].id, 500);
  EXPECT_EQ(e.layout.objects[5].id, 503);
  // The first snapshot and one for each paste, however many objects it brought.
  EXPECT_EQ(e.s.history.size(), 3u);

  // Without an id source, ids are drawn until no object has them.
  paste.new_id = nullptr;
  e.keys(paste);
  // Each new id is compared with all others, including that of the object pasted along with it.
  for (size_t i = 6; i < 8; ++i)
    for (size_t j = 0; j < e.layout.objects.size(); ++j) {
      if (j != i) EXPECT_NE(e.layout.objects[i].id, e.layout.objects[j].id);
    }
}

TEST(LayoutEditorKeys, NudgeAndHistoryLimit) {
  Editor e({{0.8f, 0.5f, 0.15f, 0.1f}});
  LayoutEditorInput nudge;
  nudge.nudge_x = 0.1f;
  EXPECT_FALSE(e.keys(nudge).layout_changed);  // nothing selected
  EXPECT_FALSE(layout_editor_nudge(e.s, e.layout, 0.1f, 0.0f));
  layout_selection_set(e.s, 0);
  // 0.8 + 0.1 would be 0.9. The clamped move is still a change, while the same nudge once more has
  // no room left and must not report one.
  EXPECT_TRUE(e.keys(nudge).layout_changed);
  EXPECT_FLOAT_EQ(e.layout.objects[0].x, 0.85f);  // stops at 1 - w
  EXPECT_FALSE(e.keys(nudge).layout_changed);     // already there
  EXPECT_TRUE(e.s.modified);
  layout_editor_clear_modified(e.s);
  EXPECT_FALSE(e.s.modified);

  // 65 recorded changes keep the last 64 snapshots.
  Editor h({{0.0f, 0.0f, 0.01f, 0.01f}});
  layout_selection_set(h.s, 0);
  // The object ends at 0.65 with a height of 0.01, far from the lower edge, so no nudge is clamped
  // and each one records a snapshot.
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(layout_editor_nudge(h.s, h.layout, 0.0f, 0.01f));
  EXPECT_EQ(h.s.history.size(), kLayoutHistoryLimit);
  LayoutEditorInput undo;
  undo.undo = true;
  int undone = 0;
  while (h.keys(undo).layout_changed) ++undone;
  // With the first snapshot there were 66, of which the two oldest were dropped. Undo needs an
  // earlier snapshot to go back to, so 64 allow 63 steps, ending at y = 0.02.
  EXPECT_EQ(undone, 63);
  EXPECT_GT(h.layout.objects[0].y, 0.01f);  // the first states are gone
}

TEST(LayoutEditorState, SelectionOperations) {
  LayoutEditorState s;
  layout_selection_add(s, 5);
  layout_selection_add(s, 2);
  layout_selection_add(s, 9);
  // Adding an index twice does not store it twice, but makes it primary again.
  layout_selection_add(s, 2);
  // A negative index is ignored and leaves primary alone.
  layout_selection_add(s, -1);
  EXPECT_EQ(s.selection, (std::vector<int32_t>{2, 5, 9}));
  EXPECT_EQ(s.primary, 2);
  layout_selection_remove(s, 2);
  EXPECT_EQ(s.primary, 9);  // the largest left
  // Removing an index that is not selected changes nothing.
  layout_selection_remove(s, 4);
  EXPECT_EQ(s.selection, (std::vector<int32_t>{5, 9}));
  EXPECT_TRUE(layout_selection_contains(s, 5));
  // Setting a negative index clears the selection.
  layout_selection_set(s, -3);
  EXPECT_TRUE(s.selection.empty());
  EXPECT_EQ(s.primary, -1);

  UiLayout l = lumek_make_layout(1, "L", 1, 1);
  l.objects = {{1, "a", 0.1f, 0.2f, 0.1f, 0.1f}, {2, "b", 0.5f, 0.1f, 0.2f, 0.5f}};
  LayoutRect box;
  EXPECT_FALSE(layout_selection_bounds(s, l, box));
  // Index 7 names no object and is left out. The box takes its left side from object 0 and its top
  // from object 1, and reaches to 0.7 and 0.6, which makes it 0.6 by 0.5.
  s.selection = {0, 1, 7};
  ASSERT_TRUE(layout_selection_bounds(s, l, box));
  EXPECT_FLOAT_EQ(box.x, 0.1f);
  EXPECT_FLOAT_EQ(box.y, 0.1f);
  EXPECT_FLOAT_EQ(box.w, 0.6f);
  EXPECT_FLOAT_EQ(box.h, 0.5f);

  UiLayout m = l;
  EXPECT_FALSE(layout_differs(l, m));
  m.objects[1].label = "c";
  EXPECT_TRUE(layout_differs(l, m));
  m = l;
  m.objects[0].x = NAN;
  EXPECT_TRUE(layout_differs(m, m));  // NaN equals nothing
  m = l;
  m.form_factor = FormFactor::phone;
  EXPECT_TRUE(layout_differs(l, m));
}
