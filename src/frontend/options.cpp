/*
 * Runs the options menu and the sound settings, two states that each load in phase 0, wait for the
 * fade in, take input, and set the exit code once the fade out is over. The menu's questions and
 * its notice are phases of their own, drawn over the rows. Both screens work on copies of the game
 * options: vibration is written back when its box is accepted, while the sound levels reach the
 * audio at once but are stored by sound_config_leave. The state to return to is kept in
 * options_return, which survives visits to other screens because options_screen_enter changes it
 * for states 21 and 39 alone.
 */
#include "src/frontend/options.h"

#include <algorithm>

#include "src/audio/audio.h"
#include "src/frontend/frontend.h"
#include "src/settings/pcconfig.h"
#include "src/settings/pcconfig_help.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

constexpr const char* kOptions = "options";
constexpr const char* kSound = "sound_config";
constexpr int32_t kPcConfigRow = 5, kExitRow = 6;
constexpr int32_t kSoundExit = 3;
// Values per row, so the levels run from 0 to 255 and the sound test from 0 to 149. The exit row
// needs its entry because the count is looked up before the row is checked.
constexpr int32_t kSoundCounts[4] = {256, 256, 150, 1};

// Table values that are missing read as 0, so a short table cannot be read past its end.
float at(const std::vector<double>& v, size_t i) { return i < v.size() ? static_cast<float>(v[i]) : 0.0f; }

OptionsScreen& options_of(FrontEnd& fe) { return fe.screen.record<OptionsScreen>(); }
SoundConfigScreen& sound_of(FrontEnd& fe) { return fe.screen.record<SoundConfigScreen>(); }

void row_place(const OptionsScreen& r, int32_t i, float& x, float& y) {
  const float y0 = at(r.item_places, 1), step = at(r.item_places, 3) - y0;
  x = at(r.item_places, 0);
  // The table places six rows and the menu has seven, so they all move up half a step to stay
  // centred. With table rows at 100 and 130, row 0 is at 85 and row 6 at 265.
  y = y0 - step / 2 + static_cast<float>(i) * step;
}

// The image of item i's row: the PC CONFIG row has none of its own.
int32_t row_image(const OptionsScreen& r, int32_t i, bool lit) {
  // The images come in pairs, lit before unlit: item 2 uses entries 4 and 5. The exit is the sixth
  // pair, as the row before it has none.
  const int32_t pair = i == kExitRow ? 5 : i;
  return static_cast<int32_t>(at(r.item_images, static_cast<size_t>(2 * pair + (lit ? 0 : 1))));
}

void draw_row(FrontEnd& fe, Ui& ui, const OptionsScreen& r, int32_t i, bool lit, uint32_t layer, uint32_t flags) {
  float x = 0, y = 0;
  row_place(r, i, x, y);
  if (i == kPcConfigRow)
    pcconfig_draw_options_entry(fe, ui, x, y, lit, static_cast<int32_t>(layer), flags);
  else
    ui_draw_sprite(ui, row_image(r, i, lit), x, y, layer, 0xFFFFFFFFu, flags, 1.0f);
}

void reset_help(FrontEnd& fe, Ui& ui, int32_t item) {
  ui_ticker_set_text(ui, options_of(fe).help[item], options_help_text(ui, item));
}

// A two-choice box: the choice steps while the box is open; true on accept
// of the chosen button. Back moves the choice to no (1).
bool box_choice(Ui& ui, MessageBox& box, UiRect hits[2], int32_t& choice) {
  ui.draw_message_box_choice(box, choice == 1);
  ui_message_box_choice_rects(ui, box, hits);
  frontend_menu_step_cursor(ui, choice, 0, 2, 23, 0, 3, box.done ? hits : nullptr);
  // The rectangle is taken after the choice has stepped, so a click is tested against the button
  // it has just selected. Until the box is done there is no rectangle to hit.
  if (frontend_menu_accept(ui, box.done ? &hits[choice] : nullptr)) {
    ui_play_sound(ui, 0, 5);
    return true;
  }
  // Cancel does not close the box, so callers have just the accept to act on.
  if (frontend_menu_cancel(ui) && choice != 1) {
    choice = 1;
    ui_play_sound(ui, 0, 3);
  }
  return false;
}

