// Movie table, movie file glue and the movie player.
#include "src/audio/movie_player.h"

#include <SDL.h>

#include <cmath>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "platform/fs.h"
#include "src/audio/audio.h"

namespace {

constexpr uint64_t kVideoRingCapacity = 0x20000;
// Used by MoviePlayer::step when the stream reports no positive frame rate.
constexpr double kFallbackRate = 29.97;

// Forgets the pointers without freeing anything, so movie_close_file must destroy the objects
// first.
void zero_stream(MovieStream& s) {
  s.file_buffer = nullptr;
  s.demux = nullptr;
  s.video_buffer = nullptr;
  s.video = nullptr;
  s.frame = nullptr;
  s.width = 0;
  s.height = 0;
  s.frame_rate = 0;
  s.decoded = 0;
  s.ended = false;
}

// Call after a successful decode. frame_serial counts presented pictures, not decoded ones: a step
// that decodes three frames to catch up adds one.
void present(MoviePlayer& p) {
  const MovieStream& s = p.stream;
  size_t size = static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4;
  if (p.pixels.size() != size) p.pixels.assign(size, 0);
  p.frame_width = s.width;
  p.frame_height = s.height;
  movie_frame_to_rgba(s, p.pixels.data(), s.width * 4);
  p.frame_serial += 1;
}

}  // namespace

MovieStream::~MovieStream() { movie_close_file(*this); }

// Load callback of the video buffer: takes packets from the demuxer until one video packet has
// been written. Other packets are dropped, as the sound comes from a separate WAV file.
void movie_pull_video(MpegBuffer* buffer, void* user) {
  auto* s = static_cast<MovieStream*>(user);
  if (!s->demux) return;
  for (;;) {
    // Remembered so that a pass with no packet can tell whether the file moved; without that
    // check, a stuck position would loop forever.
    uint64_t before = s->demux->buffer->tell();
    MpegPacket* packet = s->demux->decode();
    if (packet) {
      if (packet->type == MPEG_PACKET_VIDEO_1) {
        buffer->write(packet->data, packet->length);
        return;
      }
      continue;
    }
    if (s->demux->has_ended()) {
      buffer->signal_end();
      return;
    }
    // A damaged packet header gives no packet; go on while the file moves.
    if (s->demux->buffer->tell() == before) return;
  }
}

// The decoder and the demuxer were created as owners of their buffers, so each buffer is destroyed
// directly only when its owner was never made. Doing both would free it twice. The stream ends
// zeroed, so it can be closed again or reopened.
void movie_close_file(MovieStream& s) {
  if (s.video) {
    MpegVideo::destroy(s.video);
  } else {
    MpegBuffer::destroy(s.video_buffer);
  }
  if (s.demux) {
    MpegDemux::destroy(s.demux);
  } else {
    MpegBuffer::destroy(s.file_buffer);
  }
  zero_stream(s);
}

// Closes whatever was open first. Each failure after the file opens goes through movie_close_file,
// so a false return leaves the stream empty.
bool movie_open_file(MovieStream& s, const std::string& path) {
  movie_close_file(s);
  s.file_buffer = MpegBuffer::open_file(path.c_str());
  if (!s.file_buffer) return false;
  s.demux = MpegDemux::create(s.file_buffer, true);
  if (!s.demux->has_headers()) {
    movie_close_file(s);
    return false;
  }
  s.video_buffer = MpegBuffer::with_capacity(kVideoRingCapacity);
  // Must be set before the decoder is asked for its header, because the buffer starts empty and is
  // filled through this callback. It keeps the stream's address, so the stream must stay in place
  // while open.
  s.video_buffer->set_load_callback(movie_pull_video, &s);
  s.video = MpegVideo::create(s.video_buffer, true);
  if (!s.video->has_header()) {
    movie_close_file(s);
    return false;
  }
  s.width = s.video->width();
  s.height = s.video->height();
  s.frame_rate = s.video->frame_rate();
  return true;
}

bool movie_decode_next(MovieStream& s) {
  if (!s.video || s.ended) return false;
  MpegFrame* f = s.video->decode();
  if (!f) {
    // One missing frame ends the stream for good; later calls return false without touching the
    // decoder.
    s.ended = true;
    return false;
  }
  s.frame = f;
  s.decoded += 1;
  return true;
}

// stride is in bytes. The loop after the conversion sets each pixel's fourth byte to 255, so the
// picture is opaque whatever the conversion left there.
void movie_frame_to_rgba(const MovieStream& s, uint8_t* dest, int stride) {
  if (!s.frame || !dest) return;
  mpeg_frame_to_rgba(s.frame, dest, stride);
  for (uint32_t r = 0; r < s.frame->height; r++) {
    uint8_t* row = dest + static_cast<size_t>(r) * static_cast<size_t>(stride);
    for (uint32_t c = 0; c < s.frame->width; c++) row[c * 4 + 3] = 255;
  }
}

// The pointers lead into the current frame and are not copies, so they must not be used after the
// stream is closed. Before the first frame they are null. Plane widths serve as strides because a
// plane can be wider than the picture.
MoviePlanes movie_frame_planes(const MovieStream& s) {
  MoviePlanes p;
  if (!s.frame) return p;
  p.width = s.frame->width;
  p.height = s.frame->height;
  p.y = s.frame->y.data;
  p.cb = s.frame->cb.data;
  p.cr = s.frame->cr.data;
  p.y_stride = s.frame->y.width;
  p.chroma_stride = s.frame->cb.width;
  return p;
}

