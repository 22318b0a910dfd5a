// The states without a menu of their own: the movies, the talks and the
// placeholder of every state whose screen is not built yet.
#include <array>
#include <cstdio>
#include <vector>

#include "platform/cp932.h"
#include "platform/fs.h"
#include "src/audio/audio.h"
#include "src/frontend/frontend.h"
#include "src/input/pad_model.h"
#include "src/story/story.h"
#include "src/story/story_triggers.h"
#include "src/ui/glyph_text.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

// Runs the states that play movies, play talks or only stand in with a text notice. Each enter
// function prepares the session or record that its update reads, so it has to come first; the
// update then advances it and reports the end through fe.exit_code. The movie and talk logic sits
// behind movie_screen_update and talk_session_update, and the code here feeds them input and
// carries their results to the fades, sprites, sound and text. For the notice,
// placeholder_exit_code searches the state rules for a way on.
void movie_state_enter(FrontEnd& fe, Ui&, int32_t movie) {
  movie_sequence_reset(fe.movie, static_cast<MovieKind>(movie));
}

void ending_movie_enter(FrontEnd& fe, Ui& ui) {
  int32_t movie = 4;
  if (fe.current == 12) movie = 6;
  if (fe.current == 37) {
    // The story counts as beaten once the credits begin.
    if (fe.world) story_set_beaten(fe.world->story);
    movie = 5;
  }
  movie_state_enter(fe, ui, movie);
}

namespace {

// Uploads only when it must: a first picture or a new size makes a texture, a new frame_serial
// rewrites the one there, and an unchanged serial just draws it again.
void draw_movie_frame(FrontEnd& fe, Ui& ui) {
  MoviePlayer& p = fe.movies;
  if (p.pixels.empty() || !ui.renderer) return;
  TextureRef& tex = ui.movie_picture;
  if (tex.texture < 0 || tex.width != p.frame_width || tex.height != p.frame_height) {
    // A picture of another size replaces the texture: one per run, not one
    // more for each size a movie visit brings.
    if (tex.texture >= 0) ui.renderer->release_texture(tex.texture);
    tex.texture = ui.renderer->upload_rgba_texture(p.frame_width, p.frame_height, p.pixels.data());
    tex.width = p.frame_width;
    tex.height = p.frame_height;
    fe.movie_frame_uploaded = p.frame_serial;
  } else if (fe.movie_frame_uploaded != p.frame_serial) {
    ui.renderer->update_rgba_texture(tex.texture, p.pixels.data(), p.pixels.size());
    fe.movie_frame_uploaded = p.frame_serial;
  }
  SpriteDraw d;
  d.sprite = kUiMovieSprite;
  d.src[2] = d.src_size[0] = static_cast<float>(p.frame_width);
  d.src[3] = d.src_size[1] = static_cast<float>(p.frame_height);
  d.layer = 260;
  d.flags = 2;
  ui_submit_sprite(ui, d);
}

}  // namespace

void movie_state_update(FrontEnd& fe, Ui& ui) {
  if (!ui.audio) {
    fe.exit_code = 0;
    return;
  }
  MovieScreenInputs in;
  in.accept = frontend_menu_accept(ui, nullptr);
  // A pressed value up to 15, the low four bits alone, doesn't count as any button; 16 does.
  in.any = ui.pad.pressed > 15 || ui.pointer.pressed || ui.pointer.right_click;
  in.held = ui.fade_state == 2;
  MovieScreenResult r = movie_screen_update(fe.movie, fe.movies, *ui.audio, in, fe.subtitles, 1.0 / 60.0);
  // The old fade is cleared first, so a fade asked for in the same result still takes hold.
  // Negative frame counts mean no request.
  if (r.started) ui.fade_state = 0;
  if (r.fade_out_frames >= 0) ui.fade_out(r.fade_out_frames, r.fade_colour);
  if (r.fade_in_frames >= 0) ui.fade_in(r.fade_in_frames);
  if (r.show) draw_movie_frame(fe, ui);
  if (r.subtitle >= 0 && static_cast<size_t>(r.subtitle) < fe.subtitles.size()) {
    GlyphText line;
    ui_text_to_glyphs(line, ui, fe.subtitles[static_cast<size_t>(r.subtitle)].text);
    // Centres the line on x 320: a width of 200 starts at 220.
    const float x = 320.0f - static_cast<float>(ui.glyphs_width(line)) / 2.0f;
    ui.draw_glyphs(line, x, 416, 4, 18, 18, 0xFFF0F0F0u, 128, 0);
  }
  if (r.done) fe.exit_code = r.exit_code;
}

