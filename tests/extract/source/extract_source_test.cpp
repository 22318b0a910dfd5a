// Opening a synthetic copy of the game: as an XISO, as a whole-disc image
// and as a folder, every refusal with its text, the release identity file,
// and the asset table's reads, source texts and folder names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "tests/fixtures/disc_builder.h"
#include "tools/extract/source/extract_source.h"

namespace fs = std::filesystem;
using fixtures::SyntheticGame;

namespace extract_source_test {

// Gives each test an empty scratch directory and helpers that build a synthetic copy there and
// open it. GoogleTest makes a new fixture per test and TearDown deletes the directory, so names
// such as "game" can be reused between tests.
class OpenTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's files. Tests
    // within one process run in turn and share the name.
    dir = (fs::temp_directory_path() / ("open_test_" + std::to_string(::getpid()))).string();
    // Clears what an interrupted run with the same process id may have left, since stray files
    // would become part of a game folder built here.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return dir + "/" + name; }

  // The offset is how far into the file the game's volume starts: 0 makes a plain XISO, a larger
  // one stands for a whole-disc image. EXPECT is used because ASSERT can't appear in a function
  // that returns a value.
  std::string image(const SyntheticGame& g, const std::string& name, uint64_t offset = 0) {
    EXPECT_TRUE(fixtures::write_xiso(fixtures::synthetic_disc(g), at(name), offset));
    return at(name);
  }
  std::string folder(const SyntheticGame& g, const std::string& name) {
    EXPECT_TRUE(fixtures::write_game_folder(fixtures::synthetic_disc(g), at(name)));
    return at(name);
  }

  // What one open gave, so that a test can check the result, the failure kind and the text
  // together.
  struct Opened {
    bool ok;
    SourceFailure kind;
    std::string error;
  };
  // Opens into the caller's source, so a test can go on to read from it. The argument order
  // differs from import_open_source: the identity comes before the two optional executables here
  // and after them there. Both executables are strings, so swapping them would still compile.
  static Opened open(ExtractSource& s, const std::string& path, const ReleaseIdentity& id, const std::string& xbe = "",
                     const std::string& fallback = "") {
    Opened o{false, SourceFailure::none, ""};
    o.ok = import_open_source(s, path, xbe, fallback, id, o.kind, o.error);
    return o;
  }

  std::string dir;
};

// Eight upper-case digits with leading zeros, the form in which the messages and the log print a
// title id.
std::string hex32(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// The same copy as an XISO, a whole-disc image and a folder: the same
// table, files, listings and bytes.
TEST_F(OpenTest, ThreeFormsOpenAlike) {
  const SyntheticGame g = fixtures::synthetic_game();
  const ReleaseIdentity id = fixtures::synthetic_identity(g);
  // Same order as the descriptions below. Only the offset of 0x18300000 sets the second image
  // apart from the first, and it must be enough to have it described as a Redump image.
  const std::string sources[] = {image(g, "game.iso"), image(g, "redump.iso", 0x18300000), folder(g, "game")};
  const char* described[] = {"XISO image ", "Redump image ", "folder "};
  std::vector<std::vector<std::string>> listings;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(sources[i]);
    ExtractSource s;
    const Opened o = open(s, sources[i], id);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.kind, SourceFailure::none);
    // rfind with position 0 can match only at the start, so this is a prefix test. What follows
    // the prefix isn't checked.
    EXPECT_EQ(disc_describe(s.disc).rfind(described[i], 0), 0u);
    // Stops the test on a wrong size, because the loop below indexes the table up to 1926.
    ASSERT_EQ(s.assets.size(), 1927u);
    for (int a = 0; a < 16; ++a)
      EXPECT_EQ(s.archive_names[a], "arc" + std::string(a < 10 ? "0" : "") + std::to_string(a));
    // A sample across the kinds of storage: 7 and 1899 lie in archives, 1234 in
    // media/menu/menu.xpr, 1901 and 1926 in files of their own. 1926 is also the last valid index.
    for (int n : {0, 3, 7, 1234, 1899, 1901, 1926}) {
      SCOPED_TRACE(n);
      const fixtures::GameAsset& want = g.assets[n];
      const AssetEntry& got = s.assets[n];
      EXPECT_EQ(got.disc_path, want.disc_path);
      EXPECT_EQ(got.size, want.size);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.params, want.params);
      EXPECT_EQ(got.archive, want.archive);
      EXPECT_EQ(got.offset, want.offset);
      EXPECT_EQ(import_read_asset(s, n), fixtures::synthetic_asset_bytes(g, n));
    }
    // The folders are asked for in varying letter case, here MEDIA/BINLINK for a stored
    // Media/BinLink. The lookup must ignore case in a folder on a case-sensitive file system just
    // as in an image.
    const std::vector<std::string> archives = disc_list_files(s.disc, "MEDIA/BINLINK");
    ASSERT_EQ(archives.size(), 16u);
    EXPECT_EQ(archives.front(), "arc00.bin");
    EXPECT_EQ(disc_list_files(s.disc, "media/menu"), std::vector<std::string>{"menu.xpr"});
    listings.push_back(archives);
    const std::vector<std::string> own = disc_list_files(s.disc, "Media/Misc");
    listings.back().insert(listings.back().end(), own.begin(), own.end());
  }
  // Comparing vectors compares order as well, so all three forms must list their files in the same
  // sequence, not merely the same set.
  EXPECT_EQ(listings[1], listings[0]);
  EXPECT_EQ(listings[2], listings[0]);
  EXPECT_EQ(listings[0].size(), 16u + 26u);
}

