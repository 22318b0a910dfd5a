// An audio family run over a folder source made by tests/fixtures, its
// standard streams captured, plus the readers the checks share.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/audio_source.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/family_run.h"
#include "tests/fixtures/run_command.h"
#include "tools/extract/driver/extract_driver.h"

namespace audio_test {

using ::read_text;

// Gives the audio tests byte builders, an ffmpeg reference decoder and a harness for one family
// run. The builders append little-endian fields to byte vectors, and riff_of wraps finished chunk
// bodies into a WAVE image that write_bytes can put on disk for ffmpeg_s16 to decode. AudioRun
// owns the source folder, the output folder and the progress record; a test constructs it, calls
// run with a writer, then reads what was written through file and has.
inline std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ffmpeg's decode of a file as interleaved s16le.
inline std::vector<int16_t> ffmpeg_s16(const std::string& path, const std::string& input_options = "") {
  const std::string raw =
      fixtures::checked_output("ffmpeg -v error " + input_options + " -i '" + path + "' -f s16le -");
  // Two bytes make one sample, copied in the host's byte order, which has to be little-endian to
  // match s16le.
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  return s;
}

// A RIFF WAVE of the chunks in order (odd bodies padded); sizes, where
// given, replace the chunks' size fields.
inline std::vector<uint8_t> riff_of(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks,
                                    const std::vector<uint32_t>& sizes = {}) {
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (size_t i = 0; i < chunks.size(); ++i) {
    v.insert(v.end(), chunks[i].first.begin(), chunks[i].first.end());
    // sizes is matched by index and may be shorter than chunks: with one entry, chunk 0 gets the
    // given size and chunk 1 its true one.
    const uint32_t size = i < sizes.size() ? sizes[i] : static_cast<uint32_t>(chunks[i].second.size());
    for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(size >> (8 * k)));
    v.insert(v.end(), chunks[i].second.begin(), chunks[i].second.end());
    // The pad byte is not counted in the chunk's size field: a 3-byte body says 3 and takes 4.
    if (chunks[i].second.size() & 1) v.push_back(0);
  }
  // The RIFF size leaves out the tag and the size field itself, so it is filled in once the chunks
  // and their padding are in place.
  const uint32_t n = static_cast<uint32_t>(v.size() - 8);
  std::memcpy(v.data() + 4, &n, 4);
  return v;
}

inline void le16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void le32(std::vector<uint8_t>& v, uint32_t x) {
  le16(v, x & 0xFFFF);
  le16(v, x >> 16);
}

// A "fmt " body: tag, channels, rate, bits.
inline std::vector<uint8_t> fmt_body(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
  std::vector<uint8_t> b;
  le16(b, tag);
  le16(b, channels);
  le32(b, rate);
  // Bytes a second, then bytes a frame: 22050 Hz, 2 channels and 16 bits give 88200 and 4.
  le32(b, rate * channels * bits / 8);
  le16(b, channels * bits / 8);
  le16(b, bits);
  return b;
}

inline std::vector<uint8_t> pcm_bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b(samples.size() * 2);
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}

using ::FamilyRun;

struct AudioRun {
  fixtures::DataFolder game;
  fixtures::DataFolder out;
  ExtractSource source;
  ExtractProgress progress;

  AudioRun(const std::string& tag, const fixtures::AudioGame& g) : game(tag + "_game"), out(tag + "_out") {
    std::string error;
    EXPECT_TRUE(fixtures::open_audio_source(source, game.root, g, error)) << error;
  }

  FamilyRun run(const FamilyWriter& writer, std::vector<int32_t> only = {}) {
    ExtractOutput output;
    output.root = out.root;
    output.progress = &progress;
    output.only_assets = std::move(only);
    return capture_family_run(writer, source, output);
  }
  std::string file(const std::string& rel) const { return read_text(out.root + "/" + rel); }
  bool has(const std::string& rel) const { return std::filesystem::exists(out.root + "/" + rel); }
};

}  // namespace audio_test
