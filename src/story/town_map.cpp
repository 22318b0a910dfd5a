/*
 * Lets the player move a marker between the spots of a map and leaves with an exit code for the
 * accepted one. Entry notes only the state the player came from; the first update that has a world
 * sets up the rest, and later updates pass through a fade-in, the live map and a fade-out, tracked
 * in fe.screen.phase. The marker and pop-up are timed by the record's count, which grows by one
 * per update in those three phases, against stored start counts where -1 means not running. Money
 * earned by spinning the marker goes straight into the world's story progress.
 */
#include "src/story/town_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/garage/shop_dealer.h"
#include "src/story/story.h"
#include "src/story/town_hub_internal.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

const std::string kFile = "town_map";
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;
// Phase 0, which has no name here, is the set-up step in town_map_update.
constexpr int32_t kPhaseFadeIn = 1, kPhaseActive = 2, kPhaseFadeOut = 3, kPhaseDone = 4;

// Updates of one slide between spots: eight 60 Hz frames' worth.
int32_t slide_updates(const Ui& ui) { return 8 * ui_frames_per_update(ui.cadence); }

// x and y are the top left corner; the drawing code adds half the image size to reach the centre.
struct SpotSprite {
  int32_t image = -1;
  float x = 0, y = 0;
};

// Sprite k (0 and 1 the highlight, 2 the pop-up) of spot s; image -1 when
// the table is missing.
SpotSprite spot_sprite(Ui& ui, int32_t s, int32_t k) {
  if (!ui_find_table(ui, kFile, "town_map_spot_sprites")) return {};
  std::vector<double> v;
  // Eight spots of three sprites with three values each make 72. Spot 2, sprite 1 starts at 9 * 2
  // + 3 * 1 = 21, so its image, x and y are values 21, 22 and 23.
  ui_table_values(v, ui, kFile, "town_map_spot_sprites", 72);
  const size_t at = static_cast<size_t>(9 * s + 3 * k);
  return {static_cast<int32_t>(v[at]), static_cast<float>(v[at + 1]), static_cast<float>(v[at + 2])};
}

void set_label(Ui& ui, TownMapScreen& r, int32_t s) {
  std::string text;
  // Without the table the label is set to empty text.
  if (ui_find_table(ui, kFile, "town_map_spot_labels")) ui_table_string(text, ui, kFile, "town_map_spot_labels", s);
  ui_ticker_set(ui, r.labels[s], 280, 45, text, 0, 0, 640, 480);
}

void draw_spot(Ui& ui, const TownMapScreen& r, float m) {
  for (int32_t k = 0; k < 2; ++k) {
    const SpotSprite h = spot_sprite(ui, r.spot, k);
    if (h.image < 0) continue;
    const float cx = h.x + static_cast<float>(ui.sprite_width(h.image)) / 2;
    const float cy = h.y + static_cast<float>(ui.sprite_height(h.image)) / 2;
    ui_draw_sprite(ui, h.image, cx, cy, 257, 0xFFFFFFFFu, kUiCentred | kUiSoftPulse, 1);
  }
  const SpotSprite p = spot_sprite(ui, r.spot, 2);
  if (p.image < 0) return;
  // f runs from 0 to 1 over one slide's time, and stays 0 until the map goes live. The pop-up
  // grows with it, travelling from its own corner plus the spot's offset to its resting centre;
  // halfway through, it has half its size and is midway between the two.
  const float f = r.move_start == -1 ? 0.0f : std::min(1.0f, static_cast<float>(r.count - r.move_start) / m);
  std::vector<double> off;
  ui_table_values(off, ui, kFile, "town_map_popup_offsets", 16);
  const float dx = static_cast<float>(off[static_cast<size_t>(2 * r.spot)]);
  const float dy = static_cast<float>(off[static_cast<size_t>(2 * r.spot + 1)]);
  SpriteDraw d;
  ui_sprite_draw(d, ui, p.image);
  d.pos[0] = p.x + f * (static_cast<float>(ui.sprite_width(p.image)) / 2) + (1 - f) * dx;
  d.pos[1] = p.y + f * (static_cast<float>(ui.sprite_height(p.image)) / 2) + (1 - f) * dy;
  d.scale[0] = d.scale[1] = f;
  d.layer = 259;
  d.flags |= kUiCentred;
  ui_submit_sprite(ui, d);
}

