/*
 * Reads, looks up and saves two kinds of profile, input settings and users, each kept as one
 * s-expression list in its own file. Both readers go through walk_entries, which tells a file that
 * is not there from one that cannot be read. The load functions drop that difference and return
 * what they got; saving and deleting stop on it, so an unreadable file is not replaced by a list
 * that lacks its entries. Nothing is cached: a lookup reads the file again, and a change reads the
 * list, alters it and writes it as a whole.
 */
#include "framework/profiles/profiles.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "framework/core/safe_file.h"
#include "framework/lsexp/sexp_fields.h"
#include "framework/settings/settings.h"

namespace lumek {
namespace {

constexpr std::string_view kInputFile = "settings_profiles/input_settings_profiles.lisp";
constexpr std::string_view kUsersFile = "player_profiles/user_profiles.lisp";

// Calls each(entry) for every (entry_word ...) child after the head of the
// file's head list that has a readable id and name. False when the file is
// there but cannot be read.
template <class Each>
bool walk_entries(std::string_view file, std::string_view head, std::string_view entry_word, std::string_view tag,
                  Each each) {
  lsexp::SexpDocument doc;
  lsexp::SexpRef list;
  bool unreadable = false;
  // A failed read that is not marked unreadable counts as success with no entries, which lets the
  // first save go ahead when no file exists yet.
  if (!lumek_read_list_file(lumek_settings_file(file), head, tag, doc, list, &unreadable)) return !unreadable;
  // The first child is the list's head word, so the entries start at its sibling.
  lsexp::SexpRef e = lsexp::sexp_next(lsexp::sexp_first_child(list));
  for (; lsexp::sexp_is_valid(e); e = lsexp::sexp_next(e)) {
    // Atoms and lists with another head word are passed over without ending the walk.
    if (!lsexp::sexp_is_list(e) || !lsexp::sexp_atom_is(lsexp::sexp_first_child(e), entry_word)) continue;
    std::optional<int32_t> id = lsexp::sexp_field_int(e, "id");
    std::optional<std::string> name = lsexp::sexp_field_string(e, "name");
    if (!id || !name) continue;
    each(e, *id, std::move(*name));
  }
  return true;
}

// Flags are stored as 1 and 0, and the readers take any nonzero integer as true.
std::string flag(bool b) { return b ? "1" : "0"; }

// ---- input settings profiles ----

bool read_input_settings(std::vector<InputSettingsProfile>& out) {
  return walk_entries(kInputFile, "input_settings_profiles", "profile", "input_settings",
                      [&](lsexp::SexpRef e, int32_t id, std::string name) {
                        InputSettingsProfile p;
                        p.id = id;
                        p.name = std::move(name);
                        // A missing number keeps the default that InputSettingsProfile gives the
                        // field.
                        auto num = [&](const char* field, float& out_value) {
                          if (auto v = lsexp::sexp_field_float(e, field)) out_value = *v;
                        };
                        // A missing flag turns the field off, whatever its default is, unlike the
                        // numbers above.
                        auto on = [&](const char* field, bool& out_value) {
                          auto v = lsexp::sexp_field_int(e, field);
                          out_value = v && *v != 0;
                        };
                        num("mouse_sensitivity", p.mouse_sensitivity);
                        on("mouse_invert_x", p.mouse_invert_x);
                        on("mouse_invert_y", p.mouse_invert_y);
                        num("controller_sensitivity", p.controller_sensitivity);
                        num("stick_deadzone", p.stick_deadzone);
                        num("trigger_threshold", p.trigger_threshold);
                        on("controller_invert_x", p.controller_invert_x);
                        on("controller_invert_y", p.controller_invert_y);
                        auto vib = lsexp::sexp_field_int(e, "vibration_enabled");
                        // Vibration is the reverse of the other flags: it is off just when the
                        // file says 0, so a profile without the field has it on.
                        p.vibration_enabled = !(vib && *vib == 0);
                        num("vibration_strength", p.vibration_strength);
                        out.push_back(std::move(p));
                      });
}

}  // namespace

std::vector<InputSettingsProfile> load_input_settings() {
  std::vector<InputSettingsProfile> out;
  // The result is dropped on purpose of the signature: callers get a list and cannot tell a
  // missing file from an unreadable one. Code that writes the list back must call
  // read_input_settings instead.
  read_input_settings(out);
  return out;
}

// The field names must match those read_input_settings asks for, so a new field has to be added in
// both places. The name is the one free text here and goes through sexp_quote_string; the rest are
// numbers and flags.
std::string write_input_settings(const std::vector<InputSettingsProfile>& profiles) {
  std::string out = "(input_settings_profiles\n";
  for (const InputSettingsProfile& p : profiles) {
    out += "  (profile\n";
    out += "    (id " + std::to_string(p.id) + ")\n";
    out += "    (name " + lsexp::sexp_quote_string(p.name) + ")\n";
    out += "    (mouse_sensitivity " + lumek_format_float(p.mouse_sensitivity) + ")\n";
    out += "    (mouse_invert_x " + flag(p.mouse_invert_x) + ")\n";
    out += "    (mouse_invert_y " + flag(p.mouse_invert_y) + ")\n";
    out += "    (controller_sensitivity " + lumek_format_float(p.controller_sensitivity) + ")\n";
    out += "    (stick_deadzone " + lumek_format_float(p.stick_deadzone) + ")\n";
    out += "    (trigger_threshold " + lumek_format_float(p.trigger_threshold) + ")\n";
    out += "    (controller_invert_x " + flag(p.controller_invert_x) + ")\n";
    out += "    (controller_invert_y " + flag(p.controller_invert_y) + ")\n";
    out += "    (vibration_enabled " + flag(p.vibration_enabled) + ")\n";
    out += "    (vibration_strength " + lumek_format_float(p.vibration_strength) + ")\n";
    out += "  )\n";
  }
  out += ")\n";
  return out;
}

InputSettingsProfile profile_find_input_settings(int32_t id) {
  // The list lives until the loop ends and is then discarded, so the match can be moved out
  // instead of copied.
  for (InputSettingsProfile& p : load_input_settings())
    if (p.id == id) return std::move(p);
  // When no profile has the id, the result has zero for every float and vibration off, not the
  // usual defaults.
  InputSettingsProfile none;
  none.mouse_sensitivity = none.controller_sensitivity = none.stick_deadzone = 0.0f;
  none.trigger_threshold = none.vibration_strength = 0.0f;
  none.vibration_enabled = false;
  return none;
}

bool profile_save_input_settings(const InputSettingsProfile& profile) {
  // Refused before any file is read: an id must be positive and the name must not be empty.
  if (profile.id <= 0 || profile.name.empty()) return false;
  std::vector<InputSettingsProfile> list;
  // Stops here if the file exists but cannot be read, because saving would otherwise start from an
  // empty list and lose what the file holds.
  if (!read_input_settings(list)) return false;
  return lumek_save_into_list(profile, std::move(list), lumek_settings_file(kInputFile), "input_settings",
                              write_input_settings);
}

// Collects the ids in use so that the draw can take them into account; the set is empty when the
// file is missing or unreadable.
int32_t profile_new_input_settings_id() {
  std::unordered_set<int32_t> used;
  for (const InputSettingsProfile& p : load_input_settings()) used.insert(p.id);
  return lumek_draw_new_id(IdKind::input_settings, used);
}

InputSettingsProfile profile_make_default_input_settings() {
  InputSettingsProfile p;
  p.id = profile_new_input_settings_id();
  p.name = "DefaultInputSettings";
  // The id and name must be set before this, since the save refuses a profile without them. Its
  // result is not checked: the caller gets the profile even when it could not be written.
  profile_save_input_settings(p);
  return p;
}

// ---- user profiles ----

namespace {

bool read_user_profiles(std::vector<UserProfile>& out) {
  return walk_entries(
      kUsersFile, "user_profiles", "profile", "profiles", [&](lsexp::SexpRef e, int32_t id, std::string name) {
        UserProfile u;
        u.id = id;
        u.name = std::move(name);
        // A reference that is missing becomes -1. The writer puts that out as a plain number, so
        // after a save the field is present and reads back as -1.
        u.last_binds_profile = lsexp::sexp_field_int(e, "last_binds_profile").value_or(-1);
        u.last_input_settings_profile_id = lsexp::sexp_field_int(e, "last_input_settings_profile_id").value_or(-1);
        u.last_game_settings = lsexp::sexp_field_int(e, "last_game_settings").value_or(-1);
        out.push_back(std::move(u));
      });
}

}  // namespace

std::vector<UserProfile> load_user_profiles() {
  std::vector<UserProfile> out;
  read_user_profiles(out);
  return out;
}

// Mirrors read_user_profiles field by field; the two must change together. An empty list still
// gives a valid form with just its head word.
std::string write_user_profiles(const std::vector<UserProfile>& users) {
  std::string out = "(user_profiles\n";
  for (const UserProfile& u : users) {
    out += "  (profile\n";
    out += "    (id " + std::to_string(u.id) + ")\n";
    out += "    (name " + lsexp::sexp_quote_string(u.name) + ")\n";
    out += "    (last_binds_profile " + std::to_string(u.last_binds_profile) + ")\n";
    out += "    (last_input_settings_profile_id " + std::to_string(u.last_input_settings_profile_id) + ")\n";
    out += "    (last_game_settings " + std::to_string(u.last_game_settings) + ")\n";
    out += "  )\n";
  }
  out += ")\n";
  return out;
}

UserProfile profile_find_user_profile(int32_t id) {
  for (UserProfile& u : load_user_profiles())
    if (u.id == id) return std::move(u);
  // An unknown id gives a default user, so callers have to check the returned id to know whether
  // one was found.
  return UserProfile{};
}

bool profile_save_user_profile(const UserProfile& user) {
  if (user.id <= 0 || user.name.empty()) return false;
  std::vector<UserProfile> users;
  // As with the input settings, an unreadable file stops the save before anything is written.
  if (!read_user_profiles(users)) return false;
  return lumek_save_into_list(user, std::move(users), lumek_settings_file(kUsersFile), "profiles", write_user_profiles);
}

// Replaces the whole file with the given list. It neither reads the current content nor checks ids
// and names, so the caller must pass every user that is to remain.
bool profile_write_user_profiles(const std::vector<UserProfile>& users) {
  return lumek_write_file_safely(lumek_settings_file(kUsersFile), write_user_profiles(users), "profiles");
}

bool profile_delete_user_profile(int32_t id) {
  if (id <= 0) return false;
  std::vector<UserProfile> users;
  if (!read_user_profiles(users)) return false;
  // remove_if moves the users to keep to the front and returns where the leftovers start; erase
  // then cuts them off. With ids 1, 2, 2, 3, deleting 2 leaves 1 and 3, as every match goes.
  auto gone = std::remove_if(users.begin(), users.end(), [&](const UserProfile& u) { return u.id == id; });
  // An unknown id returns false without rewriting the file.
  if (gone == users.end()) return false;
  users.erase(gone, users.end());
  return profile_write_user_profiles(users);
}

int32_t profile_new_user_profile_id() {
  std::unordered_set<int32_t> used;
  // These ids come from the user file alone; input settings profiles are numbered separately under
  // their own IdKind.
  for (const UserProfile& u : load_user_profiles()) used.insert(u.id);
  return lumek_draw_new_id(IdKind::user_profile, used);
}

UserProfile profile_make_default_user() {
  UserProfile u;
  // Drawn before the save, which refuses an id that is not positive. As with the default input
  // settings, the user is returned even if the save fails.
  u.id = profile_new_user_profile_id();
  u.name = "DefaultProfile";
  profile_save_user_profile(u);
  return u;
}

}  // namespace lumek
