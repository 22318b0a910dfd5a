// The executable reader on XBEs made here: parsing, reads at virtual
// addresses with their zero rules, strings, and hostile headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "tests/fixtures/disc_builder.h"
#include "tools/extract/source/release_identity.h"
#include "tools/extract/source/xbe_image.h"

using fixtures::XbeLayout;

namespace xbe_image_test {

std::vector<uint8_t> raw(std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); }

XbeImage parsed(std::vector<uint8_t> bytes) {
  XbeImage x;
  std::string error;
  EXPECT_TRUE(x.parse(std::move(bytes), "test.xbe", error)) << error;
  return x;
}

// Two sections back to back: A at 0x20000 (8 bytes stored of 16), B right
// after A's virtual end.
XbeImage two_sections() {
  XbeLayout plan;
  plan.sections.push_back({"A", 0x20000, 16, raw({1, 2, 3, 4, 5, 6, 0xFF, 0xFF})});
  plan.sections.push_back({"B", 0x20010, 0, raw({0x11, 0x22, 0x33, 0x44, 'h', 'i', 0, 'x'})});
  return parsed(fixtures::build_xbe(plan));
}

TEST(XbeImage, RefusesWhatIsNoXbe) {
  std::vector<uint8_t> ok = fixtures::build_xbe(XbeLayout{});
  std::vector<uint8_t> short_one(ok.begin(), ok.begin() + 511);
  std::vector<uint8_t> no_magic = ok;
  no_magic[0] = 'M';
  for (std::vector<uint8_t>* b : {&short_one, &no_magic}) {
    XbeImage x;
    std::string error;
    EXPECT_FALSE(x.parse(std::move(*b), "some.xbe", error));
    EXPECT_EQ(error, "some.xbe is not an XBE");
    EXPECT_TRUE(x.sections.empty());
    EXPECT_EQ(x.read_u32(0x10000), 0u);
  }
}

TEST(XbeImage, NoSectionsReadsZero) {
  const XbeImage x = parsed(fixtures::build_xbe(XbeLayout{}));
  EXPECT_TRUE(x.sections.empty());
  EXPECT_EQ(x.base_address, 0x10000u);
  for (uint32_t a : {0u, 0x10000u, 0x10104u, 0xFFFFFFFFu}) {
    EXPECT_EQ(x.read_u32(a), 0u);
    EXPECT_EQ(x.read_string(a), "");
  }
}

TEST(XbeImage, ReadsAtVirtualAddresses) {
  const XbeImage x = two_sections();
  ASSERT_EQ(x.sections.size(), 2u);
  EXPECT_EQ(x.sections[0].name, "A");
  EXPECT_EQ(x.sections[1].name, "B");
  EXPECT_EQ(x.sections[0].raw_size, 8u);
  EXPECT_EQ(x.read_u32(0x20000), 0x04030201u);
  EXPECT_EQ(x.read_u16(0x20001), 0x0302u);
  EXPECT_EQ(x.read_u8(0x20005), 6u);
  // The last two bytes past the stored data: zero high bytes.
  EXPECT_EQ(x.read_u32(0x20006), 0x0000FFFFu);
  // The zero-filled tail of A.
  EXPECT_EQ(x.read_u32(0x20008), 0u);
  // A's virtual end is B's first byte.
  EXPECT_EQ(x.read_u32(0x20010), 0x44332211u);
  EXPECT_EQ(x.read_u32(0x20018), 0u);  // past B's end: no section
  EXPECT_EQ(x.read_u32(0x1FFFF), 0u);

  uint8_t b[6];
  EXPECT_TRUE(x.read_bytes(0x2000C, b, sizeof b));  // taken from A alone
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), std::vector<uint8_t>(6, 0));
  EXPECT_TRUE(x.read_bytes(0x20004, b, sizeof b));
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), raw({5, 6, 0xFF, 0xFF, 0, 0}));
  std::memset(b, 7, sizeof b);
  EXPECT_FALSE(x.read_bytes(0x30000, b, sizeof b));
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), std::vector<uint8_t>(6, 0));

  EXPECT_EQ(x.read_u32(0x20006 - 2), 0xFFFF0605u);
  EXPECT_EQ(x.read_s32(0x20006 - 2), static_cast<int32_t>(0xFFFF0605u));
  EXPECT_EQ(x.read_string(0x20014), "hi");
  EXPECT_EQ(x.read_string(0x20017), "x");  // ends with the data
}

