// The movie screens' sequencer and the ending subtitles.
#include "src/audio/movie_screen.h"

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "src/audio/audio.h"

namespace {

const int kMovieOfKind[7] = {8, 7, 0, 0, 2, 3, 4};

struct Tick {
  MovieSequence& s;
  MoviePlayer& player;
  Audio& audio;
  const MovieScreenInputs& in;
  double dt;
  MovieScreenResult r;

  // false when the claim was refused and the sequence ended.
  bool start(int movie) {
    bool claimed = player.claim();
    if (!claimed && (s.kind == 0 || s.kind == 1 || s.kind == 2 || s.kind == 4)) {
      end(0);
      return false;
    }
    player.play(audio, movie);
    s.started = true;
    s.timer = 60;
    r.started = true;
    s.phase = 1;
    return true;
  }
  void step() {
    player.step(audio, dt);
    r.show = true;
  }
  // Runs the 61-tick lead-in; true on the tick it ends.
  bool lead_in() {
    step();
    int old = s.timer;
    s.timer -= 1;
    return old == 0;
  }
  void end(int code) {
    s.phase = -1;
    s.exit_code = code;
    r.done = true;
    r.exit_code = code;
  }
  void cut() {
    r.fade_out_frames = 0;
    r.fade_colour = 0;
  }
};

}  // namespace

void movie_sequence_reset(MovieSequence& sequence, int kind) {
  sequence = MovieSequence{};
  sequence.kind = static_cast<uint32_t>(kind);
}

