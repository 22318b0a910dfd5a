// Binds editing: the binds editor of one binds profile (rename, reset, the
// actions with their bound inputs), the action mappings of one action and
// the input chooser that binds or clears one mapping.
#include <algorithm>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_pages.h"
#include "framework/lumek/settings_pages.h"
#include "framework/lumek/settings_pages_kit.h"

namespace lumek {

using namespace settings_kit;

namespace {

MenuRgba menu_pages_binds_rgba(uint8_t r, uint8_t g, uint8_t b) { return MenuRgba{r, g, b, 255}; }

// Looks the profile up by the id kept in the context on each call, so no pointer is held between
// builds. The result points into the context's own list, so edits change the stored profile. It is
// null when no profile has that id, and callers must check for this.
BindsProfile* edit_profile(FrameworkContext& ctx) {
  for (BindsProfile& p : ctx.binds_profiles)
    if (p.id == binds_edit_profile_id(ctx)) return &p;
  return nullptr;
}

// The device inputs of the profile's binds of that kind bound to the action,
// with their positions in the kind's list.
std::vector<std::pair<int32_t, int32_t>> binds_of(const BindsProfile& p, int32_t kind, int32_t action) {
  std::vector<std::pair<int32_t, int32_t>> out;
  // Each pair holds the position in the whole list, not among the matches: with binds for actions
  // 5, 7, 5, asking for action 5 gives positions 0 and 2. chooser_choose later replaces or removes
  // by that position. A kind that is neither analog one is searched as buttons.
  if (kind == INPUT_ANALOG_1D) {
    for (size_t i = 0; i < p.analog_1d_binds.size(); ++i)
      if (p.analog_1d_binds[i].action == action)
        out.emplace_back(static_cast<int32_t>(i), p.analog_1d_binds[i].device_axis);
  } else if (kind == INPUT_ANALOG_2D) {
    for (size_t i = 0; i < p.analog_2d_binds.size(); ++i)
      if (p.analog_2d_binds[i].action == action)
        out.emplace_back(static_cast<int32_t>(i), p.analog_2d_binds[i].device_stick);
  } else {
    for (size_t i = 0; i < p.button_binds.size(); ++i)
      if (p.button_binds[i].action == action)
        out.emplace_back(static_cast<int32_t>(i), p.button_binds[i].device_button);
  }
  return out;
}

// ---- Binds editor ---------------------------------------------------------

uint32_t editor_step_id = 0, editor_select_id = 0, editor_reset_id = 0;

// Kind 0 is the name field, 2 the reset row and 1 an action. editor_build draws a row by its kind,
// and editor_select accepts only kind 1. Rows refer to entries by index, so the list must not be
// reordered while a page is open.
void editor_fill(BindsEditorState& s) {
  s.entries.push_back({0, 0, 0, "Profile Name", ""});
  s.entries.push_back({2, 0, 0, "Reset to Defaults", ""});
  const ActionRegistry& r = binds_action_registry();
  for (const ActionDef& a : r.button_actions()) s.entries.push_back({1, a.id, INPUT_BUTTON, a.label, a.category});
  for (const ActionDef& a : r.axis1d_actions()) s.entries.push_back({1, a.id, INPUT_ANALOG_1D, a.label, a.category});
  for (const ActionDef& a : r.axis2d_actions()) s.entries.push_back({1, a.id, INPUT_ANALOG_2D, a.label, a.category});
}

void editor_build(MenuBuild& out, MenuContext& mctx) {
  static std::vector<MenuItem> items;
  static MenuStringPool pool;
  // Cleared before the profile check, so a missing profile leaves an empty page rather than the
  // content of an earlier build.
  out = MenuBuild{};
  FrameworkContext& ctx = *mctx.context;
  auto& s = *static_cast<BindsEditorState*>(mctx.state);
  BindsProfile* p = edit_profile(ctx);
  if (!p) return;
  // The action registry is read only while the list is empty, so a page state keeps the actions it
  // found at its first build.
  if (s.entries.empty()) editor_fill(s);
  // An empty edit text is filled from the profile, on the first build and also after the user has
  // deleted every character. Together with the check at the end, this keeps an empty text from
  // replacing the stored name.
  if (s.name_edit.empty()) s.name_edit = p->name;
  if (needs_refilter(s.search, s.applied_search, s.visible.size(), s.entries.size())) {
    s.visible.clear();
    // The visible list holds indices into entries, not copies. Label and category are joined for
    // the test, so a search can hit either of them.
    const std::string q = lower(s.search);
    for (size_t i = 0; i < s.entries.size(); ++i)
      if (matches(q, s.entries[i].label + " " + s.entries[i].category)) s.visible.push_back(static_cast<int32_t>(i));
    set_pages(s.page, s.page_count, s.page_label, s.visible.size());
  }
  items.clear();
  pool.clear();
  s.subtitle = p->name.empty() ? "Unnamed profile" : p->name;
  const FrameIds f{1600, 1601, 1602, 1603, 1604, 1605, 1620, 1630};
  const auto [back, fwd] =
      push_search_head(items, f, "Binds Profile", s.subtitle.c_str(), s.search, "Search actions...", s, editor_step_id);
  std::vector<uint32_t> rows;
  for (int32_t j = 0; j < 4; ++j) {
    // Four rows to a page: page 2, row 1 is visible position 9. With ten matches that row is
    // filled, and row 2, at position 10, becomes a blank label.
    const size_t at = static_cast<size_t>(s.page) * 4 + static_cast<size_t>(j);
    const uint32_t id = 1620 + static_cast<uint32_t>(j);
    if (at >= s.visible.size()) {
      // The blank label still fills the row's object, but its id is not added to rows, so
      // link_frame is given only rows that hold an entry.
      items.push_back(label_item(id, 420 + j, ""));
      continue;
    }
    const int32_t e = s.visible[at];
    const BindsEditorEntry& entry = s.entries[static_cast<size_t>(e)];
    MenuItem it = make_item(id, MenuItemKind::list_row, 420 + j, entry.label.c_str());
    it.on_left = back;
    it.on_right = fwd;
    if (entry.kind == 0) {
      it.kind = static_cast<uint8_t>(MenuItemKind::text_field);
      it.sublabel = "Select to rename this profile.";
      // The item points at the text in the page state, so typed characters land there and the next
      // build compares them with the profile's name.
      it.text = &s.name_edit;
      it.text_max = 32;
      it.box_colour = menu_pages_binds_rgba(28, 36, 68);
      it.accent_colour = menu_pages_binds_rgba(140, 200, 255);
    } else if (entry.kind == 2) {
      it.sublabel = "Clear all bindings for this profile.";
      it.activate = invoke(editor_reset_id, 0);
      it.box_colour = menu_pages_binds_rgba(88, 70, 28);
      it.accent_colour = menu_pages_binds_rgba(255, 210, 120);
    } else {
      std::string names;
      // Several inputs on one action are joined into one line, such as "A, B". An empty result
      // means the action has no bind in this profile.
      for (const auto& [index, code] : binds_of(*p, entry.input_kind, entry.action_id)) {
        if (!names.empty()) names += ", ";
        names += binds_device_input_name(entry.input_kind, code);
      }
      // Sends the index into entries, not the visible position: if a search leaves entries 3 and
      // 7, the second row sends 7.
      it.activate = invoke(editor_select_id, e);
      if (names.empty()) {
        it.sublabel = "Unbound";
        set_colours(it, menu_pages_binds_rgba(70, 18, 18), menu_pages_binds_rgba(230, 210, 210), menu_pages_binds_rgba(200, 90, 90));
      } else {
        // The sublabel is only a pointer, so the local string is moved into the pool, which keeps
        // it until the next build clears it.
        it.sublabel = pool.add(std::move(names));
        it.box_colour = menu_pages_binds_rgba(30, 60, 42);
        it.accent_colour = menu_pages_binds_rgba(120, 230, 170);
      }
    }
    items.push_back(it);
    rows.push_back(id);
  }
  // Each change typed into the name field is kept at once.
  if (!s.name_edit.empty() && s.name_edit != p->name) {
    p->name = s.name_edit;
    binds_save_profile(*p);
  }
  // Linking comes after the last row is added, because it needs the finished item list and the ids
  // of the filled rows.
  link_frame(items, f, rows);
  finish(out, items, rows.empty() ? 1630 : rows.front());
}

void editor_step(void* arg, uint32_t delta) {
  auto& s = page_state<BindsEditorState>(arg);
  step_page(s.page, s.page_count, s.page_label, s.visible.empty(), static_cast<int32_t>(delta));
}

void editor_select(void* arg, uint32_t value) {
  MenuContext& m = page_context(arg);
  auto& s = page_state<BindsEditorState>(arg);
  const int32_t e = static_cast<int32_t>(value);
  // The value is checked again here because it comes back through the callback as a plain number.
  // The name and reset rows are turned away as well, as they carry no action.
  if (e < 0 || static_cast<size_t>(e) >= s.entries.size() || s.entries[static_cast<size_t>(e)].kind != 1) return;
  const BindsEditorEntry& entry = s.entries[static_cast<size_t>(e)];
  // The next page learns its target from these context fields, not from the push argument, so they
  // are set before the push. An index of -1 means that no existing bind is chosen.
  binds_edit_input_kind(*m.context) = entry.input_kind;
  binds_edit_action_id(*m.context) = entry.action_id;
  binds_edit_bind_index(*m.context) = -1;
  menu_stack_push_arg(*m.stack, kPageActionBinds, m.argument);
}

void editor_reset(void* arg, uint32_t) {
  FrameworkContext& ctx = *page_context(arg).context;
  BindsProfile* p = edit_profile(ctx);
  if (!p) return;
  binds_clear_profile(*p);
  binds_save_profile(*p);
  menu_toast(ctx, "Binds reset to defaults");
}

// ---- Action mappings ------------------------------------------------------

uint32_t mappings_step_id = 0, mappings_select_id = 0, mappings_reset_id = 0;

// Builds the state in place in memory supplied by the caller. Its strings and vectors need a real
// constructor, and state_free is registered as the matching cleanup. The action id stays -1 until
// the first build copies the real one from the context.
void mappings_init(void* state) {
  auto* s = new (state) ActionBindsState();
  s->action_id = -1;
}

void mappings_build(MenuBuild& out, MenuContext& mctx) {
  static std::vector<MenuItem> items;
  out = MenuBuild{};
  FrameworkContext& ctx = *mctx.context;
  auto& s = *static_cast<ActionBindsState*>(mctx.state);
  // The target is copied from the context on each build and the entries are made anew below, so a
  // bind changed in the input chooser shows up the next time this page is built.
  s.action_id = binds_edit_action_id(ctx);
  s.input_kind = binds_edit_input_kind(ctx);
  BindsProfile* p = edit_profile(ctx);
  if (!p) return;
  const ActionRegistry& r = binds_action_registry();
  // The lookup goes by kind as well as id, in the list that belongs to that kind. An unknown kind
  // or id gives null, and the subtitle then reads "Unknown".
  const ActionDef* a = s.input_kind == INPUT_BUTTON      ? r.find_button_action(s.action_id)
                       : s.input_kind == INPUT_ANALOG_1D ? r.find_axis1d_action(s.action_id)
                       : s.input_kind == INPUT_ANALOG_2D ? r.find_axis2d_action(s.action_id)
                                                         : nullptr;
  s.subtitle = a ? a->label + (a->category.empty() ? "" : " | " + a->category) : "Unknown";
  s.title = std::string("Edit ") + binds_input_kind_name(s.input_kind);
  s.entries.clear();
  for (const auto& [index, code] : binds_of(*p, s.input_kind, s.action_id))
    s.entries.push_back({0, index, code, binds_device_input_name(s.input_kind, code)});
  const size_t n = s.entries.size();
  // Fills the last page with kind 1 entries, which become "New Mapping" rows, and adds at least
  // one. With 3 mappings it adds 1, for one page; with 4 it adds 4, for two pages. The entry count
  // is thus four times page_count, and the row loop can index entries without a bounds check.
  for (size_t i = 0; i < 4 - n % 4; ++i) s.entries.push_back({1, -1, 0, ""});
  s.page_count = static_cast<int32_t>(n / 4) + 1;
  // Removing binds can shrink the list under the current page: going from 4 mappings to 3 drops
  // page_count from 2 to 1, and page 1 is pulled back to 0.
  s.page = std::clamp(s.page, 0, s.page_count - 1);
  s.page_label = page_text(s.page, s.page_count);

  items.clear();
  const MenuAction back = step_action(mappings_step_id, s.page > 0, -1);
  const MenuAction fwd = step_action(mappings_step_id, s.page + 1 < s.page_count, 1);
  items.push_back(label_item(1700, 401, s.title.c_str()));
  items.push_back(label_item(1701, 402, s.subtitle.c_str()));
  items.push_back(label_item(1702, 406, s.page_label.c_str()));
  MenuItem reset = make_item(1705, MenuItemKind::button, 403, "Reset Bindings");
  reset.sublabel = "Clear all mappings for this action.";
  reset.box_colour = menu_pages_binds_rgba(88, 70, 28);
  reset.accent_colour = menu_pages_binds_rgba(255, 210, 120);
  reset.activate = invoke(mappings_reset_id, 0);
  items.push_back(reset);
  items.push_back(arrow(1703, true, back));
  items.push_back(arrow(1704, false, fwd));
  std::vector<uint32_t> rows;
  for (int32_t j = 0; j < 4; ++j) {
    const size_t x = static_cast<size_t>(s.page) * 4 + static_cast<size_t>(j);
    const uint32_t id = 1720 + static_cast<uint32_t>(j);
    const ActionBindEntry& e = s.entries[x];
    MenuItem it = make_item(id, MenuItemKind::list_row, 420 + j, "New Mapping");
    it.activate = invoke(mappings_select_id, static_cast<int32_t>(x));
    it.on_left = back;
    it.on_right = fwd;
    if (e.kind == 1) {
      it.sublabel = "Press to choose input.";
      it.box_colour = menu_pages_binds_rgba(30, 60, 42);
      it.accent_colour = menu_pages_binds_rgba(120, 230, 170);
    } else {
      // The label lives in the entry, which stays until the next build.
      s.entries[x].label = "Input: " + e.label;
      it.label = s.entries[x].label.c_str();
      it.sublabel = "Press to change or clear.";
    }
    items.push_back(it);
    rows.push_back(id);
  }
  // The ids count by position, not by number: 1705, the reset button, goes in third place, ahead
  // of the page label 1702.
  link_frame(items, FrameIds{1700, 1701, 1705, 1702, 1703, 1704, 1720, 1730}, rows);
  // The loop above adds an id for each of its four rows, so front has no empty case here, unlike
  // on the two searched pages.
  finish(out, items, rows.front());
}

// The delta travels as unsigned: a step of -1 arrives as 4294967295 and the cast turns it back
// into -1. The empty flag is fixed at false because this page has at least one New Mapping row.
void mappings_step(void* arg, uint32_t delta) {
  auto& s = page_state<ActionBindsState>(arg);
  step_page(s.page, s.page_count, s.page_label, false, static_cast<int32_t>(delta));
}

void mappings_select(void* arg, uint32_t value) {
  MenuContext& m = page_context(arg);
  auto& s = page_state<ActionBindsState>(arg);
  const int32_t x = static_cast<int32_t>(value);
  if (x < 0 || static_cast<size_t>(x) >= s.entries.size()) return;
  const ActionBindEntry& e = s.entries[static_cast<size_t>(x)];
  binds_edit_input_kind(*m.context) = s.input_kind;
  binds_edit_action_id(*m.context) = s.action_id;
  // An existing mapping passes on its position in the profile's list for the kind, not its row
  // number. New Mapping passes -1, which chooser_choose reads as having nothing to clear.
  binds_edit_bind_index(*m.context) = e.kind == 1 ? -1 : e.bind_index;
  menu_stack_push_arg(*m.stack, kPageChooseInput, m.argument);
}

void mappings_reset(void* arg, uint32_t) {
  FrameworkContext& ctx = *page_context(arg).context;
  auto& s = page_state<ActionBindsState>(arg);
  BindsProfile* p = edit_profile(ctx);
  if (!p) return;
  // Only the binds of this action and kind are cleared. The page stays open, and its next build
  // reads the profile again.
  binds_clear_action(*p, s.input_kind, s.action_id);
  binds_save_profile(*p);
  menu_toast(ctx, "Bindings reset");
}

// ---- Input chooser --------------------------------------------------------

uint32_t chooser_step_id = 0, chooser_choose_id = 0;

void chooser_build(MenuBuild& out, MenuContext& mctx) {
  static std::vector<MenuItem> items;
  FrameworkContext& ctx = *mctx.context;
  auto& s = *static_cast<InputChooserState*>(mctx.state);
  s.input_kind = binds_edit_input_kind(ctx);
  s.entries.clear();
  // Index 0 is the choice that clears a bind. Its -1 is the mark chooser_choose tests for, so the
  // entry has to come before the device inputs only for display, not for its meaning.
  s.entries.push_back({-1, "None"});
  for (const DeviceInputEntry& d : binds_device_inputs_by_kind(s.input_kind)) s.entries.push_back({d.number, d.name});
  if (needs_refilter(s.search, s.applied_search, s.visible.size(), s.entries.size())) {
    s.visible.clear();
    const std::string q = lower(s.search);
    // A null name counts as empty text, both here and in the row label, since making a std::string
    // from a null pointer is undefined.
    for (size_t i = 0; i < s.entries.size(); ++i)
      if (matches(q, s.entries[i].name ? s.entries[i].name : "")) s.visible.push_back(static_cast<int32_t>(i));
    set_pages(s.page, s.page_count, s.page_label, s.visible.size());
  }
  s.subtitle = std::string("Select a ") + binds_input_kind_name(s.input_kind);
  items.clear();
  const FrameIds f{1800, 1801, 1802, 1803, 1804, 1805, 1820, 1830};
  const auto [back, fwd] =
      push_search_head(items, f, "Choose Input", s.subtitle.c_str(), s.search, "Search inputs...", s, chooser_step_id);
  std::vector<uint32_t> rows;
  for (int32_t j = 0; j < 4; ++j) {
    const size_t at = static_cast<size_t>(s.page) * 4 + static_cast<size_t>(j);
    const uint32_t id = 1820 + static_cast<uint32_t>(j);
    if (at >= s.visible.size()) {
      items.push_back(label_item(id, 420 + j, ""));
      continue;
    }
    const int32_t e = s.visible[at];
    const InputChoice& c = s.entries[static_cast<size_t>(e)];
    MenuItem it = make_item(id, MenuItemKind::button, 420 + j, c.name ? c.name : "");
    it.sublabel = "Press to bind.";
    it.activate = invoke(chooser_choose_id, e);
    it.on_left = back;
    it.on_right = fwd;
    items.push_back(it);
    rows.push_back(id);
  }
  link_frame(items, f, rows);
  finish(out, items, rows.empty() ? 1830 : rows.front());
}

void chooser_step(void* arg, uint32_t delta) {
  auto& s = page_state<InputChooserState>(arg);
  step_page(s.page, s.page_count, s.page_label, s.visible.empty(), static_cast<int32_t>(delta));
}

void chooser_choose(void* arg, uint32_t value) {
  MenuContext& m = page_context(arg);
  FrameworkContext& ctx = *m.context;
  auto& s = page_state<InputChooserState>(arg);
  const int32_t e = static_cast<int32_t>(value);
  BindsProfile* p = edit_profile(ctx);
  // A stale index or a missing profile ends the call before the pop, so the chooser stays open.
  // The choices past this point close it, even if nothing was changed.
  if (e < 0 || static_cast<size_t>(e) >= s.entries.size() || !p) return;
  const int32_t b = binds_edit_bind_index(ctx);
  const int32_t c = s.entries[static_cast<size_t>(e)].device_input;
  // A real input goes in at b, which is -1 for a new mapping. For None, the b >= 0 test comes
  // first, so binds_remove_bind_at is not called with -1; choosing None for a new mapping just
  // closes the page without a save.
  if (c != -1) {
    binds_replace_bind(*p, s.input_kind, b, c, binds_edit_action_id(ctx));
    binds_save_profile(*p);
    menu_toast(ctx, "Input bound");
  } else if (b >= 0 && binds_remove_bind_at(*p, s.input_kind, b)) {
    binds_save_profile(*p);
    menu_toast(ctx, "Binding cleared");
  }
  menu_stack_pop(*m.stack);
}

}  // namespace

void menu_register_binds_editor_page(FrameworkContext& ctx) {
  editor_step_id = lumek_register_callback(ctx.callbacks, editor_step);
  editor_select_id = lumek_register_callback(ctx.callbacks, editor_select);
  editor_reset_id = lumek_register_callback(ctx.callbacks, editor_reset);
  register_state_page<BindsEditorState>(ctx.menu_stack, kPageBindsEditor, editor_build);
}

void menu_register_action_binds_page(FrameworkContext& ctx) {
  mappings_step_id = lumek_register_callback(ctx.callbacks, mappings_step);
  mappings_select_id = lumek_register_callback(ctx.callbacks, mappings_select);
  mappings_reset_id = lumek_register_callback(ctx.callbacks, mappings_reset);
  // This page passes its own init function, so the state's size and alignment are given by hand.
  // They must match the type that mappings_init constructs and state_free releases.
  register_page(ctx.menu_stack, kPageActionBinds, mappings_build, sizeof(ActionBindsState), alignof(ActionBindsState),
                mappings_init, state_free<ActionBindsState>);
}

void menu_register_input_chooser_page(FrameworkContext& ctx) {
  chooser_step_id = lumek_register_callback(ctx.callbacks, chooser_step);
  chooser_choose_id = lumek_register_callback(ctx.callbacks, chooser_choose);
  register_state_page<InputChooserState>(ctx.menu_stack, kPageChooseInput, chooser_build);
}

}  // namespace lumek