TEST(XbeImage, SignedUnsignedAndFloat) {
  XbeLayout plan;
  plan.sections.push_back({"S", 0x40000, 0, raw({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F})});
  const XbeImage x = parsed(fixtures::build_xbe(plan));
  EXPECT_EQ(x.read_s32(0x40000), -1);
  EXPECT_EQ(x.read_u32(0x40000), 4294967295u);
  EXPECT_EQ(x.read_f32(0x40004), 1.0f);
  EXPECT_EQ(x.read_f32(0x50000), 0.0f);
}

// A string runs on into the next section and stops after 4096 characters.
TEST(XbeImage, StringsCrossSectionsAndStop) {
  XbeLayout plan;
  plan.sections.push_back({"A", 0x20000, 0, std::vector<uint8_t>(3000, 'a')});
  plan.sections.push_back({"B", 0x20000 + 3000, 0, std::vector<uint8_t>(3000, 'b')});
  const XbeImage x = parsed(fixtures::build_xbe(plan));
  const std::string s = x.read_string(0x20000);
  EXPECT_EQ(s.size(), 4096u);
  EXPECT_EQ(s, std::string(3000, 'a') + std::string(1096, 'b'));
  EXPECT_EQ(x.read_string(0x20000 + 5000), std::string(1000, 'b'));
}

// A stored run ends where the section's stored data or range ends, or where
// a section earlier in the header order begins; inside it the bytes are the
// reads' own.
TEST(XbeImage, StoredRuns) {
  XbeLayout plan;
  plan.sections.push_back({"E", 0x30008, 0, raw({0xE0, 0xE1, 0xE2, 0xE3})});
  plan.sections.push_back({"L", 0x30000, 0, std::vector<uint8_t>(16, 0x55)});
  plan.sections.push_back({"A", 0x20000, 16, raw({1, 2, 3, 4, 5, 6, 0xFF, 0xFF})});
  const XbeImage x = parsed(fixtures::build_xbe(plan));
  struct Case {
    uint32_t address;
    size_t length;  // 0: no run
  } cases[] = {{0x20002, 6}, {0x20008, 0}, {0x30000, 8}, {0x30009, 3}, {0x3000C, 4}, {0x40000, 0}};
  for (const Case& c : cases) {
    size_t length = 99;
    const uint8_t* p = x.stored_run(c.address, length);
    EXPECT_EQ(length, c.length) << std::hex << c.address;
    EXPECT_EQ(p == nullptr, c.length == 0) << std::hex << c.address;
    for (size_t k = 0; k < length; ++k) EXPECT_EQ(p[k], x.read_u8(c.address + static_cast<uint32_t>(k)));
  }
}

// A section whose end wraps past 2^32 holds nothing.
TEST(XbeImage, WrappingSectionHoldsNothing) {
  XbeLayout plan;
  plan.sections.push_back({"W", 0xFFFFFF00u, 0x200, raw({9, 9, 9, 9})});
  const XbeImage x = parsed(fixtures::build_xbe(plan));
  EXPECT_EQ(x.read_u32(0xFFFFFF00u), 0u);
  EXPECT_EQ(x.read_u32(0x10u), 0u);
}

// Raw data past the file's end reads as zeros; a raw offset past it too.
TEST(XbeImage, RawDataPastTheFile) {
  XbeLayout plan;
  plan.sections.push_back({"S", 0x40000, 0, raw({1, 2, 3, 4})});
  std::vector<uint8_t> b = fixtures::build_xbe(plan);
  const size_t h = fixtures::XBE_HEADERS_FILE_OFFSET;
  fixtures::put_u32(b, h + 16, 0x100000);  // raw size far past the end
  XbeImage x = parsed(b);
  EXPECT_EQ(x.read_u32(0x40000), 0x04030201u);
  EXPECT_EQ(x.read_u32(0x40004), 0u);
  fixtures::put_u32(b, h + 12, 0xFFFFFFF0u);  // raw offset past the end
  x = parsed(b);
  EXPECT_EQ(x.read_u32(0x40000), 0u);
  EXPECT_EQ(x.read_string(0x40000), "");
}

