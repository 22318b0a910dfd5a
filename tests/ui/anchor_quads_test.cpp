// The frame's output quads: edge anchors, HUD scaling, centred drops, blur
// covers, the backdrop, and the extend solver's fills, on a device-less
// renderer sized like the window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/ui/anchor_quads.h"

namespace {

// Parses anchors text and hands back its screens. The check is non-fatal, so text that fails to
// load marks the test as failed but still returns the vector, and the callers index it at 0
// straight away.
std::vector<AnchorScreen> screens(const std::string& text) {
  std::vector<AnchorScreen> s;
  std::string error;
  EXPECT_TRUE(load_anchors_text(s, text, "test", error)) << error;
  return s;
}

// Builds an unrotated sprite whose source rectangle defaults to its drawn size, one texel a unit.
// Passing 0 for u1 or v1 selects that default, so a test that needs an empty source has to set uv1
// afterwards.
SpriteQuad quad(int image, float x, float y, float w, float h, float u1 = 0, float v1 = 0) {
  SpriteQuad q;
  q.texture_ref = 0x10000 + image;
  q.position[0] = x;
  q.position[1] = y;
  q.size[0] = w;
  q.size[1] = h;
  q.uv0[0] = q.uv0[1] = 0;
  q.uv1[0] = u1 ? u1 : w;
  q.uv1[1] = v1 ? v1 : h;
  q.pivot[0] = w / 2;
  q.pivot[1] = h / 2;
  q.layer = 257;
  return q;
}

// A renderer given nothing but a target size, which is what the fit is worked out from. No device
// is created.
struct Window {
  Renderer r;
  Window(int w, int h) {
    r.target_width = w;
    r.target_height = h;
  }
  ViewFit fit() const { return r.view_fit(-1); }
};

const char* kScreen =
    "(screen s (states 1) (backdrop 0xFF000010)"
    " (sprite 1 left) (sprite 2 right) (sprite 3 blur 20 0.5) (sprite 4 free))";

// At 1280x960 the scale is 2 and there are no side strips, so edge sprites stay put, the blur
// sprite gets no cover, and the plain sprite centred at x 625 survives although the wide window
// would drop its like.
TEST(AnchorQuads, FourThreeWindowKeepsEverythingInPlace) {
  Window w(1280, 960);
  auto s = screens(kScreen);
  std::vector<SpriteQuad> draw = {quad(1, 40, 40, 10, 10), quad(2, 560, 40, 10, 10), quad(3, 100, 100, 50, 50),
                                  quad(9, 620, 10, 10, 10)};
  std::vector<SpriteQuad> out;
  build_anchor_quads(&s[0], &w.r, draw, out, nullptr);
  ASSERT_EQ(out.size(), 5u);  // backdrop, left, right, blur alone, centred outside the inner area kept
  EXPECT_EQ(out[0].colour, 0xFF000010u);
  EXPECT_EQ(out[0].flags, 0x10000000u);
  EXPECT_EQ(out[0].placement, 0);
  EXPECT_FLOAT_EQ(out[1].position[0], 40);
  EXPECT_EQ(out[1].placement, 2);
  EXPECT_FLOAT_EQ(out[2].position[0], 560);
  EXPECT_EQ(out[2].placement, 3);
  EXPECT_EQ(out[3].shader_value, 0);
  EXPECT_EQ(out[4].placement, 1);
  // The order is the index in the output list, with the backdrop counted as 0.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].order, static_cast<int32_t>(i));
}

TEST(AnchorQuads, WideWindowMovesEdgesDropsOutsideAndCoversBlur) {
  Window w(1920, 1080);
  EXPECT_FLOAT_EQ(w.fit().scale, 2.25f);
  // 1080 / 480 gives the scale 2.25; 1920 / 2.25 is 853.33 units, which leaves (853.33 - 640) / 2
  // = 106.67 on each side of the 640-unit screen.
  EXPECT_NEAR(w.fit().widen, 106.67f, 0.01f);
  auto s = screens(kScreen);
  SpriteQuad rotated = quad(9, 610, 100, 10, 10);
  rotated.angle = 0.1f;
  SpriteQuad whole = quad(9, 700, 0, 10, 10);
  whole.flags = 0x10000000;
  whole.order = 40;
  std::vector<SpriteQuad> draw = {quad(2, 560, 40, 10, 10), quad(9, 610, 100, 10, 10), rotated,
                                  quad(3, 100, 100, 64, 48), whole};
  draw[3].colour = 0xFF80FF10;
  std::vector<SpriteQuad> out;
  build_anchor_quads(&s[0], &w.r, draw, out, nullptr);
  // Five quads go in and one is dropped, while the backdrop and the blur cover are added: 5 - 1 +
  // 2 = 6.
  ASSERT_EQ(out.size(), 6u);
  // A right-anchored sprite moves by the full side strip: 560 + 106.67.
  EXPECT_NEAR(out[1].position[0], 666.67f, 0.01f);
  EXPECT_EQ(out[1].placement, 3);
  EXPECT_FLOAT_EQ(out[2].position[0], 610);  // the rotated one; the plain one is dropped
  EXPECT_EQ(out[2].angle, 0.1f);
  // The blur cover comes first, fills the window and is tinted.
  const SpriteQuad& cover = out[3];
  // The cover keeps the sprite's proportions, so the larger of the two ratios has to be used or
  // one axis would fall short. Across it is 855.33 / 64 = 13.36, down it is 482 / 48 = 10.04, so
  // the width decides. 855.33 is the window's 853.33 units plus one spare unit at each side.
  float k = std::max((576 + 2 * (32 + 106.6667f + 1)) / 64, (448 + 2 * (16 + 1.0f)) / 48);
  EXPECT_NEAR(cover.size[0], 64 * k, 0.01f);
  EXPECT_NEAR(cover.position[0] + cover.size[0] / 2, 320, 0.01f);
  EXPECT_EQ(cover.flags & 0x10u, 0x10u);
  EXPECT_EQ(cover.placement, 4);
  EXPECT_EQ(cover.shader_value, 20);
  // The rule's tint of 0.5 halves each colour channel, rounding down (0x80 to 0x40, 0xFF to 0x7F,
  // 0x10 to 0x08), and leaves the alpha byte at 0xFF.
  EXPECT_EQ(cover.colour, 0xFF407F08u);
  // The sprite itself follows its cover at its own size, so it is drawn over the blurred copy.
  EXPECT_EQ(out[4].size[0], 64);
  EXPECT_EQ(out[5].order, 5);  // whole-window quads pass unchanged but are renumbered
  EXPECT_FLOAT_EQ(out[5].position[0], 700);
}

// At 130 percent a left HUD sprite grows about the inner area's bottom left corner, (32, 464): x
// becomes 32 + (40 - 32) * 1.3 = 42.4 and y becomes 464 + (400 - 464) * 1.3 = 380.8. The HUD shift
// is then taken off x. The other four quads each miss one condition for scaling and keep their
// size.
TEST(AnchorQuads, HudSizeScalesAboutTheCorner) {
  Window w(1920, 1080);
  w.r.video.hud_size = 130;
  auto s = screens("(group hud (sprite 1 left) (sprite 5 free)) (screen s (states 1) (use hud))");
  // Using the group named hud sets this flag.
  ASSERT_TRUE(s[0].hud);
  SpriteQuad high_layer = quad(1, 40, 400, 100, 50);
  high_layer.layer = 260;
  SpriteQuad overlay = quad(1, 40, 400, 100, 50);
  overlay.flags = 0x20000000;
  std::vector<SpriteQuad> draw = {quad(1, 40, 400, 100, 50), high_layer, quad(5, 40, 400, 100, 50),
                                  quad(9, 100, 100, 20, 20), overlay};
  std::vector<SpriteQuad> out;
  // The screen is passed a second time as the HUD's screen; the tests above pass null there and
  // see no HUD scaling.
  build_anchor_quads(&s[0], &w.r, draw, out, &s[0]);
  ASSERT_EQ(out.size(), 5u);
  float shift = w.fit().hud_shift;
  EXPECT_NEAR(out[0].position[0], 42.4f - shift, 0.001f);
  EXPECT_NEAR(out[0].position[1], 380.8f, 0.001f);
  EXPECT_NEAR(out[0].size[0], 130, 0.001f);
  EXPECT_NEAR(out[0].size[1], 65, 0.001f);
  // The pivot grows with the size, 50 * 1.3 = 65, so it stays at the sprite's centre.
  EXPECT_NEAR(out[0].pivot[0], 65, 0.001f);
  EXPECT_FLOAT_EQ(out[1].size[0], 100);  // layer 260
  EXPECT_FLOAT_EQ(out[2].size[0], 100);  // free
  EXPECT_FLOAT_EQ(out[3].size[0], 20);   // centred above y 360
  EXPECT_FLOAT_EQ(out[4].size[0], 100);  // overlay
  // An overlay is excused from the scaling but not from the shift.
  EXPECT_NEAR(out[4].position[0], 40 - shift, 0.001f);
}

// Wraps the options in a one-sprite screen and returns a copy of its rule, since the screens die
// with this call. The at(0) throws if the options made the rule unreadable, where plain indexing
// would read past the end.
AnchorRule extend_rule(const std::string& options) {
  auto s = screens("(screen s (states 1) (sprite 1 extend " + options + "))");
  return s[0].rules.at(0);
}

// The fit of a 4:3 window: two pixels a unit, with no side strips and no HUD shift.
ViewFit fit43() { return ViewFit{2, 0, 0, 0, 0, 0}; }

// The left edge may stand up to 34 units in and still count as touching the side; at 35 the sprite
// comes out alone, without a fill.
TEST(ExtendSolver, LeftFillStartsAtX34) {
  AnchorRule r = extend_rule("mirror 16");
  for (float x : {34.0f, 35.0f}) {
    std::vector<SpriteQuad> out;
    anchor_fit_extend(quad(1, x, 100, 100, 50), fit43(), &r, &r, out);
    EXPECT_EQ(out.size(), x == 34 ? 2u : 1u) << x;
    EXPECT_FLOAT_EQ(out.back().position[0], x);  // the sprite itself comes last
  }
}

TEST(ExtendSolver, MirrorAndTilePieces) {
  // Drawn at twice its texel size: 16 texels are 32 units; a 100-unit gap takes 4 pieces.
  SpriteQuad q = quad(1, 200, 100, 200, 50, 100, 25);
  for (const char* mode : {"mirror 16", "tile 16"}) {
    AnchorRule r = extend_rule(mode);
    std::vector<SpriteQuad> out;
    // The gap runs from the sprite's left edge at 200 to the target at 100. Pieces are laid
    // outward from the sprite and the last one is not cut: 200 - 4 * 32 = 72.
    anchor_edge_fill(q, FillAxis::horizontal, FillSide::low, 100, r, out);
    ASSERT_EQ(out.size(), 4u) << mode;
    EXPECT_FLOAT_EQ(out[0].position[0], 168);
    EXPECT_FLOAT_EQ(out[0].size[0], 32);
    EXPECT_FLOAT_EQ(out[3].position[0], 72);  // 28 units past the target
    bool mirror = mode[0] == 'm';
    // Mirroring makes equal texels meet: the first piece runs 16 to 0 and ends on texel 0, where
    // the sprite begins, and the second runs 0 to 16 to meet the first's texel 16. Tiling repeats
    // 0 to 16 each time.
    EXPECT_FLOAT_EQ(out[0].uv0[0], mirror ? 16 : 0) << mode;
    EXPECT_FLOAT_EQ(out[0].uv1[0], mirror ? 0 : 16) << mode;
    EXPECT_FLOAT_EQ(out[1].uv0[0], 0) << mode;
    EXPECT_FLOAT_EQ(out[1].uv1[0], 16) << mode;
  }
  // The far side runs outward from the right edge.
  AnchorRule r = extend_rule("mirror 16");
  std::vector<SpriteQuad> out;
  anchor_edge_fill(q, FillAxis::horizontal, FillSide::high, 450.5f, r, out);
  ASSERT_EQ(out.size(), 2u);  // target rounded up to 451: a 51-unit gap
  EXPECT_FLOAT_EQ(out[0].position[0], 400);
  EXPECT_FLOAT_EQ(out[0].uv0[0], 100);
  EXPECT_FLOAT_EQ(out[0].uv1[0], 84);
  // A mirrored quad's near edge is its source end.
  SpriteQuad m = q;
  m.flags = 0x400;
  out.clear();
  // With the mirror flag set, the left edge shows source texel 100, so the fill is taken from
  // texels 84 to 100. The flag is cleared on the piece because its coordinates already hold the
  // right direction; keeping it would flip the piece again.
  anchor_edge_fill(m, FillAxis::horizontal, FillSide::low, 168, r, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].uv0[0], 84);
  EXPECT_FLOAT_EQ(out[0].uv1[0], 100);
  EXPECT_EQ(out[0].flags & 0x400u, 0u);
}

