/*
 * Copies the game's music to WAV files and writes a list that ties each track number to its file
 * and users. import_music turns the catalogue and state tables round, from row to track into track
 * to rows, and builds every form's head before the workers start. convert_track then loads one
 * file, has cook_audio_read_music check and cut it, writes the WAV and returns a TrackOutcome. The
 * ordered callback gathers these in track order; a row without a file is listed as missing, while
 * a bad file or failed write ends the import before music.sexp is written.
 */
#include "tools/extract/audio_streams/music_import.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/audio/audio_cook.h"
#include "tools/extract/audio/audio_jobs.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

namespace {

struct TrackOutcome {
  enum Kind { WRITTEN, MISSING, FAILED } kind = MISSING;
  std::string text;  // the track form, or the failure's line
  std::string form;  // the manifest form of a written track
};

// Cue point id -> label, from the LIST chunk's "labl" sub-chunks.
std::map<uint32_t, std::string> read_labels(const uint8_t* f, uint64_t size, const RiffChunk& list) {
  // Later labels with the same cue id replace earlier ones.
  std::map<uint32_t, std::string> labels;
  // 16 bytes are the 4-byte list type plus the smallest usable label: an 8-byte sub-chunk header
  // and a 4-byte cue id.
  if (list.size < 16) return labels;
  const uint64_t end = list.offset + list.size;
  uint64_t p = list.offset + 4;  // positions in 64 bits: a size near 2^32 can't wrap the walk
  do {
    // This test guards against the end of the file, the loop condition against the end of the LIST
    // chunk; either size may be false.
    if (size < p + 12) break;
    const uint32_t sub = cook_audio_u32(f, size, p + 4);
    // With sub below 4 the text length sub - 4 would wrap. strnlen then stops at the first NUL or
    // at the sub-chunk's end, so unterminated text is held in too.
    if (std::memcmp(f + p, "labl", 4) == 0 && sub >= 4 && p + 8 + sub <= size) {
      const char* text = reinterpret_cast<const char*>(f + p + 12);
      labels[cook_audio_u32(f, size, p + 8)] = std::string(text, strnlen(text, sub - 4));
    }
    // Sub-chunks are padded to an even size: sub = 9 holds the id and up to 5 characters, and the
    // walk moves 8 + 9 + 1 = 18 bytes. It moves at least 8 even when sub is 0, so it ends.
    p = p + 8 + sub + (sub & 1u);
  } while (p + 12 <= end);
  return labels;
}

// The cue chunk is a count and then 24-byte records, with the id at 0 and the frame at 20. A cue
// without a label is still listed.
std::string markers_text(const uint8_t* f, uint64_t size, const RiffChunk& cue,
                         const std::map<uint32_t, std::string>& labels) {
  std::string t = "\n  (markers";
  const uint32_t count = cook_audio_u32(f, size, cue.offset);
  for (uint64_t l = 0; l < count; ++l) {
    const uint64_t at = cue.offset + 4 + 24 * l;
    // The count comes from the file, so the first record that would cross the file's end stops the
    // list. Record 2, for example, starts 52 bytes into the chunk.
    if (at + 24 > size) break;
    const uint32_t id = cook_audio_u32(f, size, at);
    t += " (marker (id " + std::to_string(id) + ") (frame " + std::to_string(cook_audio_u32(f, size, at + 20)) + ")";
    const auto label = labels.find(id);
    if (label != labels.end()) t += " (label " + lsexp::sexp_quote_string(label->second) + ")";
    t += ")";
  }
  return t + ")";
}

TrackOutcome convert_track(const ExtractSource& source, const std::string& root, const AudioFolderIndex& index,
                           const std::string& head, const std::string& name, int32_t t) {
  TrackOutcome out;
  const auto held = index.find(cook_audio_upper(name));
  if (held == index.end()) {
    out.text = head + " (missing))\n";
    return out;
  }
  // Set ahead of the work so that each early return below reports a failure; only a written WAV
  // changes it to WRITTEN.
  out.kind = TrackOutcome::FAILED;
  const std::vector<uint8_t> file = disc_read_file(source.disc, held->second);
  MusicRead m;
  // On failure the reader puts its message straight into out.text, which the callback prints
  // instead of adding to the list.
  if (!cook_audio_read_music(file.data(), file.size(), name, m, out.text)) return out;
  const std::string rel = "audio/music/" + cook_audio_stem(name) + ".wav";
  if (!write_wav(root + "/" + rel, static_cast<int32_t>(m.rate), static_cast<int32_t>(m.channels), m.samples)) {
    out.text = "audio: can't write " + rel;
    return out;
  }
  out.kind = TrackOutcome::WRITTEN;
  // The loop always spans the whole track, from frame 0 to the frame count, whatever the cue
  // markers say.
  out.text = head + "\n  (file " + lsexp::sexp_quote_string(rel) + ") (rate " + std::to_string(m.rate) +
             ") (channels " + std::to_string(m.channels) + ") (frames " + std::to_string(m.frames) + ") (seconds " +
             cook_audio_seconds_text(m.frames, m.rate) + ")\n  (loop (start 0) (end " + std::to_string(m.frames) +
             ")) " + cook_audio_levels_text(cook_audio_measure_levels(m.samples)) + m.extra + ")\n";
  out.form = "(music (index " + std::to_string(t) + ") (source " + lsexp::sexp_quote_string(held->second) + ") (file " +
             lsexp::sexp_quote_string(rel) + "))";
  return out;
}

}  // namespace

