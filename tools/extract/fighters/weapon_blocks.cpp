/*
 * Collects the weapon block ids from the executable, loads each asset and writes it as one nested
 * form into a shared sink. Each block goes through its header, then its point streams, its frames
 * and its clip, with the version deciding which of the last two are looked at. Reads outside an
 * asset give 0, so a damaged block loses detail but the run goes on, with a warning count carried
 * by reference through the steps. Clip text may spill to the file midway, so a block's length is
 * measured with the sink's size() and not with the string's.
 */
#include "tools/extract/fighters/weapon_blocks.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/extract/source/extract_source.h"

namespace {

// A run of signed 32-bit ids in the executable, by virtual address. The first list's 34 ids take
// 136 (0x88) bytes from 0x25AD28 and end at 0x25ADB0, where the second begins.
struct BlockList {
  uint32_t address;
  uint32_t count;
};
// Arm A, arm B, back A, back B.
constexpr BlockList BLOCK_LISTS[] = {{0x25AD28, 34}, {0x25ADB0, 34}, {0x25AF68, 37}, {0x25B000, 37}};

constexpr uint32_t POINTS_PER_STREAM = 64;
constexpr uint32_t STREAMS = 4;
constexpr uint32_t CHANNEL_BYTES = 60;
constexpr uint32_t CURVE_SLOTS = 12;
constexpr uint32_t FRAMES_KIND = 2;
// Indexed by curve slot. The -1 entries at 5, 6, 8 and 9 turn rotate y and z and translate y and z
// into the port frame.
constexpr float SLOT_MULTIPLIER[CURVE_SLOTS] = {1, 1, 1, 1, 1, -1, -1, 1, -1, -1, 1, 1};
const char* const GROUP_NAME[3] = {"scale", "rotate", "translate"};

// The reader has already set the value to 0 on failure, so its result can be ignored; callers
// can't tell a stored 0 from a missing word.
uint32_t u32_or_0(std::span<const uint8_t> bytes, uint64_t offset) {
  uint32_t v = 0;
  model_read_u32(bytes, offset, v);
  return v;
}

uint16_t u16_or_0(std::span<const uint8_t> bytes, uint64_t offset) {
  uint16_t v = 0;
  model_read_u16(bytes, offset, v);
  return v;
}

void append_streams(std::span<const uint8_t> bytes, uint32_t h, uint32_t n, std::string& out, int32_t& warnings) {
  for (uint32_t k = 0; k < STREAMS; ++k) {
    out += "\n    (stream ";
    cook_model_append_int(out, k);
    const uint32_t offset = u32_or_0(bytes, uint64_t{h} + 16 + 4 * k);
    // An offset of 0 leaves an empty "(stream k)", so four streams are written whatever the block
    // holds. With n at 100, 64 points are asked for; a stream that runs out keeps the points
    // before the cut and adds one warning.
    if (n != 0 && offset != 0 &&
        !cook_model_append_points(bytes, uint64_t{h} + offset, std::min(n, POINTS_PER_STREAM), k == 3, out))
      ++warnings;
    out += ')';
  }
}

void append_frames(std::span<const uint8_t> bytes, uint32_t f, std::string& out) {
  // An offset of 0 lands on the block's version, which is at least 3 when this is called, so it
  // can't match the kind and no frames are written.
  if (uint64_t{f} + 4 >= bytes.size() || u32_or_0(bytes, f) != FRAMES_KIND) return;
  out += "\n    (frames ";
  // Stored frames count from 1, so 1 is written as 0 and a stored 0 as -1. Widening before the
  // subtraction keeps the lowest 32-bit value from overflowing.
  cook_model_append_int(out, int64_t{static_cast<int32_t>(u32_or_0(bytes, uint64_t{f} + 4))} - 1);
  out += ' ';
  cook_model_append_int(out, int64_t{static_cast<int32_t>(u32_or_0(bytes, uint64_t{f} + 8))} - 1);
  out += ')';
}

// One channel's record and curves; true when a curve read ran short.
bool append_channel(std::span<const uint8_t> bytes, uint32_t c, uint64_t record, std::string& out) {
  const uint16_t id = u16_or_0(bytes, record);
  const uint16_t mask = u16_or_0(bytes, record + 2);
  const uint32_t values = u32_or_0(bytes, record + 4);
  const uint32_t headers = u32_or_0(bytes, record + 8);
  // Offsets count from the clip's start, but 0 must stay 0: the curve functions take a zero header
  // cursor as no curve, and adding c would hide that.
  uint32_t header_cursor = headers != 0 ? c + headers : 0;
  uint32_t value_cursor = values != 0 ? c + values : 0;
  bool short_read = false;
  out += "\n      (channel ";
  cook_model_append_int(out, id);
  out += ' ';
  cook_model_append_hex(out, mask);
  for (uint32_t s = 0; s < CURVE_SLOTS; ++s) {
    // Slots 0, 10 and 11 move the cursors but are not written.
    const bool written = s >= 1 && s <= 9;
    // Slot 0 is bit 14 and slot 11 is bit 3. A mask of 0x3800 has bits 13, 12 and 11 set, so slots
    // 1 to 3 are present: scale alone.
    const bool present = ((mask >> (14 - s)) & 1u) != 0;
    if (!written) {
      // The curves of a channel share both cursors, so leaving this one out would make the next
      // slot read the wrong words.
      if (present) cook_model_curve_skip(bytes, header_cursor, value_cursor, short_read);
      continue;
    }
    // Slots 1, 4 and 7 open a group and 3, 6 and 9 close it, so each group has three entries, with
    // "(none)" standing for an absent curve.
    if ((s - 1) % 3 == 0) {
      out += " (";
      out += GROUP_NAME[(s - 1) / 3];
    }
    out += ' ';
    if (present) {
      bool curve_short = false;
      cook_model_curve_text(bytes, header_cursor, value_cursor, curve_short, SLOT_MULTIPLIER[s], out);
      short_read = short_read || curve_short;
    } else {
      out += "(none)";
    }
    if (s % 3 == 0) out += ')';
  }
  out += ')';
  return short_read;
}

void append_clip(int32_t id, std::span<const uint8_t> bytes, uint32_t c, uint64_t block_start, ModelTextSink& sink,
                 int32_t& warnings) {
  bool any = false;
  // Four zero words mean no clip; an offset past the end reads the same way and is dropped without
  // a warning.
  for (uint32_t k = 0; k < 4; ++k) any = any || u32_or_0(bytes, uint64_t{c} + 4 * k) != 0;
  if (!any) return;
  std::string& out = sink.text();
  const uint32_t count = u16_or_0(bytes, c);
  out += "\n    (clip ";
  cook_model_append_int(out, u16_or_0(bytes, uint64_t{c} + 2));
  const uint64_t cap = cook_model_text_cap(bytes.size());
  for (uint32_t ch = 0; ch < count; ++ch) {
    // Channels can point at the same curves, so a small asset could make a huge text. A 1,000-byte
    // asset may make 32,000 + 1,048,576 = 1,080,576 characters. The test comes before each
    // channel, so the last one written may pass the cap.
    if (sink.size() - block_start > cap) {
      std::fprintf(stderr, "fighters: block %d: its clip is cut at channel %d\n", static_cast<int>(id),
                   static_cast<int>(ch));
      ++warnings;
      // Leaving the loop, not the function, still writes the clip's closing bracket.
      break;
    }
    if (append_channel(bytes, c, uint64_t{c} + 4 + uint64_t{CHANNEL_BYTES} * ch, sink.text())) {
      ++warnings;
      std::fprintf(stderr, "fighters: block %d channel %d runs past the file\n", static_cast<int>(id),
                   static_cast<int>(ch));
    }
    sink.spill_if_large();
  }
  sink.text() += ')';
}

}  // namespace