bool movie_load_table(MoviePlayer& player, const std::string& data_root) {
  using namespace lsexp;
  std::string path = data_root + "/audio/movies.sexp";
  SexpDocument doc;
  std::string error;
  if (!sexp_load_file(path, doc, error)) {
    SDL_Log("movie: can't read %s", path.c_str());
    platform_log_read_cause(path, error);
    return false;
  }
  // Movies absent from the table keep an empty file name, which play() turns into a failure.
  player.entries.assign(MOVIE_COUNT, MovieEntry{});
  int count = 0;
  for (size_t i = 0; i < sexp_doc_size(doc); i++) {
    SexpRef form = sexp_doc_form(doc, i);
    std::optional<int32_t> index = sexp_find_int(form, "index");
    if (!sexp_atom_is(sexp_head(form), "movie") || !index || *index < 0 || *index >= MOVIE_COUNT) continue;
    MovieEntry& e = player.entries[static_cast<size_t>(*index)];
    e.name = sexp_find_string(form, "name").value_or("");
    e.file = data_root + "/" + sexp_find_string(form, "file").value_or("");
    SexpRef audio = sexp_find(form, "audio");
    if (sexp_ref_is_list(audio)) {
      std::optional<std::string> file = sexp_find_string(audio, "file");
      if (file) {
        e.audio = data_root + "/" + *file;
        e.seconds = static_cast<double>(sexp_find_float(audio, "seconds").value_or(0.0f));
      }
    }
    count++;
  }
  if (count != MOVIE_COUNT) SDL_Log("movie: %s has %d of the %d movies", path.c_str(), count, MOVIE_COUNT);
  return count > 0;
}

// Takes the player for one owner until stop() releases it. play() leaves the claim alone, so a
// sequence can play several movies under one claim.
bool MoviePlayer::claim() {
  if (claimed) return false;
  claimed = true;
  failed = false;
  return true;
}

void MoviePlayer::play(Audio& audio, int movie) {
  audio.stop_movie_sound();
  movie_close_file(stream);
  failed = false;
  sound_started = false;
  sound_clock_done = false;
  stall = 0;
  time = 0;
  done = false;
  // Set before the open is tried, so a failed movie still counts as current until stop().
  current = movie;
  if (movie >= 0 && movie < static_cast<int>(entries.size()) && !entries[static_cast<size_t>(movie)].file.empty() &&
      movie_open_file(stream, entries[static_cast<size_t>(movie)].file)) {
    // Shows the first frame at once, without waiting for step().
    if (movie_decode_next(stream)) present(*this);
    const MovieEntry& e = entries[static_cast<size_t>(movie)];
    if (!e.audio.empty()) {
      sound_started = audio.play_movie_sound(e.audio);
      // Read after the start, so it identifies this movie's sound; step() compares it with the
      // start the mixer has seen.
      sound_generation = audio.streams[AUDIO_MOVIE_SLOT].generation;
    }
    return;
  }
  SDL_Log("movie: can't play movie %d", movie);
  failed = true;
}

void MoviePlayer::stop(Audio& audio) {
  if (sound_started) audio.stop_movie_sound();
  movie_close_file(stream);
  current = -1;
  sound_started = false;
  sound_clock_done = false;
  stall = 0;
  time = 0;
  done = false;
  claimed = false;
  failed = false;
}

// Advances the movie clock, then decodes up to it. The sound position drives the clock while the
// sound runs; with no sound, or once its clock is done, dt does.
void MoviePlayer::step(Audio& audio, double dt) {
  if (current == -1 || failed) return;
  if (!sound_started || sound_clock_done) {
    time += dt;
  } else {
    double seconds =
        current >= 0 && current < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(current)].seconds : 0;
    // Until the mixer has taken this movie's start, the counter still holds
    // the previous sound's frames.
    const MusicStream& slot = audio.streams[AUDIO_MOVIE_SLOT];
    double b =
        slot.generation_seen.load(std::memory_order_acquire) == sound_generation ? audio.movie_sound_seconds() : 0.0;
    // Within 20 ms of the table's length counts as the end: 9.98 for a 10-second sound. An entry
    // with 0 seconds passes at once, leaving the clock to dt.
    if (b >= seconds - 0.02) {
      sound_clock_done = true;
    } else if (b <= time) {
      stall += dt;
      // A sound clock that stands still is given up after 1 second, or after 0.25 within the last
      // half second, so that the movie can't hang on it.
      double limit = b > seconds - 0.5 ? 0.25 : 1.0;
      if (stall >= limit) sound_clock_done = true;
    } else {
      stall = 0;
    }
    // The clock never runs backwards, even if the sound position reads lower.
    time = std::max(b, time);
  }
  double rate = stream.frame_rate > 0 ? stream.frame_rate : kFallbackRate;
  double due_value = std::floor(time * rate);
  int64_t due = due_value > 2e9 ? int64_t{2000000000} : static_cast<int64_t>(due_value);
  // Frame n is due at n / rate, so at 1.0 s and 30 frames a second due is 30 and decoding runs
  // until 31 frames are out. Late frames are decoded but skipped; only the newest is presented.
  if (stream.decoded <= due && movie_decode_next(stream)) {
    while (stream.decoded <= due && movie_decode_next(stream)) {
    }
    present(*this);
  }
  // Lets the last frame stay for its full time: 300 frames at 30 a second are done at 10 s, not
  // when the last one appears.
  if (stream.ended && rate * time >= stream.decoded) done = true;
}

// A failed movie counts as finished so that a waiting sequence moves on. With sound, both the
// picture and the sound clock must be done.
bool MoviePlayer::finished() const {
  if (failed) return true;
  if (current == -1 || !done) return false;
  if (!sound_started) return true;
  return sound_clock_done;
}
