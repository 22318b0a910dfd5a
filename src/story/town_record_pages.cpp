// The record screen's tournament menu and its area and side pages.
#include <algorithm>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/story/story.h"
#include "src/story/town_record.h"
#include "src/story/town_record_internal.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/queries.h"
#include "src/world/world.h"

using namespace town_record;

namespace {

constexpr int32_t kMenuTournament = 49;    // its faces and trophy on the menu
constexpr int32_t kHiddenTournament = 14;  // kept secret on its area page until bit 10
constexpr uint32_t kHiddenUntilBit = 10;
constexpr int32_t kHiddenFace = 824, kHiddenVantoorFace = 767, kHiddenCard = 2234;
// Cell 13 is column 1 of the top row on the back face. Its first face is this fixed image instead
// of the tournament's own, and its first won stamp is left out.
constexpr int32_t kFixedFaceCell = 13, kFixedFaceImage = 2178;
constexpr int32_t kPageArt = 2206, kCellImage = 2215, kRankerImage = 2217, kSideLabel = 2167;
constexpr int32_t kSideCells = 26;
constexpr uint32_t kPagesGold = 0xFFFFD300u, kPagesWhite = 0xFFFFFFFFu;
constexpr unsigned kPagesRowSteps = 0x16;     // vertical, repeating, wrapping on a fresh press, the left stick
constexpr unsigned kPagesColumnSteps = 0x17;  // the same, horizontal
// Two bits of the pad's pressed set; either one turns the side page over.
constexpr uint16_t kTriggers = 0xC000;

using Rows = std::vector<SpriteSlot>;

// A table that isn't in the layout gives an empty list, so callers test the size before indexing.
// The rows are the caller's own copy, which is why the pages can overwrite sprites and colours in
// them freely.
Rows rows_of(Ui& ui, const char* table) {
  Rows rows;
  if (ui_find_table(ui, kFile, table)) ui_table_slots(rows, ui, kFile, table);
  return rows;
}

// A row past the end of the list draws nothing, so a short table needs no check at the call.
void draw_row(Ui& ui, const Rows& rows, size_t n, float dx = 0, float dy = 0) {
  if (n < rows.size()) draw_slot(ui, rows[n], dx, dy);
}

// The first negative sprite ends the run, not just that row. With faces this means a first face of
// -1 also hides the second.
void draw_rows_from(Ui& ui, const Rows& rows, size_t first) {
  for (size_t i = first; i < rows.size() && rows[i].sprite >= 0; ++i) ui.draw_sprite_entry(rows[i]);
}

int32_t number(Ui& ui, const std::string& table, int32_t i, int32_t fallback = -1) {
  if (!ui_find_table(ui, kFile, table)) return fallback;
  return ui_table_int(ui, kFile, table, i, fallback);
}

// Asks for i + 1 values so that index i is covered; an absent table or a shorter list gives 0.
float number_f(Ui& ui, const char* table, int32_t i) {
  std::vector<double> v;
  if (!ui_find_table(ui, kFile, table)) return 0;
  ui_table_values(v, ui, kFile, table, i + 1);
  return static_cast<size_t>(i) < v.size() ? static_cast<float>(v[static_cast<size_t>(i)]) : 0.0f;
}

// The range is tested before the cast, because the lookups return -1 for an empty cell and that
// would turn into a huge unsigned id.
bool won(const World& w, int32_t t) {
  return t >= 0 && t < kRecordTournaments && story_tournament_won(w.story, static_cast<uint32_t>(t));
}

int32_t face_of(const std::vector<int32_t>& faces, int32_t t) {
  return t >= 0 && static_cast<size_t>(t) < faces.size() ? faces[static_cast<size_t>(t)] : -1;
}

// The spin is copied at queueing time. The pages advance r.spin only after queueing, so the
// trophies of one update share the same angle.
void queue_trophy(TownRecordScreen& r, uint32_t kind, const float point[3], float tilt) {
  r.trophy_draws.push_back(RecordTrophyDraw{kind, point[0], point[1], point[2], tilt, r.spin});
}

// The table is a flat run of x, y, z triples: point 5 is read from entries 15, 16 and 17.
void trophy_point(Ui& ui, const char* table, int32_t n, float out[3]) {
  for (int32_t a = 0; a < 3; ++a) out[a] = number_f(ui, table, 3 * n + a);
}

UiRect image_rect(const Ui& ui, int32_t image, float x, float y) {
  UiRect r;
  ui_sprite_rect(r, ui, image, x, y, false);
  return r;
}

// Counts first and then draws, so the first update already shows a sliver. At a cadence of 60, n
// is 18: the art is at 1/18 on the first update and the result turns true on the 18th. The cap
// keeps the counter from overflowing on a page left open, and n <= 0 counts as open to avoid
// dividing by zero.
bool count_sub_ticks_open(TownRecordScreen& r, Ui& ui) {
  r.sub_ticks = std::min<int32_t>(r.sub_ticks + 1, kRecordTickCap);
  const int32_t n = ticks(ui, 0.3f);
  const float s = n <= 0 ? 1.0f : std::min(1.0f, static_cast<float>(r.sub_ticks) / static_cast<float>(n));
  town_draw_image_unfold(ui, kPageArt, 183, 93, s, 4);
  return s >= 1;
}

void draw_name(Ui& ui, const TownRecordScreen& r, int32_t t) {
  if (t < 0 || t >= kRecordTournaments || static_cast<size_t>(t) >= r.tournament_names.size()) return;
  // A copy, so that the -1 appended for drawing doesn't pile up on the stored name at every
  // update.
  GlyphText name = r.tournament_names[static_cast<size_t>(t)];
  name.push_back(-1);
  ui.draw_glyphs(name, 227, 198, 1, 18, 18, kPagesWhite, 128, 0);
}

// Items 0 to 2 open an area page, 3 the side page, and 4 goes back to the record menu. The side
// page's face isn't reset here; side_input puts the front back when it leaves.
void open_page(FrontEnd& fe, TownRecordScreen& r) {
  r.area_col = r.area_row = r.side_col = r.side_row = 0;
  r.page_ticks = r.sub_ticks = 0;
  fe.screen.phase = r.tournament_cursor <= 2   ? kRecordAreaPage
                    : r.tournament_cursor == 3 ? kRecordSidePage
                                               : kRecordMenu;
}

// The menu's card and faces of the area page's selected cell.
void draw_area_card(FrontEnd& fe, Ui& ui, const TownRecordScreen& r, int32_t k, int32_t h, int32_t pos) {
  Rows faces = rows_of(ui, "record_sprites_6"), card = rows_of(ui, "record_sprites_11");
  if (faces.size() < 2 || card.empty()) return;
  // -2 means no card has been picked yet; it has to differ from -1, which is a valid result for a
  // cell without a card.
  int32_t face = -1, vantoor = -1, card_image = -2;
  if (pos == kHiddenTournament && !world_story_state_flag(fe.world->story, kHiddenUntilBit)) {
    face = kHiddenFace;
    vantoor = kHiddenVantoorFace;
    card_image = kHiddenCard;
  } else if (pos >= 0) {
    face = face_of(r.fixed_face, pos);
    vantoor = face_of(r.fixed_vantoor_face, pos);
  }
  if (card_image == -2) {
    // Two steps: entry k of record_area_cards names another table, and entry h of that table is
    // the card image.
    const std::string cards = table_string(ui, "record_area_cards", k);
    card_image = cards.empty() ? -1 : number(ui, cards, h);
  }
  card[0].sprite = card_image;
  draw_slot(ui, card[0]);
  faces[0].sprite = face;
  faces[1].sprite = vantoor;
  draw_rows_from(ui, faces, 0);
}

// Cells 0 to 3 are the upper grid row, 4 to 7 the lower, and 8 the ranker cell beside them. Grid
// wins queue kind 4; the ranker's kind is the area number plus one, so 1 to 3.
void draw_area_trophies(FrontEnd& fe, Ui& ui, TownRecordScreen& r, int32_t k) {
  const Rows covers = rows_of(ui, "record_sprites_10");
  if (covers.size() < 2) return;
  const char* points = "record_area_trophy_points";
  float point[3];
  for (int32_t c = 0; c < 4; ++c) {
    if (won(*fe.world, town_record_area_tournament(ui, k, c))) {
      trophy_point(ui, points, c, point);
      queue_trophy(r, 4, point, 0);
      draw_slot(ui, covers[0], static_cast<float>(62 * c), 0);
    }
    if (won(*fe.world, town_record_area_tournament(ui, k, c + 4))) {
      // The lower row's points start at entry 5, so cells 4 to 7 use points 5 to 8; point 4 is not
      // read, and the ranker takes point 9.
      trophy_point(ui, points, c + 5, point);
      queue_trophy(r, 4, point, 0);
      draw_slot(ui, covers[0], static_cast<float>(62 * c), 62);
    }
  }
  if (won(*fe.world, town_record_area_tournament(ui, k, 8))) {
    trophy_point(ui, points, 9, point);
    queue_trophy(r, static_cast<uint32_t>(k + 1), point, 0);
    draw_slot(ui, covers[1]);
  }
  r.spin += 0.02f;
}

// The cell under the pointer when it moved or was pressed, else -1.
int32_t pointer_cell(Ui& ui, const UiRect* cells, int32_t n) {
  // A pointer at rest must not count, or it would pull the cursor back to its cell after every pad
  // step.
  if (!(ui.pointer.moved || ui.pointer.pressed)) return -1;
  return ui.pointer.pick_rect(cells, n);
}

void area_input(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  UiRect cells[9];
  // Four columns by two rows at a pitch of 62: cell 6 is column 2, row 1, at (318, 294).
  for (int32_t i = 0; i < 8; ++i)
    cells[i] =
        image_rect(ui, kCellImage, static_cast<float>(194 + 62 * (i % 4)), static_cast<float>(232 + 62 * (i / 4)));
  cells[8] = image_rect(ui, kRankerImage, 442, 232);
  const int32_t p = pointer_cell(ui, cells, 9);
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    fe.screen.phase = kRecordTournamentMenu;
    return;
  }
  if (p >= 0) {
    // The ranker is column 4 and keeps the current row, so stepping left from it returns to the
    // row the cursor came from.
    const int32_t col = p == 8 ? 4 : p % 4, row = p == 8 ? r.area_row : p / 4;
    if (col != r.area_col || row != r.area_row) {
      ui_play_sound(ui, 0, row == r.area_row ? 4 : 3);
      r.area_col = col;
      r.area_row = row;
      ui.blink_base = ui.frame_counter;
      return;
    }
  }
  // Columns are stepped only when the row didn't move, so a diagonal push changes one axis per
  // update.
  if (frontend_menu_step_cursor(ui, r.area_row, 0, 2, kPagesRowSteps, 0, 3, nullptr) == 0)
    frontend_menu_step_cursor(ui, r.area_col, 0, 5, kPagesColumnSteps, 0, 4, nullptr);
}

