/*
 * Turns motion-set assets into S-expression text files and lists each one written in the manifest.
 * write_motion_family walks the source's assets and hands each wanted set to write_one_set, which
 * opens the file, has cook_motion_set_text stream the text into it and keeps or removes it by the
 * outcome. The text builder settles the slot table and checks the track tables before it reads any
 * curve. Each track gets one MotionCurveReader that passes through its channels in turn, so the
 * order of the channel calls is part of the format. A refused set adds to the warnings and the
 * walk goes on, while a failed write ends the family.
 */
#include "tools/extract/motion/motion_family.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/fighters/model_text.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/extract_source.h"

namespace {

constexpr uint32_t MOTION_SET_KIND = 4;
constexpr size_t SMALLEST_SET = 12;
constexpr size_t PASSED_OVER_SIZE = 392;  // a size of these sets that holds no motion
constexpr uint64_t TRACK_BYTES = 16;
constexpr uint32_t ROTATE_BITS = 0x700;
constexpr uint32_t TRANSLATE_BITS = 0xE0;
constexpr uint32_t STEPS_BITS = 0x3800;

// The read's own result is dropped: v starts at 0, so a read that stores nothing gives 0.
uint32_t word(std::span<const uint8_t> bytes, uint64_t offset) {
  uint32_t v = 0;
  model_read_u32(bytes, offset, v);
  return v;
}

}  // namespace

void cook_model_channel_text(MotionCurveReader& reader, const char* name, float mx, float my, float mz,
                             std::string& out) {
  out += "\n      (";
  out += name;
  for (float m : {mx, my, mz}) {
    out += "\n        ";
    bool short_read = false;
    cook_model_curve_text(reader.bytes, reader.header_cursor, reader.value_cursor, short_read, m, out);
    // Cleared here and not set again, so one short curve marks the whole track; the curves after
    // it are still read and written.
    if (short_read) reader.inside = false;
  }
  out += ')';
}

namespace {

// Filled by read_slots. Slots that share an offset share one clip number and one entry in clips;
// empty slots have no entry there.
struct SlotTable {
  std::vector<int32_t> clip_of;                     // the clip number a slot plays, -1 empty
  std::vector<std::pair<uint32_t, int32_t>> clips;  // offset and clip number, ascending offset
};

// Scans the slot table; false when it can't lie inside the asset. Clips are
// numbered in the order their offsets first occur; sorted vectors keep a
// table of a million slots to a few bytes each.
bool read_slots(std::span<const uint8_t> bytes, SlotTable& t) {
  uint64_t smallest = UINT64_MAX;
  // The table's end isn't stored, so the bound tightens as words are read: with 40 at +4 and 20 at
  // +8 the loop stops at 20, which makes (20 - 4) / 4 = 4 slots.
  for (uint64_t at = 4; at < smallest && at + 4 <= bytes.size(); at += 4) {
    const uint32_t w = word(bytes, at);
    if (w != 0) smallest = std::min<uint64_t>(smallest, w);
  }
  // A table of nothing but zeros, or an offset that points into the first word, counts as no
  // slots.
  const uint64_t slots = smallest == UINT64_MAX || smallest < 4 ? 0 : (smallest - 4) / 4;
  // Fails when even the smallest offset points past the asset, before the loops below read, or
  // reserve room for, that many slots.
  if (4 + 4 * slots > bytes.size()) return false;
  std::vector<uint32_t> offsets;
  for (uint64_t s = 0; s < slots; ++s)
    if (const uint32_t w = word(bytes, 4 + 4 * s); w != 0) offsets.push_back(w);
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<int32_t> number(offsets.size(), -1);
  int32_t next = 0;
  t.clip_of.reserve(static_cast<size_t>(slots));
  // Numbers follow slot order while offsets is sorted: slots 40, 20, 0, 40 give clip_of 0, 1, -1,
  // 0 and clips (20, 1), (40, 0).
  for (uint64_t s = 0; s < slots; ++s) {
    const uint32_t w = word(bytes, 4 + 4 * s);
    if (w == 0) {
      t.clip_of.push_back(-1);
      continue;
    }
    // The search can't miss, since offsets was built from these same nonzero words; k also indexes
    // number, which runs parallel to it.
    const size_t k = static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), w) - offsets.begin());
    if (number[k] < 0) number[k] = next++;
    t.clip_of.push_back(number[k]);
  }
  for (size_t k = 0; k < offsets.size(); ++k) t.clips.emplace_back(offsets[k], number[k]);
  return true;
}

