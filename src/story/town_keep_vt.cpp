/*
 * Runs the screen that keeps garage machines as saves and lets the player view or delete them.
 * fe.screen.phase takes it through set-up, opening, input and exit, while r.step says which list,
 * button or question has the input. run_step acts on the step and the drawing reads the same step,
 * so a new question needs its place in answer_rects, run_step and draw_box alike. The cursor
 * survives a visit elsewhere through fe.keep_vt_memory, written on leaving and read back by
 * set_up.
 */
#include "src/story/town_keep_vt.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/garage/garage.h"
#include "src/input/pad_model.h"
#include "src/story/town_garage.h"
#include "src/story/town_hub_internal.h"
#include "src/story/town_text.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

const std::string kKeepFile = "keep_vt";
constexpr int32_t kKeepMusic = 12;
// Measured in intro_time, as are the opening times in draw and draw_cards. Input starts here,
// while the cards are still growing.
constexpr int32_t kOpeningDone = 26;
constexpr uint32_t kTextColour = 0xFFF0F0F0u;
constexpr unsigned kAnswerSteps = 0x17;  // left and right, repeating, wrapping, the left stick
constexpr unsigned kKeepColumnSteps = 0x16;  // up and down, repeating, wrapping on a fresh press, the left stick
constexpr unsigned kCardSteps = 0x13;    // left and right, repeating, the left stick
// Card and lit card rows by body class.
constexpr int32_t kClassRows[6][2] = {{10, 11}, {12, 13}, {8, 9}, {16, 17}, {18, 19}, {14, 15}};

SpriteSlot slot_of(Ui& ui, int32_t n) {
  SpriteSlot s;
  ui_table_slot(s, ui, kKeepFile, "keep_vt_sprites", n);
  return s;
}

void draw_row(Ui& ui, int32_t n) {
  const SpriteSlot s = slot_of(ui, n);
  if (s.sprite >= 0) ui.draw_sprite_entry(s);
}

void draw_row_scaled(Ui& ui, int32_t n, float sx, float sy) {
  SpriteSlot s = slot_of(ui, n);
  if (s.sprite >= 0 && sx > 0 && sy > 0) ui.draw_slot_centred(s, sx, sy);
}

// The four amounts pull the sides inwards, so the pointer area is smaller than the sprite. A row
// without a sprite gives a default rectangle.
UiRect shrunk(const Ui& ui, const SpriteSlot& s, float l, float t, float r, float b) {
  UiRect rect;
  if (s.sprite < 0) return rect;
  ui_sprite_rect(rect, ui, s.sprite, s.x, s.y, false);
  return UiRect{rect.x0 + l, rect.y0 + t, rect.x1 - r, rect.y1 - b, rect.image};
}

// Seven card places with an x and a y make 14 numbers; place k reads entries 2k and 2k + 1.
bool has_places(Ui& ui) {
  const LayoutTable* t = ui_find_table(ui, kKeepFile, "keep_vt_row_places");
  return t && t->numbers.size() >= 14;
}

float place_value(Ui& ui, int32_t n) {
  const LayoutTable* t = ui_find_table(ui, kKeepFile, "keep_vt_row_places");
  return t && static_cast<size_t>(n) < t->numbers.size() ? static_cast<float>(t->numbers[static_cast<size_t>(n)]) : 0;
}

int32_t save_count(const KeepVtScreen& r) { return static_cast<int32_t>(r.saves.size()); }

void reset_box(KeepVtScreen& r, int32_t box) { ui_message_box_reset(r.boxes[box]); }

void list_saves(FrontEnd& fe, KeepVtScreen& r) { vs_list_saves(r.saves, fe.save_store); }

int32_t& selected_garage(FrontEnd& fe) { return fe.hangar_garage; }

// Records the exit code and starts the fade. The update hands the code on once the screen is
// black, and the running fade blocks input until then.
void leave(Ui& ui, KeepVtScreen& r, int32_t exit) {
  r.exit = exit;
  ui.fade_out(static_cast<float>(ui.cadence) * 0.5f, 0);
}

