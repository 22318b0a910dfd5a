// The anchors file's grammar, its messages and limits, the choice of screen
// and the match of one sprite, box or ticker end to its rule.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "src/ui/anchors.h"

namespace {

// Loads text that must parse and captures what the loader prints meanwhile. Rules it can't read
// are reported on stderr and skipped while the load still succeeds, so tests of those messages
// pass err; a parse failure comes back through error instead.
std::vector<AnchorScreen> load(const std::string& text, std::string* err = nullptr) {
  std::vector<AnchorScreen> screens;
  std::string error;
  testing::internal::CaptureStderr();
  bool ok = load_anchors_text(screens, text, "anchors.sexp", error);
  std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  EXPECT_TRUE(ok) << error;
  return screens;
}

// Matches one sprite in the whole-screen view and returns its rule, or null if none applies. The
// rectangle is a position and a size, not two corners.
const AnchorRule* match(const AnchorScreen& s, int image, int sprite, float x, float y, float w, float h,
                        AnchorKind* kind = nullptr) {
  const AnchorRule* rule = nullptr;
  float rect[4] = {x, y, w, h};
  AnchorKind k = anchor_match_rule(&s, image, sprite, rect, nullptr, &rule);
  if (kind) *kind = k;
  return rule;
}

TEST(Anchors, ListsRangesAndBases) {
  auto s = load(
      "(screen a (states 0x10 010 7 x) (shows 10-12 40 12-10) (backdrop 0xFF102030))"
      "(screen b (shows 0-9999))");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].name, "a");
  // States take the usual C prefixes, so 010 is octal 8, and a word that is no number reads as 0
  // instead of being skipped.
  EXPECT_EQ(s[0].states, (std::vector<int32_t>{16, 8, 7, 0}));
  // A range includes both its ends; the reversed 12-10 adds nothing.
  EXPECT_EQ(s[0].shows, (std::vector<int32_t>{10, 11, 12, 40}));
  EXPECT_EQ(s[0].backdrop, 0xFF102030u);
  // A list stops at 4096 entries, which keeps a mistyped range from growing without bound.
  ASSERT_EQ(s[1].shows.size(), 4096u);
  EXPECT_EQ(s[1].shows.back(), 4095);
}

TEST(Anchors, RuleForms) {
  auto s = load(
      "(screen a (states 1)"
      " (sprite 5 7-8 (in 0 0 320 480) left)"
      " (size 64 32 free)"
      " (slots 100 120 (in 0 0 640 240) right)"
      " (region 10 20 30 40 centre)"
      " (ticker-end 0 0 100 480 left)"
      " (sprite 9 blur 20 0.25)"
      " (sprite 10 extend tile 8 (split 100) (inset 4) (soft 3) (fill 1 2) (lines 4 1) (feather 6 junk) 7 (bogus 1)))");
  ASSERT_EQ(s.size(), 1u);
  const auto& r = s[0].rules;
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].sprites, (std::vector<int32_t>{5, 7, 8}));
  EXPECT_TRUE(r[0].has_area);
  EXPECT_EQ(r[0].area_x1, 320);
  EXPECT_EQ(r[0].kind, AnchorKind::left);
  EXPECT_EQ(r[1].size_w, 64);
  EXPECT_EQ(r[1].kind, AnchorKind::free);
  EXPECT_EQ(r[2].slot_lo, 100);
  EXPECT_EQ(r[2].area_y1, 240);
  EXPECT_EQ(r[2].kind, AnchorKind::right);
  EXPECT_TRUE(r[3].has_area);
  // The four numbers are two corners: 40 is the bottom edge, not a height.
  EXPECT_EQ(r[3].area_y1, 40);
  EXPECT_TRUE(r[4].ticker_end);
  EXPECT_EQ(r[5].blur_radius, 20);
  EXPECT_FLOAT_EQ(r[5].blur_tint, 0.25f);
  EXPECT_EQ(r[6].kind, AnchorKind::extend);
  EXPECT_EQ(r[6].edge_mode, EdgeMode::tile);
  EXPECT_EQ(r[6].edge_texels, 8);
  EXPECT_EQ(r[6].split, 100);
  EXPECT_EQ(r[6].inset, 4);
  EXPECT_EQ(r[6].soft_blur, 3);
  // A soft option without a tint gets 1, which leaves the colours as they are.
  EXPECT_EQ(r[6].soft_tint, 1);
  EXPECT_EQ(r[6].fill[0], 1);
  EXPECT_EQ(r[6].fill[1], 2);
  EXPECT_EQ(r[6].fill[2], 0);
  EXPECT_EQ(r[6].lines[0], 4);
  // Extra words after an option's numbers, the bare 7 and the unknown bogus form do not stop the
  // rule from being read.
  EXPECT_EQ(r[6].feather, 6);
}

