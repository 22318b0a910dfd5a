/*
 * Takes packs through their whole life: a builder gathers sources and entries and writes a file,
 * which is then loaded, searched, compared with its sources and checked against its digest.
 * Expected bytes are spelled out by offset, so a change of layout fails here as surely as a change
 * of behaviour. The file tests work inside the fixture's folder `dir`, and the freshness tests
 * depend on order: write a source, set its time, write the pack, then alter the source and
 * refresh. Other tests damage valid packs or give a cursor too few bytes, and expect refusal,
 * empty results or zeros.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "tests/packs/pack_test_util.h"

namespace {

// These hashes end up in source stamps on disk, so the exact values matter. A changed function
// would make packs written earlier disagree with sources whose bytes never changed.
TEST(PackHash, KnownValues) {
  EXPECT_EQ(pack_hash64("abc", 3), 0x56c5dab46734686aull);
  EXPECT_EQ(pack_hash64("", 0), 0x7acdbb98b1344213ull);
  // Whole words and a tail both count.
  const char* text = "0123456789abcdefXYZ";
  EXPECT_NE(pack_hash64(text, 19), pack_hash64(text, 18));
  EXPECT_NE(pack_hash64(text, 16), pack_hash64(text, 8));
}

// An interned text is known by its byte offset in the table. The empty string takes offset 0, "ab"
// with its terminator fills 1 to 3, so "c" lands at 4, and the repeated "ab" adds no bytes, which
// leaves six in all.
TEST(PackStringTable, InternsOncePerText) {
  PackStringTable t;
  EXPECT_EQ(t.intern(""), 0u);
  EXPECT_EQ(t.intern("ab"), 1u);
  EXPECT_EQ(t.intern("c"), 4u);
  EXPECT_EQ(t.intern("ab"), 1u);
  EXPECT_EQ(t.bytes, std::string("\0ab\0c\0", 6));
}

using PackFileTest = PackTest;

// Even an empty pack has a one-byte string table holding "". The 64-byte header plus that byte is
// 65, padded to the next multiple of 16, hence 80.
TEST_F(PackFileTest, EmptyBuilderWritesEightyBytes) {
  PackBuilder b;
  uint64_t size = 0;
  std::string error;
  ASSERT_TRUE(b.write(file("e.pack"), dir, 0x0102030405060708ull, size, error)) << error;
  EXPECT_EQ(size, 80u);
  // Numbers are little-endian, so the plan hash reads backwards from 8 to 1. Three offsets are 64
  // because the entry and stamp tables have no length: entries, stamps and strings start at the
  // same place.
  const std::vector<uint8_t> want = {
      'K', 'G', 'P', 'K', 8, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0,  //
      64,  0,   0,   0,   0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0,  //
      64,  0,   0,   0,   0, 0, 0, 0, 1,  0, 0, 0, 0, 0, 0, 0,  //
      80,  0,   0,   0,   0, 0, 0, 0, 8,  7, 6, 5, 4, 3, 2, 1,  //
      0,   0,   0,   0,   0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0,  //
  };
  EXPECT_EQ(read_bytes(file("e.pack")), want);
  // The pack is written under a .tmp name and then renamed, so a successful write must leave no
  // temporary behind.
  EXPECT_FALSE(std::filesystem::exists(file("e.pack.tmp")));

  PackFile pack;
  ASSERT_TRUE(load_pack_file(file("e.pack"), pack, error)) << error;
  EXPECT_EQ(pack.name, "e");
  EXPECT_EQ(pack.header.plan_hash, 0x0102030405060708ull);
  EXPECT_TRUE(pack.entries.empty());
  EXPECT_EQ(find_pack_entry(pack, 5, -1), nullptr);
  // With no stamps there is no source that could have changed, so the pack counts as fresh.
  EXPECT_TRUE(refresh_pack_stamps(pack, dir));
}

// Pins the layout with one of everything: header 0 to 64, a 48-byte entry to 112, a 32-byte stamp
// to 144, ten bytes of strings padded to 160, then five bytes of data padded to 176.
TEST_F(PackFileTest, OneEntryOneSourceIsTheGoldenFile) {
  write_file("t.sexp", "(x)");
  // The stamp stores the modification time, so it must be set by hand for the golden bytes to be
  // the same on every run.
  set_time("t.sexp", 1700000000);
  PackBuilder b;
  b.sources = {"t.sexp"};
  b.add_entry(5, -1, "a", {'h', 'e', 'l', 'l', 'o'});
  uint64_t size = 0;
  std::string error;
  ASSERT_TRUE(b.write(file("g.pack"), dir, 0x1122334455667788ull, size, error)) << error;
  EXPECT_EQ(size, 176u);

  // Source paths enter the string table before entry names: "t.sexp" sits at 1 and takes seven
  // bytes with its terminator, which puts "a" at 8.
  std::vector<uint8_t> want = {
      // header
      'K', 'G', 'P', 'K', 8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,                    //
      64, 0, 0, 0, 0, 0, 0, 0, 112, 0, 0, 0, 0, 0, 0, 0,                         //
      144, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0,                         //
      176, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,  //
      // entry: kind 5, id -1, name 8, kind words 1 0 0 0, data at 160, 5 bytes
      5, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 8, 0, 0, 0, 1, 0, 0, 0,  //
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              //
      160, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0,            //
      // stamp: path 1, size 3, time 1700000000 s in ns, hash (below)
      1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,                          //
      0x00, 0x00, 0x2a, 0x36, 0xfe, 0x9c, 0x97, 0x17, 0, 0, 0, 0, 0, 0, 0, 0,  //
      // strings: "", "t.sexp", "a", padding
      0, 't', '.', 's', 'e', 'x', 'p', 0, 'a', 0, 0, 0, 0, 0, 0, 0,  //
      'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      //
  };
  // The hash is the last field of the stamp: the stamp table starts at 112 and the hash is 24
  // bytes in, so it goes to 136.
  put<uint64_t>(want, 136, pack_hash64("(x)", 3));
  EXPECT_EQ(read_bytes(file("g.pack")), want);

  PackFile pack;
  ASSERT_TRUE(load_pack_file(file("g.pack"), pack, error)) << error;
  ASSERT_EQ(pack.entries.size(), 1u);
  ASSERT_EQ(pack.stamps.size(), 1u);
  EXPECT_EQ(pack.string_at(pack.stamps[0].path), "t.sexp");
  const PackEntry* e = pack.find_named(5, "a");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::memcmp(pack.entry_data(*e), "hello", 5), 0);
  // An offset equal to the table's size is already outside and gives an empty string. Offset 7 is
  // inside, but falls on the terminator of "t.sexp", so it is empty too.
  EXPECT_EQ(pack.string_at(static_cast<uint32_t>(pack.string_size)), "");
  EXPECT_EQ(pack.string_at(7), "");
  EXPECT_TRUE(refresh_pack_stamps(pack, dir));
}

TEST_F(PackFileTest, SourcesSortedAndUniqueNamesShared) {
  write_file("b", "1");
  write_file("a", "22");
  write_file("a.x", "333");
  PackBuilder b;
  // Given out of order and with "b" twice, the sources must come out sorted with one stamp apiece,
  // so the file does not depend on the order in which they were collected. Entries, in contrast,
  // keep the order they were added in.
  b.sources = {"b", "a.x", "a", "b"};
  b.add_entry(5, -1, "n", {});
  b.add_entry(1, -1, "n", {1});
  b.add_entry(2, 7, "", {2});
  PackFile pack;
  write_and_load(b, "s", pack);
  ASSERT_EQ(pack.stamps.size(), 3u);
  EXPECT_EQ(pack.string_at(pack.stamps[0].path), "a");
  EXPECT_EQ(pack.string_at(pack.stamps[1].path), "a.x");
  EXPECT_EQ(pack.string_at(pack.stamps[2].path), "b");
  EXPECT_EQ(pack.stamps[1].size, 3u);
  EXPECT_EQ(pack.stamps[1].hash, pack_hash64("333", 3));
  ASSERT_EQ(pack.entries.size(), 3u);
  EXPECT_EQ(pack.entries[0].name, pack.entries[1].name);
  EXPECT_EQ(pack.entries[2].name, 0u);
  for (const PackEntry& e : pack.entries) EXPECT_EQ(e.data_offset % 16, 0u);
  EXPECT_EQ(pack.entries[0].data_size, 0u);
  // The first entry has no data and takes no room, so the second starts at the same offset. One
  // byte of data is padded to 16, which gives the steps checked next and makes the file end on a
  // multiple of 16.
  EXPECT_EQ(pack.entries[1].data_offset, pack.entries[0].data_offset);
  EXPECT_EQ(pack.entries[2].data_offset, pack.entries[1].data_offset + 16);
  EXPECT_EQ(pack.size, pack.entries[2].data_offset + 16);
}

TEST_F(PackFileTest, WriteFailures) {
  std::string error;
  // A marker value: no failed write below may touch the size, which is checked once at the end.
  uint64_t size = 99;
  PackBuilder b;
  b.sources = {"gone.sexp"};
  EXPECT_FALSE(b.write(file("x.pack"), dir, 0, size, error));
  EXPECT_EQ(error, "can't read " + dir + "/gone.sexp");
  EXPECT_FALSE(std::filesystem::exists(file("x.pack.tmp")));

  PackBuilder c;
  // This builder has no sources, so the first thing that can fail is creating the temporary file.
  // That is why the message names the .tmp path, while a failed rename names the final one.
  EXPECT_FALSE(c.write(file("no/such/x.pack"), dir, 0, size, error));
  EXPECT_EQ(error, "can't write " + file("no/such/x.pack") + ".tmp");

  // The rename fails onto a folder: the temporary file goes away and the
  // folder is left as it was.
  std::filesystem::create_directories(file("d.pack/keep"));
  EXPECT_FALSE(c.write(file("d.pack"), dir, 0, size, error));
  EXPECT_EQ(error, "can't write " + file("d.pack"));
  EXPECT_FALSE(std::filesystem::exists(file("d.pack.tmp")));
  EXPECT_TRUE(std::filesystem::exists(file("d.pack/keep")));
  EXPECT_EQ(size, 99u);
}

TEST_F(PackFileTest, LookupsByKindIdAndName) {
  PackBuilder b;
  b.add_entry(2, 7, "first", {1});
  b.add_entry(2, 7, "second", {2});
  b.add_entry(3, 7, "m", {3});
  b.add_entry(1, -1, "tex.png", {4});
  b.add_entry(5, -1, "tex.pn", {5});
  PackFile pack;
  write_and_load(b, "look", pack);
  // Two entries share kind 2 and id 7. The lookup returns the one added first; the second is still
  // reachable by its name.
  const PackEntry* e = find_pack_entry(pack, 2, 7);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(pack.entry_data(*e)[0], 1);
  EXPECT_EQ(find_pack_entry(pack, 3, 7)->kind, 3u);
  EXPECT_EQ(find_pack_entry(pack, 2, 8), nullptr);
  EXPECT_EQ(find_pack_entry(pack, 4, 7), nullptr);
  ASSERT_NE(pack.find_named(1, "tex.png"), nullptr);
  EXPECT_EQ(pack.entry_data(*pack.find_named(1, "tex.png"))[0], 4);
  EXPECT_EQ(pack.find_named(1, "tex.pn"), nullptr);  // same kind needed
  // Names must match over their full length: neither a longer name nor a mere prefix of "tex.png"
  // finds the entry.
  EXPECT_EQ(pack.find_named(1, "tex.png2"), nullptr);
  EXPECT_EQ(pack.find_named(1, "tex"), nullptr);
  EXPECT_EQ(pack.find_named(2, "second"), &pack.entries[1]);

  // Closing drops the contents but keeps the name, and lookups on a closed pack find nothing
  // instead of reading released bytes. Destroying clears the name and path as well.
  pack.close();
  EXPECT_EQ(pack.name, "look");
  EXPECT_EQ(find_pack_entry(pack, 2, 7), nullptr);
  EXPECT_EQ(pack.find_named(1, "tex.png"), nullptr);
  EXPECT_EQ(pack.string_at(0), "");
  pack.destroy();
  EXPECT_TRUE(pack.name.empty());
  EXPECT_TRUE(pack.path.empty());
}

// A valid pack with two entries, to damage byte by byte.
class DamagedPack : public PackTest {
 protected:
  // The pack built here is 256 bytes: entries at 64 and 112, one stamp at 160, strings at 192,
  // data at 208 and 224. The offsets patched in the tests below rest on this layout.
  void SetUp() override {
    PackTest::SetUp();
    write_file("s.sexp", "(s)");
    PackBuilder b;
    b.sources = {"s.sexp"};
    b.add_entry(5, -1, "one", {'a', 'b', 'c'});
    b.add_entry(2, 4, "two", std::vector<uint8_t>(20, 9));
    uint64_t size = 0;
    std::string error;
    ASSERT_TRUE(b.write(file("d.pack"), dir, 0, size, error)) << error;
    good = read_bytes(file("d.pack"));
  }
  // Writes the bytes over d.pack and returns the load's error, or "loaded" on success. A refused
  // pack must also hold no entries and no bytes. The checks are EXPECT because ASSERT can't be
  // used in a function that returns a value.
  std::string load_error(const std::vector<uint8_t>& bytes) {
    write_bytes(file("d.pack"), bytes);
    PackFile pack;
    std::string error;
    if (load_pack_file(file("d.pack"), pack, error)) return "loaded";
    EXPECT_TRUE(pack.entries.empty());
    EXPECT_EQ(pack.bytes, nullptr);
    return error;
  }
  std::vector<uint8_t> good;
};

TEST_F(DamagedPack, HeaderAndEntryChecks) {
  const std::string broken = "stale or broken pack " + file("d.pack");
  const std::string entry = "broken entry in " + file("d.pack");
  const uint64_t n = good.size();
  const uint64_t big = ~uint64_t{0} - 8;  // wraps when added to anything
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  // Each damaged case starts from a fresh copy of the good bytes, so one kind of damage never
  // hides another.
  auto with = [&](auto fn) {
    std::vector<uint8_t> b = good;
    fn(b);
    return b;
  };
  std::vector<Case> cases = {
      {"intact", good, "loaded"},
      {"empty file", {}, broken},
      {"63 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 63), broken},
      {"magic", with([](auto& b) { b[3] = 'X'; }), broken},
      {"version 7", with([](auto& b) { put<uint32_t>(b, 4, 7); }), broken},
      {"file size one more", with([&](auto& b) { put<uint64_t>(b, 48, n + 1); }), broken},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 16), broken},
      {"entry count past the end", with([](auto& b) { put<uint32_t>(b, 8, 0xffffffffu); }), broken},
      {"entry table offset wraps", with([&](auto& b) { put<uint64_t>(b, 16, big); }), broken},
      {"stamp count past the end", with([](auto& b) { put<uint32_t>(b, 12, 1000); }), broken},
      {"stamp table offset wraps", with([&](auto& b) { put<uint64_t>(b, 24, big); }), broken},
      {"string table empty", with([](auto& b) { put<uint64_t>(b, 40, 0); }), broken},
      {"string table past the end", with([&](auto& b) { put<uint64_t>(b, 40, n); }), broken},
      {"string table offset wraps", with([&](auto& b) { put<uint64_t>(b, 32, big); }), broken},
      {"data size past the end", with([&](auto& b) { put<uint64_t>(b, 64 + 48 + 40, n); }), entry},
      {"data offset past the end", with([&](auto& b) { put<uint64_t>(b, 64 + 32, n + 16); }), entry},
      {"data offset + size wraps", with([&](auto& b) {
         // The size is 2^64 - 9, so offset plus size wraps to 7, which looks well inside the file.
         // A bounds check that simply adds the two would accept this entry; the size has to be
         // compared with the room left after the offset.
         put<uint64_t>(b, 64 + 32, 16);
         put<uint64_t>(b, 64 + 40, big);
       }),
       entry},
      {"data ends exactly at the end",
       with([&](auto& b) { put<uint64_t>(b, 64 + 48 + 40, n - get<uint64_t>(b, 64 + 48 + 32)); }), "loaded"},
  };
  for (const Case& c : cases) EXPECT_EQ(load_error(c.bytes), c.error) << c.what;

  PackFile pack;
  std::string error;
  // A file that isn't there gets its own message, apart from the one for a stale or broken pack.
  EXPECT_FALSE(load_pack_file(file("missing.pack"), pack, error));
  EXPECT_EQ(error, "no pack " + file("missing.pack"));
}

// Loading into a pack already in use must not leave the old contents behind when the new file is
// refused, or lookups would go on answering from the earlier pack.
TEST_F(DamagedPack, LoadReplacesWhatThePackHeld) {
  PackFile pack;
  std::string error;
  ASSERT_TRUE(load_pack_file(file("d.pack"), pack, error));
  std::vector<uint8_t> bad = good;
  put<uint32_t>(bad, 4, 7);
  write_bytes(file("e.pack"), bad);
  EXPECT_FALSE(load_pack_file(file("e.pack"), pack, error));
  EXPECT_TRUE(pack.entries.empty());
  EXPECT_EQ(find_pack_entry(pack, 5, -1), nullptr);
}

TEST_F(DamagedPack, StringsStayInsideTheTable) {
  // The last string loses its terminator: it stops at the table's end.
  std::vector<uint8_t> b = good;
  // The table is 16 bytes with "two" at 12 to 14 and its terminator at 15. Declaring it one byte
  // shorter puts that terminator outside.
  uint64_t strings = get<uint64_t>(b, 32);
  uint64_t table = get<uint64_t>(b, 40);
  put<uint64_t>(b, 40, table - 1);
  write_bytes(file("d.pack"), b);
  PackFile pack;
  std::string error;
  ASSERT_TRUE(load_pack_file(file("d.pack"), pack, error)) << error;
  EXPECT_EQ(pack.string_at(pack.entries[1].name), "two");
  // Overwrites the "o" of "two", the last byte still inside the shortened table, to show that the
  // string includes it and ends there.
  b[strings + table - 2] = 'X';
  write_bytes(file("d.pack"), b);
  ASSERT_TRUE(load_pack_file(file("d.pack"), pack, error)) << error;
  EXPECT_EQ(pack.string_at(pack.entries[1].name), "twX");
  EXPECT_EQ(pack.string_at(0xffffffffu), "");
  EXPECT_EQ(pack.find_named(2, "twX"), &pack.entries[1]);
}

// A fixed-size read that doesn't fit returns zero, clears `ok` and moves to the end. The three
// bytes left are therefore not handed to the smaller read that follows, and strings and lists come
// back emptied of what they held before.
TEST(PackCursor, FixedReadsPastTheEnd) {
  const uint8_t three[3] = {1, 2, 3};
  PackCursor c(three, 3);
  EXPECT_EQ(c.read_u32(), 0u);
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(c.at_end());
  EXPECT_EQ(c.read_u8(), 0u);
  EXPECT_EQ(c.read_f32(), 0.0f);
  std::string s = "x";
  c.read_string(s);
  EXPECT_EQ(s, "");
  std::vector<int32_t> v = {1};
  c.read_list(v);
  EXPECT_TRUE(v.empty());
}

TEST(PackCursor, CountLargerThanTheBytesLeft) {
  std::vector<uint8_t> bytes(4 + 40, 0);
  put<uint32_t>(bytes, 0, 10);
  put<uint32_t>(bytes, 4, 0xdeadbeef);
  // The count asks for 10 values of 4 bytes, 40 in all, but the cursor is told of 39 after the
  // count. The list is refused whole, and unlike a failed fixed read the cursor stays just behind
  // the count.
  PackCursor c(bytes.data(), 4 + 39);
  std::vector<int32_t> list;
  c.read_list(list);
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.read_u32(), 0xdeadbeefu);  // right after the count

  // The exact fit passes; the bound is count x size, not the count alone.
  put<uint32_t>(bytes, 0, 10);
  PackCursor d(bytes.data(), 4 + 40);
  d.read_list(list);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(list.size(), 10u);

  // A string length of 0xffffffff with one byte left must be refused before anything is allocated
  // or copied; the "a" is then still there to read.
  std::vector<uint8_t> str = {0xff, 0xff, 0xff, 0xff, 'a'};
  PackCursor e(str.data(), str.size());
  std::string s;
  e.read_string(s);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(s, "");
  EXPECT_EQ(e.read_u8(), 'a');
}

// A short block is not filled in part: the five bytes available are not copied and all eight come
// out zero. Filling the buffer with 0x55 first proves that the zeros are really written.
TEST(PackCursor, BlockReadZeroFillsWhenShort) {
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  PackCursor c(five, 5);
  uint8_t out[8];
  std::memset(out, 0x55, sizeof out);
  c.read_block(out, 8);
  EXPECT_FALSE(c.ok);
  for (uint8_t v : out) EXPECT_EQ(v, 0);
}

using StampTest = PackTest;

TEST_F(StampTest, TimeChangeHashesAndPatchesTheStamp) {
  write_file("src/a.sexp", "(a 1)");
  write_file("src/b.sexp", "(b 2)");
  set_time("src/a.sexp", 1600000000);
  set_time("src/b.sexp", 1600000000);
  PackBuilder b;
  b.sources = {"src/b.sexp", "src/a.sexp"};
  PackFile pack;
  write_and_load(b, "st", pack);
  const std::vector<uint8_t> before = read_bytes(pack.path);

  // Same bytes, newer time: fresh, and the stamp's time is rewritten on disk.
  set_time("src/b.sexp", 1600000100);
  EXPECT_TRUE(refresh_pack_stamps(pack, dir));
  std::vector<uint8_t> after = read_bytes(pack.path);
  // Stamps are sorted by path, so src/b.sexp is the second one, 32 bytes into the table, and its
  // time is 16 bytes into the stamp. The whole file is compared below to show that nothing else
  // moved.
  const uint64_t stamp_b = pack.header.stamp_offset + 32;
  EXPECT_EQ(get<int64_t>(after, stamp_b + 16), int64_t{1600000100} * 1000000000);
  std::vector<uint8_t> expect = before;
  put<int64_t>(expect, stamp_b + 16, int64_t{1600000100} * 1000000000);
  EXPECT_EQ(after, expect);
  EXPECT_EQ(pack.stamps[1].time, int64_t{1600000000} * 1000000000);  // memory keeps the old time

  // Reloaded, the time matches, so the contents are not hashed again: a
  // same-size change under the same time goes unseen.
  std::string error;
  // The reload is needed because the patch went to disk while the pack in memory still held the
  // old time.
  ASSERT_TRUE(load_pack_file(pack.path, pack, error)) << error;
  write_file("src/b.sexp", "(b 3)");
  // Writing the file moves its time, so the time has to be set back after the write for the change
  // to go unseen.
  set_time("src/b.sexp", 1600000100);
  EXPECT_TRUE(refresh_pack_stamps(pack, dir));

  // The same change with a new time is hashed and found.
  set_time("src/b.sexp", 1600000200);
  EXPECT_FALSE(refresh_pack_stamps(pack, dir));
}

TEST_F(StampTest, SizeChangeOrMissingSourceIsStale) {
  write_file("a.sexp", "(a)");
  set_time("a.sexp", 1600000000);
  PackBuilder b;
  b.sources = {"a.sexp"};
  PackFile pack;
  write_and_load(b, "st", pack);
  const std::vector<uint8_t> before = read_bytes(pack.path);

  // One more byte under the same time: stale without a hash, nothing patched.
  write_file("a.sexp", "(a) ");
  set_time("a.sexp", 1600000000);
  EXPECT_FALSE(refresh_pack_stamps(pack, dir));
  // A new time does not rescue a wrong size: the source is still stale, and its stamp on disk must
  // not be patched to the new time.
  set_time("a.sexp", 1600000500);
  EXPECT_FALSE(refresh_pack_stamps(pack, dir));
  EXPECT_EQ(read_bytes(pack.path), before);

  std::filesystem::remove(file("a.sexp"));
  EXPECT_FALSE(refresh_pack_stamps(pack, dir));

  SourceStamp s;
  EXPECT_FALSE(stat_source_file(file("a.sexp"), s, false));
  // The explicit length keeps the bytes after the leading zero; both size and hash must count a
  // zero byte like any other.
  write_file("c.bin", std::string("\0\1\2", 3));
  ASSERT_TRUE(stat_source_file(file("c.bin"), s, false));
  EXPECT_EQ(s.size, 3u);
  EXPECT_EQ(s.hash, 0u);
  ASSERT_TRUE(stat_source_file(file("c.bin"), s, true));
  EXPECT_EQ(s.hash, pack_hash64("\0\1\2", 3));

  // The time to the nanosecond, before 1970 too, and no stamp for a folder.
  for (const int64_t ns : {int64_t{1600000000123456789}, int64_t{-1234567891}}) {
    // The second value is 1.234567891 s before 1970. Split into seconds and nanoseconds it is -2 s
    // plus 765432109 ns, so code that took the fraction as negative would get it wrong.
    const auto at = std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(ns));
    std::filesystem::last_write_time(file("c.bin"), std::chrono::file_clock::from_sys(at));
    ASSERT_TRUE(stat_source_file(file("c.bin"), s, false));
    EXPECT_EQ(s.time, ns);
  }
  std::filesystem::create_directory(file("d"));
  EXPECT_FALSE(stat_source_file(file("d"), s, false));
}

// The cook notes a source before reading it; an edit before the write (same
// size, new time) leaves that source's stamp stale, whatever the file does next.
TEST_F(StampTest, SourceMovedSinceItsReadIsStampedStale) {
  write_file("a.sexp", "(a 1)");
  write_file("b.sexp", "(b 1)");
  set_time("a.sexp", 1600000000);
  set_time("b.sexp", 1600000000);
  PackBuilder b;
  // Notes must be taken before the source is changed. At the write, the builder can compare the
  // note with the file as it is then, and a.sexp will have a different time.
  b.note_before_read(dir, "a.sexp");
  b.note_before_read(dir, "b.sexp");
  b.sources = {"a.sexp", "b.sexp"};
  write_file("a.sexp", "(a 2)");
  set_time("a.sexp", 1600000100);
  PackFile pack;
  write_and_load(b, "st", pack);
  EXPECT_FALSE(refresh_pack_stamps(pack, dir));
  // Nothing it does next makes it fresh: not another time, nor the old bytes back.
  set_time("a.sexp", 1600000200);
  EXPECT_FALSE(refresh_pack_stamps(pack, dir));
  // Size, bytes and time are now exactly what was noted, and the pack is still stale. So the stamp
  // can't simply hold the noted state: it has to match neither the old file nor the edited one.
  write_file("a.sexp", "(a 1)");
  set_time("a.sexp", 1600000000);
  EXPECT_FALSE(refresh_pack_stamps(pack, dir));

  // Unmoved sources keep their true stamps.
  PackBuilder again;
  again.note_before_read(dir, "b.sexp");
  again.sources = {"b.sexp"};
  write_and_load(again, "st2", pack);
  EXPECT_TRUE(refresh_pack_stamps(pack, dir));
}

// The digest beside a pack covers all its bytes but the stamp table, whose
// times move in place; any other damage shows.
TEST_F(StampTest, DigestSidecarLeavesOutOnlyTheStampTable) {
  write_file("t.sexp", "(x)");
  set_time("t.sexp", 1600000000);
  PackBuilder b;
  b.sources = {"t.sexp"};
  b.add_entry(5, -1, "a", {'h', 'e', 'l', 'l', 'o'});
  PackFile pack;
  write_and_load(b, "d", pack);
  const std::vector<uint8_t> bytes = read_bytes(pack.path);
  // Rebuilds the digest's input by hand: all bytes up to the stamp table, then all from the string
  // table on, joined without a gap. For this 176-byte pack that skips 112 to 144.
  std::vector<uint8_t> kept(bytes.begin(), bytes.begin() + static_cast<long>(pack.header.stamp_offset));
  kept.insert(kept.end(), bytes.begin() + static_cast<long>(pack.header.string_offset), bytes.end());
  // Sixteen hex digits, a newline and the terminator make 18. The zero padding matters, since a
  // sidecar with fewer digits is refused.
  char want[18];
  std::snprintf(want, sizeof want, "%016llx\n", static_cast<unsigned long long>(XXH3_64bits(kept.data(), kept.size())));
  const std::vector<uint8_t> sidecar = read_bytes(pack_digest_path(pack.path));
  EXPECT_EQ(std::string(sidecar.begin(), sidecar.end()), want);
  std::string error;
  EXPECT_TRUE(check_pack_digest(pack, error)) << error;

  // A stamp rewritten in place leaves the digest holding.
  set_time("t.sexp", 1600000100);
  ASSERT_TRUE(refresh_pack_stamps(pack, dir));
  // Reloading takes in the patched bytes, and the comparison with the earlier copy proves that the
  // stamp really changed before the digest is checked again.
  ASSERT_TRUE(load_pack_file(pack.path, pack, error)) << error;
  EXPECT_NE(read_bytes(pack.path), bytes);
  EXPECT_TRUE(check_pack_digest(pack, error)) << error;

  // One byte off in the header's plan hash, the entry table, the string
  // table or the payload; then a sidecar that is gone or not 16 hex digits.
  const std::vector<uint8_t> good = read_bytes(pack.path);
  // These offsets hit the plan hash, the entry's id, the "." in "t.sexp" and the first "l" of
  // "hello", which starts 16 bytes before the end.
  for (uint64_t at : {uint64_t{56}, uint64_t{64 + 4}, pack.header.string_offset + 2, pack.header.file_size - 14}) {
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x01;
    write_bytes(pack.path, bad);
    // Loading still succeeds, because it checks the structure and bounds and none of these flips
    // breaks them. Only the digest check tells that the contents differ.
    ASSERT_TRUE(load_pack_file(pack.path, pack, error)) << at << ": " << error;
    error.clear();
    EXPECT_FALSE(check_pack_digest(pack, error)) << at;
    EXPECT_EQ(error, "damaged pack " + pack.path) << at;
  }
  write_bytes(pack.path, good);
  ASSERT_TRUE(load_pack_file(pack.path, pack, error)) << error;
  // The "0x" and "-" forms are 16 characters long and would pass a lenient number parser, so every
  // character must be a hex digit; the third text is one digit short. A malformed sidecar is
  // reported like a missing one, not as damage to the pack.
  for (const char* text : {"", "0x12345678abcdef\n", "12345678abcdef0\n", "-2345678abcdef01\n"}) {
    write_file("d.pack.xxh3", text);
    EXPECT_FALSE(check_pack_digest(pack, error)) << text;
    EXPECT_EQ(error, "no digest for " + pack.path) << text;
  }
  std::filesystem::remove(pack_digest_path(pack.path));
  EXPECT_FALSE(check_pack_digest(pack, error));
  EXPECT_EQ(error, "no digest for " + pack.path);
}

TEST(PackPath, JoinsFolderAndName) { EXPECT_EQ(pack_path("cache", "core"), "cache/core.pack"); }

}  // namespace
