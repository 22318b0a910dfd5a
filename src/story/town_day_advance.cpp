/*
 * Runs the night as a phase machine kept in the screen record: start the sound, count down,
 * advance the day, then report the exit code one update later. The phase has to leave the waiting
 * one in the same update that advances the day, or the next update would advance it again.
 */
#include "src/story/town_day_advance.h"

#include <cstdio>

#include "src/audio/audio.h"
#include "src/frontend/frontend.h"
#include "src/story/music.h"
#include "src/story/story.h"
#include "src/story/story_rumble.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kNightCue = 43;  // bank 0
constexpr int32_t kPhaseWaiting = 1, kPhaseChanged = 2, kDayPhaseDone = 3;

// The night itself: the day moves on once and its line-up is built.
void advance(FrontEnd& fe, Ui& ui) {
  World& w = *fe.world;
  // The line-up is built for the day number just reached, so this step comes first.
  story_advance_day(w.story, fe.story_tables, 0);
  story_build_lineup(w, fe.story_tables, fe.roster_tables, w.story.day);
  int32_t shown[3];
  for (int k = 0; k < 3; ++k) shown[k] = w.story.lineup[k] < 0 ? -1 : w.story.lineup[k];
  std::printf("night: day %d, line-up %d %d %d\n", w.story.day, shown[0], shown[1], shown[2]);
  std::fflush(stdout);
  ui.fade_state = 2;  // covered at once, with no fade-out
}

}  // namespace

void town_day_advance_update(FrontEnd& fe, Ui& ui) {
  if (!fe.world) return;
  ScreenRecord& r = fe.screen;
  switch (r.phase) {
    case 0:
      ui_play_sound(ui, 0, kNightCue);
      music_jukebox_shuffle(fe.jukebox, fe.world->profile.music);
      ui.fade_state = 0;
      r.night_timer = 4 * ui.cadence;
      r.phase = kPhaseWaiting;
      break;
    case kPhaseWaiting:
      // The timer is tested before it drops: at cadence 60 it starts at 240, 240 updates wait and
      // the 241st goes on.
      if (frontend_menu_accept(ui, nullptr))
        r.night_timer = -1;
      else if (r.night_timer-- > 0)
        break;
      advance(fe, ui);
      r.phase = kPhaseChanged;
      break;
    case kPhaseChanged:
      fe.exit_code = 0;
      r.phase = kDayPhaseDone;
      break;
    default:
      break;
  }
}

void town_day_advance_leave(FrontEnd&, Ui& ui) {
  if (ui.audio) ui.audio->stop_cue(0, kNightCue);
}
