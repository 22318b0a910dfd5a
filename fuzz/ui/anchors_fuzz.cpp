// The anchors file is outside input: any text becomes screens, a screen is
// chosen for every state it names, and fixed sprites go through the quad
// builder at 4:3 and 32:9 and, by rule, through two split views. Clean under
// ASan and UBSan, with a bounded piece count, is the test.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/ui/anchor_quads.h"

namespace {

std::vector<SpriteQuad> fixed_sprites() {
  std::vector<SpriteQuad> v;
  const float places[][4] = {{0, 0, 640, 480},    {20, 10, 600, 40},   {560, 40, 64, 32}, {610, 100, 10, 10},
                             {-40, 400, 100, 50}, {300, 460, 200, 30}, {34, 200, 2, 2},   {0, 0, 0, 0}};
  int i = 0;
  for (const auto& p : places) {
    SpriteQuad q;
    q.texture_ref = 0x10000 + i;
    q.position[0] = p[0];
    q.position[1] = p[1];
    q.size[0] = p[2];
    q.size[1] = p[3];
    q.uv0[0] = q.uv0[1] = 0;
    q.uv1[0] = p[2] / 2;
    q.uv1[1] = i == 5 ? 0 : p[3] / 2;
    q.pivot[0] = p[2] / 2;
    q.pivot[1] = p[3] / 2;
    q.layer = i == 3 ? 260 : 257;
    q.flags = i == 2 ? 0x400u : i == 4 ? 0xC00u : i == 6 ? 0x20000000u : 0u;
    q.angle = i == 1 ? 0.3f : 0;
    q.view = i % 3 == 0 ? 0 : -1;
    v.push_back(q);
    ++i;
  }
  SpriteQuad slot = v[1];
  slot.texture_ref = 110;
  v.push_back(slot);
  return v;
}

void check(const std::vector<SpriteQuad>& out, size_t in) {
  // Per sprite at most 512 edge pieces a side, 64 x 128 tiles, times the
  // bands and split parts; far below this bound for the fixed sprites.
  if (out.size() > (in + 1) * 4'000'000) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<AnchorScreen> screens;
  std::string error;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!load_anchors_text(screens, text, "fuzz", error)) return 0;
  static const std::vector<SpriteQuad> sprites = fixed_sprites();
  Renderer narrow, wide;
  narrow.target_width = 1280;
  narrow.target_height = 960;
  wide.target_width = 3840;
  wide.target_height = 1080;
  wide.video.hud_size = 150;
  std::vector<SpriteQuad> out;
  int states = 0;
  for (const AnchorScreen& s : screens) {
    for (int32_t state : s.states) {
      if (++states > 8) break;
      const AnchorScreen* chosen = ui_find_anchor_screen(screens, state, &sprites);
      for (const Renderer* r : {&narrow, &wide}) {
        build_anchor_quads(chosen, r, sprites, out, &s);
        check(out, sprites.size());
      }
    }
  }
  // Two split views, side by side: each sprite matched in its view and
  // solved with that view's fit.
  const RenderRect halves[2] = {{32, 16, 288, 448}, {320, 16, 288, 448}};
  for (const AnchorScreen& s : screens) {
    if (++states > 16) break;
    for (const RenderRect& h : halves) {
      ViewFit fit = render_view_fit(3840, 1080, false, 100, &h);
      out.clear();
      for (const SpriteQuad& q : sprites) {
        const AnchorRule* rule = nullptr;
        float rect[4] = {q.position[0], q.position[1], q.size[0], q.size[1]};
        AnchorKind k = anchor_match_rule(&s, q.texture_ref - 0x10000, q.texture_ref, rect, &h, &rule);
        if (k == AnchorKind::extend && rule)
          solve_anchor_region(q, fit, *rule, out);
        else if (k == AnchorKind::blur && rule)
          anchor_blur_cover(q, fit, *rule, out);
      }
      check(out, sprites.size());
      ViewFit whole = wide.view_fit(-1);
      UiRect box{500, 100, 600, 140, 2};
      anchor_shift_box(&s, whole, box);
      anchor_ticker_shift(&s, whole, 600, 20);
    }
  }
  return 0;
}
