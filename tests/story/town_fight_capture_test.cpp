// The battle screen's letterbox drawn through the Ui on the software Vulkan
// device under Xvfb (validation layers on), against pictures ImageMagick
// paints from the bars' places alone. The bars are stretch quads laid over
// the whole target: at slide 0 each covers 48 units of its 480 (the top one
// ends at 48, the bottom one starts at 432), at slide 30.0 each covers 80; an
// on word of 0 draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/story/town_battle.h"
#include "src/story/town_replay.h"
#include "src/story/town_result.h"
#include "src/ui/ui_kit.h"
#include "src/world/battle_state.h"
#include "src/world/pad.h"
#include "src/world/world.h"
#include "tests/fixtures/run_command.h"
#include "tests/render/gpu_fixture.h"
#include "tests/ui/ui_pack_fixture.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;  // two pixels a unit
const char* const kUnder = "#204060";        // a solid sprite under the bars

// The first target pixel past a quad's edge at `base` units of a viewport of
// S units laid over `size` pixels from pixel `origin`: the renderer's
// normalised corner (base - h) / h + 1 / S with h = S / 2 - 0.5, on the
// rasteriser's 1/256-pixel grid, covers the pixels whose centres lie before it.
int pixel_past(float base, float S, float origin, float size) {
  const float h = S / 2 - 0.5f;
  const float px = std::round((origin + ((base - h) / h + 1 / S + 1) / 2 * size) * 256) / 256;
  return static_cast<int>(std::ceil(px - 0.5f));
}
// A stretch quad's edge at y units of the target.
int row_below(float y) { return pixel_past(y, 480, 0, kHeight); }

// ImageMagick's rectangle of pixels [x0, x1) x [y0, y1).
std::string rectangle(int x0, int y0, int x1, int y1) {
  return " -draw 'rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1 - 1) + "," +
         std::to_string(y1 - 1) + "'";
}

// The inner area's frame: black outside 32..608 x 16..464 units.
std::string outside_inner_area() {
  return " -fill black" + rectangle(0, 0, kWidth, 32) + rectangle(0, 928, kWidth, kHeight) +
         rectangle(0, 0, 64, kHeight) + rectangle(1216, 0, kWidth, kHeight);
}

// Paints `paint` (an ImageMagick command without its output) into `want`
// and counts the pixels of `shot` that differ from it.
long differing_from_painted(const std::string& paint, const std::string& want, const std::string& shot) {
  int status = -1;
  fixtures::command_output(paint + " '" + want + "'", "", &status);
  EXPECT_EQ(status, 0) << paint;
  return render_test::compare_ae(shot, want);
}

// A Ui over a core pack whose one picture is solid white, with the image
// table's first `images` entries naming it, each w x h units.
struct WhiteUi {
  ui_test::PackedUi packed{{}, {"tex/white.png"}};
  Ui& ui = packed.ui;
  WhiteUi(Renderer& r, size_t images, float w, float h) {
    ui.renderer = &r;
    ui_test::size_images(ui, images, w, h);
    ui.image_files.assign(images, "tex/white.png");
  }
};

class LetterboxCapture : public render_test::GpuTest {};

TEST_F(LetterboxCapture, BarsCoverTheirUnitsOfTheScreen) {
  open(kWidth, kHeight);
  const struct {
    const char* name;
    int32_t on;
    Fixed slide;
    float top_end, bottom_start;  // units: where the bars end and begin
  } cases[] = {
      {"slide_0", 2, 0, 48, 432},
      {"slide_30", 1, 30 << 16, 80, 400},
      {"off", 0, 30 << 16, 0, 480},
  };
  for (const auto& c : cases) {
    WhiteUi white(r, kUiVeilImage + 1, 32, 32);  // the veil image is a solid white picture
    Ui& ui = white.ui;
    SpriteDraw under;
    under.sprite = -1;  // untextured
    under.src[2] = under.src_size[0] = 640;
    under.src[3] = under.src_size[1] = 480;
    under.colour = 0xFF204060u;
    ui_submit_sprite(ui, under);
    BattleState bs;
    bs.letterbox = c.on;
    bs.letterbox_pos = c.slide;
    town_draw_letterbox(ui, bs);
    ui_submit_frame(ui);
    const std::string shot = dir + "/" + c.name + ".png", want = dir + "/want_" + c.name + ".png";
    frame(FrameParams{}, FrameArena{}, std::string(c.name) + ".png");
    std::string paint = "convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " 'xc:" + kUnder +
                        "'" + outside_inner_area();
    if (c.on != 0)
      paint += rectangle(0, 0, kWidth, row_below(c.top_end)) + rectangle(0, row_below(c.bottom_start), kWidth, kHeight);
    EXPECT_EQ(differing_from_painted(paint, want, shot), 0) << c.name << ": " << shot;
  }
}