TEST(ExtendSolver, ClampDegenerateAndFourThreeEdges) {
  SpriteQuad q = quad(1, 100, 100, 50, 50);
  AnchorRule clamp = extend_rule("clamp");
  std::vector<SpriteQuad> out;
  anchor_edge_fill(q, FillAxis::horizontal, FillSide::low, 0, clamp, out);
  // Clamp needs one piece whatever the gap, since it stretches a single texel column. Both ends
  // sample 0.5, the middle of the first texel, so filtering brings in no neighbour.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].position[0], 0);
  EXPECT_FLOAT_EQ(out[0].size[0], 100);
  EXPECT_FLOAT_EQ(out[0].uv0[0], 0.5f);
  EXPECT_FLOAT_EQ(out[0].uv1[0], 0.5f);
  // An empty source along an axis or no drawn size: no pieces.
  SpriteQuad flat = q;
  flat.uv1[0] = 0;
  SpriteQuad empty = q;
  empty.size[0] = 0;
  out.clear();
  anchor_edge_fill(flat, FillAxis::horizontal, FillSide::low, 0, clamp, out);
  anchor_edge_fill(empty, FillAxis::horizontal, FillSide::low, 0, clamp, out);
  EXPECT_TRUE(out.empty());
  // 4:3: a mirror sprite whose left edge is at 32 gets one piece [32 - P, 32],
  // and no vertical fills though it touches the top.
  AnchorRule mirror = extend_rule("mirror 16");
  out.clear();
  anchor_fit_extend(quad(1, 32, 10, 576, 460), fit43(), &mirror, &mirror, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FLOAT_EQ(out[0].position[0], 16);
  EXPECT_FLOAT_EQ(out[0].size[0], 16);
  EXPECT_FLOAT_EQ(out[1].position[0], 608);
  // Wide: the top and bottom fills come before each piece.
  ViewFit wide{2.25f, 240, 0, 106.67f, 0, 106.67f};
  out.clear();
  anchor_fit_extend(quad(1, 200, 10, 100, 460), wide, &clamp, &clamp, out);
  // The sprite spans x 200 to 300, too far in for side fills, but y 10 to 470 reaches both the top
  // and the bottom.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FLOAT_EQ(out[0].position[1], -1);  // 16 - 17
  // The bottom fill starts where the sprite ends, at 470, and runs one unit past the screen's 480,
  // hence a height of 11.
  EXPECT_FLOAT_EQ(out[1].position[1], 470);
  EXPECT_FLOAT_EQ(out[1].size[1], 11);
  EXPECT_FLOAT_EQ(out[2].position[1], 10);
}

TEST(ExtendSolver, FillTilesWithAFadingStrip) {
  AnchorRule r = extend_rule("mirror 4 (fill 0 0 8 16)");
  SpriteQuad q = quad(1, 100, 100, 32, 16, 32, 16);
  std::vector<SpriteQuad> out;
  anchor_edge_fill(q, FillAxis::horizontal, FillSide::low, 80, r, out);
  // Tiles of 8 units from x 100 leftward: [92,100], [84,92], [80,84] (cut), then the strip.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FLOAT_EQ(out[0].position[0], 92);
  EXPECT_FLOAT_EQ(out[0].uv0[0], 0);
  EXPECT_FLOAT_EQ(out[0].uv1[0], 8);
  EXPECT_FLOAT_EQ(out[1].uv0[0], 8);  // mirrored every other column
  EXPECT_FLOAT_EQ(out[1].uv1[0], 0);
  EXPECT_FLOAT_EQ(out[2].position[0], 80);
  EXPECT_FLOAT_EQ(out[2].size[0], 4);
  // The cut tile loses its outer half and keeps texels 4 to 8, so texel 8 still meets texel 8 of
  // the mirrored tile beside it at x 84.
  EXPECT_FLOAT_EQ(out[2].uv0[0], 4);
  EXPECT_FLOAT_EQ(out[2].uv1[0], 8);
  const SpriteQuad& strip = out[3];
  // The strip is the 4 texels of "mirror 4" laid over the tiles next to the sprite. It fades from
  // nothing at x 96 to opaque at x 100, which hides the join.
  EXPECT_FLOAT_EQ(strip.position[0], 96);
  EXPECT_FLOAT_EQ(strip.size[0], 4);
  EXPECT_EQ(strip.alpha_left, 0);
  EXPECT_EQ(strip.alpha_right, 1);
}

TEST(ExtendSolver, FeatheredBandsInWideWindowsOnly) {
  AnchorRule r = extend_rule("clamp (feather 8) (soft 4)");
  ViewFit wide{2.25f, 240, 0, 106.67f, 0, 0};
  SpriteQuad q = quad(1, 20, 200, 600, 20, 300, 10);
  std::vector<SpriteQuad> out;
  anchor_fit_extend(q, wide, &r, &r, out);
  // Two clamp fills, then soft left, soft right, middle, sharp left, sharp right.
  ASSERT_EQ(out.size(), 7u);
  const SpriteQuad* b = &out[2];
  EXPECT_FLOAT_EQ(b[0].position[0], 20);
  EXPECT_FLOAT_EQ(b[0].size[0], 8);
  EXPECT_EQ(b[0].shader_value, 4);
  EXPECT_FLOAT_EQ(b[1].position[0], 612);
  // The feather is 8 drawn units. The sprite shows 300 texels over 600 units, so the band is 4
  // texels wide and starts at 296.
  EXPECT_FLOAT_EQ(b[1].uv0[0], 296);
  EXPECT_FLOAT_EQ(b[2].position[0], 28);
  EXPECT_FLOAT_EQ(b[2].size[0], 584);
  EXPECT_EQ(b[2].shader_value, 0);
  // The sharp bands lie over the soft ones and fade out towards the sprite's outer edges, so the
  // picture passes gradually from blurred fill to sharp middle.
  EXPECT_EQ(b[3].alpha_left, 0);
  EXPECT_EQ(b[3].shader_value, 0);
  EXPECT_EQ(b[4].alpha_right, 0);
  EXPECT_FLOAT_EQ(b[4].uv1[0], 300);
  out.clear();
  anchor_fit_extend(q, fit43(), &r, &r, out);  // nothing to fill at 4:3, and no bands
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].size[0], 600);
}

