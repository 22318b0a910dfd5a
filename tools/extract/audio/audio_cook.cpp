/*
 * Turns raw bytes into chunk lists and decoded samples into WAV files and level text. The bounded
 * little-endian readers carry the RIFF walk, which records where each chunk lies without judging
 * its size; the lookup then searches that list. The WAV writer builds its header byte by byte and
 * sends the samples out as they lie in memory. Measuring levels and wording them are separate
 * steps, joined by the -200 dB default that stands for silence.
 */
#include "tools/extract/audio/audio_cook.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/extract/source/disc_image.h"
#include "tools/extract/source/extract_source.h"

bool cook_audio_write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return !out.fail() && !out.bad();
}

uint16_t cook_audio_u16(const uint8_t* bytes, uint64_t length, uint64_t at) {
  // Testing `at` first keeps the unsigned subtraction from wrapping. With length 10 and at 9 one
  // byte is left, so the result is 0, which a caller can't tell from a stored 0.
  if (at > length || length - at < 2) return 0;
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t cook_audio_u32(const uint8_t* bytes, uint64_t length, uint64_t at) {
  if (at > length || length - at < 4) return 0;
  return uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
         (uint32_t{bytes[at + 3]} << 24);
}

std::vector<RiffChunk> cook_audio_riff_chunks(const uint8_t* bytes, uint64_t length) {
  std::vector<RiffChunk> chunks;
  if (length < 20) return chunks;
  uint64_t i = 12;  // 64-bit: a size near 2^32 can't wrap the walk back
  // The first header needs no test: the 20 bytes required above cover 12 to 19.
  do {
    RiffChunk c;
    std::memcpy(c.id, bytes + i, 4);
    c.size = cook_audio_u32(bytes, length, i + 4);
    c.offset = i + 8;
    chunks.push_back(c);
    // Odd-sized data is followed by a pad byte: size 5 at 12 moves on to 26. A chunk whose data
    // overruns the span is already listed by now, so users of the list must check offset + size
    // themselves.
    i = i + 8 + c.size + (c.size & 1u);
  } while (i + 8 <= length);
  return chunks;
}

std::optional<RiffChunk> cook_audio_find_chunk(const std::vector<RiffChunk>& chunks, const char* id) {
  for (const RiffChunk& c : chunks)
    if (std::memcmp(c.id, id, 4) == 0) return c;
  return std::nullopt;
}

namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFFu);
  put16(p + 2, v >> 16);
}

}  // namespace

bool write_wav(const std::string& path, int32_t rate, int32_t channels, const std::vector<int16_t>& samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const uint32_t data_bytes = static_cast<uint32_t>(2 * samples.size()) & ~1u;
  const uint32_t r = static_cast<uint32_t>(rate);
  const uint32_t c = static_cast<uint32_t>(channels);
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 100 mono samples give 200 data bytes and 236
  // here.
  put32(h + 4, data_bytes + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, c);
  put32(h + 24, r);
  put32(h + 28, r * c * 2);
  put16(h + 32, c * 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data_bytes);
  bool ok = std::fwrite(h, 1, 44, f) == 44;
  if (ok && data_bytes > 0) {
    static_assert(std::endian::native == std::endian::little, "samples are written as they lie");
    ok = std::fwrite(samples.data(), 1, data_bytes, f) == data_bytes;
  }
  // The close comes first in the test, so the file is closed even after a failed write, and a
  // failing final flush also yields false.
  return std::fclose(f) == 0 && ok;
}

AudioLevels cook_audio_measure_levels(const std::vector<int16_t>& samples) {
  AudioLevels l;
  int32_t peak = 0;
  double sum = 0.0;
  uint64_t clipped = 0;
  for (int16_t s : samples) {
    const int32_t m = s < 0 ? -int32_t{s} : int32_t{s};
    if (m > peak) peak = m;
    if (s == 32767 || s == -32768) ++clipped;
    sum += double(s) * double(s);
  }
  l.clipped = clipped;
  // Silent or empty input keeps the -200 defaults, which avoids log10(0) and a division by zero
  // samples.
  if (peak > 0) {
    l.peak_db = 20.0 * std::log10(double(peak) / 32768.0);
    // The divisor is 32768 squared. A constant 16384 gives a mean square ratio of 0.25, or -6.02
    // dB, the same as its peak.
    l.rms_db = 10.0 * std::log10(sum / double(samples.size()) / 1073741824.0);
  }
  return l;
}

std::string cook_audio_levels_text(const AudioLevels& l) {
  // The smallest nonzero peak, 1, is about -90.31 dB, so only the default gets here.
  if (l.peak_db <= -200.0) return "(silent)";
  char buf[96];
  std::snprintf(buf, sizeof buf, "(peak-db %.*f) (rms-db %.*f)", 2, l.peak_db, 2, l.rms_db);
  std::string t = buf;
  if (l.clipped != 0) t += " (clipped " + std::to_string(l.clipped) + ")";
  return t;
}

std::string cook_audio_seconds_text(uint64_t frames, uint32_t rate) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", 3, double(frames) / double(rate));
  return buf;
}

std::string cook_audio_upper(const std::string& text) {
  std::string u = text;
  // toupper is undefined for negative values, which a plain char may hold.
  for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return u;
}

std::string cook_audio_stem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

AudioFolderIndex cook_audio_index_folder(const ExtractSource& source, const std::string& folder) {
  AudioFolderIndex index;
  for (const std::string& name : disc_list_files(source.disc, folder))
    index[cook_audio_upper(name)] = folder + "/" + name;
  return index;
}
