// The lobby's build pick (phases 6, 12 and 13): each joined seat scrolls a
// strip of three presets and the stored builds, confirms one, and once all
// are ready a yes/no question leads to the area select; a cancel of a seat
// that is not ready asks whether to quit to a new join phase.
#include <algorithm>

#include "src/frontend/frontend.h"
#include "src/input/pad_model.h"
#include "src/ui/ui_kit.h"
#include "src/versus/lobby_internal.h"
#include "src/world/pad_ops.h"

namespace {

// Runs the build pick as a set of steps in l.step: 1 lets the seats pick, 2 and 3 show and
// withdraw the question, 4 and 5 play the closing towards the line-up or the area select, and 6 is
// the quit box. Each seat keeps its own strip state, where top + cursor is the chosen item: 0 to 2
// are presets and 3 onwards index the stored builds. vs_build_pick_open lists the saves and resets
// the seats, the intro plays, and vs_build_pick_update then runs once per update. vs_store_picks
// turns the items into picks just before the area select opens.
constexpr int32_t kPresets = 3;
// The width of the strip's window. The highest top is the item count less this width, which equals
// the number of stored builds only because kPresets has the same value; move_list relies on that.
constexpr int32_t kVisible = 3;
constexpr float kSlideUpdates = 4;
constexpr float kNoticeUpdates = 10;
constexpr uint32_t kListFlags = kStepHorizontal | kStepRepeat | kStepLeftStick;                   // 19
constexpr uint32_t kLobbyBuildsStepFlags = kStepHorizontal | kStepRepeat | kStepWrapFresh | kStepLeftStick;  // 23
constexpr int32_t kClassIcons[6] = {86, 88, 82, 90, 92, 84};
constexpr int32_t kClassTags[6] = {106, 107, 104, 108, 109, 105};
constexpr int32_t kNeutralIcon = 96;

int32_t item_count(const VsLobby& l) { return kPresets + static_cast<int32_t>(l.saves.size()); }
int32_t stored_count(const VsLobby& l) { return static_cast<int32_t>(l.saves.size()); }

// The body class of an ok stored build, -1 otherwise.
int32_t body_class(const FrontEnd& fe, const VsSave* save) {
  // A missing save, a save that is not ok and a class of 6 or more all end as -1, so callers can
  // index the six-entry class tables after one sign check.
  if (!save || !save->ok) return -1;
  const uint32_t c = fe.parts.part_class(0, save->build.body.id);
  return c < 6 ? static_cast<int32_t>(c) : -1;
}

bool can_choose(const FrontEnd& fe, int32_t item) {
  if (item >= 0 && item < kPresets) return true;
  const VsSave* save = vs_item_save(fe, item);
  return save && save->ok;
}

bool shows_notice(const FrontEnd& fe, int32_t item) {
  const VsSave* save = vs_item_save(fe, item);
  return save && !save->ok;
}

void draw_notice(FrontEnd& fe, Ui& ui, int32_t i) {
  vs_draw_slot(ui, 64 + i, 1, 1, 0, 0, false);
  std::vector<std::string> lines;
  ui_table_strings(lines, ui, kVsFile, "vs_area_lines", 6, 0);
  const VsPair at = vs_value_pair(ui, 0x1FFC24, i);
  for (int32_t k = 0; k < static_cast<int32_t>(lines.size()); ++k) {
    GlyphText g;
    ui_text_to_glyphs(g, ui, lines[static_cast<size_t>(k)]);
    const float dy = static_cast<float>(vs_value(ui, 0x1FFC44 + 4u * static_cast<uint32_t>(k)));
    ui.draw_glyphs(g, at.x, at.y + dy, 8, 18, 18, kVsTextColour, 30, 0);
  }
  (void)fe;
}

// The pad, the pointer or the wheel moves the seat's list; true on a move.
bool move_list(FrontEnd& fe, Ui& ui, int32_t i, const PadState& pad) {
  VsLobby& l = fe.lobby;
  VsSeat& s = l.seat[i];
  int moved = 0;
  // Moves the cursor inside the window and, at its edge, target_top. top stays behind until
  // run_slide brings it along.
  input_pad_step_list(pad, s.cursor, s.target_top, 0, item_count(l), kVisible, kListFlags, moved);
  if (moved != 0) return true;
  UiRect rects[3];
  vs_list_rects(ui, i, rects);
  const int32_t picked = vs_seat_pick(fe, ui, i, rects, 3);
  if (picked >= 0) {
    const bool changed = picked != s.cursor;
    s.cursor = picked;
    return changed;
  }
  // Only the keyboard's seat owns the wheel; for the others it counts as no movement.
  const int32_t w = i == vs_keyboard_seat(fe) ? ui.pointer.wheel : 0;
  if (w == 0) return false;
  const int32_t before = s.top + s.cursor;
  // The wheel moves the item, and the window follows only if it must. With six items, top 2 and
  // cursor 1, a wheel of -2 gives item 5: the cursor stops at 2 and target_top becomes 3.
  const int32_t now = std::clamp(before - w, 0, item_count(l) - 1);
  s.cursor = std::clamp(now - s.top, 0, kVisible - 1);
  s.target_top = std::clamp(now - s.cursor, 0, stored_count(l));
  s.cursor = now - s.target_top;
  return now != before;
}

// A scroll has two halves of four updates: 1 then 2 for backward, 3 then 4 for forward. top
// changes between the halves, when the strip is furthest from rest.
void run_slide(FrontEnd& fe, VsSeat& s) {
  s.scroll_time -= 1;
  if (s.scroll_time > 0) return;
  if (s.scroll == 1 || s.scroll == 3) {
    const bool forward = s.scroll == 3;
    s.top = s.target_top;
    s.scroll_time = kSlideUpdates;
    s.scroll = forward ? 4 : 2;
    // Tests the item just outside the new window on the side the strip moves to, so the notice
    // comes before the cursor can reach a build that is not ok.
    if (shows_notice(fe, forward ? s.target_top + 3 : s.target_top - 1)) {
      s.notice = true;
      s.notice_time = 0;
    }
  } else {
    s.scroll = 0;
  }
}

// One seat of step 1; true when its cancel asks for the quit box.
bool pick_seat(FrontEnd& fe, Ui& ui, int32_t i, const PadState& pad) {
  VsLobby& l = fe.lobby;
  VsSeat& s = l.seat[i];
  // A notice blocks everything else of the seat, including the second half of a scroll, which
  // resumes once it is accepted. It grows for ten updates without taking input.
  if (s.notice) {
    if (s.notice_time < kNoticeUpdates) {
      vs_draw_slot(ui, 64 + i, 1, s.notice_time * 0.1f, 0, 0, false);
      s.notice_time += 1;
    } else {
      draw_notice(fe, ui, i);
      if (vs_seat_accept(fe, ui, i, pad, nullptr)) {
        ui_play_sound(ui, 0, kVsSoundAccept);
        s.notice = false;
        s.notice_time = 0;
      }
    }
    return false;
  }
  if (s.ready) {
    // A ready seat's cancel only takes back its choice. Returning false keeps it from also asking
    // for the quit box.
    if (vs_seat_cancel(fe, ui, i, pad)) {
      ui_play_sound(ui, 0, kVsSoundBack);
      s.ready = false;
      vs_seat_anim_set(l, i, 2, kVsClosing);
    } else if (vs_seat_accept(fe, ui, i, pad, nullptr)) {
      ui_play_sound(ui, 0, kVsSoundBack);
    }
    return false;
  }
  bool cancel = false;
  if (s.scroll == 0) {
    if (move_list(fe, ui, i, pad)) ui_play_sound(ui, 0, kVsSoundMove);
    // A move that shifts the window starts a scroll, and accept and cancel are not read in this
    // update.
    if (s.target_top != s.top) {
      s.scroll_time = kSlideUpdates;
      s.scroll = s.top < s.target_top ? 3 : 1;
    } else {
      UiRect rects[3];
      vs_list_rects(ui, i, rects);
      if (vs_seat_accept(fe, ui, i, pad, &rects[s.cursor])) {
        ui_play_sound(ui, 0, kVsSoundAccept);
        // A stored build that is not ok still gives the accept sound, but the seat does not become
        // ready.
        if (can_choose(fe, s.top + s.cursor)) {
          s.ready = true;
          vs_seat_anim_set(l, i, 2, kVsOpening);
        }
      } else {
        cancel = vs_seat_cancel(fe, ui, i, pad);
      }
    }
  }
  // Runs in the same update that started the scroll, so the first of its four updates counts at
  // once.
  if (s.scroll != 0) run_slide(fe, s);
  return cancel;
}

void step_picking(FrontEnd& fe, Ui& ui) {
  VsLobby& l = fe.lobby;
  bool cancel = false;
  // There is no early exit: each active seat must be stepped, since pick_seat also draws its
  // notice. A cancel is only remembered until all have run.
  for (int32_t i = 0; i < kVsSeats; ++i) {
    const PadState* pad = vs_seat_pad(fe, ui, i);
    if (pad && pick_seat(fe, ui, i, *pad)) cancel = true;
  }
  bool all_ready = true;
  for (int32_t i = 0; i < kVsSeats; ++i) all_ready = all_ready && (!l.joined[i] || l.seat[i].ready);
  // Seats that did not join do not hold up the others. If the last seat gets ready in the same
  // update as another's cancel, the question wins over the quit box.
  if (all_ready) {
    l.choice = 0;
    l.step = 2;
    l.ticks = 0;
  } else if (cancel) {
    ui_message_box_from_table(l.quit_box, ui, "pause", "vs_quit_box", 0);
    ui_message_box_reset(l.quit_box);
    // Starts on the answer that returns to picking, so an accept without a move does not quit.
    l.choice = 1;
    l.step = 6;
    l.ticks = 0;
  }
}

void step_quit_box(FrontEnd& fe, Ui& ui) {
  VsLobby& l = fe.lobby;
  ui.draw_message_box_choice(l.quit_box, l.choice == 1);
  UiRect rects[2];
  ui_message_box_choice_rects(ui, l.quit_box, rects);
  // Stops as soon as one seat has decided, so a later seat cannot change the answer in the same
  // update.
  for (int32_t i = 0; i < kVsSeats && l.step == 6; ++i) {
    const PadState* pad = vs_seat_pad(fe, ui, i);
    if (!pad) continue;
    const int32_t before = l.choice;
    input_pad_step_cursor(*pad, l.choice, 0, 2, kLobbyBuildsStepFlags);
    const int32_t picked = vs_seat_pick(fe, ui, i, rects, 2);
    if (picked >= 0) l.choice = picked;
    if (l.choice != before) ui_play_sound(ui, 0, kVsSoundMove);
    if (vs_seat_accept(fe, ui, i, *pad, &rects[l.choice])) {
      ui_play_sound(ui, 0, kVsSoundAccept);
      l.step = l.choice == 0 ? 4 : 1;
      l.ticks = 0;
    } else if (vs_seat_cancel(fe, ui, i, *pad)) {
      // A cancel only moves the choice to staying; the box remains open until an accept.
      l.choice = 1;
      ui_play_sound(ui, 0, kVsSoundBack);
    }
  }
}

// c counts from 0, so the scale is 0.1 on the first update and full at c = 9, the same count from
// which the question takes input.
float lobby_builds_question_in(int32_t c) { return std::min(1.0f, static_cast<float>(c + 1) / 10); }
float lobby_builds_question_out(int32_t c) { return std::max(0.0f, 1 - static_cast<float>(c + 1) / 10); }

void draw_icon(Ui& ui, int32_t row, float x, float y, float s, uint32_t flags, float x0, float x1) {
  const SpriteSlot slot = vs_row_slot(ui, row);
  if (slot.sprite < 0 || s <= 0) return;
  SpriteDraw d;
  ui_sprite_draw(d, ui, slot.sprite);
  d.pos[0] = x;
  d.pos[1] = y;
  // Only the height is scaled, so an icon unfolds vertically while its width and clipping stay the
  // same.
  d.scale[1] = s;
  d.layer = static_cast<uint32_t>(slot.blend);
  d.colour = slot.color;
  d.opacity = slot.z;
  d.flags |= slot.flags | flags;
  ui_submit_sprite_clipped(ui, d, x0, 0, x1, 480);
}

void draw_name(Ui& ui, const std::vector<int16_t>& name, VsPair at, int32_t code, float s) {
  // The height is cut to whole pixels: a scale of 0.5 gives 9, and below 1/18 nothing is drawn.
  const int32_t h = static_cast<int32_t>(s * 18);
  if (h <= 0 || name.empty()) return;
  GlyphText g;
  ui_glyphs_from_array(g, name.data(), static_cast<int32_t>(name.size()));
  ui.draw_glyphs(g, at.x, at.y, code, 18, h, kVsTextColour, 9, 0);
}

}  // namespace