// A 600-byte file claiming 0xFFFFFFFF sections keeps only the headers in
// the file, at once; its reads are those of the sections it has.
TEST(XbeImage, SectionCountPastTheFile) {
  std::vector<uint8_t> b(600, 0);
  std::memcpy(b.data(), "XBEH", 4);
  fixtures::put_u32(b, 0x104, 0x10000);
  fixtures::put_u32(b, 0x11C, 0xFFFFFFFFu);
  fixtures::put_u32(b, 0x120, 0x10000 + 0x180);
  // Header 0: a section at 0x90000 of 8 bytes, raw at 0x200.
  fixtures::put_u32(b, 0x180 + 4, 0x90000);
  fixtures::put_u32(b, 0x180 + 8, 8);
  fixtures::put_u32(b, 0x180 + 12, 0x200);
  fixtures::put_u32(b, 0x180 + 16, 8);
  fixtures::put_u32(b, 0x200, 0xCAFEF00Du);
  const auto start = std::chrono::steady_clock::now();
  const XbeImage x = parsed(b);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_LE(x.sections.size(), (600 - 0x180 + 55) / 56);
  EXPECT_EQ(x.read_u32(0x90000), 0xCAFEF00Du);
  EXPECT_EQ(x.read_u32(0), 0u);

  // Headers before the base wrap to an offset past the file: none kept.
  fixtures::put_u32(b, 0x120, 0x100);
  EXPECT_TRUE(parsed(b).sections.empty());
}

// Every header may name the same long run of bytes; names stay short.
TEST(XbeImage, SectionNamesAreCut) {
  std::vector<uint8_t> b(1 << 20, 'n');
  std::memcpy(b.data(), "XBEH", 4);
  fixtures::put_u32(b, 0x104, 0x10000);
  fixtures::put_u32(b, 0x11C, 0xFFFFFFFFu);
  fixtures::put_u32(b, 0x120, 0x10000 + 0x200);
  for (size_t h = 0x200; h + 56 <= b.size(); h += 56) {
    for (uint32_t k = 4; k < 20; k += 4) fixtures::put_u32(b, h + k, 0);
    fixtures::put_u32(b, h + 20, 0x10000 + 0x10);  // all named by the same bytes
  }
  const XbeImage x = parsed(b);
  ASSERT_GT(x.sections.size(), 18000u);
  EXPECT_EQ(x.sections[0].name.size(), XBE_MAX_SECTION_NAME);
}

TEST(XbeImage, LoadsFiles) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string path = dir + "/xbe_load_test.xbe";
  XbeLayout plan;
  plan.sections.push_back({"S", 0x40000, 0, raw({1, 2, 3, 4})});
  fixtures::put_bytes(path, 0, fixtures::build_xbe(plan));
  XbeImage x;
  std::string error;
  ASSERT_TRUE(xbe_load(x, path, error)) << error;
  EXPECT_EQ(x.read_u32(0x40000), 0x04030201u);

  EXPECT_FALSE(xbe_load(x, dir + "/no_such.xbe", error));
  EXPECT_EQ(error, "can't open the XBE " + dir + "/no_such.xbe");
  // A folder opens for reading but gives no bytes (its size may read as huge).
  EXPECT_FALSE(xbe_load(x, dir, error));
  EXPECT_EQ(error, "can't open the XBE " + dir);
  fixtures::put_bytes(dir + "/tiny.xbe", 0, raw({'X', 'B', 'E', 'H'}));
  EXPECT_FALSE(xbe_load(x, dir + "/tiny.xbe", error));
  EXPECT_EQ(error, dir + "/tiny.xbe is not an XBE");
}

