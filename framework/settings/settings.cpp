/*
 * Keeps typed setting values in maps and moves them between memory and two text files, one with a
 * list of game settings profiles and one with the top-level map. Loading parses a file, finds its
 * head list and turns each key entry into a map value; saving formats a whole new text and passes
 * it to the safe writer. A profile save re-reads the list first, so the other loaded entries are
 * written back with it. New ids are drawn at random against those on file. Nothing is cached
 * between calls except the per-thread random generators.
 */
#include "framework/settings/settings.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "framework/core/paths.h"
#include "framework/lsexp/sexp_fields.h"

namespace lumek {

// ---- accessors ----

void lumek_settings_set_int(SettingsMap& map, const std::string& key, int32_t value) { map[key] = value; }
void lumek_settings_set_float(SettingsMap& map, const std::string& key, float value) { map[key] = value; }
void lumek_settings_set_string(SettingsMap& map, const std::string& key, std::string_view value) {
  map[key] = std::string(value);
}

namespace {
template <class T>
const T* stored(const SettingsMap& map, const std::string& key) {
  auto it = map.find(key);
  // Gives null both for a missing key and for a value of another type, so the getters need one
  // check for the two cases. The pointer leads into the map and must not outlive the entry.
  return it == map.end() ? nullptr : std::get_if<T>(&it->second);
}
}  // namespace

int32_t lumek_settings_get_int(const SettingsMap& map, const std::string& key, int32_t fallback) {
  const int32_t* v = stored<int32_t>(map, key);
  return v ? *v : fallback;
}
float lumek_settings_get_float(const SettingsMap& map, const std::string& key, float fallback) {
  // No conversion from int takes place. A float 2.0 is written as "2", which reads back as an int,
  // and this then returns the fallback until the value is turned into a float again.
  const float* v = stored<float>(map, key);
  return v ? *v : fallback;
}
std::string lumek_settings_get_string(const SettingsMap& map, const std::string& key, std::string_view fallback) {
  const std::string* v = stored<std::string>(map, key);
  return v ? *v : std::string(fallback);
}

void SettingsProfile::set_int(const std::string& key, int32_t value) { lumek_settings_set_int(values, key, value); }
void SettingsProfile::set_float(const std::string& key, float value) { lumek_settings_set_float(values, key, value); }
void SettingsProfile::set_string(const std::string& key, std::string_view value) {
  lumek_settings_set_string(values, key, value);
}
void SettingsProfile::set_vec2(const std::string& key, float x, float y) { values[key] = SettingVec2{x, y}; }
int32_t SettingsProfile::get_int(const std::string& key, int32_t fallback) const {
  return lumek_settings_get_int(values, key, fallback);
}
float SettingsProfile::get_float(const std::string& key, float fallback) const {
  return lumek_settings_get_float(values, key, fallback);
}
std::string SettingsProfile::get_string(const std::string& key, std::string_view fallback) const {
  return lumek_settings_get_string(values, key, fallback);
}
std::pair<float, float> SettingsProfile::get_vec2(const std::string& key, float fallback_x, float fallback_y) const {
  const SettingVec2* v = stored<SettingVec2>(values, key);
  return v ? std::pair{v->x, v->y} : std::pair{fallback_x, fallback_y};
}

// ---- text forms ----

std::string lumek_format_float(float value) {
  char buf[64];
  // %g keeps six significant digits: 0.1f gives "0.1", 1.0f gives "1" and 1234567.0f gives
  // "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
  return buf;
}

void profile_write_setting_value(std::string& out, const SettingValue& value) {
  // The cases rely on the SETTING_ constants matching the order of the variant's alternatives.
  // Whatever is not int, float or text is taken as a vec2, so a new alternative needs its own case
  // or std::get throws.
  switch (value.index()) {
    case SETTING_INT:
      out += std::to_string(std::get<int32_t>(value));
      break;
    case SETTING_FLOAT:
      out += lumek_format_float(std::get<float>(value));
      break;
    case SETTING_TEXT:
      out += lsexp::sexp_quote_string(std::get<std::string>(value));
      break;
    default: {
      const SettingVec2& v = std::get<SettingVec2>(value);
      out += "(vec2 ";
      out += lumek_format_float(v.x);
      out += ' ';
      out += lumek_format_float(v.y);
      out += ')';
      break;
    }
  }
}

void lumek_read_values_list(lsexp::SexpRef values, SettingsMap& out) {
  if (!lsexp::sexp_is_list(values)) return;
  // The first child is the list's own head word, so reading starts at the second.
  lsexp::SexpRef child = lsexp::sexp_next(lsexp::sexp_first_child(values));
  for (; lsexp::sexp_is_valid(child); child = lsexp::sexp_next(child)) {
    // A usable entry has at least the word key, a quoted name and a value; children after the
    // third are ignored.
    if (!lsexp::sexp_is_list(child) || lsexp::sexp_child_count(child) < 3) continue;
    lsexp::SexpRef head = lsexp::sexp_first_child(child);
    if (!lsexp::sexp_atom_is(head, "key")) continue;
    lsexp::SexpRef key = lsexp::sexp_next(head);
    if (!lsexp::sexp_is_string(key)) continue;
    std::optional<SettingValue> v = lsexp::sexp_node_setting_value(lsexp::sexp_next(key));
    // An entry whose value can't be converted is skipped, so an earlier valid entry with the same
    // key keeps its value.
    if (!v) continue;
    out[std::string(lsexp::sexp_text(key))] = std::move(*v);
  }
}

void lumek_write_values_list(std::string& out, const SettingsMap& values, std::string_view indent) {
  // Sorting pointers avoids copying the keys; they stay good because the map isn't changed here.
  // An unordered_map has no fixed order, so without the sort equal maps could give different text.
  std::vector<const std::string*> keys;
  keys.reserve(values.size());
  for (const auto& kv : values) keys.push_back(&kv.first);
  // std::string compares as unsigned bytes (char_traits<char>::lt).
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* k : keys) {
    out += indent;
    out += "(key ";
    out += lsexp::sexp_quote_string(*k);
    out += ' ';
    profile_write_setting_value(out, values.at(*k));
    out += ")\n";
  }
}