const VsSave* vs_item_save(const FrontEnd& fe, int32_t item) {
  const int32_t k = item - kPresets;
  if (k < 0 || k >= static_cast<int32_t>(fe.lobby.saves.size())) return nullptr;
  return &fe.lobby.saves[static_cast<size_t>(k)];
}

int32_t vs_item_icon(const FrontEnd& fe, int32_t item) {
  // Presets use rows 98, 100 and 102; the odd rows between hold the highlighted icons.
  if (item >= 0 && item < kPresets) return 98 + 2 * item;
  const int32_t c = body_class(fe, vs_item_save(fe, item));
  return c >= 0 ? kClassIcons[c] : kNeutralIcon;
}

int32_t vs_item_tag(const FrontEnd& fe, int32_t item) {
  if (item >= 0 && item < kPresets) return 110 + item;
  const int32_t c = body_class(fe, vs_item_save(fe, item));
  return c >= 0 ? kClassTags[c] : -1;
}

int32_t vs_preset_index(Ui& ui, int32_t k) {
  return k >= 0 && k < kPresets ? vs_int(ui, 0x1FFBB8 + 4u * static_cast<uint32_t>(k)) : -1;
}

std::vector<int16_t> vs_build_name(FrontEnd& fe, Ui& ui, int32_t item) {
  std::vector<int16_t> out;
  if (item >= 0 && item < kPresets) {
    const int32_t p = vs_preset_index(ui, item);
    if (p < 0 || p >= static_cast<int32_t>(fe.parts.vantoors.size())) return out;
    // The first negative glyph ends the name and is not copied.
    for (int16_t g : fe.parts.vantoors[static_cast<size_t>(p)].name.glyphs) {
      if (g < 0) break;
      out.push_back(g);
    }
    return out;
  }
  const VsSave* save = vs_item_save(fe, item);
  if (!save || !save->ok) return out;
  for (int16_t g : save->mech) {
    if (g < 0) break;
    out.push_back(g);
  }
  return out;
}