TEST_F(OpenTest, EveryFailureWithItsText) {
  SyntheticGame g = fixtures::synthetic_game();
  const ReleaseIdentity id = fixtures::synthetic_identity(g);

  // One source serves all the opens below, so each also runs on whatever the refused one before it
  // left behind.
  ExtractSource s;
  Opened o = open(s, at("none.iso"), id);
  EXPECT_EQ(o.kind, SourceFailure::unreadable);
  EXPECT_EQ(o.error, "nothing at " + at("none.iso"));

  const std::string game = folder(g, "game");
  // The folder has a good default.xbe of its own, yet a named executable that can't be opened is
  // an error and isn't quietly replaced by it.
  o = open(s, game, id, at("no_such.xbe"));
  EXPECT_EQ(o.kind, SourceFailure::unreadable);
  EXPECT_EQ(o.error, "can't open the XBE " + at("no_such.xbe"));

  // The first four bytes are a ZIP file's signature. The name ends in .iso, so the archive has to
  // be recognised by its content.
  fixtures::put_bytes(at("copy.iso"), 0, {'P', 'K', 3, 4, 0, 0, 0, 0});
  o = open(s, at("copy.iso"), id);
  EXPECT_EQ(o.kind, SourceFailure::archive);

  fs::create_directories(at("bare/Media/binlink"));
  o = open(s, at("bare"), id);
  EXPECT_EQ(o.kind, SourceFailure::not_a_disc);
  EXPECT_EQ(o.error, at("bare") + " has no default.xbe: it isn't a whole Xbox disc");
  // A fallback that can't be opened changes the text but not the kind: it stays not_a_disc, where
  // a bad named executable gives unreadable.
  o = open(s, at("bare"), id, "", at("no_such.xbe"));
  EXPECT_EQ(o.kind, SourceFailure::not_a_disc);
  EXPECT_EQ(o.error, "can't open the XBE " + at("no_such.xbe"));

  // Another game: its name and id in the message.
  SyntheticGame other = g;
  // This executable differs from the expected one in its bytes too. Getting other_game and not
  // other_release shows that the title id is judged before size and digest.
  other.title_id = 0x4D53000A;
  other.title = u"Other Game";
  o = open(s, image(other, "other.iso"), id);
  EXPECT_EQ(o.kind, SourceFailure::other_game);
  EXPECT_EQ(o.error, "this disc is \"Other Game\" (title id 4D53000A), not Kestrel Grind");

  const std::string release =
      "this is Kestrel Grind, but a release the port doesn't read yet (its default.xbe differs from the North "
      "American retail disc's)";
  // One byte longer: refused without a digest.
  const std::string longer = folder(g, "longer");
  {
    std::vector<uint8_t> xbe = fixtures::synthetic_xbe(g);
    xbe.push_back(0);
    fixtures::put_bytes(longer + "/default.xbe", 0, xbe);
  }
  // The counter keeps running across opens, so only differences count. The same value after the
  // first open means the size alone refused it; one more after the second means a single digest
  // was taken.
  const uint64_t digests = release_digest_count();
  o = open(s, longer, id);
  EXPECT_EQ(o.kind, SourceFailure::other_release);
  EXPECT_EQ(o.error, release);
  EXPECT_EQ(release_digest_count(), digests);
  // The right size, one byte changed: digested and refused.
  const std::string changed = folder(g, "changed");
  {
    std::vector<uint8_t> xbe = fixtures::synthetic_xbe(g);
    // Flipping one bit of the last byte keeps the size and the title id, so nothing short of the
    // digest can tell this file from the release's.
    xbe.back() ^= 1;
    fixtures::put_bytes(changed + "/default.xbe", 0, xbe);
  }
  o = open(s, changed, id);
  EXPECT_EQ(o.kind, SourceFailure::other_release);
  EXPECT_EQ(o.error, release);
  EXPECT_EQ(release_digest_count(), digests + 1);

  // An image whose default.xbe is shorter than an XBE.
  {
    fixtures::DiscTree t = fixtures::synthetic_disc(g);
    // Cutting the tail leaves the start of the file as it was, so the length alone is at fault.
    t.files["default.xbe"].resize(511);
    fixtures::write_xiso(t, at("short.iso"));
  }
  o = open(s, at("short.iso"), id);
  EXPECT_EQ(o.kind, SourceFailure::damaged);
  EXPECT_EQ(o.error, at("short.iso") + ": its default.xbe can't be read");

  // No certificate: its address below the base.
  const std::string uncertified = folder(g, "uncertified");
  {
    std::vector<uint8_t> xbe = fixtures::synthetic_xbe(g);
    // The header field at 0x118 holds the certificate's virtual address. The certificate carries
    // the title id and name, so without it the open must stop before it can say which game this
    // is.
    fixtures::put_u32(xbe, 0x118, 0x100);
    fixtures::put_bytes(uncertified + "/default.xbe", 0, xbe);
  }
  o = open(s, uncertified, id);
  EXPECT_EQ(o.kind, SourceFailure::damaged);
  EXPECT_EQ(o.error, "the disc's default.xbe has no certificate");

  // Two archives missing: the first in table order is named.
  const std::string missing = folder(g, "missing");
  // Removed in the reverse of table order, so that the name reported can't come from the order of
  // removal. The message spells the path as binlink, not as the folder's BinLink.
  fs::remove(missing + "/Media/BinLink/arc07.bin");
  fs::remove(missing + "/Media/BinLink/arc03.bin");
  o = open(s, missing, id);
  EXPECT_EQ(o.kind, SourceFailure::damaged);
  EXPECT_EQ(o.error, missing + " is missing Media/binlink/arc03.bin");
}

