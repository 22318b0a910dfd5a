/*
 * Puts the same arbitrary bytes in place of six framework files, loads them, then saves profiles
 * and a layout over the result. A temporary data root is made once, before the first input, and
 * removed at exit. Each input first goes straight through the layouts parser and writer, where
 * what reads must write and reread alike. The context lives across inputs, so settings definitions
 * are registered once and the reloads work on state the last input left.
 */
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/lumek/context.h"
#include "framework/core/paths.h"

using namespace lumek;

namespace {

std::filesystem::path g_root;

// An ofstream makes no folders, so the parent of rel has to exist already; trunc drops the longer
// tail an earlier input may have left.
void put(const char* rel, const uint8_t* data, size_t size) {
  std::filesystem::path p = lumek_data_path(rel);
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void check(bool ok) {
  if (!ok) std::abort();
}

// The writer keeps 6 significant digits: the reread value is within half a
// unit of the sixth digit (and a float's rounding) of the original.
bool six_digits(float original, float reread) {
  // Equal infinities need this test: their difference is NaN, which fails the comparison below.
  if (original == reread) return true;
  // The error is largest, relative to the value, just above a leading 1: 1.000005 written as
  // 1.00000 is off by 5e-6, and the extra 0.1e-6 covers float rounding.
  return std::fabs(static_cast<double>(reread) - original) <= 5.1e-6 * std::fabs(static_cast<double>(original));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every save syncs its file: keep the scratch root in memory where we can.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string tmpl = (base / "lumek-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's inside tmpl itself, so the string holds the real folder name only
  // after this call.
  if (!mkdtemp(tmpl.data())) std::abort();
  g_root = tmpl;
  FrameworkConfig c;
  c.data_root = tmpl;
  lumek_resolve_roots(c);
  lumek_ensure_folders();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FrameworkContext ctx;
  static bool registered = false;
  if (!registered) {
    lumek_register_settings(ctx, lumek_framework_setting_defs({{"desktop", "Desktop"}}));
    registered = true;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The layouts reader on the text itself: what it reads writes and rereads.
  UiLayoutsFile f = parse_ui_layouts(text);
  if (f.ok) {
    UiLayoutsFile again = parse_ui_layouts(write_ui_layouts(f.layouts));
    // Checked before the loop, which indexes both lists by i.
    check(again.ok && again.layouts.size() == f.layouts.size());
    for (size_t i = 0; i < f.layouts.size(); ++i) {
      const UiLayout &a = f.layouts[i], &b = again.layouts[i];
      check(b.id == a.id && b.label == a.label && b.width == a.width && b.height == a.height &&
            b.form_factor == a.form_factor);
      check(b.objects.size() == a.objects.size());
      for (size_t k = 0; k < a.objects.size(); ++k) {
        const UiLayoutObject &o = a.objects[k], &r = b.objects[k];
        check(r.id == o.id && r.label == o.label);
        check(six_digits(o.x, r.x) && six_digits(o.y, r.y) && six_digits(o.w, r.w) && six_digits(o.h, r.h));
      }
    }
  }

  // Every framework file holds the bytes; load them all, then save over them.
  for (const char* rel : {"settings_profiles/game_settings.lisp", "settings_profiles/top_level_game_settings.lisp",
                          "settings_profiles/input_settings_profiles.lisp", "settings_profiles/audio.lisp",
                          "player_profiles/user_profiles.lisp", "ui_layouts/layouts.lisp"})
    put(rel, data, size);
  ctx.reload_game_settings();
  ctx.reload_top_level_settings();
  ctx.reload_input_settings();
  ctx.reload_user_profiles();
  ctx.reload_ui_layouts();
  lumek_load_audio_settings(ctx, lumek_data_path("settings_profiles/audio.lisp").string());
  check(ctx.master_volume >= 0.0f && ctx.master_volume <= 1.0f);
  for (const UiLayout& l : ctx.ui_layouts) lumek_pick_layout_variant(ctx, l.id, 1920, 1080);

  lumek_register_settings(ctx, {});
  // The fallback is empty, so a missing window mode fails here as a blank one does.
  check(lumek_settings_get_string(ctx.top_level_settings, "lumek.video.window_mode", "") != "");

  UserProfile u;
  u.id = 12345678;
  u.name = "Fuzz \"user\"";
  // A save may fail, but one that reports success must be found again with its quotes intact.
  if (profile_save_user_profile(u)) check(profile_find_user_profile(u.id).name == u.name);
  InputSettingsProfile in;
  in.id = 23456789;
  in.name = "Fuzz";
  if (profile_save_input_settings(in)) check(profile_find_input_settings(in.id).name == in.name);
  UiLayout l = lumek_make_layout(34567890, "Fuzz", 640, 480);
  if (lumek_save_ui_layout(l)) check(!lumek_load_ui_layouts().empty());
  return 0;
}
