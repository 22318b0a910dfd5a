// Fixtures the audio tests make for themselves: a data root in a temporary
// folder, WAV files written by libsndfile or byte by byte, the data files in
// the import's forms, and a capture of the "audio: " log lines.
#pragma once

#include <SDL2/SDL.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "src/audio/audio.h"

namespace audio_test {

// The process id keeps test runs that go on at the same time out of each other's folders; the tag
// does the same for tests inside one process. Two calls with the same tag in one process give the
// same path, and the second wipes what the first left. The result has no trailing slash, so
// callers append "/...".
inline std::string make_root(const std::string& tag) {
  std::string base = std::filesystem::temp_directory_path().string() + "/dusk_audio_" + tag + "_" +
                     std::to_string(static_cast<long>(::getpid()));
  // An earlier run may have had this process id and left files behind, which would show up as data
  // here. A folder that isn't there is no error.
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base + "/audio/se");
  std::filesystem::create_directories(base + "/audio/music");
  return base;
}

// Binary mode keeps "\n" one byte on every platform. The stream is a temporary, so the file is
// flushed and closed when the statement ends and can be read at once.
inline void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// libsndfile writes `frames` x channels int samples (full-scale 32-bit) with the
// given subformat, plain WAV or WAVE_FORMAT_EXTENSIBLE.
inline bool write_wav_int(const std::string& path, int rate, int channels, int subformat, bool extensible,
                          const std::vector<int>& samples) {
  // sf_open makes the file but not its folder, so the folder has to exist first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = (extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | subformat;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // The count is in samples, not frames, so `samples` must hold a multiple of `channels`. For
  // formats narrower than 32 bits libsndfile keeps the high bits of each int.
  sf_count_t n = sf_write_int(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  return n == static_cast<sf_count_t>(samples.size());
}

inline bool write_wav_float(const std::string& path, int rate, int channels, bool extensible,
                            const std::vector<float>& samples) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = (extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // Scaling and clipping are both turned off so that values such as 1.5 and NaN reach the file as
  // given; the wave test needs them there to see the reader clamp them.
  sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
  sf_count_t n = sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  return n == static_cast<sf_count_t>(samples.size());
}

// 16-bit PCM from int16 values.
inline bool write_wav16(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
  std::vector<int> wide(samples.size());
  // Moves each value into the high half, which is the part a 16-bit file keeps: 4000 becomes
  // 262144000 and is stored as 4000 again. The lowest value, -32768, gives exactly the lowest int,
  // so nothing overflows.
  for (size_t i = 0; i < samples.size(); ++i) wide[i] = static_cast<int>(samples[i]) * 65536;
  return write_wav_int(path, rate, channels, SF_FORMAT_PCM_16, false, wide);
}

// A hand-built RIFF file from chunks.
struct Chunk {
  // Written as it stands, without padding, so it must be four characters: "fmt " needs its space.
  std::string id;
  std::vector<uint8_t> body;
  // Wider than the 32-bit field so that 0xFFFFFFFF can be asked for and still differ from -1.
  int64_t size = -1;  // the size field written; -1 = the body's size
};

inline void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Little-endian, low half first: 8000 (0x1F40) goes out as 40 1F 00 00.
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// The 16 bytes of a plain fmt chunk. Nothing is checked, so a test can ask for values that
// contradict each other.
inline std::vector<uint8_t> fmt_body(int tag, int channels, int rate, int bits, int block_align = -1) {
  std::vector<uint8_t> b;
  // Two channels of 16 bits give 4. The division drops a remainder: one channel of 12 bits gives
  // 1, so a caller who wants 2 there has to pass it.
  if (block_align < 0) block_align = channels * bits / 8;
  put16(b, static_cast<uint32_t>(tag));
  put16(b, static_cast<uint32_t>(channels));
  put32(b, static_cast<uint32_t>(rate));
  put32(b, static_cast<uint32_t>(rate * block_align));
  put16(b, static_cast<uint32_t>(block_align));
  put16(b, static_cast<uint32_t>(bits));
  return b;
}

// The size in the header is zero at first and filled in at the end, once the length of all chunks
// is known.
inline std::vector<uint8_t> riff(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const Chunk& c : chunks) {
    v.insert(v.end(), c.id.begin(), c.id.end());
    // A given size changes only this field, while the body keeps its real length. That is how a
    // test makes a chunk that claims more or less than it holds.
    put32(v, static_cast<uint32_t>(c.size < 0 ? static_cast<int64_t>(c.body.size()) : c.size));
    v.insert(v.end(), c.body.begin(), c.body.end());
    // RIFF chunks start on even offsets, and the pad byte isn't counted in the size: a 3-byte body
    // takes 8 + 3 + 1 bytes and its field says 3. Chunks with a given size get no pad.
    if (c.body.size() % 2 == 1 && c.size < 0) v.push_back(0);
  }
  // Leaves out the first 8 bytes, the id and this field. A 16-byte fmt and 8 bytes of data make 12
  // + 24 + 16 = 52 bytes, so 44 is written. It counts the bytes really there, whatever the chunks
  // claim.
  uint32_t size = static_cast<uint32_t>(v.size() - 8);
  v[4] = static_cast<uint8_t>(size);
  v[5] = static_cast<uint8_t>(size >> 8);
  v[6] = static_cast<uint8_t>(size >> 16);
  v[7] = static_cast<uint8_t>(size >> 24);
  return v;
}