// The title name: printable ASCII kept, anything else '?', forty characters
// with no terminator taken whole.
TEST_F(OpenTest, TitleNames) {
  // Each UTF-16 unit outside printable ASCII becomes one '?', so the accented letter and the
  // katakana give one each. A tab is ASCII but not printable, so it is replaced too.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"Kestr\u00e9l \u30b0", "Kestr?l ?"},
      {u"tab\there", "tab?here"},
      {u"0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789"},
  };
  for (const auto& [name, shown] : cases) {
    SCOPED_TRACE(shown);
    SyntheticGame g = fixtures::synthetic_game();
    g.title = name;
    ReleaseIdentity other = fixtures::synthetic_identity(g);
    // The title appears only in the other-game refusal, so the expected id is made to differ by
    // one bit. The message still prints the copy's own id, g.title_id.
    other.title_id ^= 1;
    ExtractSource s;
    const Opened o = open(s, folder(g, "titled"), other);
    EXPECT_EQ(o.error, "this disc is \"" + shown + "\" (title id " + hex32(g.title_id) + "), not Kestrel Grind");
    // The next case builds under the same name and must start from nothing.
    fs::remove_all(at("titled"));
  }
}

TEST_F(OpenTest, FallbackExecutableForAFolder) {
  const SyntheticGame g = fixtures::synthetic_game();
  const std::string game = folder(g, "game");
  // Moved out of the folder, so the copy can open only through the path passed as the fallback.
  fs::rename(game + "/default.xbe", at("elsewhere.xbe"));
  ExtractSource s;
  Opened o = open(s, game, fixtures::synthetic_identity(g), "", at("elsewhere.xbe"));
  ASSERT_TRUE(o.ok) << o.error;
  // An image never takes the fallback.
  fixtures::DiscTree t = fixtures::synthetic_disc(g);
  t.files.erase("default.xbe");
  fixtures::write_xiso(t, at("nox.iso"));
  o = open(s, at("nox.iso"), fixtures::synthetic_identity(g), "", at("elsewhere.xbe"));
  EXPECT_EQ(o.kind, SourceFailure::not_a_disc);
  // A named executable replaces the source's own.
  o = open(s, at("nox.iso"), fixtures::synthetic_identity(g), at("elsewhere.xbe"));
  EXPECT_TRUE(o.ok) << o.error;
}

