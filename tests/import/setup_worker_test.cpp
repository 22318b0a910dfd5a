// The setup worker: its messages, bar and line, free-space rules, and whole
// runs over a synthetic copy with test writers in the families' place.
#include "src/import/setup_worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/disc_builder.h"
#include "tests/fixtures/whole_data_folder.h"
#include "tools/extract/source/extract_source.h"

namespace fs = std::filesystem;

namespace setup_worker_test {

constexpr uint64_t kMiB = 1024 * 1024;

// The same error text goes in for each kind, which shows where it comes out again: kind 1 uses it
// as the whole text and kind 4 puts it inside a sentence, while the other four have fixed wording.
TEST(SetupMessages, EveryOpenFailure) {
  struct Case {
    int32_t kind;
    const char* title;
    const char* text;
  } cases[] = {
      {1, "That can't be opened", "can't open /x: No such file"},
      {2, "This file is still packed",
       "It's a .zip, .7z or .rar archive. Unpack it first, then drag the .iso inside it onto this window."},
      {3, "This isn't Kestrel Grind",
       "It isn't an Xbox disc image or a Kestrel Grind game folder. Drag the disc image (.iso) you made from your "
       "disc, or the folder that holds default.xbe and Media."},
      {4, "This isn't Kestrel Grind",
       "That's another Xbox game: can't open /x: No such file. Drag a copy of your Kestrel Grind disc instead."},
      {5, "This copy of Kestrel Grind can't be read yet",
       "It's Kestrel Grind, but not the North American (USA) release, which is the only one Duskmantle reads so far."},
      {6, "The image is damaged",
       "Part of it is missing or can't be read; it may have been cut short while it was copied. Make a new copy of "
       "your disc and try again."},
  };
  for (const Case& c : cases) {
    const SetupMessage m = setup_source_message(c.kind, "can't open /x: No such file");
    EXPECT_EQ(m.title, c.title) << c.kind;
    EXPECT_EQ(m.text, c.text) << c.kind;
  }
  // Kinds outside 1 to 6 get the text of kind 3. The two calls pass different errors, so equal
  // texts also show that the error is left out of this message.
  for (int32_t outside : {0, 7, -1})
    EXPECT_EQ(setup_source_message(outside, "e").text, setup_source_message(3, "").text);
}

// One set of progress numbers serves all seven phases, so only the phase decides whether they
// count. Just the reading phase uses them: 821 * 940 / 1000 is 771.74, cut down to 771. The other
// phases show a fixed bar.
TEST(SetupMessages, BarAndLineByPhase) {
  SetupState s;
  s.progress.share = 821;
  s.progress.expected = 1304;
  s.progress.asked = 1304;
  s.progress.family = 0;
  struct Case {
    SetupPhase phase;
    int bar;
    const char* line;
  } cases[] = {
      {SetupPhase::waiting, 0, ""},
      {SetupPhase::opening, 0, "Opening the disc..."},
      {SetupPhase::reading, 771, "Reading the disc: Pictures"},  // 821 * 940 / 1000
      {SetupPhase::preparing, 960, "Preparing the game's files..."},
      {SetupPhase::done, 1000, "Done."},
      {SetupPhase::failed, 0, ""},
      {SetupPhase::stopped, 0, ""},
  };
  for (const Case& c : cases) {
    s.phase = static_cast<int32_t>(c.phase);
    EXPECT_EQ(setup_bar_permille(s), c.bar) << c.line;
    EXPECT_EQ(setup_progress_text(s), c.line);
  }
  s.phase = static_cast<int32_t>(SetupPhase::reading);
  // share is still 821 from above, so this asks for the 940 limit with both numbers set.
  s.progress.overall = 1000;
  EXPECT_EQ(setup_bar_permille(s), 940);  // reading never shows more than 94 %
  // With no family under way the line drops the colon and the name instead of looking up an index
  // of -1.
  s.progress.family = -1;
  EXPECT_EQ(setup_progress_text(s), "Reading the disc...");
}

TEST(SetupSpace, MissingFolderAndNeed) {
  fixtures::DataFolder d("setup_space");
  const uint64_t here = setup_free_bytes(d.root);
  EXPECT_NE(here, UINT64_MAX);
  // A folder that isn't there yet must still give an amount, because the worker asks before it
  // makes the data folder. UINT64_MAX is ruled out separately, since it would pass the check for
  // more than 0.
  EXPECT_GT(setup_free_bytes(d.root + "/not/made/yet"), 0u);
  EXPECT_NE(setup_free_bytes(d.root + "/not/made/yet"), UINT64_MAX);

  setenv("KESTRELGRIND_DEV_SETUP_NEED_GB", "plenty", 1);
  EXPECT_TRUE(setup_check_free_space(d.root));  // not a number: 0
  setenv("KESTRELGRIND_DEV_SETUP_NEED_GB", "5000", 1);
  EXPECT_FALSE(setup_check_free_space(d.root));
  // A fixed amount makes the whole sentence comparable on any machine. The need in it still comes
  // from the variable, set to 5000 above.
  setup_set_free_bytes_for_test([](const std::string&) -> uint64_t { return 1250000000; });
  const SetupMessage m = setup_out_of_space_message("/data");
  EXPECT_EQ(m.title, "Out of space");
  EXPECT_EQ(m.text,
            "Setup needs about 5000.0 GB free on the drive that holds /data, and there is only 1.2 GB. Free some "
            "space, then drag the disc in again.");
  // The variable and the replaced function both outlast this test, so they are put back for the
  // ones that follow.
  setup_set_free_bytes_for_test(nullptr);
  unsetenv("KESTRELGRIND_DEV_SETUP_NEED_GB");
}

// ---- whole runs --------------------------------------------------------------

std::string g_fail_family;
// The family whose writer raises the stop flag. That writer still reports success, so the run has
// to end as stopped and not as failed.
std::string g_stop_family;
std::string g_kill_family;  // the process dies by SIGKILL as this family runs
// The running test's state, for the writers, which are plain functions and can't reach the
// fixture.
SetupState* g_state = nullptr;
int g_bar_in_writer = -1;
// What the replaced free-space function answers for the data folder; the next one is for the
// cooked folder. Two values let one place run full while the other has room.
uint64_t g_free = UINT64_MAX;
uint64_t g_cooked_free = UINT64_MAX;

std::string g_whole;  // a small whole data folder, for the cook
bool g_skip_whole = false;
SetupState* g_cancel_at_space = nullptr;

// The textures row puts the whole folder in place and hands back its
// manifest; the other rows add nothing.
bool test_writer(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  if (manifest.family == "ui" && g_state) g_bar_in_writer = setup_bar_permille(*g_state);
  if (manifest.family == g_stop_family) output.progress->stop.store(true);
  // SIGKILL can't be caught, so no cleanup runs in the process. Whatever is on disk at this moment
  // is what the next start finds.
  if (manifest.family == g_kill_family) ::raise(SIGKILL);
  if (manifest.family == "textures" && !g_skip_whole) {
    std::error_code ec;
    // Tests run several copies into one data folder, so files from an earlier run have to be
    // overwritten and not reported as errors.
    fs::copy(g_whole, output.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    // The copied folder brings its own manifest along. It is taken out and its text handed back as
    // a form, so that the gate comes from the driver and not from this copy.
    fs::remove(output.root + "/manifest.sexp");
    manifest.forms.push_back(fixtures::whole_manifest_text());
  }
  // An empty asset list fails the family too, so a run that reaches done also shows that the
  // source was opened with its assets.
  return !source.assets.empty() && manifest.family != g_fail_family;
}

class SetupRun : public ::testing::Test {
 protected:
  // The image and the folder are built once from the same game, and the identity is taken from
  // that game too, so both pass the release check. Tests only read them; what a run writes goes to
  // the test's own data folder.
  static void SetUpTestSuite() {
    game = new fixtures::SyntheticGame(fixtures::synthetic_game());
    identity = fixtures::synthetic_identity(*game);
    copies = new fixtures::DataFolder("setup_copies");
    ASSERT_TRUE(fixtures::write_xiso(fixtures::synthetic_disc(*game), copies->path("game.iso")));
    ASSERT_TRUE(fixtures::write_game_folder(fixtures::synthetic_disc(*game), copies->path("folder")));
    whole = new fixtures::DataFolder("setup_whole");
    fixtures::write_whole_data_folder(*whole);
    g_whole = whole->root;
  }
  static void TearDownTestSuite() {
    delete whole;
    delete copies;
    delete game;
  }
  void SetUp() override {
    for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, test_writer);
    setup_set_identity_for_test(&identity);
    // The stop is raised only in the reading phase, so a space check made in an earlier phase lets
    // the run go on. The answer depends on "cooked" being in the path, so the data folder's path
    // must not contain that word.
    setup_set_free_bytes_for_test([](const std::string& folder) {
      // The check after the families is the last step before the cook.
      if (g_cancel_at_space && setup_phase(*g_cancel_at_space) == SetupPhase::reading)
        g_cancel_at_space->progress.stop.store(true);
      return folder.find("cooked") != std::string::npos ? g_cooked_free : g_free;
    });
    // These globals outlive the fixture, so a value left by one test would change the runs of the
    // next.
    g_fail_family.clear();
    g_stop_family.clear();
    g_kill_family.clear();
    g_free = UINT64_MAX;
    g_cooked_free = UINT64_MAX;
    g_skip_whole = false;
    g_cancel_at_space = nullptr;
    g_state = &state;
    state.data_dir = data.path("data");
    state.cooked_dir = data.path("cooked");
  }
  void TearDown() override {
    // The cancel comes first, while the writers, the identity and g_state that a run uses are
    // still in place.
    setup_cancel(state);
    for (size_t i = 0; i < import_family_count(); ++i) import_set_family_writer_for_test(i, nullptr);
    setup_set_identity_for_test(nullptr);
    setup_set_free_bytes_for_test(nullptr);
    unsetenv("KESTRELGRIND_DEV_SETUP_NEED_GB");
    // The state is a member and goes away with the fixture, so the pointer must not outlast it.
    g_state = nullptr;
  }
  // Runs one copy to its end. The join makes the returned phase final and lets the test read the
  // state and the globals without a lock, since it sets them before the start and reads them after
  // the join. The state may be used for several runs in a row.
  SetupPhase run(const std::string& path) {
    setup_start_worker(state, path);
    state.worker.join();
    return setup_phase(state);
  }
  // The gate is the manifest in the data folder: when it is there, the next start takes the data
  // as ready.
  bool gate() const { return fs::exists(state.data_dir + "/manifest.sexp"); }

  static fixtures::SyntheticGame* game;
  static ReleaseIdentity identity;
  static fixtures::DataFolder* copies;
  static fixtures::DataFolder* whole;
  fixtures::DataFolder data{"setup_run"};
  // Declared after the data folder, so it is destroyed before it.
  SetupState state;
};
fixtures::SyntheticGame* SetupRun::game = nullptr;
ReleaseIdentity SetupRun::identity;
fixtures::DataFolder* SetupRun::copies = nullptr;
fixtures::DataFolder* SetupRun::whole = nullptr;

TEST_F(SetupRun, ImageAndFolderRunToDone) {
  for (const char* copy : {"game.iso", "folder"}) {
    ASSERT_EQ(run(copies->path(copy)), SetupPhase::done) << copy << ": " << setup_copy_message(state).text;
    EXPECT_TRUE(gate());
    EXPECT_EQ(setup_bar_permille(state), 1000);
    bool packs = false;
    for (const auto& e : fs::directory_iterator(state.cooked_dir)) packs = packs || e.path().extension() == ".pack";
    EXPECT_TRUE(packs);
    // ui starts after 917 of 998: 918 per mille, scaled to 940.
    EXPECT_EQ(g_bar_in_writer, 862);
  }
}

TEST_F(SetupRun, FailuresAndASecondSource) {
  EXPECT_EQ(run(copies->path("nothing.iso")), SetupPhase::failed);
  EXPECT_EQ(setup_copy_message(state).title, "That can't be opened");

  setenv("KESTRELGRIND_DEV_SETUP_NEED_GB", "5000", 1);
  // 1 GB free against a need of 5000 GB stops the run at the first check.
  g_free = 1000000000;
  EXPECT_EQ(run(copies->path("game.iso")), SetupPhase::failed);
  EXPECT_EQ(setup_copy_message(state).title, "Out of space");
  EXPECT_FALSE(fs::exists(state.data_dir));  // nothing made before the check passes
  unsetenv("KESTRELGRIND_DEV_SETUP_NEED_GB");
  // This much free space meets any need, so the failures below can't be put down to space.
  g_free = UINT64_MAX;

  // A family failing with room to spare is a damaged copy; the old gate goes.
  g_fail_family = "nav";
  // An old gate is planted because a run that merely wrote none would leave this one standing.
  data.write("data/manifest.sexp", ";; from an earlier copy\n");
  EXPECT_EQ(run(copies->path("game.iso")), SetupPhase::failed);
  EXPECT_EQ(setup_copy_message(state).title, "The image is damaged");
  EXPECT_FALSE(gate());
  // The same failing family gets another title and text when the copy is a folder, as there is no
  // image to call damaged.
  EXPECT_EQ(run(copies->path("folder")), SetupPhase::failed);
  EXPECT_EQ(setup_copy_message(state).title, "The game folder is damaged");
  EXPECT_EQ(setup_copy_message(state).text,
            "Some of the game's files couldn't be read. Make a new copy of your disc and try again.");

  // The second source after the failures joins the finished worker and runs.
  g_fail_family.clear();
  EXPECT_EQ(run(copies->path("game.iso")), SetupPhase::done);
  EXPECT_TRUE(gate());
}

TEST_F(SetupRun, SpaceThresholdsAfterReading) {
  // A need of 0 lets any amount through the first check, so the small amounts below reach the
  // later ones. There, 64 MiB is just enough to go on after the families, and a failed family is
  // blamed on space below 256 MiB and on the copy from 256 MiB up. Each limit is tried at the
  // exact byte and one byte under.
  setenv("KESTRELGRIND_DEV_SETUP_NEED_GB", "0", 1);
  struct Case {
    uint64_t free;
    bool fail_family;
    SetupPhase want;
    const char* title;
  } cases[] = {
      {64 * kMiB, false, SetupPhase::done, ""},
      {64 * kMiB - 1, false, SetupPhase::failed, "Out of space"},
      {256 * kMiB - 1, true, SetupPhase::failed, "Out of space"},
      {256 * kMiB, true, SetupPhase::failed, "The image is damaged"},
  };
  for (const Case& c : cases) {
    g_free = c.free;
    g_fail_family = c.fail_family ? "ui" : "";
    EXPECT_EQ(run(copies->path("game.iso")), c.want) << c.free;
    if (c.want == SetupPhase::failed) {
      EXPECT_EQ(setup_copy_message(state).title, c.title) << c.free;
      EXPECT_FALSE(gate());
    }
  }
}

TEST_F(SetupRun, CancelDuringTheFamiliesLeavesNoGate) {
  // A finished run comes first, so there is a real gate for the stopped run to remove.
  ASSERT_EQ(run(copies->path("game.iso")), SetupPhase::done);
  g_stop_family = "motion";
  EXPECT_EQ(run(copies->path("game.iso")), SetupPhase::stopped);
  EXPECT_FALSE(gate());

  // Set as the cook begins: the cook stops and the gate the driver wrote goes.
  g_stop_family.clear();
  g_cancel_at_space = &state;
  EXPECT_EQ(run(copies->path("game.iso")), SetupPhase::stopped);
  EXPECT_FALSE(gate());
}

// A kill (or power loss) while any family runs leaves no gate, even where a
// complete earlier copy had left one: the next start opens the setup again.
TEST_F(SetupRun, KilledDuringAnyFamilyLeavesNoGate) {
  for (size_t row = 0; row < import_family_count(); ++row) {
    data.write("data/manifest.sexp", ";; from an earlier copy\n");
    // The child gets its own copy of the globals, so the family to kill is set only there, while
    // the data folder on disk is shared. The worker is started after the fork because a fork
    // carries over only the calling thread.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_kill_family = import_family_name(row);
      setup_start_worker(state, copies->path("game.iso"));
      state.worker.join();
      _exit(0);  // not reached: the family kills the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that got through without running this family would exit with 0 and fail here, so no
    // row can pass unnoticed.
    ASSERT_TRUE(WIFSIGNALED(status)) << import_family_name(row);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_FALSE(gate()) << import_family_name(row);
  }
}

TEST_F(SetupRun, AFailedCook) {
  g_skip_whole = true;  // nothing for the cook to read
  // Exactly 256 MiB still counts as room enough, so the failure is put down to the cook itself.
  g_cooked_free = 256 * kMiB;
  EXPECT_EQ(run(copies->path("game.iso")), SetupPhase::failed);
  const SetupMessage m = setup_copy_message(state);
  EXPECT_EQ(m.title, "Setup couldn't finish");
  EXPECT_EQ(m.text.rfind("Preparing the game's files failed: ", 0), 0u) << m.text;
  EXPECT_TRUE(gate());  // the pack library cooks what is missing when it opens

  // One byte less turns the same failure into a lack of space. The message then names the cooked
  // folder, and the gate goes, where the failure above kept it.
  g_cooked_free = 256 * kMiB - 1;
  EXPECT_EQ(run(copies->path("game.iso")), SetupPhase::failed);
  EXPECT_EQ(setup_copy_message(state).title, "Out of space");
  EXPECT_NE(setup_copy_message(state).text.find(state.cooked_dir), std::string::npos);
  EXPECT_FALSE(gate());
}

}  // namespace setup_worker_test
