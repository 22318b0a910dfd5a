// A table file whose write fails after the open, through libfiu's POSIX
// preload: false with no message, no manifest form and no count.
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "tests/fixtures/data_folder.h"
#include "tools/extract/tables/table_writer.h"

namespace {

int failures_left = 0;
// Fails the next call only, so a message printed afterwards still shows.
int fail_once(const char*, int*, void**, unsigned int*) { return failures_left-- > 0 ? 1 : 0; }

class TableWriteFault : public testing::TestWithParam<const char*> {};

TEST_P(TableWriteFault, FailsSilentlyWithoutAForm) {
  ASSERT_EQ(fiu_init(0), 0);
  fixtures::DataFolder out("table_fault");
  ExtractSource source;
  FamilyManifest manifest;
  ExtractOutput output;
  output.root = out.root;
  TableWriter writer;
  cook_table_writer_init(writer, source, output, manifest);
  TableFile file;
  file.name = "things";
  file.decomp = "thing_table (Thing)";
  file.comments = {"one comment"};
  TableRow row;
  row.head = "thing";
  row.fields = {cook_table_field_int("id", 0)};
  for (int i = 0; i < 100; ++i) cook_table_add_row(file, row);
  ASSERT_TRUE(cook_table_write_file(writer, file));

  testing::internal::CaptureStderr();
  failures_left = 1;
  // An errno of its own: left to chance, it may be EINTR, which is retried.
  ASSERT_EQ(fiu_enable_external(GetParam(), 1, reinterpret_cast<void*>(static_cast<intptr_t>(EIO)), 0, fail_once), 0);
  const bool ok = cook_table_write_file(writer, file);
  fiu_disable(GetParam());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(manifest.forms.size(), 1u);
  EXPECT_EQ(writer.files_written, 1);
  cook_table_writer_destroy(writer);
}

INSTANTIATE_TEST_SUITE_P(Points, TableWriteFault, testing::Values("posix/io/rw/write", "posix/io/oc/close"));

}  // namespace