void restore_defaults(FrontEnd& fe, Ui& ui) {
  GameOptions& o = frontend_game_options(fe);
  // The defaults are the initial values of the members of GameOptions.
  const GameOptions defaults;
  o = defaults;
  if (fe.world) {
    // The camera view stays as the player left it.
    fe.world->profile.button_config = PlayerButtons{};
  }
  // Writing the record does not change what is playing, so the levels are also passed to the
  // audio.
  if (ui.audio) {
    ui.audio->set_music_level(defaults.music_volume, 1.0f);
    ui.audio->set_sfx_level(defaults.se_volume);
  }
  // The screen has its own copy of the choice, which the vibration box shows and writes back, so
  // it has to be reset with the record.
  options_of(fe).vibration_choice = 0;
}

void list_phase(FrontEnd& fe, Ui& ui, OptionsScreen& r) {
  for (int32_t i = 0; i < kOptionsRows; ++i) {
    float x = 0, y = 0;
    row_place(r, i, x, y);
    r.hits[i] = pcconfig_button_box(x, y);
  }
  // Stepping before the draw lets the lit row and the accept test below both use the new row.
  if (frontend_menu_step_cursor(ui, r.cursor, 0, kOptionsRows, 22, 0, 3, r.hits) != 0) reset_help(fe, ui, r.cursor);
  options_draw(fe, ui, true);
  int32_t& phase = fe.screen.phase;
  if (frontend_menu_accept(ui, &r.hits[r.cursor])) {
    ui_play_sound(ui, 0, 5);
    switch (r.cursor) {
      case 0:
        // The vibration box is reset on opening because phase 3 does not reset it on accept, as
        // phases 4 and 5 do with theirs.
        ui_message_box_reset(r.boxes[2]);
        phase = 3;
        return;
      case 4:
        phase = 4;
        return;
      case kPcConfigRow:
        r.pending_exit = 5;
        break;
      case kExitRow:
        r.pending_exit = options_exit_code(fe.options_return);
        break;
      default:
        // Rows 1 to 3 give exit codes 0 to 2.
        r.pending_exit = r.cursor - 1;
        break;
    }
    frontend_fade_out_half(ui);
    phase = 6;
  } else if (frontend_menu_cancel(ui) && r.cursor != kExitRow) {
    r.cursor = kExitRow;
    ui_play_sound(ui, 0, 3);
    reset_help(fe, ui, kExitRow);
  }
}

void sound_hits(Ui& ui, SoundConfigScreen& r) {
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t image = static_cast<int32_t>(at(r.item_images, static_cast<size_t>(i)));
    ui_sprite_rect(r.hits[i], ui, image, at(r.item_places, 2 * i), at(r.item_places, 2 * i + 1), false);
    r.hits[i].x1 = 608;  // the row reaches the right edge of the safe area
  }
}

void set_sound_help(Ui& ui, SoundConfigScreen& r, int32_t i) {
  std::string line;
  ui_table_string(line, ui, kSound, "sound_config_help_lines", i);
  ui_ticker_set_text(ui, r.help[i], line);
}

void play_sound_test(Ui& ui, int32_t n) {
  if (!ui.audio) return;
  int32_t bank = 0, cue = 0;
  sound_config_test_cue(n, bank, cue);
  // Stops the previous test, so that cues do not pile up when accept is pressed again.
  ui.audio->stop_all_cues();
  if (ui.audio->cue_is_3d(bank, cue)) {
    // The same point at which phase 0 of the sound settings puts the listener.
    const Vec3 origin{0, 0, 0};
    ui.audio->play_cue(bank, cue, 2, &origin);
  } else {
    ui.audio->play_cue(bank, cue, 0, nullptr);
  }
}

