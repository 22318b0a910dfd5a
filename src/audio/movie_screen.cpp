// The movie screens' sequencer and the ending subtitles.
#include "src/audio/movie_screen.h"

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "src/audio/audio.h"

namespace {

// Indexed by the value of MovieKind; only the logo and single cases read it, the others name their
// movies directly.
const int kMovieOfKind[7] = {8, 7, 0, 0, 2, 3, 4};

// Working state of one update call. The result starts afresh each time, so a fade or subtitle
// request lasts for that tick alone.
struct Tick {
  MovieSequence& s;
  MoviePlayer& player;
  Audio& audio;
  const MovieScreenInputs& in;
  double dt;
  MovieScreenResult r;

  // false when the claim was refused and the sequence ended.
  bool start(int movie) {
    // A refused claim ends these four kinds with code 0; the other kinds play regardless and take
    // the player over.
    bool claimed = player.claim();
    if (!claimed && (s.kind == MovieKind::logo || s.kind == MovieKind::single || s.kind == MovieKind::attract ||
                     s.kind == MovieKind::ending)) {
      end(0);
      return false;
    }
    player.play(audio, movie);
    s.started = true;
    s.timer = 60;
    r.started = true;
    s.phase = MoviePhase::lead_in;
    return true;
  }
  void step() {
    player.step(audio, dt);
    r.show = true;
  }
  // Runs the 61-tick lead-in; true on the tick it ends.
  bool lead_in() {
    step();
    // Tests the value before the decrement: from 60 the calls see 60 down to 0, and the 61st
    // returns true.
    int old = s.timer;
    s.timer -= 1;
    return old == 0;
  }
  // Leaves the player running; movie_screen_leave stops it and releases the claim.
  void end(int code) {
    s.phase = MoviePhase::ended;
    s.exit_code = code;
    r.done = true;
    r.exit_code = code;
  }
  // Replaces a fade asked for earlier in the same tick, as when accept arrives on the tick where
  // the timed loop starts its closing fade.
  void cut() {
    r.fade_out_frames = 0;
    r.fade_colour = 0;
  }
};

}  // namespace

void movie_sequence_reset(MovieSequence& sequence, MovieKind kind) {
  sequence = MovieSequence{};
  sequence.kind = kind;
}

