// The number and curve text that the fighter assets table and the motion
// sets share: the console game's keyed curves (a 16-bit header of count and
// kind, 16-bit key times, 32-bit float values) read from an asset's bytes
// and written as S-expression text, and the sink they stream into.
//
// Curve layout at two cursors into the bytes: the header cursor holds the
// header word W (count = W & 0x1FFF, kind = W >> 13, interpolation word =
// W & 0xE000) and, when the interpolation word is not 0, count key times; the
// value cursor holds the values, how many the kind says (cook_model_curve_values).
// A word that does not lie wholly inside the bytes reads as 0 and marks the
// read short. Cursors are 32-bit and wrap; every read is tested against the
// size in 64 bits, so nothing is ever read outside the bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// Text that grows in memory and, with a file, spills to it in large writes,
// so a family's peak memory stays near SPILL_AT whatever the text's size.
class ModelTextSink {
 public:
  static constexpr size_t SPILL_AT = 1 << 20;
  // Null: the text stays in memory (text() holds it all).
  explicit ModelTextSink(std::FILE* file = nullptr) : file_(file) {}
  std::string& text() { return text_; }
  // Bytes appended so far, spilled ones included.
  uint64_t size() const { return spilled_ + text_.size(); }
  // Writes the text held once it reaches SPILL_AT (with a file).
  void spill_if_large() {
    if (file_ != nullptr && text_.size() >= SPILL_AT) spill();
  }
  // Writes what is held; false once any write to the file failed.
  bool spill();
  bool failed() const { return failed_; }

 private:
  std::FILE* file_;
  std::string text_;
  uint64_t spilled_ = 0;
  bool failed_ = false;
};

// How much text an asset of `bytes` bytes may make: 32 characters a byte and
// 1 MiB besides. A float takes about 12 characters for its 4 bytes; only
// curves whose headers many tracks or channels share come near the cap.
inline uint64_t cook_model_text_cap(uint64_t bytes) { return 32 * bytes + (uint64_t{1} << 20); }

// "%.9g" of the float widened to double.
void cook_model_append_float(std::string& out, float v);
// The float with a zero of either sign written 0.
void cook_model_append_float_no_negative_zero(std::string& out, float v);
void cook_model_append_int(std::string& out, int64_t v);
// "0x%x" of the word.
void cook_model_append_hex(std::string& out, uint32_t v);

// The number of values a curve of this kind and count holds: kind 0 one
// (none for a count of 0), 1 to 3 count + 1, 4 and 5 2 count + 1, 6
// 3 count + 1, 7 2 count + 2.
uint32_t cook_model_curve_values(uint32_t kind, uint32_t count);

// Appends one curve: "(none)" for a header cursor of 0 (nothing moves),
// otherwise "(curve 0xI (times t ...) (values v ...))" with every value
// times the multiplier (a zero product written 0). Moves both cursors past
// what the curve used; sets short_read when a read fell outside the bytes.
void cook_model_curve_text(std::span<const uint8_t> bytes, uint32_t& header_cursor, uint32_t& value_cursor,
                           bool& short_read, float multiplier, std::string& out);

// Moves the cursors past one curve and sets short_read exactly as
// cook_model_curve_text would, without making its text: for the slots that
// are read but not written, at the cost of a few reads whatever the count.
void cook_model_curve_skip(std::span<const uint8_t> bytes, uint32_t& header_cursor, uint32_t& value_cursor,
                           bool& short_read);

// Little-endian reads; false (and 0) when the value does not lie wholly
// inside the bytes.
bool model_read_u16(std::span<const uint8_t> bytes, uint64_t offset, uint16_t& v);
bool model_read_u32(std::span<const uint8_t> bytes, uint64_t offset, uint32_t& v);
bool model_read_f32(std::span<const uint8_t> bytes, uint64_t offset, float& v);
