// A front end and Ui for the menu screens' tests: every image a 10 x 10
// picture (so hit rectangles have a size), layout tables placed straight
// into the Ui's cache, and an audio engine without a device whose bank 0
// counts the plays of the menus' cues.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/frontend/frontend.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/fixtures/states_table.h"

namespace screens_test {

inline constexpr int kCues[] = {3, 4, 5, 8, 13, 14, 16};  // 16: the talks' typing sound

struct ScreenFixture : ::testing::Test {
  std::string root =
      audio_test::make_root("screens_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  AudioPtr engine;
  std::unique_ptr<World> world = std::make_unique<World>();
  std::unique_ptr<FrontEnd> fe_ptr = std::make_unique<FrontEnd>();
  FrontEnd& fe = *fe_ptr;
  Ui ui;
  GameOptions options;

  void SetUp() override {
    fe.world = world.get();
    fe.game_options = &options;
    lsexp::SexpDocument doc = lsexp::sexp_parse(fixtures::states_table_text());
    frontend_read_states(fe, doc);
    ui.images.images.resize(4000);
    for (UiImage& im : ui.images.images) {
      im.slot = 0;
      im.x1 = 10;
      im.y1 = 10;
    }
    ASSERT_TRUE(audio_test::write_wav16(root + "/a.wav", 48000, 1, std::vector<int16_t>(64, 100)));
    std::vector<audio_test::CueSpec> cues;
    for (int c : kCues) cues.push_back({c, "c" + std::to_string(c), "a.wav", 48000, 0, 64});
    audio_test::write_text(root + "/audio/se/sys.sexp", audio_test::bank_text("sys", cues));
    engine = audio_test::quiet_engine(root);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->load_bank(0, "sys", 1.0f));
    ui.audio = engine.get();
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  int32_t plays(int32_t cue) { return engine->cue_at(0, cue)->voice_in_turn; }

  LayoutTable& table(const std::string& file, const std::string& name) {
    std::vector<LayoutTable>& f = ui.layout_cache[file];
    f.push_back(LayoutTable{});
    f.back().name = name;
    f.back().layout = file;
    return f.back();
  }
  void numbers(const std::string& file, const std::string& name, std::vector<double> v) {
    LayoutTable& t = table(file, name);
    t.count = static_cast<int32_t>(v.size());
    t.numbers = std::move(v);
  }

  // Puts the state current as if entered from `from` (enter routine not run).
  void enter_as(int32_t state, int32_t from) {
    fe.previous = from;
    fe.current = state;
    fe.exit_code = -1;
    fe.screen = ScreenRecord{};
    fe.entered = true;
  }
  // One update the way the tick runs it: fresh draw list, pointer and
  // pad latched by the caller, then the fade.
  template <typename F>
  void step(F&& update) {
    ui.clear_draw_list();
    ui.frame_counter += static_cast<uint32_t>(ui_frames_per_update(ui.cadence));
    update(fe, ui);
    ui.draw_fade();
    ui.pad = PadState{};
    ui.pointer.pressed = ui.pointer.right_click = ui.pointer.moved = 0;
  }
  template <typename F>
  void steps(int n, F&& update) {
    for (int i = 0; i < n; ++i) step(update);
  }
  void press(uint16_t buttons) {
    ui.pad.pressed = buttons;
    ui.pad.repeat = buttons;
    ui.pad.buttons = buttons;
  }
  // Quads of the draw list showing image n.
  std::vector<SpriteQuad> drawn(int32_t image) const {
    std::vector<SpriteQuad> out;
    for (const SpriteQuad& q : ui.sprites)
      if (q.texture_ref == kUiImageBase + image) out.push_back(q);
    return out;
  }
};

}  // namespace screens_test
