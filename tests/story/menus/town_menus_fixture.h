// The menus around the town driven by hand: the town hub's fixture with a
// cue bank holding every cue these screens play and an 81-song catalogue
// whose rows carry their own number in every field.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/story/music.h"
#include "tests/story/town/town_hub_fixture.h"

namespace town_menus_test {

using namespace town_hub_test;

inline constexpr uint16_t kX = 0x400, kY = 0x800, kLeftTrigger = 0x4000, kRightTrigger = 0x8000;
inline constexpr int kCues[] = {3, 4, 5, 8, 16, 25, 26, 27, 44};

struct MenusFixture : TownFixture {
  void SetUp() override {
    // Every music track plays one short file, so plays can be seen.
    ASSERT_TRUE(audio_test::write_wav16(root + "/audio/music/t.wav", 44100, 2, std::vector<int16_t>(64, 0)));
    std::string tracks;
    for (int t = 0; t < AUDIO_MUSIC_TRACKS; ++t)
      tracks += "(track (index " + std::to_string(t) + ") (file \"audio/music/t.wav\"))\n";
    audio_test::write_text(root + "/audio/music.sexp", tracks);
    TownFixture::SetUp();
    if (HasFatalFailure()) return;
    std::vector<audio_test::CueSpec> cues;
    for (int c : kCues) cues.push_back({c, "k" + std::to_string(c), "a.wav", 48000, 0, 64});
    audio_test::write_text(root + "/audio/se/menus.sexp", audio_test::bank_text("menus", cues));
    engine->unload_bank(0);
    ASSERT_TRUE(engine->load_bank(0, "menus", 1.0f));
    ui.game_text_tried = true;
    fe.jukebox.catalogue.clear();
    for (int32_t i = 0; i < kMusicSongCount; ++i) {
      MusicRecord r;
      r.id = i;
      r.wave = 100 + i;
      r.title = "song" + std::to_string(i);
      r.artist = "artist";
      r.jacket_sprite = 1000 + i;
      r.chart_sprite = 1100 + i;
      r.listen_sprite_a = 1200 + i;
      r.listen_sprite_b = 1300 + i;
      fe.jukebox.catalogue.push_back(r);
    }
  }
  void held(uint16_t buttons) {
    press(buttons);
    update();
  }
};

}  // namespace town_menus_test