TEST_F(OpenTest, AssetNamesSourcesAndPaths) {
  SyntheticGame g = fixtures::synthetic_game();
  // 4096 is the 0x1000 expected in the source text below. The archive is resized so that it
  // reaches past that offset.
  g.assets[7].offset = 4096;
  g.archives[7].resize(4096 + 64);
  // An archive number without a name doesn't fail the open. It shows later as an empty name in
  // both texts and as an empty read.
  g.assets[100].archive = 40;  // outside the sixteen names
  ExtractSource s;
  const Opened o = open(s, folder(g, "game"), fixtures::synthetic_identity(g));
  ASSERT_TRUE(o.ok) << o.error;
  struct Row {
    int n;
    const char* dir_name;
    const char* source;
  };
  // The folder name is the index padded to four digits, then the archive's name or the file's name
  // without its extension. The source text is the archive plus a hex offset, or the disc path.
  // Asset 17, at 0x30 in archive 1, gives 0017_arc01 and arc01+0x30; asset 100 has no archive
  // name, leaving 0100_ and +0x120.
  const Row rows[] = {
      {7, "0007_arc07", "arc07+0x1000"},
      {17, "0017_arc01", "arc01+0x30"},
      {1234, "1234_menu", "media/menu/menu.xpr"},
      {1926, "1926_own1926", "media/misc/own1926.bin"},
      {100, "0100_", "+0x120"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(import_asset_dir_name(s, r.n), r.dir_name);
    EXPECT_EQ(import_asset_source(s, r.n), r.source);
  }
  EXPECT_TRUE(import_read_asset(s, 100).empty());

  // Backslashes become slashes, and three leading characters go when the second is a colon and
  // more text follows. So "c:\" keeps its drive, "x:yz" loses its y although that is no slash, and
  // "ab:\c" stays whole because its colon comes third.
  const std::pair<const char*, const char*> paths[] = {
      {"d:\\media\\x.xpr", "media/x.xpr"},
      {"media\\x.xpr", "media/x.xpr"},
      {"c:\\", "c:/"},
      {"x:yz", "z"},
      {"", ""},
      {"ab:\\c", "ab:/c"},
  };
  for (const auto& [in, out] : paths) {
    AssetEntry e;
    e.disc_path = in;
    EXPECT_EQ(import_asset_disc_path(e), out) << in;
  }
  AssetEntry noext;
  noext.disc_path = "d:\\media\\README";
  // The name is worked out from the table at the call, so replacing an entry after the open is
  // enough. README has no extension to cut and is kept whole.
  s.assets[5] = noext;
  EXPECT_EQ(import_asset_dir_name(s, 5), "0005_README");
}

TEST_F(OpenTest, AssetReadsOutOfRange) {
  SyntheticGame g = fixtures::synthetic_game();
  ExtractSource s;
  const std::string game = folder(g, "game");
  ASSERT_TRUE(open(s, game, fixtures::synthetic_identity(g)).ok);
  // The indices just outside the valid range of 0 to 1926 give an empty result.
  EXPECT_TRUE(import_read_asset(s, -1).empty());
  EXPECT_TRUE(import_read_asset(s, 1927).empty());
  // Asset 1899 is the last of arc11; cut its archive short of offset + size.
  const fixtures::GameAsset& a = g.assets[1899];
  // Only the asset's last byte is lost, yet the read gives nothing rather than a shortened asset.
  // The cut comes after the open, so the range has to be checked at the read.
  fs::resize_file(game + "/Media/BinLink/arc11.bin", a.offset + a.size - 1);
  EXPECT_TRUE(import_read_asset(s, 1899).empty());
  fs::remove(game + "/Media/misc/own1901.bin");
  EXPECT_TRUE(import_read_asset(s, 1901).empty());
}

TEST(ReleaseIdentityFile, Forms) {
  const std::string dir = fs::temp_directory_path().string();
  struct Case {
    const char* text;
    bool ok;
    bool set;
    const char* error_tail;
  };
  // A bare (release) is valid and leaves the identity unset, but a partly filled one is refused.
  // The digest may be a quoted hex string or a 0x number. 0x1FFFFFFFF needs 33 bits and doesn't
  // fit a title id; seventeen hex digits don't fit a 64-bit digest.
  const Case cases[] = {
      {"(release)", true, false, ""},
      {"; nothing\n(release)\n", true, false, ""},
      {"(release (title-id 0x5A4B0001) (size 123) (fnv1a \"ffeeddccbbaa9988\"))", true, true, ""},
      {"(release (title-id 0x5A4B0001) (size 123) (fnv1a 0xffeeddccbbaa9988))", true, true, ""},
      {"(release (title-id 0x5A4B0001))", false, false, " needs all of (title-id), (size) and (fnv1a)"},
      {"(release (title-id x) (size 1) (fnv1a \"1\"))", false, false, " has a value that is not a number"},
      {"(release (title-id 0x1FFFFFFFF) (size 1) (fnv1a \"1\"))", false, false, " has a value that is not a number"},
      {"(release (title-id 1) (size 1) (fnv1a \"12345678901234567\"))", false, false,
       " has a value that is not a number"},
      {"(other)", false, false, " has no (release) form"},
  };
  const std::string path = dir + "/release_test.sexp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts each case without a file, so that a shorter text can't be followed by the end of a
    // longer one.
    fs::remove(path);
    const std::string text = c.text;
    fixtures::put_bytes(path, 0, std::vector<uint8_t>(text.begin(), text.end()));
    // New for each case: a refused text must leave set false, which a value kept from an accepted
    // case would hide.
    ReleaseIdentity id;
    std::string error;
    EXPECT_EQ(release_identity_load(path, id, error), c.ok);
    EXPECT_EQ(id.set, c.set);
    if (!c.ok) {
      EXPECT_EQ(error, "the release identity " + path + c.error_tail);
    }
    if (c.set) {
      EXPECT_EQ(id.title_id, 0x5A4B0001u);
      EXPECT_EQ(id.size, 123u);
      EXPECT_EQ(id.digest, 0xffeeddccbbaa9988ull);
    }
  }
  ReleaseIdentity id;
  std::string error;
  EXPECT_FALSE(release_identity_load(dir + "/no_such_release.sexp", id, error));
  // Compares only the beginning, so whatever follows the path in the message is left open.
  EXPECT_EQ(error.rfind("the release identity can't be read: can't open " + dir + "/no_such_release.sexp", 0), 0u);
}