void vs_list_rects(Ui& ui, int32_t seat, UiRect out[3]) {
  const VsPair origin = vs_value_pair(ui, 0x1FFB78, seat);
  const VsPair clip = vs_value_pair(ui, 0x1FFB98, seat);
  for (int32_t k = 0; k < 3; ++k) {
    out[k] = UiRect{};
    const SpriteSlot slot = vs_row_slot(ui, 98 + 2 * k);
    if (slot.sprite < 0) continue;
    // Matches the resting place that vs_draw_build_strip gives icon k + 1, so the pointer hits
    // what is shown. The preset rows set the size of all three rects, whatever items are in the
    // window.
    ui_sprite_rect(out[k], ui, slot.sprite, origin.x + 60.0f * static_cast<float>(k + 1), origin.y, false);
    out[k].x0 = std::max(out[k].x0, clip.x);
    out[k].x1 = std::min(out[k].x1, clip.y);
  }
}

void vs_draw_build_strip(FrontEnd& fe, Ui& ui, int32_t seat, float s) {
  const VsSeat& st = fe.lobby.seat[seat];
  vs_draw_slot(ui, 48 + seat, 1, s, 0, st.scroll == 1 || st.scroll == 2 ? kVsAmber : kVsWhite, true);
  vs_draw_slot(ui, 52 + seat, 1, s, 0, st.scroll == 3 || st.scroll == 4 ? kVsAmber : kVsWhite, true);
  const float u = 1 - st.scroll_time / kSlideUpdates;
  const float v = st.scroll_time / kSlideUpdates;
  // Indexed by the scroll state. Forward, the strip moves left to -47.5, top advances, and it
  // comes in from +47.5; backward is the mirror image. In state 3 with two updates left the offset
  // is -23.75.
  const float offsets[5] = {0, u, -v, -u, v};
  const float offset = st.scroll >= 0 && st.scroll <= 4 ? 47.5f * offsets[st.scroll] : 0;
  const VsPair origin = vs_value_pair(ui, 0x1FFB78, seat);
  const VsPair clip = vs_value_pair(ui, 0x1FFB98, seat);
  // Five icons for three places: the outer two lie beside the window and show only as far as the
  // clip range allows, mainly during a scroll.
  for (int32_t j = 0; j < 5; ++j) {
    const int32_t item = st.top + j - 1;
    if (item < 0 || (item >= kPresets && !vs_item_save(fe, item))) continue;
    const int32_t icon = vs_item_icon(fe, item);
    const float x = origin.x + 60.0f * static_cast<float>(j) + offset;
    draw_icon(ui, icon, x, origin.y, s, 0, clip.x, clip.y);
    // The highlight is hidden during a scroll, pulses while the seat chooses and stays steady once
    // it is ready.
    if (j == st.cursor + 1 && st.scroll == 0)
      draw_icon(ui, icon + 1, x, origin.y, s, st.ready ? 0u : uint32_t{kUiSoftPulse}, clip.x, clip.y);
  }
  draw_name(ui, vs_build_name(fe, ui, st.top + st.cursor), vs_value_pair(ui, 0x1FFBC4, seat), 3, s);
}