// How much of the marker shows: it grows in once the map is live and
// shrinks away after accept, each over one slide's time.
float marker_visibility(const TownMapScreen& r, float m) {
  if (r.marker_start == -1) return 0;
  // Growing in is tested before the accept, so the marker starts to shrink only once a full
  // slide's time has passed since the map went live.
  const float in = static_cast<float>(r.count - r.marker_start);
  if (in < m) return in / m;
  if (r.accept_count == -1) return 1;
  return std::clamp(1 - static_cast<float>(r.count - r.accept_count) / m, 0.0f, 1.0f);
}

void draw_marker(Ui& ui, const TownMapScreen& r, float m) {
  const float w = static_cast<float>(ui.sprite_width(kTownMapMarker));
  const float h = static_cast<float>(ui.sprite_height(kTownMapMarker));
  // t is 0 at the spot being left and 1 at the new one. At rest move_step equals m, so the marker
  // stands exactly on r.spot.
  const float t = static_cast<float>(r.move_step) / m;
  const TownMapPlace& a = town_map_marker_places[r.from_spot];
  const TownMapPlace& b = town_map_marker_places[r.spot];
  float px = std::trunc(w / 2 + (1 - t) * static_cast<float>(a.x) + t * static_cast<float>(b.x));
  float py = std::trunc(h / 2 + (1 - t) * static_cast<float>(a.y) + t * static_cast<float>(b.y));
  // The bob sways 4 pixels each way, with different periods across and down so that the path isn't
  // a plain line. It is off during a slide, when bob_origin is -1.
  if (r.bob_origin != -1) {
    const float n = static_cast<float>(r.count - r.bob_origin);
    const float u = static_cast<float>(ui_frames_per_update(ui.cadence));
    px = std::trunc(px + 4 * std::sin(kTwoPi * n / (100 * u)));
    py = std::trunc(py + 4 * std::sin(kTwoPi * n / (64 * u)));
  }
  const SpotSprite h0 = spot_sprite(ui, r.spot, 0);
  const float cx = h0.x + std::floor(static_cast<float>(ui.sprite_width(h0.image)) / 2);
  const float cy = h0.y + std::floor(static_cast<float>(ui.sprite_height(h0.image)) / 2);
  // While g is below 1 the marker is both smaller and nearer the centre of the spot's first
  // highlight image, so it seems to come out of the spot and go back into it.
  const float g = marker_visibility(r, m);
  SpriteDraw d;
  ui_sprite_draw(d, ui, kTownMapMarker);
  d.pos[0] = std::trunc(g * px + (1 - g) * cx);
  d.pos[1] = std::trunc(g * py + (1 - g) * cy);
  d.scale[0] = d.scale[1] = g;
  d.pivot[0] = 0;
  d.pivot[1] = -h / 4;
  d.angle = -r.spin_last;
  d.layer = 258;
  d.flags |= kUiCentred;
  if (r.move_backward != a.flag) d.flags |= 0x400;  // mirrored
  ui_submit_sprite(ui, d);
}

void draw(FrontEnd& fe, Ui& ui, TownMapScreen& r) {
  const float m = static_cast<float>(slide_updates(ui));
  draw_spot(ui, r, m);
  town_hub::draw_counters(ui, *fe.world, 265);
  screens::draw_table_list(ui, kFile, "town_map_sprites");
  draw_marker(ui, r, m);
  ui.draw_selected_garage_plate(*fe.world, r.plate_start, 85, 258, false);
  ui.draw_ticker(r.labels[r.spot], 0xFF000000u, 263);
}

// Rectangle c holds both highlight images of spot 7 - c.
void build_hits(Ui& ui, TownMapScreen& r) {
  // The rectangles are stored in cursor order, the reverse of spot order, because move_cursor
  // hands them to the menu code indexed by its own cursor.
  for (int32_t c = 0; c < kTownMapSpots; ++c) {
    UiRect out{};
    for (int32_t k = 0; k < 2; ++k) {
      const SpotSprite s = spot_sprite(ui, kTownMapSpots - 1 - c, k);
      UiRect one;
      ui_sprite_rect(one, ui, s.image, s.x, s.y, false);
      if (k == 0) {
        out = one;
      } else {
        out.x0 = std::min(out.x0, one.x0);
        out.y0 = std::min(out.y0, one.y0);
        out.x1 = std::max(out.x1, one.x1);
        out.y1 = std::max(out.y1, one.y1);
      }
    }
    out.image = -1;
    r.hits[c] = out;
  }
}

