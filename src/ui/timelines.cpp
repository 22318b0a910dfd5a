/*
 * Reads timeline forms into frames of placements and plays them as looping sprites. A player
 * borrows a Timeline from the Ui's cache, so that entry must outlive it. When a frame begins,
 * ui_timeline_draw has ui_timeline_step write its placements into the player's slots, and then it
 * submits the slots on every call. Slots last until the loop restarts, so a part that a frame does
 * not place keeps its previous look.
 */
#include "src/ui/timelines.h"

#include <algorithm>
#include <cmath>

#include "framework/lsexp/sexp.h"
#include "src/ui/layouts.h"
#include "src/ui/timelines_internal.h"
#include "src/ui/ui_kit.h"

using lsexp::SexpRef;

namespace {

// The default stands in for an absent node only; text that is no number reads as 0. Base 0 makes
// 0x10 read as 16 and 010 as 8.
int32_t int_of(SexpRef v, int32_t missing) {
  return lsexp::sexp_is_valid(v) ? static_cast<int32_t>(lsexp::sexp_base0_int(lsexp::sexp_text(v)).value) : missing;
}

// A number, or 0 when it is missing, a string or not wholly a number.
float number_of(SexpRef v) {
  if (!lsexp::sexp_is_valid(v) || lsexp::sexp_kind(v) != lsexp::SEXP_ATOM) return 0;
  bool whole = false;
  double d = layout_read_number(lsexp::sexp_text(v), &whole);
  return whole ? static_cast<float>(d) : 0.0f;
}

// Writes all n outputs, which read_place needs because its matrix array starts uninitialised.
void numbers_of(SexpRef list, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = number_of(lsexp::sexp_arg(list, static_cast<uint32_t>(i)));
}

// A missing matrix reads as four zeros, not as identity, so the step gives such a part scale 0.
TimelinePlacement read_place(SexpRef e) {
  TimelinePlacement p;
  p.depth = int_of(lsexp::sexp_find_arg(e, "depth", 0), 0);
  p.move = int_of(lsexp::sexp_find_arg(e, "move", 0), 0);
  float m[4];
  numbers_of(lsexp::sexp_find(e, "matrix"), m, 4);
  p.a = m[0];
  p.b = m[1];
  p.c = m[2];
  p.d = m[3];
  numbers_of(lsexp::sexp_find(e, "color"), p.colour, 4);
  p.x = number_of(lsexp::sexp_find_arg(e, "x", 0));
  p.y = number_of(lsexp::sexp_find_arg(e, "y", 0));
  return p;
}

}  // namespace

Timeline read_timeline(SexpRef form) {
  Timeline t;
  for (SexpRef sub = lsexp::sexp_arg(form, 0); lsexp::sexp_is_valid(sub); sub = lsexp::sexp_next(sub)) {
    SexpRef head = lsexp::sexp_head(sub);
    if (lsexp::sexp_atom_is(head, "fps")) {
      t.fps = int_of(lsexp::sexp_arg(sub, 0), 60);
    } else if (lsexp::sexp_atom_is(head, "parts")) {
      for (SexpRef p = lsexp::sexp_arg(sub, 0); lsexp::sexp_is_valid(p); p = lsexp::sexp_next(p)) {
        if (!lsexp::sexp_is_list(p)) continue;
        // Both vectors grow together, so one index names the same part in each.
        t.sprites.push_back(int_of(lsexp::sexp_find_arg(p, "sprite", 0), -1));
        t.depths.push_back(int_of(lsexp::sexp_find_arg(p, "depth", 0), 0));
      }
    } else if (lsexp::sexp_atom_is(head, "frame")) {
      TimelineFrame f;
      for (SexpRef e = lsexp::sexp_arg(sub, 0); lsexp::sexp_is_valid(e); e = lsexp::sexp_next(e)) {
        if (!lsexp::sexp_is_list(e)) continue;
        // Counted before the head is looked at, so a background counts too. ui_timeline_draw sizes
        // the slots from frame 0's count: a background and three places make 4, hence 3 slots.
        ++f.entry_count;
        SexpRef eh = lsexp::sexp_head(e);
        if (lsexp::sexp_atom_is(eh, "background")) {
          f.has_background = true;
          SexpRef v = lsexp::sexp_arg(e, 0);
          f.background = lsexp::sexp_is_valid(v) ? static_cast<uint32_t>(lsexp::sexp_base0_int(lsexp::sexp_text(v)).value) : 0;
        } else if (lsexp::sexp_atom_is(eh, "place")) {
          f.placements.push_back(read_place(e));
        }
      }
      t.frames.push_back(std::move(f));
    }
  }
  return t;
}