// The face changes at once and the cursor goes to its first cell; side_flip then counts the
// animation down in town_record_side_page, which takes no input until it reaches 0.
void flip(Ui& ui, TownRecordScreen& r) {
  r.side_col = r.side_row = 0;
  r.side_flip = ticks(ui, 0.3f);
  r.side_face ^= 1;
}

int32_t side_tournament(Ui& ui, int32_t cell) {
  return cell >= 0 && cell < kSideCells ? number(ui, "record_side_tournaments", cell) : -1;
}

void side_input(FrontEnd& fe, Ui& ui, TownRecordScreen& r, const Rows& art) {
  // Kept so that a move or flip ending on an empty cell can be put back whole, countdown included.
  const int32_t col0 = r.side_col, row0 = r.side_row, flip0 = r.side_flip;
  const uint8_t face0 = r.side_face;
  UiRect cells[12];
  for (int32_t i = 0; i < 12; ++i)
    cells[i] =
        image_rect(ui, kCellImage, static_cast<float>(194 + 62 * (i % 6)), static_cast<float>(232 + 62 * (i / 6)));
  const int32_t p = pointer_cell(ui, cells, 12);
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    fe.screen.phase = kRecordTournamentMenu;
    r.side_face = 1;
    return;
  }
  int32_t cue = -1;
  // Indexing art here relies on town_record_side_page having checked that it holds at least six
  // rows.
  const UiRect left = slot_rect(ui, art[0]), right = slot_rect(ui, art[1]);
  if (ui.pointer.pressed && (ui.pointer.over_rect(left) || ui.pointer.over_rect(right))) {
    flip(ui, r);
  } else if (p >= 0 && (p % 6 != r.side_col || p / 6 != r.side_row)) {
    cue = p / 6 == r.side_row ? 4 : 3;
    r.side_col = p % 6;
    r.side_row = p / 6;
    ui.blink_base = ui.frame_counter;
  } else if (frontend_menu_step_cursor(ui, r.side_row, 0, 2, kPagesRowSteps, -1, -1, nullptr) != 0) {
    cue = 3;
  } else if (const int s = frontend_menu_step_cursor(ui, r.side_col, 0, 6, kPagesColumnSteps, -1, -1, nullptr)) {
    cue = 4;
    // A step to the right that ends further left has wrapped, and so has the reverse; either turns
    // the page. From column 5 a right step gives 0, which is less than 5, so flip runs. A left
    // wrap also ends on the first cell, since flip resets the cursor.
    if ((s > 0 && r.side_col < col0) || (s < 0 && r.side_col > col0)) flip(ui, r);
  } else if (ui.pad.pressed & kTriggers) {
    flip(ui, r);
  }
  // The cursor never rests on an empty cell: such a move (or flip) is undone.
  if (side_tournament(ui, town_record_side_cell(r, r.side_col, r.side_row)) == -1) {
    // A flip lands on cell 0 or 12, so a face whose first cell is empty can't be turned to.
    // Returning here also skips the cue, which is why the cue is held back until after this test.
    r.side_col = col0;
    r.side_row = row0;
    r.side_face = face0;
    r.side_flip = flip0;
    return;
  }
  // The cue is still -1 when nothing moved, and for a flip by arrow or trigger.
  if (cue >= 0) ui_play_sound(ui, 0, cue);
}

