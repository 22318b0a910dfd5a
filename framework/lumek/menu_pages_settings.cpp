// The settings list page: one page per category, rebuilt every pass from a
// fresh settings view, four rows a page, searched by label and help.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_pages.h"
#include "framework/lumek/settings_pages.h"
#include "framework/lumek/settings_pages_kit.h"
#include "framework/menus/runtime.h"

namespace lumek {

using namespace settings_kit;

namespace {

// Builds one settings page per category and hands it to the menu stack as four row slots under a
// search head. menu_settings_category_page gives a category name a lasting page id, and each build
// maps that id back to the name, copies the category's entries from a fresh view, sorts them,
// refreshes the edit texts, filters by search and turns the current page's rows into menu items.
// The page state refers to rows by index, so sorting has to come before anything that stores an
// index. Row actions come from a table of callback ids that has to be filled through
// menu_settings_set_callback_ids before a build, or the rows get empty actions. The registry, item
// array, string pool and callback ids are process-wide, while search, page and typed text live in
// each page's state.
constexpr size_t kMaxCategories = 48;

// The two maps mirror each other: a name and its id are added together and nothing is erased, so
// an id keeps its meaning for the life of the process.
struct CategoryRegistry {
  std::unordered_map<std::string, uint32_t> by_name;
  std::unordered_map<uint32_t, std::string> by_id;
};
CategoryRegistry& category_registry() {
  static CategoryRegistry r;
  return r;
}

// The size and alignment describe SettingsListState because menu_settings_init constructs that
// type in the storage the stack provides. Layout 4 is the same number the build writes to
// layout_id.
void register_list_page(FrameworkContext& ctx, uint32_t id) {
  MenuPage p;
  p.id = id;
  p.layout = 4;
  p.state_size = sizeof(SettingsListState);
  p.state_align = alignof(SettingsListState);
  p.init = menu_settings_init;
  p.destroy = menu_settings_destroy;
  p.build = menu_settings_build;
  menu_register_page(ctx.menu_stack, p);
}

MenuRgba rgba(uint8_t r, uint8_t g, uint8_t b) { return MenuRgba{r, g, b, 255}; }

// These words are compared with the stored window mode setting, so they have to match its values
// exactly. A mode that is neither exclusive nor borderless reads as "windowed".
const char* window_mode_name(int32_t mode) {
  return mode == kWindowExclusive ? "fullscreen" : mode == kWindowBorderless ? "borderless" : "windowed";
}

void applied_colours(MenuItem& it) {
  it.box_colour = rgba(22, 36, 26);
  it.accent_colour = rgba(100, 210, 150);
  it.value_colour = rgba(140, 220, 150);
}
void pending_colours(MenuItem& it) {
  it.box_colour = rgba(48, 34, 18);
  it.accent_colour = rgba(230, 200, 90);
  it.value_colour = rgba(240, 205, 120);
}

// A decimal integer with leading blanks and a sign; false without digits or
// past the int32 range. Trailing characters are ignored.
bool read_int(const std::string& text, int32_t& out) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// The render size is packed in one value: width in the low 32 bits, height in the high 32.
int32_t render_w(FrameworkContext& ctx) { return static_cast<int32_t>(lumek_render_size(ctx) & 0xffffffffu); }
int32_t render_h(FrameworkContext& ctx) { return static_cast<int32_t>(lumek_render_size(ctx) >> 32); }

// Compares the typed size with the current render size. Text that isn't a number counts as the
// current value, so at 1920 by 1080 an empty width leaves the width unchanged. The clamp comes
// before the comparison: a typed width of 5 is compared as 16.
void update_pending(FrameworkContext& ctx, SettingsListState& s) {
  int32_t w = render_w(ctx), h = render_h(ctx);
  int32_t tw = w, th = h;
  if (!read_int(s.width_text, tw)) tw = w;
  if (!read_int(s.height_text, th)) th = h;
  tw = std::clamp(tw, 16, 16384);
  th = std::clamp(th, 16, 9216);
  s.resolution_pending = tw != w || th != h;
}

// Sorts by the definition's order number first, with the label breaking ties. The caller uses a
// stable sort, so rows equal in both keep the order they were added in.
bool profile_label_less(const SettingsViewEntry& a, const SettingsViewEntry& b) {
  if (a.def->order != b.def->order) return a.def->order < b.def->order;
  return a.def->label < b.def->label;
}

const SettingDef& builtin(size_t i) { return lumek_builtin_profile_defs()[i]; }

// One array serves every category page, so each build replaces the items of the build before it.
// The capacity survives clear(), which spares an allocation on later passes.
std::vector<MenuItem>& item_array() {
  static std::vector<MenuItem> items = [] {
    std::vector<MenuItem> v;
    v.reserve(12);
    return v;
  }();
  return items;
}
MenuStringPool& text_pool() {
  static MenuStringPool pool;
  return pool;
}

// Zero marks a callback that has not been set; call() turns it into an empty action instead of
// invoking id 0.
uint32_t callback_ids[kSettingsCallbackCount] = {};

MenuAction call(SettingsCallback which, int32_t arg) {
  const uint32_t id = callback_ids[which];
  return id == 0 ? MenuAction{} : invoke(id, arg);
}

// Fills visible with indexes into rows, not copies, so the list is only meaningful for the row
// order it was made from. The page count is then worked out from the number of matches.
void refilter(SettingsListState& s) {
  s.visible.clear();
  const std::string q = lower(s.search);
  for (size_t i = 0; i < s.rows.size(); ++i) {
    const SettingDef& d = *s.rows[i].def;
    if (joined_contains(d.label, d.help, q)) s.visible.push_back(static_cast<int32_t>(i));
  }
  set_pages(s.page, s.page_count, s.page_label, s.visible.size());
}

// The slot item of row k.
MenuItem row_item(FrameworkContext& ctx, SettingsListState& s, uint32_t id, int32_t slot, int32_t k) {
  const SettingsViewEntry& row = s.rows[static_cast<size_t>(k)];
  const SettingDef& d = *row.def;
  MenuStringPool& pool = text_pool();
  MenuRuntime& rt = ctx.menu_runtime;
  MenuItem it = make_item(id, MenuItemKind::list_row, slot, d.label.c_str());
  it.sublabel = d.help.c_str();

  if (d.kind == SettingKind::action) {
    // The number in the label is the stored press count, and a count below 1 shows as 5. Action
    // rows return early because they carry no value to display.
    int32_t n = 5;
    if (d.key == "__lumek.profile.reset") n = s.reset_presses < 1 ? 5 : s.reset_presses;
    if (d.key == "__lumek.profile.delete") n = s.delete_presses < 1 ? 5 : s.delete_presses;
    it.kind = static_cast<uint8_t>(MenuItemKind::button);
    it.label = pool.add(d.label + " (" + std::to_string(n) + ")");
    set_colours(it, rgba(70, 18, 18), rgba(230, 210, 210), rgba(200, 90, 90));
    if (d.key == "__lumek.profile.reset") it.activate = call(kSettingsResetProfile, k);
    if (d.key == "__lumek.profile.delete") {
      it.activate = call(kSettingsDeleteProfile, k);
      // With fewer than two user profiles the delete row is dimmed and its confirm sound turned
      // off; the action set above stays attached.
      if (ctx.user_profiles.size() < 2) {
        it.confirm_sound = 0;
        set_colours(it, rgba(50, 20, 20), rgba(150, 140, 140), rgba(120, 90, 90));
      }
    }
    return it;
  }

  if (d.scope == SettingScope::profile && s.settings_profile) {
    std::string note = "For: " + (s.player_name.empty() ? std::string("Player") : s.player_name);
    if (!s.settings_profile->name.empty()) note += " | " + s.settings_profile->name;
    it.detail = pool.add(std::move(note));
    it.detail_right = 1;
  }
  SettingValue* v = row.value;
  if (!v) return it;
  const std::string* str = std::get_if<std::string>(v);
  float* f = std::get_if<float>(v);
  // Null when the row has no matching slot in edit_texts. The cases below test it before offering
  // a text box.
  std::string* edit = static_cast<size_t>(k) < s.edit_texts.size() ? &s.edit_texts[static_cast<size_t>(k)] : nullptr;
  const bool editing = menu_is_editing_item(rt, id);

  switch (d.kind) {
    case SettingKind::toggle: {
      const int32_t* i = std::get_if<int32_t>(v);
      // A toggle may be stored as a float or an int32: a float is on from 0.5 upward, an int when
      // it isn't zero. Any other type shows as off.
      const bool on = (f && *f >= 0.5f) || (i && *i != 0);
      it.kind = static_cast<uint8_t>(MenuItemKind::entry);
      it.detail = on ? "On" : "Off";
      it.detail_right = 0;
      it.activate = it.on_left = it.on_right = call(kSettingsToggle, k);
      break;
    }
    case SettingKind::number: {
      const bool cap = d.key == "lumek.video.frame_cap";
      it.kind = static_cast<uint8_t>(MenuItemKind::slider);
      it.min = d.min;
      it.max = d.max;
      // The slider gets a pointer to the setting's own float, not a copy. It is null when the
      // value holds another type, and the text then falls back to menu_settings_value_text.
      it.value = f;
      it.has_arrows = d.choices.empty() ? 0 : 1;
      it.display_scale = d.display_scale;
      it.display_offset = d.display_offset;
      it.precision = d.display_decimals;
      it.on_left = call(kSettingsSliderDown, k);
      it.on_right = call(kSettingsSliderUp, k);
      std::string shown;
      if (f)
        shown = cap && *f <= 0.0f ? "Unlimited" : menu_settings_number_text(d, *f);
      else
        shown = menu_settings_value_text(v);
      // While the row is idle its edit text is overwritten with the shown value on every pass.
      // During editing the typed text is kept and the editor is pointed at this pass's string,
      // since resizing edit_texts can move its elements.
      if (edit && d.entry_length > 0) {
        if (!editing) *edit = shown;
        it.text = edit;
        it.text_max = d.entry_length;
        it.placeholder = cap ? "fps" : "value";
        if (editing) menu_retarget_text_edit(rt, edit, d.entry_length);
      } else {
        it.value_text = pool.add(std::move(shown));
      }
      if (cap) it.show_bar = 0;
      it.activate = call(kSettingsCommitNumber, k);
      break;
    }
    case SettingKind::choice: {
      it.kind = static_cast<uint8_t>(MenuItemKind::choice);
      if (str) {
        // Starts from the raw value, so a value missing from the choices, or one whose choice has
        // no label, still shows something.
        std::string shown = *str;
        for (const SettingChoice& c : d.choices)
          if (c.value == *str) {
            shown = c.label.empty() ? c.value : c.label;
            break;
          }
        it.value_text = pool.add(std::move(shown));
      } else {
        it.value_text = pool.add(menu_settings_value_text(v));
      }
      it.on_left = call(kSettingsChoicePrev, k);
      it.on_right = call(kSettingsChoiceNext, k);
      FrameworkVideo* video = ctx.video.get();
      if (d.key == "lumek.video.window_mode") {
        // Pending means that the stored mode differs from the mode the video is in now. Without a
        // video object or a string value there is nothing to compare, and the row takes the
        // applied colours.
        if (video && str && *str != window_mode_name(video->window_mode))
          pending_colours(it);
        else
          applied_colours(it);
        it.activate = call(kSettingsApplyWindowMode, k);
      } else if (d.key == "lumek.video.fullscreen_display_mode") {
        // The stored window mode decides whether this row is usable, so choosing "fullscreen"
        // there enables it even before that mode is applied. The video's actual mode is consulted
        // only when the setting is absent.
        auto mode = ctx.top_level_settings.find("lumek.video.window_mode");
        bool live = false;
        if (mode != ctx.top_level_settings.end()) {
          const std::string* m = std::get_if<std::string>(&mode->second);
          live = m && *m == "fullscreen";
        } else {
          live = video && video->window_mode == kWindowExclusive;
        }
        if (live) {
          if (!video || !str || *str == video->fullscreen_mode) {
            applied_colours(it);
          } else {
            pending_colours(it);
            it.sublabel = "Press Enter to apply this fullscreen mode.";
          }
          // Runs after the pending check on purpose of order: when the desktop mode text is known,
          // it replaces the "Press Enter" line.
          if (str && *str == "desktop") {
            const std::string desktop = lumek_desktop_mode_text(ctx);
            if (!desktop.empty()) it.sublabel = pool.add("Uses desktop mode: " + desktop);
          }
          it.activate = call(kSettingsApplyFullscreenMode, k);
        } else {
          // Outside exclusive fullscreen the row is dimmed, and the arrow actions set at the top
          // of this case are taken away again so the value can't be stepped.
          it.confirm_sound = 0;
          it.sublabel = video && video->window_mode == kWindowBorderless ? "Borderless uses the desktop display mode."
                                                                         : "Only used by exclusive fullscreen.";
          it.box_colour = rgba(24, 24, 28);
          it.ink_colour = rgba(140, 140, 150);
          it.value_colour = rgba(130, 130, 145);
          it.on_left = it.on_right = MenuAction{};
        }
      } else if (d.key == "lumek.video.render_resolution" && k == s.resolution_row) {
        if (s.resolution_pending)
          pending_colours(it);
        else
          applied_colours(it);
        it.text = &s.width_text;
        // Five characters are enough for the largest sizes update_pending lets through, 16384 and
        // 9216.
        it.text_max = 5;
        it.placeholder = "Width";
        it.text2 = &s.height_text;
        it.text2_max = 5;
        it.placeholder2 = "Height";
        it.edit_on_confirm = 0;
        it.confirm_sound = 0;
        it.has_arrows = 1;
        const char* shown = d.label.c_str();
        if (str)
          for (const SettingChoice& c : d.choices)
            if (c.value == *str && !c.label.empty()) {
              shown = c.label.c_str();
              break;
            }
        it.value_text = shown;
        int32_t w = 0, h = 0;
        // The reader has to succeed before w and h are compared, as it leaves them untouched on
        // failure. The comparison is with the window size, whereas the pending colours above
        // compare with the render size.
        if (video && str && menu_settings_read_resolution(*str, w, h) && w == video->window_width &&
            h == video->window_height)
          it.sublabel = "Matches the current window size";
        it.activate = call(kSettingsApplyRenderResolution, k);
      } else if (d.key == "lumek.video.frame_cap" && str && *str == "0") {
        it.sublabel = "No frame cap";
      }
      break;
    }
    case SettingKind::text: {
      it.kind = static_cast<uint8_t>(MenuItemKind::text_field);
      if (edit) {
        // An empty box is refilled from the setting only while it isn't being edited, so a user
        // can clear the text and keep typing.
        if (!editing && edit->empty() && str) *edit = *str;
        it.text = edit;
      }
      it.text_max = d.entry_length < 1 ? 64 : d.entry_length;
      it.placeholder = "Enter text";
      it.confirm_sound = 0;
      it.activate = call(kSettingsCommitText, k);
      if (editing && edit) menu_retarget_text_edit(rt, edit, it.text_max);
      break;
    }
    default:
      it.value_text = pool.add(menu_settings_value_text(v));
      break;
  }
  return it;
}

}  // namespace

// Scales first, then adds the offset: 0.5 with scale 100, offset 0 and no decimals becomes "50".
// Decimals are capped at 20, and snprintf cuts the text to the buffer if it is still too long.
std::string menu_settings_number_text(const SettingDef& def, float v) {
  const double y = static_cast<double>(v) * def.display_scale + def.display_offset;
  char buf[64];
  if (def.display_decimals <= 0)
    std::snprintf(buf, sizeof buf, "%.0f", y);
  else
    std::snprintf(buf, sizeof buf, "%.*f", std::min(def.display_decimals, 20), y);
  return buf;
}

// Formats by the stored type alone, without the definition's scale or decimals: 1.5f gives "1.50",
// and an int32 gives "On" or "Off". Null gives an empty string.
std::string menu_settings_value_text(const SettingValue* value) {
  if (!value) return {};
  if (const std::string* s = std::get_if<std::string>(value)) return *s;
  if (const float* f = std::get_if<float>(value)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(*f));
    return buf;
  }
  if (const int32_t* i = std::get_if<int32_t>(value)) return *i != 0 ? "On" : "Off";
  return {};
}

