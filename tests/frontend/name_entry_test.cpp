// The name entry screen on a small grid: the length and exit codes, the hit
// rectangles, the eight-glyph name, the pages (machine names skip page 1,
// back goes to the end page), empty names, and typed text.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "src/frontend/name_entry.h"
#include "src/story/town_name_entry.h"
#include "tests/frontend/screen_fixture.h"

namespace name_entry_test {

constexpr uint16_t kUp = 0x1, kDown = 0x2, kA = 0x100, kB = 0x200, kX = 0x400, kY = 0x800;
constexpr uint16_t kLT = 0x4000, kRT = 0x8000;

// Glyph codes of the fixture font.
constexpr int16_t kGlyphA = 33, kGlyphB = 34, kGlyphBar = 40, kGlyphKana = 200;

struct NameEntry : fixtures::ScreenFixture {
  int16_t* name = nullptr;

  void SetUp() override {
    ScreenFixture::SetUp();
    ui.font.glyph_of[0xFF21] = kGlyphA;     // full-width A
    ui.font.glyph_of[0xFF22] = kGlyphB;     // full-width B
    ui.font.glyph_of[0x30FC] = kGlyphBar;   // the long vowel mark, typed as "-"
    ui.font.glyph_of[0x3042] = kGlyphKana;  // page 1 only
    LayoutTable& grid = table("name_entry", "name_entry_grid");
    grid.strings.assign(180, "");
    grid.strings[0] = "\xEF\xBC\xA1";   // A at row 0, column 0
    grid.strings[16] = "\xEF\xBC\xA2";  // B at row 1, column 1
    grid.strings[20] = "\xE3\x83\xBC";  // the long vowel mark
    grid.strings[95] = "\xE3\x81\x82";  // page 1, row 0, column 5
    LayoutTable& layout = table("name_entry", "name_entry_layout");
    layout.row_numbers = {{}, {}, std::vector<double>(40, 0.0)};
    for (int i = 0; i < 10; ++i) world->profile.name[i] = -1;
    frontend_target_pilot_name(fe);
    name = world->profile.name;
  }