// The replay panel over the fight: its panel slots and the chosen view's
// mark, each a solid white picture tinted by its slot's colour, at their
// slots' places in the view's layout (two pixels a unit from the inner
// area's corner). Entered at view 5; one press of right moves the mark to
// view 0 through the screen's own update.
class ReplayCapture : public render_test::GpuTest {
 protected:
  struct Slot {
    int32_t image;
    float x, y;
    uint32_t colour;
  };
  static constexpr float kW = 40, kH = 24;  // every image's size in units
  static constexpr Slot kPanel[2] = {{3800, 40, 380, 0xFFC03020u}, {3801, 300, 420, 0xFF20C040u}};
  static Slot mark(int view) { return {3810 + view, 100.0f + 60 * view, 300, 0xFFE0E000u}; }

  static SpriteSlot slot_of(const Slot& s) {
    SpriteSlot out;
    out.sprite = s.image;
    out.x = s.x;
    out.y = s.y;
    out.blend = 0x103;
    out.color = s.colour;
    out.z = 1;
    return out;
  }
  static void add_table(Ui& ui, const char* name, const std::vector<SpriteSlot>& slots) {
    LayoutTable t;
    t.name = name;
    t.layout = "SpriteSlot";
    t.sprite_slots = slots;
    ui.layout_cache["replay"].push_back(t);
  }
  static std::string hex(uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", argb & 0xFFFFFFu);
    return text;
  }
  // A slot's quad in the view's 576 x 448 viewport from pixel (64, 32).
  static std::string painted(const Slot& s) {
    const float bx = s.x - 32, by = s.y - 16;
    return " -fill '" + hex(s.colour) + "'" +
           rectangle(pixel_past(bx, 576, 64, 1152), pixel_past(by, 448, 32, 896), pixel_past(bx + kW, 576, 64, 1152),
                     pixel_past(by + kH, 448, 32, 896));
  }
  long frame_vs_painted(Ui& ui, int view, const std::string& name) {
    ui_submit_frame(ui);
    frame(FrameParams{}, FrameArena{}, name + ".png");
    std::string paint = "convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " xc:black";
    for (const Slot& s : kPanel) paint += painted(s);
    paint += painted(mark(view));
    return differing_from_painted(paint, dir + "/want_" + name + ".png", dir + "/" + name + ".png");
  }
};

TEST_F(ReplayCapture, ThePanelAtViewFiveAndAfterRightAtViewZero) {
  open(kWidth, kHeight);
  WhiteUi white(r, 3820, kW, kH);
  Ui& ui = white.ui;
  std::vector<SpriteSlot> panel, marks;
  for (const Slot& s : kPanel) panel.push_back(slot_of(s));
  for (int v = 0; v < 6; ++v) marks.push_back(slot_of(mark(v)));
  add_table(ui, "replay_sprites", panel);
  add_table(ui, "replay_sprites_2", marks);

  auto world = std::make_unique<World>();
  auto fe = std::make_unique<FrontEnd>();
  fe->world = world.get();
  fe->current = 5;
  fe->previous = 30;
  town_replay_enter(*fe, ui);
  // The replay runs: the screen draws its panel every update.
  fe->screen.phase = 1;
  fe->fight.fight_running = 1;
  ui.fade_state = 0;
  ui.clear_draw_list();
  town_replay_update(*fe, ui);
  EXPECT_EQ(fe->fight.replay_camera_choice, 5);
  EXPECT_EQ(frame_vs_painted(ui, 5, "view_5"), 0);

  ui.pad.pressed = ui.pad.repeat = ui.pad.buttons = kPadRight;
  ui.clear_draw_list();
  town_replay_update(*fe, ui);  // drawn at 5, then the press moves the view on
  ui.pad = PadState{};
  EXPECT_EQ(fe->fight.replay_camera_choice, 0);
  ui.clear_draw_list();
  town_replay_update(*fe, ui);
  EXPECT_EQ(frame_vs_painted(ui, 0, "view_0"), 0);
}

// The result screen's complete panel and menu: every piece a solid white
// picture (tinted by its colour) at its place, the number digits and the
// help ticker masked out of both pictures. Rows 2 and 4..9 carry their
// sign picture 11 units per digit (plus three) left of the numbers' right
// edge at 312; a lit row 2 and the repair rows' signs take their colours.
class ResultCapture : public render_test::GpuTest {
 protected:
  struct Piece {
    int32_t image;
    float x, y, w, h;
    uint32_t colour;
  };
  static std::string hex(uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", argb & 0xFFFFFFu);
    return text;
  }
  static std::string painted(const Piece& p) {
    const float bx = p.x - 32, by = p.y - 16;
    return " -fill '" + hex(p.colour) + "'" +
           rectangle(pixel_past(bx, 576, 64, 1152), pixel_past(by, 448, 32, 896), pixel_past(bx + p.w, 576, 64, 1152),
                     pixel_past(by + p.h, 448, 32, 896));
  }
  static LayoutTable& table(Ui& ui, const char* name, const char* layout) {
    std::vector<LayoutTable>& f = ui.layout_cache["result"];
    f.emplace_back();
    f.back().name = name;
    f.back().layout = layout;
    return f.back();
  }
  static SpriteSlot slot(int32_t image, float x, float y, uint32_t blend) {
    SpriteSlot s;
    s.sprite = image;
    s.x = x;
    s.y = y;
    s.blend = static_cast<int32_t>(blend);
    s.color = 0xFFFFFFFFu;
    s.z = 1;
    return s;
  }
};