// Builds the boxes and lists the saves before choosing the opening step, because that choice may
// reset a box and look for a name among the saves.
void set_up(FrontEnd& fe, Ui& ui, KeepVtScreen& r) {
  ui.use_texture_set(1656, -1);
  ui.use_texture_set(1680, -1);
  for (int32_t b = 0; b < 15; ++b) ui_message_box_from_table(r.boxes[b], ui, kKeepFile, "keep_vt_boxes", b);
  list_saves(fe, r);
  ui_timeline_open(ui, r.meter, "level_meter_a");
  const int32_t garage = selected_garage(fe);
  r.step = kKeepButton;
  // On return from state 14 a valid garage number means that garage is to be kept now, which
  // happens further down. Any other number opens on the cards.
  if (r.came_from == 14) {
    r.step = garage >= 0 && garage < kGarageCount ? kKeepKept : kKeepCards;
    if (r.step == kKeepKept) reset_box(r, 2);
  }
  r.start_frame = static_cast<int32_t>(ui.frame_counter);
  std::string help;
  if (ui_find_table(ui, kKeepFile, "keep_vt_help")) ui_table_string(help, ui, kKeepFile, "keep_vt_help", 0);
  ui_ticker_set_text(ui, r.help, help);
  ui.play_music(kKeepMusic, true);
  ui_music_ticker_start(ui, r.music, 0, 419, 23);
  if (r.came_from == 39) {
    r.top = r.target_top = r.row = r.chosen = 0;
    // Column 0 is the cards, 1 the keep button and 2 the back button; r.step has to agree with it.
    r.column = 1;
  } else {
    r.top = fe.keep_vt_memory[0];
    r.target_top = fe.keep_vt_memory[1];
    r.row = fe.keep_vt_memory[2];
    r.column = fe.keep_vt_memory[3];
    r.chosen = fe.keep_vt_memory[4];
    // Coming back from elsewhere skips the opening animation.
    r.intro_time = kKeepVtIntroEnd;
  }
  // The kept step is provisional up to here: it stands if the save gets written, and otherwise
  // turns into the replace question or the failure message.
  if (r.step == kKeepKept) {
    const std::string name = town_keep_vt_name(ui, fe.world->garages.garages[garage].name);
    const bool exists = std::any_of(r.saves.begin(), r.saves.end(), [&](const VsSave& s) { return s.name == name; });
    if (exists) {
      r.step = kKeepAskReplace;
      // Answer 1 leaves the old save alone, so an accept pressed without looking overwrites
      // nothing.
      r.choice = 1;
      reset_box(r, 4);
    } else if (!town_keep_vt_write(fe, ui, r, garage)) {
      r.step = kKeepWriteFailed;
      reset_box(r, 6);
    }
  }
  ui.fade_in(30);
  fe.screen.phase = 1;
}

// The pad gets a fresh left or right for this update (a scroll arrow or the
// wheel asked for it).
void press_direction(Ui& ui, uint16_t dir) {
  // Both direction bits are cleared before the new one is set, so an opposite press can't remain.
  // Clearing pointer.pressed keeps the same click from being seen again later in this update.
  ui.pad.pressed = static_cast<uint16_t>((ui.pad.pressed & ~0x3u) | dir);
  ui.pad.repeat = static_cast<uint16_t>((ui.pad.repeat & ~0x3u) | dir);
  ui.pad.buttons = static_cast<uint16_t>(ui.pad.buttons & ~0x3u);
  ui.pointer.pressed = 0;
}

