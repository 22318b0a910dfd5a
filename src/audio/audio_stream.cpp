// Streamed music and movie sound: the music table, the three stream slots and
// the "audio reader" thread that converts file data into the slots' rings.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/audio_playback.h"
#include "src/audio/audio.h"
#include "src/audio/audio_internal.h"

using namespace lsexp;

namespace {

// How many frames past the mixer's position at the start of a pass the reader aims to have
// written. The test comes before each pull, so a pass can overshoot by up to one pull less a
// frame.
constexpr uint64_t kAhead = 48000;
constexpr int kPullFrames = 4096;
constexpr int64_t kChunkBytes = 147456;

// Descends into any list whose head isn't "track", so entries may be nested at any depth, and
// returns how many were stored. An entry with a bad index or no file counts as 0; a repeated index
// replaces the earlier path but still adds to the count.
int read_track_form(Audio* e, SexpRef form) {
  if (!sexp_is_list(form)) return 0;
  if (!sexp_atom_is(sexp_head(form), "track")) {
    int n = 0;
    uint32_t count = sexp_child_count(form);
    for (uint32_t i = 0; i < count; ++i) n += read_track_form(e, sexp_child(form, i));
    return n;
  }
  long index;
  if (!audio_int_value(form, "index", index)) return 0;
  std::string_view file = sexp_find_text(form, "file").value_or("");
  if (index < 0 || index >= AUDIO_MUSIC_TRACKS || file.empty()) return 0;
  e->music_tracks[static_cast<size_t>(index)] = e->data_root + "/" + std::string(file);
  return 1;
}

// The scaled level is cut to a whole number and used as an index into the curve: level 200 at
// scale 0.5 reads entry 100. The scale is held to 0..1 by play_music and set_music_level.
float music_gain(const Audio* e) {
  int level = static_cast<int>(static_cast<float>(e->music_level) * e->music_scale) % 256;
  return audio_millibel_gain(e->volume_curve[level]);
}

int SDLCALL reader_main(void* user) {
  auto* e = static_cast<Audio*>(user);
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  while (!e->reader_stop.load(std::memory_order_acquire)) {
    audio_refill_streams(e);
    SDL_Delay(10);
  }
  return 0;
}

}  // namespace

void Audio::load_music_table() {
  // Every index gets an empty path first, so a track the table doesn't name still passes the range
  // check in play_music and is then refused by open_stream.
  music_tracks.assign(AUDIO_MUSIC_TRACKS, std::string());
  std::string path = data_root + "/audio/music.sexp";
  SexpDocument doc;
  if (audio_load_sexp(path, doc)) {
    int n = 0;
    for (size_t i = 0; i < sexp_doc_size(doc); ++i) n += read_track_form(this, sexp_doc_form(doc, i));
    SDL_Log("audio: %d music tracks", n);
    return;
  }
  SDL_Log("audio: no %s, no music", path.c_str());
}

void audio_start_reader(Audio* e) {
  for (MusicStream& s : e->streams)
    s.conversion = SDL_NewAudioStream(AUDIO_S16SYS, 2, 44100, AUDIO_F32SYS, 2, AUDIO_RATE);
  if (e->options.start_reader) e->reader = SDL_CreateThread(reader_main, "audio reader", e);
}