TEST_F(ResultCapture, TheCompletePanelAndMenu) {
  open(kWidth, kHeight);
  WhiteUi white(r, 3800, 16, 8);
  Ui& ui = white.ui;
  std::vector<Piece> want;
  auto sized = [&](int32_t image, float w, float h) {
    ui.images.images[static_cast<size_t>(image)].x1 = w;
    ui.images.images[static_cast<size_t>(image)].y1 = h;
  };
  sized(2279, 200, 40);
  sized(2258, 200, 40);
  want.push_back({2279, 0, 0, 200, 40, 0xFFFFFFFFu});
  want.push_back({2258, 376, 0, 200, 40, 0xFFFFFFFFu});
  LayoutTable& rows = table(ui, "result_header_sprites", "SpriteSlot");
  for (int i = 0; i < 11; ++i) {
    rows.sprite_slots.push_back(slot(3500 + i, 40, 100.0f + 22 * i, 0x103));
    want.push_back({3500 + i, 40, 100.0f + 22 * i, 16, 8, 0xFFFFFFFFu});
  }
  table(ui, "battle_result_sprites", "int").numbers = {3600, 3601, 3602, 3603, 3604, 3605, 3606};
  LayoutTable& menu = table(ui, "result_menu_sprites", "SpriteSlot");
  menu.sprite_slots = {slot(3700, 420, 380, 0x104), slot(3701, 420, 410, 0x104)};
  table(ui, "result_menu_sprites_2", "SpriteSlot").sprite_slots = {slot(3710, 396, 380, 0x104),
                                                                   slot(3711, 396, 410, 0x104)};

  auto world = std::make_unique<World>();
  auto fe = std::make_unique<FrontEnd>();
  fe->world = world.get();
  ResultScreen& screen = fe->screen.record<ResultScreen>();
  screen.header = 2;
  screen.cursor = 1;
  screen.count_time = 3600;  // complete
  const int64_t values[11] = {0, 20000, 5000, 0, 300, 0, 0, 0, 700, 1000, 24000};
  std::copy(std::begin(values), std::end(values), std::begin(screen.rows));
  for (int i : {2, 4, 8, 9}) {
    int digits = 1;
    for (int64_t v = values[i]; v >= 10; v /= 10) ++digits;
    want.push_back(
        {i == 2 ? 3749 : 3748, 312.0f - 11 * (digits + 3), 100.0f + 22 * i, 16, 8, i == 2 ? 0xFF84FF00u : 0xFFFF0000u});
  }
  want.push_back({3602, 357, 249, 16, 8, 0xFFFFFFFFu});  // the header of `header` 2
  want.push_back({2278, 336, 311, 16, 8, 0xFFFFFFFFu});
  want.push_back({2268, 336, 336, 16, 8, 0xFFFFFFFFu});
  want.push_back({3751, 51, 49, 16, 8, 0xFFFFFFFFu});   // the day badge
  want.push_back({3754, 254, 49, 16, 8, 0xFFFFFFFFu});  // the money's sign
  want.push_back({3700, 420, 380, 16, 8, 0xFFFFFFFFu});
  want.push_back({3701, 420, 410, 16, 8, 0xFFFFFFFFu});
  want.push_back({3711, 396, 410, 16, 8, 0xFFFFFFFFu});  // the lit item: the cursor's

  town_result_draw(*fe, ui, screen);
  town_result_draw_menu(ui, screen);
  ui_submit_frame(ui);
  frame(FrameParams{}, FrameArena{}, "result.png");

  // The digits' and the ticker's places, blacked out of both pictures: each
  // row's number right of its sign, kills and clock, the day and the money.
  std::string mask = " -fill black";
  for (int i = 1; i <= 10; ++i) {
    if (i == 3) continue;
    int digits = 1;
    for (int64_t v = values[i]; v >= 10; v /= 10) ++digits;
    const int y = 2 * (100 + 22 * i);
    mask += rectangle(2 * (312 - 11 * digits - 2), y - 4, 2 * 316, y + 36);
  }
  mask += rectangle(2 * 420, 2 * 280, kWidth, 2 * 352) + rectangle(2 * 70, 2 * 40, 2 * 254, 2 * 70) +
          rectangle(0, 2 * 440, kWidth, kHeight);
  std::string paint = "convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " xc:black";
  for (const Piece& p : want) paint += painted(p);
  paint += outside_inner_area() + mask;
  int status = -1;
  const std::string masked = dir + "/result_masked.png";
  fixtures::command_output("convert '" + dir + "/result.png'" + mask + " '" + masked + "'", "", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(differing_from_painted(paint, dir + "/want_result.png", masked), 0) << masked;
  // Every piece is in the picture: against an empty screen each one differs.
  const std::string empty = "convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " xc:black";
  EXPECT_GE(differing_from_painted(empty, dir + "/empty.png", masked), static_cast<long>(want.size()) * 32 * 16);
}

}  // namespace
