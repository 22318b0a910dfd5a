// The machine details screen (state 36): the machine that the opening screen
// stored in the front end, its figures and its weapons on two pages, and the
// machine turning on the stand.
#include <algorithm>
#include <cmath>

#include "src/frontend/frontend.h"
#include "src/garage/garage_screens.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/world/world.h"

namespace {

constexpr const char* kDetailsFile = "spec_vantoor";
constexpr uint32_t kLightGrey = 0xFFF0F0F0u;
constexpr uint32_t kRed = 0xFFFF6060u;
constexpr uint32_t kStepPages = 0x1 | 0x4 | 0x10;  // horizontal, wrap, left stick
// Indexed by body class 0..5; garage_spec_draw checks the range before it reads here.
constexpr int32_t kEmblems[6] = {2534, 2535, 2532, 2536, 2537, 2533};

// The slots of spec_sprites from slot n to the first negative sprite; slot 3
// and the group heads 6 and 10 stand at their own places.
void draw_spec_sprites(Ui& ui, int32_t n) {
  const LayoutTable* t = ui_find_table(ui, kDetailsFile, "spec_sprites");
  if (!t || n < 0) return;
  for (size_t i = static_cast<size_t>(n); i < t->sprite_slots.size() && t->sprite_slots[i].sprite >= 0; ++i) {
    // Works on a copy, as the moved places below must not be written back to the shared layout
    // table.
    SpriteSlot slot = t->sprite_slots[i];
    if (i == 3) slot.x = 51, slot.y = 104;
    if (i == 6 || i == 10) slot.x = 76, slot.y = 184;
    ui.draw_sprite_entry(slot);
  }
}

// draw_glyphs is given the code less 257, so callers can use the same code numbers as for sprites
// and figures: 260 becomes 3.
void draw_name(Ui& ui, const PartName& name, float x, float y, uint32_t colour, int32_t code, int32_t cell, int32_t n) {
  GlyphText text;
  ui_glyphs_from_array(text, name.glyphs.data(), static_cast<int32_t>(name.glyphs.size()));
  ui.draw_glyphs(text, x, y, code - 257, cell, cell, colour, n, 0);
}

// Hands over nine entries, so codes must point to at least that many.
void draw_codes(Ui& ui, const int16_t* codes, float x, float y) {
  GlyphText text;
  ui_glyphs_from_array(text, codes, 9);
  ui.draw_glyphs(text, x, y, 260 - 257, 16, 16, kLightGrey, 9, 0);
}

void draw_figures(FrontEnd& fe, Ui& ui) {
  draw_spec_sprites(ui, 10);
  SpecFigures f;
  garage_spec_figures(fe.parts, fe.spec_build, f);
  struct Row {
    float y;
    int32_t digits, decimals;
    uint32_t flags;
  };
  // Row i shows values[i] from garage_spec_figures, so the order here and the order of the
  // out.values lines there must change together. The rows stand 24 apart.
  const Row rows[8] = {{193, 6, 0, 72}, {217, 3, 3, 104}, {241, 3, 3, 104}, {265, 3, 3, 104},
                       {289, 3, 1, 72}, {313, 3, 3, 104}, {337, 3, 3, 104}, {361, 6, 0, 104}};
  for (int i = 0; i < 8; ++i) {
    const double v = f.values[i];
    ui_draw_number(ui, rows[i].flags, static_cast<int64_t>(v), static_cast<float>(v), 335, rows[i].y, 260, kLightGrey,
                   rows[i].digits, rows[i].decimals, 1, 0);
  }
}

void draw_weapons(FrontEnd& fe, Ui& ui) {
  draw_spec_sprites(ui, 6);
  const BuildRow& b = fe.spec_build;
  const int32_t ids[4] = {b.arm_a, b.arm_b, b.back_a, b.back_b};
  const float ys[4] = {213, 261, 309, 357};
  for (int i = 0; i < 4; ++i) {
    // The two arm ids are looked up as weapon kind 2 and the two back ids as kind 3. A null row
    // puts the red text in that place.
    const PartsCatalog::WeaponRow* w = fe.parts.weapon(i < 2 ? 2 : 3, ids[i]);
    if (w) {
      draw_name(ui, w->name, 145, ys[i], kLightGrey, 264, 18, 50);
    } else {
      GlyphText text;
      ui_text_to_glyphs(text, ui, "Ｎｏｔ　Ｅｑｕｉｐ");
      ui.draw_glyphs(text, 145, ys[i], 264 - 257, 18, 18, kRed, 50, 0);
    }
  }
}

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// Works out the eight figures of a build. Speed and jump start as square roots of a weight ratio,
// are scaled by leg tune, cut down when the machine is overloaded, and only then multiplied by the
// leg's own speed and jump. A missing leg therefore gives zero for both, which the limits at the
// end raise to their lowest values.
void garage_spec_figures(const PartsCatalog& cat, const BuildRow& b, SpecFigures& out) {
  const PartsCatalog::LegRow* L = b.leg >= 0 ? cat.leg(b.leg) : nullptr;
  const PartsCatalog::BodyRow* B = b.body >= 0 ? cat.body(b.body) : nullptr;
  const PartsCatalog::BodyRow* B_0 = cat.body(0);
  const PartsCatalog::LegRow* L_0 = cat.leg(0);
  const double W = cat.build_weight(b);
  const double C = L ? L->capacity.at(b.leg_tune) : 0;
  // The untuned weight of this same body and leg, used for speed; it is 0 unless both are there.
  // Jump is measured against R instead, the weight of body 0 and leg 0, so a heavier frame costs
  // jump but not speed.
  const double B0 = B && L ? B->weight.at(0) + L->weight.at(0) : 0;
  const double R = B_0 && L_0 ? B_0->weight.at(0) + L_0->weight.at(0) : 0;
  // Tune -99 gives 1.1, 0 gives 1 and 99 gives 0.9.
  const double f = b.leg_tune / -99.0 * 0.1 + 1;
  double S = 1, J = 1;
  // A build that weighs nothing would divide by zero, so it keeps the factors at 1.
  if (W != 0) {
    S = std::sqrt(B0 / W) * f;
    J = f * std::sqrt(R / W);
    if (W > C) {
      // The penalty is steep: capacity 90 under weight 100 leaves 0.9 to the tenth power, about
      // 0.35 of speed and jump.
      const double over = std::pow(C / W, 10);
      S *= over;
      J *= over;
    }
  }
  S *= L ? L->speed.at(b.leg_tune) : 0;
  J *= L ? L->jump.at(b.leg_tune) : 0;
  int64_t camo = 0;
  // Negative ids are empty places. The frames of the options found are added up, so the same
  // option fitted twice counts twice.
  for (int32_t o : b.options)
    if (const PartsCatalog::OptionRow* row = o >= 0 ? cat.option(o) : nullptr) camo += row->camo_frames;
  out.values[0] = cat.build_durability(b);
  // Half of the next figure, with limits halved as well, so the two stay in step: S = 300 gives
  // 150 and 300, and S = 5 gives 10 and 20.
  out.values[1] = clamp(S * 0.5, 10, 1000);
  out.values[2] = clamp(S, 20, 2000);
  out.values[3] = clamp(J, 2.5, 100);
  // Frames are divided by 60, so 90 is shown as 1.5.
  out.values[4] = static_cast<double>(camo) / 60.0;
  out.values[5] = W / 100;
  out.values[6] = C / 100;
  out.values[7] = B ? std::trunc(B->sockets.at(b.body_tune)) : 0;
}

// Maps the screen this one was opened from to the exit code that update hands to the front end. A
// number without a case of its own, in or out of the range, gives 2.
int32_t garage_spec_exit_code(int32_t c) {
  if (c < 4 || c > 43) return 2;
  switch (c) {
    case 14:
      return 0;
    case 4:
      return 1;
    case 15:
      return 3;
    case 43:
      return 4;
    default:
      return 2;
  }
}

// Page 0 has its own table and any other page uses the second one. Only the first string is used;
// a missing or empty table gives an empty string.
std::string garage_spec_help_text(Ui& ui, int32_t page) {
  const LayoutTable* t = ui_find_table(ui, kDetailsFile, page == 0 ? "spec_vantoor_help" : "spec_vantoor_help_page2");
  return t && !t->strings.empty() ? t->strings.front() : std::string();
}

void garage_spec_draw(FrontEnd& fe, Ui& ui, MachineSpecScreen& m) {
  if (fe.world) {
    ui_draw_day_counter(ui, *fe.world, 264);
    ui_draw_money_counter(ui, *fe.world, 264);
  }
  draw_spec_sprites(ui, 0);
  draw_codes(ui, fe.spec_name, 167, 133);
  // A first code of -1 means that no chip name was stored, and the name then comes from the
  // catalog row of the build's chip, if it has one.
  if (fe.spec_chip_name[0] != -1) {
    draw_codes(ui, fe.spec_chip_name, 167, 161);
  } else if (const PartsCatalog::ChipRow* chip =
                 fe.spec_build.chip >= 0 ? fe.parts.chip(fe.spec_build.chip) : nullptr) {
    draw_name(ui, chip->name, 167, 161, kLightGrey, 260, 16, 9);
  }
  if (const PartsCatalog::BodyRow* body = fe.spec_build.body >= 0 ? fe.parts.body(fe.spec_build.body) : nullptr) {
    // Only the low byte counts. A class of -1 becomes 255 here and so fails the test below instead
    // of indexing before the emblems.
    const int32_t c = body->body_class & 0xFF;
    if (c <= 5) ui_draw_sprite(ui, kEmblems[c], 308, 117, 259, 0xFFFFFFFFu, 0, 1);
  }
  ui.draw_ticker(m.help[m.page], kLightGrey, 263);
  garage_stand_draw(ui, fe.stand);
  ui_draw_framed_icon(ui, 281, 380, 258, 3134, 19);
  ui_timeline_draw(ui, m.timeline);
  ui_music_ticker_draw(ui, m.music);
  if (m.page == 1) {
    draw_weapons(fe, ui);
  } else {
    draw_figures(fe, ui);
  }
}

// The previous screen is kept in the record because the exit code is worked out from it much
// later, at the end of the fade out.
void garage_spec_vantoor_enter(FrontEnd& fe, Ui&) { fe.screen.record<MachineSpecScreen>().came_from = fe.previous; }

// Runs the screen by phase: 0 sets up, 1 waits for the fade in, 2 takes input, 3 waits for the
// fade out and sets the exit code, and 4 only goes on drawing, so the exit code is set once.
void garage_spec_vantoor_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  MachineSpecScreen& m = s.record<MachineSpecScreen>();
  // Skipped in phase 0, where the stand's layout is still to be loaded.
  if (s.phase != 0) garage_stand_update(ui, fe.stand);
  const int32_t half = static_cast<int32_t>(ui.cadence * 0.5);
  switch (s.phase) {
    case 0:
      ui.use_texture_set(1680, -1);
      ui.use_texture_set(1670, -1);
      ui.use_texture_set(1682, -1);
      ui_timeline_open(ui, m.timeline, "level_meter_a");
      ui_ticker_set_text(ui, m.help[0], garage_spec_help_text(ui, 0));
      ui_ticker_set_text(ui, m.help[1], garage_spec_help_text(ui, 1));
      // Must come before the next two steps: loading a layout sets its own drag_rect and clears
      // the changed flag that garage_stand_show raises.
      garage_stand_load_layout(ui, fe.stand, kStandSpec);
      fe.stand.drag_rect = UiRect{400, 140, 640, 420, -1};
      garage_stand_show(fe.stand, fe.spec_build);
      m.page = 0;
      frontend_play_state_music(fe, ui, fe.current);
      m.countdown = half;
      ui.fade_in(static_cast<float>(half));
      s.phase = 1;
      break;
    case 1:
      garage_spec_draw(fe, ui, m);
      // The count is tested before it is lowered, so a start of 30 leaves this phase on the 31st
      // update.
      if (m.countdown-- <= 0) {
        ui_music_ticker_start(ui, m.music, 0, 419, 23);
        s.phase = 2;
      }
      break;
    case 2: {
      const int32_t before = m.page;
      const int stepped = frontend_menu_step_cursor(ui, m.page, 0, 2, kStepPages, 0, 9, nullptr);
      // The stand has been updated by now, and a press that began a drag was cleared there.
      // Turning the machine therefore does not also flip the page where the two areas overlap.
      const bool clicked = ui.pointer.pressed && ui.pointer.over_rect(UiRect{32, 180, 608, 400, -1});
      // The wheel counts only when the cursor step returned 0, so that one update does not take
      // both as a page change.
      if (clicked || (stepped == 0 && ui.pointer.wheel != 0)) {
        m.page = 1 - m.page;
        ui_play_sound(ui, 0, 9);
      }
      // Compared with the page from before the step, as either the cursor step or the flip above
      // may have changed it.
      if (m.page != before) ui_ticker_set_text(ui, m.help[m.page], garage_spec_help_text(ui, m.page));
      garage_spec_draw(fe, ui, m);
      if (frontend_menu_cancel(ui)) {
        ui_play_sound(ui, 0, 8);
        m.countdown = half;
        ui.fade_out(static_cast<float>(half), 0);
        s.phase = 3;
      }
      break;
    }
    case 3:
      garage_spec_draw(fe, ui, m);
      if (m.countdown-- <= 0) {
        ui_stop_music(ui);
        fe.exit_code = garage_spec_exit_code(m.came_from);
        s.phase = 4;
      }
      break;
    default:
      garage_spec_draw(fe, ui, m);
      break;
  }
}

void garage_spec_vantoor_leave(FrontEnd& fe, Ui& ui) {
  ui_stop_music(ui);
  // Drops the stand's machine and part but leaves its core assets ready, so the next layout load
  // need not read them again.
  fe.stand.clear();
  ui.backdrop_colour = 0xFF000000u;
}
