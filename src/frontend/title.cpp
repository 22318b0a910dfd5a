// The attract demo, the start prompt and the title menu.
#include "src/frontend/title.h"

#include "src/frontend/frontend.h"
#include "src/frontend/screens_internal.h"
#include "src/input/pad_model.h"
#include "src/saves/saves.h"
#include "src/story/music.h"
#include "src/story/story.h"
#include "src/story/story_rumble.h"
#include "src/ui/ui_kit.h"
#include "src/world/random_table.h"
#include "src/world/world.h"

namespace {

using screens::half_second;
using screens::held_black;

// These numbers pass straight to the sprite calls. The band and strip images are drawn by
// title_draw_backdrop, the prompt by both the demo and the start prompt.
constexpr int32_t kPromptImage = 3729;
constexpr int32_t kBandImage = 2645;
constexpr int32_t kStripImage = 2644;

// The prompt's and the title's own start: their sets, the state's music and
// a half-second fade in.
void open_picture(FrontEnd& fe, Ui& ui) {
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1673, -1);
  frontend_play_state_music(fe, ui, fe.current);
  ui.fade_in(half_second(ui));
  // Phase 1 is the fade-in wait in both calling states, so a caller in phase 0 must not set the
  // phase itself.
  fe.screen.phase = 1;
}

void draw_prompt(Ui& ui, float y) { ui_draw_sprite(ui, kPromptImage, 225, y, 264, 0xFFFFFFFFu, kUiBlink, 1.0f); }

void draw_return_picture(TitleScreen& t, Ui& ui) {
  draw_prompt(ui, 335);
  title_draw_backdrop(ui, t.scroll);
}

// An index past the end reads as 0, so a short table gives image 0 or place 0 instead of a read
// out of range. Fractions are cut: 12.9 gives 12.
int32_t menu_value(const std::vector<double>& v, size_t i) { return i < v.size() ? static_cast<int32_t>(v[i]) : 0; }

// Item i's plain image rectangle at its place.
UiRect item_rect(Ui& ui, const TitleMenuTables& m, int32_t i) {
  UiRect r{};
  // Item 3, for example, takes its image from sprites[7] and its place from at[6] and at[7]. The
  // plain image sets the rectangle even while the item is lit, so the pointer area does not change
  // with the highlight.
  ui_sprite_rect(r, ui, menu_value(m.sprites, 2 * i + 1), static_cast<float>(menu_value(m.at, 2 * i)),
                 static_cast<float>(menu_value(m.at, 2 * i + 1)), false);
  return r;
}

// The lit image is added to the plain one and does not replace it, so plain_colour still applies
// to a lit item.
void draw_item(Ui& ui, const TitleMenuTables& m, int32_t i, bool lit, uint32_t plain_layer, uint32_t lit_layer,
               uint32_t plain_colour) {
  const float x = static_cast<float>(menu_value(m.at, 2 * i)), y = static_cast<float>(menu_value(m.at, 2 * i + 1));
  ui_draw_sprite(ui, menu_value(m.sprites, 2 * i + 1), x, y, plain_layer, plain_colour, 0, 1.0f);
  if (lit) ui_draw_sprite(ui, menu_value(m.sprites, 2 * i), x, y, lit_layer, 0xFFFFFFFFu, kUiSoftPulse, 1.0f);
}

// LOAD is preselected when any slot loads with its valid flag set; a slot
// that fails to load does not count.
bool any_save(const FrontEnd& fe) {
  // The image and the error text are new for each slot, so nothing from a failed load carries over
  // to the next slot's test.
  for (int32_t slot = 0; slot < 3; ++slot) {
    SaveImage image;
    std::string error;
    if (save_load_slot(fe.save_store, slot, image, error) == kSaveLoaded && image.valid) return true;
  }
  return false;
}

}  // namespace

int32_t attract_demo_pick(const std::vector<double>& tournaments, int32_t r) {
  if (tournaments.size() != 6) return -1;
  // The C++ remainder keeps the sign of r, hence the second step: -1 % 6 is -1, plus 6 is 5, and 5
  // % 6 is 5. For r = 7 it goes 1, 7, 1.
  const int32_t i = ((r % 6) + 6) % 6;
  return static_cast<int32_t>(tournaments[static_cast<size_t>(i)]);
}

// ---- attract demo (state 1) ----