// Splits at the first lower-case x, so "1920x1080" gives 1920 and 1080. Both halves have to be
// positive numbers; "1920x" and "0x600" fail. The outputs are written only on success, so callers
// can keep their defaults in them.
bool menu_settings_read_resolution(const std::string& text, int32_t& w, int32_t& h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  int32_t a = 0, b = 0;
  if (!read_int(text.substr(0, x), a) || !read_int(text.substr(x + 1), b) || a <= 0 || b <= 0) return false;
  w = a;
  h = b;
  return true;
}

// A leading number wins and what follows it is ignored, so "60 fps" gives 60. Only text without a
// number is checked for the words that mean zero. On failure out is left alone.
bool menu_settings_choice_number(const std::string& text, float& out) {
  const char* s = text.c_str();
  char* end = nullptr;
  const float v = std::strtof(s, &end);
  if (end != s) {
    out = v;
    return true;
  }
  const std::string l = lower(text);
  if (l == "off" || l == "none" || l == "unlimited") {
    out = 0.0f;
    return true;
  }
  return false;
}

// An index out of range gives 0, the same answer as a callback that has not been set.
uint32_t menu_settings_callback_id(SettingsCallback which) {
  return which >= 0 && which < kSettingsCallbackCount ? callback_ids[which] : 0;
}

