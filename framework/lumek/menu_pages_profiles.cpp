// "Profiles" and "Binds Profiles": twin list pages of the user profiles and
// the binds profiles, each with a create entry first, searched by name.
#include <algorithm>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_pages.h"
#include "framework/lumek/settings_pages.h"
#include "framework/lumek/settings_pages_kit.h"

namespace lumek {

using namespace settings_kit;

namespace {

// What the two pages differ in.
struct ProfileList {
  uint32_t base;  // item ids: base..base+5 header, base+20.. rows, base+30 Back
  const char* title;
  const char* placeholder;
  const char* create_label;
  const char* create_help;
  // Callback ids, 0 until the page's register function fills them in; build_list copies them into
  // the items it makes.
  uint32_t step_id = 0, select_id = 0, create_id = 0;
  std::vector<MenuItem> items;
  // Returns the names in the order of the context's own list, so a position in the result is also
  // an index into that list.
  std::vector<std::string> (*names)(FrameworkContext& ctx);
};

std::vector<std::string> user_names(FrameworkContext& ctx) {
  std::vector<std::string> out;
  for (const UserProfile& u : ctx.user_profiles) out.push_back(u.name);
  return out;
}
std::vector<std::string> binds_names(FrameworkContext& ctx) {
  std::vector<std::string> out;
  for (const BindsProfile& b : ctx.binds_profiles) out.push_back(b.name);
  return out;
}

ProfileList users{1400, "Profiles", "Search profiles...", "New Profile", "Create a new profile.", 0, 0, 0,
                  {},   user_names};
ProfileList binds{
    1500, "Binds Profiles", "Search binds profiles...", "New Binds Profile", "Create a new binds profile.", 0, 0, 0,
    {},   binds_names};

// Rebuilds s.visible, where -1 stands for the create entry and any other value is an index into
// names. The create entry stays first, and it is kept for an empty search or one containing "new"
// or "create". So "new b" keeps it, while the partial "ne" drops it.
void refilter(ProfileListState& s, const std::vector<std::string>& names) {
  s.visible.clear();
  const std::string q = lower(s.search);
  if (q.empty() || q.find("new") != std::string::npos || q.find("create") != std::string::npos) s.visible.push_back(-1);
  for (size_t i = 0; i < names.size(); ++i)
    if (matches(q, names[i])) s.visible.push_back(static_cast<int32_t>(i));
  // Runs after the list is rebuilt, because the paging is worked out from its new length.
  set_pages(s.page, s.page_count, s.page_label, s.visible.size());
}

void build_list(ProfileList& page, MenuBuild& out, MenuContext& mctx) {
  FrameworkContext& ctx = *mctx.context;
  auto& s = *static_cast<ProfileListState*>(mctx.state);
  const std::vector<std::string> names = page.names(ctx);
  // The +1 counts the create entry: names.size() + 1 is the longest s.visible can get.
  if (needs_refilter(s.search, s.applied_search, s.visible.size(), names.size() + 1)) refilter(s, names);
  std::vector<MenuItem>& items = page.items;
  items.clear();
  const size_t n = names.size();
  s.count_label = std::to_string(n) + (n == 1 ? " profile" : " profiles");
  const uint32_t b = page.base;
  // For the user profiles this gives 1400 to 1405 for the header, rows from 1420 and Back at 1430;
  // the binds page has the same layout from 1500.
  const FrameIds f{b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 20, b + 30};
  const auto [back, fwd] =
      push_search_head(items, f, page.title, s.count_label.c_str(), s.search, page.placeholder, s, page.step_id);
  std::vector<uint32_t> rows;
  for (int32_t j = 0; j < 4; ++j) {
    // Four entries to a page: page 1, row 2 shows visible[6]. With six visible entries, page 1
    // fills rows 0 and 1 and leaves rows 2 and 3 blank.
    const size_t at = static_cast<size_t>(s.page) * 4 + static_cast<size_t>(j);
    const uint32_t id = b + 20 + static_cast<uint32_t>(j);
    if (at >= s.visible.size()) {
      // A blank keeps the row's id and layout slot but stays out of rows, so link_frame is not
      // given it as a row.
      items.push_back(label_item(id, 420 + j, ""));
      continue;
    }
    const int32_t e = s.visible[at];
    MenuItem it = make_item(id, MenuItemKind::list_row, 420 + j, "");
    if (e == -1) {
      it.label = page.create_label;
      it.sublabel = page.create_help;
      it.activate = invoke(page.create_id, 0);
    } else if (e >= 0 && static_cast<size_t>(e) < n) {
      // The text comes from the profile in the context, not from names, which is a local copy gone
      // when this function returns. An index at or past n skips this branch, leaving the row with
      // no label and no action.
      it.label = page.base == 1400 ? ctx.user_profiles[static_cast<size_t>(e)].name.c_str()
                                   : ctx.binds_profiles[static_cast<size_t>(e)].name.c_str();
      // Passes the list index, not the profile's id; the select callbacks check it against the
      // list again.
      it.activate = invoke(page.select_id, e);
    }
    // Left and right on a filled row take the same page actions that the search head returned.
    it.on_left = back;
    it.on_right = fwd;
    items.push_back(it);
    rows.push_back(id);
  }
  link_frame(items, f, rows);
  // With no filled row on the page, Back's id is passed in place of the first row's.
  finish(out, items, rows.empty() ? b + 30 : rows.front());
}

// Serves both pages, since the state comes from arg. The signed step travels as uint32_t, so
// 0xFFFFFFFF is cast back to -1.
void step(void* arg, uint32_t delta) {
  auto& s = page_state<ProfileListState>(arg);
  step_page(s.page, s.page_count, s.page_label, s.visible.empty(), static_cast<int32_t>(delta));
}

// The first "<stem> k" (k from 1) that no name bears; "<stem>" past 999.
std::string free_name(const std::vector<std::string>& names, const std::string& stem) {
  // With "Profile 1" and "Profile 3" taken, k = 2 gives "Profile 2", so gaps are reused. The
  // comparison is exact, so "profile 1" does not block "Profile 1".
  for (int k = 1; k < 1000; ++k) {
    std::string name = stem + " " + std::to_string(k);
    if (std::find(names.begin(), names.end(), name) == names.end()) return name;
  }
  return stem;
}

// Hands on m.argument, the same value the callers have just assigned the profile with.
void open_profiles_settings(MenuContext& m) {
  menu_stack_push_arg(*m.stack, menu_settings_category_page(*m.context, "Profiles"), m.argument);
}

void users_select(void* arg, uint32_t value) {
  MenuContext& m = page_context(arg);
  const int32_t i = static_cast<int32_t>(value);
  // The index dates from the last build, and the list may have shrunk since then.
  if (i < 0 || static_cast<size_t>(i) >= m.context->user_profiles.size()) return;
  lumek_assign_user_profile(*m.context, m.argument, m.context->user_profiles[static_cast<size_t>(i)].id);
  open_profiles_settings(m);
}

// The new profile is saved and put in the context's list before its id is assigned, so the id
// already has an entry there when the settings page opens.
void users_create(void* arg, uint32_t) {
  MenuContext& m = page_context(arg);
  FrameworkContext& ctx = *m.context;
  UserProfile u;
  u.id = profile_new_user_profile_id();
  u.name = free_name(user_names(ctx), "Profile");
  profile_save_user_profile(u);
  ctx.user_profiles.push_back(u);
  lumek_assign_user_profile(ctx, m.argument, u.id);
  open_profiles_settings(m);
}

void binds_select(void* arg, uint32_t value) {
  MenuContext& m = page_context(arg);
  const int32_t i = static_cast<int32_t>(value);
  if (i < 0 || static_cast<size_t>(i) >= m.context->binds_profiles.size()) return;
  // Set before the push, so the editor opens with its target already chosen. Unlike users_select,
  // nothing is assigned to m.argument here.
  binds_edit_profile_id(*m.context) = m.context->binds_profiles[static_cast<size_t>(i)].id;
  menu_stack_push_arg(*m.stack, kPageBindsEditor, m.argument);
}

// Same order as users_create: save, add to the list, then refer to the profile by id. Here the id
// becomes the editor's target.
void binds_create(void* arg, uint32_t) {
  MenuContext& m = page_context(arg);
  FrameworkContext& ctx = *m.context;
  BindsProfile p;
  p.id = binds_new_profile_id();
  p.name = free_name(binds_names(ctx), "Binds");
  binds_save_profile(p);
  ctx.binds_profiles.push_back(p);
  binds_edit_profile_id(ctx) = p.id;
  menu_stack_push_arg(*m.stack, kPageBindsEditor, m.argument);
}

void build_users(MenuBuild& out, MenuContext& mctx) { build_list(users, out, mctx); }
void build_binds(MenuBuild& out, MenuContext& mctx) { build_list(binds, out, mctx); }

}  // namespace

// Must run before the page is first built, as build_list reads these ids when it makes the
// actions.
void menu_register_profiles_page(FrameworkContext& ctx) {
  users.step_id = lumek_register_callback(ctx.callbacks, step);
  users.select_id = lumek_register_callback(ctx.callbacks, users_select);
  users.create_id = lumek_register_callback(ctx.callbacks, users_create);
  register_state_page<ProfileListState>(ctx.menu_stack, kPageProfiles, build_users);
}

void menu_register_binds_profiles_page(FrameworkContext& ctx) {
  binds.step_id = lumek_register_callback(ctx.callbacks, step);
  binds.select_id = lumek_register_callback(ctx.callbacks, binds_select);
  binds.create_id = lumek_register_callback(ctx.callbacks, binds_create);
  register_state_page<ProfileListState>(ctx.menu_stack, kPageBindsProfiles, build_binds);
}

}  // namespace lumek
