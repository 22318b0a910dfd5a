// The cues the HUD asks for, read back from the engine's own trace ("sound
// step N start B/0xC ..."; "refused" for a flat play of one of the
// fixture's 3D rows) on an engine without a device, with the fixture's
// fight banks in the slots the HUD plays from: 0 (the system cues), 1
// ("battle") and 3 ("battle_player").
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "src/audio/audio.h"
#include "src/ui/ui_kit.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/fixtures/battle_sound_banks.h"

struct HudSounds {
  audio_test::LogCapture log;
  AudioPtr audio;

  HudSounds(const char* tag, Ui& ui) {
    setenv("KESTRELGRIND_SOUND_TRACE", "1", 1);
    audio = audio_test::quiet_engine(battle_fixture::write_sound_banks(tag));
    audio->load_bank(0, "battle_old", 1.0f);
    audio->load_bank(1, "battle", 1.0f);
    audio->load_bank(3, "battle_player", 1.0f);
    ui.audio = audio.get();
    log.clear();
  }

  // The steps at which (bank, cue) was played, in order.
  std::vector<long long> asked(int bank, int cue) {
    std::vector<long long> out;
    std::lock_guard<std::mutex> g(log.lock);
    for (const std::string& l : log.lines) {
      long long step;
      int b;
      unsigned c;
      char verb[16];
      if (std::sscanf(l.c_str(), "sound step %lld %15s %d/0x%X", &step, verb, &b, &c) == 4 && asking(verb) &&
          b == bank && static_cast<int>(c) == cue)
        out.push_back(step);
    }
    return out;
  }
  // Every play of any cue.
  size_t asked_count() {
    std::lock_guard<std::mutex> g(log.lock);
    size_t n = 0;
    char verb[16];
    for (const std::string& l : log.lines)
      n += std::sscanf(l.c_str(), "sound step %*d %15s", verb) == 1 && asking(verb);
    return n;
  }
  static bool asking(const std::string& verb) { return verb == "start" || verb == "refused"; }
};