// The array reference makes the compiler insist on exactly kSettingsCallbackCount ids, so the copy
// can't overrun the table. The whole table is replaced, zeros included.
void menu_settings_set_callback_ids(const uint32_t (&ids)[kSettingsCallbackCount]) {
  std::copy(std::begin(ids), std::end(ids), callback_ids);
}

uint32_t menu_settings_category_page(FrameworkContext& ctx, const std::string& name) {
  CategoryRegistry& r = category_registry();
  if (auto it = r.by_name.find(name); it != r.by_name.end()) {
    // The registry outlives any one context: a later context gets the page
    // in its own stack under the id the name already has.
    if (!menu_stack_find_page(ctx.menu_stack, it->second)) register_list_page(ctx, it->second);
    return it->second;
  }
  // With the registry full, a new name is not stored and shares the page of whichever category the
  // map yields first. The caller still gets a registered page id, but that page shows the other
  // category's settings.
  if (r.by_name.size() >= kMaxCategories) {
    const uint32_t id = r.by_name.begin()->second;
    if (!menu_stack_find_page(ctx.menu_stack, id)) register_list_page(ctx, id);
    return id;
  }
  // The count before insertion is the index, so the third category gets the base with 2 in its low
  // bits. Indexes run from 0 to 47, which keeps ids distinct as long as the low six bits of the
  // base are clear.
  const uint32_t id = kPageSettingsListBase | static_cast<uint32_t>(r.by_name.size());
  r.by_name.emplace(name, id);
  r.by_id.emplace(id, name);
  register_list_page(ctx, id);
  return id;
}

