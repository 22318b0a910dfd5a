// The one reader of RIFF/WAVE files: the chunk walk and whole-file reads.
#include <cmath>
#include <cstring>

#include "src/audio/audio.h"

namespace {

// Builds the value from single bytes, low byte first, so neither the host's byte order nor
// alignment matters: 0x44 0xAC gives 0xAC44, 44100.
uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const unsigned char* p) {
  // Each byte is widened before its shift; a top byte of 0x80 or more shifted as an int would
  // reach the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool read_at(std::FILE* f, int64_t offset, void* buf, size_t n) {
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(buf, 1, n, f) == n;
}

}  // namespace

// Fills info as chunks are met, so a false return can leave it partly written. The file position
// is left wherever the walk ended; audio_read_wave seeks to data_offset itself.
bool audio_parse_wave(std::FILE* file, WaveInfo& info) {
  unsigned char head[12];
  if (!read_at(file, 0, head, 12)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  int64_t size = static_cast<int64_t>(ftello(file));
  bool fmt = false, data = false;
  if (size >= 20) {
    int64_t at = 12;
    while (at + 8 <= size) {
      unsigned char h[8];
      if (!read_at(file, at, h, 8)) break;
      uint32_t len = u32(h + 4);
      if (std::memcmp(h, "fmt ", 4) == 0 && len >= 16) {
        unsigned char b[26];
        if (read_at(file, at + 8, b, 16)) {
          fmt = true;
          info.format_tag = u16(b);
          info.channels = u16(b + 2);
          info.sample_rate = static_cast<int32_t>(u32(b + 4));
          info.block_align = u16(b + 12);
          info.bits_per_sample = u16(b + 14);
          // The extensible tag: the sub-format GUID's first two bytes, 24-25 of the body.
          if (info.format_tag == 0xFFFE && len >= 40 && read_at(file, at + 8 + 16, b + 16, 10))
            info.format_tag = u16(b + 24);
        }
      } else if (std::memcmp(h, "data", 4) == 0) {
        data = true;
        info.data_offset = at + 8;
        int64_t left = size - (at + 8);
        // A length of 0 or 0xFFFFFFFF means the size was never filled in, so the data runs to the
        // end of the file. Longer claims are clamped: a header at 36 in a 1000-byte file leaves
        // 956 bytes, even if len says 2000.
        info.data_length = (len == 0 || len == 0xFFFFFFFFu || static_cast<int64_t>(len) > left) ? left : len;
        // If data came before fmt, the walk goes on to look for fmt.
        if (fmt) break;
      }
      // Chunk bodies are padded to an even length: one of 5 bytes at 36 puts the next header at 36
      // + 8 + 5 + 1 = 50.
      at = at + 8 + static_cast<int64_t>(len) + (len & 1);
    }
  }
  if (!fmt || !data) return false;
  // The sample loop in audio_read_wave handles just these formats. Together with the channel test
  // this also keeps block_align above zero, which its division needs.
  bool format_ok = (info.format_tag == 3 && info.bits_per_sample == 32) ||
                   (info.format_tag == 1 && (info.bits_per_sample == 8 || info.bits_per_sample == 16 ||
                                             info.bits_per_sample == 24 || info.bits_per_sample == 32));
  return format_ok && (info.channels == 1 || info.channels == 2) && info.sample_rate > 0 &&
         info.channels * info.bits_per_sample / 8 == info.block_align;
}

bool audio_read_wave(const std::string& path, std::vector<int16_t>& samples, WaveInfo& info) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  if (!audio_parse_wave(f, info)) {
    std::fclose(f);
    return false;
  }
  std::vector<unsigned char> bytes;
  size_t got = 0;
  if (info.data_length > 0 && fseeko(f, static_cast<off_t>(info.data_offset), SEEK_SET) == 0) {
    bytes.resize(static_cast<size_t>(info.data_length));
    got = std::fread(bytes.data(), 1, bytes.size(), f);
  }
  std::fclose(f);
  // Counts whole frames of what was really read: 10 bytes of 16-bit stereo give 2 frames, 4
  // samples, and the last 2 bytes are dropped. Empty data gives no samples and still returns true.
  size_t frames = got / static_cast<size_t>(info.block_align);
  size_t count = frames * static_cast<size_t>(info.channels);
  samples.resize(count);
  int step = info.bits_per_sample / 8;
  const unsigned char* p = bytes.data();
  for (size_t i = 0; i < count; ++i, p += step) {
    int16_t s;
    if (info.format_tag == 3) {
      float v;
      std::memcpy(&v, p, 4);
      if (std::isnan(v))
        s = 0;  // a cast of NaN to an integer would be undefined
      else if (v < -1.0f)
        s = -32767;
      else
        s = static_cast<int16_t>(std::lround(static_cast<double>(v > 1.0f ? 1.0f : v) * 32767.0));
    } else if (step == 1) {
      // 8-bit samples are unsigned around 128, so flipping the top bit makes them signed: 0x80
      // becomes 0 and 0xFF becomes 32512.
      s = static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) ^ 0x8000));
    } else if (step == 2) {
      s = static_cast<int16_t>(u16(p));
    } else if (step == 3) {
      // Keeps the upper two of three bytes, dropping the lowest without rounding.
      s = static_cast<int16_t>(u16(p + 1));
    } else {
      s = static_cast<int16_t>(u16(p + 2));
    }
    samples[i] = s;
  }
  return true;
}