// Writes one track by calling the channels in the order their curves are stored; reordering the
// calls would hand one channel another's curves. A single bit of a mask brings in all three axes:
// flags 0x120 write rotate and translate, but no steps. The null mark is only a note and doesn't
// stop the channels the flags name.
void append_track(MotionCurveReader& reader, uint32_t flags, uint32_t t, std::string& out) {
  out += "\n    (track ";
  cook_model_append_int(out, t);
  out += " (flags ";
  cook_model_append_hex(out, flags);
  out += ')';
  if (reader.header_cursor == 0) out += " (null)";
  if (flags & ROTATE_BITS) cook_model_channel_text(reader, "rotate", 1, -1, -1, out);
  if (flags & TRANSLATE_BITS) cook_model_channel_text(reader, "translate", 1, -1, -1, out);
  if (flags & STEPS_BITS) cook_model_channel_text(reader, "steps", 1, 1, 1, out);
  out += ')';
}

// Writes asset's file and form, or passes over or refuses it; false when
// the file can't be written.
bool write_one_set(const ExtractSource& source, const ExtractOutput& output, int32_t asset, FamilyManifest& manifest,
                   int32_t& sets, int32_t& warnings) {
  const std::vector<uint8_t> bytes = import_read_asset(source, asset);
  // The same test as in cook_motion_set_text, made here first so that a set passed over never
  // creates a file.
  if (bytes.size() < SMALLEST_SET || bytes.size() == PASSED_OVER_SIZE) return true;
  const std::string path = "motion/" + import_asset_dir_name(source, asset) + ".sexp";
  const std::string full = output.root + "/" + path;
  std::error_code ec;
  std::filesystem::create_directories(output.root + "/motion", ec);  // a failure shows as the failed open
  std::FILE* file = std::fopen(full.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "motion: can't write %s\n", path.c_str());
    return false;
  }
  const std::string source_text = import_asset_source(source, asset);
  ModelTextSink sink(file);
  const MotionText m = cook_motion_set_text(asset, source_text, bytes, sink);
  // cook_motion_set_text returns without a last spill, so the tail of the text is written here,
  // before the close. Both results are kept, because a write may fail as late as the close.
  const bool ok = sink.spill();
  const bool closed = std::fclose(file) == 0;
  warnings += m.warnings;
  // Tested before the write results: a refused set's file is dropped anyway, so a failed write of
  // it doesn't end the family.
  if (m.outcome != MotionText::WRITTEN) {
    std::filesystem::remove(full, ec);
    return true;
  }
  if (!ok || !closed) {
    std::fprintf(stderr, "motion: can't write %s\n", path.c_str());
    return false;
  }
  manifest.forms.push_back("(motion-set (asset " + std::to_string(asset) + ") (source " +
                           lsexp::sexp_quote_string(source_text) + ") (slots " + std::to_string(m.slots) + ") (clips " +
                           std::to_string(m.clips) + ") (file " + lsexp::sexp_quote_string(path) + "))");
  ++sets;
  return true;
}

}  // namespace