// Runs before run_step in the same update, so a step chosen here is the one that then handles the
// click or the direction. Nothing is taken while the cards scroll.
void pointer(Ui& ui, KeepVtScreen& r) {
  if (r.scroll_state != 0) return;
  const bool in_strip = ui.pointer.x >= 56 && ui.pointer.x < 584 && ui.pointer.y >= 193 && ui.pointer.y < 263;
  const UiRect back = shrunk(ui, slot_of(ui, 24), 3, 3, 3, 9), on = shrunk(ui, slot_of(ui, 26), 3, 3, 3, 9);
  if ((ui.pointer.pressed && ui.pointer.over_rect(back)) || (ui.pointer.wheel > 0 && in_strip)) {
    press_direction(ui, kPadLeft);
    r.step = kKeepCards;
    r.column = 0;
  } else if ((ui.pointer.pressed && ui.pointer.over_rect(on)) || (ui.pointer.wheel < 0 && in_strip)) {
    press_direction(ui, kPadRight);
    r.step = kKeepCards;
    r.column = 0;
  }
  // Hovering counts just when the pointer moved; otherwise a resting pointer would pull the cursor
  // back from where the pad put it.
  if (!ui.pointer.moved) return;
  for (int32_t p = 1; p <= kKeepVtVisible; ++p) {
    if (!ui.pointer.over_rect(town_keep_vt_row_rect(ui, p))) continue;
    if (r.column == 0 && r.row == p - 1) return;
    r.row = p - 1;
    r.column = 0;
    r.step = kKeepCards;
    ui_play_sound(ui, 0, 4);
    ui.blink_base = ui.frame_counter;
    return;
  }
  for (int32_t b = 0; b < 2; ++b) {
    if (!ui.pointer.over_rect(town_keep_vt_button_rect(ui, b))) continue;
    if (r.column == b + 1) return;
    r.column = b + 1;
    r.chosen = -1;
    r.step = b == 0 ? kKeepButton : kKeepBack;
    ui_play_sound(ui, 0, 3);
    ui.blink_base = ui.frame_counter;
    return;
  }
}

// The pointer areas of the step's answers.
int32_t answer_rects(Ui& ui, const KeepVtScreen& r, UiRect out[3]) {
  auto rows = [&](std::initializer_list<int32_t> list) {
    int32_t n = 0;
    for (int32_t row : list) out[n++] = shrunk(ui, slot_of(ui, row), 3, 2, 4, 2);
    return n;
  };
  switch (r.step) {
    case kKeepAskBuild:
      return rows({35, 37, 39});
    case kKeepAskBroken:
      return rows({37, 39});
    case kKeepAskHangar:
      return rows({31, 33});
    case kKeepAskReplace:
      ui_message_box_choice_rects(ui, r.boxes[4], out);
      return 2;
    case kKeepAskDelete:
      ui_message_box_choice_rects(ui, r.boxes[3], out);
      return 2;
    case kKeepKept:
      ui_message_box_ok_rect(out[0], ui, r.boxes[2]);
      return 1;
    case kKeepWriteFailed:
      ui_message_box_ok_rect(out[0], ui, r.boxes[6]);
      return 1;
    case kKeepDeleteFailed:
      ui_message_box_ok_rect(out[0], ui, r.boxes[7]);
      return 1;
    default:
      return 0;
  }
}

// A question's cursor; the accepted answer or -1.
int32_t answer(Ui& ui, KeepVtScreen& r, const UiRect* rects, int32_t count) {
  const int moved = frontend_menu_step_cursor(ui, r.choice, 0, count, kAnswerSteps, 0, 4, rects);
  // Cancel does not answer: it puts the cursor on the last answer, which in each of these
  // questions declines, and the player still has to accept it.
  if (moved == 0 && frontend_menu_cancel(ui)) {
    r.choice = count - 1;
    ui_play_sound(ui, 0, 4);
    return -1;
  }
  if (!frontend_menu_accept(ui, &rects[std::clamp(r.choice, 0, count - 1)])) return -1;
  ui_play_sound(ui, 0, 5);
  return r.choice;
}

bool confirmed(Ui& ui, const UiRect* rect) {
  if (!frontend_menu_accept(ui, rect)) return false;
  ui_play_sound(ui, 0, 5);
  return true;
}

void step_column(Ui& ui, KeepVtScreen& r) {
  frontend_menu_step_cursor(ui, r.column, 0, 3, kKeepColumnSteps, 0, 3, nullptr);
}

// A scroll has two halves of 4 time units. States 1 and 3 slide the old cards, then top takes its
// new value and states 2 and 4 slide the new ones into place, after which the state is 0 again.
void advance_scroll(Ui& ui, KeepVtScreen& r) {
  r.scroll_time -= static_cast<float>(ui_frames_per_update(ui.cadence));
  if (r.scroll_time > 0) return;
  if (r.scroll_state == 1 || r.scroll_state == 3) {
    r.top = r.target_top;
    r.scroll_time = 4;
    r.scroll_state = r.scroll_state == 1 ? 2 : 4;
  } else {
    r.scroll_state = 0;
  }
}