// The reads of a straightforward model of the sections: the first in
// header order whose range holds the address (one that reaches or passes
// 2^32 holds nothing), its bytes those the file stores, zeros past them.
struct ModelImage {
  struct Section {
    uint64_t start, end, raw, stored;
  };
  std::vector<Section> sections;
  const std::vector<uint8_t>* file;

  explicit ModelImage(const XbeImage& x) : file(&x.bytes) {
    for (const XbeSection& s : x.sections) {
      const uint64_t size = x.bytes.size(), raw = s.raw_offset;
      const uint64_t stored = raw < size ? std::min<uint64_t>(s.raw_size, size - raw) : 0;
      sections.push_back({s.virtual_address, uint64_t{s.virtual_address} + s.virtual_size, raw, stored});
    }
  }
  const Section* holder(uint32_t a) const {
    for (const Section& s : sections)
      if (s.end < (uint64_t{1} << 32) && s.start <= a && a < s.end) return &s;
    return nullptr;
  }
  // n bytes read at a, little-endian, all from a's section.
  uint32_t read(uint32_t a, int n) const {
    const Section* s = holder(a);
    uint32_t v = 0;
    for (int k = 0; s != nullptr && k < n; ++k) {
      const uint64_t d = a - s->start + k;
      if (d < s->stored) v |= uint32_t{(*file)[s->raw + d]} << (8 * k);
    }
    return v;
  }
  // The stored bytes from a on that a's section keeps winning.
  size_t run(uint32_t a) const {
    const Section* s = holder(a);
    size_t n = 0;
    for (uint64_t b = a;
         s != nullptr && b < (uint64_t{1} << 32) && b - s->start < s->stored && holder(static_cast<uint32_t>(b)) == s;
         ++b)
      ++n;
    return n;
  }
};