void draw_side_selection(FrontEnd& fe, Ui& ui, const TownRecordScreen& r) {
  const int32_t cell = town_record_side_cell(r, r.side_col, r.side_row);
  const int32_t t = side_tournament(ui, cell);
  if (t == -1) return;
  draw_name(ui, r, t);
  Rows faces = rows_of(ui, "record_sprites_6"), card = rows_of(ui, "record_sprites_11");
  if (!card.empty() && faces.size() >= 2) {
    card[0].sprite = number(ui, "record_side_cards", cell);
    draw_slot(ui, card[0]);
    int32_t face = -1, vantoor = -1;
    if (cell == kFixedFaceCell) {
      face = kFixedFaceImage;
      vantoor = face_of(r.fixed_vantoor_face, t);
    } else if (t >= 0) {
      face = face_of(r.fixed_face, t);
      vantoor = face_of(r.fixed_vantoor_face, t);
    }
    faces[0].sprite = face;
    faces[1].sprite = vantoor;
    // Drawn one by one rather than with draw_rows_from, so a first face of -1 doesn't stop the
    // second.
    draw_slot(ui, faces[0]);
    draw_slot(ui, faces[1]);
  }
  if (!won(*fe.world, t)) return;
  const Rows stamps = rows_of(ui, "record_sprites_9");
  if (cell != kFixedFaceCell) draw_row(ui, stamps, 0);
  draw_row(ui, stamps, 0, 70, 0);
}