void movie_state_leave(FrontEnd& fe, Ui& ui) {
  if (ui.audio) movie_screen_leave(fe.movie, fe.movies, *ui.audio);
}

void talk_state_enter(FrontEnd& fe, Ui& ui) {
  char name[16];
  std::snprintf(name, sizeof name, "talk_%02x", static_cast<unsigned>(fe.current));
  fe.talk_session = TalkSession{};
  std::string error;
  if (!talk_load_script(fe.talk_script, ui.font, ui.data_folder, name, error)) {
    platform_report("talk: " + error);
    // A talk that can't be loaded counts as ended, so the first update leaves the state instead of
    // stepping a session that never started.
    fe.talk_session.phase = kTalkEnded;
    return;
  }
  const int32_t row = fe.story_tables.trigger_for_state(fe.current);
  const EventTrigger* trigger = row >= 0 && row < 110 && static_cast<size_t>(row) < fe.story_tables.triggers.size()
                                    ? &fe.story_tables.triggers[static_cast<size_t>(row)]
                                    : nullptr;
  // Tag 0: an interactive talk with typing sounds; the frame count only seeds
  // the portraits' blinks.
  talk_session_start(fe.talk_session, trigger, ui.images, fe.talk_view, 0, ui.frame_counter + 1);
  for (const auto& [sprite, texture] : fe.talk_session.requests) ui.sprite_files[sprite] = texture;
  if (ui.audio && fe.talk_session.music >= 0 && fe.talk_session.music <= 201)
    ui.audio->play_music(fe.talk_session.music, true, static_cast<float>(fe.talk_session.volume) / 100.0f, 0);
  ui.fade_state = 0;
  fe.talk_skip = TalkSkipHold{};
  fe.talk_offer_chain = state_talk_chain_continues(fe);
}

void talk_state_update(FrontEnd& fe, Ui& ui) {
  TalkSession& s = fe.talk_session;
  if (s.phase != kTalkEnded) {
    fe.talk_view.cadence = ui.cadence;
    if (talk_skip_hold(fe.talk_skip, ui.pad, ui.pointer.right_click))
      talk_session_skip(s, fe.talk_script, fe.talk_view);
    const uint8_t input[2] = {static_cast<uint8_t>(frontend_menu_accept(ui, nullptr)),
                              static_cast<uint8_t>(input_pad_trigger_chord_held(ui.pad))};
    fe.talk_view.update_count = static_cast<int32_t>(ui.frame_counter - ui.blink_base);
    std::vector<int> cues;
    talk_session_update(s, fe.talk_script, fe.talk_view, input, ui.sprites, cues);
    for (int cue : cues) ui_play_sound(ui, 0, cue);
    if (!fe.talk_skip.active && s.phase != kTalkFadingOutPhase)
      talk_draw_skip_hint(fe.talk_view, fe.talk_offer_chain, ui.sprites);
  }
  // Tested again rather than as an else, so a talk that ends in the update above leaves in that
  // same call. state_skip_talk_states later reads skip_talk_once to pass over the talks that
  // follow, then clears it.
  if (s.phase == kTalkEnded) {
    fe.skip_talk_once = fe.talk_skip.skip_all != 0;
    fe.exit_code = kStateNone;
  }
}

void talk_state_leave(FrontEnd&, Ui& ui) {
  // Leaves the screen held black with no fade running, so a following screen that waits on
  // held_black need not start a fade of its own.
  ui.fade_state = 2;
  ui.fade_remaining = 0;
}

std::string frontend_fullwidth_utf8(std::string_view ascii) {
  std::string out;
  for (unsigned char c : ascii) {
    // 'A', 0x41, becomes 0xFF21. The space has its own code, 0x3000, because the offset would give
    // 0xFF00. Bytes above 126 are taken as code points by themselves, so the input has to be
    // ASCII, not UTF-8.
    platform_append_utf8(out, c == ' ' ? 0x3000u : (c >= 33 && c <= 126 ? c + 0xFEE0u : c));
  }
  return out;
}

