// Page drawing on SDL's software renderer into a surface, without a font (so
// no text): the focus tint and frame, slider tracks and knobs, arrow boxes,
// the caret, and the re-layout at a new size. Colours are read back pixel by
// pixel; a blend is SDL's: source x alpha / 255 + destination x (255 -
// alpha) / 255, per channel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/lumek/framework.h"
#include "framework/menus/runtime.h"

using namespace lumek;

namespace {

constexpr uint32_t kPage = 0x600;
constexpr int32_t kLayout = 9;
constexpr int kW = 640, kH = 480;

std::vector<MenuItem> g_items;
uint32_t g_default_focus = 0;

void build(MenuBuild& out, MenuContext&) {
  out.layout_id = kLayout;
  out.items = g_items.data();
  out.item_count = g_items.size();
  out.default_focus = g_default_focus;
}

int blend(int src, int dst, int alpha) { return src * alpha / 255 + dst * (255 - alpha) / 255; }

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << c.r << "," << c.g << "," << c.b; }

class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    ctx.video = std::make_unique<FrameworkVideo>();
    // Rows of 400 x 60 at x 100, from y 40, 100 apart: whole pixels.
    UiLayout l = lumek_make_layout(kLayout, "draw", kW, kH);
    for (int k = 0; k < 4; ++k)
      lumek_layout_add_object(l, 1 + k, "row", 100.0f / kW, (40.0f + 100.0f * k) / kH, 400.0f / kW, 60.0f / kH);
    ctx.ui_layouts.push_back(l);
    MenuPage p;
    p.id = kPage;
    p.build = build;
    menu_register_page(ctx.menu_stack, p);
    menu_stack_push(ctx.menu_stack, kPage);
    g_items.clear();
    g_default_focus = 0;
  }
  void TearDown() override {
    menu_reset(ctx);
    ctx.video.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  void draw() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    menu_update(ctx, 0.0f, kW, kH);
    menu_draw_screen(ctx, renderer, kW, kH);
  }
  Rgb at(int x, int y) const {
    const uint32_t p = static_cast<const uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x];
    return {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
  }

  FrameworkContext ctx;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
};

MenuItem row(uint32_t id, MenuItemKind kind, MenuRgba box) {
  MenuItem it;
  it.id = id;
  it.kind = static_cast<uint8_t>(kind);
  it.layout_slot = static_cast<int32_t>(id);
  it.box_colour = box;
  return it;
}

TEST_F(Draw, FocusTintAndFrame) {
  struct Case {
    MenuRgba box;
    int d;  // the tint: boxes of luma 151 and more darken by 18, darker ones lighten by 22
  } cases[] = {
      {{255, 255, 255, 255}, -18}, {{0, 0, 0, 255}, 22}, {{150, 151, 152, 255}, 22}, {{151, 151, 151, 255}, -18}};
  for (const Case& c : cases) {
    MenuItem it = row(1, MenuItemKind::button, c.box);
    it.accent_colour = {250, 100, 0, 255};
    g_items = {it, row(2, MenuItemKind::button, c.box)};
    draw();
    // Inside the focused row (100, 40, 400, 60), away from the frames.
    EXPECT_EQ(at(300, 70), (Rgb{blend(c.box.r + c.d, c.box.r, 70), blend(c.box.g + c.d, c.box.g, 70),
                                blend(c.box.b + c.d, c.box.b, 70)}))
        << c.box.r;
    EXPECT_EQ(at(98, 38), (Rgb{250, 100, 0}));                  // the frame grown by 2
    EXPECT_EQ(at(101, 41), (Rgb{255, 110, 10}));                // shrunk by 1, each channel + 10, capped
    EXPECT_EQ(at(300, 170), (Rgb{c.box.r, c.box.g, c.box.b}));  // the other row: plain
    EXPECT_EQ(at(100, 140), (Rgb{220, 220, 230}));              // and its ink outline
  }
}