void draw_side_trophies(FrontEnd& fe, Ui& ui, TownRecordScreen& r, const Rows& art) {
  const Rows covers = rows_of(ui, "record_sprites_10");
  const int32_t base = r.side_face ? 0 : 12;
  float point[3];
  for (int32_t c = 0; c < 6; ++c) {
    for (int32_t half = 0; half < 2; ++half) {
      // On the back face, column 2 of the lower row is 12 + 2 + 6 = 20. Both faces share twelve
      // points and kinds through cell % 12, so cell 20 uses entry 8.
      const int32_t cell = base + c + 6 * half;
      const float dx = static_cast<float>(62 * c), dy = static_cast<float>(62 * half);
      const int32_t t = side_tournament(ui, cell);
      if (cell >= kSideCells || t == -1) {
        draw_row(ui, art, 5, dx, dy);
        draw_row(ui, covers, 0, dx, dy);
      } else if (won(*fe.world, t)) {
        trophy_point(ui, "record_side_trophy_points", cell % 12, point);
        queue_trophy(r, static_cast<uint32_t>(number(ui, "record_side_trophy_kinds", cell % 12, 5)), point, 0);
        draw_row(ui, covers, 0, dx, dy);
      }
    }
  }
  r.spin += 0.02f;
}

}  // namespace