// The import's volume file form, 256 values.
inline std::string volume_text(const std::vector<int>& values) {
  std::string t = ";; volume levels 0..255 to millibels\n(volume-millibels";
  for (size_t i = 0; i < values.size(); ++i) {
    // Starts a new row every 16 values, so 256 values fill 16 rows.
    if (i % 16 == 0) t += "\n ";
    t += " " + std::to_string(values[i]);
  }
  return t + ")\n";
}

// A bank file as the import writes it: cues nested in (se-bank ...).
struct CueSpec {
  int index;
  // Empty leaves the (name ...) clause out of the cue.
  std::string name;
  std::string file;  // relative to the data root
  int rate;
  int is3d;
  int voices;
};

// Only the bank name, the cue count and the CueSpec fields vary. The rest is fixed and need not
// match the WAV: the threads test points (frames 1) at a file of 4800 frames.
inline std::string bank_text(const std::string& name, const std::vector<CueSpec>& cues) {
  std::string t =
      ";; " + name +
      ".bin, SE bank 0: written by kg_extract (tools/extract/audio), see docs/audio-assets.md\n(se-bank (name \"" +
      name + "\") (bank 0) (asset 1) (source \"x\") (volume 1) (cues " + std::to_string(cues.size()) + ")";
  for (const CueSpec& c : cues) {
    t += "\n  (cue (index " + std::to_string(c.index) + ")";
    if (!c.name.empty()) t += " (name \"" + c.name + "\")";
    t += " (file \"" + c.file + "\") (rate " + std::to_string(c.rate) + ") (channels 1) (frames 1) (seconds 0.001)";
    t += "\n    (is3d " + std::to_string(c.is3d) + ") (voices " + std::to_string(c.voices) +
         ") (format xbox-ima-adpcm) (disc-bytes 36) (riff-size span) (silent))";
  }
  return t + ")\n";
}

inline std::string reverb_text(const std::string& name, const ReverbPreset& p) {
  char buf[1024];
  // Nine significant digits are enough for a float to read back as the same value, so a test can
  // compare the parsed preset exactly. Text beyond the buffer would be cut off, not overrun.
  std::snprintf(buf, sizeof buf,
                "(reverb-preset (name %s) (source \"test\")\n"
                "  (room %d) (room-hf %d) (room-rolloff %.9g) (decay-time %.9g) (decay-hf-ratio %.9g)\n"
                "  (reflections %d) (reflections-delay %.9g) (reverb %d) (reverb-delay %.9g)\n"
                "  (diffusion %.9g) (density %.9g) (hf-reference %.9g))\n",
                name.c_str(), p.room, p.room_hf, static_cast<double>(p.room_rolloff), static_cast<double>(p.decay_time),
                static_cast<double>(p.decay_hf_ratio), p.reflections, static_cast<double>(p.reflections_delay),
                p.reverb, static_cast<double>(p.reverb_delay), static_cast<double>(p.diffusion),
                static_cast<double>(p.density), static_cast<double>(p.hf_reference));
  return buf;
}

// Collects SDL's log lines while alive.
struct LogCapture {
  // SDL calls the output function on the thread that logs, so `lines` can grow while a test looks
  // at it. The methods below take this lock; code that reads `lines` directly must be sure no
  // other thread is logging.
  std::mutex lock;
  std::vector<std::string> lines;
  SDL_LogOutputFunction old_fn = nullptr;
  void* old_user = nullptr;
  LogCapture() {
    SDL_LogGetOutputFunction(&old_fn, &old_user);
    // SDL holds this object's address until the destructor runs, so the object must not be copied
    // or moved. Meanwhile the lines don't go on to the earlier output function.
    SDL_LogSetOutputFunction(
        [](void* user, int, SDL_LogPriority, const char* message) {
          auto* self = static_cast<LogCapture*>(user);
          std::lock_guard<std::mutex> g(self->lock);
          // Copies the text, since the message belongs to SDL and is gone after the call.
          self->lines.emplace_back(message);
        },
        this);
  }
  // Captures may nest, but must end in reverse order, or an outer one's function is put back after
  // it has died.
  ~LogCapture() { SDL_LogSetOutputFunction(old_fn, old_user); }
  bool has(const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    for (const auto& l : lines)
      if (l == text) return true;
    return false;
  }
  bool has_prefix(const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    // rfind with position 0 can match only at the start of the line, so this is a prefix test that
    // doesn't search the rest.
    for (const auto& l : lines)
      if (l.rfind(text, 0) == 0) return true;
    return false;
  }
  size_t count_prefix(const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    size_t n = 0;
    for (const auto& l : lines)
      if (l.rfind(text, 0) == 0) ++n;
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> g(lock);
    lines.clear();
  }
};

// An engine without device or reader: the tests drive the mixer by hand.
inline AudioPtr quiet_engine(const std::string& root) {
  AudioStartOptions o;
  o.open_device = 0;
  o.start_reader = 0;
  return audio_start(root, &o);
}

// A flat curve: every level 0 mB except level 0 (silence).
inline std::vector<int> flat_curve() {
  std::vector<int> v(256, 0);
  // -10000 millibels is -100 dB.
  v[0] = -10000;
  return v;
}

inline std::vector<float> mix(Audio* e, int frames) {
  // Two floats per frame, for stereo output: 512 frames need 1024.
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  audio_mix(e, out.data(), frames);
  return out;
}

}  // namespace audio_test
