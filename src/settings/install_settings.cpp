/*
 * Carries the install settings between the InstallSettings struct and the framework's stores, and
 * hands a text copy to the reports. Window, video and audio values live in the context's top-level
 * map; dead zones, mouse and similar values live in the two profiles of player 0.
 * settings_read_install fills the struct from both, replacing missing values and clamping numbers,
 * and publishes as it ends. settings_write_install publishes first, then writes and saves each
 * store in turn. Readers and writers must agree on keys and words, so a new setting needs a line
 * on both sides, and one in settings_report_pairs to appear in a report.
 */
#include "src/settings/install_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "framework/lumek/framework.h"
#include "src/input/registration.h"
#include "src/reports/reports.h"

namespace {

// Held in 64 bits so that the parsers can use kIntMax + 1 without overflow.
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();

int32_t saturate(int64_t v) { return static_cast<int32_t>(std::clamp(v, kIntMin, kIntMax)); }

// Rounded half away from zero in double, saturated; NaN gives the fallback.
int32_t round_saturated(double v, int32_t fallback) {
  // NaN would fail both limit tests below and reach the cast, where its result is undefined.
  if (std::isnan(v)) return fallback;
  const double r = std::round(v);
  // The limits are tested before the cast, so infinities and huge values end at a limit.
  if (r >= static_cast<double>(kIntMax)) return static_cast<int32_t>(kIntMax);
  if (r <= static_cast<double>(kIntMin)) return static_cast<int32_t>(kIntMin);
  return static_cast<int32_t>(r);
}

// atoi's reading (white space, a sign, digits; no digits give 0) without its
// undefined overflow: past the int32 limits it saturates.
int32_t leading_decimal(const std::string& text) {
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    v = v * 10 + (*p - '0');
    // Holding v at 2147483648 keeps v * 10 + 9 within 64 bits for a digit string of any length.
    // The value is one past the positive limit so that -2147483648 can still be reached.
    // "99999999999" ends as 2147483647.
    if (v > kIntMax + 1) v = kIntMax + 1;  // stays past either limit
  }
  return saturate(negative ? -v : v);
}

// scanf's %d: white space, a sign and digits. A number that does not fit
// int32 fails the scan, as does no number; p moves only on success.
bool scan_int(const char*& p, int32_t& out) {
  // Works on a copy, so a failed scan leaves the caller's pointer where it was.
  const char* s = p;
  while (std::isspace(static_cast<unsigned char>(*s))) ++s;
  const bool negative = *s == '-';
  if (*s == '+' || *s == '-') ++s;
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  int64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) {
    v = v * 10 + (*s - '0');
    // Stops before a long number can overflow 64 bits. Exactly 2147483648 passes, since it is
    // valid after a minus sign; without one, the range test below refuses it.
    if (v > kIntMax + 1) return false;
  }
  if (negative) v = -v;
  if (v > kIntMax || v < kIntMin) return false;
  out = static_cast<int32_t>(v);
  p = s;
  return true;
}

// scanf's %f into a refresh rate: a value that is not finite, or is below 0,
// reads as 0, so that a stored refresh is never negative.
bool scan_refresh(const char*& p, float& out) {
  char* end = nullptr;
  const float v = std::strtof(p, &end);
  // strtof leaves end at the start when it finds no number.
  if (end == p) return false;
  p = end;
  // strtof also accepts "inf" and "nan", which end here as 0, the value for no particular rate.
  out = std::isfinite(v) && v >= 0.0f ? v : 0.0f;
  return true;
}

// The fields "%dx%d@%f" fills from text (0 to 3), into w, h and refresh.
int scan_size_text(const std::string& text, int32_t& w, int32_t& h, float& refresh) {
  const char* p = text.c_str();
  if (!scan_int(p, w)) return 0;
  // Stepping past the character is harmless at the end of the text, as a mismatch returns before p
  // is read again.
  if (*p++ != 'x' || !scan_int(p, h)) return 1;
  if (*p++ != '@' || !scan_refresh(p, refresh)) return 2;
  return 3;
}

// These words are the ones read_window compares with. A value that is neither borderless nor
// fullscreen is written as windowed, which is also what an unknown word reads as.
const char* window_mode_word(int32_t mode) {
  if (mode == kSettingsBorderless) return "borderless";
  if (mode == kSettingsFullscreen) return "fullscreen";
  return "windowed";
}

// Must match the words in read_audio_and_game, where an unknown word also becomes the default.
const char* fight_music_word(int32_t v) {
  if (v == kFightMusicRepeat) return "repeat";
  if (v == kFightMusicShuffle) return "shuffle";
  if (v == kFightMusicPlaylist) return "playlist";
  return "default";
}