// Null for an id that was not given out here. The returned pointer stays valid as categories are
// added, since an unordered_map doesn't move its elements when it rehashes and none are erased.
const std::string* menu_settings_page_category(uint32_t id) {
  const CategoryRegistry& r = category_registry();
  auto it = r.by_id.find(id);
  return it == r.by_id.end() ? nullptr : &it->second;
}

// Constructs in storage owned by the caller. The matching destroy runs the destructor without
// freeing that storage.
void menu_settings_init(void* state) { new (state) SettingsListState(); }
void menu_settings_destroy(void* state) { static_cast<SettingsListState*>(state)->~SettingsListState(); }

void menu_settings_build(MenuBuild& out, MenuContext& mctx) {
  out = MenuBuild{};
  out.layout_id = 4;
  const std::string* category = menu_settings_page_category(mctx.page_id);
  if (!category || !mctx.state) return;
  FrameworkContext& ctx = *mctx.context;
  SettingsListState& s = *static_cast<SettingsListState*>(mctx.state);
  // The view is local to this pass, so the state keeps copies of its entries and of the two
  // profile pointers.
  SettingsView view = lumek_build_settings_view(ctx, mctx.argument);
  s.category = *category;
  s.settings_profile = view.profile;
  s.user_profile = view.user;
  s.player_name = view.user ? view.user->name : std::string("Player");
  s.player_name_value = s.player_name;
  s.profile_name_value = view.profile ? view.profile->name : std::string();

  // Entries without a definition are dropped here, because the sort, the filter and row_item all
  // dereference def unchecked.
  s.rows.clear();
  if (auto it = view.categories.find(s.category); it != view.categories.end())
    for (const SettingsViewEntry& e : it->second)
      if (e.def) s.rows.push_back(e);
  if (s.category == "Profiles") {
    s.player_name_value = s.player_name.empty() ? std::string("Player") : s.player_name;
    s.profile_name_value = view.profile && !view.profile->name.empty() ? view.profile->name : std::string("Settings");
    s.rows.push_back({&builtin(0), &s.player_name_value, false});
    s.rows.push_back({&builtin(1), &s.profile_name_value, false});
    // Menu mode 3 leaves out the last two built-in rows. They carry no value, which is why the
    // code further down tests value before reading it.
    if (ctx.menu_mode != 3) {
      s.rows.push_back({&builtin(2), nullptr, false});
      s.rows.push_back({&builtin(3), nullptr, false});
    }
  }
  // Has to come before resolution_row, edit_texts and visible are worked out, since all three go
  // by position in the sorted rows.
  std::stable_sort(s.rows.begin(), s.rows.end(), profile_label_less);

  // The row being typed into keeps its text; the others show their values.
  s.edit_texts.resize(s.rows.size());
  s.resolution_row = -1;
  int32_t edited = -1;
  // Turns the edited slot back into a row index using the page and visible list left by the
  // previous pass, which is what the user was looking at. Item 501 on page 2, counted from zero,
  // is entry 2 * 4 + 1 = 9 of visible. This has to happen before refilter rewrites that list.
  const uint32_t editing = menu_editing_item(ctx.menu_runtime);
  if (editing >= 500 && editing <= 503) {
    const size_t at = static_cast<size_t>(s.page) * 4 + (editing - 500);
    if (at < s.visible.size()) edited = s.visible[at];
  }
  for (size_t i = 0; i < s.rows.size(); ++i) {
    const SettingsViewEntry& r = s.rows[i];
    // Recorded before the edited row is skipped, so the resolution row is found even while it is
    // being typed into.
    if (r.def->key == "lumek.video.render_resolution") s.resolution_row = static_cast<int32_t>(i);
    if (static_cast<int32_t>(i) == edited) continue;
    const std::string* str = r.value ? std::get_if<std::string>(r.value) : nullptr;
    const float* f = r.value ? std::get_if<float>(r.value) : nullptr;
    // A typed number's text is written by its row item, the only reader,
    // when the row is shown and not being edited.
    if (r.def->kind == SettingKind::text && str)
      s.edit_texts[i] = *str;
    else if (!(r.def->kind == SettingKind::number && r.def->entry_length > 0 && f))
      s.edit_texts[i].clear();
  }
  if (s.resolution_row >= 0 && static_cast<size_t>(s.resolution_row) < s.rows.size()) {
    const SettingsViewEntry& r = s.rows[static_cast<size_t>(s.resolution_row)];
    const std::string* str = r.value ? std::get_if<std::string>(r.value) : nullptr;
    // The two boxes follow the stored setting unless this row is being edited. A value that isn't
    // a size falls back to the current render size.
    if (str && s.resolution_row != edited) {
      int32_t w = 0, h = 0;
      if (!menu_settings_read_resolution(*str, w, h)) {
        w = render_w(ctx);
        h = render_h(ctx);
      }
      s.width_text = std::to_string(w);
      s.height_text = std::to_string(h);
    }
    // Runs during editing too, so the pending colours follow the typed text.
    update_pending(ctx, s);
  }

  // Needs the final rows, and has to run before the match count and page labels are read below.
  if (needs_refilter(s.search, s.applied_search, s.visible.size(), s.rows.size())) refilter(s);
  const size_t n = s.visible.size();
  if (n == 0)
    s.page_label = "Page 0 / 0";
  else
    s.page_label = page_text(s.page, s.page_count);
  s.count_label = std::to_string(n) + (n == 1 ? " item" : " items");

  std::vector<MenuItem>& items = item_array();
  items.clear();
  // Clearing drops the strings made for the last build, so text from the pool is good for one pass
  // only and row_item adds it again each time.
  text_pool().clear();
  const FrameIds f{400, 401, 402, 403, 404, 405, 500, 430};
  const auto [back, fwd] = push_search_head(items, f, s.category.c_str(), s.count_label.c_str(), s.search,
                                            "Search settings...", s, callback_ids[kSettingsPageStep]);
  std::vector<uint32_t> rows;
  for (int32_t i = 0; i < 4; ++i) {
    const size_t at = static_cast<size_t>(s.page) * 4 + static_cast<size_t>(i);
    // The id belongs to the slot, not to the setting, and the edited-row lookup above relies on
    // the range 500 to 503. Changing the number of slots means changing both places, and the
    // factor 4 with them.
    const uint32_t id = 500 + static_cast<uint32_t>(i);
    if (at < n) {
      items.push_back(row_item(ctx, s, id, 420 + i, s.visible[at]));
      rows.push_back(id);
    } else {
      // Unused slots get a blank label under the same id but are left out of rows, the list passed
      // on for linking. With six matches, page 1 fills slots 0 and 1 and blanks the other two.
      items.push_back(label_item(id, 420 + i, ""));
    }
  }
  link_frame(items, f, rows);
  finish_with_arrows(out, items, f, rows, back, fwd);
}

}  // namespace lumek