// The shipped file holds no identity: a copy opens on its structure, and
// the log gives what a packager would pin. Filled with another digest, the
// same copy is another release.
TEST_F(OpenTest, ShippedEmptyIdentity) {
  const std::string shipped = std::string(std::getenv("DUSK_SOURCE_DIR")) + "/src/assets/release.sexp";
  ReleaseIdentity id;
  std::string error;
  ASSERT_TRUE(release_identity_load(shipped, id, error)) << error;
  EXPECT_FALSE(id.set);
  // The copy beside the test program is the one the plain open reads.
  ASSERT_EQ(fixtures::read_whole(release_identity_path()), fixtures::read_whole(shipped));

  const SyntheticGame g = fixtures::synthetic_game();
  const ReleaseIdentity pinned = fixtures::synthetic_identity(g);
  const std::string game = image(g, "game.iso");
  ExtractSource s;
  SourceFailure kind;
  testing::internal::CaptureStdout();
  // This overload takes no identity and uses the file at release_identity_path(), just shown to
  // equal the shipped one.
  const bool ok = import_open_source(s, game, "", "", kind, error);
  std::fflush(stdout);
  // The capture ends before the ASSERT below, because leaving the test with it still running would
  // keep stdout redirected for the tests that follow.
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << error;
  char digest[32];
  // Sixteen digits with leading zeros, as the log prints them. The cast matches %llx on platforms
  // where uint64_t is unsigned long.
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(pinned.digest));
  // The whole output is compared, so any line added to the log on this path must be added here.
  // The digest is logged even though there is nothing to compare it with.
  EXPECT_EQ(log, "extract: default.xbe: title id " + hex32(g.title_id) + " \"Synthetic Grind\", " +
                     std::to_string(pinned.size) + " bytes, FNV-1a " + digest +
                     "\nextract: no release identity is set; this copy is read as it is\n");

  ReleaseIdentity other = pinned;
  // The size still matches, so the digest is taken and logged before the refusal, and the line
  // about a missing identity must not appear.
  other.digest ^= 1;
  testing::internal::CaptureStdout();
  const Opened o = open(s, game, other);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "extract: default.xbe: title id " + hex32(g.title_id) +
                                                        " \"Synthetic Grind\", " + std::to_string(pinned.size) +
                                                        " bytes, FNV-1a " + digest + "\n");
  EXPECT_EQ(o.kind, SourceFailure::other_release);

  ReleaseIdentity sized = pinned;
  // With the size off by one the log names the release's size in place of a digest, as none is
  // computed. Only the log is checked here, so the open's result is dropped.
  sized.size += 1;
  testing::internal::CaptureStdout();
  open(s, game, sized);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "extract: default.xbe: title id " + hex32(g.title_id) + " \"Synthetic Grind\", " +
                std::to_string(pinned.size) + " bytes (the release's size is " + std::to_string(sized.size) + ")\n");
}

// Without an identity a copy is still taken on its structure only: its
// archives must be there.
TEST_F(OpenTest, NoIdentityStillChecksTheArchives) {
  const SyntheticGame g = fixtures::synthetic_game();
  const std::string game = folder(g, "game");
  // The last of the sixteen archives, so a check that stopped early would miss it.
  fs::remove(game + "/Media/BinLink/arc15.bin");
  ExtractSource s;
  testing::internal::CaptureStdout();
  // A default identity has set false, as after loading a bare (release), so no size or digest is
  // compared.
  const Opened o = open(s, game, ReleaseIdentity{});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(o.kind, SourceFailure::damaged);
  EXPECT_EQ(o.error, game + " is missing Media/binlink/arc15.bin");
}

}  // namespace extract_source_test
