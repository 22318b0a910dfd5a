// The HUD's drawing, read back from the Ui's sprite list of one frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <memory>

#include "src/battle/hud.h"
#include "src/world/part_tables.h"
#include "src/world/queries.h"
#include "tests/fixtures/battle_world.h"
#include "tests/fixtures/hud_files.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

using battle_fixture::F;

// A quad read back with its image number, the texture reference less kUiImageBase. x, y is the top
// left corner, so a centred 16 x 16 sprite has its point at x + 8, y + 8.
struct Sprite {
  int32_t image;
  float x, y, w, h;
  uint32_t colour, layer;
  float angle;
};

// A HUD with its World, ready to draw. Images are sized 16 x 16, so a drawn size is 16 times the
// scale. The World's weapon slots point into `rows`, so a Frame has to stay where it was built.
struct Frame {
  ui_test::PackedUi packed{fixtures::hud_files()};
  std::unique_ptr<World> world = battle_fixture::fight_world();
  HudState hud;
  WeaponRow rows[4];
  // EXPECT, because a gtest ASSERT returns from its function and can't stand in a constructor.
  // Unfitting every weapon leaves the panel to what a test fits with weapon().
  Frame() {
    ui_test::size_images(packed.ui, 4000, 16, 16);
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(hud_init(hud, packed.ui, *world, error)) << error;
    testing::internal::GetCapturedStderr();
    for (Fighter& f : world->fighters)
      for (WeaponSlot& w : f.combat.weapons) w.fitted = 0;
    hud.slots[0].shown = 1;
    world->fighters[0].combat.durability = world->fighters[0].combat.durability_max = 100;
    hud.slots[0].durability_shown = 100;
  }
  // Fits slot i, 0 to 3 as `rows` has four, for fighter 0. The shown count is set with the real
  // one so that the two agree.
  void weapon(int i, int behavior, int capacity, double ammo, bool open = true) {
    rows[i].behavior = behavior;
    WeaponSlot& w = world->fighters[0].combat.weapons[i];
    w.weapon = &rows[i];
    w.fitted = 1;
    w.usable = open ? 1 : 0;
    w.resource = capacity;
    w.ammo = F(ammo);
    hud.slots[0].ammo_shown[i] = static_cast<float>(ammo);
  }
  std::vector<Sprite> draw_view() {
    packed.ui.sprites.clear();
    HudViewDesc d;
    d.output[0] = 640;
    d.output[1] = 480;
    d.shake = 0;
    hud_draw_view(hud, packed.ui, *world, d, 1.0f, 0);
    return sprites();
  }
  std::vector<Sprite> sprites() const {
    std::vector<Sprite> out;
    for (const SpriteQuad& q : packed.ui.sprites)
      out.push_back({q.texture_ref - kUiImageBase, q.position[0], q.position[1], q.size[0], q.size[1], q.colour,
                     q.layer, q.angle});
    return out;
  }
};

// Both ends are included, and draw order and repeats are kept, so the result's size counts how
// often an image was drawn.
std::vector<int32_t> images_in(const std::vector<Sprite>& s, int32_t lo, int32_t hi) {
  std::vector<int32_t> out;
  for (const Sprite& x : s)
    if (x.image >= lo && x.image <= hi) out.push_back(x.image);
  return out;
}

// Glyphs of the number font (sprites 1800..1815) left to right as text.
std::string number_text(std::vector<Sprite> s, float y) {
  // Sorts its own copy, so the caller keeps the draw order. The row is picked by exact y, so each
  // number needs a y of its own; image 1807 becomes '0' + 7 = '7'.
  std::sort(s.begin(), s.end(), [](const Sprite& a, const Sprite& b) { return a.x < b.x; });
  std::string out;
  for (const Sprite& x : s) {
    if (x.y != y) continue;
    if (x.image >= 1800 && x.image <= 1809) out += static_cast<char>('0' + x.image - 1800);
    if (x.image == 1810) out += ',';
    if (x.image == 1815) out += ':';
  }
  return out;
}