// ---- ids ----

std::mt19937& lumek_id_generator(IdKind kind) {
  // One slot for each of the six IdKind values, indexed by the enum's number. A new kind needs
  // both arrays enlarged. Being thread_local, they need no lock.
  thread_local std::mt19937 gens[6];
  thread_local bool seeded[6] = {};
  const auto i = static_cast<size_t>(kind);
  // Seeds on the first use of this kind in this thread; later calls continue the same sequence.
  if (!seeded[i]) {
    std::random_device rd;
    gens[i].seed(rd());
    seeded[i] = true;
  }
  return gens[i];
}

int32_t lumek_draw_unique_id(std::mt19937& gen, const std::function<bool(int32_t)>& taken, int* draws, int32_t lowest) {
  // Both ends are included, and lowest must not exceed 99999999.
  std::uniform_int_distribution<int32_t> dist(lowest, 99999999);
  int count = 0;
  int collisions = 0;
  for (;;) {
    int32_t id = dist(gen);
    ++count;
    // The limit is tested first, so taken() isn't asked about the last draw. If every id is taken,
    // 4,096 collisions are counted and draw 4,097 is returned, which ends the loop but may give an
    // id in use.
    if (collisions >= 4096 || !taken(id)) {
      if (draws) *draws = count;
      return id;
    }
    ++collisions;
  }
}

int32_t lumek_draw_new_id(IdKind kind, const std::unordered_set<int32_t>& used) {
  return lumek_draw_unique_id(lumek_id_generator(kind), [&](int32_t id) { return used.count(id) != 0; });
}

// ---- shared file reading ----

std::string lumek_settings_file(std::string_view relative) { return lumek_data_path(std::string(relative)).string(); }

bool lumek_read_list_file(const std::string& path, std::string_view head, std::string_view tag,
                          lsexp::SexpDocument& doc, lsexp::SexpRef& list, bool* unreadable) {
  // Cleared first so that an early return leaves no ref from a previous call.
  list = lsexp::SexpRef{};
  std::string text, why;
  const lsexp::SexpFileState state = lsexp::sexp_read_text_file_state(path, text, &why);
  // Set before any return, which lets a caller tell an unreadable file from the other reasons for
  // false.
  if (unreadable) *unreadable = state == lsexp::SexpFileState::unreadable;
  if (state == lsexp::SexpFileState::unreadable) {
    // Saves leave such a file alone, so the player's data is still there:
    // the run log says where, and why this run goes without it.
    SDL_Log("settings: can't read %s (%s); it is kept as it is", path.c_str(), why.c_str());
  }
  if (state != lsexp::SexpFileState::read) return false;
  // The document is handed out together with list, so the caller keeps it alive while walking the
  // refs found in it.
  doc = lsexp::sexp_parse_owned(std::move(text));
  if (!doc.ok) {
    // An empty tag turns the parse message off.
    if (!tag.empty())
      std::fprintf(stderr, "[%.*s] Failed to parse %s\n", static_cast<int>(tag.size()), tag.data(), path.c_str());
    return false;
  }
  list = lsexp::sexp_doc_find_form(doc, head);
  return lsexp::sexp_is_valid(list);
}

// ---- game settings profiles ----

namespace {
constexpr std::string_view kGameSettingsFile = "settings_profiles/game_settings.lisp";
constexpr std::string_view kTopLevelFile = "settings_profiles/top_level_game_settings.lisp";
}  // namespace