namespace {

uint32_t colour_byte(float e) {
  // Truncated; held to a byte, since a cast of a value past it is undefined.
  float v = e * 255.0f;
  // Written as a negation so that NaN also ends here instead of reaching the cast.
  if (!(v > 0)) return 0;
  return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

// A default request, hidden until a placement shows it.
SpriteDraw hidden_slot() {
  SpriteDraw d;
  d.sprite = kUiNoSprite;
  return d;
}

}  // namespace

// Whole division: 24 fps gives 2 calls, and 90 gives 0, raised to 1.
int32_t timeline_frame_calls(int32_t fps) { return fps <= 0 ? 1 : std::max(1, 60 / fps); }

const Timeline* load_timeline(Ui& ui, const std::string& name) {
  auto it = ui.timeline_cache.find(name);
  if (it != ui.timeline_cache.end()) return &it->second;
  lsexp::SexpDocument doc;
  if (!ui_read_packed_file_told(ui, "ui/timelines/" + name + ".sexp", doc)) return nullptr;
  const Timeline* out = nullptr;
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i) {
    SexpRef form = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_atom_is(lsexp::sexp_head(form), "timeline")) continue;
    // Created only once a timeline form is found, so a failed read leaves no entry behind.
    Timeline& t = ui.timeline_cache[name];
    t = read_timeline(form);  // the last form read is kept
    out = &t;
  }
  return out;
}

void ui_timeline_open(Ui& ui, TimelinePlayer& p, const std::string& name) {
  p = TimelinePlayer{};
  p.timeline = load_timeline(ui, name);
  p.loaded = p.timeline != nullptr;
}

void ui_timeline_step(Ui& ui, TimelinePlayer& p, const TimelineFrame& frame) {
  if (frame.has_background) ui.backdrop_colour = frame.background;
  const Timeline& t = *p.timeline;
  for (const TimelinePlacement& pl : frame.placements) {
    // The first part with this depth wins; a placement whose depth no part has is skipped.
    auto part = std::find(t.depths.begin(), t.depths.end(), pl.depth);
    if (part == t.depths.end()) continue;
    const size_t i = static_cast<size_t>(part - t.depths.begin());
    if (i >= p.slots.size()) continue;
    SpriteDraw& s = p.slots[i];
    // Splits the matrix into a turn and two lengths: a=0, b=2, c=-2, d=0 gives a quarter turn and
    // scales of 2 and 2.
    const float angle = std::atan2(pl.b, pl.a);
    const float sx = std::sqrt(pl.a * pl.a + pl.b * pl.b), sy = std::sqrt(pl.c * pl.c + pl.d * pl.d);
    // Slot depths start at 0, so a part of nonzero depth is fully set up the first time it is
    // placed. After that, move 1 at position 0, 0 keeps image, position and layer, and only resets
    // scale and angle.
    if (pl.x != 0 || pl.y != 0 || pl.move != 1 || p.slot_depths[i] != t.depths[i]) {
      p.slot_depths[i] = t.depths[i];
      SpriteDraw base;
      ui_sprite_draw(base, ui, t.sprites[i]);
      s.sprite = base.sprite;
      std::copy(base.src, base.src + 4, s.src);
      s.src_size[0] = base.src_size[0];
      s.src_size[1] = base.src_size[1];
      s.pos[0] = pl.x;
      s.pos[1] = pl.y;
      s.scale[0] = sx;
      s.scale[1] = sy;
      s.layer = static_cast<uint32_t>(t.depths[i] + 260);
      s.opacity = 1;
      s.angle = angle;
    } else {
      s.scale[0] = s.scale[1] = 1;
      s.angle = 0;
    }
    s.colour = colour_byte(pl.colour[0]) << 24 | colour_byte(pl.colour[1]) << 16 | colour_byte(pl.colour[2]) << 8 |
               colour_byte(pl.colour[3]);
  }
}

void ui_timeline_draw(Ui& ui, TimelinePlayer& p) {
  if (!p.loaded) return;
  const Timeline& t = *p.timeline;
  const auto frame_count = static_cast<int32_t>(t.frames.size());
  if (p.phase == 0) {
    int32_t first = t.frames.empty() ? 0 : t.frames[0].entry_count;
    size_t s = first < 2 ? 0 : static_cast<size_t>(first - 1);
    p.slot_depths.assign(s, 0);
    p.slots.assign(s, hidden_slot());
    p.tick_count = 0;
    p.phase = 1;
    p.frame_index = 0;
    // This call counts no tick, so the next one steps frame 0 again. At 30 fps frame 0 shows for 3
    // calls and later frames for 2.
    if (frame_count > 0) ui_timeline_step(ui, p, t.frames[0]);
  } else {
    if (p.tick_count == 0 && p.frame_index < frame_count)
      ui_timeline_step(ui, p, t.frames[static_cast<size_t>(p.frame_index)]);
    if (++p.tick_count >= timeline_frame_calls(t.fps)) {
      p.tick_count = 0;
      if (++p.frame_index >= frame_count) {
        // The slots are still drawn below; the next call rebuilds them from frame 0.
        p.phase = 0;
        p.frame_index = 0;
      }
    }
  }
  for (SpriteDraw d : p.slots) {
    d.flags |= kUiCentreBySource | kUiCentred;
    ui_submit_sprite(ui, d);
  }
}