bool cook_audio_read_music(const uint8_t* f, uint64_t size, const std::string& name, MusicRead& out,
                           std::string& line) {
  out = MusicRead{};
  const std::vector<RiffChunk> chunks = cook_audio_riff_chunks(f, size);
  const auto fmt = cook_audio_find_chunk(chunks, "fmt ");
  const auto data = cook_audio_find_chunk(chunks, "data");
  // Without a "fmt " chunk the rate becomes 0, and the test below refuses the file before anything
  // reads through fmt.
  const uint32_t rate = fmt ? cook_audio_u32(f, size, fmt->offset + 4) : 0;
  // A rate of 0 can't be streamed (and would divide the seconds).
  if (!fmt || !data || data->offset > 512 || std::memcmp(f, "RIFF", 4) != 0 || rate == 0) {
    line = "audio: " + name + " is not a WAV the game can stream";
    return false;
  }
  const uint32_t tag = cook_audio_u16(f, size, fmt->offset);
  const uint32_t channels = cook_audio_u16(f, size, fmt->offset + 2);
  const uint32_t bits = cook_audio_u16(f, size, fmt->offset + 14);
  // Zero channels must be refused here, since the frame size 2 * channels divides below.
  if (tag != 1 || bits != 16 || channels == 0) {
    line = "audio: " + name + " is not PCM16";
    return false;
  }
  // Runs to the end of the file, not of the data chunk, so any chunks behind the data are taken as
  // sound. A 1050-byte stereo file with data at 44 plays 1006 bytes: 251 frames, with 2 bytes left
  // over and dropped.
  const uint64_t played = size - data->offset;
  out.rate = rate;
  out.channels = channels;
  out.frames = played / (2 * channels);
  const uint64_t rest = played % (2 * channels);
  out.samples.resize(out.frames * channels);
  if (!out.samples.empty()) std::memcpy(out.samples.data(), f + data->offset, out.samples.size() * 2);
  // Both sizes are noted only where the header's count and the bytes played differ or a part frame
  // was cut.
  if (data->size != played || rest != 0)
    out.extra = " (data-chunk-bytes " + std::to_string(data->size) + ") (played-bytes " + std::to_string(played) + ")";
  // Labels are looked for only when there are cue points to attach them to.
  if (const auto cue = cook_audio_find_chunk(chunks, "cue ")) {
    std::map<uint32_t, std::string> labels;
    if (const auto list = cook_audio_find_chunk(chunks, "LIST")) labels = read_labels(f, size, *list);
    out.extra += markers_text(f, size, *cue, labels);
  }
  return true;
}