void attract_screen_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  // Phase 0 asks for the fight, 1 waits for it, 2 waits out the fade, 3 counts down and takes
  // input, and 4 waits for black. Phase 5 does nothing once the exit code is set.
  switch (s.phase) {
    case 0: {
      // The count is in updates and falls only in phase 3, so waiting for the fight and the fade
      // takes nothing from it. A cadence of 30 gives 1800.
      fe.demo_timer = ui.cadence * 60;
      if (fe.world) {
        // A reference, so the change lands in the story itself and is in place before the fight is
        // requested below.
        int32_t& area = fe.world->story.area_selected;
        if (area == 6 || area == 7) area = 0;
      }
      const LayoutTable* t = ui_find_table(ui, "attract", "attract_demo_tournaments");
      fe.demo_tournament = -1;
      if (t && t->numbers.size() == 6 && fe.world) {
        // A number is drawn only when the table can be used. Otherwise the world's random sequence
        // does not advance and the tournament stays -1.
        const int32_t r = sim_random_next(fe.world->random);
        fe.demo_tournament = attract_demo_pick(t->numbers, r);
      }
      fe.fight.fight_request = 2;
      s.phase = 1;
      break;
    }
    case 1:
      // Either a running fight or a cleared request will do. The 2 written in phase 0 keeps the
      // second test false until the request is taken back to 0.
      if (fe.fight.fight_running || fe.fight.fight_request == 0) {
        ui.play_music(5, false);
        ui.fade_in(half_second(ui));
        s.phase = 2;
      }
      break;
    case 2:
      if (screens::fade_idle(ui)) s.phase = 3;
      break;
    case 3:
      draw_prompt(ui, 336);
      // The timer is tested before input, so a press on the update where it runs out is ignored. A
      // pressed value above 15 needs a bit beyond the lowest four, so those four alone do not end
      // the demo.
      if (--fe.demo_timer <= 0) {
        ui.fade_out(half_second(ui), 0);
        s.phase = 4;
      } else if (ui.pad.pressed > 15 || ui.pointer.pressed || ui.pointer.right_click) {
        // Input leaves at once with exit code 1, without the wait for black that the timeout goes
        // through in phase 4.
        ui.fade_out(0, 0);
        fe.exit_code = 1;
        s.phase = 5;
      }
      break;
    case 4:
      if (held_black(ui)) {
        ui_stop_music(ui);
        fe.exit_code = 0;
        s.phase = 5;
      }
      break;
    default:
      break;
  }
}

void attract_screen_leave(FrontEnd& fe, Ui& ui) {
  const LayoutTable* t = ui_find_table(ui, "attract", "attract_next_areas");
  // The area itself is the index, so the table needs eight entries for areas 0 to 7. An area
  // outside that range is left as it is.
  if (t && t->numbers.size() == 8 && fe.world) {
    int32_t& area = fe.world->story.area_selected;
    if (area >= 0 && area <= 7) area = static_cast<int32_t>(t->numbers[static_cast<size_t>(area)]);
  }
  // Set on both ways out, since the demo's fight would otherwise have nothing here to end it.
  fe.fight.end_fight = 1;
  fe.demo_tournament = -1;
  ui_stop_music(ui);
}

// ---- start prompt (state 40) ----

void title_return_enter(FrontEnd& fe, Ui& ui) {
  TitleScreen& t = fe.screen.record<TitleScreen>();
  t.previous = fe.previous;
  t.idle_timer = ui.cadence * 30;
  t.leave_mark = -1;
  // Coming from the title there is no fade-in, so the picture is drawn on entry too. Phase 0 then
  // sets the scroll back to 0.
  if (t.previous == 21) draw_return_picture(t, ui);
}

void title_return_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  TitleScreen& t = s.record<TitleScreen>();
  switch (s.phase) {
    case 0:
      t.scroll = 0;
      // The title left its picture and music in place, so open_picture is skipped and input is
      // taken from the next update.
      if (t.previous == 21) {
        draw_return_picture(t, ui);
        s.phase = 2;
        break;
      }
      open_picture(fe, ui);
      break;
    case 1:
      draw_return_picture(t, ui);
      if (screens::fade_idle(ui)) s.phase = 2;
      break;
    case 2:
      draw_return_picture(t, ui);
      if (input_pad_accept_pressed(ui.pad) || ui.pointer.pressed) {
        frontend_watch_accept_pad(fe);
        // This mark makes title_return_leave keep the music and draw once more. The exit code is
        // set in the same update, with no fade.
        t.leave_mark = 21;
        ui_play_sound(ui, 0, 14);
        fe.exit_code = 1;
        s.phase = 4;
      } else if (--t.idle_timer <= 0) {
        // A timeout goes through phase 3 instead, where exit code 0 is held back until the screen
        // is black.
        t.leave_mark = 1;
        ui.fade_out(half_second(ui), 0);
        s.phase = 3;
      }
      break;
    case 3:
      draw_return_picture(t, ui);
      if (held_black(ui)) {
        fe.exit_code = 0;
        s.phase = 4;
      }
      break;
    default:
      draw_return_picture(t, ui);
      break;
  }
}