// Digit d is image 1602 + d, so 12345 comes out as 9 3 4 5: the thousands, 12, stop at 9 while 345
// stays. Behaviour 5 shows a percentage in three digits instead, 40 of 40 as 1 0 0. A closed
// weapon has no digits.
TEST(HudDraw, WeaponPanelDigits) {
  struct Case {
    const char* what;
    int behavior, capacity;
    double ammo;
    bool open;
    std::vector<int32_t> digits;  // the digit rows drawn, in order
  };
  const Case cases[] = {
      {"12345 shows 9 3 4 5", 0, 20000, 12345, true, {1611, 1605, 1606, 1607}},
      {"beam at 100 %", 5, 40, 40, true, {1603, 1602, 1602}},
      {"beam at 0 %", 5, 40, 0, true, {1602, 1602, 1602}},
      {"closed", 0, 10, 5, false, {}},
  };
  for (const Case& c : cases) {
    Frame t;
    t.weapon(1, c.behavior, c.capacity, c.ammo, c.open);
    const std::vector<Sprite> s = t.draw_view();
    EXPECT_EQ(images_in(s, 1602, 1611), c.digits) << c.what;
    // Slot 1 is odd: group 0, its base row 0; closed it shows only that and row 21.
    const std::vector<int32_t> panel = images_in(s, 1600, 1621);
    EXPECT_EQ(panel.front(), 1600) << c.what;
    if (!c.open) {
      EXPECT_EQ(panel, (std::vector<int32_t>{1600, 1621})) << c.what;
    }
  }
  // The digits stand at the digit table's entries from the base row's place.
  Frame t;
  t.weapon(1, 0, 100, 42);
  const std::vector<Sprite> s = t.draw_view();
  std::vector<float> xs;
  for (const Sprite& x : s)
    if (x.image >= 1602 && x.image <= 1611) xs.push_back(x.x);
  EXPECT_EQ(xs, (std::vector<float>{0, 10, 20, 30}));
}

TEST(HudDraw, NumbersAndTheClock) {
  Frame t;
  Ui& ui = t.packed.ui;
  ui.sprites.clear();
  // Rows y 5, 6 and 7 let number_text tell the three numbers apart. Flag 0x10 pads 7 to the two
  // digits asked for; 4 | 8 together group the thousands and right-align, and a width of 9 adds no
  // zeros there.
  hud_draw_number(ui, 0x10, 7, 0, 5, 264, 0xFFFFFFFFu, 2, 1);
  hud_draw_number(ui, 0, 7, 0, 6, 264, 0xFFFFFFFFu, 2, 1);
  hud_draw_number(ui, 4 | 8, 1234567, 200, 7, 264, 0xFFFFFFFFu, 9, 1);
  const std::vector<Sprite> s = t.sprites();
  EXPECT_EQ(number_text(s, 5), "07");
  EXPECT_EQ(number_text(s, 6), "7");
  EXPECT_EQ(number_text(s, 7), "1,234,567");
  // Right-aligned: the last glyph ends at x.
  const Sprite& units = *std::max_element(s.begin(), s.end(), [](const Sprite& a, const Sprite& b) {
    return (a.y == 7 ? a.x : -1) < (b.y == 7 ? b.x : -1);
  });
  // The glyph's left edge is 185: 8 to the centre of the 16-wide sprite and 7 more reach 200, the
  // x given.
  EXPECT_EQ(units.x + 8 + 7, 200.0f);
  // 216,000 updates are one hour.
  t.hud.update_count_total = 216000;
  const std::vector<Sprite> view = t.draw_view();
  // 216,000 is 60 * 60 * 60: 60 updates a second for 3600 seconds.
  EXPECT_EQ(number_text(view, 400), "01:00:00");  // the clock row's y
  EXPECT_EQ(images_in(view, 3751, 3751).size(), 1u);
}

TEST(HudDraw, SplitViewsUseTheSplitScalesAndDropTheOneViewParts) {
  for (int views : {1, 2}) {
    Frame t;
    t.hud.view_count = views;
    // Gives the split layout the one-view rows for these two tables, so the two runs differ by
    // scale and by what a split view leaves out, not by placement.
    t.hud.layout_2p[2] = t.hud.layout_1p[2];
    t.hud.layout_2p[0] = t.hud.layout_1p[0];
    t.world->fighters[0].camo.camo_state = 0;  // ready: full
    t.weapon(1, 0, 100, 42);
    t.hud.slots[0].messages[0] = HudMessage{0, 0, 60};
    const std::vector<Sprite> s = t.draw_view();
    float durability = 0, camo = 0;
    for (const Sprite& x : s) {
      if (x.image == 1402) durability = x.w;
      if (x.image == 1400) camo = x.w;
    }
    // Widths are the 16-pixel image times the scale: 256 against 204 for durability, 144 against
    // 116 for camo. A bar that was not drawn stays 0 and fails.
    EXPECT_FLOAT_EQ(durability, 16 * (views == 1 ? 16.0f : 12.75f)) << views;
    EXPECT_FLOAT_EQ(camo, 16 * (views == 1 ? 9.0f : 7.25f)) << views;
    const bool one = views == 1;
    EXPECT_EQ(images_in(s, 1414, 1414).size(), one ? 1u : 0u);           // message 0
    EXPECT_EQ(images_in(s, 1815, 1815).size(), one ? 2u : 0u);           // clock separators
    EXPECT_EQ(images_in(s, 1620, 1620).size(), one ? 1u : 0u) << views;  // ammunition bar
  }
}