// Cancel on the cards or the keep button selects the back button.
bool cancel_to_back(Ui& ui, KeepVtScreen& r) {
  if (!frontend_menu_cancel(ui)) return false;
  r.column = 2;
  r.chosen = -1;
  r.step = kKeepBack;
  ui_play_sound(ui, 0, 3);
  return true;
}

void cards_step(FrontEnd& fe, Ui& ui, KeepVtScreen& r) {
  (void)fe;
  if (r.scroll_state != 0) {
    advance_scroll(ui, r);
    return;
  }
  int moved = 0;
  // Moves the row within the window or, at its edge, target_top. The list itself does not move
  // until the scroll started below is half done.
  input_pad_step_list(ui.pad, r.row, r.target_top, 0, std::max(kKeepVtVisible, save_count(r)), kKeepVtVisible,
                      kCardSteps, moved);
  if (moved != 0) ui_play_sound(ui, 0, 4);
  if (r.target_top != r.top) {
    r.scroll_time = 4;
    r.scroll_state = r.target_top > r.top ? 3 : 1;
    return;
  }
  // An index into the saves, -1 off the cards. With top 2 and row 1 it is 3, the save that
  // town_keep_vt_save_at finds for place 2.
  r.chosen = r.top + r.row;
  step_column(ui, r);
  if (r.column != 0) {
    r.chosen = -1;
    r.step = r.column == 1 ? kKeepButton : kKeepBack;
    return;
  }
  if (cancel_to_back(ui, r)) return;
  const UiRect place = town_keep_vt_row_rect(ui, r.row + 1);
  if (!frontend_menu_accept(ui, &place)) return;
  // An empty card gets the refusal sound and no question.
  const VsSave* s = town_keep_vt_save_at(r, r.row + 1);
  if (!s || r.chosen < 0) {
    ui_play_sound(ui, 0, 8);
    return;
  }
  ui_play_sound(ui, 0, 5);
  r.choice = 0;
  // A save that could not be read offers just delete and back, so it uses a shorter question with
  // its own box.
  r.step = s->ok ? kKeepAskBuild : kKeepAskBroken;
  reset_box(r, s->ok ? 1 : 10);
}

void keep_button_step(FrontEnd& fe, Ui& ui, KeepVtScreen& r) {
  step_column(ui, r);
  if (r.column == 0) {
    r.step = kKeepCards;
    return;
  }
  if (r.column == 2) {
    r.chosen = -1;
    r.step = kKeepBack;
    return;
  }
  if (cancel_to_back(ui, r)) return;
  const UiRect button = town_keep_vt_button_rect(ui, 0);
  if (!confirmed(ui, &button)) return;
  // One garage with the kGarageCore bit set is enough to offer the way to the hangar; without one
  // the player gets a message instead.
  for (int32_t g = 0; g < kGarageCount; ++g) {
    if (garage_status(fe.parts, fe.world->garages, g) & kGarageCore) {
      r.choice = 0;
      r.step = kKeepAskHangar;
      reset_box(r, 0);
      return;
    }
  }
  r.step = kKeepNoMachine;
  reset_box(r, 14);
}

void back_button_step(Ui& ui, KeepVtScreen& r) {
  step_column(ui, r);
  if (r.column != 2) {
    r.step = r.column == 1 ? kKeepButton : kKeepCards;
    return;
  }
  const UiRect button = town_keep_vt_button_rect(ui, 1);
  if (confirmed(ui, &button)) leave(ui, r, kKeepExitSystem);
}

// The viewed machine of the details screen from a kept build.
void view_build(FrontEnd& fe, const VsSave& s) {
  fe.spec_build = garage_build_row_of(s.build);
  std::copy(std::begin(s.mech), std::end(s.mech), fe.spec_name);
  std::copy(std::begin(s.chip_name), std::end(s.chip_name), fe.spec_chip_name);
}

void delete_selected(FrontEnd& fe, KeepVtScreen& r) {
  const VsSave* s = town_keep_vt_save_at(r, r.row + 1);
  // The name is read through s before the list is rebuilt, because rebuilding r.saves ends the
  // life of what s points to.
  if (!s || !vs_delete_save(fe.save_store, s->name)) {
    r.step = kKeepDeleteFailed;
    reset_box(r, 7);
    return;
  }
  list_saves(fe, r);
  // When the window stands at or past the end of the shortened list, it slides back by one card.
  // Only target_top changes here; top follows half way through the scroll.
  if (r.top > 0 && r.top >= save_count(r) - kKeepVtVisible) {
    --r.target_top;
    r.scroll_time = 4;
    r.scroll_state = 1;
  }
}