void title_return_leave(FrontEnd& fe, Ui& ui) {
  TitleScreen& t = fe.screen.record<TitleScreen>();
  if (t.leave_mark == 21)
    draw_return_picture(t, ui);
  else
    ui_stop_music(ui);
}

// ---- title (state 21) ----

void title_screen_enter(FrontEnd& fe, Ui& ui) {
  TitleScreen& t = fe.screen.record<TitleScreen>();
  t.previous = fe.previous;
  t.leave_mark = -1;
  t.main_cursor = (t.previous == 6 || t.previous == 44) ? 1 : t.previous == 26 ? 2 : 0;
  // The sub cursor holds the item numbers 3 and 4, not 0 and 1, so it indexes the menu tables
  // directly. The slots are loaded for this test once per entry, not on each update.
  t.sub_cursor = any_save(fe) ? 4 : 3;
  if (t.previous == 40) {
    // No update has run yet in this state, so the tables must be read here before the menu can be
    // drawn.
    title_read_menu_tables(ui, t.menu);
    title_draw_main_menu(ui, t);
  }
}

void title_new_game_setup(FrontEnd& fe) {
  if (fe.world) {
    World& w = *fe.world;
    save_new_game_state(w, fe.story_tables);
    frontend_game_options(fe) = GameOptions{255, 225, {0, 0}, 0, 0};
    music_jukebox_reset(fe.jukebox, w.story, w.profile.music);
    story_default_lineup(w, fe.story_tables, fe.roster_tables);
    story_begin_new_game(w.story, fe.story_tables, 0);
    story_build_lineup(w, fe.story_tables, fe.roster_tables, 0);
  }
  // These two calls run even when there is no world, unlike the block above.
  frontend_refresh_player_name(fe);
  frontend_apply_dev_overrides(fe);
}

void title_screen_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  TitleScreen& t = s.record<TitleScreen>();
  const int32_t idle = ui.cadence * 75;
  // Read ahead of the switch because the rectangles and the drawing in the phases below use the
  // tables as last read.
  title_read_menu_tables(ui, t.menu);
  switch (s.phase) {
    case 0:
      t.idle_timer = idle;
      t.scroll = 0;
      if (t.previous == 40) {
        title_draw_main_menu(ui, t);
        s.phase = 2;
        break;
      }
      open_picture(fe, ui);
      break;
    case 1:
      // Coming back from state 17 opens on the sub menu, and phase 3 follows the fade in place of
      // phase 2.
      if (t.previous == 17)
        title_draw_sub_menu(ui, t);
      else
        title_draw_main_menu(ui, t);
      if (screens::fade_idle(ui)) s.phase = t.previous == 17 ? 3 : 2;
      break;
    case 2: {
      // Moving the cursor does not refill this count; entering the sub menu and backing out of it
      // do. It ends below zero, so a start of 4500 runs out on the 4501st update.
      --t.idle_timer;
      const TitleMenuTables& m = t.menu;
      UiRect rects[3];
      for (int32_t i = 0; i < 3; ++i) rects[i] = item_rect(ui, m, i);
      frontend_menu_step_cursor(ui, t.main_cursor, 0, 3, 22, 0, 3, rects);
      title_draw_main_menu(ui, t);
      // The cursor has already moved, so the test uses the rectangle of the item now lit.
      if (frontend_menu_accept(ui, &rects[t.main_cursor])) {
        t.leave_mark = -1;
        if (t.main_cursor == 0) {
          t.idle_timer = idle;
          ui_play_sound(ui, 0, 5);
          s.phase = 3;
        } else if (t.main_cursor == 1 && ui.pad_count < 2) {
          // With fewer than two pads, versus only plays a sound and the menu stays open.
          // title_draw_main_menu greys the item on the same condition.
          ui_play_sound(ui, 0, 8);
        } else {
          // Exit codes are 0 new game, 1 load, 2 versus and 3 options; going back to the prompt
          // uses 4.
          t.pending_exit = t.main_cursor == 1 ? 2 : 3;
          ui.fade_out(half_second(ui), 0);
          s.phase = 4;
          ui_play_sound(ui, 0, 5);
        }
        break;
      }
      const bool back = frontend_menu_cancel(ui);
      // A timeout leaves the same way as a cancel but without the sound.
      if (back && t.idle_timer >= 0) ui_play_sound(ui, 0, 8);
      if (back || t.idle_timer < 0) {
        t.leave_mark = 40;
        fe.exit_code = 4;
        s.phase = 5;
      }
      break;
    }
    case 3: {
      const TitleMenuTables& m = t.menu;
      const UiRect current = item_rect(ui, m, t.sub_cursor);
      // Tested before the cursor steps, and an accept skips the step, so the item acted on is the
      // one that was lit when the update began.
      const bool accepted = frontend_menu_accept(ui, &current);
      if (accepted) ui_play_sound(ui, 0, 5);
      // Only phase 2 tests this count, and cancel refills it first, so the sub menu does not time
      // out.
      --t.idle_timer;
      UiRect rects[2] = {item_rect(ui, m, 3), item_rect(ui, m, 4)};
      if (!accepted) frontend_menu_step_cursor(ui, t.sub_cursor, 3, 2, 22, 0, 3, rects);
      title_draw_sub_menu(ui, t);
      if (accepted) {
        if (t.sub_cursor == 3) {
          // The new game is set up at the moment of the accept, before the fade. LOAD only passes
          // on its exit code.
          title_new_game_setup(fe);
          t.pending_exit = 0;
        } else {
          t.pending_exit = 1;
        }
        ui.fade_out(half_second(ui), 0);
        s.phase = 4;
      } else if (frontend_menu_cancel(ui)) {
        ui_play_sound(ui, 0, 8);
        t.idle_timer = idle;
        s.phase = 2;
      }
      break;
    }
    case 4:
      // Codes 0 and 1 come only from the sub menu, so the pending code also tells which menu to
      // keep drawing during the fade.
      if (t.pending_exit == 0 || t.pending_exit == 1)
        title_draw_sub_menu(ui, t);
      else
        title_draw_main_menu(ui, t);
      if (held_black(ui)) {
        fe.exit_code = t.pending_exit;
        s.phase = 5;
      }
      break;
    default:
      break;
  }
}