// A row starts as a copy of the rule's options at the point where it is read. The first row
// therefore has feather 2, though the rule ends with 8, and moving an option past a row changes
// that row.
TEST(Anchors, RowsTakeTheRuleAsItStoodWhenRead) {
  auto s = load(
      "(screen a (states 1) (sprite 1 extend clamp (feather 2)"
      " (rows 0 10 tile 4 (side right) (soft 5 0.5) (split 3))"
      " (feather 8)"
      " (rows 10 20 (side left) (inset 9))))");
  const auto& rule = s[0].rules[0];
  ASSERT_EQ(rule.rows.size(), 2u);
  EXPECT_EQ(rule.feather, 8);
  EXPECT_EQ(rule.inset, 0);  // not read in a row
  const AnchorRow& a = rule.rows[0];
  EXPECT_EQ(a.feather, 2);
  EXPECT_EQ(a.edge_mode, EdgeMode::tile);
  EXPECT_EQ(a.edge_texels, 4);
  EXPECT_EQ(a.side, 1);
  EXPECT_EQ(a.soft_tint, 0.5f);
  EXPECT_EQ(a.split, 3);
  const AnchorRow& b = rule.rows[1];
  EXPECT_EQ(b.feather, 8);
  // The second row takes clamp from the rule; the first row's tile 4 is not passed on to it.
  EXPECT_EQ(b.edge_mode, EdgeMode::clamp);
  EXPECT_EQ(b.side, 0);
  EXPECT_EQ(b.y0, 10);
}

// The file is read in one pass, so a group has to stand before the screens that use it: early
// finds no hud, while late, after the group, does. Each unreadable rule costs one message and the
// rules around it are kept.
TEST(Anchors, MessagesForBadFormsAndGroups) {
  std::string err;
  auto s = load(
      "(screen early (states 1) (use hud) (sprite 1 sideways) (size 3 4) (wobble 1) (sprite 2 left))"
      "(group hud (states 9) (sprite 3 right))"
      "(group g (sprite 4 free))"
      "(group g (sprite 5 free))"
      "(other x (bad))"
      "(screen late (states 1) (use hud) (use g) (use nothing))",
      &err);
  EXPECT_EQ(err,
            "anchors: no group hud\n"
            "anchors: a rule in early doesn't read\n"
            "anchors: a rule in early doesn't read\n"
            "anchors: a rule in early doesn't read\n"
            "anchors: a rule in x doesn't read\n"
            "anchors: no group nothing\n");
  // The unknown form other has its rules checked and reported, but adds no screen.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_FALSE(s[0].hud);
  ASSERT_EQ(s[0].rules.size(), 1u);
  EXPECT_TRUE(s[1].hud);
  ASSERT_EQ(s[1].rules.size(), 2u);
  EXPECT_EQ(s[1].rules[0].sprites[0], 3);
  EXPECT_EQ(s[1].rules[1].sprites[0], 5);  // the later group of a name wins
  // Using a group brings in its rules, not its states: the 9 in hud does not reach this screen.
  EXPECT_TRUE(s[1].states == std::vector<int32_t>{1});
}

// Coordinates use the longest decimal start of each word: 2.5e1x is 25 and 1e is 1. Words such as
// inf and nan give 0, and values too large are held at plus or minus FLT_MAX, so no infinity
// reaches the area comparisons. Hex works in states but not here.
TEST(Anchors, NumbersAreDecimalAndFinite) {
  auto s = load("(screen a (states 1) (region inf nan 0x10 1e999 centre) (region -1e999 2.5e1x 1e 7. centre))");
  const auto& r = s[0].rules;
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].area_x0, 0);
  EXPECT_EQ(r[0].area_y0, 0);
  EXPECT_EQ(r[0].area_x1, 0);  // "0x10": the leading 0 only
  EXPECT_EQ(r[0].area_y1, FLT_MAX);
  EXPECT_EQ(r[1].area_x0, -FLT_MAX);
  EXPECT_EQ(r[1].area_y0, 25);
  EXPECT_EQ(r[1].area_x1, 1);
  EXPECT_EQ(r[1].area_y1, 7);
}

// Groups each using the previous twice would double the rules every line.
TEST(Anchors, RuleCountIsCapped) {
  std::string text = "(group g0 (sprite 1 left) (sprite 2 right))";
  // Every group doubles the one before it, so g30 would hold 2 * 2^30 rules, over two thousand
  // million, if nothing stopped it.
  for (int i = 1; i <= 30; ++i)
    text +=
        "(group g" + std::to_string(i) + " (use g" + std::to_string(i - 1) + ") (use g" + std::to_string(i - 1) + "))";
  text += "(screen big (states 1) (use g30))";
  std::string err;
  auto s = load(text, &err);
  // The text ends before the group's number, so the test does not depend on which group reaches
  // the limit first.
  EXPECT_NE(err.find("anchors: too many rules in g"), std::string::npos);
  size_t total = 0;
  for (const auto& sc : s) total += sc.rules.size();
  EXPECT_LE(total, kAnchorMaxRecords);
}