std::vector<int32_t> cook_model_block_ids(const ExtractSource& source) {
  // The set removes ids that several lists share and gives the ascending order.
  std::set<int32_t> ids;
  for (const BlockList& list : BLOCK_LISTS)
    for (uint32_t i = 0; i < list.count; ++i) {
      const int32_t id = source.xbe.read_s32(list.address + 4 * i);
      if (id > 0) ids.insert(id);
    }
  return {ids.begin(), ids.end()};
}

bool cook_model_append_points(std::span<const uint8_t> bytes, uint64_t first, uint32_t count, bool negate_z,
                              std::string& out) {
  for (uint32_t j = 0; j < count; ++j) {
    const uint64_t at = first + 16 * uint64_t{j};
    if (at > bytes.size() || bytes.size() - at < 16) return false;
    float xyz[3];
    for (uint32_t k = 0; k < 3; ++k) model_read_f32(bytes, at + 4 * k, xyz[k]);
    out += " (";
    cook_model_append_float(out, xyz[0]);
    out += ' ';
    cook_model_append_float(out, xyz[1]);
    out += ' ';
    // Only the negated z needs the zero guard, since negating a plain 0 gives -0; the other
    // coordinates keep their sign as stored.
    if (negate_z)
      cook_model_append_float_no_negative_zero(out, -xyz[2]);
    else
      cook_model_append_float(out, xyz[2]);
    out += ' ';
    cook_model_append_int(out, static_cast<int32_t>(u32_or_0(bytes, at + 12)));
    out += ')';
  }
  return true;
}

void cook_model_weapon_block(int32_t id, std::span<const uint8_t> bytes, ModelTextSink& sink, int32_t& warnings) {
  const uint32_t version = u32_or_0(bytes, 0);
  if (bytes.size() < 4 || version == 0) return;
  const uint64_t block_start = sink.size();
  const uint32_t h = u32_or_0(bytes, 4);
  const uint32_t n = u32_or_0(bytes, uint64_t{h} + 4);
  std::string& out = sink.text();
  out += "  (block ";
  cook_model_append_int(out, id);
  out += " (points ";
  // This is the stored count, before the limit of 64 a stream.
  cook_model_append_int(out, n);
  out += ')';
  append_streams(bytes, h, n, out, warnings);
  // Frames are written before the clip although their offset comes later in the header. Version 2
  // has a clip alone, and version 1 neither, so its words at 8 and 12 are not read as offsets
  // here.
  if (version >= 3) append_frames(bytes, u32_or_0(bytes, 12), out);
  if (version >= 2) append_clip(id, bytes, u32_or_0(bytes, 8), block_start, sink, warnings);
  sink.text() += ")\n";
  sink.spill_if_large();
}

void write_weapon_blocks(const ExtractSource& source, ModelTextSink& out) {
  out.text() +=
      "(weapon-blocks  ; (block asset (points n) (stream k (x y z node) ...) x 4 [(frames open close)] "
      "[(clip ...)]), port frame, see fighters\n";
  int32_t warnings = 0;
  for (int32_t id : cook_model_block_ids(source)) {
    const std::vector<uint8_t> bytes = import_read_asset(source, id);
    cook_model_weapon_block(id, bytes, out, warnings);
  }
  if (warnings > 0) std::fprintf(stderr, "fighters: %d weapon block warnings\n", static_cast<int>(warnings));
  out.text() += ")\n";
}