int32_t town_record_side_cell(const TownRecordScreen& r, int32_t column, int32_t row) {
  // The back face adds two rows of six: column 4, row 1 is cell 10 on the front and (2 + 1) * 6 +
  // 4 = 22 on the back.
  return ((1 - r.side_face) * 2 + row) * 6 + column;
}

// Entry k of the table is the name of another table holding that area's tournaments. The -1 for an
// unknown area or cell can be passed straight to won and draw_name.
int32_t town_record_area_tournament(Ui& ui, int32_t k, int32_t h) {
  const LayoutTable* t = ui_find_table(ui, kFile, "record_area_tournaments");
  if (!t || k < 0 || static_cast<size_t>(k) >= t->strings.size()) return -1;
  return number(ui, t->strings[static_cast<size_t>(k)], h);
}

void town_record_draw_menu_items(Ui& ui, const TownRecordScreen& r) {
  const Rows rows = rows_of(ui, "record_sprites_3");
  const int32_t n = ticks(ui, 0.3f);
  const float x = std::clamp(n <= 0 ? 1.0f : static_cast<float>(r.sub_ticks) / static_cast<float>(n), 0.0f, 1.0f);
  // The items dim from white to grey 64 as the page opens. Halfway, 32 + 127.5 truncates to 159,
  // and the multiplication below copies that into red, green and blue.
  const uint32_t g = static_cast<uint32_t>(static_cast<int32_t>(64 * x + 255 * (1 - x)));
  for (size_t i = 0; i < 5 && rows.size() > 6 + i; ++i) {
    if (static_cast<int32_t>(i) == r.tournament_cursor) {
      SpriteSlot lit = rows[6 + i];
      lit.color = kPagesGold;
      lit.z = 1;
      draw_slot(ui, lit);
    }
    SpriteSlot item = rows[i];
    item.color = 0xFF000000u + g * 0x010101u;
    draw_slot(ui, item);
  }
}