void vs_draw_build_tag(FrontEnd& fe, Ui& ui, int32_t seat, float s) {
  const VsSeat& st = fe.lobby.seat[seat];
  const int32_t item = st.top + st.cursor;
  const int32_t tag = vs_item_tag(fe, item);
  if (tag >= 0) {
    SpriteSlot slot = vs_row_slot(ui, tag);
    const VsPair at = vs_value_pair(ui, 0x1FFBE4, seat);
    slot.x = at.x;
    slot.y = at.y;
    vs_draw_row(ui, slot, 1, s, 4, 0, false);
  }
  draw_name(ui, vs_build_name(fe, ui, item), vs_value_pair(ui, 0x1FFC04, seat), 6, s);
}

// Gives each seat at most one kind of pick and sets the other to -1: item 4 is stored build 1
// without a preset, item 1 is a preset without a stored build. Seats that did not join are written
// too.
void vs_store_picks(FrontEnd& fe, Ui& ui) {
  VsLobby& l = fe.lobby;
  for (int32_t i = 0; i < kVsSeats; ++i) {
    const int32_t h = l.seat[i].top + l.seat[i].cursor;
    l.save_index[i] = h >= kPresets && vs_item_save(fe, h) ? h - kPresets : -1;
    l.preset[i] = h < kPresets ? vs_preset_index(ui, h) : -1;
  }
}