std::string fullscreen_mode_text(const InstallSettings& s) {
  // "desktop" holds no number, so read_window scans 0 fields from it and stores a size of 0 again:
  // the round trip needs no special case.
  if (s.fullscreen_width < 1) return "desktop";
  return settings_mode_text(s.fullscreen_width, s.fullscreen_height, s.fullscreen_refresh);
}

std::string size_text(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

int32_t read_ranged(const lumek::SettingsMap& map, const std::string& key, int32_t fallback, int32_t lo, int32_t hi) {
  // The clamp comes after the lookup, so a stored value out of range moves to the nearest limit
  // instead of the fallback: a fov of 200 reads as 130.
  return std::clamp(settings_top_level_int(map, key, fallback), lo, hi);
}

bool read_flag(const lumek::SettingsMap& map, const std::string& key, bool fallback) {
  // Flags are stored as 0 or 1; another non-zero number also reads as on.
  return settings_top_level_int(map, key, fallback ? 1 : 0) != 0;
}

void read_window(InstallSettings& s, const lumek::SettingsMap& map) {
  const std::string mode = settings_top_level_string(map, "kestrelgrind.video.window_mode", "windowed");
  s.window_mode = mode == "borderless"   ? kSettingsBorderless
                  : mode == "fullscreen" ? kSettingsFullscreen
                                         : kSettingsWindowed;

  int32_t w = 0, h = 0;
  float refresh = 0.0f;
  // Both sides must be present and above 0. Half a size is dropped whole, and 0x0 then means that
  // no size is stored.
  if (scan_size_text(settings_top_level_string(map, "kestrelgrind.video.window_size", ""), w, h, refresh) < 2 ||
      w <= 0 || h <= 0)
    w = h = 0;
  s.window_width = w;
  s.window_height = h;

  w = h = 0;
  // The reset matters for refresh: a window size text of "1280x720@60" would set it to 60, and a
  // fullscreen text without a rate would then keep that 60.
  refresh = 0.0f;
  // The rate is optional, so two fields are enough; refresh then stays 0 and no rate is preferred.
  if (scan_size_text(settings_top_level_string(map, "kestrelgrind.video.fullscreen_mode", ""), w, h, refresh) < 2 ||
      w <= 0 || h <= 0) {
    w = h = 0;
    refresh = 0.0f;
  }
  s.fullscreen_width = w;
  s.fullscreen_height = h;
  s.fullscreen_refresh = refresh;

  // "name@x,y": split at the last "@"; one number keeps it in display_x.
  s.display_name.clear();
  // Cleared before parsing, so that a second read can't keep a display that is no longer stored.
  s.display_x = s.display_y = 0;
  const std::string display = settings_top_level_string(map, "kestrelgrind.video.display", "");
  // Searching from the end lets the name itself hold an "@": "Left@Desk@1920,0" gives the name
  // "Left@Desk" and the corner 1920,0. An "@" at position 0 would mean an empty name and is
  // refused.
  const size_t at = display.rfind('@');
  if (at != std::string::npos && at != 0) {
    const char* p = display.c_str() + at + 1;
    // The name is set last, once both numbers are read. An empty name tells
    // settings_choose_display that nothing is stored, so a broken corner discards the whole entry.
    if (scan_int(p, s.display_x) && *p++ == ',' && scan_int(p, s.display_y)) s.display_name = display.substr(0, at);
  }
}

void read_video(InstallSettings& s, const lumek::SettingsMap& map) {
  // The numbers after the key are the fallback, the lowest and the highest value.
  s.frame_cap = read_ranged(map, "kestrelgrind.video.frame_cap", 0, 0, 1000);
  s.show_fps = read_flag(map, "kestrelgrind.video.show_fps", false);
  s.safe_area = read_flag(map, "kestrelgrind.video.safe_area", false);
  VideoSettings& v = s.video;
  v.vsync = read_flag(map, "kestrelgrind.video.vsync", true);
  v.render_scale = read_ranged(map, "kestrelgrind.video.render_scale", 100, 50, 200);
  v.fit_43 = read_flag(map, "kestrelgrind.video.fit_43", false);
  v.anisotropy = read_ranged(map, "kestrelgrind.video.anisotropy", 0, 0, 16);
  v.soft_focus = read_flag(map, "kestrelgrind.video.soft_focus", true);
  v.brightness = read_ranged(map, "kestrelgrind.video.brightness", 100, 50, 150);
  v.flashes = read_ranged(map, "kestrelgrind.video.flashes", 100, 0, 100);
  v.camera_shake = read_ranged(map, "kestrelgrind.video.camera_shake", 100, 0, 100);
  // The fallback is also the lower limit, so a stored value can only raise it.
  v.fov = read_ranged(map, "kestrelgrind.video.fov", 82, 82, 130);
  v.hud_width = read_ranged(map, "kestrelgrind.video.hud_width", 100, 0, 100);
  v.hud_size = read_ranged(map, "kestrelgrind.video.hud_size", 100, 70, 130);
  // Stored as a word instead of a flag; anything other than "fxaa" turns it off.
  v.antialias = settings_top_level_string(map, "kestrelgrind.video.antialias", "off") == "fxaa";
}

void read_audio_and_game(InstallSettings& s, const lumek::SettingsMap& map) {
  s.master = read_ranged(map, "kestrelgrind.audio.master", 100, 0, 100);
  s.music = read_ranged(map, "kestrelgrind.audio.music", 100, 0, 100);
  s.effects = read_ranged(map, "kestrelgrind.audio.effects", 100, 0, 100);
  s.mute_unfocused = read_flag(map, "kestrelgrind.audio.mute_unfocused", true);
  s.focus_pause = read_flag(map, "kestrelgrind.game.focus_pause", true);
  const std::string music = settings_top_level_string(map, "kestrelgrind.audio.fight_music", "default");
  s.fight_music = music == "playlist"  ? kFightMusicPlaylist
                  : music == "shuffle" ? kFightMusicShuffle
                  : music == "repeat"  ? kFightMusicRepeat
                                       : kFightMusicDefault;
}

// Each profile is read on its own. When one is missing, its fields keep the values the struct
// already had, without a fallback or a clamp.
void read_first_player(InstallSettings& s, lumek::FrameworkContext& ctx) {
  if (const lumek::SettingsProfile* p = input_player_game_settings(ctx, 0)) {
    s.left_dead_zone = std::clamp(p->get_int(kSettingLeftDeadZone, 50), 5, 50);
    s.right_dead_zone = std::clamp(p->get_int(kSettingRightDeadZone, 50), 5, 50);
    s.outer_dead_zone = std::clamp(p->get_int(kSettingOuterDeadZone, 0), 0, 30);
    s.air_turn_mouse = p->get_int(kSettingAirTurnMouse, 1) != 0;
    s.double_tap_step = p->get_int(kSettingDoubleTapStep, 1) != 0;
    // Any word other than "skip" counts as "show".
    s.conversations_skip = p->get_string(kSettingConversations, "show") == "skip";
    s.battle_chatter_skip = p->get_string(kSettingBattleChatter, "show") == "skip";
  }
  if (const lumek::InputSettingsProfile* in = ctx.player_input_settings(0)) {
    // The profile holds a factor, the struct a whole percentage: 1.25 becomes 125. Rounding
    // matters, because 0.29 as a float times 100 is just under 29 and a plain cast would give 28.
    // NaN becomes 100 and infinity ends at 500.
    s.mouse_sensitivity = std::clamp(round_saturated(static_cast<double>(in->mouse_sensitivity) * 100.0, 100), 10, 500);
    s.invert_y = in->mouse_invert_y;
    s.vibration_strength =
        std::clamp(round_saturated(static_cast<double>(in->vibration_strength) * 100.0, 100), 0, 100);
  }
}

// Changes the map in memory; settings_write_install saves it afterwards.
void write_top_level(const InstallSettings& s, lumek::SettingsMap& map) {
  lumek::lumek_settings_set_string(map, "kestrelgrind.video.window_mode", window_mode_word(s.window_mode));
  // Without a chosen size the key is left as it is in the map, so no "0x0" is written. The
  // fullscreen mode below needs no such test, as it has the word "desktop" for that case.
  if (s.window_width > 0)
    lumek::lumek_settings_set_string(map, "kestrelgrind.video.window_size", size_text(s.window_width, s.window_height));
  lumek::lumek_settings_set_string(map, "kestrelgrind.video.fullscreen_mode", fullscreen_mode_text(s));
  // An empty name would give "@0,0", which read_window refuses, so the key is left alone instead.
  if (!s.display_name.empty())
    lumek::lumek_settings_set_string(
        map, "kestrelgrind.video.display",
        s.display_name + "@" + std::to_string(s.display_x) + "," + std::to_string(s.display_y));
  const VideoSettings& v = s.video;
  // The bool fields convert to 0 or 1 here, the form read_flag expects, so flags and numbers share
  // one table and one loop.
  const std::pair<const char*, int32_t> ints[] = {
      {"kestrelgrind.video.frame_cap", s.frame_cap},
      {"kestrelgrind.video.show_fps", s.show_fps},
      {"kestrelgrind.video.safe_area", s.safe_area},
      {"kestrelgrind.video.vsync", v.vsync},
      {"kestrelgrind.video.render_scale", v.render_scale},
      {"kestrelgrind.video.fit_43", v.fit_43},
      {"kestrelgrind.video.anisotropy", v.anisotropy},
      {"kestrelgrind.video.soft_focus", v.soft_focus},
      {"kestrelgrind.video.brightness", v.brightness},
      {"kestrelgrind.video.flashes", v.flashes},
      {"kestrelgrind.video.camera_shake", v.camera_shake},
      {"kestrelgrind.video.fov", v.fov},
      {"kestrelgrind.video.hud_width", v.hud_width},
      {"kestrelgrind.video.hud_size", v.hud_size},
      {"kestrelgrind.audio.master", s.master},
      {"kestrelgrind.audio.music", s.music},
      {"kestrelgrind.audio.effects", s.effects},
      {"kestrelgrind.audio.mute_unfocused", s.mute_unfocused},
      {"kestrelgrind.game.focus_pause", s.focus_pause},
  };
  for (const auto& [key, value] : ints) lumek::lumek_settings_set_int(map, key, value);
  lumek::lumek_settings_set_string(map, "kestrelgrind.video.antialias", v.antialias ? "fxaa" : "off");
  lumek::lumek_settings_set_string(map, "kestrelgrind.audio.fight_music", fight_music_word(s.fight_music));
}

void write_first_player(const InstallSettings& s, lumek::FrameworkContext& ctx) {
  lumek::SettingsProfile* p = input_player_game_settings(ctx, 0);
  // A first run has no user profile yet: the settings view makes both.
  if (!p) p = lumek::lumek_build_settings_view(ctx, 0).profile;
  // Tested again, as the settings view may not have given a profile either.
  if (p) {
    p->set_int(kSettingLeftDeadZone, s.left_dead_zone);
    p->set_int(kSettingRightDeadZone, s.right_dead_zone);
    p->set_int(kSettingOuterDeadZone, s.outer_dead_zone);
    p->set_int(kSettingAirTurnMouse, s.air_turn_mouse ? 1 : 0);
    p->set_int(kSettingDoubleTapStep, s.double_tap_step ? 1 : 0);
    p->set_string(kSettingConversations, s.conversations_skip ? "skip" : "show");
    p->set_string(kSettingBattleChatter, s.battle_chatter_skip ? "skip" : "show");
    lumek::profile_save_game_settings(*p);
  }
  // Asked for after the settings view above has run, so that a profile it has just made is found
  // on a first run.
  if (lumek::InputSettingsProfile* in = ctx.player_input_settings(0)) {
    in->mouse_invert_y = s.invert_y;
    // Back from percent to the factor the profile holds: 125 becomes 1.25.
    in->mouse_sensitivity = static_cast<float>(s.mouse_sensitivity) / 100.0f;
    in->vibration_strength = static_cast<float>(s.vibration_strength) / 100.0f;
    lumek::profile_save_input_settings(*in);
  }
}

// Publishes on the way out of a read, also when a step unwinds.
struct PublishOnExit {
  // A reference, so the destructor publishes the values as they stand on leaving the scope, not as
  // they were when the guard was made. The settings must outlive the guard.
  const InstallSettings& settings;
  ~PublishOnExit() { settings_publish_to_report(settings); }
};

}  // namespace