void sound_list_phase(FrontEnd& fe, Ui& ui, SoundConfigScreen& r) {
  sound_hits(ui, r);
  // Over the selected level or test row the wheel changes the value, so the cursor step is skipped
  // for this update; otherwise the same turn could move the cursor too.
  const bool wheel_here = ui.pointer.wheel != 0 && r.cursor < kSoundExit && ui.pointer.over_rect(r.hits[r.cursor]);
  if (!wheel_here && frontend_menu_step_cursor(ui, r.cursor, 0, 4, 22, 0, 3, r.hits) != 0)
    set_sound_help(ui, r, r.cursor);
  const int32_t count = kSoundCounts[r.cursor];
  if (r.cursor < kSoundExit) {
    int32_t& stored = r.values[r.cursor];
    // The step works on a copy, so that the change can be seen against the stored value below.
    int v = stored;
    frontend_menu_step_cursor(ui, v, 0, count, r.cursor == 2 ? 23 : 19, 0, 3, nullptr);
    if (wheel_here) {
      // The wheel stops at the ends: a level of 250 turned up by 10 becomes 255.
      v = std::clamp(v + ui.pointer.wheel, 0, count - 1);
      if (v != stored) {
        ui_play_sound(ui, 0, 3);
        ui.blink_base = ui.frame_counter;
      }
    }
    // The audio is told of changes only, and a new level is heard straight away. Row 2 just picks
    // a number; accept plays it.
    if (v != stored && ui.audio) {
      if (r.cursor == 0) ui.audio->set_music_level(v, 1.0f);
      if (r.cursor == 1) ui.audio->set_sfx_level(v);
    }
    stored = v;
  }
  // Drawn after the value is stored, so the digits and bar show this update's change.
  sound_config_draw(fe, ui);
  if (frontend_menu_accept(ui, &r.hits[r.cursor])) {
    if (r.cursor == kSoundExit) {
      ui_play_sound(ui, 0, 5);
      frontend_fade_out_half(ui);
      fe.screen.phase = 3;
    } else if (r.cursor == 2) {
      play_sound_test(ui, r.values[2]);
    }
  } else if (frontend_menu_cancel(ui) && r.cursor != kSoundExit) {
    r.cursor = kSoundExit;
    ui_play_sound(ui, 0, 3);
  }
}

}  // namespace

void options_draw_counters(FrontEnd& fe, Ui& ui) {
  if (fe.options_return == 21 || !fe.world) return;  // opened during the story only
  ui_draw_day_counter(ui, *fe.world, 264);
  ui_draw_money_counter(ui, *fe.world, 264);
}

void frontend_draw_slot_table(Ui& ui, const std::string& file, const std::string& table) {
  const LayoutTable* t = ui_find_table(ui, file, table);
  if (!t) return;
  for (const SpriteSlot& slot : t->sprite_slots) {
    if (slot.sprite < 0) break;
    ui.draw_sprite_entry(slot);
  }
}

// The inner cast drops the fraction, so the fade has a whole length: a cadence of 25 gives 12.
void frontend_fade_out_half(Ui& ui) { ui.fade_out(static_cast<float>(static_cast<int32_t>(ui.cadence * 0.5)), 0); }
void frontend_fade_in_half(Ui& ui) { ui.fade_in(static_cast<float>(static_cast<int32_t>(ui.cadence * 0.5))); }

// Puts the cursor back on the row that led to the screen just closed; a fresh opening starts at
// row 0.
int32_t options_cursor_from(int32_t previous) {
  switch (previous) {
    case 0:
      return 3;
    case 16:
      return 2;
    case 35:
      return 1;
    case kStatePcConfig:
      return kPcConfigRow;
    default:
      return 0;
  }
}

int32_t options_exit_code(int32_t options_return) {
  if (options_return == 21) return 3;
  if (options_return == 39) return 4;
  return 0;
}

// The numbers run through four banks in turn: 0 to 50 in bank 3, 51 to 53 in bank 2, 54 to 101 in
// bank 1, the rest in bank 0. Number 60 is bank 1, cue 6.
void sound_config_test_cue(int32_t n, int32_t& bank, int32_t& cue) {
  if (n <= 50) {
    bank = 3;
    cue = n;
  } else if (n <= 53) {
    bank = 2;
    cue = n - 51;
  } else if (n <= 101) {
    bank = 1;
    cue = n - 54;
  } else {
    bank = 0;
    cue = n - 102;
  }
}

