// The settings list page's value callbacks: each change is written at once
// to the file holding the value (top-level settings or the player's game
// settings profile). Results the page has no place for are shown as info
// notices.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_pages.h"
#include "framework/lumek/settings_pages.h"
#include "framework/lumek/settings_pages_kit.h"

namespace lumek {

using namespace settings_kit;

namespace {

// The page state, or null when the callback was not reached from a
// settings list page.
SettingsListState* list_state(void* arg) {
  MenuContext& m = page_context(arg);
  // The page id has to vouch for the type before the cast below, since static_cast does no check
  // at run time.
  if (!m.state || !menu_settings_page_category(m.page_id)) return nullptr;
  return static_cast<SettingsListState*>(m.state);
}

// Row k's setting and value, or null.
SettingsViewEntry* row_at(SettingsListState& s, uint32_t k) {
  // An index above INT32_MAX turns negative here and is refused, for example 0xffffffff becomes
  // -1. Rows without a definition are refused too, so a caller that gets a row may use row->def
  // without a check, but must still test row->value.
  const int32_t i = static_cast<int32_t>(k);
  if (i < 0 || static_cast<size_t>(i) >= s.rows.size() || !s.rows[static_cast<size_t>(i)].def) return nullptr;
  return &s.rows[static_cast<size_t>(i)];
}

void result(FrameworkContext& ctx, SettingsListState& s, std::string text) {
  // The label takes a copy first because the next line moves the text away.
  s.count_label = text;
  menu_toast(ctx, std::move(text));
}

// A top-level row saves the whole settings map and then lets the video settings take effect. Other
// rows save the settings profile; with no profile the change stays in memory only.
void save_row(FrameworkContext& ctx, SettingsListState& s, const SettingsViewEntry& row) {
  if (row.top_level) {
    profile_save_top_level_settings(ctx.top_level_settings);
    lumek_apply_video_settings(ctx, false);
  } else if (s.settings_profile) {
    profile_save_game_settings(*s.settings_profile);
  }
}

// Changes the map in memory only, creating the key if it is absent. Both callers follow it with
// save_row, which writes it out together with the new resolution.
void match_render_off(FrameworkContext& ctx) { ctx.top_level_settings["lumek.video.match_render_to_window"] = 0; }

// lumek_render_size packs both sides into one number, the width in the low 32 bits and the height
// in the high 32. For 1920x1080 the low half is 1920 and the high half 1080.
int32_t menu_settings_values_render_w(FrameworkContext& ctx) { return static_cast<int32_t>(lumek_render_size(ctx) & 0xffffffffu); }
int32_t menu_settings_values_render_h(FrameworkContext& ctx) { return static_cast<int32_t>(lumek_render_size(ctx) >> 32); }

// Choices that do not read as numbers are left out, so an index into this list need not match an
// index into d.choices, and the list can be empty although choices exist.
std::vector<float> choice_numbers(const SettingDef& d) {
  std::vector<float> out;
  for (const SettingChoice& c : d.choices) {
    float v = 0.0f;
    if (menu_settings_choice_number(c.value, v)) out.push_back(v);
  }
  return out;
}
// Gives 0 for an empty list, so callers check for that before indexing. On a tie the earlier entry
// wins because the comparison is strict: in {1, 2} the value 1.5 gives index 0.
size_t nearest(const std::vector<float>& list, float v) {
  size_t best = 0;
  for (size_t i = 1; i < list.size(); ++i)
    if (std::fabs(list[i] - v) < std::fabs(list[best] - v)) best = i;
  return best;
}

// A typed size side: decimal, clamped; unreadable as 16.
int32_t typed_side(const std::string& text, int32_t most) {
  // strtoll stops at the first character that is not a digit, so "1920abc" gives 1920. With a
  // limit of 16384, "5" becomes 16 and "99999" becomes 16384; a number too big for long long
  // saturates and is then clamped as well.
  const char* p = text.c_str();
  char* end = nullptr;
  const long long v = std::strtoll(p, &end, 10);
  if (end == p) return 16;
  return static_cast<int32_t>(std::clamp<long long>(v, 16, most));
}

// Floats count as on from 0.5 upwards, so 0.7 turns to 0 and 0.2 to 1. For integers every value
// other than 0 counts as on and turns to 0.
void toggle(void* arg, uint32_t k) {
  SettingsListState* s = list_state(arg);
  SettingsViewEntry* row = s ? row_at(*s, k) : nullptr;
  if (!row || !row->value) return;
  if (float* f = std::get_if<float>(row->value))
    *f = *f >= 0.5f ? 0.0f : 1.0f;
  else if (int32_t* i = std::get_if<int32_t>(row->value))
    *i = *i == 0 ? 1 : 0;
  save_row(*page_context(arg).context, *s, *row);
}

// Moves a float setting by d steps. With numeric choices a step goes from one choice to the next;
// otherwise it adds the definition's step and clamps to its range.
void slider_step(void* arg, uint32_t k, int32_t d) {
  SettingsListState* s = list_state(arg);
  SettingsViewEntry* row = s ? row_at(*s, k) : nullptr;
  float* f = row && row->value ? std::get_if<float>(row->value) : nullptr;
  if (!f) return;
  FrameworkContext& ctx = *page_context(arg).context;
  const SettingDef& def = *row->def;
  if (!def.choices.empty()) {
    const std::vector<float> list = choice_numbers(def);
    // When none of the choices reads as a number, control falls through to the plain step below.
    if (!list.empty()) {
      // The value may lie between choices, so the step starts from the nearest one. With {30, 60,
      // 120} and a value of 70, d = 1 starts at 60 and lands on 120. The index is clamped as a
      // signed number, so d = -1 at index 0 stays at 0 instead of wrapping.
      const size_t e = nearest(list, *f);
      const size_t j = static_cast<size_t>(
          std::clamp<int64_t>(static_cast<int64_t>(e) + d, 0, static_cast<int64_t>(list.size()) - 1));
      // At either end of the list the index does not move, and then the value is neither changed
      // nor saved.
      if (j != e) {
        *f = list[j];
        save_row(ctx, *s, *row);
      }
      return;
    }
  }
  // Without a step of its own the setting moves by a twentieth of its range: 0 to 2 gives steps of
  // 0.1.
  const float step = def.step > 0.0f ? def.step : 0.05f * (def.max - def.min);
  *f = std::clamp(*f + static_cast<float>(d) * step, def.min, def.max);
  save_row(ctx, *s, *row);
}
void slider_up(void* arg, uint32_t k) { slider_step(arg, k, 1); }
void slider_down(void* arg, uint32_t k) { slider_step(arg, k, -1); }

// Steps a string setting through its choices, wrapping at both ends, where slider_step stops. The
// definition must have at least one choice, or the modulo below would divide by zero.
void menu_settings_values_choice_step(void* arg, uint32_t k, int32_t d) {
  SettingsListState* s = list_state(arg);
  SettingsViewEntry* row = s ? row_at(*s, k) : nullptr;
  std::string* str = row && row->value ? std::get_if<std::string>(row->value) : nullptr;
  if (!str || row->def->choices.empty()) return;
  FrameworkContext& ctx = *page_context(arg).context;
  const SettingDef& def = *row->def;
  const int64_t n = static_cast<int64_t>(def.choices.size());
  // A value that matches no choice counts as the first one. Adding n before the modulo keeps a
  // step of -1 from going negative: with three choices, index 0 goes to (0 - 1 + 3) % 3 = 2.
  int64_t c = 0;
  for (int64_t i = 0; i < n; ++i)
    if (def.choices[static_cast<size_t>(i)].value == *str) {
      c = i;
      break;
    }
  *str = def.choices[static_cast<size_t>((c + d + n) % n)].value;
  const bool resolution = def.key == "lumek.video.render_resolution";
  // Picking a size by hand ends matching the window. This comes before save_row so that one save
  // holds both changes.
  if (resolution) match_render_off(ctx);
  // The row's value may live in the top-level map that match_render_off
  // just grew: unordered_map keeps its elements in place.
  save_row(ctx, *s, *row);
  int32_t w = 0, h = 0;
  if (resolution && static_cast<int32_t>(k) == s->resolution_row && menu_settings_read_resolution(*str, w, h)) {
    s->width_text = std::to_string(w);
    s->height_text = std::to_string(h);
    // Compared after save_row, so against the render size in effect once the video settings have
    // been applied. Pending means that the picked size differs from it.
    s->resolution_pending = w != menu_settings_values_render_w(ctx) || h != menu_settings_values_render_h(ctx);
  }
}
void choice_prev(void* arg, uint32_t k) { menu_settings_values_choice_step(arg, k, -1); }
void choice_next(void* arg, uint32_t k) { menu_settings_values_choice_step(arg, k, 1); }

// Here the second argument is not a row but a signed step carried in an unsigned number:
// 0xffffffff is cast back to -1, one page back.
void page_step(void* arg, uint32_t delta) {
  SettingsListState* s = list_state(arg);
  if (!s) return;
  step_page(s->page, s->page_count, s->page_label, s->visible.empty(), static_cast<int32_t>(delta));
}

// Turns the row's text into a mode and applies it to the window. The recorded video mode and the
// settings file are only touched once the window has accepted the change.
void apply_window_mode(void* arg, uint32_t k) {
  SettingsListState* s = list_state(arg);
  SettingsViewEntry* row = s ? row_at(*s, k) : nullptr;
  if (!row || row->def->key != "lumek.video.window_mode" || !row->value) return;
  const std::string* str = std::get_if<std::string>(row->value);
  if (!str) return;
  FrameworkContext& ctx = *page_context(arg).context;
  int32_t mode = 0;
  if (*str == "windowed")
    mode = kWindowed;
  else if (*str == "borderless")
    mode = kWindowBorderless;
  else if (*str == "fullscreen")
    mode = kWindowExclusive;
  else
    return result(ctx, *s, "Unknown display mode");
  if (!lumek_set_window_mode(ctx, mode)) return result(ctx, *s, "Failed to apply display mode");
  if (ctx.video) ctx.video->window_mode = mode;
  profile_save_top_level_settings(ctx.top_level_settings);
  result(ctx, *s, "Display mode applied");
}

// The row is used only to check that the press belongs to this setting. The window is asked for
// exclusive fullscreen, and the settings are saved if that works.
void apply_fullscreen_mode(void* arg, uint32_t k) {
  SettingsListState* s = list_state(arg);
  SettingsViewEntry* row = s ? row_at(*s, k) : nullptr;
  if (!row || row->def->key != "lumek.video.fullscreen_display_mode") return;
  FrameworkContext& ctx = *page_context(arg).context;
  if (!lumek_set_window_mode(ctx, kWindowExclusive)) return result(ctx, *s, "Failed to apply fullscreen mode");
  profile_save_top_level_settings(ctx.top_level_settings);
  result(ctx, *s, "Fullscreen mode applied");
}

// The size comes from the two text fields, not from the row's string, which is overwritten with
// the result. Fields "800" and "" give "800x16".
void apply_render_resolution(void* arg, uint32_t k) {
  SettingsListState* s = list_state(arg);
  SettingsViewEntry* row = s ? row_at(*s, k) : nullptr;
  if (!row || static_cast<int32_t>(k) != s->resolution_row || !row->value) return;
  std::string* str = std::get_if<std::string>(row->value);
  if (!str) return;
  FrameworkContext& ctx = *page_context(arg).context;
  const int32_t w = typed_side(s->width_text, 16384);
  const int32_t h = typed_side(s->height_text, 9216);
  const std::string t = std::to_string(w) + "x" + std::to_string(h);
  *str = t;
  match_render_off(ctx);
  save_row(ctx, *s, *row);
  if (!lumek_set_render_size(ctx, w, h)) return result(ctx, *s, "Failed to set render resolution");
  menu_sound_confirm(ctx);
  // Puts the clamped numbers back in the fields, so a typed "5" is shown as the "16" that was
  // applied.
  s->width_text = std::to_string(w);
  s->height_text = std::to_string(h);
  s->resolution_pending = false;
  result(ctx, *s, "Render resolution set to " + t);
}

// Idle -> 4 -> 3 -> 2 -> 1 -> confirmed; each unconfirmed press says how
// many remain.
bool confirm_presses(FrameworkContext& ctx, int32_t& counter, const char* text) {
  // It takes five presses: the first four show 4, 3, 2 and 1, the fifth returns true. The counter
  // is then 0, so a further press would start a new countdown.
  if (counter <= 0) {
    counter = 4;
  } else if (--counter == 0) {
    return true;
  }
  menu_toast(ctx, std::string(text) + " (" + std::to_string(counter) + " presses remaining)");
  return false;
}

// The local players whose user profile is id.
std::vector<int32_t> players_of(FrameworkContext& ctx, int32_t id) {
  // The indices come from player_views, which rebuild_player_views fills in the order of the local
  // players, so they serve as player indices too.
  std::vector<int32_t> out;
  for (size_t i = 0; i < ctx.player_views.size(); ++i)
    if (ctx.player_views[i].user_profile_id == id) out.push_back(static_cast<int32_t>(i));
  return out;
}

void delete_profile(void* arg, uint32_t) {
  SettingsListState* s = list_state(arg);
  if (!s || !s->user_profile) return;
  MenuContext& m = page_context(arg);
  FrameworkContext& ctx = *m.context;
  if (ctx.user_profiles.size() <= 1) {
    menu_toast(ctx, "Cannot delete the last profile.");
    return;
  }
  // Pressing one of the two profile buttons cancels the countdown of the other; reset_profile does
  // the same in return.
  s->reset_presses = 0;
  if (!confirm_presses(ctx, s->delete_presses, "Delete profile")) return;
  // The id is copied out before the pointer is dropped, because erasing from ctx.user_profiles can
  // leave a pointer to a profile dangling.
  const int32_t id = s->user_profile->id;
  s->user_profile = nullptr;
  profile_delete_user_profile(id);
  std::erase_if(ctx.user_profiles, [id](const UserProfile& u) { return u.id == id; });
  if (ctx.user_profiles.empty()) ctx.user_profiles.push_back(profile_make_default_user());
  // The range is evaluated once, before the loop runs. That matters because the first assignment
  // rebuilds player_views, after which the deleted id could no longer be looked up there.
  for (int32_t p : players_of(ctx, id)) lumek_assign_user_profile(ctx, p, ctx.user_profiles.front().id);
  menu_toast(ctx, "Profile deleted.");
  // Has to come before the pop, which releases the page state.
  s->delete_presses = 0;
  menu_stack_pop(*m.stack);  // frees s
}

void reset_profile(void* arg, uint32_t) {
  SettingsListState* s = list_state(arg);
  if (!s || !s->user_profile) return;
  FrameworkContext& ctx = *page_context(arg).context;
  s->delete_presses = 0;
  if (!confirm_presses(ctx, s->reset_presses, "Reset profile")) return;
  // Works on a copy that keeps the id and the name, and clears the remembered profile ids to -1.
  // The copy is saved first and then replaces the context's record with the same id.
  UserProfile copy = *s->user_profile;
  copy.last_binds_profile = copy.last_input_settings_profile_id = copy.last_game_settings = -1;
  if (copy.name.empty()) copy.name = "Profile";
  profile_save_user_profile(copy);
  for (UserProfile& u : ctx.user_profiles)
    if (u.id == copy.id) u = copy;
  // While this is null, both delete_profile and reset_profile return at once.
  s->user_profile = nullptr;  // the player views are rebuilt below
  for (int32_t p : players_of(ctx, copy.id)) lumek_assign_user_profile(ctx, p, copy.id);
  s->player_name = copy.name;
  menu_toast(ctx, "Profile reset to defaults.");
  s->reset_presses = 0;
}

// The typed text waits in edit_texts under the row's index and becomes the setting here. The two
// name rows refuse an empty text and also update their profile record; other string rows accept an
// empty one.
void commit_text(void* arg, uint32_t k) {
  SettingsListState* s = list_state(arg);
  SettingsViewEntry* row = s ? row_at(*s, k) : nullptr;
  if (!row || !row->value || k >= s->edit_texts.size()) return;
  std::string* value = std::get_if<std::string>(row->value);
  if (!value) return;
  FrameworkContext& ctx = *page_context(arg).context;
  const std::string t = s->edit_texts[k];
  const std::string& key = row->def->key;
  if (key == "__lumek.settings_profile_name") {
    if (!s->settings_profile || t.empty() || t == *value) return;
    *value = t;
    s->settings_profile->name = t;
    result(ctx, *s, "Updated settings profile name");
    // The name rows save their own profile directly instead of going through save_row, which would
    // choose the file by row->top_level.
    profile_save_game_settings(*s->settings_profile);
  } else if (key == "__lumek.profile.owner_name") {
    if (!s->user_profile || t.empty() || t == *value) return;
    *value = t;
    s->user_profile->name = t;
    s->player_name = t;
    // The view's record may be the player view's copy: the context's own
    // record takes the name too, so a later save of it keeps the rename.
    for (UserProfile& u : ctx.user_profiles)
      if (u.id == s->user_profile->id) u.name = t;
    result(ctx, *s, "Updated player name");
    profile_save_user_profile(*s->user_profile);
  } else {
    if (t == *value) return;
    *value = t;
    save_row(ctx, *s, *row);
    result(ctx, *s, "Updated " + row->def->label);
  }
}

// Takes a number from the pointer or from the setting itself, clamps it, snaps it to a numeric
// choice and decides whether to save. During a drag to 0.7 without commit the setting changes in
// memory only; the final commit finds 0.7 already there, and came_in makes it save all the same.
void commit_number(void* arg, uint32_t k) {
  SettingsListState* s = list_state(arg);
  SettingsViewEntry* row = s ? row_at(*s, k) : nullptr;
  if (!row || !row->value) return;
  MenuContext& m = page_context(arg);
  FrameworkContext& ctx = *m.context;
  const MenuRuntime& rt = ctx.menu_runtime;
  float* f = std::get_if<float>(row->value);
  float x = 0.0f;
  bool persist = true;
  // The runtime has already written a typed or dragged value into the
  // setting: such a commit is saved even when the clamp leaves it as it is.
  bool came_in = false;
  if (rt.pointer_value_set) {
    x = rt.pointer_value;
    persist = rt.pointer_commit;
    came_in = rt.pointer_commit;
  } else {
    if (!f) return;
    x = *f;
    // Without a pointer value, a positive entry_length marks a setting that can be typed into,
    // whose new value is therefore already in *f.
    came_in = row->def->entry_length > 0;
  }
  const SettingDef& def = *row->def;
  // Range first, then choices: with a range of 0 to 240 and choices {30, 60, 120}, 500 becomes 240
  // and then 120.
  float h = x < def.min ? def.min : std::min(x, def.max);
  if (const std::vector<float> list = choice_numbers(def); !def.choices.empty() && !list.empty())
    h = list[nearest(list, h)];
  if (!f) return;
  // The small tolerance keeps rounding differences from counting as a change and raising a notice.
  if (std::fabs(*f - h) > 0.0001f) {
    *f = h;
    if (persist) save_row(ctx, *s, *row);
    result(ctx, *s, "Updated " + def.label);
  } else if (came_in) {
    save_row(ctx, *s, *row);
  }
}

}  // namespace

void menu_register_settings_callbacks(FrameworkContext& ctx) {
  // The ids are handed on by position, so this order must agree with the one
  // menu_settings_set_callback_ids expects. Too small a count does not compile, while too large a
  // one would leave null functions at the end.
  void (*const fns[kSettingsCallbackCount])(void*, uint32_t) = {toggle,
                                                                slider_up,
                                                                slider_down,
                                                                choice_prev,
                                                                choice_next,
                                                                page_step,
                                                                apply_window_mode,
                                                                apply_fullscreen_mode,
                                                                apply_render_resolution,
                                                                delete_profile,
                                                                reset_profile,
                                                                commit_text,
                                                                commit_number};
  uint32_t ids[kSettingsCallbackCount] = {};
  for (int32_t i = 0; i < kSettingsCallbackCount; ++i) ids[i] = lumek_register_callback(ctx.callbacks, fns[i]);
  menu_settings_set_callback_ids(ids);
}

}  // namespace lumek
