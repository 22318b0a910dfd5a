// A machine family's file write failing after the open, through libfiu's
// POSIX preload: the family names the file and ends with false, without its
// summary line or a manifest form.
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "tests/extract/models/machine_test_util.h"
#include "tools/extract/fighters/fighters_family.h"
#include "tools/extract/models/models_family.h"
#include "tools/extract/motion/motion_family.h"
#include "tools/extract/skeletons/skeletons_family.h"

namespace {

using machine_tests::MachineRun;

int failures_left = 0;
// Fails the next call only, so the message printed afterwards still shows.
int fail_once(const char*, int*, void**, unsigned int*) { return failures_left-- > 0 ? 1 : 0; }

struct Case {
  const char* family;
  ExtractFamilyWriter writer;
  const char* line;  // on standard error; the models' names the full path, after "models: "
};

class MachineWriteFault : public testing::TestWithParam<const char*> {};

TEST_P(MachineWriteFault, EndsTheFamily) {
  ASSERT_EQ(fiu_init(0), 0);
  fixtures::MachineXbe x;
  x.put_u32(0x2415D0, 0x200000);  // one graph node
  std::vector<fixtures::MachineAsset> assets(2);
  assets[0] = {0, {0, 0, -1}, fixtures::machine_model_set_bytes(), "parts"};
  assets[1] = {4, {0, 0, 0}, fixtures::machine_motion_set_bytes(), "motion"};
  const Case cases[] = {
      {"models", write_models_family, "models: can't write "},
      {"fighters", write_fighters_family, "fighters: can't write tables/fighter_assets.sexp\n"},
      {"skeletons", write_skeletons_family, "skeletons: can't write tables/vt_graphs.sexp\n"},
      {"motion", write_motion_family, "motion: can't write motion/0001_motion.sexp\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    MachineRun r(std::string("machine_fiu_") + c.family, x, assets);
    ExtractOutput output;
    output.root = r.out.root;
    FamilyManifest manifest;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    failures_left = 1;
    // With no errno given the preload may pick EINTR, which a writer may
    // rightly retry: fail with EIO.
    ASSERT_EQ(fiu_enable_external(GetParam(), 1, reinterpret_cast<void*>(static_cast<intptr_t>(EIO)), 0, fail_once), 0);
    const bool ok = c.writer(r.source, output, manifest);
    fiu_disable(GetParam());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
    EXPECT_TRUE(manifest.forms.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Points, MachineWriteFault, testing::Values("posix/io/rw/write", "posix/io/oc/close"));

}  // namespace