TEST(ExtendSolver, SoftTreatment) {
  AnchorRule r = extend_rule("clamp (soft 3 0.5)");
  SpriteQuad in = quad(1, 0, 0, 10, 10);
  in.colour = 0x80FF4010;
  in.shader_pair[0] = 7;
  SpriteQuad out;
  anchor_soft_strip(out, in, r);
  EXPECT_EQ(out.shader_value, 3);
  // Without a lines option the input's shader pair is carried over; with one, the option's two
  // numbers replace it.
  EXPECT_EQ(out.shader_pair[0], 7);
  EXPECT_EQ(out.flags & 0x10u, 0x10u);
  // The tint halves the colour channels, 0xFF4010 to 0x7F2008, while the alpha 0x80 is kept.
  EXPECT_EQ(out.colour, 0x807F2008u);
  AnchorRule lined = extend_rule("clamp (soft 3) (lines 4 2)");
  anchor_soft_strip(out, in, lined);
  EXPECT_EQ(out.shader_pair[0], 4);
  EXPECT_EQ(out.shader_pair[1], 2);
}

// Rows are given in source texels. Here 20 texels are drawn 40 units tall, so rows 0 to 10 cover y
// 200 to 220 and rows 10 to 20 begin at y 220.
TEST(ExtendSolver, RowSideOneFillsOnlyTheRight) {
  AnchorRule r = extend_rule("clamp (rows 0 10 (side right)) (rows 10 20)");
  ASSERT_EQ(r.rows[0].side, 1);
  SpriteQuad q = quad(1, 20, 200, 600, 40, 600, 20);
  ViewFit wide{2.25f, 240, 0, 106.67f, 0, 0};
  std::vector<SpriteQuad> out;
  solve_anchor_region(q, wide, r, out);
  // Band 0..10: right fill and the band; band 10..20: both fills and the band.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_FLOAT_EQ(out[0].position[0], 620);
  EXPECT_FLOAT_EQ(out[0].size[1], 20);
  EXPECT_FLOAT_EQ(out[1].position[0], 20);
  EXPECT_FLOAT_EQ(out[1].uv1[1], 10);
  // The window's left edge is at -106.67; a spare unit and rounding outward to a whole unit give
  // -108.
  EXPECT_FLOAT_EQ(out[2].position[0], -108);
  EXPECT_FLOAT_EQ(out[2].position[1], 220);
  EXPECT_FLOAT_EQ(out[4].uv0[1], 10);
}

