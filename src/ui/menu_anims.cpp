/*
 * Turns frame counts into sprite positions, scales and angles for menu effects and submits the
 * sprites. The UiAnim and UiSlide records belong to the caller: an init call readies one, and the
 * draw calls work out the age of the effect from frame_counter and its start frame. The ring keeps
 * no record here; ring_step moves the caller's cursor, and ui_draw_item_ring draws the turn from
 * the old and new index.
 */
#include "src/ui/menu_anims.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/fs.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/ui/ui_kit.h"

namespace {

constexpr float kEighth = 0.78539816339744831f;  // pi / 4
constexpr float kPi = 3.14159265358979323846f;
constexpr float kRingX = 262, kRingY = 139;
constexpr float kRingPivotX = 159.5f, kRingPivotY = 80.5f;

}  // namespace

void ui_draw_sprite(Ui& ui, int32_t image, float x, float y, uint32_t layer, uint32_t colour, uint32_t flags,
                    float opacity) {
  if (image < 0) return;
  SpriteDraw d;
  ui_sprite_draw(d, ui, image);
  d.pos[0] = x;
  d.pos[1] = y;
  d.layer = layer;
  d.colour = colour;
  d.flags |= flags;
  d.opacity = opacity;
  ui_submit_sprite(ui, d);
}

// Frame 0 and earlier give scale 0, frame b and later full size. Neither division can be by zero:
// the first is reached only with a above 1, the second only with b above a.
UiScale ui_scale_envelope(int32_t a, int32_t b, int32_t t, float target_x, float target_y) {
  if (t < 1) return {0, 0};
  const float ft = static_cast<float>(t);
  if (t < a) return {target_x * ft / static_cast<float>(a), target_y};
  if (t < b) {
    const float l = static_cast<float>(b - a), k = ft - l;
    return {target_x - (target_x - 1) * k / l, target_y + (1 - target_y) * k / l};
  }
  return {1, 1};
}

UiScale ui_pop_in(int32_t a, int32_t b, int32_t t) {
  if (t < 1) return {0, 0};
  const float ft = static_cast<float>(t);
  if (t < a) return {1.2f * ft / static_cast<float>(a), 0.05f};
  if (t < b) {
    const float l = static_cast<float>(b - a), k = ft - l;
    return {1.2f - 0.2f * k / l, 0.05f + 0.95f * k / l};
  }
  return {1, 1};
}

void ui_anim_init(UiAnim& anim, int32_t image, int32_t grow_frames, int32_t end_frames) {
  anim.start_frame = -1;
  anim.image = image;
  anim.grow_frames = grow_frames;
  anim.end_frames = end_frames;
}

// Stamps the current frame, so a draw in this same frame has age 0 and scale 0. Image and phase
// lengths stay as ui_anim_init set them.
void Ui::anim_start(UiAnim& anim, float sx, float sy, bool slide, int32_t from_x, int32_t from_y) {
  anim.start_frame = static_cast<int32_t>(frame_counter);
  anim.scale_x = sx;
  anim.scale_y = sy;
  anim.slide = slide;
  anim.from_x = from_x;
  anim.from_y = from_y;
}

bool Ui::draw_anim(UiAnim& anim, float x, float y, uint32_t layer) {
  // Subtracted as unsigned, so the age stays right when frame_counter wraps.
  const int32_t n = static_cast<int32_t>(frame_counter - static_cast<uint32_t>(anim.start_frame));
  const int32_t c = std::min(n, anim.end_frames), g = anim.grow_frames, l = anim.end_frames - g;
  UiScale s{1, 1};
  if (c <= 0)
    s = {0, 0};
  else if (c < g)
    s = {static_cast<float>(c) / static_cast<float>(g), 0.05f};
  else if (n < anim.end_frames)
    s = {1, 0.05f + 0.95f * static_cast<float>(c - l) / static_cast<float>(l)};
  float px = x, py = y;
  if (anim.slide) {
    // The slide waits at the from point until grow_frames, then uses the remaining frames: with
    // grow 8 and end 16, frame 12 gives f = 0.5, so a slide from 100 to 200 is at 150.
    float f = l > 0 ? static_cast<float>(c - g) / static_cast<float>(l) : 1.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    px = std::trunc(f * x + (1 - f) * static_cast<float>(anim.from_x));
    py = std::trunc(f * y + (1 - f) * static_cast<float>(anim.from_y));
  }
  if (anim.image >= 0) {
    SpriteDraw d;
    ui_sprite_draw(d, *this, anim.image);
    d.pos[0] = px;
    d.pos[1] = py;
    d.layer = layer;
    d.flags |= kUiCentred;
    d.scale[0] = s.x * anim.scale_x;
    d.scale[1] = s.y * anim.scale_y;
    ui_submit_sprite(*this, d);
  }
  return n < anim.end_frames;
}