std::string options_help_text(Ui& ui, int32_t item) {
  if (item == kPcConfigRow) return pcconfig_options_help_text();
  std::string line;
  ui_table_string(line, ui, kOptions, "options_help_lines", item == kExitRow ? 5 : item);
  return line;
}

void options_screen_enter(FrontEnd& fe, Ui&) {
  options_of(fe).previous = fe.previous;
  if (fe.previous == 21 || fe.previous == 39) fe.options_return = fe.previous;
}

void options_screen_update(FrontEnd& fe, Ui& ui) {
  OptionsScreen& r = options_of(fe);
  int32_t& phase = fe.screen.phase;
  switch (phase) {
    case 0:
      ui.use_texture_set(1680, -1);
      ui.use_texture_set(1660, -1);
      ui_timeline_open(ui, r.timeline, "level_meter_a");
      ui_table_values(r.item_images, ui, kOptions, "options_item_sprites", 12);
      ui_table_values(r.item_places, ui, kOptions, "options_item_positions", 12);
      r.cursor = options_cursor_from(r.previous);
      r.defaults_choice = 1;
      r.vibration_choice = frontend_game_options(fe).vibration;
      ui_music_ticker_start(ui, r.music, 0, 419, 23);
      // The draw shows the help of whichever row is selected, so all the texts are set before the
      // first draw.
      for (int32_t i = 0; i < kOptionsRows; ++i) reset_help(fe, ui, i);
      for (int32_t i = 0; i < 3; ++i) ui_message_box_from_table(r.boxes[i], ui, kOptions, "options_boxes", i);
      frontend_play_state_music(fe, ui, 26);
      frontend_fade_in_half(ui);
      phase = 1;
      break;
    case 1:
      options_draw(fe, ui, false);
      // Input waits until the fade in is over.
      if (ui.fade_state == 0) phase = 2;
      break;
    case 2:
      list_phase(fe, ui, r);
      break;
    case 3:
      options_draw(fe, ui, false);
      if (box_choice(ui, r.boxes[2], r.box_hits, r.vibration_choice)) {
        // The record changes here and not while the choice moves.
        frontend_game_options(fe).vibration = r.vibration_choice;
        phase = 2;
      }
      break;
    case 4:
      options_draw(fe, ui, false);
      if (box_choice(ui, r.boxes[0], r.box_hits, r.defaults_choice)) {
        ui_message_box_reset(r.boxes[0]);
        if (r.defaults_choice == 1) {
          phase = 2;
        } else {
          // Yes restores at once and then shows the notice in phase 5; no goes straight back to
          // the list.
          restore_defaults(fe, ui);
          phase = 5;
        }
      }
      break;
    case 5: {
      options_draw(fe, ui, false);
      MessageBox& notice = r.boxes[1];
      ui.draw_message_box_ok(notice);
      ui_message_box_ok_rect(r.box_hits[0], ui, notice);
      if (frontend_menu_accept(ui, notice.done ? &r.box_hits[0] : nullptr)) {
        ui_play_sound(ui, 0, 5);
        ui_message_box_reset(notice);
        phase = 2;
      }
      break;
    }
    case 6:
      options_draw(fe, ui, false);
      // The exit code waits for the fade out to finish, since setting it earlier could cut the
      // fade short. Phase 7 then just keeps drawing.
      if (ui.fade_state == 2) {
        fe.exit_code = r.pending_exit;
        phase = 7;
      }
      break;
    default:
      options_draw(fe, ui, false);
      break;
  }
}

void options_screen_leave(FrontEnd&, Ui& ui) { ui_stop_music(ui); }

void options_draw(FrontEnd& fe, Ui& ui, bool pulse) {
  OptionsScreen& r = options_of(fe);
  for (int32_t i = 0; i < kOptionsRows; ++i) draw_row(fe, ui, r, i, false, 3, 0);
  // The selected row is drawn a second time, lit and on its own layer. It pulses in the list phase
  // alone, when the rows take input.
  draw_row(fe, ui, r, r.cursor, true, 4, pulse ? kUiSoftPulse : 0u);
  options_draw_counters(fe, ui);
  frontend_draw_slot_table(ui, kOptions, "options_sprites");
  ui.draw_ticker(r.help[r.cursor], 0xFFF0F0F0u, 263);
  ui_timeline_draw(ui, r.timeline);
  ui_music_ticker_draw(ui, r.music);
}

