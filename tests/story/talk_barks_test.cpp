// The bark index: ids from the used-by lists, the later script's claim, and
// the process-wide fill that is tried once.
#include "src/story/talk_barks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/ui/ui_kit.h"

namespace {

TEST(TalkBarks, IdsFromUsedByDataMembers) {
  BarkIndex index;
  talk_add_bark_ids(index, R"(
    (script bark_a (op 1) (used-by (data 0x243100) (data 12) (code 0x500) (data 1 2) data) (used-by (data 0x10)))
    (script bark_b (used-by (data 014) (data 0x243100)))
    (script)
    (scripts bark_c (used-by (data 99)))
    (script bark_d (notes (used-by (data 77))))
    (used-by (data 55))
  )");
  const BarkIndex want = {{0x10, "bark_a"}, {12, "bark_b"}, {0x243100, "bark_b"}};
  EXPECT_EQ(index, want);  // octal 014 is 12: the later script takes both ids
}

TEST(TalkBarks, OddIdTexts) {
  BarkIndex index;
  talk_add_bark_ids(index, R"((script s (used-by (data 0xFFFFFFFF) (data "7") (data (8)) (data -3) (data x9))))");
  // A 32-bit id: 0xFFFFFFFF is -1; text that is no number reads as 0.
  const BarkIndex want = {{-3, "s"}, {-1, "s"}, {0, "s"}, {7, "s"}};
  EXPECT_EQ(index, want);
}

TEST(TalkBarks, ReadFailsWithTheReadersMessage) {
  BarkIndex index;
  std::string error;
  EXPECT_FALSE(talk_read_bark_index(index, "/nonexistent-bark-folder", error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(index.empty());
}

// The only test of the process-wide index: it is filled once per process.
TEST(TalkBarks, ProcessIndexIsTriedOnce) {
  const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "bark_index_once";
  std::filesystem::remove_all(root);
  Ui ui;
  ui.data_folder = root.string();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(talk_bark_script_ids(ui).empty());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("scene text: ", 0), 0u) << said;
  EXPECT_EQ(said.back(), '\n');

  std::filesystem::create_directories(root / "scripts");
  std::ofstream(root / "scripts" / "bark.sexp") << "(script a (used-by (data 5)))\n";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(talk_bark_script_ids(ui).empty());  // not read again
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::filesystem::remove_all(root);
}

TEST(TalkBarks, FileIdsInAscendingOrder) {
  const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "bark_index_read";
  std::filesystem::create_directories(root / "scripts");
  std::ofstream(root / "scripts" / "bark.sexp") << "(script a (used-by (data 0x30) (data 0x10)))\n"
                                                << "(script b (used-by (data 0x20)))\n";
  BarkIndex index;
  std::string error;
  ASSERT_TRUE(talk_read_bark_index(index, root.string(), error)) << error;
  std::vector<int32_t> ids;
  for (const auto& [id, name] : index) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int32_t>{0x10, 0x20, 0x30}));
  EXPECT_EQ(index.at(0x20), "b");
  std::filesystem::remove_all(root);
}

}  // namespace