void title_screen_leave(FrontEnd& fe, Ui& ui) {
  TitleScreen& t = fe.screen.record<TitleScreen>();
  if (t.leave_mark == 40) {
    title_read_menu_tables(ui, t.menu);
    title_draw_main_menu(ui, t);
  } else
    ui_stop_music(ui);
}

// ---- drawing ----

void title_read_menu_tables(Ui& ui, TitleMenuTables& out) {
  static const std::string file = "title", sprites = "title_menu_sprites", at = "title_menu_at";
  // Ten values make two for each of the five items.
  ui_table_values(out.sprites, ui, file, sprites, 10);
  ui_table_values(out.at, ui, file, at, 10);
}

void title_draw_main_menu(Ui& ui, TitleScreen& t) {
  const TitleMenuTables& m = t.menu;
  for (int32_t i = 0; i < 3; ++i) {
    const uint32_t colour = (i == 1 && ui.pad_count < 2) ? 0xFF404040u : 0xFFFFFFFFu;
    draw_item(ui, m, i, i == t.main_cursor, 6, 7, colour);
  }
  title_draw_backdrop(ui, t.scroll);
}

void title_draw_sub_menu(Ui& ui, TitleScreen& t) {
  const TitleMenuTables& m = t.menu;
  ui_draw_framed_icon(ui, 284, 375, 257, 3133, 20);
  for (int32_t i = 3; i < 5; ++i) draw_item(ui, m, i, i == t.sub_cursor, 257, 257, 0xFFFFFFFFu);
  title_draw_backdrop(ui, t.scroll);
}

void title_draw_backdrop(Ui& ui, float& scroll) {
  static const std::string file = "title", list = "title_backdrop_sprites";
  screens::draw_table_list(ui, file, list);
  // The lower band starts at 427 and is 54 high, so it reaches 481.
  for (const float y : {0.0f, 427.0f}) {
    SpriteDraw d;
    ui_sprite_draw(d, ui, kBandImage);
    d.pos[0] = 0;
    d.pos[1] = y;
    // An empty source size would divide by zero, so the scale is then left alone. A source 320
    // wide gets a scale of 2.
    if (d.src[2] > 0 && d.src[3] > 0) {
      d.scale[0] = 640.0f / d.src[2];
      d.scale[1] = 54.0f / d.src[3];
    }
    d.layer = 259;
    ui_submit_sprite(ui, d);
  }
  const int32_t whole = static_cast<int32_t>(scroll);
  for (int32_t k = 0; k < 20; ++k) {
    // Twenty strips 24 apart fill 480 exactly, and the remainder brings those past the end back to
    // the top: k = 19 with whole = 30 gives 486, drawn at 6.
    const float y = static_cast<float>((k * 24 + whole) % 480);
    ui_draw_sprite(ui, kStripImage, 320, y, 4, 0xFFFFFFFFu, kUiCentred, 1.0f);
  }
  // The drift goes by draws, not by time, so a second call in one update would double its speed.
  // The whole-number position moves about once in five draws.
  scroll += 0.2f;
  if (scroll > 640.0f) scroll = 0;
}