bool import_music(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest, int32_t workers) {
  const AudioFolderIndex index = cook_audio_index_folder(source, "Media/sound");
  std::error_code ec;
  std::filesystem::create_directories(output.root + "/audio/music", ec);
  // Track number to the rows that name it, in rising order because the rows are scanned in order.
  // If catalogue rows 3 and 7 both hold 12, track 12 gets (catalogue 3) (catalogue 7).
  std::map<int32_t, std::vector<int32_t>> catalogue, states;
  for (int32_t j = 0; j < MUSIC_CATALOGUE_ROWS; ++j) {
    const int32_t track = source.xbe.read_s32(MUSIC_CATALOGUE_ADDRESS + MUSIC_CATALOGUE_STRIDE * uint32_t(j));
    // A negative number means the row names no track.
    if (track >= 0) catalogue[track].push_back(j);
  }
  for (int32_t k = 0; k < STATE_MUSIC_ROWS; ++k) {
    const int32_t track = source.xbe.read_s32(STATE_MUSIC_ADDRESS + 4 * uint32_t(k));
    if (track >= 0) states[track].push_back(k);
  }
  std::string text =
      ";; music_files 0x254398: the 202 names the sound init opens at boot, by row (the track number every music "
      "table uses); written by kg_extract (tools/extract/audio_streams), see docs/audio-assets.md\n";
  std::vector<std::string> names(MUSIC_FILE_ROWS), heads(MUSIC_FILE_ROWS);
  for (int32_t t = 0; t < MUSIC_FILE_ROWS; ++t) {
    const uint32_t address = source.xbe.read_u32(MUSIC_FILES_ADDRESS + 4 * uint32_t(t));
    names[size_t(t)] = address == 0 ? std::string() : source.xbe.read_string(address);
    std::string head =
        "(track (index " + std::to_string(t) + ") (name " + lsexp::sexp_quote_string(names[size_t(t)]) + ")";
    // The lookup adds an empty list for a track nobody names, so such a track gets no catalogue or
    // state entries.
    for (int32_t j : catalogue[t]) head += " (catalogue " + std::to_string(j) + ")";
    for (int32_t k : states[t]) head += " (state " + std::to_string(k) + ")";
    heads[size_t(t)] = std::move(head);
  }
  int32_t written = 0, missing = 0;
  const bool ok = audio_run_ordered(
      workers, MUSIC_FILE_ROWS,
      [&](uint64_t t) {
        return convert_track(source, output.root, index, heads[t], names[t], static_cast<int32_t>(t));
      },
      [&](uint64_t, TrackOutcome& o) {
        // The text is an error line in this case and must not reach the list, so the callback
        // returns before the append.
        if (o.kind == TrackOutcome::FAILED) {
          std::fprintf(stderr, "%s\n", o.text.c_str());
          return false;
        }
        text += o.text;
        if (o.kind == TrackOutcome::MISSING) {
          ++missing;
        } else {
          manifest.forms.push_back(std::move(o.form));
          ++written;
        }
        return true;
      });
  if (!ok || !cook_audio_write_file(output.root + "/audio/music.sexp", text)) return false;
  char form[96];
  std::snprintf(form, sizeof form, "(music-table (table 0x%x) (file \"audio/music.sexp\"))", MUSIC_FILES_ADDRESS);
  // Added last, so the manifest names the table only once music.sexp has been written.
  manifest.forms.push_back(form);
  std::printf("audio: %d music files of %d table rows (%d rows have no file)\n", written, MUSIC_FILE_ROWS, missing);
  return true;
}
