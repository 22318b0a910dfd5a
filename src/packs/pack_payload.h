// Internal to src/packs: appends typed payload fields (little-endian, no
// padding) and reads the varying-record lists back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "src/packs/pack_file.h"

struct PayloadWriter {
  std::vector<uint8_t> bytes;

  void raw(const void* p, size_t n) {
    if (!n) return;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void u8(uint8_t v) { bytes.push_back(v); }
  void u32(uint32_t v) { raw(&v, 4); }
  void i32(int32_t v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  void count(size_t n) { u32(static_cast<uint32_t>(n)); }
  void string(std::string_view s) {
    count(s.size());
    raw(s.data(), s.size());
  }
  template <typename T>
  void list(const std::vector<T>& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    count(v.size());
    raw(v.data(), v.size() * sizeof(T));
  }
};

// Reads `n` varying records with `read_one`. Elements are appended one by one
// and reading stops once the cursor has failed at the end of the payload:
// what follows would be zeros in a record that is not meant to be used, and
// a hostile count cannot make the list grow faster than the bytes it reads.
template <typename T, typename F>
void read_records(PackCursor& c, uint32_t n, uint64_t min_size, std::vector<T>& out, F read_one) {
  out.clear();
  uint64_t likely = min_size ? c.left() / min_size + 1 : c.left() + 1;
  out.reserve(static_cast<size_t>(n < likely ? n : likely));
  for (uint32_t i = 0; i < n; ++i) {
    if (!c.ok && c.at_end()) break;
    read_one(out.emplace_back());
  }
}