// Every read against the model over layouts whose pages are wholly one
// section's, mixed, cut short or beyond the lookup's pages, at every
// boundary and, where the layout is small, at every address around it.
TEST(XbeImage, ReadsMatchTheFirstSectionHolding) {
  auto bytes = [](size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>(k * 7 + seed + (k >> 8));
    return b;
  };
  struct Layout {
    const char* what;
    std::vector<fixtures::XbeSectionLayout> sections;
    size_t cut = 0;  // bytes taken off the file's end
  };
  std::vector<Layout> layouts = {
      {"a later section partly and one wholly under an earlier",
       {{"A", 0x20000, 0, bytes(0x3000, 1)},
        {"B", 0x21800, 0, bytes(0x3000, 2)},
        {"C", 0x20400, 0, bytes(0x200, 3)},
        {"E", 0x20100, 0, {}}}},
      {"unaligned sections sharing pages, a zero tail, a gap, more stored than held",
       {{"A", 0x30010, 0, bytes(0x7F0, 4)},
        {"B", 0x30800, 0x3800, bytes(0x2235, 5)},
        {"C", 0x34003, 0, bytes(0x10, 6)},
        {"D", 0x36000, 0x100F, bytes(0x1100, 7)},  // a page's last byte short
        {"E", 0x3700F, 0, bytes(0x20, 16)},
        {"F", 0x38011, 0, bytes(0x2000, 17)},  // a page's first byte short, held by G
        {"G", 0x38000, 0, bytes(0x100, 18)}}},
      {"the last section's data cut by the file's end",
       {{"A", 0x40000, 0, bytes(0x1000, 8)}, {"B", 0x41000, 0x2000, bytes(0x1800, 9)}},
       0x7FE},
      {"at the top: a wrapping section, one ending at 2^32, one just below",
       {{"W", 0xFFFFF000u, 0x2000, bytes(0x1000, 10)},
        {"T", 0xFFFFE000u, 0x2000, bytes(0x2000, 11)},
        {"U", 0xFFFFC800u, 0x17FF, bytes(0x17FF, 12)},
        {"V", 0xFFFFF000u, 0xFFF, bytes(0xFFF, 13)}}},
      {"sections too far apart for pages",
       {{"A", 0x10000, 0, bytes(0x100, 14)}, {"B", 0x8010000, 0, bytes(0x100, 15)}}},
  };
  Layout many{"20 sections, every third under the one before", {}};
  for (uint32_t i = 0; i < 20; ++i) {
    const uint32_t at = 0x50000 + 0x1100 * i - (i % 3 == 2 ? 0x180 : 0);
    many.sections.push_back({"S", at, 0, bytes(0x1100, static_cast<uint8_t>(i))});
  }
  layouts.push_back(many);
  Layout crowd{"more sections than the pages name", {}};
  for (uint32_t i = 0; i < 260; ++i)
    crowd.sections.push_back({"S", 0x60000 + 4 * i, 0, bytes(6, static_cast<uint8_t>(i))});
  layouts.push_back(crowd);

  XbeImage x;
  for (const Layout& layout : layouts) {
    XbeLayout plan;
    plan.sections = layout.sections;
    std::vector<uint8_t> b = fixtures::build_xbe(plan);
    b.resize(b.size() - layout.cut);
    std::string error;
    ASSERT_TRUE(x.parse(std::move(b), "test.xbe", error)) << error;
    const ModelImage model(x);
    std::vector<uint32_t> points;
    uint64_t low = UINT64_MAX, high = 0;
    for (const ModelImage::Section& s : model.sections) {
      for (uint64_t edge : {s.start, s.end, s.start + s.stored, s.start + 0x1000, s.end - 0x1000})
        for (int64_t k = -4; k <= 4; ++k) points.push_back(static_cast<uint32_t>(edge + k));
      if (s.start < s.end && s.end < (uint64_t{1} << 32)) {
        low = std::min(low, s.start);
        high = std::max(high, s.end);
      }
    }
    // Over a small layout every address, with the runs summed from the top
    // down: a run is one byte longer than the next address's in its section.
    uint64_t from = 0;
    std::vector<size_t> runs;
    if (high - low <= 0x40000) {
      from = low - 8;
      runs.resize(high + 8 - from);
      for (size_t i = runs.size(); i-- > 0;) {
        const auto a = static_cast<uint32_t>(from + i);
        const ModelImage::Section* s = model.holder(a);
        const bool stored = s != nullptr && a - s->start < s->stored;
        const bool next = i + 1 < runs.size() && model.holder(a + 1) == s;
        runs[i] = stored ? 1 + (next ? runs[i + 1] : 0) : 0;
        points.push_back(a);
      }
    }
    for (uint32_t a : points) {
      auto at = [&] { return testing::Message() << layout.what << " at 0x" << std::hex << a; };
      ASSERT_EQ(x.read_u32(a), model.read(a, 4)) << at();
      ASSERT_EQ(x.read_u16(a), model.read(a, 2)) << at();
      ASSERT_EQ(x.read_u8(a), model.read(a, 1)) << at();
      size_t length = 0;
      const uint8_t* p = x.stored_run(a, length);
      ASSERT_EQ(length, a >= from && a - from < runs.size() ? runs[a - from] : model.run(a)) << at();
      if (length != 0) {
        ASSERT_EQ(*p, model.read(a, 1)) << at();
      }
    }
  }

  // A failed parse keeps nothing of the lookup before.
  XbeLayout plan;
  plan.sections = layouts[0].sections;
  std::string error;
  ASSERT_TRUE(x.parse(fixtures::build_xbe(plan), "test.xbe", error)) << error;
  ASSERT_NE(x.read_u32(0x20000), 0u);
  EXPECT_FALSE(x.parse(raw({'X', 'B', 'E', 'H'}), "test.xbe", error));
  EXPECT_EQ(x.read_u32(0x20000), 0u);
  EXPECT_EQ(x.read_u8(0x20000), 0u);
}

// The FNV authors' published vectors.
TEST(ReleaseDigest, FnvVectors) {
  const std::pair<const char*, uint64_t> cases[] = {
      {"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
  for (const auto& [text, digest] : cases)
    EXPECT_EQ(release_fnv1a(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), digest) << text;
}

}  // namespace xbe_image_test