// Call once per tick. Timers and subtitle times count calls, while dt only feeds the player's
// clock. After the end, further calls repeat the stored exit code.
MovieScreenResult movie_screen_update(MovieSequence& s, MoviePlayer& player, Audio& audio,
                                      const MovieScreenInputs& inputs, const EndingSubtitles& subtitles, double dt) {
  using P = MoviePhase;
  Tick t{s, player, audio, inputs, dt, MovieScreenResult{}};
  if (s.phase == P::ended) {
    t.r.done = true;
    t.r.exit_code = s.exit_code;
    return t.r;
  }
  auto kind = static_cast<uint32_t>(s.kind);
  // Keeps an out-of-range kind from indexing kMovieOfKind or matching no case.
  if (kind > static_cast<uint32_t>(MovieKind::pair)) {
    t.end(0);
    return t.r;
  }
  switch (s.kind) {
    case MovieKind::logo:
    case MovieKind::single:
      if (s.phase == P::start) {
        t.start(kMovieOfKind[kind]);
        break;
      }
      t.step();
      // For the first 61 ticks after the start, neither accept nor the movie's end is looked at.
      if (s.timer >= 0) {
        s.timer -= 1;
        break;
      }
      if (inputs.accept || player.finished()) {
        if (s.kind == MovieKind::logo) t.cut();
        t.end(0);
      }
      break;
    case MovieKind::attract:
      if (s.phase == P::start) {
        // Alternates between movies 0 and 1, moving on only if this one started. The counter lives
        // in the player, so it outlasts a sequence reset.
        if (t.start(player.attract_next)) player.attract_next = (player.attract_next + 1) % 2;
      } else if (s.phase == P::lead_in) {
        if (t.lead_in()) s.phase = P::playing;
      } else if (s.phase == P::playing) {
        t.step();
        if (player.finished() || inputs.any) {
          // The tail lasts 17 ticks, 16 down to 0, during which the player is not stepped.
          s.phase = P::attract_tail;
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
    case MovieKind::white_pair:
      if (s.phase == P::start) {
        t.start(0);
      } else if (s.phase == P::lead_in) {
        t.step();
        s.timer -= 1;
        if (s.timer < 0) s.phase = P::playing;
      } else if (s.phase == P::playing) {
        t.step();
        if (player.finished() || inputs.accept) s.phase = P::white_second_start;
      } else if (s.phase == P::white_second_start) {
        player.play(audio, 6);
        s.ticks = 0;
        s.timer = 60;
        s.phase = P::white_second_lead_in;
      } else if (s.phase == P::white_second_lead_in) {
        t.step();
        int old = s.timer;
        s.timer -= 1;
        s.ticks += 1;
        if (old == 0) s.phase = P::white_second_playing;
      } else {
        t.step();
        s.ticks += 1;
        // ticks also counts the second movie's lead-in, so this fires once, on its 2127th stepped
        // tick. Ending earlier by accept or by the movie's end skips the white fade.
        if (s.ticks == 2127) {
          t.r.fade_out_frames = 97;
          t.r.fade_colour = 0xFFFFFFFFu;
        }
        if (player.finished() || inputs.accept) t.end(0);
      }
      break;
    case MovieKind::ending: {
      if (s.phase == P::start) {
        s.ticks = 0;
        s.subtitle_cursor = 0;
        t.start(2);
        break;
      }
      t.step();
      // Subtitle times run at half the tick rate: a start of 100 is reached at tick 200.
      int h = s.ticks / 2;
      if (s.subtitle_cursor < static_cast<int32_t>(subtitles.size())) {
        const Subtitle& sub = subtitles[static_cast<size_t>(s.subtitle_cursor)];
        if (sub.start <= h && h < sub.end) {
          t.r.subtitle = s.subtitle_cursor;
        } else if (h >= sub.end) {
          // The cursor moves at most one entry per tick and never back, so the list must be in
          // time order. If one subtitle ends at 150 and the next starts there, tick 300 shows none
          // and tick 301 shows the next.
          s.subtitle_cursor += 1;
        }
      }
      s.ticks += 1;
      if (s.phase == P::lead_in) {
        int old = s.timer;
        s.timer -= 1;
        if (old == 0) s.phase = P::playing;
      } else if (player.finished()) {
        t.end(0);
      }
      break;
    }
    case MovieKind::timed_loop:
      if (s.phase == P::start) {
        t.start(3);
      } else if (s.phase == P::lead_in) {
        if (t.lead_in()) s.phase = P::playing;
      } else if (s.phase == P::playing) {
        // Tested before the step, so the second movie gets its first step in this same tick.
        if (player.finished()) {
          player.play(audio, 5);
          s.phase = P::second_playing;
        }
        t.step();
      } else if (s.phase == P::second_playing) {
        t.step();
        if (player.finished()) {
          t.r.fade_out_frames = 1;
          t.r.fade_colour = 0;
          s.phase = P::fade_wait;
        }
      } else if (s.phase == P::fade_wait) {
        if (inputs.held) {
          s.phase = P::loop_start;
          // Budget for the whole looping part; restarting movie 9 does not refill it.
          s.timer = 1800;
        }
      } else if (s.phase == P::loop_start) {
        player.play(audio, 9);
        t.step();
        t.r.fade_in_frames = 30;
        s.phase = P::looping;
      } else {
        t.step();
        if (player.finished()) s.phase = P::loop_start;
        bool test_accept = true;
        // The fade starts at 30, and the sequence ends with code 1 thirty ticks later, when the
        // timer is found at 0.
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
          // Accept is ignored for the first 120 looping ticks, while the old value runs from 1800
          // to 1681.
          if (old > 1680) test_accept = false;
        }
        if (test_accept && inputs.accept) {
          audio.play_cue(0, 5, 0, nullptr);
          t.cut();
          t.end(0);
        }
      }
      break;
    case MovieKind::pair:
      if (s.phase == P::start) {
        t.start(4);
      } else if (s.phase == P::lead_in) {
        if (t.lead_in()) s.phase = P::playing;
      } else if (s.phase == P::playing) {
        t.step();
        if (player.finished()) {
          player.play(audio, 10);
          s.phase = P::second_playing;
          s.timer = 120;
        }
      } else {
        t.step();
        if (s.timer > 0) s.timer -= 1;
        // Accept counts from the 120th tick of the second movie, when the timer reaches 0; the
        // movie's own end counts at once.
        if (player.finished() || (s.timer == 0 && inputs.accept)) {
          t.cut();
          t.end(0);
        }
      }
      break;
  }
  return t.r;
}

// Does nothing if no movie was started, so a sequence whose claim was refused can't stop another
// owner's movie. A second call is harmless for the same reason.
void movie_screen_leave(MovieSequence& sequence, MoviePlayer& player, Audio& audio) {
  if (!sequence.started) return;
  player.stop(audio);
  sequence.started = false;
}

// On a failed read the old list stays; it is cleared only once the new file has loaded.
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
    // A missing or negative time ends the list here: earlier subtitles are kept, later forms are
    // not read, and the result is still true.
    if (sub.start < 0 || sub.end < 0) break;
    subtitles.push_back(std::move(sub));
  }
  return true;
}
