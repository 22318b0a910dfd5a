// The motion family: every motion-set asset (kind 4) as motion/<name>.sexp in
// the port frame (rotation and translation y and z negated, steps as stored).
//
// Asset layout, 32-bit little-endian words: +0 T, the tracks of every clip;
// from +4 the slot table, one clip offset a slot (0: empty), up to the
// smallest offset; each clip T entries of 16 bytes: +4 flags (0x700 rotate,
// 0xE0 translate, 0x3800 steps), +8 the first curve header's offset (0:
// none), +12 the first curve values' offset. A track's curves follow each
// other, x y z a channel, channels rotate, translate, steps.
//
// Damaged sets are bounded: a set whose slot table or any clip's track table
// does not fit in the asset is refused, and so is one whose text would pass
// cook_model_text_cap (curve headers shared by many tracks); the text streams
// to its file, which a refusal removes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/extract/driver/extract_driver.h"

class ModelTextSink;

// Passes over sets under 12 bytes and of exactly 392 bytes silently; ends
// with "motion: N sets, M warnings"; false after "motion: can't write PATH".
bool write_motion_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);

// The curve reader handed from curve to curve of one track.
struct MotionCurveReader {
  std::span<const uint8_t> bytes;
  uint32_t header_cursor = 0;
  uint32_t value_cursor = 0;
  bool inside = true;  // until a read falls outside the asset
};

// Appends "\n      (NAME" and the channel's x, y and z curves, each on a
// line of its own, read on from the reader with the three multipliers.
void cook_model_channel_text(MotionCurveReader& reader, const char* name, float mx, float my, float mz,
                             std::string& out);

// What one set's text came to.
struct MotionText {
  enum Outcome { WRITTEN, SKIPPED, REFUSED } outcome = WRITTEN;
  int32_t slots = 0;
  int32_t clips = 0;
  int32_t warnings = 0;
};

// Streams asset `asset`'s text (source text `source_text`) into `out`,
// printing its warnings and refusal to standard error. A refused set's text
// is incomplete and must be dropped.
MotionText cook_motion_set_text(int32_t asset, const std::string& source_text, std::span<const uint8_t> bytes,
                                ModelTextSink& out);