void move_cursor(Ui& ui, TownMapScreen& r) {
  const int32_t m = slide_updates(ui);
  // A slide must finish before the cursor can move again. When it ends, the bob is timed from the
  // moment the map went live, not from the end of the slide.
  if (r.move_step < m) {
    if (++r.move_step == m) r.bob_origin = r.bob_resume;
    return;
  }
  int c = kTownMapSpots - 1 - r.spot;  // the cursor runs over the spots from 7 down
  // While the marker is held for spinning the pointer gets no rectangles, so dragging across
  // another spot can't select it.
  if (frontend_menu_step_cursor(ui, c, 0, kTownMapSpots, 0x1f, 0, 4, r.grabbed ? nullptr : r.hits) == 0) return;
  ui_play_sound(ui, 0, 24);
  r.bob_origin = -1;
  r.from_spot = r.spot;
  // The spot changes as the slide starts, so the label, highlight and accept already belong to the
  // destination while the marker is under way.
  r.spot = kTownMapSpots - 1 - c;
  r.move_start = r.count;
  r.move_step = 0;
  const int32_t d = r.spot - r.from_spot;
  // Counts a wrap as the single step it looks like: 0 to 7 gives d = 7, backward like 3 to 2,
  // while 7 to 0 gives -7, forward like 3 to 4.
  r.move_backward = d == -1 || d >= 2;
  set_label(ui, r, r.spot);
}

// One full turn, either way, pays 10 money while the day's toy money is
// below 100; the money itself stops at its cap without the sound.
void pay_turn(Ui& ui, StoryProgress& story, TownMapScreen& r) {
  // Turns are paid in tens, so from 0 the tenth turn brings the day's total to 100 and later ones
  // pay nothing.
  if (std::fabs(r.spin_total) <= kTwoPi || story.map_spin_money > 99) return;
  story.map_spin_money += 10;
  // Any angle beyond the full turn is dropped, so the next payment needs a whole new turn.
  r.spin_total = 0;
  const int32_t before = story.money;
  story_add_money(story, 10);
  if (story.money != before) ui_play_sound(ui, 1, 19);
}

void spin(FrontEnd& fe, Ui& ui, TownMapScreen& r) {
  float x = ui.pad.right_x, y = ui.pad.right_y;
  const float w = static_cast<float>(ui.sprite_width(kTownMapMarker));
  const float h = static_cast<float>(ui.sprite_height(kTownMapMarker));
  const float qx = w / 2 + static_cast<float>(town_map_marker_places[r.spot].x);
  const float qy = h / 2 + static_cast<float>(town_map_marker_places[r.spot].y);
  // The marker can be grabbed only when it isn't sliding, and only by a press that begins on it;
  // holding the button and moving onto it does nothing.
  if (ui.pointer.pressed && r.bob_origin != -1) {
    const float half = 0.6f * h + 8;
    r.grabbed = ui.pointer.over_rect(UiRect{qx - half, qy - half, qx + half, qy + half, -1});
  }
  if (!ui.pointer.held) {
    // The stick takes priority: the pointer's offset from the marker's centre stands in for it
    // only while the stick is at rest.
    r.grabbed = 0;
  } else if (x == 0 && y == 0 && r.grabbed) {
    x = ui.pointer.x - qx;
    y = ui.pointer.y - qy;
    if (x * x + y * y < 9) {
      // Within 3 pixels of the centre a spin under way keeps its last angle, while one not yet
      // begun falls through and waits.
      if (r.spinning) return;  // too near the centre to read an angle
      x = y = 0;
    }
  }
  if (x == 0 && y == 0) {
    r.spinning = 0;
    r.spin_last = r.spin_origin = 0;
    return;
  }
  const float a = std::atan2(y, x);
  // The first reading only sets the reference angle, so the marker doesn't jump to where the stick
  // or pointer happens to be.
  if (!r.spinning) {
    r.spinning = 1;
    r.spin_origin = a;
    r.spin_last = r.spin_total = 0;
    return;
  }
  const float d = r.spin_origin - a;
  float delta = d - r.spin_last;
  r.spin_last = d;
  // atan2 jumps by a full turn where its range ends, so the step is brought back within half a
  // turn. With origin 0, going from 3.1 to -3.1 gives a delta of 6.2, corrected to about -0.08;
  // uncorrected, it would count as nearly a whole turn.
  if (delta > kPi)
    delta -= kTwoPi;
  else if (delta < -kPi)
    delta += kTwoPi;
  r.spin_total += delta;
  pay_turn(ui, fe.world->story, r);
}

