#include "src/app/user_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// root/Duskmantle/Duskmantle is the current folder; root/KestrelGrind/KestrelGrind the older one.
struct Tree {
  fs::path root, fresh, old_org, old;
  explicit Tree(const char* name) {
    root = fs::temp_directory_path() / ("dusk_migrate_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(root);
    fresh = root / "Duskmantle" / "Duskmantle";
    old_org = root / "KestrelGrind";
    old = old_org / "KestrelGrind";
    fs::create_directories(fresh);
  }
  ~Tree() { fs::remove_all(root); }
  void make_old() {
    fs::create_directories(old / "saves");
    std::ofstream(old / "saves" / "slot1.sexp") << "(save)\n";
  }
};

}  // namespace

TEST(UserFolder, NothingToMove) {
  Tree t("none");
  EXPECT_EQ(migrate_user_folder_at(t.fresh.string()), "");
}

TEST(UserFolder, MovesIntoAnEmptyFolder) {
  Tree t("move");
  t.make_old();
  EXPECT_EQ(migrate_user_folder_at(t.fresh.string()),
            "user folder: moved " + t.old.string() + " to " + t.fresh.string());
  EXPECT_TRUE(fs::exists(t.fresh / "saves" / "slot1.sexp"));
  EXPECT_FALSE(fs::exists(t.old));
  EXPECT_FALSE(fs::exists(t.old_org));
  EXPECT_EQ(migrate_user_folder_at(t.fresh.string()), "");
}

TEST(UserFolder, NeverMergesTwoFolders) {
  Tree t("both");
  t.make_old();
  std::ofstream(t.fresh / "mine.txt") << "x";
  const std::string line =
      "user folder: " + t.old.string() + " and " + t.fresh.string() + " both hold files; the old one is left as it is";
  EXPECT_EQ(migrate_user_folder_at(t.fresh.string()), line);
  EXPECT_EQ(migrate_user_folder_at(t.fresh.string()), line);
  EXPECT_TRUE(fs::exists(t.old / "saves" / "slot1.sexp"));
  EXPECT_TRUE(fs::exists(t.fresh / "mine.txt"));
}

TEST(UserFolder, OrganisationFolderWithOtherFilesStays) {
  Tree t("org");
  t.make_old();
  std::ofstream(t.old_org / "other.txt") << "x";
  EXPECT_NE(migrate_user_folder_at(t.fresh.string()).find("moved"), std::string::npos);
  EXPECT_TRUE(fs::exists(t.old_org / "other.txt"));
  EXPECT_FALSE(fs::exists(t.old));
}