MotionText cook_motion_set_text(int32_t asset, const std::string& source_text, std::span<const uint8_t> bytes,
                                ModelTextSink& sink) {
  MotionText m;
  if (bytes.size() < SMALLEST_SET || bytes.size() == PASSED_OVER_SIZE) {
    m.outcome = MotionText::SKIPPED;
    return m;
  }
  const uint32_t tracks = word(bytes, 0);
  SlotTable slots;
  bool fits = read_slots(bytes, slots);
  // Checking every clip's whole track table here keeps the entry reads in the loop below inside
  // the asset. The sum is in 64 bits, so a huge track count can't wrap it.
  for (const auto& [offset, clip] : slots.clips) fits = fits && offset + TRACK_BYTES * tracks <= bytes.size();
  if (!fits) {
    std::fprintf(stderr, "motion: asset %d: its slot or track table runs past the file\n", static_cast<int>(asset));
    m.outcome = MotionText::REFUSED;
    m.warnings = 1;
    return m;
  }
  m.slots = static_cast<int32_t>(slots.clip_of.size());
  m.clips = static_cast<int32_t>(slots.clips.size());
  const uint64_t cap = cook_model_text_cap(bytes.size());
  std::string& out = sink.text();
  out += ";; motion set ";
  cook_model_append_int(out, asset);
  out += " (" + source_text + "), port frame, see tools/extract/motion\n(motion-set (asset ";
  cook_model_append_int(out, asset);
  out += ") (slots ";
  cook_model_append_int(out, m.slots);
  out += ") (tracks ";
  cook_model_append_int(out, tracks);
  out += ")\n  (slot-clips";
  for (int32_t c : slots.clip_of) {
    out += ' ';
    cook_model_append_int(out, c);
  }
  out += ')';
  // Clips come out by ascending offset, not by number, so clip 1 may stand before clip 0;
  // slot-clips refers to them by number.
  for (const auto& [offset, clip] : slots.clips) {
    out += "\n  (clip ";
    cook_model_append_int(out, clip);
    for (uint32_t t = 0; t < tracks; ++t) {
      const uint64_t entry = offset + TRACK_BYTES * t;
      const uint32_t flags = word(bytes, entry + 4);
      // A fresh reader for each track: the cursors start from this entry's own offsets, and a
      // short read in one track doesn't mark the next.
      MotionCurveReader reader{bytes, word(bytes, entry + 8), word(bytes, entry + 12), true};
      append_track(reader, flags, t, out);
      if ((flags & STEPS_BITS) && (flags & TRANSLATE_BITS)) ++m.warnings;
      if (!reader.inside) {
        std::fprintf(stderr, "motion: asset %d clip %d track %u runs past the file\n", static_cast<int>(asset),
                     static_cast<int>(clip), static_cast<unsigned>(t));
        ++m.warnings;
      }
      // Tested after each track, so the text passes the cap by one track at most before the set is
      // refused.
      if (sink.size() > cap) {
        std::fprintf(stderr, "motion: asset %d: too much text for its %zu bytes\n", static_cast<int>(asset),
                     bytes.size());
        m.outcome = MotionText::REFUSED;
        ++m.warnings;
        return m;
      }
      sink.spill_if_large();
    }
    out += ')';
  }
  out += ")\n";
  return m;
}

// Every motion set is counted as asked before the stop and wanted tests, so the count covers sets
// that are then left out. After a stop the loop still runs to the end, only counting. A false
// return skips the closing summary line.
bool write_motion_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  int32_t sets = 0, warnings = 0;
  for (size_t a = 0; a < source.assets.size(); ++a) {
    if (source.assets[a].kind != MOTION_SET_KIND) continue;
    const int32_t asset = static_cast<int32_t>(a);
    if (output.progress) {
      output.progress->asked.fetch_add(1);
      if (output.progress->stop.load()) continue;
    }
    if (!extract_wants_asset(output, asset)) continue;
    if (!write_one_set(source, output, asset, manifest, sets, warnings)) return false;
  }
  std::printf("motion: %d sets, %d warnings\n", static_cast<int>(sets), static_cast<int>(warnings));
  return true;
}