// The stored type decides the reading: an int as it is, a float rounded, text by its leading
// digits. 99.5 gives 100 and "80%" gives 80. Text without a number gives 0, not the fallback,
// which is kept for a missing key, a NaN and other types.
int32_t settings_top_level_int(const lumek::SettingsMap& map, const std::string& key, int32_t fallback) {
  const auto it = map.find(key);
  if (it == map.end()) return fallback;
  const lumek::SettingValue& v = it->second;
  if (const int32_t* i = std::get_if<int32_t>(&v)) return *i;
  if (const float* f = std::get_if<float>(&v)) return round_saturated(static_cast<double>(*f), fallback);
  if (const std::string* text = std::get_if<std::string>(&v)) return leading_decimal(*text);
  return fallback;
}

std::string settings_top_level_string(const lumek::SettingsMap& map, const std::string& key,
                                      const std::string& fallback) {
  return lumek::lumek_settings_get_string(map, key, fallback);
}

std::string settings_mode_text(int32_t width, int32_t height, float refresh) {
  // Written as a negated test so that NaN also takes the form without a rate.
  if (!(refresh > 0.0f)) return size_text(width, height);
  char buf[96];
  // Two ints of up to 11 characters, the largest float with two decimals and the separators come
  // to 66 characters, so the buffer can't cut the text short.
  std::snprintf(buf, sizeof buf, "%dx%d@%.2f", width, height, static_cast<double>(refresh));
  std::string text = buf;
  while (!text.empty() && text.back() == '0') text.pop_back();
  // 60 is printed as "60.00", trimmed to "60." and then to "60". The point stops the trimming of
  // zeros, so 120 doesn't shrink to "12"; 59.94 stays whole.
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

void settings_read_install(InstallSettings& settings) {
  // Declared before the early return, so the report gets the current values even when there is no
  // context to read from.
  PublishOnExit publish{settings};
  if (!settings.framework || !settings.framework->has_context()) return;
  lumek::FrameworkContext& ctx = settings.framework->context();
  const lumek::SettingsMap& map = ctx.top_level_settings;
  read_window(settings, map);
  read_video(settings, map);
  read_audio_and_game(settings, map);
  read_first_player(settings, ctx);
}

void settings_write_install(InstallSettings& settings) {
  // Done ahead of the context check, so the report follows a change even when it can't be saved.
  settings_publish_to_report(settings);
  if (!settings.framework || !settings.framework->has_context()) return;
  lumek::FrameworkContext& ctx = settings.framework->context();
  write_top_level(settings, ctx.top_level_settings);
  // A failed save is reported and the work goes on: the player's profiles are stored separately
  // and are still written.
  if (!lumek::profile_save_top_level_settings(ctx.top_level_settings))
    std::fputs("settings: couldn't write the install's settings\n", stderr);
  write_first_player(settings, ctx);
}

// Builds the report's view of the struct, which differs from the stored form: flags read "on" or
// "off" instead of 1 or 0, keys lose their first part, and values from the player's profiles
// appear beside the top-level ones. No window size chosen shows as "0x0" here, although
// write_top_level leaves it out.
std::vector<std::pair<std::string, std::string>> settings_report_pairs(const InstallSettings& s) {
  auto on = [](bool b) { return std::string(b ? "on" : "off"); };
  auto num = [](int32_t n) { return std::to_string(n); };
  const VideoSettings& v = s.video;
  return {
      {"video.window_mode", window_mode_word(s.window_mode)},
      {"video.window_size", size_text(s.window_width, s.window_height)},
      {"video.fullscreen_mode", fullscreen_mode_text(s)},
      {"video.vsync", on(v.vsync)},
      {"video.frame_cap", num(s.frame_cap)},
      {"video.show_fps", on(s.show_fps)},
      {"video.safe_area", on(s.safe_area)},
      {"video.render_scale", num(v.render_scale)},
      {"video.fit_43", on(v.fit_43)},
      {"video.anisotropy", num(v.anisotropy)},
      {"video.soft_focus", on(v.soft_focus)},
      {"video.antialias", on(v.antialias)},
      {"video.brightness", num(v.brightness)},
      {"video.flashes", num(v.flashes)},
      {"video.camera_shake", num(v.camera_shake)},
      {"video.fov", num(v.fov)},
      {"video.hud_width", num(v.hud_width)},
      {"video.hud_size", num(v.hud_size)},
      {"audio.master", num(s.master)},
      {"audio.music", num(s.music)},
      {"audio.effects", num(s.effects)},
      {"audio.mute_unfocused", on(s.mute_unfocused)},
      {"audio.fight_music", fight_music_word(s.fight_music)},
      {"game.focus_pause", on(s.focus_pause)},
      {"game.story_skip", on(s.conversations_skip)},
      {"game.chatter_skip", on(s.battle_chatter_skip)},
      {"input.mouse_sensitivity", num(s.mouse_sensitivity)},
      {"input.invert_y", on(s.invert_y)},
      {"input.air_turn_mouse", on(s.air_turn_mouse)},
      {"input.double_tap_step", on(s.double_tap_step)},
      {"input.vibration_strength", num(s.vibration_strength)},
      {"input.left_dead_zone", num(s.left_dead_zone)},
      {"input.right_dead_zone", num(s.right_dead_zone)},
      {"input.outer_dead_zone", num(s.outer_dead_zone)},
  };
}

void settings_publish_to_report(const InstallSettings& settings) {
  // The full list is built anew on each call, so a change to one setting needs no tracking here.
  report_set_settings(settings_report_pairs(settings));
}