// Tops up each stream by pulling converted frames into its ring, and reads more of the file only
// when the converter has nothing to give. The static buffers are shared by all callers, so
// stream_lock guards them as well as the files and converters.
void audio_refill_streams(Audio* e) {
  static float pulled[kPullFrames * 2];
  static unsigned char chunk[kChunkBytes];
  std::lock_guard<std::mutex> g(e->stream_lock);
  for (MusicStream& s : e->streams) {
    // A stream waits until the mixer has applied its music_start. That command moves frames_read
    // up to frames_written, so frames of the new track written any earlier would be thrown away.
    if (!s.file || !s.conversion || !s.more_to_come.load(std::memory_order_relaxed) ||
        s.generation_seen.load(std::memory_order_acquire) != s.generation)
      continue;
    // Ahead of where the mixer stood when this pass began, not of where it
    // stands now: a mixer that reads as fast as this fills would keep the
    // pass, and the lock the game thread opens streams under, going forever.
    const uint64_t r0 = s.frames_read.load(std::memory_order_acquire);
    for (;;) {
      uint64_t w = s.frames_written.load(std::memory_order_relaxed);
      uint64_t r = s.frames_read.load(std::memory_order_acquire);
      if (w - r0 >= kAhead) break;
      // Free frames in the ring; the unsigned subtraction wraps and comes right after the
      // addition. With w 100 ahead of r, the room is AUDIO_STREAM_FRAMES - 100.
      uint64_t room = r - w + AUDIO_STREAM_FRAMES;
      int want = static_cast<int>(std::min<uint64_t>(room, kPullFrames));
      int got = SDL_AudioStreamGet(s.conversion, pulled, want * 8);
      int frames = got > 0 ? got / 8 : 0;
      if (frames > 0) {
        for (int i = 0; i < frames; ++i) {
          size_t at = static_cast<size_t>((w + static_cast<uint64_t>(i)) % AUDIO_STREAM_FRAMES) * 2;
          s.ring[at] = pulled[2 * i];
          s.ring[at + 1] = pulled[2 * i + 1];
        }
        s.frames_written.store(w + static_cast<uint64_t>(frames), std::memory_order_release);
        continue;
      }
      // At the end of the data a looped track goes back to data_start without a flush, so the
      // converter sees one unbroken run of samples. Any other track is flushed once to get the
      // converter's last frames out; when those have been pulled too, the set flag leads to
      // more_to_come being cleared.
      if (s.read_offset >= s.data_end) {
        if (!s.loop) {
          if (s.flushed) {
            s.more_to_come.store(0, std::memory_order_release);
            break;
          }
          SDL_AudioStreamFlush(s.conversion);
          s.flushed = 1;
          continue;
        }
        s.read_offset = s.data_start;
      }
      int64_t n = std::min(s.data_end - s.read_offset, kChunkBytes);
      // Only whole blocks are read, so a sample frame is never split between reads: with a block
      // of 10 bytes, 147456 becomes 147450.
      n -= n % std::max(s.block_align, 1);
      size_t bytes = 0;
      if (fseeko(s.file, static_cast<off_t>(s.read_offset), SEEK_SET) == 0 && n > 0)
        bytes = std::fread(chunk, 1, static_cast<size_t>(n), s.file);
      if (bytes > 0) {
        SDL_AudioStreamPut(s.conversion, chunk, static_cast<int>(bytes));
        s.read_offset += static_cast<int64_t>(bytes);
        continue;
      }
      // A failed or empty read counts as the end of the track. Looping is turned off as well, or
      // the loop would go back and retry the same file without end while holding stream_lock.
      s.read_offset = s.data_end;
      s.loop = 0;
    }
  }
}

void Audio::stop_reader() {
  reader_stop.store(1, std::memory_order_release);
  if (reader) {
    // The thread is joined before stream_lock is taken, since its last pass needs that lock to
    // finish. Only then are the files and converters it used let go.
    SDL_WaitThread(reader, nullptr);
    reader = nullptr;
  }
  std::lock_guard<std::mutex> g(stream_lock);
  for (MusicStream& s : streams) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    if (s.conversion) SDL_FreeAudioStream(s.conversion);
    s.conversion = nullptr;
  }
}

// Replaces whatever the slot plays. The release is posted and the old file closed before the new
// one is tried, so on failure the old sound is not restored. On success the mixer begins with the
// music_start posted at the end, and its fade and gain travel in that command.
bool Audio::open_stream(int32_t slot, const std::string& path, bool looped, float gain, float fade, int32_t track) {
  if (slot < 0 || slot >= AUDIO_STREAMS) return false;
  MusicStream& s = streams[slot];
  AudioCommand release;
  release.kind = AudioCommandKind::music_release;
  release.slot = slot;
  post(release);
  {
    std::lock_guard<std::mutex> g(stream_lock);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.more_to_come.store(0, std::memory_order_relaxed);
  }
  int32_t generation;
  {
    std::lock_guard<std::mutex> g(stream_lock);
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return false;
    WaveInfo info{};
    // Whole-number samples of 24 bits are refused because SDL2 has no audio format for them.
    if (!audio_parse_wave(f, info) || (info.format_tag == 1 && info.bits_per_sample == 24)) {
      std::fclose(f);
      SDL_Log("audio: can't stream %s", path.c_str());
      return false;
    }
    SDL_AudioFormat format = info.format_tag == 3         ? AUDIO_F32LSB
                             : info.bits_per_sample == 8  ? AUDIO_U8
                             : info.bits_per_sample == 16 ? AUDIO_S16LSB
                                                          : AUDIO_S32LSB;
    if (s.conversion) SDL_AudioStreamClear(s.conversion);
    // SDL2's streams fix their formats at creation, so the stream is made again.
    if (!platform_audio_stream_set_format(&s.conversion, format, static_cast<Uint8>(info.channels), info.sample_rate,
                                          AUDIO_F32SYS, 2, AUDIO_RATE)) {
      std::fclose(f);
      SDL_Log("audio: can't stream %s", path.c_str());
      return false;
    }
    s.file = f;
    s.data_start = s.read_offset = info.data_offset;
    s.data_end = info.data_offset + info.data_length;
    s.block_align = info.block_align;
    s.loop = looped;
    s.flushed = 0;
    // Wraps through the negatives and skips 0, which means "nothing plays".
    stream_generation = static_cast<int32_t>(static_cast<uint32_t>(stream_generation) + 1u);
    if (stream_generation == 0) stream_generation = 1;
    generation = stream_generation;
    s.generation = generation;
    s.more_to_come.store(1, std::memory_order_release);
  }
  s.track = track;
  // Marked as playing before the start is posted, so play_music doesn't take the slot for a free
  // one while the command waits. The mixer's release of the previous generation can't clear this
  // new value.
  s.playing_generation.store(generation);
  AudioCommand c;
  c.kind = AudioCommandKind::music_start;
  c.slot = slot;
  c.serial = generation;
  c.numbers[0] = gain;
  c.numbers[1] = fade;
  post(c);
  return true;
}