TEST(ExtendSolver, SplitBarFollowsTheHud) {
  AnchorRule r = extend_rule("clamp (split 320)");
  ViewFit wide{2.25f, 240, 0, 106.67f, 0, 100};
  std::vector<SpriteQuad> out;
  anchor_fit_extend(quad(1, 100, 200, 440, 20), wide, &r, &r, out);
  // Source column 320 stands at x 420: the middle [319, 521] stretches that
  // column, then the halves move out by the HUD shift, each filled outward.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_FLOAT_EQ(out[0].position[0], 319);
  // Moving the halves 100 units each way opens the gap 320 to 520. The middle overlaps them by one
  // unit at each end, 202 in all, and comes first so that the halves are drawn over the overlap.
  EXPECT_FLOAT_EQ(out[0].size[0], 202);
  // 320.5 is the centre of source column 320, used at both ends so that the one column is
  // stretched.
  EXPECT_FLOAT_EQ(out[0].uv0[0], 320.5f);
  EXPECT_FLOAT_EQ(out[0].uv1[0], 320.5f);
  EXPECT_FLOAT_EQ(out[1].position[0], -108);  // left fill
  EXPECT_FLOAT_EQ(out[2].position[0], 0);
  EXPECT_FLOAT_EQ(out[2].size[0], 320);
  EXPECT_FLOAT_EQ(out[2].uv1[0], 320);
  EXPECT_FLOAT_EQ(out[3].position[0], 640);  // right fill
  EXPECT_FLOAT_EQ(out[4].position[0], 520);
  EXPECT_FLOAT_EQ(out[4].size[0], 120);
  EXPECT_FLOAT_EQ(out[4].uv0[0], 320);
}