MovieScreenResult movie_screen_update(MovieSequence& s, MoviePlayer& player, Audio& audio,
                                      const MovieScreenInputs& inputs, const EndingSubtitles& subtitles, double dt) {
  Tick t{s, player, audio, inputs, dt, MovieScreenResult{}};
  if (s.phase == -1) {
    t.r.done = true;
    t.r.exit_code = s.exit_code;
    return t.r;
  }
  if (s.kind > 6) {
    t.end(0);
    return t.r;
  }
  switch (s.kind) {
    case 0:
    case 1:
      if (s.phase == 0) {
        t.start(kMovieOfKind[s.kind]);
        break;
      }
      t.step();
      if (s.timer >= 0) {
        s.timer -= 1;
        break;
      }
      if (inputs.accept || player.finished()) {
        if (s.kind == 0) t.cut();
        t.end(0);
      }
      break;
    case 2:
      if (s.phase == 0) {
        if (t.start(player.attract_next)) player.attract_next = (player.attract_next + 1) % 2;
      } else if (s.phase == 1) {
        if (t.lead_in()) s.phase = 2;
      } else if (s.phase == 2) {
        t.step();
        if (player.finished() || inputs.any) {
          s.phase = 3;
          s.timer = 16;
        }
      } else {
        int old = s.timer;
        s.timer -= 1;
        if (old == 0) {
          t.cut();
          t.end(0);
        }
      }
      break;
    case 3:
      if (s.phase == 0) {
        t.start(0);
      } else if (s.phase == 1) {
        t.step();
        s.timer -= 1;
        if (s.timer < 0) s.phase = 2;
      } else if (s.phase == 2) {
        t.step();
        if (player.finished() || inputs.accept) s.phase = 3;
      } else if (s.phase == 3) {
        player.play(audio, 6);
        s.ticks = 0;
        s.timer = 60;
        s.phase = 4;
      } else if (s.phase == 4) {
        t.step();
        int old = s.timer;
        s.timer -= 1;
        s.ticks += 1;
        if (old == 0) s.phase = 5;
      } else {
        t.step();
        s.ticks += 1;
        if (s.ticks == 2127) {
          t.r.fade_out_frames = 97;
          t.r.fade_colour = 0xFFFFFFFFu;
        }
        if (player.finished() || inputs.accept) t.end(0);
      }
      break;
    case 4: {
      if (s.phase == 0) {
        s.ticks = 0;
        s.subtitle_cursor = 0;
        t.start(2);
        break;
      }
      t.step();
      int h = s.ticks / 2;
      if (s.subtitle_cursor < static_cast<int32_t>(subtitles.size())) {
        const Subtitle& sub = subtitles[static_cast<size_t>(s.subtitle_cursor)];
        if (sub.start <= h && h < sub.end) {
          t.r.subtitle = s.subtitle_cursor;
        } else if (h >= sub.end) {
          s.subtitle_cursor += 1;
        }
      }
      s.ticks += 1;
      if (s.phase == 1) {
        int old = s.timer;
        s.timer -= 1;
        if (old == 0) s.phase = 2;
      } else if (player.finished()) {
        t.end(0);
      }
      break;
    }
    case 5:
      if (s.phase == 0) {
        t.start(3);
      } else if (s.phase == 1) {
        if (t.lead_in()) s.phase = 2;
      } else if (s.phase == 2) {
        if (player.finished()) {
          player.play(audio, 5);
          s.phase = 3;
        }
        t.step();
      } else if (s.phase == 3) {
        t.step();
        if (player.finished()) {
          t.r.fade_out_frames = 1;
          t.r.fade_colour = 0;
          s.phase = 4;
        }
      } else if (s.phase == 4) {
        if (inputs.held) {
          s.phase = 5;
          s.timer = 1800;
        }
      } else if (s.phase == 5) {
        player.play(audio, 9);
        t.step();
        t.r.fade_in_frames = 30;
        s.phase = 6;
      } else {
        t.step();
        if (player.finished()) s.phase = 5;
        bool test_accept = true;
        if (s.timer == 30) {
          t.r.fade_out_frames = 30;
          t.r.fade_colour = 0;
          s.timer = 29;
        } else {
          int old = s.timer;
          s.timer -= 1;
          if (old <= 0) {
            t.cut();
            t.end(1);
            break;
          }
          if (old > 1680) test_accept = false;
        }
        if (test_accept && inputs.accept) {
          audio.play_cue(0, 5, 0, nullptr);
          t.cut();
          t.end(0);
        }
      }
      break;
    case 6:
      if (s.phase == 0) {
        t.start(4);
      } else if (s.phase == 1) {
        if (t.lead_in()) s.phase = 2;
      } else if (s.phase == 2) {
        t.step();
        if (player.finished()) {
          player.play(audio, 10);
          s.phase = 3;
          s.timer = 120;
        }
      } else {
        t.step();
        if (s.timer > 0) s.timer -= 1;
        if (player.finished() || (s.timer == 0 && inputs.accept)) {
          t.cut();
          t.end(0);
        }
      }
      break;
    default:
      break;
  }
  return t.r;
}

void movie_screen_leave(MovieSequence& sequence, MoviePlayer& player, Audio& audio) {
  if (!sequence.started) return;
  player.stop(audio);
  sequence.started = false;
}

bool movie_load_ending_subtitles(EndingSubtitles& subtitles, const std::string& data_root) {
  using namespace lsexp;
  std::string path = data_root + "/tables/ending_subtitles.sexp";
  SexpDocument doc;
  std::string error;
  if (!sexp_load_file(path, doc, error)) return false;
  subtitles.clear();
  for (size_t i = 0; i < sexp_doc_size(doc); i++) {
    SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_atom_is(sexp_head(form), "subtitle")) continue;
    Subtitle sub;
    sub.start = sexp_find_int(form, "start").value_or(-1);
    sub.end = sexp_find_int(form, "end").value_or(-1);
    // (text nil) is a subtitle without words.
    SexpRef text_value = sexp_value(sexp_find(form, "text"));
    if (!sexp_atom_is(text_value, "nil")) sub.text = sexp_find_string(form, "text").value_or("");
    if (sub.start < 0 || sub.end < 0) break;
    subtitles.push_back(std::move(sub));
  }
  return true;
}