namespace {

// The exit code the placeholder of state s leaves with. The state's own rule
// decides where it goes, so the code is one that the rule takes to `want`
// when it has one; otherwise the first code of a shortest way through other
// placeholders to a state with a screen, so that they never pass a run round
// among themselves.
int32_t placeholder_exit_code(const FrontEnd& fe, int32_t s, int32_t want) {
  int32_t next = 0;
  for (int32_t e = 0; e < kStateCount; ++e)
    if (state_next_rule(fe, s, e, next) && next == want) return e;
  // A breadth-first search. Each state reached inherits the code that first left s: if code 3
  // takes s to one placeholder and that one's code 0 reaches a state with a screen, the answer is
  // 3. Marking s and each queued state as seen ends the search even where the rules loop.
  std::array<int32_t, kStateCount> first{};  // the code from s that leads to each state
  std::array<bool, kStateCount> seen{};
  std::vector<int32_t> queue{s};
  seen[static_cast<size_t>(s)] = true;
  for (size_t i = 0; i < queue.size(); ++i) {
    // Copied out by index, because push_back below can move the queue's storage.
    const int32_t from = queue[i];
    for (int32_t e = 0; e < kStateCount; ++e) {
      if (!state_next_rule(fe, from, e, next) || next < 0 || next >= kStateCount || next == kStateNone) continue;
      if (seen[static_cast<size_t>(next)]) continue;
      const int32_t code = from == s ? e : first[static_cast<size_t>(from)];
      if (state_has_screen(next)) return code;
      seen[static_cast<size_t>(next)] = true;
      first[static_cast<size_t>(next)] = code;
      queue.push_back(next);
    }
  }
  // Nothing reachable has a screen, so want itself is returned as the code; state_unported_enter
  // then asks the rules where it leads and names want if they give nothing.
  return want;
}

}  // namespace

void state_unported_enter(FrontEnd& fe, Ui& ui) {
  UnportedScreen& u = fe.screen.record<UnportedScreen>();
  const int32_t s = fe.current;
  u.shown = s;
  const int32_t want = s == 0 || s == 16 ? 26 : 40;
  u.exit_code = placeholder_exit_code(fe, s, want);
  if (!state_next_rule(fe, s, u.exit_code, u.next)) u.next = want;
  // The cast turns a negative state into a huge number, so one comparison guards both ends of the
  // table.
  const char* name = static_cast<uint32_t>(s) < kStateCount ? fe.states[s].name.c_str() : "";
  char line[3][96];
  std::snprintf(line[0], sizeof line[0], "State 0x%X %s", static_cast<unsigned>(s), name);
  std::snprintf(line[1], sizeof line[1], "is not ported yet.");
  std::snprintf(line[2], sizeof line[2], "Any button goes on to 0x%X.", static_cast<unsigned>(u.next));
  for (int i = 0; i < 3; ++i) {
    u.text[i] = frontend_fullwidth_utf8(line[i]);
    ui_text_to_glyphs(u.lines[i], ui, u.text[i]);
  }
}

void state_unported_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& r = fe.screen;
  const UnportedScreen& u = r.record<UnportedScreen>();
  for (int i = 0; i < 4; ++i)
    ui.draw_glyphs(u.lines[i], 64, static_cast<float>(180 + 24 * i), 6, 18, 18, 0xFFF0F0F0u, 64, 0);
  const int32_t half = ui.cadence / 2;
  switch (r.phase) {
    case 0:
      ui.use_texture_set(1680, -1);
      ui.fade_in(static_cast<float>(half));
      r.phase = 1;
      break;
    case 1:
      // Input counts only once the fade-in has finished, and here any pad bit will do, unlike the
      // movie's test.
      if (ui.fade_state == 0 && (ui.pad.pressed != 0 || ui.pointer.pressed || ui.pointer.right_click)) {
        ui_play_sound(ui, 0, 5);
        ui.fade_out(static_cast<float>(half), 0);
        r.phase = 2;
      }
      break;
    case 2:
      if (ui.fade_state == 2) {
        fe.exit_code = u.exit_code;
        r.phase = 3;
      }
      break;
    default:
      break;
  }
}
