// The texture sets each front-end screen binds as it loads, captured on the
// software Vulkan device under Xvfb: every set's pictures show at the set's
// own sprite numbers and the glyph atlas at 518 still shows the font, though
// each fixture set holds more files than that.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/frontend/frontend.h"
#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/fixtures/data_folder.h"
#include "tests/render/gpu_fixture.h"

namespace {

using render_test::Pixels;

constexpr int32_t kFilesPerSet = 530;  // bound at 0, a set would reach past the atlas

struct Set {
  int32_t asset, first;
  uint16_t colour;  // RGB565 of its one picture
};
// Each set's first number lies apart from the others and from the atlas.
const Set kSets[] = {{1653, 2000, 0x07E0}, {1680, 3000, 0xF800}, {1660, 4000, 0x001F}, {1669, 5000, 0xFFE0},
                     {1659, 6000, 0xF81F}, {1655, 7000, 0x07FF}, {1638, 8000, 0x07E0}};

uint32_t rgb_of(uint16_t c) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

const Set& set_of(int32_t asset) {
  for (const Set& s : kSets)
    if (s.asset == asset) return s;
  ADD_FAILURE() << "no fixture set " << asset;
  return kSets[0];
}

class ScreenSets : public render_test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    PackBuilder b;
    auto solid = [&](const std::string& name, uint16_t c) {
      // One BC1 block of a single colour: both end points c, every index 0.
      const uint8_t lo = static_cast<uint8_t>(c), hi = static_cast<uint8_t>(c >> 8);
      PackBuilderEntry& e = b.add_entry(PACK_TEXTURE, -1, name, {lo, hi, lo, hi, 0, 0, 0, 0});
      e.record.kind_word0 = 1;
      e.record.kind_word1 = 4;
      e.record.kind_word2 = 4;
      e.record.kind_word3 = 1;
    };
    solid("font.png", 0xFFFF);
    for (const Set& s : kSets) solid("sets/" + std::to_string(s.asset) + ".png", s.colour);
    std::string path = data.root + "/core.pack", error;
    uint64_t size = 0;
    ASSERT_TRUE(b.write(path, data.root, 0, size, error)) << error;
    ASSERT_TRUE(load_pack_file(path, packs.core, error)) << error;
    packs.core.name = "core";
    for (const PackEntry& e : packs.core.entries) files.emplace(std::string(packs.core.string_at(e.name)), "core");
    open(640, 480);
  }

  // A Ui as loading leaves it: the font at the atlas number, the fixture
  // sets in the table and nothing else bound.
  void fresh_ui() {
    ui = std::make_unique<Ui>();
    ui->renderer = &r;
    ui->packs = &packs;
    ui->data_folder = data.root;
    ui->file_packs = files;
    ui->cadence = 60;
    ui->sprite_files[kGlyphAtlasSprite] = data.root + "/font.png";
    for (const Set& s : kSets) {
      TextureSetEntry& t = ui->images.texture_sets[s.asset];
      t.first_slot = s.first;
      t.files.assign(kFilesPerSet, data.root + "/sets/" + std::to_string(s.asset) + ".png");
    }
  }

  // An 80 x 80 quad of sprite number `sprite` with its top left at (x, 200).
  void probe(int32_t sprite, float x) {
    SpriteDraw d;
    d.sprite = sprite;
    d.src[2] = d.src[3] = d.src_size[0] = d.src_size[1] = 80;
    d.pos[0] = x;
    d.pos[1] = 200;
    d.flags = 0;
    ui_submit_sprite(*ui, d);
  }

  fixtures::DataFolder data{"screen_sets"};
  PackLibrary packs;
  std::map<std::string, std::string> files;
  std::unique_ptr<World> world = std::make_unique<World>();
  GameOptions options;
  std::unique_ptr<Ui> ui;
};

TEST_F(ScreenSets, EachScreenShowsItsSetsAtTheirOwnNumbers) {
  struct Screen {
    int32_t state, from;
    std::vector<int32_t> sets;
  } screens[] = {
      {18, 158, {1653}},       // logo
      {7, 40, {1680}},         // the placeholder
      {26, 21, {1680, 1660}},  // options
      {35, 26, {1680, 1669}},  // sound config
      {22, 25, {1680, 1659}},  // name entry
      {16, 26, {1680, 1655}},  // key config
      {0, 26, {1638}},         // screen adjust
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.state);
    fresh_ui();
    auto fe = std::make_unique<FrontEnd>();
    fe->world = world.get();
    fe->game_options = &options;
    for (int32_t i = 0; i < kStateCount; ++i) fe->states[i].cadence = 60;
    frontend_target_pilot_name(*fe);
    fe->current = s.from;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    state_enter(*fe, *ui, s.state);
    for (int i = 0; i < 4; ++i) {
      ui->clear_draw_list();
      ui->frame_counter += 1;
      state_update(*fe, *ui);
    }
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("no texture set"), std::string::npos) << err;

    // The screen's sets, then the atlas, side by side.
    ui->clear_draw_list();
    for (size_t k = 0; k < s.sets.size(); ++k) probe(set_of(s.sets[k]).first, 40.0f + 160.0f * static_cast<float>(k));
    probe(kGlyphAtlasSprite, 520);
    ui_submit_frame(*ui);
    FrameParams p;
    FrameArena a;
    const Pixels px = frame(p, a, "state_" + std::to_string(s.state) + ".png");
    ASSERT_EQ(px.w, 640);
    for (size_t k = 0; k < s.sets.size(); ++k) {
      const Set& set = set_of(s.sets[k]);
      EXPECT_EQ(px.rgb(80 + 160 * static_cast<int>(k), 240), rgb_of(set.colour)) << "set " << set.asset;
    }
    EXPECT_EQ(px.rgb(560, 240), 0xFFFFFFu) << "the glyph atlas";
    state_leave(*fe, *ui);
  }
}

}  // namespace