// An inset of 40 cuts 40 units from the left and right but half of that, 20, from the top. The
// source rectangle is cut along with the drawn one, so the picture is not squeezed.
TEST(ExtendSolver, InsetClipsInWideWindowsOnly) {
  AnchorRule r = extend_rule("clamp (inset 40)");
  ViewFit wide{2.25f, 240, 0, 106.67f, 0, 0};
  std::vector<SpriteQuad> out;
  solve_anchor_region(quad(1, 0, 0, 640, 480), wide, r, out);
  ASSERT_FALSE(out.empty());
  const SpriteQuad& body = out.back();
  EXPECT_FLOAT_EQ(body.position[0], 40);
  EXPECT_FLOAT_EQ(body.size[0], 560);
  EXPECT_FLOAT_EQ(body.uv0[0], 40);
  EXPECT_FLOAT_EQ(body.position[1], 20);
  out.clear();
  solve_anchor_region(quad(1, 0, 0, 30, 30), wide, r, out);  // nothing left inside
  EXPECT_TRUE(out.empty());
  out.clear();
  // The same 30-unit sprite that vanished inside the wide window's inset is kept at 4:3, where the
  // inset does not apply.
  solve_anchor_region(quad(1, 0, 0, 30, 30), fit43(), r, out);
  EXPECT_FALSE(out.empty());
}

}  // namespace