void run_step(FrontEnd& fe, Ui& ui, KeepVtScreen& r) {
  UiRect rects[3];
  const int32_t n = answer_rects(ui, r, rects);
  switch (r.step) {
    case kKeepCards:
      cards_step(fe, ui, r);
      break;
    case kKeepButton:
      keep_button_step(fe, ui, r);
      break;
    case kKeepBack:
      back_button_step(ui, r);
      break;
    case kKeepAskBuild:
      switch (answer(ui, r, rects, n)) {
        case 0:
          if (const VsSave* s = town_keep_vt_save_at(r, r.row + 1)) view_build(fe, *s);
          leave(ui, r, kKeepExitSpec);
          break;
        case 1:
          // The question opens on the answer that deletes nothing.
          r.choice = 1;
          r.step = kKeepAskDelete;
          reset_box(r, 3);
          break;
        case 2:
          r.step = kKeepCards;
          break;
        default:
          break;
      }
      break;
    case kKeepAskBroken: {
      const int32_t a = answer(ui, r, rects, n);
      if (a == 0) {
        r.choice = 1;
        r.step = kKeepAskDelete;
        reset_box(r, 3);
      } else if (a == 1) {
        r.step = kKeepCards;
      }
      break;
    }
    case kKeepAskHangar: {
      const int32_t a = answer(ui, r, rects, n);
      if (a == 0) leave(ui, r, kKeepExitHangar);
      if (a == 1) r.step = kKeepCards;
      break;
    }
    case kKeepKept:
      if (confirmed(ui, &rects[0])) r.step = kKeepButton;
      break;
    case kKeepAskReplace: {
      const int32_t a = answer(ui, r, rects, n);
      if (a == 0) {
        const bool written = town_keep_vt_write(fe, ui, r, selected_garage(fe));
        r.step = written ? kKeepKept : kKeepWriteFailed;
        reset_box(r, written ? 2 : 6);
      } else if (a == 1) {
        r.step = kKeepButton;
      }
      break;
    }
    case kKeepNoMachine:
      if (confirmed(ui, nullptr)) r.step = kKeepCards;
      break;
    case kKeepAskDelete: {
      const int32_t a = answer(ui, r, rects, n);
      // No answer yet, so the question stays open.
      if (a < 0) break;
      // Set before the delete, because a failed delete puts its own message step in place of this
      // one.
      r.step = kKeepCards;
      if (a == 0) delete_selected(fe, r);
      break;
    }
    case kKeepWriteFailed:
    case kKeepDeleteFailed:
      if (confirmed(ui, &rects[0])) r.step = kKeepCards;
      break;
    default:
      break;
  }
}

void draw_card(Ui& ui, const SpriteSlot& slot, float x, float y, float s) {
  if (s <= 0 || slot.sprite < 0) return;
  SpriteDraw d;
  ui_sprite_draw(d, ui, slot.sprite);
  // Moves the corner in by half of what the scaling takes off, so the card grows about its centre:
  // at scale 0.5 a sprite 100 wide starts 25 further right.
  d.pos[0] = x + static_cast<float>(ui.sprite_width(slot.sprite)) * (1 - s) / 2;
  d.pos[1] = y + static_cast<float>(ui.sprite_height(slot.sprite)) * (1 - s) / 2;
  d.scale[0] = d.scale[1] = s;
  d.layer = static_cast<uint32_t>(slot.blend);
  d.colour = slot.color;
  d.opacity = slot.z;
  d.flags |= slot.flags;
  ui_submit_sprite_clipped(ui, d, 56, 0, 584, 480);
}

// Old cards slide out by up to 47.5; after the switch the new ones start 47.5 on the other side
// and come back to 0. In state 1 a scroll_time of 2 gives 23.75.
float scroll_offset(KeepVtScreen& r) {
  const float g = r.scroll_time, l = 1 - g / 4;
  float o = 0;
  switch (r.scroll_state) {
    case 1:
      o = 47.5f * l;
      break;
    case 2:
      o = -47.5f * g / 4;
      break;
    case 3:
      o = -47.5f * l;
      break;
    case 4:
      o = 47.5f * g / 4;
      break;
    default:
      break;
  }
  if (g <= 0) r.scroll_state = 0;
  return o;
}

