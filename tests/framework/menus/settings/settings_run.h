// The page runner with helpers for the settings pages: registering rows,
// opening a category, typing into a field and reading the settings files.
#pragma once

#include <string>
#include <vector>

#include "framework/lumek/settings_pages.h"
#include "framework/menus/runtime.h"
#include "tests/fixtures/run_command.h"
#include "tests/framework/menus/pages/page_run.h"

namespace lumek_test {

class SettingsRun : public PageRun {
 protected:
  void add(std::vector<lumek::SettingDef> defs) { lumek::lumek_register_settings(ctx(), defs); }
  void open_category(const std::string& name, int32_t argument = 0) {
    open(lumek::menu_settings_category_page(ctx(), name), argument);
  }
  lumek::SettingsListState& list() {
    return *static_cast<lumek::SettingsListState*>(ctx().menu_stack.stack.back().state);
  }
  // Focuses a text item, starts editing it, types and lets a frame pass.
  void type(uint32_t id, const std::string& text, bool finish = false) {
    press_on(id);
    lumek::menu_edit_append(ctx().menu_runtime, text.c_str());
    frame();
    if (finish) press(lumek::kNavConfirm);
  }
  std::string top_level_file() { return read("settings_profiles/top_level_game_settings.lisp"); }
  // guile's reader over a file of ours: what `write` prints of its first form.
  std::string guile_read(const std::string& rel) {
    return fixtures::command_output("guile-3.0 --no-auto-compile -c '(write (call-with-input-file \"" +
                                    path(rel).string() + "\" read))' 2>&1");
  }
  static lumek::SettingDef row(const std::string& key, const std::string& label, const std::string& category,
                               int32_t order = 0, std::string help = "") {
    lumek::SettingDef d =
        lumek::menu_setting_bool(lumek::SettingScope::top_level, key, label, std::move(help), {category}, false);
    d.order = order;
    return d;
  }
  // The slot of this page whose label is that, 0 when none.
  uint32_t slot_of(const std::string& l) {
    for (uint32_t id = 500; id < 504; ++id)
      if (label(id) == l) return id;
    return 0;
  }
  // A stored number: a whole float reads back as an int.
  static float number(const lumek::SettingValue& v) {
    if (const float* f = std::get_if<float>(&v)) return *f;
    if (const int32_t* i = std::get_if<int32_t>(&v)) return static_cast<float>(*i);
    ADD_FAILURE() << "not a number";
    return -1.0f;
  }
  std::vector<std::string> row_labels() {
    std::vector<std::string> out;
    for (uint32_t id = 500; id < 504; ++id) out.push_back(label(id));
    return out;
  }
};

}  // namespace lumek_test