  void open(int32_t from, int32_t kind = 0) {
    fe.name_kind = kind;
    enter(22, from);
    ASSERT_TRUE(run_to_phase(2));
  }
  const NameEntryScreen& r() const { return fe.screen.record<NameEntryScreen>(); }
  void press(uint16_t b) { update({.pressed = b, .repeat = b}); }
};

TEST(NameEntryRules, LengthFromTheBufferAndExitByPreviousState) {
  struct Len {
    std::vector<int16_t> glyphs;
    int32_t length;
  } lengths[] = {
      {{5, 6, -1, 7, 7, 7, 7, 7, 7}, 2}, {{-1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
      {{1, 1, 1, 1, 1, 1, 1, 1, -1}, 8},  // only the ninth ends it
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},   // nine glyphs and no end: empty
      {{1, 1, 1, -2, 1, 1, 1, 1, 1}, 0},  // only -1 ends a name
  };
  for (const Len& c : lengths) EXPECT_EQ(name_entry_length(c.glyphs.data()), c.length);

  struct Exit {
    int32_t previous, code, next;
  } exits[] = {{8, 0, 8},   {3, 0, 8},   {48, 1, 19}, {4, 2, 4},   {34, 3, 34},
               {15, 4, 15}, {14, 5, 43}, {43, 5, 43}, {33, 6, 33}, {25, 0, 8}};
  FrontEnd fe;
  for (const Exit& c : exits) {
    EXPECT_EQ(name_entry_exit_code(c.previous), c.code) << c.previous;
    int32_t next = -1;
    ASSERT_TRUE(state_next_rule(fe, 22, c.code, next));
    EXPECT_EQ(next, c.next) << c.previous;
  }
}

TEST(NameEntryRules, CellHitRectangles) {
  struct Case {
    int32_t row, column;
    UiRect want;
  } cases[] = {{0, 0, {64, 176, 98, 202}}, {5, 14, {540, 306, 574, 332}}, {2, 3, {166, 228, 200, 254}}};
  for (const Case& c : cases) {
    const UiRect got = name_entry_cell_rect(c.row, c.column);
    EXPECT_EQ(got.x0, c.want.x0);
    EXPECT_EQ(got.y0, c.want.y0);
    EXPECT_EQ(got.x1, c.want.x1);
    EXPECT_EQ(got.y1, c.want.y1);
  }
}

TEST_F(NameEntry, ClickingACellAddsItsGlyphAndANinthReplacesTheLast) {
  open(8);
  // A click inside cell (1, 1) moves the cursor there and accepts it; a
  // click on an empty cell moves the cursor and adds nothing.
  update({.click = true, .x = 64 + 34 + 5, .y = 176 + 26 + 5});
  EXPECT_EQ(r().row, 1);
  EXPECT_EQ(r().column, 1);
  EXPECT_EQ(r().length, 1);
  EXPECT_EQ(name[0], kGlyphB);
  update({.click = true, .x = 64 + 34 * 7 + 1, .y = 176 + 1});
  EXPECT_EQ(r().column, 7);
  EXPECT_EQ(r().length, 1);
  // The pad: up-left onto A, then A accepted nine times.
  press(kUp);
  update({.pressed = 0x4, .repeat = 0x4});  // left, six times
  for (int i = 0; i < 5; ++i) update({.pressed = 0x4, .repeat = 0x4});
  ASSERT_EQ(r().column, 1);
  update({.pressed = 0x4, .repeat = 0x4});
  ASSERT_EQ(r().column, 0);
  ASSERT_EQ(r().row, 0);
  for (int i = 0; i < 7; ++i) press(kA);
  EXPECT_EQ(r().length, 8);
  // Y (a space) on a full name replaces the last glyph; X deletes it.
  press(kY);
  EXPECT_EQ(r().length, 8);
  EXPECT_EQ(name[7], 0);
  EXPECT_EQ(name[6], kGlyphA);
  press(kX);
  EXPECT_EQ(r().length, 7);
  EXPECT_EQ(name[7], -1);
  press(kA);
  press(kA);
  EXPECT_EQ(r().length, 8);
  EXPECT_EQ(name[7], kGlyphA);
  EXPECT_EQ(name[0], kGlyphB);
}

TEST_F(NameEntry, BackGoesToTheEndPageAndUpReturnsToTheRowItCameFrom) {
  open(8);
  press(kDown);
  press(kDown);
  press(kDown);
  ASSERT_EQ(r().row, 3);
  update({.right_click = true});
  EXPECT_EQ(r().page, 2);
  EXPECT_EQ(r().menu_item, 2);
  EXPECT_EQ(r().in_menu, 1);
  EXPECT_EQ(r().row, 6);
  // A second back on the end page changes nothing.
  press(kB);
  EXPECT_EQ(r().page, 2);
  press(kUp);
  EXPECT_EQ(r().page, 0);
  EXPECT_EQ(r().menu_item, 0);
  EXPECT_EQ(r().row, 3);
  EXPECT_EQ(r().in_menu, 0);
}

TEST_F(NameEntry, TriggersTurnPagesButNotInAClickUpdate) {
  open(8);
  update({.repeat = kRT, .click = true});
  EXPECT_EQ(r().page, 0);
  update({.repeat = kRT});
  EXPECT_EQ(r().page, 1);
  EXPECT_EQ(r().previous_page, 0);
  EXPECT_EQ(r().page_fade, 0.0f);
  update({.repeat = kRT});
  EXPECT_EQ(r().page, 2);
  EXPECT_EQ(r().in_menu, 1);
  update({.pressed = kRT, .repeat = kRT});
  EXPECT_EQ(r().page, 0);
  EXPECT_EQ(r().in_menu, 1);  // still on the buttons, now on row 6 of page 0
  // Page 1's glyph is only on page 1.
  update({.repeat = kRT});
  ASSERT_EQ(r().page, 1);
  update({.click = true, .x = 64 + 34 * 5 + 1, .y = 176 + 1});
  EXPECT_EQ(r().length, 1);
  EXPECT_EQ(name[0], kGlyphKana);
}

TEST_F(NameEntry, MachineNamesNeverShowPageOne) {
  int16_t machine[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_TRUE(frontend_set_name_target(fe, 1, machine));
  open(4, 1);
  update({.repeat = kRT});  // towards page 1 from page 0: the end page
  EXPECT_EQ(r().page, 2);
  EXPECT_EQ(r().menu_item, 2);
  EXPECT_EQ(r().in_menu, 1);
  update({.repeat = kLT});  // towards page 1 from the end page: page 0
  EXPECT_EQ(r().page, 0);
  EXPECT_EQ(r().menu_item, 0);
  // The second page button has no hit area for a machine.
  EXPECT_EQ(r().hits[91].x0, r().hits[91].x1);
}

TEST_F(NameEntry, EmptyNamesBySpacesOnlyAndTheirBoxes) {
  // A pilot's name of spaces: the notice, then editing again with length 0.
  open(8);
  press(kY);
  press(kY);
  update({.right_click = true});
  press(kA);  // accept on the end page's button
  EXPECT_EQ(fe.screen.phase, 3);
  EXPECT_EQ(name[0], -1);
  MessageBox& notice = fe.screen.record<NameEntryScreen>().boxes[0];
  notice.loaded = true;
  for (int i = 0; i < 10 && !notice.done; ++i) update();
  ASSERT_TRUE(notice.done);
  press(kA);
  EXPECT_EQ(fe.screen.phase, 2);
  EXPECT_EQ(r().length, 0);
}

TEST_F(NameEntry, EmptyMachineNameAnsweredNoEditsAgainAndYesLeavesToAssemble) {
  int16_t machine[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_TRUE(frontend_set_name_target(fe, 1, machine));
  open(4, 1);
  press(kY);
  update({.right_click = true});
  press(kA);
  ASSERT_EQ(fe.screen.phase, 3);
  MessageBox& question = fe.screen.record<NameEntryScreen>().boxes[1];
  question.loaded = true;
  for (int i = 0; i < 10 && !question.done; ++i) update();
  EXPECT_EQ(r().box_choice, 1);
  press(kA);  // no
  EXPECT_EQ(fe.screen.phase, 2);
  EXPECT_EQ(r().length, 0);
  // A glyph typed now is the name's first, not one after the old spaces.
  fe.name_codes = {kGlyphA};
  update();
  EXPECT_EQ(machine[0], kGlyphA);
  fe.name_codes = {kNameCodeDelete, kNameCodeConfirm};
  update();
  ASSERT_EQ(fe.screen.phase, 3);
  for (int i = 0; i < 10 && !question.done; ++i) update();
  update({.pressed = 0x4, .repeat = 0x4});  // onto yes
  EXPECT_EQ(r().box_choice, 0);
  press(kA);
  EXPECT_EQ(fe.screen.phase, 4);
  ASSERT_TRUE(run_to_phase(5));
  EXPECT_EQ(fe.exit_code, 2);
}

TEST_F(NameEntry, TypedCodesEditAndConfirmLeavesByThePreviousState) {
  open(14);
  fe.name_codes = {kGlyphA, kGlyphB, kNameCodeDelete, kGlyphA, kNameCodeConfirm, kGlyphB};
  update();
  EXPECT_EQ(name[0], kGlyphA);
  EXPECT_EQ(name[1], kGlyphA);
  EXPECT_EQ(name[2], -1);
  EXPECT_TRUE(fe.name_codes.empty());  // the rest after a confirm is dropped
  EXPECT_EQ(fe.screen.phase, 4);
  ASSERT_TRUE(run_to_phase(5));
  EXPECT_EQ(fe.exit_code, 5);
  // Typed glyphs stop at eight: they never replace the last.
  fe.name_codes.clear();
  open(48);
  fe.name_codes.assign(10, kGlyphB);
  update();
  EXPECT_EQ(r().length, 8);
  EXPECT_EQ(name[7], kGlyphB);
}

TEST_F(NameEntry, TextBecomesGridGlyphs) {
  struct Case {
    int32_t kind;
    const char* text;
    std::vector<int32_t> codes;
  } cases[] = {
      {0, "A", {kGlyphA}},
      {0, "a B", {0, kGlyphB}},  // a has no cell; a space is glyph 0
      {0, "-", {kGlyphBar}},
      {0, "\xE3\x81\x82", {kGlyphKana}},  // found on page 1
      {1, "\xE3\x81\x82", {}},            // machines search page 0 only
      {0, "\xEF\xBC\xA1", {kGlyphA}},     // already full width
      // A bad continuation byte ends the character: E3 then "A".
      {0,
       "\xE3"
       "A",
       {kGlyphA}},
      {0,
       "\xE3\x81"
       "B",
       {kGlyphB}},
      {0,
       "\xF0\x9F\x98\x80"
       "A",
       {kGlyphA}},  // beyond three bytes: no cell
  };
  for (const Case& c : cases) {
    std::vector<int32_t> out;
    town_name_entry_text_codes(ui, c.kind, c.text, out);
    EXPECT_EQ(out, c.codes) << c.text;
  }
}

TEST_F(NameEntry, KeyEventsOnlyInTheTypingPhase) {
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "A");
  SDL_Event ret{};
  ret.type = SDL_KEYDOWN;
  ret.key.keysym.sym = SDLK_RETURN;
  SDL_Event back = ret;
  back.key.keysym.sym = SDLK_BACKSPACE;
  back.key.repeat = 1;
  SDL_Event letter = ret;
  letter.key.keysym.sym = 'q';
  SDL_Event f1 = ret;
  f1.key.keysym.sym = SDLK_F1;

  EXPECT_FALSE(frontend_handle_event(fe, ui, text));  // not in state 22
  fe.name_kind = 0;
  enter(22, 8);
  EXPECT_FALSE(frontend_handle_event(fe, ui, text));  // set-up phase
  ASSERT_TRUE(run_to_phase(2));
  EXPECT_TRUE(frontend_handle_event(fe, ui, text));
  EXPECT_TRUE(frontend_handle_event(fe, ui, ret));
  ret.key.repeat = 1;
  EXPECT_TRUE(frontend_handle_event(fe, ui, ret));   // consumed, no second confirm
  EXPECT_TRUE(frontend_handle_event(fe, ui, back));  // Backspace repeats
  EXPECT_TRUE(frontend_handle_event(fe, ui, letter));
  EXPECT_FALSE(frontend_handle_event(fe, ui, f1));
  EXPECT_EQ(fe.name_codes, (std::vector<int32_t>{kGlyphA, kNameCodeConfirm, kNameCodeDelete}));
}

TEST_F(NameEntry, DrawingSpreadsTheGridByTheLayoutSteps) {
  // A sprite table without a closing negative row is drawn to its end, not past it.
  ui.images.images.resize(8);
  table("name_entry", "name_entry_sprites").sprite_slots = {SpriteSlot{7, 1, 2, 1, 0xFFFFFFFFu, 1, 0}};
  open(8);
  // Let the panel finish opening.
  for (int i = 0; i < 40; ++i) update();
  ASSERT_GE(r().panel_alpha, 1.0f);
  EXPECT_EQ(r().slide_x, 289.0f);
  EXPECT_EQ(r().pop_count, 10);
  auto glyph_quads = [&] {  // the grid's: draw code 2 over the glyph base
    std::vector<std::pair<float, float>> at;
    for (const SpriteQuad& q : ui.sprites)
      if (q.texture_ref == kGlyphAtlasSprite && q.layer == 259) at.emplace_back(q.position[0], q.position[1]);
    return at;
  };
  update();
  EXPECT_EQ(std::count_if(ui.sprites.begin(), ui.sprites.end(),
                          [](const SpriteQuad& q) { return q.texture_ref == kUiImageBase + 7; }),
            1);
  auto at = glyph_quads();
  ASSERT_EQ(at.size(), 3u);                      // A, B and the long vowel mark of page 0
  for (const auto& p : at) EXPECT_EQ(p, at[0]);  // fewer than 33 values: all at one place
  // With 34 values the columns and rows spread.
  fe.screen.record<NameEntryScreen>().layout.assign(34, 0.0);
  fe.screen.record<NameEntryScreen>().layout[32] = 34;
  fe.screen.record<NameEntryScreen>().layout[33] = 26;
  update();
  at = glyph_quads();
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[1].first - at[0].first, 34.0f);    // B is one column right of A
  EXPECT_EQ(at[1].second - at[0].second, 26.0f);  // and one row down
}

}  // namespace name_entry_test