void sound_config_update(FrontEnd& fe, Ui& ui) {
  SoundConfigScreen& r = sound_of(fe);
  int32_t& phase = fe.screen.phase;
  switch (phase) {
    case 0: {
      ui.use_texture_set(1680, -1);
      ui.use_texture_set(1669, -1);
      ui_timeline_open(ui, r.timeline, "level_meter_a");
      ui_table_values(r.item_images, ui, kSound, "sound_config_items", 8);
      ui_table_values(r.item_places, ui, kSound, "sound_config_items_at", 8);
      ui_table_values(r.value_places, ui, kSound, "sound_config_value_positions", 8);
      r.cursor = 0;
      ui.play_music(28, false);
      ui_music_ticker_start(ui, r.music, 0, 419, 23);
      const GameOptions& o = frontend_game_options(fe);
      r.values[0] = o.music_volume;
      r.values[1] = o.se_volume;
      // The test number is not an option: it starts at 0 on each visit and is not written back.
      r.values[2] = 0;
      if (ui.audio) ui.audio->set_listener(Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 1, 0});
      for (int32_t i = 0; i < 4; ++i) set_sound_help(ui, r, i);
      frontend_fade_in_half(ui);
      phase = 1;
      break;
    }
    case 1:
      // Moved along through the whole fade, so blinking counts from the moment input opens.
      ui.blink_base = ui.frame_counter;
      sound_config_draw(fe, ui);
      if (ui.fade_state == 0) phase = 2;
      break;
    case 2:
      sound_list_phase(fe, ui, r);
      break;
    case 3:
      sound_config_draw(fe, ui);
      if (ui.fade_state == 2) {
        fe.exit_code = 0;
        phase = 4;
      }
      break;
    default:
      sound_config_draw(fe, ui);
      break;
  }
}

void sound_config_leave(FrontEnd& fe, Ui& ui) {
  // Before the first update the values were never read from the record.
  if (fe.screen.phase > 0) {
    // At phase 0 the values are still their initial zeroes, which would be stored as both levels.
    GameOptions& o = frontend_game_options(fe);
    o.music_volume = sound_of(fe).values[0];
    o.se_volume = sound_of(fe).values[1];
  }
  // A sound test may still be playing when the screen closes.
  if (ui.audio) ui.audio->stop_all_cues();
  ui.backdrop_colour = 0xFF000000u;
}

void sound_config_draw(FrontEnd& fe, Ui& ui) {
  SoundConfigScreen& r = sound_of(fe);
  frontend_draw_slot_table(ui, kSound, "sound_config_sprites");
  const float bar_y[2] = {148, 191};
  for (int32_t i = 0; i < 3; ++i) {
    ui.draw_digits(24, r.values[i], at(r.value_places, 2 * i), at(r.value_places, 2 * i + 1), 264, 0xFFFFFFFFu, 3, 3);
    // The sound test has a number but no bar, so the loop ends after its digits.
    if (i == 2) break;
    SpriteDraw bar;
    ui_sprite_draw(bar, ui, 2523);
    // Without the bar's sprite the number above is still drawn.
    if (bar.sprite == kUiNoSprite) continue;
    bar.pos[0] = 312;
    bar.pos[1] = bar_y[i];
    // The scale follows the level: 128 gives 16 and 255 gives 31.875.
    bar.scale[0] = static_cast<float>(r.values[i]) / 256.0f * 32.0f;
    ui_submit_sprite(ui, bar);
  }
  ui_draw_sprite(ui, static_cast<int32_t>(at(r.item_images, static_cast<size_t>(r.cursor))),
                 at(r.item_places, 2 * r.cursor), at(r.item_places, 2 * r.cursor + 1), 7, 0xFFFFFFFFu, kUiSoftPulse,
                 1.0f);
  options_draw_counters(fe, ui);
  ui.draw_ticker(r.help[r.cursor], 0xFFF0F0F0u, 263);
  ui_timeline_draw(ui, r.timeline);
  ui_music_ticker_draw(ui, r.music);
}
