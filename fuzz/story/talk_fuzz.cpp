// The talk files reach the readers from the data folder unchecked. The input
// holds, separated by NUL bytes: text/font.sexp, text/fz.sexp, scripts/fz.sexp,
// ui/images.sexp, ui/layouts/portraits.sexp, manifest.sexp and a last part
// encoded as talk text (a missing part leaves that file out). Whatever loads
// is used: the script runs to its end (bounded) in a talk session that draws
// through the layout, the portraits and the skip hint, and every frame's items
// are composited onto a talk canvas with one small picture behind every slot.
// Clean under ASan and UBSan is the test.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/tables_input.h"
#include "src/ui/talk_images.h"
#include "src/ui/talk_layout.h"
#include "src/ui/talk_runner.h"
#include "src/story/talk_session.h"
#include "src/ui/talk_text.h"
#include "src/story/talk_tool.h"

namespace {

const char* const kParts[] = {
    "text/font.sexp", "text/fz.sexp", "scripts/fz.sexp", "ui/images.sexp", "ui/layouts/portraits.sexp",
    "manifest.sexp"};

// A 4 x 4 picture with an alpha ramp, written once.
const std::string& picture() {
  static const std::string path = [] {
    std::string p = fuzz::scratch_dir() + "/pic.png";
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
    if (s == nullptr) std::abort();
    auto* px = static_cast<uint8_t*>(s->pixels);
    for (int i = 0; i < 4 * 4 * 4; ++i) px[i] = static_cast<uint8_t>(i * 16);
    if (IMG_SavePNG(s, p.c_str()) != 0) std::abort();
    SDL_FreeSurface(s);
    return p;
  }();
  return path;
}

FontAtlas fallback_font() {
  FontAtlas f;
  f.atlas_width = f.atlas_height = 180;
  f.left.assign(120, 1);
  f.advance.assign(120, 14);
  for (int i = 0; i < 95; ++i) f.glyph_of[0x20u + static_cast<uint32_t>(i)] = i;
  return f;
}

void composite(TalkCanvas& canvas, std::vector<SpriteItem>& draw) {
  TextureRequests requests;
  for (const SpriteItem& it : draw) {
    if (it.texture_ref >= 0) requests[it.texture_ref] = picture();
  }
  talk_canvas_render(canvas, requests, draw, 0xFF000000u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the tag, the cadence, the row and the inputs.
  const fuzz::TablesInput in = fuzz::split_tables_input(data, size);
  const uint8_t knobs = in.reader;
  const std::string root = fuzz::scratch_dir() + "/data";
  for (size_t i = 0; i < std::size(kParts); ++i) {
    const std::string rel = std::string("data/") + kParts[i];
    std::remove((root + "/" + kParts[i]).c_str());
    if (i < in.files.size()) fuzz::scratch_file(rel, in.files[i]);
  }
  std::string error;
  FontAtlas font;
  if (!talk_load_font_atlas(font, root, error)) font = fallback_font();
  ImageRegistry images;
  talk_load_portraits(images, root, error);  // what was read before a failure stays
  TalkScript script;
  const bool have_script = talk_load_script(script, font, root, "fz", error);

  TalkView view;
  view.font = &font;
  view.images = &images;
  view.cadence = (knobs & 1) ? 30 : 60;
  const std::string last = in.files.size() > std::size(kParts) ? std::string(in.files.back()) : std::string();
  view.player = talk_encode_text(font, last);
  view.speaker_b = view.player;
  view.var_sprite_a = knobs >> 4;

  TalkCanvas canvas;
  std::vector<SpriteItem> draw;
  std::vector<int> cues;
  if (!have_script) {
    script.ops = {TalkOp{}};
    script.ops[0].type = kTalkOpText;
    script.ops[0].text = 0;
    script.texts = {view.player};
  }
  const uint32_t tags[] = {0, 1, 0x80000001u, 0x80000002u};
  EventTrigger row;
  for (int k = 0; k < 6; ++k) row.cast[k] = static_cast<int8_t>(k * 5 + (knobs & 3));
  row.background = static_cast<int8_t>(knobs % 7);
  TalkSession session;
  const uint32_t tag = tags[(knobs >> 1) & 3];
  talk_session_start(session, (knobs & 8) ? &row : nullptr, images, view, tag, 1);
  for (int update = 0; update < 2000 && session.phase != kTalkEnded; ++update) {
    const uint8_t input[2] = {static_cast<uint8_t>(update % 7 == 0), static_cast<uint8_t>(update > 1500)};
    draw.clear();
    cues.clear();
    talk_session_update(session, script, view, input, draw, cues);
    if (update % 500 == 0) {
      talk_draw_skip_hint(view, update % 2 == 0, draw);
      composite(canvas, draw);
    }
  }
  composite(canvas, draw);
  // A skip runs what is left, up to a million steps; a page can block for
  // ever, so only skip a script that a probe saw end. A second session is
  // skipped before its runner ran: the skip then replays the probe's run.
  if (knobs & 0x80) {
    TalkRunner probe;
    talk_runner_start(probe, tag, 1);
    const uint8_t all[2] = {1, 1};
    int steps = 0;
    while (steps < 20000 && talk_runner_step(probe, script, view, all, draw, cues) != 0) {
      draw.clear();
      ++steps;
    }
    if (probe.state == 0) {
      TalkSession again;
      talk_session_start(again, (knobs & 8) ? &row : nullptr, images, view, tag, 1);
      if (again.phase == kTalkStarting) talk_session_update(again, script, view, all, draw, cues);
      talk_session_skip(again, script, view);
    }
  }
  return 0;
}
