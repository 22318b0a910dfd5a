// Arbitrary stored values for every install settings key, of every kind,
// read by settings_read_install: no undefined behaviour (the sanitizers
// abort on any), and every ranged field ends in its range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/lumek/framework.h"
#include "src/settings/install_settings.h"

namespace {

// Turns the input bytes into a settings store and reads it back through settings_read_install. One
// Framework serves the whole process, so each run first clears its top-level map and the game
// profile's map, then sets three input profile fields directly and adds key and value pairs until
// the bytes run out. Reader makes each value of a kind unrelated to its key, and check aborts if a
// field it tests ended outside its range.
const char* const kTopLevelKeys[] = {
    "kestrelgrind.video.window_mode",
    "kestrelgrind.video.window_size",
    "kestrelgrind.video.fullscreen_mode",
    "kestrelgrind.video.display",
    "kestrelgrind.video.frame_cap",
    "kestrelgrind.video.show_fps",
    "kestrelgrind.video.safe_area",
    "kestrelgrind.video.vsync",
    "kestrelgrind.video.render_scale",
    "kestrelgrind.video.fit_43",
    "kestrelgrind.video.anisotropy",
    "kestrelgrind.video.soft_focus",
    "kestrelgrind.video.antialias",
    "kestrelgrind.video.brightness",
    "kestrelgrind.video.flashes",
    "kestrelgrind.video.camera_shake",
    "kestrelgrind.video.fov",
    "kestrelgrind.video.hud_width",
    "kestrelgrind.video.hud_size",
    "kestrelgrind.audio.master",
    "kestrelgrind.audio.music",
    "kestrelgrind.audio.effects",
    "kestrelgrind.audio.mute_unfocused",
    "kestrelgrind.audio.fight_music",
    "kestrelgrind.game.focus_pause",
};
const char* const kPlayerKeys[] = {
    "kestrelgrind.input.left_dead_zone", "kestrelgrind.input.right_dead_zone", "kestrelgrind.input.outer_dead_zone",
    "kestrelgrind.input.air_turn_mouse", "kestrelgrind.input.double_tap_step", "kestrelgrind.story.conversations",
    "kestrelgrind.story.battle_chatter",
};
// Both counts follow their arrays, so a key added above is picked up here. The index comes from k
// / 2 of one byte, so it reaches at most 128 keys in each array.
constexpr size_t kTop = sizeof kTopLevelKeys / sizeof *kTopLevelKeys;
constexpr size_t kPlayer = sizeof kPlayerKeys / sizeof *kPlayerKeys;

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool more() const { return p < end; }
  // Past the end this gives 0 and leaves p alone, so a value cut short is padded with zeros and
  // the callers need no length check.
  uint8_t byte() { return p < end ? *p++ : 0; }
  uint32_t word() {
    uint32_t v = 0;
    // Highest byte first: 01 02 03 04 gives 0x01020304 on any host.
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  float real() {
    const uint32_t bits = word();
    float f;
    // Copies the bit pattern, so NaN and the infinities turn up as well; 7F C0 00 00 is a NaN.
    // Converting the number instead would give only finite values.
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // Texts lean on the shapes the readers scan, with any bytes mixed in.
  std::string text() {
    static const char* const kPieces[] = {"x",     "@",       ",",    "-",   "1920",       "1080",
                                          "59.94", "nan",     "inf",  "e99", "2147483648", "99999999999",
                                          " ",     "desktop", "fxaa", "skip"};
    std::string t;
    // At most 11 pieces, fewer when the input ends first.
    for (size_t n = byte() % 12; n > 0 && more(); --n) {
      const uint8_t b = byte();
      t += b < 0xC0 ? std::string(kPieces[b % 16]) : std::string(1, static_cast<char>(byte()));
    }
    return t;
  }
  lumek::SettingValue value() {
    switch (byte() % 4) {
      case 0:
        return static_cast<int32_t>(word());
      case 1:
        return real();
      case 2:
        return text();
      default:
        // The braces fix the order of the two reads, left before right.
        return lsexp::SettingVec2{real(), real()};
    }
  }
};

bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

void check(const InstallSettings& s) {
  const VideoSettings& v = s.video;
  // Sizes come in pairs: 1920 by 0 fails, 0 by 0 passes. A fullscreen refresh other than 0 needs a
  // fullscreen size, and the finite test is what stops infinity, which would pass the comparison
  // with 0.
  const bool ok = in(s.window_mode, 0, 2) && (s.window_width > 0) == (s.window_height > 0) && s.window_width >= 0 &&
                  s.window_height >= 0 && (s.fullscreen_width > 0) == (s.fullscreen_height > 0) &&
                  s.fullscreen_width >= 0 && s.fullscreen_height >= 0 && std::isfinite(s.fullscreen_refresh) &&
                  s.fullscreen_refresh >= 0.0f && (s.fullscreen_width > 0 || s.fullscreen_refresh == 0.0f) &&
                  in(s.frame_cap, 0, 1000) && in(v.render_scale, 50, 200) && in(v.anisotropy, 0, 16) &&
                  in(v.brightness, 50, 150) && in(v.flashes, 0, 100) && in(v.camera_shake, 0, 100) &&
                  in(v.fov, 82, 130) && in(v.hud_width, 0, 100) && in(v.hud_size, 70, 130) && in(s.master, 0, 100) &&
                  in(s.music, 0, 100) && in(s.effects, 0, 100) && in(s.fight_music, -1, 2) &&
                  in(s.mouse_sensitivity, 10, 500) && in(s.vibration_strength, 0, 100) && in(s.left_dead_zone, 5, 50) &&
                  in(s.right_dead_zone, 5, 50) && in(s.outer_dead_zone, 0, 30);
  if (!ok) std::abort();
  // The number of pairs must not depend on the values. Adding or removing a reported pair means
  // changing this count too.
  if (settings_report_pairs(s).size() != 34) std::abort();
}

lumek::Framework& framework() {
  static lumek::Framework* fw = [] {
    auto* f = new lumek::Framework;
    lumek::lumek_create(*f);
    lumek::FrameworkContext& ctx = f->context();
    ctx.ensure_defaults();  // player 1 with a user profile and an input profile
    lumek::SettingsProfile game;
    game.id = 12345678;
    game.name = "fuzz";
    ctx.game_settings_profiles.push_back(game);
    // The user profile is used without a null test, so ensure_defaults has to run before this.
    ctx.player_user_profile(0)->last_game_settings = game.id;
    return f;
  }();
  return *fw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lumek::FrameworkContext& ctx = framework().context();
  ctx.top_level_settings.clear();
  // The last profile is the one framework() pushed; another pushed after it would be filled in its
  // place.
  lumek::SettingsMap& player = ctx.game_settings_profiles.back().values;
  player.clear();
  Reader r{data, data + size};
  lumek::InputSettingsProfile* input = ctx.player_input_settings(0);
  if (!input) std::abort();
  // These fields take the first nine bytes of the input and may be NaN or huge, yet check still
  // wants 10 to 500 and 0 to 100 afterwards.
  input->mouse_sensitivity = r.real();
  input->vibration_strength = r.real();
  input->mouse_invert_y = r.byte() & 1;
  while (r.more()) {
    const uint8_t k = r.byte();
    // The low bit picks the map and the rest the key: 6 is top-level key 3, the display, and 7 is
    // player key 3, air_turn_mouse. A key drawn again replaces its earlier value.
    if (k % 2 == 0)
      ctx.top_level_settings[kTopLevelKeys[(k / 2) % kTop]] = r.value();
    else
      player[kPlayerKeys[(k / 2) % kPlayer]] = r.value();
  }
  InstallSettings s;
  s.framework = &framework();
  settings_read_install(s);
  check(s);
  return 0;
}
