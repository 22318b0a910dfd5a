/*
 * Turns the movie table in the game's executable into copied movies, WAV sound tracks and one text
 * list. import_movies reads all the names first, then has convert_movie handle the rows on the
 * workers; each row sends its bytes through cook_audio_demux_stream and decode_adx and hands back
 * a MovieOutcome instead of touching shared state. The ordered callback alone adds to the text,
 * the manifest and the counts. Sound that can't be decoded is noted in the movie's form and the
 * run goes on, but a failed copy or WAV write ends it before movies.sexp is written.
 */
#include "tools/extract/audio_streams/movie_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/audio/audio_cook.h"
#include "tools/extract/audio/audio_jobs.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

namespace {

// Packet lengths and ADX header fields are stored high byte first, unlike the little-endian tables
// of the executable.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

// Walks the stream from start code to start code and joins the payloads of one stream id. Every
// branch moves c forward, so the walk ends on any input.
std::vector<uint8_t> cook_audio_demux_stream(const uint8_t* b, uint64_t length, uint8_t id) {
  std::vector<uint8_t> out;
  uint64_t c = 0;
  while (c + 6 <= length) {
    // Off a start code, it looks one byte further on until 00 00 01 turns up again, so junk
    // between packets is passed over.
    if (b[c] != 0 || b[c + 1] != 0 || b[c + 2] != 1) {
      ++c;
      continue;
    }
    const uint8_t code = b[c + 3];
    if (code == 0xBA) {
      // Top bits 01 mark an MPEG-2 pack header: 14 bytes plus the stuffing count in the low 3 bits
      // of byte 13, so 0xFA there gives 16. An MPEG-1 header is 12 bytes. A step past the end is
      // caught by the loop condition.
      if ((b[c + 4] >> 6) == 1)
        c += c + 13 < length ? 14 + (b[c + 13] & 7u) : 14;
      else
        c += 12;
      continue;
    }
    // Codes below 0xBA carry no length field, so only the 4-byte start code is stepped over and
    // the search goes on behind it.
    if (code < 0xBA) {
      c += 4;
      continue;
    }
    // The length counts the bytes after its own field: a packet at 100 with length 50 ends at 156.
    const uint64_t next = c + 6 + be16(b + c + 4);
    if (next > length) break;
    if (code == id) {
      // The MPEG-1 packet header varies in size: 0xFF stuffing, then an optional 2-byte buffer
      // size (top bits 01), then the time stamps.
      uint64_t q = c + 6;
      while (q < next && b[q] == 0xFF) ++q;
      if (q < next && b[q] >= 0x40 && b[q] <= 0x7F) q += 2;
      if (q < next) {
        // High nibble 2 is one time stamp (5 bytes), 3 is two (10 bytes), and otherwise a single
        // byte stands in their place. q may land beyond next in a short packet, hence the test
        // before the copy.
        const uint8_t top = b[q] >> 4;
        q += top == 0x2 ? 5 : top == 0x3 ? 10 : 1;
      }
      if (q < next) out.insert(out.end(), b + q, b + next);
    }
    c = next;
  }
  return out;
}

// c is the smaller root of b*c*c - 2*a*c + b = 0, and the filter uses 2c and -c*c, cut to
// integers. Cutoff 500 at 44100 Hz gives c about 0.8953, so c1 = 7334 and c2 = -3283. As a is
// never below b, c lies between 0 and 1.
AdxCoefficients adx_coefficients(int32_t cutoff, uint32_t rate) {
  const double sqrt2 = 1.4142135623730951;
  const double a = sqrt2 - std::cos(6.28318530717958 * double(cutoff) / double(rate));
  const double b = 0.41421356237309515;
  const double c = (a - std::sqrt((a - b) * (a + b))) / b;
  return {static_cast<int32_t>(c * 2.0 * 4096.0), static_cast<int32_t>(-c * c * 4096.0)};
}

// Checks the header, then the size, then decodes. On false the samples are empty, but header
// fields may already be filled in, so callers must go by the return value.
bool decode_adx(const uint8_t* s, uint64_t length, AdxInfo& info, std::string& error) {
  info = AdxInfo{};
  if (length < 24 || s[0] != 0x80 || s[1] != 0x00) {
    error = "no ADX header";
    return false;
  }
  // The field counts from byte 4, so 0x011C puts the first block at 288, with the "(c)CRI" mark in
  // the six bytes before it. The data_start < 6 test must come before the memcmp, or that
  // subtraction would wrap.
  const uint32_t field = be16(s + 2);
  const uint64_t data_start = uint64_t{field} + 4;
  // A rate of 0 leaves the prediction filter undefined: refused as a layout.
  if (data_start > length || data_start < 6 || std::memcmp(s + data_start - 6, "(c)CRI", 6) != 0 || s[4] != 3 ||
      s[5] != 18 || s[6] != 4 || (s[7] != 1 && s[7] != 2) || be32(s + 8) == 0) {
    error = "unsupported ADX layout";
    return false;
  }
  if (s[19] != 0) {
    error = "encrypted ADX (flags " + std::to_string(s[19]) + ")";
    return false;
  }
  info.encoding = s[4];
  info.block_size = s[5];
  info.channels = s[7];
  info.sample_rate = be32(s + 8);
  info.total_samples = be32(s + 12);
  info.cutoff = be16(s + 16);
  info.version = s[18];
  // The loop fields sit at 24 in version 3 and at 36 in version 4. The header length tests keep
  // the last byte read (39 or 51) ahead of the sound data, and the signed cast stops a field below
  // 2 from wrapping. Other versions count as not looped.
  uint64_t loop_base = 0;
  if (info.version == 3 && int64_t{field} - 2 >= 44) loop_base = 24;
  if (info.version == 4 && int64_t{field} - 2 >= 56) loop_base = 36;
  if (loop_base != 0) {
    info.looped = be32(s + loop_base) != 0;
    info.loop_start = be32(s + loop_base + 4);
    info.loop_end = be32(s + loop_base + 12);
  }
  // Widened to 64 bits so the rounding up and the products below can't wrap. For 33 stereo frames
  // the check asks for 2 blocks x 2 channels x 18 = 72 bytes.
  const uint64_t total = info.total_samples;
  const uint64_t channels = static_cast<uint64_t>(info.channels);
  // Every frame the header counts must be there before the samples are
  // sized: a false count must not ask for more memory than the stream fills.
  if ((total + 31) / 32 * channels * 18 > length - data_start) {
    error = "ADX stream ends early";
    return false;
  }
  const AdxCoefficients k = adx_coefficients(info.cutoff, info.sample_rate);
  info.samples.assign(total * channels, 0);
  // The last two output samples of each channel (h1 the newer) carry over from block to block, as
  // the prediction runs on through the whole track.
  int32_t h1[2] = {0, 0}, h2[2] = {0, 0};
  const uint8_t* p = s + data_start;
  for (uint64_t u = 0; u < total; u += 32) {
    // Blocks alternate by channel, 18 bytes each: 2 bytes of scale, then 32 four-bit samples.
    for (uint64_t ch = 0; ch < channels; ++ch) {
      if (p[0] & 0x80) {
        std::vector<int16_t>().swap(info.samples);  // released, not only cleared
        error = "ADX end marker before the last frame";
        return false;
      }
      // The low 13 bits plus 1, so the scale runs from 1 to 8192: bytes 01 00 give 257.
      const int32_t scale = ((p[0] & 0x1F) * 256 + p[1]) + 1;
      int32_t a1 = h1[ch], a2 = h2[ch];
      // The last block is decoded whole, but only the frames still counted are stored: with 40
      // frames the second block stores 8. Without this the writes would run past samples.
      const uint64_t stored = std::min<uint64_t>(32, total - u);
      int16_t* o = info.samples.data() + u * channels + ch;
      for (uint64_t j = 0; j < 32; ++j) {
        const uint8_t byte = p[2 + j / 2];
        int32_t nibble = (j & 1) ? byte & 0x0F : byte >> 4;
        if (nibble >= 8) nibble -= 16;
        // The prediction is in 1/4096 units. Nibble 3, scale 257, a1 = 1000, a2 = 500 with 7334
        // and -3283 gives 771 + 1389 = 2160. The clamped history and the bounds on c1 and c2 keep
        // the sum within 32 bits.
        int32_t v = nibble * scale + ((a1 * k.c1 + a2 * k.c2) >> 12);
        // Clamped before it enters the history, because later predictions build on the clamped
        // value.
        v = std::clamp(v, -32768, 32767);
        a2 = a1;
        a1 = v;
        if (j < stored) o[j * channels] = static_cast<int16_t>(v);
      }
      h1[ch] = a1;
      h2[ch] = a2;
      p += 18;
    }
  }
  return true;
}

namespace {

struct MovieOutcome {
  enum Kind { MISSING, COPIED, FAILED } kind = MISSING;
  std::string line;  // standard error: missing, unread sound or the failure
  std::string text;  // the movie form
  std::string form;  // manifest form when its sound was decoded
  bool decoded = false;
};

MovieOutcome convert_movie(const ExtractSource& source, const std::string& root, const AudioFolderIndex& index,
                           const std::string& name, int32_t i) {
  MovieOutcome out;
  const std::string head = "(movie (index " + std::to_string(i) + ") (name " + lsexp::sexp_quote_string(name) + ")";
  const auto held = index.find(cook_audio_upper(name));
  if (held == index.end()) {
    out.line = "audio: movie " + name + " is not on the disc";
    out.text = head + " (missing))\n";
    return out;
  }
  const std::vector<uint8_t> bytes = disc_read_file(source.disc, held->second);
  // An empty read leaves this false, so it fails the row just like a write error.
  bool copied = false;
  if (!bytes.empty()) {
    std::ofstream copy(root + "/movies/" + name, std::ios::binary | std::ios::trunc);
    copy.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    copied = !copy.fail();
  }
  if (!copied) {
    out.kind = MovieOutcome::FAILED;
    out.line = "audio: can't copy " + name;
    return out;
  }
  out.kind = MovieOutcome::COPIED;
  const std::string movie_file = "movies/" + name;
  out.text = head + " (file " + lsexp::sexp_quote_string(movie_file) + ")";
  const std::vector<uint8_t> adx = cook_audio_demux_stream(bytes.data(), bytes.size(), ADX_STREAM_ID);
  AdxInfo info;
  // Stands when the demux finds no payload, since decode_adx is then not called; otherwise
  // decode_adx replaces it on failure.
  std::string reason = "no ADX stream";
  if (!adx.empty() && decode_adx(adx.data(), adx.size(), info, reason)) {
    const std::string rel = "audio/adx/" + cook_audio_stem(name) + ".wav";
    if (!write_wav(root + "/" + rel, static_cast<int32_t>(info.sample_rate), info.channels, info.samples)) {
      out.kind = MovieOutcome::FAILED;
      out.line = "audio: can't write " + rel;
      return out;
    }
    std::string t = "\n  (audio (file " + lsexp::sexp_quote_string(rel) + ") (format adx) (rate " +
                    std::to_string(info.sample_rate) + ") (channels " + std::to_string(info.channels) + ") (frames " +
                    std::to_string(info.total_samples) + ") (seconds " +
                    cook_audio_seconds_text(info.total_samples, info.sample_rate) + ")\n    (adx-version " +
                    std::to_string(info.version) + ") (cutoff " + std::to_string(info.cutoff) + ") (adx-bytes " +
                    std::to_string(adx.size()) + ") ";
    if (info.looped)
      t += "(loop (start " + std::to_string(info.loop_start) + ") (end " + std::to_string(info.loop_end) + ")) ";
    else
      t += "(loop none) ";
    out.text += t + cook_audio_levels_text(cook_audio_measure_levels(info.samples)) + "))\n";
    // Only a movie with decoded sound gets a manifest form.
    out.form = "(movie (index " + std::to_string(i) + ") (source " + lsexp::sexp_quote_string(held->second) +
               ") (file " + lsexp::sexp_quote_string(movie_file) + ") (audio " + lsexp::sexp_quote_string(rel) + "))";
    out.decoded = true;
    return out;
  }
  // The kind stays COPIED here: the movie counts as copied, its form gives the reason, and the
  // import carries on.
  out.line = "audio: " + name + ": " + reason;
  out.text += " (audio-unread " + lsexp::sexp_quote_string(reason) + "))\n";
  return out;
}

}  // namespace

bool import_movies(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest, int32_t workers) {
  const AudioFolderIndex index = cook_audio_index_folder(source, "Media/movie");
  std::error_code ec;
  std::filesystem::create_directories(output.root + "/movies", ec);
  std::filesystem::create_directories(output.root + "/audio/adx", ec);
  std::string text =
      ";; movie_files 0x25943C: the Sofdec movies (MPEG-1 video, ADX sound) by movie number; written by kg_extract "
      "(tools/extract/audio_streams), see docs/audio-assets.md\n";
  std::vector<std::string> names(MOVIE_FILE_ROWS);
  for (int32_t i = 0; i < MOVIE_FILE_ROWS; ++i) {
    const uint32_t address = source.xbe.read_u32(MOVIE_FILES_ADDRESS + 4 * uint32_t(i));
    // Only the part after the last backslash is kept, as the folder index is searched by file
    // name. A null table entry becomes an empty name and keeps its row number.
    std::string path = address == 0 ? std::string() : source.xbe.read_string(address);
    const size_t slash = path.rfind('\\');
    names[size_t(i)] = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  int32_t copied = 0, decoded = 0;
  const bool ok = audio_run_ordered(
      workers, MOVIE_FILE_ROWS,
      [&](uint64_t i) { return convert_movie(source, output.root, index, names[i], static_cast<int32_t>(i)); },
      [&](uint64_t, MovieOutcome& o) {
        // Lines are printed for missing movies and unread sound as well; only FAILED stops the
        // run.
        if (!o.line.empty()) std::fprintf(stderr, "%s\n", o.line.c_str());
        if (o.kind == MovieOutcome::FAILED) return false;
        text += o.text;
        if (o.kind == MovieOutcome::COPIED) ++copied;
        if (o.decoded) {
          manifest.forms.push_back(std::move(o.form));
          ++decoded;
        }
        return true;
      });
  // After a failure the files already written and the forms already added to the manifest stay as
  // they are.
  if (!ok || !cook_audio_write_file(output.root + "/audio/movies.sexp", text)) return false;
  std::printf("audio: %d movies copied, %d ADX tracks decoded\n", copied, decoded);
  return true;
}
