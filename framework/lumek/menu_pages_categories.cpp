// The settings categories page ("Settings"): the categories of the
// registered settings, with the profile, binds and local player pages beside
// them, ranked, searched by name and paged four at a time.
#include <algorithm>
#include <unordered_map>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_pages.h"
#include "framework/lumek/settings_pages.h"
#include "framework/lumek/settings_pages_kit.h"

namespace lumek {

using namespace settings_kit;

namespace {

uint32_t page_step_id = 0;

// Fixed one-line texts by category name. A category that is missing here gets a preview made from
// its setting labels instead.
const std::unordered_map<std::string, const char*>& descriptions() {
  static const std::unordered_map<std::string, const char*> table = {
      {"Display", "Resolution / fullscreen / scaling"},
      {"Video", "Graphics quality & effects"},
      {"Graphics", "Rendering presets"},
      {"Audio", "Volume / devices"},
      {"Controls", "Sensitivity / bindings"},
      {"Gameplay", "Difficulty / assists"},
      {"HUD", "HUD layout & minimap"},
      {"Accessibility", "Accessibility options"},
      {"Profiles", "Profile management"},
      {"Local Players", "Profiles, binds, and input devices"},
      {"Binds Profiles", "Manage binds profiles"},
      {"Saves", "Save slot management"},
      {"Cheats", "Cheats & sandbox"},
      {"Debug", "Debug & dev tools"},
  };
  return table;
}

// The items outlive the build because the finished page refers to them; they are replaced on the
// next build.
std::vector<MenuItem>& menu_pages_categories_item_array() {
  static std::vector<MenuItem> items;
  return items;
}
MenuStringPool& menu_pages_categories_text_pool() {
  static MenuStringPool pool;
  return pool;
}

void menu_pages_categories_page_step(void* arg, uint32_t delta) {
  auto& s = page_state<SettingsCategoriesState>(arg);
  step_page(s.page, s.page_count, s.page_label, s.visible.empty(), static_cast<int32_t>(delta));
}

}  // namespace

// A lower rank sorts first, and a name outside the list gets 11, after the ranked ones. The loop
// bound must match the array length. "Binds" has rank 5, but "Binds Profiles" is a different name
// and gets 11.
int64_t menu_category_rank(const std::string& name) {
  static const char* const ranked[] = {"Display",  "Video",         "Graphics", "Audio",         "Controls", "Binds",
                                       "Gameplay", "Accessibility", "Profiles", "Local Players", "Saves"};
  for (int64_t i = 0; i < 11; ++i)
    if (name == ranked[i]) return i;
  return 11;
}

void menu_categories_build(MenuBuild& out, MenuContext& mctx) {
  FrameworkContext& ctx = *mctx.context;
  auto& s = *static_cast<SettingsCategoriesState*>(mctx.state);
  SettingsView view = lumek_build_settings_view(ctx, mctx.argument);
  const bool in_game = ctx.menu_mode == 3;

  // Entries are made anew on each build, so counts and pages follow the current settings, while
  // the search text and page number stay in the state.
  s.entries.clear();
  bool has_binds = false;
  for (const auto& [name, rows] : view.categories) {
    if (in_game && name == "Saves") continue;
    CategoryEntry e{name, menu_settings_category_page(ctx, name), static_cast<int32_t>(rows.size()),
                    menu_category_rank(name)};
    // Profiles opens its own page and counts the user profiles instead of its setting rows.
    if (name == "Profiles") {
      e.page_id = kPageProfiles;
      e.count = static_cast<int32_t>(ctx.user_profiles.size());
    }
    has_binds = has_binds || name == "Binds Profiles";
    s.entries.push_back(std::move(e));
  }
  // Added only when no registered category already has this name, so it is not listed twice. The
  // 11 equals the rank of an unlisted name.
  if (!has_binds)
    s.entries.push_back({"Binds Profiles", kPageBindsProfiles, static_cast<int32_t>(ctx.binds_profiles.size()), 11});
  // The 9 repeats the place of "Local Players" in menu_category_rank and has to change with it.
  if (in_game)
    s.entries.push_back({"Local Players", kPagePlayers, static_cast<int32_t>(ctx.session.local_players.size()), 9});
  // Sorting comes before the filter because visible stores positions in the sorted list. Equal
  // ranks go by name, so Binds Profiles, Cheats and Debug, each with rank 11, appear in that
  // order.
  std::stable_sort(s.entries.begin(), s.entries.end(), [](const CategoryEntry& a, const CategoryEntry& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.name < b.name;
  });

  if (needs_refilter(s.search, s.applied_search, s.visible.size(), s.entries.size())) {
    s.visible.clear();
    const std::string q = lower(s.search);
    for (size_t i = 0; i < s.entries.size(); ++i)
      if (matches(q, s.entries[i].name)) s.visible.push_back(static_cast<int32_t>(i));
    set_pages(s.page, s.page_count, s.page_label, s.visible.size());
  }
  const size_t n = s.visible.size();
  // An empty result reads "Page 0 / 0"; otherwise the label is written from the current page and
  // count on each build, even when the filter did not run.
  s.page_label = n == 0 ? "Page 0 / 0" : page_text(s.page, s.page_count);
  s.count_label = std::to_string(n) + (n == 1 ? " category" : " categories");

  std::vector<MenuItem>& items = menu_pages_categories_item_array();
  MenuStringPool& pool = menu_pages_categories_text_pool();
  items.clear();
  pool.clear();
  const FrameIds f{400, 401, 402, 403, 404, 405, 500, 430};
  const auto [back, fwd] =
      push_search_head(items, f, "Settings", s.count_label.c_str(), s.search, "Search categories...", s, page_step_id);
  std::vector<uint32_t> rows;
  for (int32_t i = 0; i < 4; ++i) {
    const size_t at = static_cast<size_t>(s.page) * 4 + static_cast<size_t>(i);
    const uint32_t id = 500 + static_cast<uint32_t>(i);
    if (at >= n) {
      items.push_back(label_item(id, 420 + i, ""));
      continue;
    }
    const CategoryEntry& e = s.entries[static_cast<size_t>(s.visible[at])];
    // The label points into the entry's name, which stays in the page state until the next build
    // clears the list.
    MenuItem it = make_item(id, MenuItemKind::list_row, 420 + i, e.name.c_str());
    const std::string count = e.count == 1 ? "1 setting" : std::to_string(e.count) + " settings";
    // A known name gives its fixed text and the count: Audio with 3 rows reads "Volume / devices ·
    // 3 settings".
    if (auto d = descriptions().find(e.name); d != descriptions().end()) {
      it.sublabel = pool.add(std::string(d->second) + " \u00b7 " + count);
    } else {
      std::string preview;
      int taken = 0;
      if (auto c = view.categories.find(e.name); c != view.categories.end())
        for (const SettingsViewEntry& r : c->second) {
          // Rows without a definition have no label to show and do not use up one of the three
          // places. Five labelled settings A to E give "A, B, C … · 5 settings".
          if (!r.def) continue;
          if (taken == 3) break;
          preview += (taken ? ", " : "") + r.def->label;
          ++taken;
        }
      if (taken > 0) preview += " \u2026";
      // With no label to preview, the count stands alone. The text goes into the pool because
      // preview and view end with this call.
      it.sublabel = pool.add(preview.empty() ? count : preview + " \u00b7 " + count);
    }
    // A page id of 0 means there is nothing to open, so the row is shown without an action.
    if (e.page_id != 0) it.activate = push_page(e.page_id);
    items.push_back(it);
    rows.push_back(id);
  }
  link_frame(items, f, rows);
  finish_with_arrows(out, items, f, rows, back, fwd);
}

void menu_register_categories_page(FrameworkContext& ctx) {
  // The id must be stored before the first build, which passes it to the page arrows.
  page_step_id = lumek_register_callback(ctx.callbacks, menu_pages_categories_page_step);
  register_state_page<SettingsCategoriesState>(ctx.menu_stack, kPageSettingsCategories, menu_categories_build);
}

}  // namespace lumek
