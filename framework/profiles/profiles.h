// Input settings profiles (settings_profiles/input_settings_profiles.lisp) and
// user profiles (player_profiles/user_profiles.lisp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumek {

// The initialisers are what a default-constructed profile holds: id -1, sensitivities of 1.0, no
// inverted axis and vibration on. Code that sets only some members leaves the rest at these
// values.
struct InputSettingsProfile {
  int32_t id = -1;
  std::string name;
  float mouse_sensitivity = 1.0f;
  bool mouse_invert_x = false;
  bool mouse_invert_y = false;
  float controller_sensitivity = 1.0f;
  float stick_deadzone = 0.15f;
  float trigger_threshold = 0.1f;
  bool controller_invert_x = false;
  bool controller_invert_y = false;
  bool vibration_enabled = true;
  float vibration_strength = 1.0f;
};

std::vector<InputSettingsProfile> load_input_settings();
InputSettingsProfile profile_find_input_settings(int32_t id);
bool profile_save_input_settings(const InputSettingsProfile& profile);
int32_t profile_new_input_settings_id();
InputSettingsProfile profile_make_default_input_settings();
std::string write_input_settings(const std::vector<InputSettingsProfile>& profiles);

// The profile's own id and the three last_ ids start at -1, the same start value that LocalPlayer
// and LocalPlayerView give their profile ids. Keep them alike when changing one.
struct UserProfile {
  int32_t id = -1;
  std::string name;
  int32_t last_binds_profile = -1;
  int32_t last_input_settings_profile_id = -1;
  int32_t last_game_settings = -1;
  // Compares every member, so two users that differ only in a last_ id are unequal. A member added
  // later joins the comparison by itself.
  bool operator==(const UserProfile&) const = default;
};

std::vector<UserProfile> load_user_profiles();
UserProfile profile_find_user_profile(int32_t id);
bool profile_save_user_profile(const UserProfile& user);
bool profile_write_user_profiles(const std::vector<UserProfile>& users);
bool profile_delete_user_profile(int32_t id);
int32_t profile_new_user_profile_id();
UserProfile profile_make_default_user();
std::string write_user_profiles(const std::vector<UserProfile>& users);

}  // namespace lumek