void Audio::play_music(int32_t track, bool looped, float volume, float fade) {
  if (track < 0 || track >= static_cast<int32_t>(music_tracks.size())) return;
  stop_music(fade);
  int slot;
  // A slot nothing plays in is preferred, so the old track can fade out in one while the new one
  // fades in. If both are busy, the one stopped longer ago is cut off: stop serials 7 and 5 choose
  // slot 1.
  if (streams[0].playing_generation.load() == 0)
    slot = 0;
  else if (streams[1].playing_generation.load() == 0)
    slot = 1;
  else
    slot = streams[1].stop_serial < streams[0].stop_serial ? 1 : 0;
  float old_scale = music_scale;
  // Set before open_stream because music_gain reads it, and put back if the track can't be opened.
  music_scale = std::clamp(volume, 0.0f, 1.0f);
  const std::string& path = music_tracks[static_cast<size_t>(track)];
  if (trace) {
    size_t cut = path.find_last_of('/');
    std::string name = path.empty() ? "(missing)" : cut == std::string::npos ? path : path.substr(cut + 1);
    SDL_Log("music step %lld at %.2f s start %d %s%s", static_cast<long long>(trace_step),
            static_cast<double>(SDL_GetTicks64()) / 1000.0, track, name.c_str(), looped ? " looped" : "");
  }
  if (open_stream(slot, path, looped, music_gain(this), fade, track))
    music_slot = slot;
  else
    music_scale = old_scale;
}

void Audio::stop_music(float fade) {
  if (music_slot < 0) return;
  if (trace)
    SDL_Log("music step %lld at %.2f s stop", static_cast<long long>(trace_step),
            static_cast<double>(SDL_GetTicks64()) / 1000.0);
  stop_serial += 1;
  streams[music_slot].stop_serial = stop_serial;
  AudioCommand c;
  c.kind = AudioCommandKind::music_stop;
  c.slot = music_slot;
  c.numbers[0] = fade;
  post(c);
  // The slot is forgotten at once while the mixer goes on fading it. music_playing turns false
  // straight away, and later level or pause calls leave the fading track alone.
  music_slot = -1;
}

void Audio::set_music_level(int32_t level, float scale) {
  scale = std::clamp(scale, 0.0f, 1.0f);
  level = std::clamp(level, 0, 255);
  if (scale == 1.0f && static_cast<uint32_t>(level) == music_level) return;
  music_level = static_cast<uint32_t>(level);
  music_scale = scale;
  if (music_slot >= 0) {
    AudioCommand c;
    c.kind = AudioCommandKind::music_gain;
    c.slot = music_slot;
    c.numbers[0] = music_gain(this);
    post(c);
  }
}

void Audio::pause_music(int32_t mode) {
  if (music_slot < 0) return;
  AudioCommand c;
  c.kind = AudioCommandKind::pause_music;
  c.slot = music_slot;
  c.value = mode;
  post(c);
}

bool Audio::music_playing() const {
  return music_slot >= 0 && streams[music_slot].playing_generation.load() != 0 && streams[music_slot].track >= 0;
}

int32_t Audio::current_track() const { return music_playing() ? streams[music_slot].track : -1; }

bool Audio::play_movie_sound(const std::string& path) {
  int v = volume_curve[music_level % 256];
  float gain = 0;
  // The curve value is in hundredths of a decibel, reduced by 4 percent and a further 5 dB: -1000
  // becomes -960 - 500 = -1460, a gain of about 0.19. Values below the limit stay silent.
  if (v >= -9895) gain = static_cast<float>(std::pow(10.0, (v * 96 / 100 - 500) / 2000.0));
  return open_stream(AUDIO_MOVIE_SLOT, path, false, gain, 0.0f, -1);
}

void Audio::stop_movie_sound() {
  MusicStream& s = streams[AUDIO_MOVIE_SLOT];
  if (s.playing_generation.load() == 0) return;
  stop_serial += 1;
  s.stop_serial = stop_serial;
  AudioCommand c;
  c.kind = AudioCommandKind::music_stop;
  c.slot = AUDIO_MOVIE_SLOT;
  post(c);
}

// Follows the frames counted as played rather than the wall clock. music_start sets the count back
// to 0.
double Audio::movie_sound_seconds() const {
  return static_cast<double>(streams[AUDIO_MOVIE_SLOT].frames_played.load()) / AUDIO_RATE;
}
