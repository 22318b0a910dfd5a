// The effect asset load with each of its pack reads failed in turn (libfiu's
// preload failing fopen or fread inside the unmodified load): a model set
// that can't be read fails the load with a message, a texture set is
// reported and skipped, and the same system loads again once reads work.
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/battle/scenery.h"
#include "src/effects/effects_system.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "tests/fixtures/whole_data_folder.h"

namespace {

int calls_before_failure = 0;
// Lets the first calls through, then fails every later one.
int fail_after(const char*, int*, void**, unsigned int*) { return calls_before_failure-- > 0 ? 0 : 1; }

class EffectAssetsFault : public testing::TestWithParam<const char*> {};

TEST_P(EffectAssetsFault, EveryFailedReadFailsTheLoadAndALaterLoadWorks) {
  ASSERT_EQ(fiu_init(0), 0);
  fixtures::DataFolder folder("effect_assets_fiu");
  fixtures::write_whole_data_folder(folder);
  Renderer renderer;  // no device: the uploads give -1, the reads are real
  int failed = 0;
  bool loaded = false;
  for (int pass = 0; pass < 200 && !loaded; ++pass) {
    PackLibrary packs;  // fresh, so that no pack read before stays cached
    Scenery scenery;
    std::string error;
    ASSERT_TRUE(packs.open(folder.root, folder.root + "/cache", error)) << error;
    ::testing::internal::CaptureStdout();
    const bool scene = scene_load_scenery(scenery, renderer, packs, 0, 0, error, {});
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(scene) << error;
    EffectsPtr fx;
    ASSERT_TRUE(fx_create(fx, error)) << error;
    fx_start_fight(*fx, 0, 1);
    calls_before_failure = pass;
    ::testing::internal::CaptureStderr();  // its file opened before the fault is armed
    ASSERT_EQ(fiu_enable_external(GetParam(), 1, nullptr, 0, fail_after), 0);
    const bool ok = fx_load_assets(*fx, packs, scenery, renderer, error);
    fiu_disable(GetParam());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (calls_before_failure >= 0) {  // every read of the load went through
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(fx->assets.loaded, 1);
      loaded = true;
      break;
    }
    ++failed;
    if (ok) {
      // Only a texture set may be missing: the load says so and goes on.
      EXPECT_NE(printed.find("texture set"), std::string::npos) << "pass " << pass << ": " << printed;
      continue;
    }
    EXPECT_FALSE(error.empty()) << "pass " << pass;
    EXPECT_NE(fx->assets.loaded, 1) << "pass " << pass;
    // The failed load leaves the system able to load again.
    fx_free_assets(fx->assets);
    error.clear();
    ::testing::internal::CaptureStderr();
    const bool again = fx_load_assets(*fx, packs, scenery, renderer, error);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(again) << "pass " << pass << ": " << error;
  }
  EXPECT_TRUE(loaded);
  EXPECT_GT(failed, 5) << "the load read fewer packs than the folder's effect sets";
}

INSTANTIATE_TEST_SUITE_P(Points, EffectAssetsFault, testing::Values("posix/stdio/oc/fopen", "posix/stdio/rw/fread"));

}  // namespace