void ui_slide_init(UiSlide& slide, int32_t count, const int32_t* start_xs) {
  slide.start_frame = -1;
  for (int32_t i = 0; i < std::min(count, 10); ++i) slide.x[i] = start_xs[i];
}

// Each call moves the stored positions, so call it once a frame. Item 0 sets the step for the
// whole row: 80 pixels over 8 frames give 80 / 8, then 70 / 7 and so on, and the last step covers
// what integer division left over.
void Ui::draw_slide_in(UiSlide& slide, int32_t count, int32_t frames, uint32_t layer, float y,
                       const int32_t* target_xs, const int32_t* item_images) {
  if (slide.start_frame == -1) return;
  const int32_t e = static_cast<int32_t>(frame_counter - static_cast<uint32_t>(slide.start_frame));
  const int64_t left = static_cast<int64_t>(frames) - e;
  int64_t step = 0;
  if (left != 0) {
    step = (static_cast<int64_t>(target_xs[0]) - slide.x[0]) / left;
    if (e == 1) ui_play_sound(*this, 0, 44);
  }
  for (int32_t i = 0; i < std::min(count, 10); ++i) {
    int64_t x = slide.x[i] + step;
    // The clamp follows the direction of travel, so an item nearer its target than item 0 stops
    // there.
    x = step >= 0 ? std::min<int64_t>(x, target_xs[i]) : std::max<int64_t>(x, target_xs[i]);
    slide.x[i] = static_cast<int32_t>(x);
    ui_draw_sprite(*this, item_images[i], static_cast<float>(x), y, layer, 0xFFFFFFFFu, 0, 1);
  }
}

void ui_draw_item_ring(Ui& ui, const int32_t* images, int32_t count, int32_t current, int32_t previous,
                       int32_t frames_left) {
  // Indices are taken modulo count: an empty ring has nothing to draw.
  if (count < 1) return;
  // Stepping over the end of the list counts as one step: with 5 items, going from 4 to 0 gives 1,
  // not -4.
  int32_t d = current - previous;
  if (current == 0 && previous == count - 1)
    d = 1;
  else if (current == count - 1 && previous == 0)
    d = -1;
  // With 8 frames left the ring is one eighth off, with 4 half of that, and at 0 the current item
  // rests at angle 0.
  const float g = static_cast<float>(frames_left) * static_cast<float>(d) * kEighth / 8.0f;
  for (int32_t k = -1; k <= 6; ++k) {
    // C++ keeps the sign in %, so count is added: -1 % 3 is -1 and becomes 2. With fewer than
    // eight items the places repeat them.
    const int32_t index = ((current + k) % count + count) % count;
    const int32_t image = images[index];
    if (image < 0) continue;
    SpriteDraw s;
    ui_sprite_draw(s, ui, image);
    s.pos[0] = kRingX;
    s.pos[1] = kRingY;
    s.pivot[0] = kRingPivotX;
    s.pivot[1] = kRingPivotY;
    s.angle = static_cast<float>(k) * kEighth + g;
    s.layer = 3;
    ui_submit_sprite(ui, s);
  }
}