void leave_with_spot(FrontEnd& fe, const TownMapScreen& r) {
  if (r.spot < 5) {
    fe.exit_code = r.spot;
    return;
  }
  // Spots 5 to 7 share exit code 5, so the dealer has to be picked here to tell them apart.
  shop_pick_dealer(fe.dealer, r.spot);
  fe.exit_code = 5;
}

void set_up(FrontEnd& fe, Ui& ui, TownMapScreen& r) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1674, -1);
  ui_timeline_open(ui, r.meter, "level_meter_a");
  r.spot = r.from_spot = town_map_first_spot(r.previous_state, fe.dealer);
  // Marks the slide as already finished; otherwise the marker would count as moving and the cursor
  // would be locked at first.
  r.move_step = slide_updates(ui);
  for (int32_t s = 0; s < kTownMapSpots; ++s) set_label(ui, r, s);
  frontend_play_state_music(fe, ui, 41);
  r.timer = town_hub::half_second(ui);
  ui.fade_in(static_cast<float>(r.timer));
  r.bob_origin = 0;
  fe.screen.phase = kPhaseFadeIn;
}

// The fades count down `timer` with `count` running on; true once it ran out.
bool fade_done(TownMapScreen& r) {
  ++r.count;
  // The test comes before the decrement, so a timer of 2 gives false, false, then true on the
  // third call.
  return r.timer-- <= 0;
}

void interactive(FrontEnd& fe, Ui& ui, TownMapScreen& r) {
  move_cursor(ui, r);
  spin(fe, ui, r);
  draw(fe, ui, r);
  ++r.count;
  // The rectangles are built after the cursor has moved, so the accept below tests the current
  // spot, while move_cursor works with those of the previous update.
  build_hits(ui, r);
  if (r.grabbed) return;
  if (!frontend_menu_accept(ui, &r.hits[kTownMapSpots - 1 - r.spot])) return;
  ui_play_sound(ui, 0, 5);
  r.accept_count = r.count;
  r.timer = town_hub::half_second(ui);
  ui.fade_out(static_cast<float>(r.timer), 0);
  fe.screen.phase = kPhaseFadeOut;
}

}  // namespace

int32_t town_map_first_spot(int32_t previous_state, int32_t dealer) {
  switch (previous_state) {
    case 8:
    case 50:
    case 152:
      return 1;
    case 15:
    case 140:
      return 2;
    case 27:
    case 143:
      return 3;
    case 20:
    case 132:
    case 153:
      return 4;
    case 34:
      // State 34 stands for three spots, and the dealer last picked decides which one the marker
      // starts on.
      return dealer == 0 ? 7 : dealer == 1 ? 6 : 5;
    default:
      return 0;
  }
}

void town_map_enter(FrontEnd& fe, Ui&) { fe.screen.record<TownMapScreen>().previous_state = fe.previous; }

void town_map_update(FrontEnd& fe, Ui& ui) {
  // Without a world nothing runs and the phase stays where it is, so set-up waits until there is
  // one.
  if (!fe.world) return;
  TownMapScreen& r = fe.screen.record<TownMapScreen>();
  ui_timeline_draw(ui, r.meter);
  ui_music_ticker_draw(ui, r.music);
  switch (fe.screen.phase) {
    case 0:
      set_up(fe, ui, r);
      break;
    case kPhaseFadeIn:
      draw(fe, ui, r);
      if (!fade_done(r)) break;
      ui_music_ticker_start(ui, r.music, 0, 419, 23);
      // Starts the marker and the pop-up growing together and gives later slides their bob origin.
      r.bob_resume = r.marker_start = r.move_start = r.count;
      r.plate_start = static_cast<int32_t>(ui.frame_counter);
      fe.screen.phase = kPhaseActive;
      break;
    case kPhaseActive:
      interactive(fe, ui, r);
      break;
    case kPhaseFadeOut:
      draw(fe, ui, r);
      if (!fade_done(r)) break;
      r.music.active = 0;
      leave_with_spot(fe, r);
      fe.screen.phase = kPhaseDone;
      break;
    default:
      // Once done, the map is still drawn but count stands still, so the final picture holds until
      // the state is left.
      draw(fe, ui, r);
      break;
  }
}

void town_map_leave(FrontEnd&, Ui& ui) { town_hub::leave_screen(ui); }
