/*
 * Turns the bytes of an executable into section ranges, then answers reads by virtual address from
 * them. xbe_load reads the file and hands its bytes to parse, which clips each section's data to
 * the file, builds the spans and calls map_pages for the page lookup. A read finds the span that
 * holds the address and adds the distance from its start to the span's file offset. Where sections
 * overlap, the first in header order wins, and the page map, the scan and stored_run have to agree
 * on that.
 */
#include "tools/extract/source/xbe_image.h"

#include "tools/extract/source/source_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

constexpr size_t MIN_SIZE = 512;
constexpr uint32_t BASE_AT = 0x104;
constexpr uint32_t COUNT_AT = 0x11C;
constexpr uint32_t HEADERS_AT = 0x120;
constexpr uint64_t HEADER_SIZE = 56;
constexpr uint32_t HEADER_VIRTUAL_ADDRESS = 4;
constexpr uint32_t HEADER_VIRTUAL_SIZE = 8;
constexpr uint32_t HEADER_RAW_OFFSET = 12;
constexpr uint32_t HEADER_RAW_SIZE = 16;
constexpr uint32_t HEADER_NAME = 20;

}  // namespace

bool XbeImage::parse(std::vector<uint8_t>&& data, const std::string& name, std::string& error) {
  bytes = std::move(data);
  // The old lookup goes before the new bytes are checked: its offsets belong to the previous file,
  // and after a failed parse every read has to give 0.
  sections.clear();
  spans_.clear();
  small_ = SmallRanges{};
  page_base_ = 0;
  pages_.clear();
  words_.clear();
  base_address = 0;
  if (bytes.size() < MIN_SIZE || std::memcmp(bytes.data(), "XBEH", 4) != 0) {
    error = name + " is not an XBE";
    return false;
  }
  base_address = source_file_u32(bytes, BASE_AT);
  const uint64_t count = source_file_u32(bytes, COUNT_AT);
  // With base 0x10000 and headers at 0x10178, first is 0x178. An address below the base wraps to a
  // large offset instead of going negative.
  const uint64_t first = static_cast<uint32_t>(source_file_u32(bytes, HEADERS_AT) - base_address);
  // Only headers that start inside the file; the count itself is outside
  // input and may claim billions.
  const uint64_t size = bytes.size();
  // Rounded up, so a header cut off by the end of the file counts: 60 bytes left give (60 + 55) /
  // 56 = 2, and the second one's missing fields read as 0.
  const uint64_t inside = first < size ? (size - first + HEADER_SIZE - 1) / HEADER_SIZE : 0;
  const uint64_t kept = std::min(count, inside);
  sections.reserve(kept);
  spans_.reserve(kept);
  for (uint64_t i = 0; i < kept; ++i) {
    const uint64_t h = first + HEADER_SIZE * i;
    XbeSection s;
    s.virtual_address = source_file_u32(bytes, h + HEADER_VIRTUAL_ADDRESS);
    s.virtual_size = source_file_u32(bytes, h + HEADER_VIRTUAL_SIZE);
    s.raw_offset = source_file_u32(bytes, h + HEADER_RAW_OFFSET);
    s.raw_size = source_file_u32(bytes, h + HEADER_RAW_SIZE);
    const uint32_t name_address = source_file_u32(bytes, h + HEADER_NAME);
    if (name_address >= base_address && name_address - base_address < size) {
      const uint64_t at = name_address - base_address;
      const uint64_t most = std::min<uint64_t>(size - at, XBE_MAX_SECTION_NAME);
      const auto* p = reinterpret_cast<const char*>(bytes.data() + at);
      s.name.assign(p, strnlen(p, most));
    }
    const uint64_t raw = s.raw_offset;
    // Data that starts past the end of the file stores nothing, but the section still holds its
    // addresses, which read as 0.
    const uint64_t stored = raw < size ? std::min<uint64_t>(s.raw_size, size - raw) : 0;
    spans_.push_back(Span{s.virtual_address, s.virtual_address + s.virtual_size, raw, stored});
    sections.push_back(std::move(s));
  }
  // Biased for signed compares; unused slots hold an empty range.
  small_ = SmallRanges{};
  // Flipping the top bit keeps unsigned order under a signed compare: 0 becomes the lowest value
  // and 0xFFFFFFFF the highest.
  for (size_t i = 0; i < spans_.size() && i < SMALL_SECTIONS; ++i) {
    small_.start[i] = spans_[i].start ^ 0x80000000u;
    small_.end[i] = spans_[i].end ^ 0x80000000u;
  }
  map_pages();
  return true;
}