// The limit is strict: a pointer at 74.9, none at exactly 75. seen[0] = 2 names the sight entry to
// read, and the radar centre is drawn at either distance.
TEST(HudDraw, ThreatPointersStopAt75) {
  for (double distance : {74.9, 75.0}) {
    Frame t;
    FighterHud& h = t.world->huds[0];
    h.seen_count = 1;
    h.seen[0] = 2;
    h.sight[2] = SightEntry{};
    h.sight[2].distance = F(distance);
    h.sight[2].on_screen = 0;
    const std::vector<Sprite> s = t.draw_view();
    EXPECT_EQ(images_in(s, 1393, 1393).size(), distance < 75 ? 1u : 0u) << distance;
    EXPECT_EQ(images_in(s, 1392, 1392).size(), 1u);  // the radar centre
  }
}

TEST(HudDraw, LockBoxCornersSitOnTheirPointsAtZoomOne) {
  Frame t;
  HudThreat& b = t.hud.slots[0].threats[0];
  b.target = 2;
  // Clockwise from the top left, with y upward. Current and previous corners get the same values,
  // so blending can't move a point. The first lands at 320 - 144 = 176 and 240 - 112 = 128, its
  // sprite's corner at 168, 120.
  const float c[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
  std::copy(&c[0][0], &c[0][0] + 8, &b.corners[0][0]);
  std::copy(&c[0][0], &c[0][0] + 8, &b.corners_prev[0][0]);
  HudView v;
  t.packed.ui.sprites.clear();
  hud_draw_threat_box(t.packed.ui, v, b, 1389);
  const std::vector<Sprite> s = t.sprites();
  ASSERT_EQ(s.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    // Centred sprites of 16 x 16: their centre is the corner point.
    EXPECT_FLOAT_EQ(s[k].x + 8, 320 + c[k][0] * 288) << k;
    EXPECT_FLOAT_EQ(s[k].y + 8, 240 - c[k][1] * 224) << k;
  }
  b.target = -1;
  t.packed.ui.sprites.clear();
  hud_draw_threat_box(t.packed.ui, v, b, 1389);
  EXPECT_TRUE(t.packed.ui.sprites.empty());
}

TEST(HudDraw, VersusOverlays) {
  Frame t;
  World& w = *t.world;
  t.hud.vs_active = 1;
  t.hud.view_count = 4;
  // Leaves seat 2 as the only empty one of four views. The cast works only while the function
  // refers to the World's own entry; a change made to a copy would be lost.
  for (int i = 0; i < kFighterCount; ++i) {
    RosterEntry& r = const_cast<RosterEntry&>(world_rumble_entrant_view(w, i));
    r.player = static_cast<int16_t>(i < 3 ? (i == 2 ? 3 : i) : -1);  // seats 0, 1 and 3
  }
  t.hud.vs_phase = 2;
  t.hud.vs_clock = 9;
  t.hud.vs_count = 2;
  t.hud.update_count_total = 30;
  HudView v;
  Ui& ui = t.packed.ui;
  ui.sprites.clear();
  hud_draw_screen_overlays(t.hud, ui, w, v);
  const std::vector<Sprite> s = t.sprites();
  // One empty quarter, at point 2.
  std::vector<Sprite> quarter;
  for (const Sprite& x : s)
    if (x.image == 1705) quarter.push_back(x);
  ASSERT_EQ(quarter.size(), 1u);
  EXPECT_EQ(quarter[0].x, 5.0f);
  EXPECT_EQ(quarter[0].y, 6.0f);
  // Clock 9: the title open, entry 1 at half height about its middle, 2..4 closed.
  EXPECT_EQ(images_in(s, 1700, 1704), (std::vector<int32_t>{1700, 1701}));
  // An opening entry grows from its middle: at half height, 8 of 16, its top moves from 50 to 54
  // so that the centre stays at 58.
  for (const Sprite& x : s) {
    if (x.image == 1700) {
      EXPECT_EQ(x.h, 16.0f);
    }
    if (x.image == 1701) {
      EXPECT_EQ(x.h, 8.0f);
      EXPECT_EQ(x.y, 50.0f + 4.0f);
      EXPECT_EQ(x.colour, 0xFF808080u);
    }
  }
  // Entry 3 pulses (254, 215, 127) at the pulse's low point.
  t.hud.vs_clock = 40;
  ui.sprites.clear();
  hud_draw_screen_overlays(t.hud, ui, w, v);
  for (const Sprite& x : t.sprites()) {
    if (x.image == 1703) {
      EXPECT_EQ(x.colour, 0xFFFED77Fu);
    }
    if (x.image == 1702 || x.image == 1704) {
      EXPECT_EQ(x.colour, 0xFF808080u);
    }
  }
  // Two views: no quarter.
  t.hud.view_count = 2;
  ui.sprites.clear();
  hud_draw_screen_overlays(t.hud, ui, w, v);
  EXPECT_TRUE(images_in(t.sprites(), 1705, 1705).empty());
}

// Image 3712 stands from 90 down to 31 and 3711 from 30 down to 1; above 90 and at 0 there is
// none. The cases sit on both sides of each change.
TEST(HudDraw, CountdownAndLetterbox) {
  struct Case {
    int32_t countdown;
    int32_t image;  // -1 none
  };
  for (const Case c :
       {Case{92, -1}, Case{91, -1}, Case{90, 3712}, Case{31, 3712}, Case{30, 3711}, Case{1, 3711}, Case{0, -1}}) {
    Frame t;
    t.hud.intro_countdown = c.countdown;
    t.packed.ui.sprites.clear();
    hud_draw_screen_overlays(t.hud, t.packed.ui, *t.world, HudView{});
    const std::vector<int32_t> got = images_in(t.sprites(), 3711, 3712);
    EXPECT_EQ(got, c.image < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.image}) << c.countdown;
  }
  Frame t;
  t.packed.ui.sprites.clear();
  hud_draw_screen_overlays(t.hud, t.packed.ui, *t.world, HudView{});
  EXPECT_TRUE(images_in(t.sprites(), 3708, 3708).empty());  // state 0, fade 0
  t.hud.fade_state = 3;                                     // fading out at 0: fully out
  // Drawn without clearing the list: the first call submitted no bar, so the two found are from
  // this one.
  hud_draw_screen_overlays(t.hud, t.packed.ui, *t.world, HudView{});
  std::vector<Sprite> bars;
  for (const Sprite& x : t.sprites())
    if (x.image == 3708) bars.push_back(x);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].y, -96.0f);
  EXPECT_EQ(bars[1].y, 496.0f);
  // The unary + turns each lambda into a plain function pointer, so both fit one initializer list.
  // Either change alone keeps the bars away, even at fade 30.
  for (auto set : {+[](Frame& f) { f.hud.vs_active = 1; }, +[](Frame& f) { f.world->battle_phase = 2; }}) {
    Frame u;
    u.hud.fade_state = 1;
    u.hud.fade = u.hud.fade_prev = 30;
    set(u);
    u.packed.ui.sprites.clear();
    hud_draw_screen_overlays(u.hud, u.packed.ui, *u.world, HudView{});
    EXPECT_TRUE(images_in(u.sprites(), 3708, 3708).empty());
  }
}