// The cards; false when a body class outside the table ends the drawing.
bool draw_cards(FrontEnd& fe, Ui& ui, KeepVtScreen& r, float t) {
  if (!has_places(ui)) return true;
  const float o = scroll_offset(r);
  for (int32_t k = 0; k < 7; ++k) {
    // Cards open one after another, 7 time units apart: card 2 starts to grow at 26 + 14 = 40 and
    // is full size at 47.
    const float a = std::clamp((t - kOpeningDone - 7.0f * static_cast<float>(k)) / 7.0f, 0.0f, 1.0f);
    const float x = place_value(ui, 2 * k), y = place_value(ui, 2 * k + 1);
    const VsSave* s = town_keep_vt_save_at(r, k);
    int32_t rows[2] = {6, 7};
    if (!s) {
      // Places 0 and 6 lie beside the visible cards and matter while scrolling, so they get no
      // empty card.
      if (k == 0 || k == 6) continue;
    } else if (!s->ok) {
      rows[0] = 20;
      rows[1] = 21;
    } else {
      const PartsCatalog::BodyRow* body = fe.parts.body(s->build.body.id);
      // A body part missing from the catalogue is drawn as class 0.
      const int32_t cls = body ? body->body_class : 0;
      // Stops here because kClassRows has six rows; the caller then leaves out the details as
      // well.
      if (cls < 0 || cls > 5) return false;
      rows[0] = kClassRows[cls][0];
      rows[1] = kClassRows[cls][1];
    }
    draw_card(ui, slot_of(ui, rows[0]), x + o, y, a);
    if (r.column != 0 || k != r.row + 1) continue;
    SpriteSlot lit = slot_of(ui, rows[1]);
    if (r.step == kKeepCards) lit.flags |= kUiSoftPulse;
    draw_card(ui, lit, x + o, y, a);
    if (r.scroll_state == 0) {
      SpriteSlot frame = slot_of(ui, 22);
      frame.x = x;
      frame.y = y;
      if (frame.sprite >= 0) ui.draw_sprite_entry(frame);
    }
  }
  return true;
}

void draw_details(Ui& ui, const KeepVtScreen& r) {
  // These steps are not about the card under the cursor, so its details stay hidden.
  if (r.step == kKeepButton || r.step == kKeepAskHangar || r.step == kKeepKept || r.step == kKeepAskReplace ||
      r.step == kKeepBack)
    return;
  const VsSave* s = town_keep_vt_save_at(r, r.row + 1);
  if (!s || !s->ok) return;
  GlyphText name;
  ui_glyphs_from_array(name, s->mech, 9);
  ui.draw_glyphs(name, 189, 334, 0, 18, 18, kTextColour, 9, 0);
  int32_t when[6];
  if (!town_keep_vt_local_time(s->written, when)) return;
  town_draw_date(ui, when[0], when[1], when[2], 189, 374, 257, kTextColour, 0);
  town_draw_clock_time(ui, when[3], when[4], when[5], 278, 374, 257, kTextColour, 0);
}

void draw_answers(Ui& ui, const KeepVtScreen& r, MessageBox& box, std::initializer_list<int32_t> rows) {
  ui.draw_message_box(box);
  if (!box.done) return;
  int32_t i = 0;
  for (int32_t row : rows) {
    // The lit form of an answer is the table row after it, as 36 is for 35, and goes down before
    // the plain row.
    if (i++ == r.choice) draw_row(ui, row + 1);
    draw_row(ui, row);
  }
}

