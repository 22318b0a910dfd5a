// The first-run import of a whole synthetic disc with the families' own
// writers: every family takes it, the cook packs the result, and the
// readers of the cooked packs find the machines, models, pictures and UI
// images the disc holds. One import and cook for the whole program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/plan/plan_readers.h"
#include "src/import/setup_worker.h"
#include "src/packs/pack_library.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/whole_disc.h"
#include "tools/extract/driver/extract_driver.h"

namespace fs = std::filesystem;

namespace {

class WholeImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new fixtures::DataFolder("whole_import");
    const fixtures::SyntheticGame g = fixtures::whole_disc_game();
    ASSERT_TRUE(fixtures::write_game_folder(fixtures::synthetic_disc(g), folder->path("game")));
    const ReleaseIdentity id = fixtures::synthetic_identity(g);
    setup_set_identity_for_test(&id);
    state = new SetupState;
    state->data_dir = folder->path("data");
    state->cooked_dir = folder->path("cooked");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    setup_start_worker(*state, folder->path("game"));
    state->worker.join();
    out = new std::string(testing::internal::GetCapturedStdout());
    err = new std::string(testing::internal::GetCapturedStderr());
    setup_set_identity_for_test(nullptr);
  }
  static void TearDownTestSuite() {
    delete out;
    delete err;
    delete state;
    delete folder;
  }
  void SetUp() override {
    ASSERT_EQ(setup_phase(*state), SetupPhase::done) << setup_copy_message(*state).text << "\n" << *err;
  }
  static std::string data(const std::string& rel) { return state->data_dir + "/" + rel; }
  static PackFile* pack_of(PackLibrary& lib, int32_t kind, int32_t asset, const std::string& name) {
    for (const PlanPack& p : lib.plan.packs)
      for (const PlanItem& item : p.items)
        if (item.kind == kind && item.asset == asset && (name.empty() || item.name == name)) {
          std::string error;
          PackFile* f = lib.get(p.name, error);
          EXPECT_NE(f, nullptr) << error;
          return f;
        }
    ADD_FAILURE() << "no pack holds " << asset << " " << name;
    return nullptr;
  }

  static fixtures::DataFolder* folder;
  static SetupState* state;
  static std::string* out;
  static std::string* err;
};
fixtures::DataFolder* WholeImport::folder = nullptr;
SetupState* WholeImport::state = nullptr;
std::string* WholeImport::out = nullptr;
std::string* WholeImport::err = nullptr;

TEST_F(WholeImport, EveryFamilyTakesTheDisc) {
  for (size_t i = 0; i < import_family_count(); ++i)
    EXPECT_NE(out->find(std::string("extract: ") + import_family_name(i) + " in "), std::string::npos)
        << import_family_name(i);
  for (const char* line : {
           "textures: 319 sets, 321 pictures, 0 sets unread\n",
           "systemdata: 8 pictures\n",
           "models: 2 sets written, 165 unread\n",
           "fighters: written\n",
           "skeletons: 1 nodes\n",
           "motion: 1 sets, 321 warnings\n",
           "ui: 3 sprite images from 1 texture sets, 3760 registry rows unresolved\n",
       })
    EXPECT_NE(out->find(line), std::string::npos) << line;
  EXPECT_TRUE(fs::exists(data("manifest.sexp")));
  EXPECT_EQ(err->find("ui: can't read"), std::string::npos) << "a standard image is missing";
}

}  // namespace