void town_record_tournament_menu(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  town_record_draw_header(ui, *fe.world);
  UiRect hits[5];
  const Rows rows = rows_of(ui, "record_sprites_3");
  const int32_t half = std::max(ticks(ui, 0.5f), 1);
  for (int32_t k = 0; k < 5 && rows.size() > static_cast<size_t>(6 + k); ++k) {
    // The travel falls from 320 to 0 over half a second, and each item starts 40 further out than
    // the one above. At a cadence of 60, item 0 starts at -160 and rests at tick 15, item 4 starts
    // at -320 and rests at tick 30. The min with 0 holds them there as travel goes negative.
    const float travel = (static_cast<float>(r.page_ticks) / static_cast<float>(half) - 1) * -320.0f;
    const float dx = static_cast<float>(std::min(0, (160 - 40 * k) - static_cast<int32_t>(travel)));
    if (r.tournament_cursor == k) {
      SpriteSlot lit = rows[static_cast<size_t>(6 + k)];
      lit.color = kPagesGold;
      draw_slot(ui, lit, dx, 0);
    }
    SpriteSlot item = rows[static_cast<size_t>(k)];
    item.color = kPagesWhite;
    draw_slot(ui, item, dx, 0);
    // Taken without dx: the pointer is tested against the resting places, even while the lower
    // items still slide in.
    hits[k] = slot_rect(ui, rows[static_cast<size_t>(k)]);
  }
  const Rows title = rows_of(ui, "record_tournament_page_sprites_2");
  const int32_t unfold = ticks(ui, 0.3f);
  if (!title.empty())
    town_draw_image_unfold(
        ui, title[0].sprite, 195, 97,
        unfold <= 0 ? 1.0f : std::min(1.0f, static_cast<float>(r.page_ticks) / static_cast<float>(unfold)), 262);
  draw_row(ui, title, 1);
  // Held one below the cap so that the increment can't pass it.
  const int32_t p = std::min<int32_t>(r.page_ticks, kRecordTickCap - 1);
  r.page_ticks = p + 1;
  // Faces, trophy and input wait for the title to unfold, so a press carried over from the
  // previous page's opening frames does nothing yet.
  if (p < unfold) return;
  Rows faces = rows_of(ui, "record_tournament_page_sprites");
  if (faces.size() >= 2) {
    faces[0].sprite = face_of(r.fixed_face, kMenuTournament);
    faces[1].sprite = face_of(r.fixed_vantoor_face, kMenuTournament);
    draw_rows_from(ui, faces, 0);
  }
  if (won(*fe.world, kMenuTournament)) {
    const float point[3] = {0.99999899f, -1.86f, -2.71f};
    queue_trophy(r, 0, point, -0.43633014f);
    r.spin += 0.02f;
    const Rows stamps = rows_of(ui, "record_sprites_9");
    draw_row(ui, stamps, 1);
    draw_row(ui, stamps, 1, 75, 0);
  }
  const int moved = frontend_menu_step_cursor(ui, r.tournament_cursor, 0, 5, kPagesRowSteps, 0, 3, hits);
  // Cancel doesn't leave the menu; it moves the cursor to item 4, and accepting that item goes
  // back. It is silent when the cursor is already there.
  if (moved == 0 && frontend_menu_cancel(ui)) {
    if (r.tournament_cursor != 4) ui_play_sound(ui, 0, 4);
    r.tournament_cursor = 4;
  } else if (frontend_menu_accept(ui, &hits[std::clamp(r.tournament_cursor, 0, 4)])) {
    ui_play_sound(ui, 0, 5);
    open_page(fe, r);
  }
}

void town_record_area_page(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  const int32_t k = r.tournament_cursor;
  town_record_draw_header(ui, *fe.world);
  Rows items = rows_of(ui, "record_sprites_3");
  if (items.size() >= 13) draw_rows_from(ui, items, 12);
  draw_row(ui, rows_of(ui, "record_sprites_7"), static_cast<size_t>(k));
  town_record_draw_menu_items(ui, r);
  // Nothing below runs until the art is open, so the cursor can't move on a page that isn't
  // showing it.
  if (!count_sub_ticks_open(r, ui)) return;
  draw_rows_from(ui, rows_of(ui, "record_sprites_8"), 4);
  const Rows marks = rows_of(ui, "record_sprites_5");
  if (marks.size() >= 2) {
    if (r.area_col <= 3) {
      SpriteSlot mark = marks[0];
      mark.x = static_cast<float>(194 + 62 * r.area_col);
      mark.y = static_cast<float>(232 + 62 * r.area_row);
      draw_slot(ui, mark);
    } else {
      draw_slot(ui, marks[1]);
    }
  }
  if (items.size() >= 18) {
    if (r.area_col == 4) {
      items[16].sprite = number(ui, "record_ranker_labels", k);
    } else {
      items[17].sprite = number(ui, "record_grid_class_labels", 4 * k + r.area_col);
      draw_slot(ui, items[17]);
      items[16].sprite = number(ui, "record_grid_row_labels", r.area_row);
    }
    draw_slot(ui, items[16]);
  }
  // Column 2 of row 1 is cell 6; the ranker is cell 8 whichever row is remembered.
  const int32_t h = r.area_col == 4 ? 8 : r.area_col + 4 * r.area_row;
  const int32_t pos = town_record_area_tournament(ui, k, h);
  if (won(*fe.world, pos)) {
    const Rows stamps = rows_of(ui, "record_sprites_9");
    draw_row(ui, stamps, 0);
    draw_row(ui, stamps, 0, 70, 0);
  }
  draw_area_card(fe, ui, r, k, h, pos);
  draw_area_trophies(fe, ui, r, k);
  draw_name(ui, r, pos);
  // Input comes last, so everything drawn in one update agrees on the cursor; a move shows from
  // the next update.
  area_input(fe, ui, r);
}