void XbeImage::map_pages() {
  // Each early return leaves pages_ empty, which sends every read to the scan: slower, with the
  // same answers.
  if (spans_.size() > MAX_MAPPED_SPANS) return;
  uint64_t low = UINT64_MAX, high = 0;
  for (const Span& s : spans_) {
    if (s.start >= s.end) continue;  // wrapped or empty: holds nothing
    low = std::min<uint64_t>(low, s.start);
    high = std::max<uint64_t>(high, s.end);
  }
  if (low >= high) return;
  // Counted from the last held address: low 0x11000 and high 0x13001 give (0x2000 >> 12) + 1 = 3
  // pages.
  const uint64_t count = ((high - 1 - low) >> PAGE_BITS) + 1;
  if (count > MAX_PAGES) return;
  // Spans in header order: a page an earlier span touched is settled, as
  // its owner when that span covered it whole, as mixed otherwise.
  constexpr uint8_t UNSET = 0xFF;  // no span has touched the page yet
  // At most 254, so it never equals UNSET, and as an index into words_ it picks the empty entry
  // added after the spans.
  const auto mixed = static_cast<uint8_t>(spans_.size());
  std::vector<uint8_t> pages(count, UNSET);
  for (size_t i = 0; i < spans_.size(); ++i) {
    const Span& s = spans_[i];
    if (s.start >= s.end) continue;
    const uint64_t first = (s.start - low) >> PAGE_BITS, last = (s.end - 1 - low) >> PAGE_BITS;
    for (uint64_t p = first; p <= last; ++p) {
      if (pages[p] != UNSET) continue;
      const uint64_t from = low + (p << PAGE_BITS), to = from + (uint64_t{1} << PAGE_BITS);
      pages[p] = s.start <= from && to <= s.end ? static_cast<uint8_t>(i) : mixed;
    }
  }
  // Untouched pages hold no section; the scan answers them.
  for (uint8_t& p : pages)
    if (p == UNSET) p = mixed;
  words_.reserve(spans_.size() + 1);
  // With 10 bytes stored, words is 7: offsets 0 to 6 each begin four stored bytes, and offset 7
  // goes to the scanned read.
  for (const Span& s : spans_)
    words_.push_back(Words{s.start, s.stored >= 4 ? static_cast<uint32_t>(s.stored - 3) : 0, s.raw});
  words_.push_back(Words{});
  page_base_ = static_cast<uint32_t>(low);
  pages_ = std::move(pages);
}

uint32_t XbeImage::read_u32_scanned(uint32_t address) const {
  const Span* s = find(address);
  if (s == nullptr) return 0;
  const uint64_t d = address - s->start;
  if (d >= s->stored) return 0;
  const uint8_t* p = bytes.data() + s->raw + d;
  if (s->stored - d >= 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint32_t v = 0;
  // Bytes past the stored data count as 0 even if another section follows: with 6 stored and d =
  // 4, only the low two bytes are filled.
  for (uint64_t k = 0; k < s->stored - d; ++k) v |= uint32_t{p[k]} << (8 * k);
  return v;
}

bool XbeImage::read_bytes(uint32_t address, void* out, size_t length) const {
  auto* dst = static_cast<uint8_t*>(out);
  std::memset(dst, 0, length);
  const Span* s = find(address);
  if (s == nullptr) return false;
  const uint64_t d = address - s->start;
  // True means only that a section holds the address; out may still be all zeros. The copy never
  // goes on into a following section.
  if (d < s->stored) std::memcpy(dst, bytes.data() + s->raw + d, std::min<uint64_t>(length, s->stored - d));
  return true;
}

const uint8_t* XbeImage::stored_run(uint32_t address, size_t& length) const {
  length = 0;
  const Span* s = find(address);
  if (s == nullptr) return nullptr;
  const uint64_t d = address - s->start;
  if (d >= s->stored) return nullptr;
  // For a section from 0x1000 to 0x1800 with 0x600 bytes stored, address 0x1100 gets length 0x500.
  // An earlier section starting at 0x1200 cuts that to 0x100.
  uint64_t last = std::min<uint64_t>(s->end, s->start + s->stored);
  // An earlier section that begins further on wins the reads from there.
  for (const Span* e = spans_.data(); e < s; ++e)
    if (e->start > address && e->start < e->end) last = std::min<uint64_t>(last, e->start);
  length = static_cast<size_t>(last - address);
  return bytes.data() + s->raw + d;
}

int32_t XbeImage::read_s32(uint32_t address) const { return static_cast<int32_t>(read_u32(address)); }

uint16_t XbeImage::read_u16(uint32_t address) const {
  uint8_t b[2];
  read_bytes(address, b, sizeof b);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint8_t XbeImage::read_u8(uint32_t address) const {
  uint8_t b = 0;
  read_bytes(address, &b, 1);
  return b;
}

float XbeImage::read_f32(uint32_t address) const {
  const uint32_t bits = read_u32(address);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string XbeImage::read_string(uint32_t address) const {
  std::string out;
  for (uint32_t a = address; out.size() < XBE_MAX_STRING; ++a) {
    // Looked up per character, so a string may run on from one section into an adjoining one,
    // unlike read_bytes.
    const Span* s = find(a);
    if (s == nullptr) break;
    const uint64_t d = a - s->start;
    if (d >= s->stored) break;
    const char c = static_cast<char>(bytes[s->raw + d]);
    if (c == '\0') break;
    out += c;
  }
  return out;
}

bool xbe_load(XbeImage& image, const std::string& path, std::string& error) {
  // A folder opens for reading here but has no bytes to give.
  std::error_code ec;
  SDL_RWops* rw = std::filesystem::is_directory(path, ec) ? nullptr : SDL_RWFromFile(path.c_str(), "rb");
  if (rw == nullptr) {
    error = "can't open the XBE " + path;
    return false;
  }
  const Sint64 size = SDL_RWsize(rw);
  std::vector<uint8_t> data;
  bool read = false;
  try {
    // A size SDL can't tell is negative and becomes 0; the empty read then succeeds and parse
    // refuses the data. A failed allocation leaves read false, and the file is still closed below.
    data.resize(size > 0 ? static_cast<size_t>(size) : 0);
    read = source_read_all(rw, data.data(), data.size());
  } catch (const std::bad_alloc&) {
  }
  SDL_RWclose(rw);
  if (!read) {
    error = "can't read the XBE " + path;
    return false;
  }
  return image.parse(std::move(data), path, error);
}
