// The Mods Browser: the mod server's catalog four rows a page, searched by
// title, description and author; confirm installs a mod with its
// dependencies, or removes one that no installed mod needs. Every server
// call blocks the menu's frame until it returns.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "framework/lumek/context.h"
#include "framework/lumek/menu_page_kit.h"
#include "framework/lumek/menu_pages.h"

namespace lumek {
namespace {

// Sizes the text arrays in the state and the paging sums alike. Row ids run from 520 to 523.
constexpr int32_t kRowsPerPage = 4;
constexpr int32_t kLayoutMods = 3;
constexpr int32_t kSearchMax = 48;
constexpr size_t kDescriptionLimit = 80;  // longer descriptions are cut
// The 77 bytes kept and the three dots together come to the limit of 80.
constexpr size_t kDescriptionKeep = 77;   // bytes kept before "..."
constexpr size_t kJoinLimit = 80;
constexpr const char* kDot = "  \xC2\xB7  ";  // two spaces, a middle dot, two spaces

// Navigation links name items by these ids. Rows are linked by adding or subtracting 1, so the ids
// from kFirstRowItem on must stay consecutive and free of other items.
enum ItemId : uint32_t {
  kTitleItem = 500,
  kStatusItem = 501,
  kSearchItem = 502,
  kPrevItem = 503,
  kNextItem = 504,
  kPageItem = 505,
  kFirstRowItem = 520,
  kBackItem = 560,
};

// Holds the whole catalog in entries and the filtered view of it in visible. The texts that menu
// items point to live here as well, so they remain valid after the build returns.
struct ModsBrowserState {
  bool loaded = false;
  bool busy = false;
  bool fetch_failed = false;  // not fetched again until the page is opened again
  std::string status = "Loading catalog...";
  std::string page_label = "Page 0 / 0";
  std::string search;
  // The search text that visible was last checked against. The text field writes straight into
  // search, so a difference between the two is the sign that the filter must run again.
  std::string applied_search;
  int32_t page = 0;
  std::vector<ModCatalogEntry> entries;
  // Indexes into entries, in catalog order. They must be rebuilt with refilter whenever entries is
  // replaced.
  std::vector<int32_t> visible;
  std::string row_labels[kRowsPerPage];
  std::string row_sublabels[kRowsPerPage];
  std::string row_details[kRowsPerPage];
};

uint32_t g_prev = 0, g_next = 0, g_install = 0, g_uninstall = 0;

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, so a byte of a UTF-8 character has to pass
  // through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// At most n bytes, cut back to the last whole UTF-8 character.
std::string cut_utf8(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills bytes 76 and 77
  // and n is 77, s[77] is such a byte, so the cut moves back to 76 and the character is dropped
  // whole.
  size_t at = n;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return s.substr(0, at);
}

std::string join_limited(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
    // The length is tested after each item, so a text of exactly 80 bytes is returned whole.
    // Anything longer is cut to 80 bytes or slightly fewer, followed by the dots, and the
    // remaining items are skipped.
    if (out.size() > kJoinLimit) return cut_utf8(out, kJoinLimit) + "...";
  }
  return out;
}

// An unknown version on either side counts as a match. Otherwise the strings must be equal, so
// "1.2" does not fit "1.2.0".
bool compatible(const ModCatalogEntry& e) {
  const std::string& game = mod_game_version();
  return game.empty() || e.game_version.empty() || game == e.game_version;
}

bool depends_on(const ModCatalogEntry& e, const std::string& id) {
  return std::find(e.dependencies.begin(), e.dependencies.end(), id) != e.dependencies.end();
}

// Searches the whole catalog and not just the filtered view, so a mod hidden by the search still
// protects what it depends on.
std::vector<std::string> required_by(const ModsBrowserState& st, const ModCatalogEntry& e) {
  std::vector<std::string> titles;
  for (const ModCatalogEntry& other : st.entries)
    if (other.installed && depends_on(other, e.id)) titles.push_back(other.title);
  return titles;
}

// Must run after every change to page or visible, since a shorter list can leave page past its
// end. Nine mods give last = 8 / 4 = 2, so a page of 5 is pulled back to 2 and the label reads
// "Page 3 / 3".
void update_page_label(ModsBrowserState& st) {
  const int32_t n = static_cast<int32_t>(st.visible.size());
  if (n == 0) {
    st.page = 0;
    st.page_label = "Page 0 / 0";
    return;
  }
  const int32_t last = (n - 1) / kRowsPerPage;
  st.page = std::clamp(st.page, 0, last);
  st.page_label = "Page " + std::to_string(st.page + 1) + " / " + std::to_string(last + 1);
}

void refilter(ModsBrowserState& st) {
  st.visible.clear();
  const std::string q = lower(st.search);
  for (size_t i = 0; i < st.entries.size(); ++i) {
    const ModCatalogEntry& e = st.entries[i];
    // The three fields are joined with spaces and searched as one text, without regard to case. An
    // empty query lets every entry through.
    if (!q.empty() && lower(e.title + " " + e.description + " " + e.author).find(q) == std::string::npos) continue;
    st.visible.push_back(static_cast<int32_t>(i));
  }
  update_page_label(st);
}

// Derives the installed flags from the disk again, so they match what an install or removal really
// left behind. Required entries count as installed without a look at the disk.
void refresh_rows(FrameworkContext& ctx, ModsBrowserState& st) {
  for (ModCatalogEntry& e : st.entries) {
    if (e.required) {
      e.installed = true;
      e.status = "Core";
      continue;
    }
    // symlink_status looks at the link and not at its target, so a link whose target is gone still
    // counts as installed. The error code keeps a failed lookup from throwing.
    std::error_code ec;
    e.installed = std::filesystem::exists(std::filesystem::symlink_status(mod_install_dir(ctx, e), ec));
    // A version mismatch hides the installed state in the text, though the flag stays set and the
    // mod can still be removed. The last case fills in only an empty status, so "Install failed"
    // from an earlier try stays visible.
    if (!compatible(e)) {
      e.status = "Needs game v" + e.game_version;
    } else if (e.installed) {
      e.status = "Installed";
    } else if (e.status.empty()) {
      e.status = "Not installed";
    }
  }
}

MenuRgba status_colour(const std::string& status) {
  // The first rule that matches wins, so order matters: "not install" has to stand before
  // "installed", because "Not installed" contains both.
  static const std::pair<const char*, MenuRgba> kRules[] = {
      {"installing", {120, 170, 255, 255}},   {"remove", {230, 120, 120, 255}},     {"failed", {230, 120, 120, 255}},
      {"incompatible", {240, 190, 120, 255}}, {"needs game", {240, 190, 120, 255}}, {"core", {240, 210, 120, 255}},
      {"not install", {235, 200, 110, 255}},  {"installed", {150, 220, 150, 255}}};
  const std::string s = lower(status);
  for (const auto& [word, colour] : kRules)
    if (s.find(word) != std::string::npos) return colour;
  return {170, 170, 190, 255};
}

// Works depth first: every dependency is installed before the mod that needs it. The set holds the
// ids on the current path only, so two mods sharing a dependency are no cycle; the second finds it
// installed and goes on. Dependencies installed before a later failure stay in place.
bool install_with_deps(FrameworkContext& ctx, ModsBrowserState& st, int32_t index,
                       std::unordered_set<std::string>& installing, std::string& error) {
  if (index < 0 || static_cast<size_t>(index) >= st.entries.size()) return false;
  if (st.entries[index].required || st.entries[index].installed) return true;
  const std::string id = st.entries[index].id;
  // If A needs B and B needs A, the walk meets A again while it is still in the set and stops
  // there, before either has been installed.
  if (installing.count(id)) {
    error = "Dependency cycle detected";
    return false;
  }
  installing.insert(id);
  const std::vector<std::string> deps = st.entries[index].dependencies;
  for (const std::string& dep : deps) {
    auto found =
        std::find_if(st.entries.begin(), st.entries.end(), [&](const ModCatalogEntry& e) { return e.id == dep; });
    if (found == st.entries.end()) {
      error = "Missing dependency: " + dep;
      installing.erase(id);
      return false;
    }
    if (!install_with_deps(ctx, st, static_cast<int32_t>(found - st.entries.begin()), installing, error)) {
      installing.erase(id);
      return false;
    }
  }
  ModCatalogEntry& e = st.entries[index];
  e.status = "Installing...";
  e.installed = mod_install(ctx, mod_server_url(), e, error);
  e.status = e.installed ? "Installed" : "Install failed";
  installing.erase(id);
  return e.installed;
}

void page_prev(void* arg, uint32_t) {
  ModsBrowserState& st = page_state<ModsBrowserState>(arg);
  if (st.page > 0) --st.page;
  update_page_label(st);
}

void page_next(void* arg, uint32_t) {
  ModsBrowserState& st = page_state<ModsBrowserState>(arg);
  const int32_t n = static_cast<int32_t>(st.visible.size());
  // With nine mods the last page is (9 - 1) / 4 = 2, so a press on page 2 changes nothing.
  if (n > 0 && st.page < (n - 1) / kRowsPerPage) ++st.page;
  update_page_label(st);
}

// The value is an index into entries, not a row number, so it does not depend on the page or the
// filter. There is no return between setting busy and clearing it, a rule to keep, since a flag
// left set would block later installs, removals and fetches.
void install(void* arg, uint32_t value) {
  FrameworkContext& ctx = *page_context(arg).context;
  ModsBrowserState& st = page_state<ModsBrowserState>(arg);
  if (st.busy) return;
  st.busy = true;
  std::string error;
  std::unordered_set<std::string> installing;
  if (install_with_deps(ctx, st, static_cast<int32_t>(value), installing, error))
    st.status = "Installed mod";
  else
    st.status = error.empty() ? "Install failed" : error;
  refresh_rows(ctx, st);
  update_page_label(st);
  st.busy = false;
}

// Refuses core mods first, then mods that an installed mod depends on, and names the first such
// mod. A refusal or failure is shown as a toast as well as in the status, while success changes
// the status only.
void uninstall(void* arg, uint32_t value) {
  FrameworkContext& ctx = *page_context(arg).context;
  ModsBrowserState& st = page_state<ModsBrowserState>(arg);
  if (st.busy) return;
  st.busy = true;
  std::string message;
  const size_t index = value;
  bool removed = false;
  if (index < st.entries.size()) {
    ModCatalogEntry& e = st.entries[index];
    auto needing = std::find_if(st.entries.begin(), st.entries.end(),
                                [&](const ModCatalogEntry& o) { return o.installed && depends_on(o, e.id); });
    if (e.required) {
      message = "Cannot remove core mod";
    } else if (needing != st.entries.end()) {
      message = "Required by " + needing->title;
    } else {
      e.status = "Removing...";
      if (mod_uninstall(ctx, e, message)) {
        e.installed = false;
        e.status = "Not installed";
        st.status = "Removed mod";
        removed = true;
      } else {
        e.status = "Remove failed";
      }
    }
  }
  if (!removed) {
    st.status = message.empty() ? "Uninstall failed" : message;
    menu_toast(ctx, st.status);
  }
  refresh_rows(ctx, st);
  update_page_label(st);
  st.busy = false;
}

// Called on every build, but the flags let it reach the server once for each page state, whether
// that call succeeds or fails. The filter runs after the fetch because visible holds indexes into
// the new entries.
void fetch_catalog(FrameworkContext& ctx, ModsBrowserState& st) {
  if (st.loaded || st.busy || st.fetch_failed) return;
  st.busy = true;
  std::string error;
  if (mod_fetch_catalog(mod_server_url(), st.entries, error)) {
    refresh_rows(ctx, st);
    refilter(st);
    st.status = "Catalog loaded";
    st.loaded = true;
  } else {
    st.status = error.empty() ? "Failed to fetch catalog" : error;
    st.fetch_failed = true;
  }
  st.busy = false;
}

void set_nav(MenuItem& it, uint32_t up, uint32_t down, uint32_t left, uint32_t right) {
  it.nav_up = up;
  it.nav_down = down;
  it.nav_left = left;
  it.nav_right = right;
}

// The first fitting case picks the colours, so an incompatible core mod looks incompatible.
// Protected rows take the guarded box colour, and rows without an action get dim ink and accent.
void row_colours(MenuItem& it, const ModCatalogEntry& e, bool is_protected, bool has_action) {
  struct Look {
    MenuRgba guarded, plain, accent;
  };
  static const Look kIncompatible{{75, 46, 46, 255}, {90, 32, 32, 255}, {255, 160, 120, 255}};
  static const Look kCore{{74, 65, 44, 255}, {88, 70, 28, 255}, {255, 210, 120, 255}};
  static const Look kInstalled{{45, 60, 51, 255}, {30, 60, 42, 255}, {120, 230, 170, 255}};
  static const Look kAvailable{{44, 48, 64, 255}, {28, 36, 68, 255}, {140, 200, 255, 255}};
  const Look& look = !compatible(e) ? kIncompatible : e.required ? kCore : e.installed ? kInstalled : kAvailable;
  it.box_colour = is_protected ? look.guarded : look.plain;
  it.ink_colour = has_action ? MenuRgba{230, 230, 240, 255} : MenuRgba{170, 170, 180, 255};
  it.accent_colour = has_action ? look.accent : MenuRgba{140, 140, 150, 255};
}

MenuItem build_row(ModsBrowserState& st, int32_t k, bool has_prev, bool has_next) {
  MenuItem it = make_item(kFirstRowItem + static_cast<uint32_t>(k), MenuItemKind::button, 320 + k, "Empty");
  const size_t pos = static_cast<size_t>(st.page) * kRowsPerPage + static_cast<size_t>(k);
  // An unused row stays on the page as an "Empty" button without an action, so the links between
  // rows need no special case for a short page.
  if (pos >= st.visible.size()) return it;
  const int32_t index = st.visible[pos];
  const ModCatalogEntry& e = st.entries[static_cast<size_t>(index)];
  // The item keeps a pointer to its text, so the text is stored in the state first and c_str() is
  // taken from there.
  st.row_labels[k] = e.title;
  std::string sub = "v" + e.version;
  if (!e.author.empty()) sub += std::string(kDot) + "by " + e.author;
  if (!e.game_version.empty()) sub += std::string(kDot) + "Game v" + e.game_version;
  st.row_sublabels[k] = sub;
  std::string detail =
      e.description.size() > kDescriptionLimit ? cut_utf8(e.description, kDescriptionKeep) + "..." : e.description;
  if (!e.dependencies.empty())
    detail += (detail.empty() ? "" : "  ") + std::string("Requires: ") + join_limited(e.dependencies);
  const std::vector<std::string> needing = required_by(st, e);
  if (!needing.empty()) detail += (detail.empty() ? "" : "  ") + std::string("Required by: ") + join_limited(needing);
  st.row_details[k] = detail;
  it.label = st.row_labels[k].c_str();
  it.sublabel = st.row_sublabels[k].c_str();
  it.detail = st.row_details[k].empty() ? nullptr : st.row_details[k].c_str();
  it.value_text = e.status.c_str();
  it.value_colour = status_colour(e.status);
  // Core mods get no action, and neither do incompatible mods that are not installed. A mod needed
  // by others still gets the uninstall action, and the handler answers with the reason for
  // refusing.
  if (e.installed && !e.required)
    it.activate = invoke(g_uninstall, index);
  else if (!e.installed && compatible(e))
    it.activate = invoke(g_install, index);
  if (has_prev) it.on_left = invoke(g_prev);
  if (has_next) it.on_right = invoke(g_next);
  // The colours depend on whether the row has an action, so this has to come after activate is
  // set.
  row_colours(it, e, e.required || !needing.empty(), it.activate.kind != 0);
  return it;
}

// Order matters here: the catalog is fetched first, then the filter is brought up to date, and
// only then are the page count and the rows taken from visible.
void mods_build(MenuBuild& out, MenuContext& bctx) {
  static std::vector<MenuItem> items;
  FrameworkContext& ctx = *bctx.context;
  ModsBrowserState& st = *static_cast<ModsBrowserState*>(bctx.state);
  fetch_catalog(ctx, st);
  if (st.search != st.applied_search) {
    st.applied_search = st.search;
    refilter(st);
  }
  // Rounds up: nine mods give (9 + 3) / 4 = 3 pages. An empty list gives 0 pages, so neither
  // neighbour exists.
  const int32_t pages = (static_cast<int32_t>(st.visible.size()) + kRowsPerPage - 1) / kRowsPerPage;
  const bool has_prev = st.page > 0, has_next = st.page + 1 < pages;
  items.clear();
  items.push_back(make_item(kTitleItem, MenuItemKind::label, 301, "Mods Browser"));
  items.push_back(make_item(kStatusItem, MenuItemKind::label, 302, st.status.c_str()));
  items.push_back(make_item(kPageItem, MenuItemKind::label, 306, st.page_label.c_str()));
  MenuItem search = make_item(kSearchItem, MenuItemKind::text_field, 303, nullptr);
  search.text = &st.search;
  search.text_max = kSearchMax;
  search.placeholder = "Search mods...";
  if (has_prev) search.on_left = invoke(g_prev);
  if (has_next) search.on_right = invoke(g_next);
  set_nav(search, 0, kFirstRowItem, kPrevItem, kNextItem);
  items.push_back(search);
  MenuItem prev = make_item(kPrevItem, MenuItemKind::button, 304, "<");
  prev.role = static_cast<uint8_t>(MenuItemRole::previous_tab);
  if (has_prev) prev.activate = invoke(g_prev);
  set_nav(prev, kSearchItem, kFirstRowItem, kSearchItem, kNextItem);
  items.push_back(prev);
  MenuItem next = make_item(kNextItem, MenuItemKind::button, 305, ">");
  next.role = static_cast<uint8_t>(MenuItemRole::next_tab);
  if (has_next) next.activate = invoke(g_next);
  set_nav(next, kSearchItem, kFirstRowItem, kPrevItem, kNextItem);
  items.push_back(next);
  for (int32_t k = 0; k < kRowsPerPage; ++k) {
    MenuItem row = build_row(st, k, has_prev, has_next);
    const uint32_t id = row.id;
    // The first row leads up to the search field and the last one down to Back; those between use
    // the neighbouring ids.
    set_nav(row, k == 0 ? kSearchItem : id - 1, k + 1 < kRowsPerPage ? id + 1 : kBackItem, kPrevItem, kNextItem);
    items.push_back(row);
  }
  MenuItem back = make_item(kBackItem, MenuItemKind::button, 330, "Back");
  back.activate = pop_page();
  set_nav(back, kFirstRowItem + kRowsPerPage - 1, 0, kPrevItem, kNextItem);
  items.push_back(back);
  // The reset clears whatever out held before. The item array is static, so the pointer stored
  // here still holds after the return.
  out = MenuBuild{};
  out.layout_id = kLayoutMods;
  out.items = items.data();
  out.item_count = items.size();
  out.default_focus = kSearchItem;
}

}  // namespace

// Registers the callbacks whose ids the builder hands to its items. The state has members with
// constructors, so the page needs matching init and destroy functions besides its size and
// alignment.
void menu_register_mods_page(FrameworkContext& ctx) {
  g_prev = lumek_register_callback(ctx.callbacks, page_prev);
  g_next = lumek_register_callback(ctx.callbacks, page_next);
  g_install = lumek_register_callback(ctx.callbacks, install);
  g_uninstall = lumek_register_callback(ctx.callbacks, uninstall);
  MenuPage p;
  p.id = kPageModsBrowser;
  p.layout = kLayoutMods;
  p.state_size = sizeof(ModsBrowserState);
  p.state_align = alignof(ModsBrowserState);
  p.init = state_init<ModsBrowserState>;
  p.destroy = state_free<ModsBrowserState>;
  p.build = mods_build;
  menu_register_page(ctx.menu_stack, p);
}

}  // namespace lumek
