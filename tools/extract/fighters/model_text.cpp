/*
 * Turns numbers and keyed curves from an asset's bytes into S-expression text, and empties the
 * text held in memory into a file. Out-of-range reads give 0, so a damaged curve still yields
 * well-formed text and a flag instead of stopping the run. The writing and skipping forms of a
 * curve must move the two cursors by the same amounts, because curves lie one after another and a
 * caller mixes both forms over one run. Both take the value count from the same function for that
 * reason.
 */
#include "tools/extract/fighters/model_text.h"

#include <charconv>
#include <cstring>

bool ModelTextSink::spill() {
  if (file_ == nullptr || text_.empty()) return !failed_;
  // A failed write still counts its text and drops it, so memory stays bounded and size() keeps
  // rising. The failure flag is not reset here, so a later good write can't hide it.
  if (std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) failed_ = true;
  spilled_ += text_.size();
  text_.clear();
  return !failed_;
}

void cook_model_append_float(std::string& out, float v) {
  // to_chars with a precision is printf's %g, without printf's locale and
  // format parsing on the hot path.
  char buf[40];
  // Nine significant digits are enough to read the same float back: 0.1f becomes 0.100000001.
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 9);
  out.append(buf, r.ptr);
}

void cook_model_append_float_no_negative_zero(std::string& out, float v) {
  // The comparison holds for -0 too, which would otherwise be written "-0".
  if (v == 0.0f) {
    out += '0';
    return;
  }
  cook_model_append_float(out, v);
}

void cook_model_append_int(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void cook_model_append_hex(std::string& out, uint32_t v) {
  char buf[12] = {'0', 'x'};
  const auto r = std::to_chars(buf + 2, buf + sizeof buf, v, 16);
  out.append(buf, r.ptr);
}

uint32_t cook_model_curve_values(uint32_t kind, uint32_t count) {
  switch (kind) {
    case 0:
      return count != 0 ? 1 : 0;
    case 1:
    case 2:
    case 3:
      return count + 1;
    case 4:
    case 5:
      return 2 * count + 1;
    case 6:
      return 3 * count + 1;
    default:
      return 2 * count + 2;
  }
}

bool model_read_u16(std::span<const uint8_t> bytes, uint64_t offset, uint16_t& v) {
  v = 0;
  // The offset is tested against the size first so that the subtraction can't wrap below zero. At
  // size 10, offset 8 passes for two bytes and offset 9 fails.
  if (offset > bytes.size() || bytes.size() - offset < 2) return false;
  std::memcpy(&v, bytes.data() + offset, 2);
  return true;
}

bool model_read_u32(std::span<const uint8_t> bytes, uint64_t offset, uint32_t& v) {
  v = 0;
  if (offset > bytes.size() || bytes.size() - offset < 4) return false;
  std::memcpy(&v, bytes.data() + offset, 4);
  return true;
}

bool model_read_f32(std::span<const uint8_t> bytes, uint64_t offset, float& v) {
  v = 0;
  if (offset > bytes.size() || bytes.size() - offset < 4) return false;
  std::memcpy(&v, bytes.data() + offset, 4);
  return true;
}

void cook_model_curve_text(std::span<const uint8_t> bytes, uint32_t& header_cursor, uint32_t& value_cursor,
                           bool& short_read, float multiplier, std::string& out) {
  if (header_cursor == 0) {
    out += "(none)";
    return;
  }
  uint16_t word = 0;
  // A failed read leaves the word 0, meaning count 0 and kind 0, so the curve comes out with no
  // times and no values.
  if (!model_read_u16(bytes, header_cursor, word)) short_read = true;
  header_cursor += 2;
  const uint32_t count = word & 0x1FFFu;
  const uint32_t kind = static_cast<uint32_t>(word) >> 13;
  // These are the kind's own three bits left in place, so only kind 0 has no key times. A word of
  // 0x4003 is kind 2 with count 3: three times, then four values.
  const uint32_t interpolation = word & 0xE000u;
  out += "(curve ";
  cook_model_append_hex(out, interpolation);
  out += " (times";
  if (interpolation != 0) {
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t t = 0;
      if (!model_read_u16(bytes, header_cursor, t)) short_read = true;
      header_cursor += 2;
      out += ' ';
      cook_model_append_int(out, t);
    }
  }
  out += ") (values";
  const uint32_t values = cook_model_curve_values(kind, count);
  for (uint32_t i = 0; i < values; ++i) {
    float v = 0;
    if (!model_read_f32(bytes, value_cursor, v)) short_read = true;
    value_cursor += 4;
    out += ' ';
    cook_model_append_float_no_negative_zero(out, v * multiplier);
  }
  out += "))";
}

namespace {

// Moves a 32-bit cursor past n reads of width bytes; false when any of them
// falls outside. A run that wraps past 2^32 has a read there, outside any
// asset, so one test of its 64-bit end decides.
bool skip_reads(std::span<const uint8_t> bytes, uint32_t& cursor, uint32_t n, uint32_t width) {
  // No reads means nothing can run short, even with the cursor already past the end.
  if (n == 0) return true;
  const uint64_t end = uint64_t{cursor} + uint64_t{n} * width;
  cursor = static_cast<uint32_t>(end);
  return end <= bytes.size();
}

}  // namespace

void cook_model_curve_skip(std::span<const uint8_t> bytes, uint32_t& header_cursor, uint32_t& value_cursor,
                           bool& short_read) {
  if (header_cursor == 0) return;
  uint16_t word = 0;
  if (!model_read_u16(bytes, header_cursor, word)) short_read = true;
  header_cursor += 2;
  const uint32_t count = word & 0x1FFFu;
  // The order of the test matters: skip_reads moves the header cursor, and kind 0 has no times to
  // move past.
  if ((word & 0xE000u) != 0 && !skip_reads(bytes, header_cursor, count, 2)) short_read = true;
  if (!skip_reads(bytes, value_cursor, cook_model_curve_values(static_cast<uint32_t>(word) >> 13, count), 4))
    short_read = true;
}
