// The extract driver and the family manifests, with test writers in place of
// the families' own.
#include "tools/extract/driver/extract_driver.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "tests/fixtures/data_folder.h"
#include "tools/extract/source/extract_source.h"

namespace fs = std::filesystem;

namespace {

const char* const kNames[] = {"textures",  "systemdata", "models", "stages",  "stage-props", "fighters",
                              "skeletons", "motion",     "tables", "effects", "audio",       "text",
                              "scripts",   "collision",  "nav",    "ui",      "scenes"};
// Matched to kNames by index, with repeats where families share a group: rows 3, 4, 13 and 14 are
// Stages.
const char* const kGroups[] = {"Pictures",      "Pictures",  "Models",      "Stages",  "Stages",          "Machines",
                               "Machines",      "Animation", "Game tables", "Effects", "Sound and music", "Text",
                               "Story scripts", "Stages",    "Stages",      "Menus",   "Scenes"};

// What the test writers saw, by call.
struct Call {
  std::string family;
  int32_t share;
  int32_t expected;
  int32_t row;
  // Tells a run without a progress record from one whose fields happen to read -1.
  bool has_progress;
};
// The hooks are plain functions with no context argument, so what they record and obey has to live
// in globals.
std::vector<Call> g_calls;
std::string g_fail;      // the family whose writer returns false
std::string g_stop;      // the family whose writer sets stop
bool g_ask_all = false;  // asset-by-asset writers ask for every asset

// What the data folder held when the driver flushed it.
struct Flush {
  std::string root;
  // Whether the gate was already in place at the flush. It should not be: a gate on disk before
  // the data it vouches for could outlive a crash that loses the data.
  bool gate;           // manifest.sexp
  std::string staged;  // its temporary file, which the flush takes to the disk
  std::vector<std::string> manifests;
};
std::vector<Flush> g_flushes;
bool g_flush_fails = false;

// Takes a picture of the folder first, then either fails with a made-up error or passes on to the
// real flush, so a passing test also runs the platform call.
bool test_flush(const std::string& root, std::string& error) {
  std::ifstream staged(root + "/manifest.sexp.tmp", std::ios::binary);
  Flush seen{root,
             fs::exists(root + "/manifest.sexp"),
             {std::istreambuf_iterator<char>(staged), std::istreambuf_iterator<char>()},
             {}};
  std::error_code ec;
  // The error_code forms keep a missing manifest folder from throwing; the list just stays empty.
  for (fs::directory_iterator it(root + "/manifest", ec), end; !ec && it != end; it.increment(ec))
    seen.manifests.push_back(it->path().stem().string());
  // Directory order is unspecified, so the names are sorted before a test compares them.
  std::sort(seen.manifests.begin(), seen.manifests.end());
  g_flushes.push_back(seen);
  if (g_flush_fails) {
    error = "can't flush " + root + ": Input/output error";
    return false;
  }
  return platform_flush_file_system(root, error);
}

bool test_writer(const ExtractSource&, ExtractOutput& output, FamilyManifest& manifest) {
  ExtractProgress* p = output.progress;
  // The progress fields are read while the writer runs, since the driver changes them again for
  // the next family. Without a record they are noted as -1.
  g_calls.push_back({manifest.family, p ? p->share.load() : -1, p ? p->expected.load() : -1, p ? p->family.load() : -1,
                     p != nullptr});
  // Brings asked up exactly to expected, as a writer that goes through its assets one by one
  // would.
  if (p && g_ask_all)
    for (int32_t i = 0, n = p->expected.load(); i < n; ++i) p->asked.fetch_add(1);
  manifest.forms.push_back("(unit (family \"" + manifest.family + "\"))");
  // The writer still returns true after setting stop, so it is the driver that has to notice the
  // flag.
  if (p && manifest.family == g_stop) p->stop.store(true);
  return manifest.family != g_fail;
}

class Driver : public ::testing::Test {
 protected:
  // The globals outlive a test, so they are reset before each one; otherwise a g_fail or g_stop
  // left by one test would end the next one's run.
  void SetUp() override {
    g_calls.clear();
    g_fail.clear();
    g_stop.clear();
    g_ask_all = false;
    g_flushes.clear();
    g_flush_fails = false;
    for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, test_writer);
  }
  // The hooks belong to the process and not to the fixture. The flush hook is cleared even in
  // tests that did not set it.
  void TearDown() override {
    for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, nullptr);
    import_set_flush_for_test(nullptr);
  }

  // error and output are members, so a test can look at the message or join again after the run.
  // The message of an earlier run in the same test may still be there after a success.
  bool run(const std::vector<std::string>& families, ExtractProgress* progress) {
    output.root = data.root;
    return import_run_extract(source, output, families, progress, error);
  }
  std::vector<std::string> ran() const {
    std::vector<std::string> names;
    for (const Call& c : g_calls) names.push_back(c.family);
    return names;
  }
  // A missing file reads as an empty string, so tests that care about absence use exists.
  std::string read(const std::string& rel) const {
    std::ifstream in(data.path(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::string& rel) const { return fs::exists(data.path(rel)); }

  fixtures::DataFolder data{"extract_driver"};
  ExtractSource source;
  ExtractOutput output;
  std::string error;
};

const std::string kJoinLine = ";; every family's manifest/<family>.sexp joined (kg_extract, docs/assets.md)\n";

// Has to match what test_writer pushes: the header line, then its single unit form.
std::string family_file(const std::string& name) {
  return ";; " + name + ": written by kg_extract (tools/extract), see docs/assets.md\n(unit (family \"" + name +
         "\"))\n";
}

TEST(ExtractFamilies, NamesGroupsAndWeights) {
  ASSERT_EQ(import_family_count(), 17u);
  int32_t weights = 0;
  for (size_t i = 0; i < 17; ++i) {
    EXPECT_STREQ(import_family_name(i), kNames[i]);
    EXPECT_STREQ(import_family_group(i), kGroups[i]);
    EXPECT_TRUE(import_is_family_name(kNames[i]));
    weights += import_family_table()[i].weight;
  }
  // The weights need not add up to 1000: a full run still ends at an overall of 1000, as a later
  // test checks.
  EXPECT_EQ(weights, 998);
  // Indexes past the table, up to the largest size_t, give an empty string and read no row.
  EXPECT_STREQ(import_family_name(17), "");
  EXPECT_STREQ(import_family_group(static_cast<size_t>(-1)), "");
  // Names match exactly: case, the plural and the hyphen all count.
  for (const char* name : {"Models", "", "model", "stage_props"}) EXPECT_FALSE(import_is_family_name(name)) << name;
}

TEST(ExtractFamilies, ProgressPermille) {
  struct Case {
    int32_t overall, share, expected, asked, want;
  } cases[] = {
      {0, 821, 1304, 652, 410},   // textures half done
      {0, 821, 1304, 5000, 821},  // asking past the count never runs ahead of the share
      {500, 300, 0, 9, 500},      // a family without progress of its own
      {900, 300, 10, 10, 1000},   // capped
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The value is overall plus the share scaled by asked over expected, rounded down: 821 x 652 /
    // 1304 is 410.5, so 410. With expected at 0 the share adds nothing, which also avoids a
    // division by zero, and 900 + 300 is held to 1000.
    ExtractProgress p;
    p.overall = c.overall;
    p.share = c.share;
    p.expected = c.expected;
    p.asked = c.asked;
    EXPECT_EQ(import_progress_permille(p), c.want) << c.overall << " " << c.share << " " << c.asked;
  }
}

TEST_F(Driver, EmptySelectionRunsEveryFamilyAndJoinsInNameOrder) {
  ExtractProgress p;
  g_ask_all = true;
  ASSERT_TRUE(run({}, &p)) << error;
  EXPECT_EQ(ran(), std::vector<std::string>(std::begin(kNames), std::end(kNames)));
  EXPECT_EQ(p.overall.load(), 1000);
  EXPECT_EQ(import_progress_permille(p), 1000);
  // The fields of the last family are cleared at the end, so the finished bar is made of overall
  // alone.
  EXPECT_EQ(p.expected.load(), 0);
  ASSERT_EQ(g_calls.size(), 17u);
  EXPECT_EQ(g_calls[0].share, 821);
  EXPECT_EQ(g_calls[0].expected, 1304);
  EXPECT_EQ(g_calls[14].family, "nav");
  EXPECT_EQ(g_calls[14].expected, 159);
  EXPECT_EQ(g_calls[14].row, 14);

  std::string want = kJoinLine;
  // The join sorts by file name, not in run order. stage-props comes before stages because the
  // hyphen sorts below the letter s.
  for (const char* name : {"audio", "collision", "effects", "fighters", "models", "motion", "nav", "scenes", "scripts",
                           "skeletons", "stage-props", "stages", "systemdata", "tables", "text", "textures", "ui"})
    want += family_file(name);
  EXPECT_EQ(read("manifest.sexp"), want);
  EXPECT_FALSE(exists("manifest.sexp.tmp"));
}

TEST_F(Driver, SelectionIsExact) {
  ExtractProgress p;
  ASSERT_TRUE(run({"models", "nonesuch"}, &p)) << error;
  EXPECT_EQ(ran(), std::vector<std::string>{"models"});
  // A single chosen family gets the whole bar, where textures had 821 in the full run. The unknown
  // name takes no share and is no error.
  EXPECT_EQ(g_calls[0].share, 1000);
  EXPECT_EQ(g_calls[0].expected, 226);
  EXPECT_EQ(p.overall.load(), 1000);
  EXPECT_EQ(read("manifest.sexp"), kJoinLine + family_file("models"));

  // A selection of unknown names runs nothing, unlike an empty one, which runs everything. The run
  // still succeeds and writes a gate with just its first line.
  for (const std::vector<std::string>& none : {std::vector<std::string>{"Models"}, {"nonesuch"}}) {
    // A fresh folder is needed: the join would pick up models.sexp from the run above.
    fixtures::DataFolder empty("extract_driver_none");
    g_calls.clear();
    ExtractOutput out;
    out.root = empty.root;
    ExtractProgress q;
    ASSERT_TRUE(import_run_extract(source, out, none, &q, error)) << error;
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(q.overall.load(), 1000);
    std::ifstream in(empty.path("manifest.sexp"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), kJoinLine);
  }
}

TEST_F(Driver, StopAfterAFamilyEndsTheRunWithoutItsManifest) {
  ExtractProgress p;
  g_stop = "motion";
  EXPECT_FALSE(run({}, &p));
  EXPECT_EQ(error, "stopped");
  EXPECT_EQ(ran().back(), "motion");
  EXPECT_TRUE(exists("manifest/skeletons.sexp"));
  // The writer had returned true, but the stop is seen before its manifest is written, so a family
  // that may be cut short leaves no file.
  EXPECT_FALSE(exists("manifest/motion.sexp"));
  EXPECT_FALSE(exists("manifest.sexp"));

  // Set before the run, no family starts.
  g_calls.clear();
  // The same record is used again, with stop still set from the first run.
  EXPECT_FALSE(run({}, &p));
  EXPECT_EQ(error, "stopped");
  EXPECT_TRUE(g_calls.empty());
}

// A writer that fails, or a manifest file that can't be made (a folder in
// its place), ends the run there.
TEST_F(Driver, AFailingFamilyEndsTheRun) {
  struct Case {
    // The family just before the failing one in run order; its manifest shows that the run got
    // that far.
    const char* family, *before;
    bool writer_fails;
  };
  for (const Case& c : {Case{"nav", "collision", true}, Case{"motion", "skeletons", false}}) {
    SCOPED_TRACE(c.family);
    // Clears the previous case's manifests, so the check on the family before can't pass on a
    // leftover.
    fs::remove_all(data.path("manifest"));
    g_calls.clear();
    g_fail = c.writer_fails ? c.family : "";
    // With a folder at the manifest's path the writer succeeds and it is the driver's own file
    // write that fails.
    if (!c.writer_fails) fs::create_directories(data.path(std::string("manifest/") + c.family + ".sexp"));
    ExtractProgress p;
    EXPECT_FALSE(run({}, &p));
    EXPECT_EQ(error, std::string("the ") + c.family + " family failed");
    EXPECT_EQ(ran().back(), c.family);
    EXPECT_TRUE(exists(std::string("manifest/") + c.before + ".sexp"));
    // In the second case the folder is still there, so the check asks for a regular file and not
    // for mere existence.
    EXPECT_FALSE(fs::is_regular_file(data.path(std::string("manifest/") + c.family + ".sexp")));
    EXPECT_FALSE(exists("manifest.sexp"));
    EXPECT_FALSE(exists("manifest.sexp.tmp"));
  }
}

TEST_F(Driver, FlushesEveryFamilyBeforeTheGate) {
  import_set_flush_for_test(test_flush);
  ExtractProgress p;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(run({"models", "ui"}, &p)) << error;
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(g_flushes.size(), 1u);
  EXPECT_EQ(g_flushes[0].root, data.root);
  EXPECT_FALSE(g_flushes[0].gate);
  // Both manifests are on the file system by the time of the single flush, so one call covers
  // them.
  EXPECT_EQ(g_flushes[0].manifests, (std::vector<std::string>{"models", "ui"}));
  EXPECT_TRUE(exists("manifest.sexp"));
  // The staged file becomes the gate under its final name, so no temporary file stays behind.
  EXPECT_FALSE(exists("manifest.sexp.tmp"));
  // The gate's whole text was already in its temporary file at the flush.
  EXPECT_EQ(g_flushes[0].staged, read("manifest.sexp"));
  EXPECT_NE(g_flushes[0].staged.find("models"), std::string::npos);
  // Its own line, after the last family's.
  const size_t ui = log.find("extract: ui in "), flush = log.find("extract: flush to disk in ");
  ASSERT_NE(flush, std::string::npos) << log;
  // If the ui line were missing, ui would be npos, the largest value, and this would fail too.
  EXPECT_LT(ui, flush) << log;

  // A family that fails or a stop ends the run before the flush.
  g_flushes.clear();
  g_fail = "ui";
  // The first run fails in its last family and the second is stopped after its first; the one
  // check at the end covers both.
  EXPECT_FALSE(run({"models", "ui"}, &p));
  g_fail.clear();
  g_stop = "models";
  EXPECT_FALSE(run({"models", "ui"}, &p));
  EXPECT_TRUE(g_flushes.empty());
}

TEST_F(Driver, AFailedFlushFailsTheRunWithoutAGate) {
  import_set_flush_for_test(test_flush);
  g_flush_fails = true;
  ExtractProgress p;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(run({}, &p));
  const std::string log = testing::internal::GetCapturedStderr();
  // The caller gets the name of the gate that was not written, while the cause goes to stderr.
  EXPECT_EQ(error, "can't write " + data.root + "/manifest.sexp");
  EXPECT_NE(log.find("extract: can't flush " + data.root + ": Input/output error\n"), std::string::npos) << log;
  EXPECT_FALSE(exists("manifest.sexp"));
  EXPECT_FALSE(exists("manifest.sexp.tmp"));
  EXPECT_EQ(g_flushes.size(), 1u);
  EXPECT_TRUE(exists("manifest/scenes.sexp"));  // the family manifests stay
  // The time is kept even for a flush that failed.
  EXPECT_GT(import_last_flush_ns(), 0u);
  // A run that ends before the flush leaves no time of an earlier one.
  g_fail = "textures";
  // textures is the first family, so this run ends long before the flush and has to reset the time
  // itself.
  EXPECT_FALSE(run({}, &p));
  EXPECT_EQ(import_last_flush_ns(), 0u);
}

TEST(PlatformFlush, FlushesAFolderAndNamesOneItCannotOpen) {
  fixtures::DataFolder data("platform_flush");
  std::string error;
  EXPECT_TRUE(platform_flush_file_system(data.root, error)) << error;
  EXPECT_FALSE(platform_flush_file_system(data.root + "/gone", error));
  EXPECT_EQ(error, "can't flush " + data.root + "/gone: No such file or directory");
  // A plain file can be opened, but the call wants a folder and says so in the system's words.
  data.write("file", "x");
  EXPECT_FALSE(platform_flush_file_system(data.path("file"), error));
  EXPECT_EQ(error, "can't flush " + data.path("file") + ": Not a directory");
}

TEST(PlatformStage, StagesBesideTheFileAndCommitsOrDiscards) {
  fixtures::DataFolder data("platform_stage");
  const std::string path = data.path("gate");
  data.write("gate", "old");
  const std::string text = "new";
  // The piece is a pointer and a length into text, which has to stay alive and unchanged while it
  // is staged.
  const PlatformBytes piece{text.data(), text.size()};
  const auto read = [&](const std::string& name) {
    std::ifstream in(data.path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::string error;
  ASSERT_TRUE(platform_stage_file(path, &piece, 1, error)) << error;
  EXPECT_EQ(read("gate"), "old");  // untouched until the commit
  EXPECT_EQ(read("gate.tmp"), "new");
  // The commit moves the temporary file over the old one, so a reader of gate finds the old text
  // or the new one.
  ASSERT_TRUE(platform_commit_staged_file(path, error)) << error;
  EXPECT_EQ(read("gate"), "new");
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  // Nothing staged: the commit fails and names the file.
  EXPECT_FALSE(platform_commit_staged_file(path, error));
  EXPECT_EQ(error, "can't write " + path);
  EXPECT_EQ(read("gate"), "new");
  ASSERT_TRUE(platform_stage_file(path, &piece, 1, error));
  platform_discard_staged_file(path);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  // Staging does not make missing folders. This error names the temporary file, as that is the one
  // that could not be opened.
  EXPECT_FALSE(platform_stage_file(data.path("gone/gate"), &piece, 1, error));
  EXPECT_EQ(error, "can't write " + data.path("gone/gate.tmp"));
}

TEST(PlatformStage, ManyPiecesGoInOrderAndAShortWriteFails) {
  fixtures::DataFolder data("platform_stage_pieces");
  const std::string path = data.path("gate");
  // More pieces than one gathered write takes, some of them empty.
  std::vector<std::string> texts;
  std::string whole;
  for (int i = 0; i < 150; ++i) {
    // 21 of the 150 pieces are empty. The others are their number followed by that many letters,
    // so a lost or swapped piece changes the text.
    texts.push_back(i % 7 == 3 ? std::string() : std::to_string(i) + std::string(static_cast<size_t>(i), 'a' + i % 26));
    whole += texts.back();
  }
  std::vector<PlatformBytes> pieces;
  // The views are taken after the last push_back; a vector that grows moves its strings and would
  // leave earlier pointers dangling.
  for (const std::string& t : texts) pieces.push_back({t.data(), t.size()});
  std::string error;
  ASSERT_TRUE(platform_stage_file(path, pieces.data(), pieces.size(), error)) << error;
  std::ifstream in(path + ".tmp", std::ios::binary);
  // A plain comparison under EXPECT_TRUE keeps a failure from printing thousands of characters.
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == whole);
  platform_discard_staged_file(path);

  // A file size limit cuts the gathered write inside the second piece; the
  // rest of that piece then fails, and no temporary file stays.
  const std::string run(600, 'r');
  // Under a limit of 1000 bytes the first piece fits whole and 400 bytes of the second do; the
  // next write, for the 200 left over, gets nothing through.
  const PlatformBytes three[] = {{run.data(), run.size()}, {run.data(), run.size()}, {run.data(), run.size()}};
  // The limit holds for the whole process, and lowering the hard limit can't be undone without
  // privilege, so it is set in a child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1000, 1000};
    // By default the signal kills the process. Ignored, it lets the write return an error that the
    // staging code can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    std::string why;
    const bool staged = platform_stage_file(path, three, 3, why);
    // The exit code says what went wrong: 1 for a write that passed, 2 for a temporary file left
    // over, 3 for a limit that could not be set, 4 for another message. _exit skips the test
    // framework's exit handlers in the child.
    _exit(staged ? 1 : fs::exists(path + ".tmp") ? 2 : why == "can't write " + path ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Driver, WithoutProgressTheLogSaysMinusOneAndStopIsNotRead) {
  // test_writer sets stop through the progress pointer, so with none both families run to the end.
  g_stop = "textures";  // has no record to set
  testing::internal::CaptureStdout();
  ASSERT_TRUE(run({"textures", "ui"}, nullptr)) << error;
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(g_calls[0].has_progress);
  EXPECT_NE(log.find("extract: textures in 0.0 s (-1 assets asked)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("extract: ui in 0.0 s (-1 assets asked)\n"), std::string::npos) << log;
}

TEST_F(Driver, FamilyManifestBytes) {
  output.root = data.root + "/deeper/folder";  // the manifest folder's parents are made
  // A family without forms still gets its file, holding just the header line.
  FamilyManifest none{"scenes", {}};
  // Forms are written as they stand, inner newlines included, and a newline is added after each.
  FamilyManifest two{"textures", {"(texture-set 3\n  (picture \"a.png\"))", "(texture-set 4)"}};
  ASSERT_TRUE(import_write_family_manifest(output, none));
  ASSERT_TRUE(import_write_family_manifest(output, two));
  const std::string scenes = ";; scenes: written by kg_extract (tools/extract), see docs/assets.md\n";
  const std::string textures =
      ";; textures: written by kg_extract (tools/extract), see docs/assets.md\n"
      "(texture-set 3\n  (picture \"a.png\"))\n(texture-set 4)\n";
  EXPECT_EQ(read("deeper/folder/manifest/scenes.sexp"), scenes);
  EXPECT_EQ(read("deeper/folder/manifest/textures.sexp"), textures);
  ASSERT_TRUE(import_join_manifests(output));
  // The join keeps the header line of every family file; it copies whole files and does not parse
  // them.
  EXPECT_EQ(read("deeper/folder/manifest.sexp"), kJoinLine + scenes + textures);
}

TEST_F(Driver, JoinTakesSexpFilesInCodeUnitOrder) {
  output.root = data.root;
  // Left from an earlier run, or not a family manifest at all.
  data.write("manifest/text.sexp", "T\n");
  data.write("manifest/textures.sexp", "X\n");
  data.write("manifest/Zed.sexp", "Z\n");
  data.write("manifest/audio.sexp", "A\n");
  data.write("manifest/notes.txt", "no\n");
  data.write("manifest/AUDIO2.SEXP", "no\n");
  ASSERT_TRUE(import_join_manifests(output));
  // Capitals sort before small letters, so Zed comes first. The extension is matched by case,
  // which leaves out AUDIO2.SEXP.
  EXPECT_EQ(read("manifest.sexp"), kJoinLine + "Z\nA\nT\nX\n");

  // A stale gate is replaced whole.
  data.write("manifest/audio.sexp", "B\n");
  ASSERT_TRUE(import_join_manifests(output));
  EXPECT_EQ(read("manifest.sexp"), kJoinLine + "Z\nB\nT\nX\n");
}

TEST_F(Driver, JoinCopiesEveryEntryWhole) {
  output.root = data.root;
  // Past any one read, with no two stretches alike, so a lost or doubled
  // stretch shows; an empty entry and one without a final newline add nothing.
  std::string big;
  // Counting upward makes just over 1 MiB of text with no repeated stretch.
  for (int i = 0; big.size() < (1u << 20) + 7; ++i) big += std::to_string(i) + ' ';
  data.write("manifest/a.sexp", big);
  data.write("manifest/b.sexp", "");
  data.write("manifest/c.sexp", "(c)");
  data.write("manifest/d.sexp", "(d)\n");
  ASSERT_TRUE(import_join_manifests(output));
  // The join adds no newline of its own: c.sexp ends without one, so (d) follows on the same line.
  EXPECT_TRUE(read("manifest.sexp") == kJoinLine + big + "(c)(d)\n");
}

TEST_F(Driver, JoinFailsOnAnEntryItCannotRead) {
  output.root = data.root;
  data.write("manifest/audio.sexp", "A\n");
  // A dangling link stands for any unreadable file: root reads every mode.
  fs::create_symlink(data.path("manifest/gone"), data.path("manifest/x.sexp"));
  EXPECT_FALSE(import_join_manifests(output));
  EXPECT_FALSE(exists("manifest.sexp"));
  EXPECT_FALSE(exists("manifest.sexp.tmp"));

  fs::remove(data.path("manifest/x.sexp"));
  // A folder is a different failure from the link: the link can't be opened at all, while on Linux
  // a folder opens for reading and fails at the read.
  fs::create_directory(data.path("manifest/y.sexp"));
  EXPECT_FALSE(import_join_manifests(output));
  EXPECT_FALSE(exists("manifest.sexp"));

  // Through the driver, the join's own error, for the folder and the link.
  for (const bool link : {false, true}) {
    if (link) {
      fs::remove(data.path("manifest/y.sexp"));
      fs::create_symlink(data.path("manifest/gone"), data.path("manifest/x.sexp"));
    }
    // The ui writer and its manifest succeed on both passes, so the failure comes from the join.
    // The first pass uses the folder left from above, the second swaps it for the link.
    EXPECT_FALSE(run({"ui"}, nullptr)) << link;
    EXPECT_EQ(error, "can't write " + data.root + "/manifest.sexp");
    EXPECT_FALSE(exists("manifest.sexp"));
    EXPECT_FALSE(exists("manifest.sexp.tmp"));
  }
}

TEST_F(Driver, TheGateHoldsWhatTheDiskHolds) {
  // An earlier run's leftovers: one the run writes over with less, one it
  // leaves alone.
  data.write("manifest/ui.sexp", std::string(5000, 'u') + "\n");
  // The join takes what the folder holds, not what this run wrote, so an old family file stays
  // part of the gate.
  data.write("manifest/zz-old.sexp", "(old)\n");
  ASSERT_TRUE(run({"models", "ui"}, nullptr)) << error;
  // The old 5001 bytes are gone, with no tail left behind the shorter text.
  EXPECT_EQ(read("manifest/ui.sexp"), family_file("ui"));
  std::string from_disk;
  // Builds the joined text again from the files on disk, to compare with the gate the run wrote.
  ASSERT_TRUE(import_join_text(output, from_disk));
  EXPECT_EQ(from_disk, kJoinLine + family_file("models") + family_file("ui") + "(old)\n");
  EXPECT_EQ(read("manifest.sexp"), from_disk);
}

}  // namespace
