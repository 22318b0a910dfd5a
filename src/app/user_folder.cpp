/*
 * Finds the per-user folder and moves a folder of the older name into its place. A rename is tried
 * first and a recursive copy second; the outcome comes back as text for the run log.
 */
#include "src/app/user_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/fs.h"

namespace fs = std::filesystem;

std::string app_user_folder() { return platform_pref_path("Duskmantle", "Duskmantle"); }

std::string migrate_user_folder() {
  const std::string pref = app_user_folder();
  if (pref.empty()) return {};
  return migrate_user_folder_at(fs::path(pref).parent_path().string());
}

std::string migrate_user_folder_at(const std::string& current) {
  std::error_code ec;
  const fs::path fresh(current);
  // From root/Duskmantle/Duskmantle two steps up give root; a trailing separator would use up one
  // of them.
  const fs::path root = fresh.parent_path().parent_path();
  const fs::path old_org = root / "KestrelGrind";
  const fs::path old = old_org / "KestrelGrind";
  if (!fs::is_directory(old, ec) || ec) return {};

  // Never merge two folders that both hold files.
  const bool empty = fs::is_empty(fresh, ec);
  if (ec || !empty) {
    return "user folder: " + old.string() + " and " + fresh.string() + " both hold files; the old one is left as it is";
  }
  // The empty folder goes first, since some platforms refuse to rename onto an existing one.
  fs::remove(fresh, ec);
  std::error_code rename_ec;
  fs::rename(old, fresh, rename_ec);
  if (rename_ec) {
    const std::string rename_error = rename_ec.message();
    std::error_code copy_ec;
    // Covers renames that can't work, such as across file systems. The old folder is deleted only
    // after a complete copy.
    fs::copy(old, fresh, fs::copy_options::recursive, copy_ec);
    if (copy_ec) {
      const std::string copy_error = copy_ec.message();
      // No partial copy survives: the next run tries again from the old folder.
      fs::remove_all(fresh, ec);
      fs::create_directories(fresh, ec);
      return "user folder: " + old.string() + " couldn't be moved to " + fresh.string() + " (" + rename_error +
             "; copy: " + copy_error + "); the old one is left as it is";
    }
    fs::remove_all(old, ec);
  }
  fs::remove(old_org, ec);  // only when now empty
  return "user folder: moved " + old.string() + " to " + fresh.string();
}