void town_record_side_page(FrontEnd& fe, Ui& ui, TownRecordScreen& r) {
  town_record_draw_header(ui, *fe.world);
  draw_row(ui, rows_of(ui, "record_sprites_7"), 3);
  town_record_draw_menu_items(ui, r);
  r.sub_ticks = std::min<int32_t>(r.sub_ticks + 1, kRecordTickCap);
  const int32_t span = ticks(ui, 0.3f), h = span / 2;
  float f = 1;
  if (h > 0) {
    // The panel closes over the first half of the countdown and opens over the second. At a
    // cadence of 60, h is 9: side_flip 18 gives 1, 10 gives 1/9, 9 gives 0 and 1 gives 8/9. An odd
    // span can start above 1 (15 gives 8/7), which the clamp below cuts off.
    f = r.side_flip > h
            ? static_cast<float>(r.side_flip + static_cast<int32_t>(-0.3f * static_cast<float>(ui.cadence)) / 2) /
                  static_cast<float>(h)
            : 1 - static_cast<float>(r.side_flip) / static_cast<float>(h);
  }
  const Rows panel = rows_of(ui, "record_tournament_grid6_sprites");
  if (!panel.empty()) town_draw_image_unfold(ui, panel[0].sprite, 172, 231, std::clamp(f, 0.0f, 1.0f), 4);
  const float s = span <= 0 ? 1.0f : std::min(1.0f, static_cast<float>(r.sub_ticks) / static_cast<float>(span));
  town_draw_image_unfold(ui, kPageArt, 183, 93, s, 4);
  if (s < 1) return;
  const Rows art = rows_of(ui, "record_tournament_grid6_sprites_2");
  if (art.size() < 6) return;
  // While the page turns, rows 2 and 3 stand in for the arrows, and the selection, trophies and
  // input are skipped. The countdown runs only here, so it also waits for the page art to finish
  // opening.
  if (r.side_flip > 0) {
    draw_row(ui, art, 2);
    draw_row(ui, art, 3);
    --r.side_flip;
    return;
  }
  draw_row(ui, art, 0);
  draw_row(ui, art, 1);
  draw_rows_from(ui, rows_of(ui, "record_sprites_8"), 4);
  const Rows marks = rows_of(ui, "record_sprites_5");
  if (!marks.empty()) {
    SpriteSlot mark = marks[0];
    mark.x = static_cast<float>(194 + 62 * r.side_col);
    mark.y = static_cast<float>(232 + 62 * r.side_row);
    draw_slot(ui, mark);
  }
  Rows items = rows_of(ui, "record_sprites_3");
  if (items.size() >= 17) {
    items[16].sprite = kSideLabel;
    draw_slot(ui, items[16]);
  }
  draw_side_selection(fe, ui, r);
  draw_side_trophies(fe, ui, r, art);
  side_input(fe, ui, r, art);
}