TEST(Anchors, ParseFailureAndMissingFile) {
  std::vector<AnchorScreen> screens;
  std::string error;
  // An unclosed list fails the whole load, unlike a bad rule inside a well-formed one.
  EXPECT_FALSE(load_anchors_text(screens, "(screen a (states 1)", "x.sexp", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(load_anchors(screens, "/nonexistent/anchors.sexp", error));
  EXPECT_FALSE(error.empty());
}

// Among screens with the state, one whose shows list names a sprite in the frame wins even when it
// stands last in the file. Otherwise the first screen without a shows list is taken, and an
// unlisted state gives null.
TEST(Anchors, ScreenChoice) {
  auto s = load(
      "(screen plain (states 3 4))"
      "(screen plain2 (states 3))"
      "(screen shown (states 3) (shows 77))");
  SpriteQuad q;
  q.texture_ref = 0x10000 + 77;
  std::vector<SpriteQuad> with = {q};
  std::vector<SpriteQuad> without(1);
  EXPECT_EQ(ui_find_anchor_screen(s, 3, &with)->name, "shown");
  EXPECT_EQ(ui_find_anchor_screen(s, 3, &without)->name, "plain");
  EXPECT_EQ(ui_find_anchor_screen(s, 3, nullptr)->name, "plain");  // shows never match without a list
  EXPECT_EQ(ui_find_anchor_screen(s, 9, &with), nullptr);
}

TEST(Anchors, MatchingOneSprite) {
  auto s = load(
      "(screen a (states 1)"
      " (sprite 5 (in 0 0 320 480) left)"
      " (size 64 32 free)"
      " (slots 100 120 right)"
      " (ticker-end 0 0 640 480 right))");
  const AnchorScreen& sc = s[0];
  AnchorKind k;
  EXPECT_NE(match(sc, 5, 0x10005, 300, 10, 20, 20, &k), nullptr);  // centre 310
  EXPECT_EQ(k, AnchorKind::left);
  EXPECT_EQ(match(sc, 5, 0x10005, 310, 10, 20, 20, &k), nullptr);  // centre exactly 320: x1 is outside
  EXPECT_EQ(k, AnchorKind::centre);
  // Sizes are compared with a little slack, so 64.4 by 31.6 passes as 64 by 32, while 65 is
  // already too wide.
  EXPECT_NE(match(sc, -1, 7, 0, 0, 64.4f, 31.6f), nullptr);
  EXPECT_NE(match(sc, -1, 7, 0, 0, -64, 32), nullptr);  // mirrored by a negative scale
  EXPECT_EQ(match(sc, -1, 7, 0, 0, 65, 32), nullptr);
  // The slots rule goes by the sprite number, here 110 within 100 to 120, and needs no image.
  EXPECT_NE(match(sc, -1, 110, 0, 0, 10, 10, &k), nullptr);
  EXPECT_EQ(k, AnchorKind::right);
  // A view rectangle maps the centre into the whole screen's inner area: a
  // quarter-width view's x 100 lands at 32 + 68 * 4 = 304 (inside x < 320).
  const AnchorRule* rule = nullptr;
  float rect[4] = {90, 10, 20, 20};
  RenderRect view{0, 0, 144, 448};
  EXPECT_EQ(anchor_match_rule(&sc, 5, 0x10005, rect, &view, &rule), AnchorKind::left);
  float far_rect[4] = {105, 10, 20, 20};  // centre 115 -> 364
  // Cleared because the call before filled it in; the null check below then shows that a failed
  // match sets no rule.
  rule = nullptr;
  EXPECT_EQ(anchor_match_rule(&sc, 5, 0x10005, far_rect, &view, &rule), AnchorKind::centre);
  EXPECT_EQ(rule, nullptr);
  EXPECT_EQ(anchor_match_rule(nullptr, 5, 0x10005, rect, nullptr, &rule), AnchorKind::centre);

  // Boxes (sprite -1) never match slots; ticker ends only match ticker-end rules.
  ViewFit fit{2.25f, 240, 0, 106.67f, 0, 100};
  UiRect box{0, 0, 10, 10, -1};
  UiRect moved = anchor_shift_box(&sc, fit, box);
  EXPECT_EQ(moved.x0, 0);
  UiRect left_box{300, 0, 320, 10, 5};  // centre 310: the left rule
  // The box is given by its corners, and a left rule moves it out by the HUD shift: 300 - 100 =
  // 200.
  EXPECT_FLOAT_EQ(anchor_shift_box(&sc, fit, left_box).x0, 200);
  EXPECT_FLOAT_EQ(anchor_ticker_shift(&sc, fit, 600, 20), 100);
  auto none = load("(screen b (states 1) (slots 0 9999999 right) (region 0 0 640 480 left))");
  // The point lies inside the region and the slot range is huge, yet neither is a ticker-end rule,
  // so the shift is 0.
  EXPECT_FLOAT_EQ(anchor_ticker_shift(&none[0], fit, 600, 20), 0);
  EXPECT_EQ(match(none[0], -1, -2, 600, 20, 0, 0), nullptr);
}

}  // namespace