void draw_box(Ui& ui, KeepVtScreen& r) {
  switch (r.step) {
    case kKeepAskBuild:
      draw_answers(ui, r, r.boxes[1], {35, 37, 39});
      break;
    case kKeepAskBroken:
      draw_answers(ui, r, r.boxes[10], {37, 39});
      break;
    case kKeepAskHangar:
      draw_answers(ui, r, r.boxes[0], {31, 33});
      break;
    case kKeepKept:
      ui.draw_message_box_ok(r.boxes[2]);
      break;
    case kKeepWriteFailed:
      ui.draw_message_box_ok(r.boxes[6]);
      break;
    case kKeepDeleteFailed:
      ui.draw_message_box_ok(r.boxes[7]);
      break;
    case kKeepAskReplace:
      ui.draw_message_box_choice(r.boxes[4], r.choice == 1);
      break;
    case kKeepAskDelete:
      ui.draw_message_box_choice(r.boxes[3], r.choice == 1);
      break;
    case kKeepNoMachine:
      ui.draw_message_box(r.boxes[14]);
      break;
    default:
      break;
  }
}

void draw(FrontEnd& fe, Ui& ui, KeepVtScreen& r) {
  town_hub::draw_counters(ui, *fe.world, 264);
  ui.draw_selected_garage_plate(*fe.world, r.start_frame, 103, 258, false);
  // The opening's clock advances in draw, and phase 1 of the update waits for it, so draw has to
  // run at each update.
  r.intro_time = std::min(kKeepVtIntroEnd, r.intro_time + static_cast<float>(ui_frames_per_update(ui.cadence)));
  const float t = r.intro_time;
  // Opens these rows in height from 16 to 26, a tenth per time unit: at 21 they are half open.
  const float v = t < 16 ? 0.0f : t <= kOpeningDone ? (t - 16) * 0.1f : 1.0f;
  screens::draw_table_list(ui, kKeepFile, "keep_vt_sprites");
  ui.draw_ticker(r.help, kTextColour, 263);
  if (draw_cards(fe, ui, r, t)) draw_details(ui, r);
  draw_row_scaled(ui, 4, std::min(t / 16, 1.0f), std::min(t / 16, 1.0f));
  draw_row_scaled(ui, 5, 1, v);
  if (r.step == kKeepBack) {
    draw_row(ui, 30);
    draw_row(ui, 29);
  } else if (r.step == kKeepButton) {
    draw_row(ui, 28);
    draw_row(ui, 27);
  } else if (r.step == kKeepCards) {
    if (r.top > 0) draw_row_scaled(ui, 24, 1, v);
    if (r.top + kKeepVtVisible < save_count(r)) draw_row_scaled(ui, 26, 1, v);
  }
  draw_row_scaled(ui, 23, 1, v);
  draw_row_scaled(ui, 25, 1, v);
  draw_box(ui, r);
}

}  // namespace

