// The context's reloads from the stored files and the registrations that end
// in one: binds, input settings, user profiles, game and top-level settings,
// audio levels. The modules read and write the files; these put the result
// into the context.
#include <algorithm>
#include <utility>

#include "framework/lsexp/sexp_fields.h"
#include "framework/lumek/context.h"

namespace lumek {

// Replaces the whole list, so pointers into the old profiles must not be kept across this call.
bool binds_reload_context(FrameworkContext& context) {
  context.binds_profiles = binds_load_all();
  return true;
}

bool FrameworkContext::reload_input_settings() {
  input_settings_profiles = load_input_settings();
  return true;
}

bool FrameworkContext::reload_user_profiles() {
  user_profiles = load_user_profiles();
  return true;
}

bool FrameworkContext::reload_game_settings() {
  game_settings_profiles = load_game_settings();
  // The load replaces the earlier values along with their conversion, so the conversion has to run
  // again after every load.
  for (SettingsProfile& p : game_settings_profiles) lumek_settings_take_ints_as_floats(p.values, SettingScope::profile);
  return true;
}

bool FrameworkContext::reload_top_level_settings() {
  top_level_settings = load_top_level_settings();
  lumek_settings_take_ints_as_floats(top_level_settings, SettingScope::top_level);
  return true;
}

// Takes the adopted profiles straight into the context, without a separate binds_reload_context.
void binds_register_actions(FrameworkContext& context, const ActionRegistry& registry) {
  context.binds_profiles = binds_adopt_actions(registry);
}

void lumek_register_settings(FrameworkContext& context, const std::vector<SettingDef>& defs) {
  // The definitions go in before the two reloads, so that the stored values are read again with
  // the new definitions in place.
  lumek_settings_register_defs(defs);
  context.reload_top_level_settings();
  context.reload_game_settings();
}

// ---- audio levels ----

namespace {
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

// A failed read returns false and changes no volume. A field that is absent leaves its volume at
// the current value, so a file with just a master entry keeps music and sfx.
bool lumek_load_audio_settings(FrameworkContext& context, const std::string& path) {
  lsexp::SexpDocument doc;
  lsexp::SexpRef form;
  if (!lumek_read_list_file(path, "audio_settings", "", doc, form)) return false;
  // A stored 1.5 becomes 1 and a stored -0.2 becomes 0.
  if (auto v = lsexp::sexp_field_float(form, "master")) context.master_volume = clamp01(*v);
  if (auto v = lsexp::sexp_field_float(form, "music")) context.music_volume = clamp01(*v);
  if (auto v = lsexp::sexp_field_float(form, "sfx")) context.sfx_volume = clamp01(*v);
  return true;
}

// Writes the same form and field names that lumek_load_audio_settings looks up, so the two must
// change together. The levels are clamped in the text alone; the context keeps its own values.
bool lumek_save_audio_settings(const FrameworkContext& context, const std::string& path) {
  std::string out = "(audio_settings\n";
  out += "  (master " + lumek_format_float(clamp01(context.master_volume)) + ")\n";
  out += "  (music " + lumek_format_float(clamp01(context.music_volume)) + ")\n";
  out += "  (sfx " + lumek_format_float(clamp01(context.sfx_volume)) + ")\n";
  out += ")\n";
  return lumek_write_file_safely(path, out, "audio_settings");
}

}  // namespace lumek