TEST_F(Draw, SliderTrackFillAndKnob) {
  // Row 2 (100, 140, 400, 60), no value box or arrows: the track runs from
  // x 132 to 460 at y 186.
  struct Case {
    float value, min, max;
    int filled;  // pixels of the track filled
  } cases[] = {{0.25f, 0, 1, 82}, {5, 5, 5, 0}, {-1, 0, 1, 0}, {9, 0, 1, 328}};
  for (const Case& c : cases) {
    float value = c.value;
    MenuItem s = row(2, MenuItemKind::slider, {24, 24, 32, 255});
    s.value = &value;
    s.min = c.min;
    s.max = c.max;
    g_items = {row(1, MenuItemKind::button, {24, 24, 32, 255}), s};
    g_default_focus = 1;
    draw();
    const int knob = 132 + c.filled - 6;
    EXPECT_EQ(at(knob, 177), (Rgb{30, 35, 46})) << c.value;         // knob outline
    EXPECT_EQ(at(knob + 6, 186), (Rgb{235, 238, 245})) << c.value;  // knob fill
    if (c.filled > 10) {
      EXPECT_EQ(at(134, 185), (Rgb{130, 185, 255})) << c.value;
    }
    if (c.filled < 300) {
      EXPECT_EQ(at(450, 185), (Rgb{55, 60, 78})) << c.value;
    }
  }
}

TEST_F(Draw, ArrowBoxesDropTheCarryAndCaretShows) {
  // A choice in row 1 (100, 40, 400, 60): arrow boxes 44 x 24 at x 394 and
  // 444, y 64, filled with the box colour + (12, 14, 18) in 8-bit sums.
  MenuItem choice = row(1, MenuItemKind::choice, {250, 250, 250, 255});
  std::string name;
  MenuItem field = row(2, MenuItemKind::text_field, {24, 24, 32, 255});
  field.text = &name;
  field.text_max = 8;
  g_items = {choice, field};
  g_default_focus = 2;
  draw();
  EXPECT_EQ(at(396, 66), (Rgb{6, 8, 12}));
  EXPECT_EQ(at(446, 66), (Rgb{6, 8, 12}));
  EXPECT_EQ(at(394, 64), (Rgb{220, 220, 230}));  // outlined in the ink
  // The right arrow's tip: x + w/2 + 0.22 w, the middle row.
  EXPECT_EQ(at(444 + 22 + 9, 76), (Rgb{220, 220, 230}));

  // Editing the empty field: the caret at the text start (x + 16), from the
  // line's y + 1 to y + 20 (the line at the item's y + 6).
  MenuRuntime& rt = ctx.menu_runtime;
  menu_begin_text_edit(rt, *menu_find_item(rt, 2), false);
  ASSERT_TRUE(rt.editing);
  draw();
  EXPECT_EQ(at(116, 147), (Rgb{220, 220, 230}));
  EXPECT_EQ(at(116, 166), (Rgb{220, 220, 230}));
  rt.caret_time = 0.6f;  // the blink's hidden half
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  menu_draw_screen(ctx, renderer, kW, kH);
  EXPECT_NE(at(116, 150), (Rgb{220, 220, 230}));
}

TEST_F(Draw, ANewSizeLaysThePageOutAgainWithoutMovingFocus) {
  g_items = {row(1, MenuItemKind::button, {24, 24, 32, 255}), row(2, MenuItemKind::button, {24, 24, 32, 255})};
  g_items[1].nav_up = 1;
  g_default_focus = 2;
  draw();
  MenuRuntime& rt = ctx.menu_runtime;
  ASSERT_EQ(rt.focus, 2u);
  rt.buttons[kNavUp] = true;  // held, but no edge may fire in the re-layout
  menu_draw_screen(ctx, renderer, kW / 2, kH / 2);
  EXPECT_EQ(rt.focus, 2u);
  EXPECT_EQ(rt.width, kW / 2);
  ASSERT_EQ(rt.rects.size(), 2u);
  EXPECT_EQ(rt.rects[1].x, 50.0f);
  EXPECT_EQ(rt.rects[1].y, 70.0f);
}

}  // namespace