void vs_build_pick_open(FrontEnd& fe, Ui& ui) {
  VsLobby& l = fe.lobby;
  // Has to come first, because the notice test below and the seats' item numbers depend on the
  // fresh list.
  vs_list_saves(l.saves, fe.save_store);
  for (VsSeat& s : l.seat) {
    s.ready = false;
    s.cursor = s.top = s.target_top = s.scroll = 0;
    s.scroll_time = 0;
    s.notice = false;
    s.notice_time = 0;
  }
  // With top at 0 the first stored build is item 3, just right of the window, so this is the test
  // run_slide makes after a scroll.
  const bool first_bad = !l.saves.empty() && !l.saves.front().ok;
  for (int32_t i = 0; i < kVsSeats; ++i)
    if (l.joined[i] && first_bad) l.seat[i].notice = true;
  if (ui.fade_state == 2) ui.fade_in(vs_half_second(ui));
  vs_set_phase(l, kVsPhasePickIntro);
  vs_build_pick_intro(fe, ui);
}

void vs_build_pick_intro(FrontEnd& fe, Ui& ui) {
  VsLobby& l = fe.lobby;
  const int32_t c = l.ticks;
  vs_draw_header(fe, ui, 1);
  const float f = vs_intro_scale(c);
  vs_draw_slot(ui, 0, f, f, 0, 0, false);
  vs_draw_slot(ui, 3, f, f, 0, 0, false);
  vs_seats_intro(fe, 1, c);
  vs_draw_seat_panels(fe, ui, 1);
  l.ticks += 1;
  if (c >= 89) vs_set_phase(l, kVsPhasePick);
}

void vs_build_pick_update(FrontEnd& fe, Ui& ui) {
  VsLobby& l = fe.lobby;
  vs_draw_header(fe, ui, 1);
  const int32_t c = l.ticks;
  // Counted before the switch, so a step that sets ticks to 0 really starts at 0. The cases use c,
  // the value before the increment.
  l.ticks += 1;
  switch (l.step) {
    case 1:
      step_picking(fe, ui);
      break;
    case 2: {
      vs_draw_question(fe, ui, lobby_builds_question_in(c));
      const int32_t answer = c >= 9 ? vs_question_input(fe, ui) : -1;
      if (answer == 0) {
        l.step = 3;
        l.ticks = 0;
      } else if (answer == 1) {
        ui.fade_out(vs_half_second(ui), 0);
        l.step = 5;
        l.ticks = 0;
      }
      break;
    }
    case 3:
      vs_draw_question(fe, ui, lobby_builds_question_out(c));
      if (c >= 9) {
        // The seats stay ready until the question has closed; otherwise step 1 would find them all
        // ready and ask again at once.
        for (int32_t i = 0; i < kVsSeats; ++i) {
          l.seat[i].ready = false;
          vs_seat_anim_set(l, i, 2, kVsClosing);
        }
        l.step = 1;
        l.ticks = 0;
      }
      break;
    case 4:
      vs_closing_cascade(l, c, false);
      if (c >= 45) vs_set_phase(l, kVsPhaseLineUp);
      break;
    case 5:
      vs_closing_cascade(l, c, true);
      // The fade began with the answer. Both it and the closing must finish before the picks are
      // stored and the next screen opens.
      if (c >= 61 && ui.fade_state == 2) {
        vs_store_picks(fe, ui);
        vs_set_phase(l, kVsPhaseAreaOpen);
      }
      break;
    case 6:
      step_quit_box(fe, ui);
      break;
    default:
      break;
  }
  vs_draw_seat_panels(fe, ui, 1);
}
