/*
 * Checks how an older user folder is moved to its current place and how the current place is
 * chosen, with real directories and real environment variables. Each test builds a scratch tree
 * under the system's temporary directory, calls the code on it and then looks at both the returned
 * message and the files left on disk. The tree is deleted when the test's scope ends. The last
 * test also points the environment at the tree, so the folder it creates lands there and not in
 * the home of whoever runs the tests.
 */
#include "src/app/user_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace user_folder_test {

// root/Duskmantle/Duskmantle is the current folder; root/KestrelGrind/KestrelGrind the older one.
struct Tree {
  fs::path root, fresh, old_org, old;
  explicit Tree(const char* name) {
    // The process id and the test's name keep two runs at once out of each other's folders.
    root = fs::temp_directory_path() / ("dusk_migrate_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(root);
    fresh = root / "Duskmantle" / "Duskmantle";
    old_org = root / "KestrelGrind";
    old = old_org / "KestrelGrind";
    // The current folder exists but is empty, so a move has to cope with a target that is already
    // there.
    fs::create_directories(fresh);
  }
  ~Tree() { fs::remove_all(root); }
  void make_old() {
    fs::create_directories(old / "saves");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // migration runs.
    std::ofstream(old / "saves" / "slot1.sexp") << "(save)\n";
  }
};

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
  // With the old folder gone, a second call finds nothing to do and returns the empty string.
  EXPECT_EQ(migrate_user_folder_at(t.fresh.string()), "");
}

TEST(UserFolder, NeverMergesTwoFolders) {
  Tree t("both");
  t.make_old();
  std::ofstream(t.fresh / "mine.txt") << "x";
  const std::string line =
      "user folder: " + t.old.string() + " and " + t.fresh.string() + " both hold files; the old one is left as it is";
  EXPECT_EQ(migrate_user_folder_at(t.fresh.string()), line);
  // Refusing changes nothing on disk, so the same line comes back on each call.
  EXPECT_EQ(migrate_user_folder_at(t.fresh.string()), line);
  EXPECT_TRUE(fs::exists(t.old / "saves" / "slot1.sexp"));
  EXPECT_TRUE(fs::exists(t.fresh / "mine.txt"));
}

TEST(UserFolder, OrganisationFolderWithOtherFilesStays) {
  Tree t("org");
  t.make_old();
  // One foreign file is enough to keep the parent folder, while the inner folder still moves.
  std::ofstream(t.old_org / "other.txt") << "x";
  EXPECT_NE(migrate_user_folder_at(t.fresh.string()).find("moved"), std::string::npos);
  EXPECT_TRUE(fs::exists(t.old_org / "other.txt"));
  EXPECT_FALSE(fs::exists(t.old));
}

// Sets or clears one variable for a scope, and puts the old value back.
struct EnvVar {
  std::string name, old;
  // Tells a variable that was unset from one that was set to an empty string, which must be
  // restored differently.
  bool had;
  EnvVar(const char* n, const char* value) : name(n) {
    const char* v = std::getenv(n);
    had = v != nullptr;
    // Copied at once, because a later setenv or unsetenv can invalidate the pointer getenv
    // returned.
    if (had) old = v;
    set(value);
  }
  ~EnvVar() { set(had ? old.c_str() : nullptr); }
  void set(const char* value) {
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
};

// An empty XDG_DATA_HOME is as good as none: the folder goes under
// $HOME/.local/share, never under the file system's root.
TEST(UserFolder, EmptyDataHomeCountsAsUnset) {
  Tree t("xdg");
  // Declared after the tree, so the variables are restored before the tree is deleted.
  EnvVar home("HOME", t.root.c_str());
  EnvVar data_home("XDG_DATA_HOME", nullptr);
  const std::string own = (t.root / "data").string();
  const struct {
    const char* value;
    fs::path want;
  } cases[] = {{"", t.root / ".local/share/Duskmantle/Duskmantle/"},
               {nullptr, t.root / ".local/share/Duskmantle/Duskmantle/"},
               {own.c_str(), t.root / "data/Duskmantle/Duskmantle/"}};
  for (const auto& c : cases) {
    data_home.set(c.value);
    // Compared as strings, so the trailing slash is part of the expected result.
    EXPECT_EQ(app_user_folder(), c.want.string()) << (c.value ? c.value : "(unset)");
    EXPECT_TRUE(fs::is_directory(c.want));
  }
}

}  // namespace user_folder_test