// Gives the distance from the current item in eighths, -4 to 4, or -99 for no hit. One image's
// rectangle stands for every item.
int32_t Ui::ring_pick(int32_t image) const {
  if (!pointer.visible || pointer.y > 304) return -99;
  UiRect r;
  ui_sprite_rect(r, *this, image, kRingX, kRingY, false);
  const float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
  const float cx = mx + kRingPivotX, cy = my + kRingPivotY;
  const float dx = pointer.x - cx, dy = pointer.y - cy;
  // The difference of two atan2 results can exceed half a turn; the next lines bring it back, so
  // that 5.67 becomes -0.61 and rounds to -1 eighth.
  float angle = std::atan2(dy, dx) - std::atan2(my - cy, mx - cx);
  if (angle > kPi) angle -= 2 * kPi;
  if (angle < -kPi) angle += 2 * kPi;
  const float e = std::round(angle / kEighth);
  // The pointer turned back by e eighths must lie on the item.
  const float back = -e * kEighth, cs = std::cos(back), sn = std::sin(back);
  const float px = cx + cs * dx - sn * dy, py = cy + sn * dx + cs * dy;
  if (px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1) return static_cast<int32_t>(e);
  return -99;
}

// A press goes before the wheel. Just the side of the picked item counts, so one three eighths
// away still turns the ring by a single step.
int32_t Ui::ring_step(int32_t& cursor, int32_t count, int32_t image) {
  int32_t turn = 0;
  if (pointer.pressed) {
    const int32_t pick = ring_pick(image);
    if (pick != -99 && pick != 0) turn = pick > 0 ? 1 : -1;
  }
  if (turn == 0) {
    if (pointer.wheel == 0) return 0;
    turn = pointer.wheel < 0 ? 1 : -1;
  }
  if (count < 2) return 0;
  cursor = ((cursor + turn) % count + count) % count;
  // The press is used up, so later checks in this tick do not act on it too.
  pointer.pressed = 0;
  blink_base = frame_counter;
  return turn;
}

void ui_draw_slot_scaled(Ui& ui, const SpriteSlot& slot, float sx, float sy) {
  if (slot.sprite < 0) return;
  SpriteDraw d;
  ui_sprite_draw(d, ui, slot.sprite);
  d.pos[0] = slot.x;
  d.pos[1] = slot.y;
  d.scale[0] = sx;
  d.scale[1] = sy;
  d.layer = static_cast<uint32_t>(slot.blend);
  d.colour = slot.color;
  d.opacity = slot.z;
  d.flags |= slot.flags;
  ui_submit_sprite(ui, d);
}

// Shifts the slot itself to keep its centre in place: at width 100 and sx 0.5, x moves by 25. Pass
// a fresh slot each time, as a second call would add the shift again.
void Ui::draw_slot_centred(SpriteSlot& slot, float sx, float sy) {
  slot.x += static_cast<float>(sprite_width(slot.sprite)) * 0.5f * (1 - sx);
  slot.y += static_cast<float>(sprite_height(slot.sprite)) * 0.5f * (1 - sy);
  ui_draw_slot_scaled(*this, slot, sx, sy);
}

void ui_table_slot(SpriteSlot& out, Ui& ui, const std::string& file, const std::string& table, int32_t n) {
  out = SpriteSlot{};
  const LayoutTable* t = ui_find_table(ui, file, table);
  if (t && n >= 0 && static_cast<size_t>(n) < t->sprite_slots.size()) out = t->sprite_slots[static_cast<size_t>(n)];
}

bool ui_talk_start(Ui& ui, TalkScript& script, TalkRunner& runner, const std::string& name) {
  if (name.empty()) return false;
  std::string error;
  if (!talk_load_script(script, ui.font, ui.data_folder, name, error)) {
    platform_report("script " + name + ": " + error);
    return false;
  }
  // Reset after the load has succeeded: a script that fails to load leaves the runner as it was.
  runner = TalkRunner{};
  talk_runner_start(runner, 0x80000002u, ui.frame_counter + 1);
  return true;
}

void ui_talk_step(Ui& ui, TalkView& view, const TalkScript& script, TalkRunner& runner) {
  view.update_count = static_cast<int32_t>(ui.frame_counter - ui.blink_base);
  view.cadence = ui.cadence;
  const uint8_t input[2] = {0, 0};
  std::vector<int> cues;
  talk_runner_step(runner, script, view, input, ui.sprites, cues);
  for (int cue : cues) ui_play_sound(ui, 0, cue);
}