namespace {

// The file's profiles into out; false when the file is there but unreadable.
bool read_game_settings(std::vector<SettingsProfile>& out) {
  lsexp::SexpDocument doc;
  lsexp::SexpRef list;
  bool unreadable = false;
  if (!lumek_read_list_file(lumek_settings_file(kGameSettingsFile), "game_settings_list", "game_settings", doc, list,
                            &unreadable))
    return !unreadable;
  lsexp::SexpRef e = lsexp::sexp_next(lsexp::sexp_first_child(list));
  for (; lsexp::sexp_is_valid(e); e = lsexp::sexp_next(e)) {
    if (!lsexp::sexp_is_list(e) || !lsexp::sexp_atom_is(lsexp::sexp_first_child(e), "settings")) continue;
    std::optional<int32_t> id = lsexp::sexp_field_int(e, "id");
    std::optional<std::string> name = lsexp::sexp_field_string(e, "name");
    if (!id || !name) continue;
    SettingsProfile p;
    p.id = *id;
    p.name = std::move(*name);
    // If values is not a list, the map stays empty and the profile is still kept.
    lumek_read_values_list(lsexp::sexp_find(e, "values"), p.values);
    out.push_back(std::move(p));
  }
  return true;
}

}  // namespace

std::vector<SettingsProfile> load_game_settings() {
  std::vector<SettingsProfile> out;
  // The result is dropped, so an unreadable file looks like an empty list here. Code that goes on
  // to write must use read_game_settings and check it.
  read_game_settings(out);
  return out;
}

std::string write_game_settings(const std::vector<SettingsProfile>& profiles) {
  std::string out = "(game_settings_list\n";
  for (const SettingsProfile& p : profiles) {
    out += "  (settings\n";
    out += "    (id " + std::to_string(p.id) + ")\n";
    out += "    (name " + lsexp::sexp_quote_string(p.name) + ")\n";
    out += "    (values\n";
    lumek_write_values_list(out, p.values, "      ");
    out += "    )\n";
    out += "  )\n";
  }
  out += ")\n";
  return out;
}

SettingsProfile profile_find_game_settings(int32_t id) {
  // The loaded list is a temporary that lives until the loop ends, so the match can be moved out.
  // With duplicate ids the first wins, the same entry a save replaces. A miss gives a profile with
  // id -1, which a save refuses.
  for (SettingsProfile& p : load_game_settings())
    if (p.id == id) return std::move(p);
  return SettingsProfile{};
}

bool profile_save_game_settings(const SettingsProfile& profile) {
  if (profile.id <= 0 || profile.name.empty()) return false;
  std::vector<SettingsProfile> list;
  // Going on with an empty list would replace the unreadable file and lose its profiles.
  if (!read_game_settings(list)) return false;
  return lumek_save_into_list(profile, std::move(list), lumek_settings_file(kGameSettingsFile), "game_settings",
                              write_game_settings);
}

int32_t new_settings_id() {
  std::unordered_set<int32_t> used;
  // Only ids on file count as used; a drawn id is not reserved until its profile is saved.
  for (const SettingsProfile& p : load_game_settings()) used.insert(p.id);
  return lumek_draw_new_id(IdKind::game_settings, used);
}

SettingsProfile profile_make_default_game_settings() {
  SettingsProfile p;
  p.id = new_settings_id();
  p.name = "DefaultGameSettings";
  // The profile is returned whether or not the save succeeds; it is refused when another id
  // already holds this name.
  profile_save_game_settings(p);
  return p;
}

SettingsProfile profile_make_new_game_settings() {
  SettingsProfile p;
  p.id = new_settings_id();
  p.name = "NewGameSettings";
  // Copies the defaults of profile-scope rows only, as top-level ones belong in the other file.
  // Rows must be registered before this call to be included.
  for (const SettingDef& d : lumek_settings_registry())
    if (d.scope == SettingScope::profile) p.values[d.key] = d.default_value;
  profile_save_game_settings(p);
  return p;
}

// ---- top-level settings ----

SettingsMap load_top_level_settings() {
  SettingsMap out;
  lsexp::SexpDocument doc;
  lsexp::SexpRef form;
  // No unreadable flag is requested, so a missing, unreadable or unparsable file gives an empty
  // map alike.
  if (!lumek_read_list_file(lumek_settings_file(kTopLevelFile), "top_level_game_settings", "top_level_settings", doc,
                            form))
    return out;
  lumek_read_values_list(lsexp::sexp_find(form, "values"), out);
  return out;
}

std::string write_top_level_settings(const SettingsMap& map) {
  std::string out = "(top_level_game_settings\n  (values\n";
  lumek_write_values_list(out, map, "    ");
  out += "  )\n)\n";
  return out;
}

bool profile_save_top_level_settings(const SettingsMap& map) {
  // The map becomes the file's whole content, so keys absent from it are gone afterwards. To
  // change one setting, load the map, edit it and pass all of it back.
  return lumek_write_file_safely(lumek_settings_file(kTopLevelFile), write_top_level_settings(map),
                                 "top_level_settings");
}

}  // namespace lumek
