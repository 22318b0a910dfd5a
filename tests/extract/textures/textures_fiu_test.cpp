// A picture whose file write fails after the open, through libfiu's POSIX
// preload: the textures family names it and ends with false, without its
// summary line or the set's form.
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/texture_game.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/textures/textures_family.h"

namespace {

int failures_left = 0;
// Fails the next call only, so the message printed afterwards still shows.
int fail_once(const char*, int*, void**, unsigned int*) { return failures_left-- > 0 ? 1 : 0; }

class PictureWriteFault : public testing::TestWithParam<const char*> {};

TEST_P(PictureWriteFault, EndsTheFamily) {
  ASSERT_EQ(fiu_init(0), 0);
  const fixtures::DataFolder disc("extract_pictures_fiu_disc");
  ExtractSource source;
  std::string error;
  ASSERT_TRUE(fixtures::open_texture_game(fixtures::texture_game({}), disc.root, source, error)) << error;
  const fixtures::DataFolder out("extract_pictures_fiu");
  ExtractOutput output;
  output.root = out.root;
  output.only_assets = {21};  // one P8 texture: the first write is its picture's
  FamilyManifest manifest;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  failures_left = 1;
  // With no errno given the preload may pick EINTR, which the writer rightly
  // retries: fail with EIO.
  ASSERT_EQ(fiu_enable_external(GetParam(), 1, reinterpret_cast<void*>(static_cast<intptr_t>(EIO)), 0, fail_once), 0);
  const bool ok = write_textures_family_on(source, output, manifest, 1);
  fiu_disable(GetParam());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, "textures: can't write textures/0021_arc05/00.png\n");
  EXPECT_TRUE(manifest.forms.empty());
}

INSTANTIATE_TEST_SUITE_P(Points, PictureWriteFault, testing::Values("posix/io/rw/write", "posix/io/oc/close"));

}  // namespace
