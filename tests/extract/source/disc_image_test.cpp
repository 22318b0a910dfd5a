// The disc reader on images and folders made here: probing (every refusal
// with its text), the walk's limits, reads by the console game's paths in
// any case, and listings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <unistd.h>

#include "tests/fixtures/disc_builder.h"
#include "tools/extract/source/disc_image.h"

namespace fs = std::filesystem;
using fixtures::DiscTree;
using fixtures::RawEntry;

namespace disc_image_test {

// A string literal passed here ends at its first zero byte, so data with zeros in it needs another
// way in.
std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Gives each test an empty folder, named after the process id so that test processes running side
// by side don't share one. The members are public because the free helpers and the probe table's
// lambdas reach them through a DiscTest reference.
class DiscTest : public testing::Test {
 public:
  void SetUp() override {
    dir = (fs::temp_directory_path() / ("disc_test_" + std::to_string(::getpid()))).string();
    // Clears what a run with the same process id may have left if it ended before TearDown.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return dir + "/" + name; }

  // A small tree as the console game's disc holds it.
  static DiscTree small_tree() {
    // The mixed case is deliberate test data: lookups elsewhere ask for these files in other
    // spellings. The tree makes six entries, as its three folders count too.
    DiscTree t;
    t.add_file("default.xbe", bytes_of("XBEH, not really"));
    t.add_file("Media/binLink/X.bin", bytes_of("the archive's bytes"));
    t.add_file("Media/systemdata/b.bmp", bytes_of("b"));
    return t;
  }

  // A crafted image: the descriptor at 0x10000 and the given root entries
  // at sector 33; further bytes placed by the caller.
  std::string crafted(const std::string& name, const std::vector<RawEntry>& root, uint32_t root_size = 0,
                      bool trailing_magic = true) {
    // Entries are packed one after another with no links added, so subtree offsets are the
    // caller's to set. A root_size of 0 means the real byte count; another value lets the
    // descriptor claim more than is there.
    std::vector<uint8_t> dir_bytes;
    for (const RawEntry& e : root) {
      std::vector<uint8_t> b = fixtures::raw_entry(e);
      dir_bytes.insert(dir_bytes.end(), b.begin(), b.end());
    }
    const std::string p = at(name);
    fixtures::put_bytes(
        p, 0x10000,
        fixtures::volume_descriptor(33, root_size ? root_size : uint32_t(dir_bytes.size()), trailing_magic));
    fixtures::put_bytes(p, 33 * 2048, dir_bytes);
    // Pads the image to at least 40 sectors, 81920 bytes, without shortening a longer one. Sector
    // 39 is then the last, which the cases with data past the image rely on.
    fixtures::set_file_size(p, std::max<uint64_t>(fs::file_size(p), 40 * 2048));
    return p;
  }

  std::string dir;
};

struct ProbeCase {
  // Called when its case is reached, not while the table is built, so a source is made just before
  // it is probed.
  const char* name;
  // Makes the source in the test's folder; returns its path.
  std::function<std::string(DiscTest&)> make;
  SourceFailure kind;
  const char* message;  // after the path ("" for a success)
};

// Puts one file below a chain of folders: depth 2 gives d1/d2/f. The probe takes 32 folders and
// refuses 33.
std::string nested_image(DiscTest& t, const std::string& name, int depth) {
  std::string path;
  for (int i = 1; i <= depth; ++i) path += "d" + std::to_string(i) + "/";
  DiscTree tree;
  tree.add_file(path + "f", bytes_of("deep"));
  fixtures::write_xiso(tree, t.at(name));
  return t.at(name);
}

// Packs a small file with a real archiver, so zip and 7z must be installed where the tests run.
// The 7z archive is named game.iso, which shows that archives are known by content and not by
// extension.
std::string archive_made_by(DiscTest& t, const std::string& command, const std::string& name) {
  const std::string payload = t.at("payload.txt");
  fixtures::put_bytes(payload, 0, bytes_of("something to pack"));
  const std::string out = t.at(name);
  EXPECT_EQ(std::system((command + " " + out + " " + payload + " >/dev/null 2>&1").c_str()), 0) << command;
  return out;
}

TEST_F(DiscTest, ProbeTable) {
  // Most refusals share a kind and a text, so each source should have one thing wrong with it; a
  // second fault could hide that the first is no longer noticed.
  const std::vector<ProbeCase> cases = {
      {"missing", [](DiscTest& t) { return t.at("nothing.iso"); }, SourceFailure::unreadable, ""},
      {"zip", [](DiscTest& t) { return archive_made_by(t, "zip -q", "game.zip"); }, SourceFailure::archive,
       " is a compressed archive; unpack it first"},
      {"7z", [](DiscTest& t) { return archive_made_by(t, "7z a -t7z", "game.iso"); }, SourceFailure::archive,
       " is a compressed archive; unpack it first"},
      {"rar signature",
       [](DiscTest& t) {
         // These six bytes are the start that the RAR 4 and RAR 5 signatures have in common.
         fixtures::put_bytes(t.at("game.rar"), 0, bytes_of("Rar!\x1a\x07"));
         return t.at("game.rar");
       },
       SourceFailure::archive, " is a compressed archive; unpack it first"},
      {"100 MiB, no volume",
       [](DiscTest& t) {
         // Three sizes without a volume follow. The text adds that the image may be cut short for
         // 300 MiB, but not for 100 MiB or 4 GiB.
         fixtures::set_file_size(t.at("a.iso"), 100ull << 20);
         return t.at("a.iso");
       },
       SourceFailure::not_a_disc, " is not an Xbox disc image (no XDVDFS volume)"},
      {"300 MiB, no volume",
       [](DiscTest& t) {
         fixtures::set_file_size(t.at("b.iso"), 300ull << 20);
         return t.at("b.iso");
       },
       SourceFailure::not_a_disc, " is not an Xbox disc image (no XDVDFS volume), or it is cut short"},
      {"4 GiB, no volume",
       [](DiscTest& t) {
         fixtures::set_file_size(t.at("c.iso"), 4ull << 30);
         return t.at("c.iso");
       },
       SourceFailure::not_a_disc, " is not an Xbox disc image (no XDVDFS volume)"},
      {"cut inside the last partition's descriptor",
       [](DiscTest& t) {
         const std::string p = t.at("cut.iso");
         fixtures::write_xiso(small_tree(), p, 0x18300000);
         // The descriptor fills the sector from 0x10000 to 0x107FF of the partition, so it needs
         // 0x10800 bytes; this size leaves it one byte short.
         fixtures::set_file_size(p, 0x18300000 + 0x107FF);
         return p;
       },
       SourceFailure::not_a_disc, " is not an Xbox disc image (no XDVDFS volume)"},
      {"no trailing magic",
       [](DiscTest& t) {
         // The entry itself is good: the 64 MiB directory test uses the same one and passes.
         // What's wrong is the missing magic at the descriptor's end.
         return t.crafted("t.iso", {{0, 0, 0, 0, 0, "f"}}, 0, false);
       },
       SourceFailure::damaged, ": the disc image's file table is broken or the image is cut short"},
      {"root of padding only",
       [](DiscTest& t) {
         // Both subtree offsets at 0xFFFF mark padding, so this root has bytes but no entry.
         return t.crafted("p.iso", {{0xFFFF, 0xFFFF, 0, 0, 0, "f"}});
       },
       SourceFailure::damaged, ": the disc image's file table is broken or the image is cut short"},
      {"empty root", [](DiscTest& t) { return t.crafted("e.iso", {}, 0); }, SourceFailure::damaged,
       ": the disc image's file table is broken or the image is cut short"},
      {"name .",
       [](DiscTest& t) {
         // This and the next three cases differ from a good entry in the name alone: a dot, two
         // dots, a slash inside, and no name at all.
         return t.crafted("n1.iso", {{0, 0, 0, 0, 0, "."}});
       },
       SourceFailure::damaged, ": the disc image's file table is broken or the image is cut short"},
      {"name ..",
       [](DiscTest& t) {
         return t.crafted("n2.iso", {{0, 0, 0, 0, 0, ".."}});
       },
       SourceFailure::damaged, ": the disc image's file table is broken or the image is cut short"},
      {"name a/b",
       [](DiscTest& t) {
         return t.crafted("n3.iso", {{0, 0, 0, 0, 0, "a/b"}});
       },
       SourceFailure::damaged, ": the disc image's file table is broken or the image is cut short"},
      {"name of length 0",
       [](DiscTest& t) {
         return t.crafted("n4.iso", {{0, 0, 0, 0, 0, ""}});
       },
       SourceFailure::damaged, ": the disc image's file table is broken or the image is cut short"},
      {"subtree past the directory",
       [](DiscTest& t) {
         // Subtree offsets count 4-byte units, so 200 points to byte 800, far beyond a root of one
         // short entry.
         return t.crafted("s.iso", {{0, 200, 0, 0, 0, "f"}});
       },
       SourceFailure::damaged, ": the disc image's file table is broken or the image is cut short"},
      {"file data past the image",
       [](DiscTest& t) {
         // Sector 39 starts at byte 79872; 4096 more bytes end at 83968, past the image's 81920.
         // The next case uses the same range for a directory.
         return t.crafted("d.iso", {{0, 0, 39, 4096, 0, "f"}});
       },
       SourceFailure::damaged, ": the disc image's file table is broken or the image is cut short"},
      {"directory past the image",
       [](DiscTest& t) {
         return t.crafted("dd.iso", {{0, 0, 39, 4096, fixtures::XDVDFS_DIRECTORY, "d"}});
       },
       SourceFailure::damaged, ": the disc image's file table is broken or the image is cut short"},
      {"depth 32", [](DiscTest& t) { return nested_image(t, "deep32.iso", 32); }, SourceFailure::none, ""},
      {"depth 33", [](DiscTest& t) { return nested_image(t, "deep33.iso", 33); }, SourceFailure::damaged,
       ": the disc image's file table is broken or the image is cut short"},
      {"a folder without Media",
       [](DiscTest& t) {
         fs::create_directories(t.at("other/Stuff"));
         return t.at("other");
       },
       SourceFailure::not_a_disc, " has no Media folder: it isn't an extracted Xbox disc"},
      {"a Media folder whose parent has no binlink",
       [](DiscTest& t) {
         // Here the chosen path is the Media folder itself, with a slash at its end. The error
         // repeats the path as it was given, not the parent's.
         fs::create_directories(t.at("lone/MEDIA/sounds"));
         return t.at("lone/MEDIA/");
       },
       SourceFailure::not_a_disc, " has no Media folder: it isn't an extracted Xbox disc"},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make(*this);
    DiscImage disc;
    // Starts from a kind that no case expects, so a probe that forgets to set it fails the
    // comparison, on success as well.
    SourceFailure kind = SourceFailure::other_game;
    std::string error;
    const bool ok = disc_probe(disc, path, kind, error);
    EXPECT_EQ(ok, c.kind == SourceFailure::none);
    EXPECT_EQ(kind, c.kind);
    if (c.kind == SourceFailure::unreadable) {
      // This text puts the path last; the others start with it.
      EXPECT_EQ(error, "nothing at " + path);
    } else if (!ok) {
      EXPECT_EQ(error, path + c.message);
    }
  }
}

TEST_F(DiscTest, EmptyPathIsNothing) {
  DiscImage disc;
  SourceFailure kind;
  std::string error;
  EXPECT_FALSE(disc_probe(disc, "", kind, error));
  EXPECT_EQ(kind, SourceFailure::unreadable);
  EXPECT_EQ(error, "nothing at (no path)");
}

TEST_F(DiscTest, FindsThePartitionAtEveryOffset) {
  // Offset 0 is a plain XISO, and the other three are where the game partition may start in a full
  // disc image, which disc_describe calls a Redump image.
  for (uint64_t offset : {0ull, 0x18300000ull, 0xFD90000ull, 0x2080000ull}) {
    SCOPED_TRACE(offset);
    const std::string p = at("part.iso");
    ASSERT_TRUE(fixtures::write_xiso(small_tree(), p, offset));
    DiscImage disc;
    SourceFailure kind;
    std::string error;
    ASSERT_TRUE(disc_probe(disc, p, kind, error)) << error;
    EXPECT_EQ(kind, SourceFailure::none);
    EXPECT_TRUE(disc.is_image);
    EXPECT_EQ(disc.partition_offset, offset);
    EXPECT_EQ(disc.image_size, fs::file_size(p));
    // default.xbe, MEDIA, MEDIA/BINLINK, its file, MEDIA/SYSTEMDATA, its file
    char hex[32];
    // The description gives the offset in lower-case hex without leading zeros, for example
    // 0xfd90000.
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(offset));
    EXPECT_EQ(disc_describe(disc), std::string(offset == 0 ? "XISO image " : "Redump image ") + p +
                                       " (game partition at " + hex + ", 6 entries)");
    // Sector numbers count from the partition's start, so at the last three offsets these bytes
    // come back only if the partition offset is added.
    EXPECT_EQ(disc_read_file(disc, "media/binlink/x.bin"), bytes_of("the archive's bytes"));
  }
}

TEST_F(DiscTest, ChoosingTheMediaFolderOpensItsParent) {
  // The game folder, its Media folder and Media with a trailing slash must open the same disc:
  // paths are then looked up from the parent, where default.xbe lies.
  ASSERT_TRUE(fixtures::write_game_folder(small_tree(), at("game")));
  for (const std::string& chosen : {at("game"), at("game/Media"), at("game/Media/")}) {
    SCOPED_TRACE(chosen);
    DiscImage disc;
    SourceFailure kind;
    std::string error;
    ASSERT_TRUE(disc_probe(disc, chosen, kind, error)) << error;
    EXPECT_FALSE(disc.is_image);
    EXPECT_EQ(fs::path(disc.path).lexically_normal(), fs::path(at("game")).lexically_normal());
    // rfind with position 0 tests just the start of the string, so this asks whether the
    // description begins with "folder ".
    EXPECT_EQ(disc_describe(disc).rfind("folder ", 0), 0u);
    EXPECT_EQ(disc_read_file(disc, "DEFAULT.XBE"), bytes_of("XBEH, not really"));
  }
}

// Subtree offsets that lead back to entries already seen end the walk, and
// padding entries are passed over.
TEST_F(DiscTest, CyclesAndPaddingAreWalkedOnce) {
  // Entry 0 "a" (left -> 5, right -> 0xA), entry at 5 "b" (left -> 0, a
  // cycle), at 10 padding, reached through "a".
  std::vector<uint8_t> entries(96, 0xFF);
  // Places an entry by the 4-byte units that subtree offsets use: unit 5 is byte 20. The buffer
  // starts as 0xFF, so gaps between entries look like padding.
  auto place = [&](size_t unit, const RawEntry& e) {
    const std::vector<uint8_t> b = fixtures::raw_entry(e);
    std::copy(b.begin(), b.end(), entries.begin() + unit * 4);
  };
  // "A", met after "a", replaces it; its right subtree leads back to "b".
  place(0, {5, 10, 0, 0, 0, "a"});
  place(5, {0, 15, 0, 0, 0, "b"});
  place(10, {0xFFFF, 0xFFFF, 0, 0, 0, "pad"});
  // Its sector and size, 33 and 7, tell it apart from "a", which has 0 for both; the size checked
  // below shows which of the two was kept.
  place(15, {0, 5, 33, 7, 0, "A"});
  const std::string p = at("cycle.iso");
  fixtures::put_bytes(p, 0x10000, fixtures::volume_descriptor(33, uint32_t(entries.size())));
  fixtures::put_bytes(p, 33 * 2048, entries);
  DiscImage disc;
  SourceFailure kind;
  std::string error;
  ASSERT_TRUE(disc_probe(disc, p, kind, error)) << error;
  // The walk goes from "a" at 0 to "b" at 5, on to "A" at 15 and back to 5, already seen, while
  // unit 10 is padding. Files are keyed by upper-case path, so "a" and "A" share a key and two
  // files remain.
  ASSERT_EQ(disc.files.size(), 2u);
  EXPECT_TRUE(disc_has_file(disc, "b"));
  EXPECT_EQ(disc.files["A"].size, 7u);
  EXPECT_EQ(disc.disc_paths["A"], "A");
}

// The directory bytes of one probe are bounded as a whole: a tree that
// names one large directory again and again is damaged after 64 MiB, not
// read each time.
TEST_F(DiscTest, DirectoryBytesAreBoundedPerProbe) {
  // One directory of 33 MiB fits within 64 MiB; a second brings the sum to 66 MiB.
  const uint32_t big = 33u << 20;  // two of these pass the limit
  // The root starts at sector 33, so it has 31 sectors, 63488 bytes, before this one. A thousand
  // entries of about 20 bytes each fit there.
  const uint32_t big_sector = 64;
  auto image = [&](const std::string& name, int names_of_big) {
    // The entries one after another, each the next one's parent through its
    // right subtree.
    std::vector<RawEntry> root;
    for (int i = 0; i < names_of_big; ++i)
      root.push_back({0, 0, big_sector, big, fixtures::XDVDFS_DIRECTORY, "D" + std::to_string(i)});
    std::vector<uint8_t> entries;
    for (size_t i = 0; i < root.size(); ++i) {
      const size_t next = entries.size() + fixtures::raw_entry(root[i]).size();
      // The next entry's offset is this one's start plus its length, in 4-byte units; setting the
      // link doesn't change that length. The last entry keeps 0 and ends the chain.
      if (i + 1 < root.size()) root[i].right = uint16_t(next / 4);
      const std::vector<uint8_t> b = fixtures::raw_entry(root[i]);
      entries.insert(entries.end(), b.begin(), b.end());
    }
    const std::string p = at(name);
    fixtures::put_bytes(p, 0x10000, fixtures::volume_descriptor(33, uint32_t(entries.size())));
    fixtures::put_bytes(p, 33 * 2048, entries);
    // The large directory holds a single file without subtrees, so the zeros that fill the rest
    // aren't reached through any link.
    fixtures::put_bytes(p, big_sector * 2048ull, fixtures::raw_entry({0, 0, 0, 0, 0, "F"}));
    // Ends the image exactly where the large directory ends, so that the directory lies within the
    // image and the byte limit alone can refuse it.
    fixtures::set_file_size(p, big_sector * 2048ull + big);
    return p;
  };
  DiscImage disc;
  SourceFailure kind;
  std::string error;
  ASSERT_TRUE(disc_probe(disc, image("once.iso", 1), kind, error)) << error;
  EXPECT_TRUE(disc_has_file(disc, "D0/F"));

  // Reading the directory for each of the 1000 names would take about 32 GiB. The measured time
  // includes making the image, as image() is called after the clock starts.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(disc_probe(disc, image("many.iso", 1000), kind, error));
  EXPECT_EQ(kind, SourceFailure::damaged);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(DiscTest, DirectoryOfSixtyFourMebibytesAndOneByte) {
  // 0x4000000 is 64 MiB, the largest total that passes; the other size is one byte more.
  for (uint32_t size : {0x4000000u, 0x4000001u}) {
    SCOPED_TRACE(size);
    const std::string p = crafted("big.iso", {{0, 0, 0, 0, 0, "f"}}, size);
    // crafted() wrote one short entry but a descriptor that claims the full size. The image must
    // be long enough to hold that claim, or the smaller size would be refused as well.
    fixtures::set_file_size(p, 33 * 2048ull + size);
    DiscImage disc;
    SourceFailure kind;
    std::string error;
    EXPECT_EQ(disc_probe(disc, p, kind, error), size == 0x4000000u) << error;
  }
}

TEST_F(DiscTest, TwoHundredThousandEntriesAndOneMore) {
  for (size_t count : {size_t{200000}, size_t{200001}}) {
    SCOPED_TRACE(count);
    // 16 folders (which count as entries) of short file names.
    DiscTree tree;
    // Rounds the files per folder up. For 200001 that is 199985 / 16, so 12500: fifteen folders
    // get that many and the last gets 12485, where the check on made stops the loop.
    const size_t per = (count - 16 + 15) / 16;
    // Starts at 16 because the folders themselves count towards the limit.
    size_t made = 16;
    for (int d = 0; d < 16 && made < count; ++d) {
      tree.add_folder("D" + std::to_string(d));
      for (size_t i = 0; i < per && made < count; ++i, ++made)
        tree.add_file("D" + std::to_string(d) + "/" + std::to_string(i), {});
    }
    const std::string p = at("many.iso");
    std::string why;
    ASSERT_TRUE(fixtures::write_xiso(tree, p, 0, &why)) << why;
    DiscImage disc;
    SourceFailure kind;
    std::string error;
    EXPECT_EQ(disc_probe(disc, p, kind, error), count == 200000) << error;
  }
}

// The same bytes by any spelling, from an image and from a folder on this
// case-sensitive file system.
TEST_F(DiscTest, ReadsByAnySpelling) {
  const DiscTree tree = small_tree();
  ASSERT_TRUE(fixtures::write_xiso(tree, at("game.iso"), 0xFD90000));
  ASSERT_TRUE(fixtures::write_game_folder(tree, at("game")));
  for (const std::string& source : {at("game.iso"), at("game")}) {
    SCOPED_TRACE(source);
    DiscImage disc;
    SourceFailure kind;
    std::string error;
    ASSERT_TRUE(disc_probe(disc, source, kind, error)) << error;
    // Separators of both kinds, doubled ones, and ones at the start and end must lead to the same
    // file, whatever the case.
    for (const char* spelling :
         {"MEDIA\\BINLINK\\X.BIN", "media/binlink/x.bin", "Media/binlink/x.bin", "/MEDIA//BINLINK/X.BIN/"}) {
      SCOPED_TRACE(spelling);
      EXPECT_TRUE(disc_has_file(disc, spelling));
      EXPECT_EQ(disc_read_file(disc, spelling), bytes_of("the archive's bytes"));
    }
    // A folder counts as present here, though reading it below gives no bytes.
    EXPECT_TRUE(disc_has_file(disc, "media\\binlink"));
    EXPECT_FALSE(disc_has_file(disc, "media/binlink/y.bin"));
    EXPECT_TRUE(disc_read_file(disc, "media/binlink").empty());  // a folder
    EXPECT_TRUE(disc_read_file(disc, "media/nothing").empty());

    // Ranges: inside, at the end, empty, past the end, wrapping, huge.
    const uint64_t size = bytes_of("the archive's bytes").size();
    struct Range {
      uint64_t offset, length;
      bool ok;
      const char* bytes;
    };
    // The file has 19 bytes. Offset 19 with length 0 is a valid empty read, but offset 20 isn't,
    // even for nothing. In the wrapping cases offset plus length comes to 1, so a plain check of
    // the sum would let them through. The last case must be refused before any buffer of that size
    // is made.
    const Range ranges[] = {
        {4, 7, true, "archive"},    {size - 5, 5, true, "bytes"}, {size, 0, true, ""},
        {3, 0, true, ""},           {size - 5, 6, false, ""},     {size + 1, 0, false, ""},
        {UINT64_MAX, 2, false, ""}, {2, UINT64_MAX, false, ""},   {0, uint64_t{1} << 62, false, ""},
    };
    for (const Range& r : ranges) {
      SCOPED_TRACE(r.offset);
      SCOPED_TRACE(r.length);
      // Starts with old bytes, so a refused read has to clear the buffer and a good one has to
      // replace it, not append.
      std::vector<uint8_t> out = {1, 2, 3};
      EXPECT_EQ(disc_read_range(disc, "MEDIA/BINLINK/X.BIN", r.offset, r.length, out), r.ok);
      EXPECT_EQ(out, bytes_of(r.bytes));
    }
    std::vector<uint8_t> out = {1};
    // Length 0 at offset 0 is fine for a file, so this refusal comes from the path being a folder.
    EXPECT_FALSE(disc_read_range(disc, "Media/binlink", 0, 0, out));
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(DiscTest, ListsFilesInUpperCaseOrder) {
  DiscTree tree = small_tree();
  for (const char* name : {"ab", "A_", "B", "Zed", "_x"}) tree.add_file(std::string("Media/list/") + name, {1});
  tree.add_file("Media/list/sub/inner", {1});
  tree.add_folder("Media/list/empty");
  // Names are ordered by their upper-case form but listed as spelled. "AB" sorts before "A_"
  // because B is 0x42 and the underscore 0x5F; in lower case the two would swap, and "_x" would
  // come first instead of last. The folders sub and empty, and the file inside sub, aren't listed.
  const std::vector<std::string> want = {"ab", "A_", "B", "Zed", "_x"};
  ASSERT_TRUE(fixtures::write_xiso(tree, at("list.iso")));
  ASSERT_TRUE(fixtures::write_game_folder(tree, at("list")));
  for (const std::string& source : {at("list.iso"), at("list")}) {
    SCOPED_TRACE(source);
    DiscImage disc;
    SourceFailure kind;
    std::string error;
    ASSERT_TRUE(disc_probe(disc, source, kind, error)) << error;
    EXPECT_EQ(disc_list_files(disc, "MEDIA\\LIST"), want);
    EXPECT_EQ(disc_list_files(disc, "media/list/"), want);
    // A folder that doesn't exist gives an empty list, not an error.
    EXPECT_TRUE(disc_list_files(disc, "media/none").empty());
  }
}

// The normal form has upper-case letters, single forward slashes between parts and none at either
// end. A backslash next to a slash is one separator, so a\/b becomes A/B, and a path made of
// separators alone becomes empty.
TEST(DiscPaths, Normalise) {
  const std::pair<const char*, const char*> cases[] = {
      {"media\\binlink\\x.bin", "MEDIA/BINLINK/X.BIN"},
      {"/MEDIA//BINLINK/X.BIN/", "MEDIA/BINLINK/X.BIN"},
      {"Media/binlink/x.bin", "MEDIA/BINLINK/X.BIN"},
      {"\\\\", ""},
      {"", ""},
      {"a\\/b", "A/B"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(disc_normalise_path(in), out) << in;
}

}  // namespace disc_image_test
