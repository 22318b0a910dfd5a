/*
 * Builds the data behind the settings screens: one entry for each registered setting, tied to the
 * value stored for it. It first settles which user profile and which settings profile apply,
 * creating either when there is none. It then walks the registry, fills in missing values from the
 * defaults, converts them to the types the screens expect and groups the entries by category. The
 * view points into the context instead of holding copies, so an edit through an entry changes the
 * live value.
 */
#include <cctype>
#include <cstdlib>
#include <string>

#include "framework/lumek/framework.h"

namespace lumek {
namespace {

// Tries the asked player's profile, then the first view that has one, then the first loaded user
// profile. A negative or too large index falls through to those. The default added last is not
// saved here.
UserProfile* choose_user(FrameworkContext& ctx, int32_t index) {
  auto& views = ctx.player_views;
  if (index >= 0 && static_cast<size_t>(index) < views.size() && views[static_cast<size_t>(index)].has_user_profile)
    return &views[static_cast<size_t>(index)].user_profile;
  for (LocalPlayerView& v : views)
    if (v.has_user_profile) return &v.user_profile;
  if (!ctx.user_profiles.empty()) return &ctx.user_profiles.front();
  ctx.user_profiles.push_back(profile_make_default_user());
  return &ctx.user_profiles.back();
}

// The user may exist both in the profile list and as a copy in the player views, so the new id is
// written to each one matched by user id. Saving happens on the list's entry.
size_t make_new_profile(FrameworkContext& ctx, UserProfile* user) {
  ctx.game_settings_profiles.push_back(profile_make_new_game_settings());
  const int32_t id = ctx.game_settings_profiles.back().id;
  const int32_t user_id = user->id;
  user->last_game_settings = id;
  for (UserProfile& u : ctx.user_profiles)
    if (u.id == user_id) {
      u.last_game_settings = id;
      profile_save_user_profile(u);
      break;
    }
  for (LocalPlayerView& v : ctx.player_views)
    if (v.has_user_profile && v.user_profile.id == user_id) v.user_profile.last_game_settings = id;
  return ctx.game_settings_profiles.size() - 1;
}

// Looks among the loaded profiles before asking storage. An id of -1, or a stored result whose id
// differs from the one asked for, leads to a new profile.
size_t choose_profile(FrameworkContext& ctx, UserProfile* user) {
  const int32_t id = user->last_game_settings;
  if (id == -1) return make_new_profile(ctx, user);
  for (size_t i = 0; i < ctx.game_settings_profiles.size(); ++i)
    if (ctx.game_settings_profiles[i].id == id) return i;
  SettingsProfile stored = profile_find_game_settings(id);
  if (stored.id == id) {
    ctx.game_settings_profiles.push_back(std::move(stored));
    return ctx.game_settings_profiles.size() - 1;
  }
  return make_new_profile(ctx, user);
}

// In memory only: the conversions the settings screens expect.
void convert(const SettingDef& def, SettingValue& v) {
  // The frame cap is kept as text whatever its registered kind: 60.0 becomes "60", and 59.9 is cut
  // to "59".
  if (def.key == "lumek.video.frame_cap") {
    if (const float* f = std::get_if<float>(&v))
      v = std::to_string(static_cast<long long>(*f));
    else if (const int32_t* i = std::get_if<int32_t>(&v))
      v = std::to_string(*i);
    return;
  }
  if (def.kind != SettingKind::number) return;
  if (const int32_t* i = std::get_if<int32_t>(&v)) {
    v = static_cast<float>(*i);
    return;
  }
  if (const std::string* s = std::get_if<std::string>(&v)) {
    const char* start = s->c_str();
    char* end = nullptr;
    float f = std::strtof(start, &end);
    // A leading number is enough, so "60 fps" reads as 60. Text without one stays a string unless
    // it says "unlimited", which becomes 0.
    if (end != start) {
      v = f;
      return;
    }
    std::string lower = *s;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "unlimited") v = 0.0f;
  }
}

}  // namespace

SettingsView lumek_build_settings_view(FrameworkContext& ctx, int32_t index) {
  SettingsView view;
  view.user = choose_user(ctx, index);
  // choose_user may have appended to user_profiles; take the pointer again
  // after the profile lists settle.
  const size_t profile_index = choose_profile(ctx, view.user);
  SettingsProfile& profile = ctx.game_settings_profiles[profile_index];
  view.profile = &profile;

  for (const SettingDef& def : lumek_settings_registry()) {
    const bool top = def.scope == SettingScope::top_level;
    SettingsMap& map = top ? ctx.top_level_settings : profile.values;
    // A stored value wins over the default. A key that was missing gets its default and is saved
    // at once.
    auto [it, inserted] = map.try_emplace(def.key, def.default_value);
    if (inserted) {
      if (top)
        profile_save_top_level_settings(ctx.top_level_settings);
      else
        profile_save_game_settings(profile);
    }
    convert(def, it->second);
    // A setting with two categories is listed under both, and both entries share one value.
    SettingsViewEntry e{&def, &it->second, top};
    (top ? view.top_level_entries : view.profile_entries).push_back(e);
    if (def.categories.empty())
      view.categories["General"].push_back(e);
    else
      for (const std::string& c : def.categories) view.categories[c].push_back(e);
  }
  return view;
}

}  // namespace lumek