// glm reads the 16 floats column by column, so m[12] to m[14] become the translation, and a[c][r]
// below means column, then row.
glm::mat4 as_glm(const Mat4& m) { return glm::make_mat4(m.m); }

TEST(HudFirstPerson, MetersAndPanelMatrices) {
  Frame t;
  World& w = *t.world;
  Fighter& f = w.fighters[0];
  HudSlot& s = t.hud.slots[0];
  s.view0_shown = 1;
  s.walk_phase = 59;
  s.jump_meter = 1.0f;
  s.speed_meter = 0.5f;
  s.heading_rate = 0.25f;
  f.heading = 1 << 28;  // an eighth of a quarter turn... of 2^30: pi/8
  f.body_turn = 0;
  f.camera.view_yaw = 0;
  f.camo.camo_state = 5;
  f.camo.camo_timer = F(30);
  t.weapon(1, 0, 100, 42);
  t.packed.ui.sprites.clear();
  hud_clear_scene(t.hud);
  HudViewDesc d;
  d.shake = 0;
  hud_draw_view(t.hud, t.packed.ui, w, d, 1.0f, 0);
  // A reference, not a copy: the last check reads the second draw through it, after the scene was
  // cleared and filled again.
  const SceneHud& scene = t.hud.scene;
  ASSERT_EQ(scene.on, 1);
  // Cells: walk 59 -> 14, jump 1.0 -> 11 and bar 6, speed 0.5 -> 3.
  EXPECT_EQ(scene.cell_offsets[1261 - 1245][0], 29.0f / 512);
  EXPECT_EQ(scene.cell_offsets[1249 - 1245][1], 323.0f / 512);
  EXPECT_EQ(scene.cell_offsets[1250 - 1245][0], 112.0f / 512);
  EXPECT_EQ(scene.cell_offsets[1263 - 1245][0], 206.0f / 512);
  ASSERT_EQ(scene.model_items.size(), 18u);  // the tint, then 17 meters
  EXPECT_EQ(scene.model_items[0].model, 1245);
  EXPECT_EQ(scene.model_items[0].colour >> 24, 127u);  // state 5, timer 30
  // Heading 2^28 in units of 2^32 a turn is a sixteenth turn, pi / 8. The sign is negative because
  // the panels turn against the heading.
  const float theta = -std::acos(-1.0f) / 8;
  const glm::mat4 ry = glm::rotate(glm::mat4(1), theta, glm::vec3(0, 1, 0));
  // Translation times rotation turns a panel about its own origin, then moves it 8 away. The
  // heading rate 0.25 shifts the two groups opposite ways: y is -0.125 - 0.1 = -0.225 here and
  // 0.05 - 0.1 = -0.05 for g3.
  const glm::mat4 g1 = glm::translate(glm::mat4(1), glm::vec3(0, -0.5f * 0.25f - 0.1f, 8)) * ry;
  const glm::mat4 g3 = glm::translate(glm::mat4(1), glm::vec3(0, 0.2f * 0.25f - 0.1f, 8)) * ry;
  const auto near = [](const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        if (std::fabs(a[c][r] - b[c][r]) > 1e-5f) return false;
    return true;
  };
  EXPECT_EQ(scene.model_items[1].model, 1265);
  EXPECT_TRUE(near(as_glm(scene.model_items[1].matrix), g1));
  EXPECT_EQ(scene.model_items[17].model, 1255);
  EXPECT_TRUE(near(as_glm(scene.model_items[17].matrix), g3));
  // The panel: no flat rows, and the base row's quad is S, T, Rx, Ry, T, then the frame.
  EXPECT_TRUE(images_in(t.sprites(), 1600, 1621).empty());
  ASSERT_FALSE(scene.sprite_items.empty());
  const HudRow& base = t.hud.weapon_layouts[0];
  const float b = t.hud.view_switch_dworld[1] * s.view_switch_fade + base.world_x;
  // Read from the right: the 16-pixel image is scaled to 0.32 units, moved to its row's place at
  // depth 3, pitched by -0.4, turned by the row's yaw, lowered by 1.3 and then carried along by
  // the g3 panel.
  const glm::mat4 m = g3 * glm::translate(glm::mat4(1), glm::vec3(0, -1.3f, 0)) *
                      glm::rotate(glm::mat4(1), base.world_yaw, glm::vec3(0, 1, 0)) *
                      glm::rotate(glm::mat4(1), -0.4f, glm::vec3(1, 0, 0)) *
                      glm::translate(glm::mat4(1), glm::vec3(b, base.world_y, 3)) *
                      glm::scale(glm::mat4(1), glm::vec3(16 * 0.02f, 16 * 0.02f, 1));
  EXPECT_TRUE(near(as_glm(scene.sprite_items[0].matrix), m));
  // An empty bar pushes nothing: a is 0.
  const size_t with_bar = scene.sprite_items.size();
  t.weapon(1, 0, 100, 0);
  hud_clear_scene(t.hud);
  hud_draw_view(t.hud, t.packed.ui, w, d, 1.0f, 0);
  // The digits are still drawn for a count of 0, so only the bar's item is missing.
  EXPECT_EQ(scene.sprite_items.size(), with_bar - 1);
}

}  // namespace
