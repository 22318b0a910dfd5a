// The console game's executable (default.xbe) in memory, read at the
// console's virtual addresses the way the game's own code saw its tables
// once loaded. The import takes nearly everything that is not a media file
// this way, field by field.
//
// Fields of the format used here (little-endian file offsets): 0 "XBEH",
// 0x104 base address (the virtual address of the file's first byte), 0x118
// certificate address, 0x11C section count, 0x120 section headers' address.
// A section header is 56 bytes: +4 virtual address, +8 virtual size, +12 raw
// offset, +16 raw size, +20 name address.
//
// Only loading and parsing fail. Reads never do: a byte outside every
// section, or past a section's stored data (the zero-filled tail of a
// section whose virtual size is above its raw size), reads as 0. After a
// load the image is immutable and its reads keep no state, so any thread
// may read it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct XbeSection {
  std::string name;  // at most XBE_MAX_SECTION_NAME bytes
  uint32_t virtual_address = 0;
  uint32_t virtual_size = 0;
  uint32_t raw_offset = 0;  // of the section's data in the file
  uint32_t raw_size = 0;    // bytes of data present in the file
};

// Longer section names are cut here: every header may point its name at the
// same long run of bytes, and real names are a few characters.
inline constexpr size_t XBE_MAX_SECTION_NAME = 64;
// read_string stops after this many characters.
inline constexpr size_t XBE_MAX_STRING = 4096;

class XbeImage {
 public:
  // Takes bytes over. False, with "<name> is not an XBE" in error, for fewer
  // than 512 bytes or no magic; the bytes stay, without sections. Headers
  // that lie wholly past the end of the file are not kept: they would read
  // as all zeros, a section that holds no address.
  bool parse(std::vector<uint8_t>&& bytes, const std::string& name, std::string& error);

  // Zero-fills length bytes at out, then copies what the section holding
  // address has stored of them. False (all zeros) when no section holds it.
  bool read_bytes(uint32_t address, void* out, size_t length) const;
  uint32_t read_u32(uint32_t address) const;
  int32_t read_s32(uint32_t address) const;
  uint16_t read_u16(uint32_t address) const;
  uint8_t read_u8(uint32_t address) const;
  float read_f32(uint32_t address) const;
  // The file's bytes from address on, with in length how many of them every
  // read inside takes from there: those that one section stores, up to the
  // first address that a section before it in the header order holds. Null
  // with length 0 when no section stores address. Lets a caller decode a
  // record or scan a string without a lookup per field or character.
  const uint8_t* stored_run(uint32_t address, size_t& length) const;
  // Bytes up to a NUL, an address with no stored byte, or XBE_MAX_STRING
  // characters; each character's section is looked up afresh.
  std::string read_string(uint32_t address) const;

  // Filled by parse, with the lookup the reads use: read them, don't set them.
  std::vector<uint8_t> bytes;
  uint32_t base_address = 0;
  std::vector<XbeSection> sections;

 private:
  // One per section: its range and how much of its data the file holds.
  struct Span {
    uint32_t start;
    uint32_t end;     // start + virtual size, wrapping: a wrapped span holds nothing
    uint64_t raw;     // file offset of its data
    uint64_t stored;  // bytes of its data inside the file: min(raw size, file size - raw)
  };
  // The first sections' ranges side by side, biased by 2^31 for signed
  // compares; unused slots hold an empty range.
  static constexpr size_t SMALL_SECTIONS = 16;
  struct SmallRanges {
    alignas(16) uint32_t start[SMALL_SECTIONS] = {};
    alignas(16) uint32_t end[SMALL_SECTIONS] = {};
  };
  // A span's whole stored words, for read_u32 without the span checks:
  // the address d bytes past start begins one when d < words.
  struct Words {
    uint32_t start = 0;
    uint32_t words = 0;  // stored - 3, or 0 under 4 bytes stored
    uint64_t raw = 0;
  };
  // Pages counted from the lowest section start, each with the index of
  // the span that holds every address of the page, or the span count where
  // the page holds several, a gap or none: those take the scan, and words_
  // has there an entry that holds no word. Left empty when the sections lie
  // over too many pages or a byte can't name every span.
  static constexpr uint32_t PAGE_BITS = 12;                             // 4 KiB pages
  static constexpr size_t MAX_PAGES = (size_t{64} << 20) >> PAGE_BITS;  // 64 MiB of addresses, 16 KiB of map
  static constexpr size_t MAX_MAPPED_SPANS = 254;                       // indices below the mixed and unset marks
  void map_pages();
  const Span* find(uint32_t address) const;
  const Span* scan(uint32_t address) const;
  uint32_t read_u32_scanned(uint32_t address) const;
  std::vector<Span> spans_;
  SmallRanges small_;
  uint32_t page_base_ = 0;
  std::vector<uint8_t> pages_;
  std::vector<Words> words_;  // one per span, then the one that holds none
};

// Reads the file at path whole and parses it. Errors: "can't open the XBE
// <path>", "can't read the XBE <path>", or the parse's.
bool xbe_load(XbeImage& image, const std::string& path, std::string& error);

// The reads every table field takes, inline: the families make millions.
inline const XbeImage::Span* XbeImage::find(uint32_t address) const {
  // Below the first page the subtraction wraps past every page.
  const uint32_t page = (address - page_base_) >> PAGE_BITS;
  if (page < pages_.size()) {
    const uint8_t k = pages_[page];
    if (k < spans_.size()) return spans_.data() + k;
  }
  return scan(address);
}

inline const XbeImage::Span* XbeImage::scan(uint32_t address) const {
  const size_t n = spans_.size();
  const Span* spans = spans_.data();
  if (n <= SMALL_SECTIONS) {
    // Every section's range tested at once; the lowest match is the first
    // in header order. Scattered reads then cost no mispredicted exits.
    uint32_t matches = 0;
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi32(static_cast<int32_t>(address ^ 0x80000000u));
    auto block = [&](size_t k) {
      const __m128i start = _mm_load_si128(reinterpret_cast<const __m128i*>(small_.start + k));
      const __m128i end = _mm_load_si128(reinterpret_cast<const __m128i*>(small_.end + k));
      const __m128i in = _mm_andnot_si128(_mm_cmpgt_epi32(start, a), _mm_cmpgt_epi32(end, a));
      return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(in))) << k;
    };
    matches = block(0) | block(4);
    if (n > 8) matches |= block(8) | block(12);
#else
    const uint32_t biased = address ^ 0x80000000u;
    for (size_t k = 0; k < SMALL_SECTIONS; ++k) {
      const bool in = static_cast<int32_t>(small_.start[k]) <= static_cast<int32_t>(biased) &&
                      static_cast<int32_t>(biased) < static_cast<int32_t>(small_.end[k]);
      matches |= uint32_t{in} << k;
    }
#endif
    return matches != 0 ? spans + __builtin_ctz(matches) : nullptr;
  }
  for (size_t i = 0; i < n; ++i) {
    if (spans[i].start <= address && address < spans[i].end) return spans + i;
  }
  return nullptr;
}

inline uint32_t XbeImage::read_u32(uint32_t address) const {
  const uint32_t page = (address - page_base_) >> PAGE_BITS;
  if (page < pages_.size()) {
    const Words& w = words_[pages_[page]];
    const uint32_t d = address - w.start;
    if (d < w.words) {
      static_assert(std::endian::native == std::endian::little, "the file's words are read as they lie");
      uint32_t v;
      std::memcpy(&v, bytes.data() + w.raw + d, 4);
      return v;
    }
  }
  return read_u32_scanned(address);
}