// Makes a save name out of glyph numbers by looking the font table up backwards. The name ends at
// -1 or after nine glyphs. Unknown glyphs and characters unfit for file names become an
// underscore, so two different machine names can give the same save name.
std::string town_keep_vt_name(const Ui& ui, const int16_t name[9]) {
  std::map<int32_t, uint32_t> character;  // glyph -> lowest code point
  for (const auto& [cp, glyph] : ui.font.glyph_of) character.emplace(glyph, cp);
  std::string out;
  for (int32_t i = 0; i < 9 && name[i] != -1; ++i) {
    const auto found = character.find(name[i]);
    if (found == character.end()) {
      out += '_';
      continue;
    }
    uint32_t cp = found->second;
    // Full-width forms are folded to ASCII before the test below, so a full-width slash is caught
    // as well. 0xFF21 becomes 0x41, the letter A.
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;
    if (cp == 0x3000) cp = ' ';
    if (cp < 32 ||
        (cp < 128 && std::string_view("\"*./:<>?\\|").find(static_cast<char>(cp)) != std::string_view::npos)) {
      // The rest is written out as UTF-8 by hand: code point 0x3042 becomes the bytes E3 81 82.
      out += '_';
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  if (out.empty()) out = "Vantoor";
  return out + " for VS";
}

// Place 1 is the first visible card, so place 0 is the save before the window. The pointer is good
// until the list is next rebuilt.
const VsSave* town_keep_vt_save_at(const KeepVtScreen& r, int32_t place) {
  const int64_t i = static_cast<int64_t>(r.top) + place - 1;
  return i >= 0 && i < save_count(r) ? &r.saves[static_cast<size_t>(i)] : nullptr;
}

UiRect town_keep_vt_row_rect(Ui& ui, int32_t place) {
  if (place < 0 || place > 6 || !has_places(ui)) return UiRect{};
  const float x = place_value(ui, 2 * place), y = place_value(ui, 2 * place + 1);
  return UiRect{x + 14, y + 4, x + 109, y + 70, -1};
}

UiRect town_keep_vt_button_rect(Ui& ui, int32_t which) {
  return shrunk(ui, slot_of(ui, which == 0 ? 27 : 29), 33, 3, 35, 7);
}

bool town_keep_vt_local_time(int64_t written, int32_t out[6]) {
  const std::time_t t = static_cast<std::time_t>(written);
  // Where time_t is narrower than 64 bits a large value would change in the cast; comparing it
  // back catches that.
  if (static_cast<int64_t>(t) != written) return false;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  out[0] = tm.tm_year + 1900;
  out[1] = tm.tm_mon + 1;
  out[2] = tm.tm_mday;
  out[3] = tm.tm_hour;
  out[4] = tm.tm_min;
  out[5] = tm.tm_sec;
  return true;
}

// Gathers the build, names and button settings of garage n into a save and writes it under the
// garage's name. The caller asks about an existing name first. The list is read again whether or
// not the write worked, which makes earlier pointers into r.saves invalid.
bool town_keep_vt_write(FrontEnd& fe, Ui& ui, KeepVtScreen& r, int32_t n) {
  if (!fe.world || n < 0 || n >= kGarageCount) return false;
  const Garages& gs = fe.world->garages;
  const Garage& g = gs.garages[n];
  VsSave s;
  s.name = town_keep_vt_name(ui, g.name);
  s.ok = true;
  s.written = static_cast<int64_t>(std::time(nullptr));
  s.build = town_build_from_garage(gs, n);
  std::copy(std::begin(g.name), std::end(g.name), s.mech);
  if (const InventoryItem* chip = garage_slot_item(InventoryItems(gs.items), g.chip))
    std::copy(std::begin(chip->name), std::end(chip->name), s.chip_name);
  std::copy(std::begin(fe.world->profile.name), std::end(fe.world->profile.name), s.pilot);
  const PlayerButtons& b = fe.world->profile.button_config;
  s.buttons[0] = b.control;
  s.buttons[1] = b.view_change;
  s.buttons[2] = b.beginner;
  for (int32_t i = 0; i < 8; ++i) s.buttons[3 + i] = b.buttons[i];
  std::string error;
  const bool written = vs_write_save(fe.save_store, s, error);
  if (!written) std::fprintf(stderr, "keep vt: %s\n", error.c_str());
  list_saves(fe, r);
  return written;
}

void town_keep_vt_enter(FrontEnd& fe, Ui&) { fe.screen.record<KeepVtScreen>().came_from = fe.previous; }

void town_keep_vt_update(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  KeepVtScreen& r = fe.screen.record<KeepVtScreen>();
  switch (fe.screen.phase) {
    case 0:
      set_up(fe, ui, r);
      break;
    case 1:
      if (r.intro_time >= kOpeningDone) fe.screen.phase = 2;
      draw(fe, ui, r);
      break;
    case 2:
      // Questions and cursor wait for the fade to end, so nothing can change the exit once leave
      // has started its own fade.
      if (screens::fade_idle(ui)) {
        if (r.step == kKeepCards || r.step == kKeepButton || r.step == kKeepBack) pointer(ui, r);
        run_step(fe, ui, r);
      }
      draw(fe, ui, r);
      // The exit code goes out when the screen is black, and phase 3 then just keeps drawing.
      if (screens::held_black(ui)) {
        fe.exit_code = r.exit;
        fe.screen.phase = 3;
      }
      break;
    default:
      draw(fe, ui, r);
      break;
  }
  ui_timeline_draw(ui, r.meter);
  ui_music_ticker_draw(ui, r.music);
}

void town_keep_vt_leave(FrontEnd& fe, Ui& ui) {
  const KeepVtScreen& r = fe.screen.record<KeepVtScreen>();
  // The order of these five values must match the one set_up reads.
  fe.keep_vt_memory[0] = r.top;
  fe.keep_vt_memory[1] = r.target_top;
  fe.keep_vt_memory[2] = r.row;
  fe.keep_vt_memory[3] = r.column;
  fe.keep_vt_memory[4] = r.chosen;
  ui_stop_music(ui);
  fe.screen.record<KeepVtScreen>().music.active = 0;
}
