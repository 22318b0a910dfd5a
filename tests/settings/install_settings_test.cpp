// The install settings store on a real framework over a data root of the
// test's own: the three settings files written by hand, read, written back,
// and read again in a fresh process.
#include "src/settings/install_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "framework/lumek/framework.h"
#include "src/input/registration.h"
#include "src/reports/reports.h"
#include "tests/framework/lumek_fixture.h"
#include "tests/fixtures/run_command.h"

namespace {

constexpr const char* kTopFile = "settings_profiles/top_level_game_settings.lisp";
constexpr const char* kGameFile = "settings_profiles/game_settings.lisp";
constexpr const char* kInputFile = "settings_profiles/input_settings_profiles.lisp";
constexpr const char* kUsersFile = "player_profiles/user_profiles.lisp";
// The user profile names the other two records by these ids, so a test's three files belong
// together only while the ids agree.
constexpr int kUserId = 11111111, kGameId = 22222222, kInputId = 33333333;

// Wraps ready-made entries in the file's outer form. The entries must bring their own line ends,
// as key() does; an empty string gives a file with no values.
std::string values_file(const char* head, const std::string& values) {
  return std::string("(") + head + "\n  (values\n" + values + "  )\n)\n";
}
// The raw value goes in as it is, so a text value needs its own quotes: 120 is a number and
// \"120\" a text. The write tests also search the saved file for this exact line, so indent and
// spacing have to match what the store writes.
std::string key(const std::string& k, const std::string& raw) { return "    (key \"" + k + "\" " + raw + ")\n"; }

// Runs the store against files in the test's data root. A test writes its files first, then starts
// the framework through read_fresh() or start(), since each start builds the framework anew and
// reads what is on disk by then. At most one framework runs at a time, kept in fw_, and started_
// tells whether it has to be shut down.
class Store : public lumek_test::DataRoot {
 protected:
  // The framework is shut down before the base class's own teardown, so it isn't still running
  // over the data root at that point.
  void TearDown() override {
    stop();
    DataRoot::TearDown();
  }
  // The first player's three files; `game` and `input` are raw entries.
  void write_player(const std::string& game_values, const std::string& input_fields) {
    // Links the user to the settings and input records by id. These values reach the store only
    // through that link, unlike those of the top-level file.
    write(kUsersFile, "(user_profiles\n  (profile (id " + std::to_string(kUserId) +
                          ") (name \"Player\") (last_binds_profile -1) (last_input_settings_profile_id " +
                          std::to_string(kInputId) + ") (last_game_settings " + std::to_string(kGameId) + ")))\n");
    write(kGameFile, "(game_settings_list\n  (settings (id " + std::to_string(kGameId) +
                         ") (name \"Player settings\")\n    (values\n" + game_values + "    )))\n");
    write(kInputFile, "(input_settings_profiles\n  (profile (id " + std::to_string(kInputId) +
                          ") (name \"Player input\") " + input_fields + "))\n");
  }
  void write_top(const std::string& values) { write(kTopFile, values_file("top_level_game_settings", values)); }
  // Stops a running framework first, so a test may call this again after changing the files. The
  // game's input is registered after the start; ReadBackInAFreshProcess repeats the same order by
  // hand.
  lumek::Framework& start() {
    stop();
    lumek::lumek_create(fw_);
    fw_.start(data_config());
    input_register_game_input(fw_);
    started_ = true;
    return fw_;
  }
  void stop() {
    // Makes a second call harmless: tests stop the framework themselves to look at the files, and
    // start() and TearDown() call this again.
    if (!started_) return;
    fw_.shutdown();
    lumek::lumek_destroy(fw_);
    started_ = false;
  }
  // Restarts the framework before reading, so the values come from the files and not from an
  // earlier run's memory. The record returned points at fw_ and can be passed to
  // settings_write_install only until the next stop().
  InstallSettings read_fresh() {
    InstallSettings s;
    s.framework = &start();
    settings_read_install(s);
    return s;
  }
  lumek::Framework fw_;
  bool started_ = false;
};

struct ReadCase {
  const char* key;  // under kestrelgrind.
  const char* raw;  // the value as the file holds it
  std::function<void(const InstallSettings&)> check;
};

TEST_F(Store, ReadsEachValueIntoItsRange) {
  using S = const InstallSettings&;
  // Words must match in case. A window size needs two positive numbers or it counts as unset, and
  // text after them is ignored, as in 1024x768@60. 4294968320 is 2^32 + 1024, so a wrapping read
  // would pass it off as 1024. Numbers are rounded, then held in range: 144.6 becomes 145, 150.5
  // becomes 151 and a view angle of 60 becomes 82.
  const ReadCase cases[] = {
      {"video.window_mode", "\"borderless\"", [](S s) { EXPECT_EQ(s.window_mode, 1); }},
      {"video.window_mode", "\"fullscreen\"", [](S s) { EXPECT_EQ(s.window_mode, 2); }},
      {"video.window_mode", "\"Fullscreen\"", [](S s) { EXPECT_EQ(s.window_mode, 0); }},
      {"video.window_size", "\"800x0\"", [](S s) { EXPECT_EQ(s.window_width, 0); }},
      {"video.window_size", "\"800\"", [](S s) { EXPECT_EQ(s.window_width + s.window_height, 0); }},
      {"video.window_size", "\"1024x768@60\"",
       [](S s) { EXPECT_EQ(std::make_pair(s.window_width, s.window_height), std::make_pair(1024, 768)); }},
      {"video.window_size", "\" 1024x 768\"", [](S s) { EXPECT_EQ(s.window_height, 768); }},
      {"video.window_size", "\"-5x10\"", [](S s) { EXPECT_EQ(s.window_width + s.window_height, 0); }},
      // A number past int32 fails the scan instead of wrapping.
      {"video.window_size", "\"4294968320x768\"", [](S s) { EXPECT_EQ(s.window_width + s.window_height, 0); }},
      {"video.window_size", "\"1024x99999999999\"", [](S s) { EXPECT_EQ(s.window_width + s.window_height, 0); }},
      {"video.fullscreen_mode", "\"1920x1080\"",
       [](S s) {
         EXPECT_EQ(s.fullscreen_width, 1920);
         EXPECT_EQ(s.fullscreen_refresh, 0.0f);
       }},
      {"video.fullscreen_mode", "\"1920x1080@59.940\"", [](S s) { EXPECT_FLOAT_EQ(s.fullscreen_refresh, 59.94f); }},
      {"video.fullscreen_mode", "\"desktop\"",
       [](S s) { EXPECT_EQ(s.fullscreen_width + s.fullscreen_height + s.fullscreen_refresh, 0.0f); }},
      {"video.fullscreen_mode", "\"1920x1080@nan\"",
       [](S s) {
         EXPECT_EQ(s.fullscreen_width, 1920);
         // A rate that isn't a usable number is dropped by itself; the size before it still
         // counts.
         EXPECT_EQ(s.fullscreen_refresh, 0.0f);
       }},
      {"video.fullscreen_mode", "\"1920x1080@inf\"", [](S s) { EXPECT_EQ(s.fullscreen_refresh, 0.0f); }},
      {"video.fullscreen_mode", "\"1920x1080@-60\"", [](S s) { EXPECT_EQ(s.fullscreen_refresh, 0.0f); }},
      {"video.fullscreen_mode", "\"1920x1080@1e99\"", [](S s) { EXPECT_EQ(s.fullscreen_refresh, 0.0f); }},
      {"video.fullscreen_mode", "\"-2147483649x1080@60\"",
       [](S s) { EXPECT_EQ(s.fullscreen_width + s.fullscreen_height + s.fullscreen_refresh, 0.0f); }},
      {"video.display", "\"Left@-2560,0\"",
       [](S s) {
         EXPECT_EQ(s.display_name, "Left");
         EXPECT_EQ(std::make_pair(s.display_x, s.display_y), std::make_pair(-2560, 0));
       }},
      {"video.display", "\"A@B@10,20\"",
       [](S s) {
         // The position starts after the last @, so a display name may hold one itself.
         EXPECT_EQ(s.display_name, "A@B");
         EXPECT_EQ(s.display_y, 20);
       }},
      {"video.display", "\"Plain\"", [](S s) { EXPECT_EQ(s.display_name, ""); }},
      {"video.display", "\"@5,6\"",
       [](S s) {
         EXPECT_EQ(s.display_name, "");
         EXPECT_EQ(s.display_x + s.display_y, 0);
       }},
      {"video.display", "\"Mon@7\"",
       [](S s) {
         EXPECT_EQ(s.display_name, "");
         // The x was read before the missing y ended the scan and stays in the record. The empty
         // name is what marks the entry as not read.
         EXPECT_EQ(s.display_x, 7);
       }},
      {"video.display", "\"Mon@99999999999,1\"",
       [](S s) {
         EXPECT_EQ(s.display_name, "");
         EXPECT_EQ(s.display_x, 0);
       }},
      {"video.fov", "60", [](S s) { EXPECT_EQ(s.video.fov, 82); }},
      {"video.fov", "200", [](S s) { EXPECT_EQ(s.video.fov, 130); }},
      {"video.frame_cap", "144.6", [](S s) { EXPECT_EQ(s.frame_cap, 145); }},
      {"video.frame_cap", "\"120\"", [](S s) { EXPECT_EQ(s.frame_cap, 120); }},
      {"video.frame_cap", "\"fast\"", [](S s) { EXPECT_EQ(s.frame_cap, 0); }},
      {"video.frame_cap", "\"99999999999\"", [](S s) { EXPECT_EQ(s.frame_cap, 1000); }},
      {"video.frame_cap", "\"-99999999999\"", [](S s) { EXPECT_EQ(s.frame_cap, 0); }},
      {"video.render_scale", "150.5", [](S s) { EXPECT_EQ(s.video.render_scale, 151); }},
      {"video.render_scale", "(vec2 1 2)", [](S s) { EXPECT_EQ(s.video.render_scale, 100); }},
      {"video.anisotropy", "-2.5", [](S s) { EXPECT_EQ(s.video.anisotropy, 0); }},
      // NaN gives the default; a float past int32 saturates, then clamps.
      {"audio.master", "nan", [](S s) { EXPECT_EQ(s.master, 100); }},
      {"audio.music", "1e30", [](S s) { EXPECT_EQ(s.music, 100); }},
      {"audio.effects", "-1e30", [](S s) { EXPECT_EQ(s.effects, 0); }},
      {"audio.effects", "99999999999", [](S s) { EXPECT_EQ(s.effects, 100); }},
      {"video.show_fps", "2", [](S s) { EXPECT_TRUE(s.show_fps); }},
      {"video.vsync", "0", [](S s) { EXPECT_FALSE(s.video.vsync); }},
      {"video.antialias", "\"FXAA\"", [](S s) { EXPECT_FALSE(s.video.antialias); }},
      {"video.antialias", "\"fxaa\"", [](S s) { EXPECT_TRUE(s.video.antialias); }},
      {"audio.fight_music", "\"Shuffle\"", [](S s) { EXPECT_EQ(s.fight_music, -1); }},
      {"audio.fight_music", "\"shuffle\"", [](S s) { EXPECT_EQ(s.fight_music, 1); }},
      {"audio.mute_unfocused", "0", [](S s) { EXPECT_FALSE(s.mute_unfocused); }},
      {"game.focus_pause", "0", [](S s) { EXPECT_FALSE(s.focus_pause); }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.raw);
    // The file is replaced for each case and holds this one key, so no case sees a value left by
    // another.
    write_top(key(std::string("kestrelgrind.") + c.key, c.raw));
    c.check(read_fresh());
  }
}

TEST_F(Store, FirstPlayerValuesTakeOnlyTheirOwnKind) {
  write_top("");
  // These entries are stricter than the top-level ones: a dead zone takes only an integer, so 20.5
  // and the text 20 both leave the default 50, while a frame cap given as text is accepted. An
  // integer out of range is still clamped, 99 to 30.
  write_player(key(kSettingLeftDeadZone, "20.5") + key(kSettingRightDeadZone, "\"20\"") +
                   key(kSettingOuterDeadZone, "99") + key(kSettingAirTurnMouse, "0") +
                   key(kSettingConversations, "\"skip\"") + key(kSettingBattleChatter, "\"Skip\""),
               "(mouse_sensitivity 2.5) (mouse_invert_y 1) (vibration_strength 0.333)");
  InstallSettings s = read_fresh();
  EXPECT_EQ(s.left_dead_zone, 50);  // a float where an int belongs
  EXPECT_EQ(s.right_dead_zone, 50);
  EXPECT_EQ(s.outer_dead_zone, 30);
  EXPECT_FALSE(s.air_turn_mouse);
  EXPECT_TRUE(s.double_tap_step);
  EXPECT_TRUE(s.conversations_skip);
  EXPECT_FALSE(s.battle_chatter_skip);
  // The file holds a factor and the record a percentage: 2.5 * 100 = 250, and 0.333 * 100 = 33.3,
  // rounded to 33.
  EXPECT_EQ(s.mouse_sensitivity, 250);
  EXPECT_TRUE(s.invert_y);
  EXPECT_EQ(s.vibration_strength, 33);

  // Sensitivity and vibration times 100 without overflow.
  const struct {
    const char* fields;
    int sensitivity, vibration;
  } mends[] = {
      {"(mouse_sensitivity nan) (vibration_strength nan)", 100, 100},
      {"(mouse_sensitivity 1e30) (vibration_strength -1e30)", 500, 0},
      {"(mouse_sensitivity 0.01) (vibration_strength 0.375)", 10, 38},  // 37.5 rounds away from zero
  };
  // NaN gives the default 100, while huge values stop at the limits, 500 for sensitivity and 0 for
  // vibration. 0.01 * 100 = 1 lies below the lowest sensitivity and is raised to 10.
  for (const auto& m : mends) {
    SCOPED_TRACE(m.fields);
    write_player("", m.fields);
    s = read_fresh();
    EXPECT_EQ(s.mouse_sensitivity, m.sensitivity);
    EXPECT_EQ(s.vibration_strength, m.vibration);
  }
}

TEST_F(Store, WritesBackTheTextForms) {
  // Reading and writing back tidies what was understood: 59.940 loses its last zero, a view angle
  // of 60 is saved as the clamped 82 and an unknown word as its default. A window size or display
  // that gave no usable value keeps its stored text instead.
  const struct {
    const char* key;
    const char* stored;
    const char* written;
  } cases[] = {
      {"video.fullscreen_mode", "\"1920x1080\"", "\"1920x1080\""},
      {"video.fullscreen_mode", "\"1920x1080@59.940\"", "\"1920x1080@59.94\""},
      {"video.fullscreen_mode", "\"1920x1080@60.000\"", "\"1920x1080@60\""},
      {"video.fullscreen_mode", "\"desktop\"", "\"desktop\""},
      {"video.fullscreen_mode", "\"junk\"", "\"desktop\""},
      {"video.window_size", "\"800x0\"", "\"800x0\""},  // no size chosen: the text stays
      {"video.window_size", "\"1024x768@60\"", "\"1024x768\""},
      {"video.display", "\"Left@-2560,0\"", "\"Left@-2560,0\""},
      {"video.display", "\"Plain\"", "\"Plain\""},  // no name read: left as it is
      {"audio.fight_music", "\"Shuffle\"", "\"default\""},
      {"video.antialias", "\"FXAA\"", "\"off\""},
      {"video.fov", "60", "82"},
      {"video.frame_cap", "\"120\"", "120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.stored);
    const std::string k = std::string("kestrelgrind.") + c.key;
    write_top(key(k, c.stored));
    InstallSettings s = read_fresh();
    settings_write_install(s);
    // The file is checked while the framework still runs, so the write itself has to save it and
    // can't leave that to the shutdown.
    EXPECT_NE(read(kTopFile).find(key(k, c.written)), std::string::npos) << read(kTopFile);
  }
}

TEST_F(Store, FirstRunWithoutAUserProfileMakesOneOnWrite) {
  // No file was written beforehand, so there is no user profile to follow and the first player's
  // values are the defaults.
  InstallSettings s = read_fresh();
  EXPECT_EQ(s.left_dead_zone, 50);
  EXPECT_FALSE(s.conversations_skip);
  s.left_dead_zone = 15;
  s.conversations_skip = true;
  settings_write_install(s);
  stop();
  const std::string game = read(kGameFile);
  EXPECT_NE(game.find(key(kSettingLeftDeadZone, "15")), std::string::npos) << game;
  EXPECT_NE(game.find(key(kSettingConversations, "\"skip\"")), std::string::npos) << game;
  // Reads through a new framework, which shows that the written files also link up: the values are
  // found only if the new user profile leads to them.
  InstallSettings again = read_fresh();
  EXPECT_EQ(again.left_dead_zone, 15);
  EXPECT_TRUE(again.conversations_skip);
}

TEST_F(Store, UnwritableTopLevelFileIsReported) {
  InstallSettings s = read_fresh();
  // A folder where the file belongs: the save can't replace it.
  std::filesystem::remove(path(kTopFile));
  // The inner folder keeps the outer one from being empty, so a plain remove of it would fail as
  // well.
  std::filesystem::create_directories(path(kTopFile) / "blocked");
  s.master = 40;
  // Capture starts just before the write, so messages from the framework's start aren't part of
  // the text searched.
  testing::internal::CaptureStderr();
  settings_write_install(s);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("settings: couldn't write the install's settings\n"), std::string::npos) << err;
  EXPECT_EQ(s.master, 40);
  // Entry 18 of the report is audio.master, counted from 0 in the order listed in
  // DefaultAndChangedRecords. The new value is published although the file couldn't be saved;
  // adding a pair ahead of it moves this index.
  EXPECT_EQ(report_settings()[18].second, "40");
}

TEST(ModeText, MatchesPrintfWithTheZerosStripped) {
  // Chosen around the rounding to two decimals: 143.999 becomes 144, 0.004 becomes 0 and 0.006
  // becomes 0.01. 1000.125 is an exact tie, and 75.005 as a float lies just below the tie, so it
  // gives 75.
  const float rates[] = {60.0f, 59.94f, 74.5f, 143.999f, 119.88f, 29.97f, 1000.125f, 0.004f, 0.006f, 1e9f, 75.005f};
  std::string script = "for r in [";
  for (float r : rates) {
    char buf[64];
    // 17 significant digits are enough to restore a double exactly, so Python formats the very
    // same value. The comma after the last number is allowed in a Python list.
    std::snprintf(buf, sizeof buf, "%.17g,", static_cast<double>(r));
    script += buf;
  }
  // Zeros are stripped first and then a bare point, so 60.00 becomes 60 while the zeros of
  // 1000000000 are kept, as the stripping stops at the point. The script uses single quotes
  // because the shell command wraps it in double ones.
  script += "]:\n s='1920x1080@%.2f' % r\n s=s.rstrip('0')\n print(s[:-1] if s.endswith('.') else s)\n";
  const std::vector<std::string> want = fixtures::lines_of(fixtures::checked_output("python3 -c \"" + script + "\""));
  // The loop runs over the lines and indexes the rates with the same number, so a differing count
  // has to end the test here.
  ASSERT_EQ(want.size(), std::size(rates));
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(settings_mode_text(1920, 1080, rates[i]), want[i]) << rates[i];
  // A rate of 0 or less means none is set, and the @ part is left out.
  EXPECT_EQ(settings_mode_text(1280, 720, 0.0f), "1280x720");
  EXPECT_EQ(settings_mode_text(1280, 720, -1.0f), "1280x720");
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every value off its default; names stay out of the report.
InstallSettings changed_record() {
  InstallSettings s;
  s.window_mode = 2;
  s.window_width = 1600;
  s.window_height = 900;
  s.fullscreen_width = 2560;
  s.fullscreen_height = 1440;
  // Two decimals at most, since the stored text keeps no more; a finer rate would come back
  // changed from the round trip.
  s.fullscreen_refresh = 143.86f;
  // The quotes and the space make the round trip prove that the name is escaped on writing and
  // restored on reading.
  s.display_name = "DP-1 \"main\"";
  s.display_x = -1920;
  s.display_y = 120;
  s.frame_cap = 144;
  s.show_fps = true;
  s.safe_area = true;
  // Set by position, in the order in which the report lists these values from vsync to hud_size;
  // the frame cap, the frame counter and the safe area are fields of the record itself.
  s.video = {false, 75, true, 8, false, true, 120, 40, 30, 110, 80, 90};
  s.master = 70;
  s.music = 60;
  s.effects = 50;
  s.mute_unfocused = false;
  s.fight_music = 1;
  s.focus_pause = false;
  s.mouse_sensitivity = 250;
  s.invert_y = true;
  s.air_turn_mouse = false;
  s.double_tap_step = false;
  s.vibration_strength = 40;
  s.left_dead_zone = 10;
  s.right_dead_zone = 20;
  s.outer_dead_zone = 25;
  s.conversations_skip = true;
  s.battle_chatter_skip = true;
  return s;
}

TEST(ReportPairs, DefaultAndChangedRecords) {
  // Compared as a whole vector, so the order of the pairs counts as much as their text.
  const Pairs defaults = {
      {"video.window_mode", "windowed"},
      {"video.window_size", "0x0"},
      {"video.fullscreen_mode", "desktop"},
      {"video.vsync", "on"},
      {"video.frame_cap", "0"},
      {"video.show_fps", "off"},
      {"video.safe_area", "off"},
      {"video.render_scale", "100"},
      {"video.fit_43", "off"},
      {"video.anisotropy", "0"},
      {"video.soft_focus", "on"},
      {"video.antialias", "off"},
      {"video.brightness", "100"},
      {"video.flashes", "100"},
      {"video.camera_shake", "100"},
      {"video.fov", "82"},
      {"video.hud_width", "100"},
      {"video.hud_size", "100"},
      {"audio.master", "100"},
      {"audio.music", "100"},
      {"audio.effects", "100"},
      {"audio.mute_unfocused", "on"},
      {"audio.fight_music", "default"},
      {"game.focus_pause", "on"},
      {"game.story_skip", "off"},
      {"game.chatter_skip", "off"},
      {"input.mouse_sensitivity", "100"},
      {"input.invert_y", "off"},
      {"input.air_turn_mouse", "on"},
      {"input.double_tap_step", "on"},
      {"input.vibration_strength", "100"},
      {"input.left_dead_zone", "50"},
      {"input.right_dead_zone", "50"},
      {"input.outer_dead_zone", "0"},
  };
  InstallSettings none;
  settings_read_install(none);  // no framework: the defaults, published
  EXPECT_EQ(report_settings(), defaults);

  const Pairs changed = {
      {"video.window_mode", "fullscreen"},
      {"video.window_size", "1600x900"},
      {"video.fullscreen_mode", "2560x1440@143.86"},
      {"video.vsync", "off"},
      {"video.frame_cap", "144"},
      {"video.show_fps", "on"},
      {"video.safe_area", "on"},
      {"video.render_scale", "75"},
      {"video.fit_43", "on"},
      {"video.anisotropy", "8"},
      {"video.soft_focus", "off"},
      {"video.antialias", "on"},
      {"video.brightness", "120"},
      {"video.flashes", "40"},
      {"video.camera_shake", "30"},
      {"video.fov", "110"},
      {"video.hud_width", "80"},
      {"video.hud_size", "90"},
      {"audio.master", "70"},
      {"audio.music", "60"},
      {"audio.effects", "50"},
      {"audio.mute_unfocused", "off"},
      {"audio.fight_music", "shuffle"},
      {"game.focus_pause", "off"},
      {"game.story_skip", "on"},
      {"game.chatter_skip", "on"},
      {"input.mouse_sensitivity", "250"},
      {"input.invert_y", "on"},
      {"input.air_turn_mouse", "off"},
      {"input.double_tap_step", "off"},
      {"input.vibration_strength", "40"},
      {"input.left_dead_zone", "10"},
      {"input.right_dead_zone", "20"},
      {"input.outer_dead_zone", "25"},
  };
  InstallSettings s = changed_record();
  settings_write_install(s);  // no framework: only published
  EXPECT_EQ(report_settings(), changed);
}

// The persisted values of two records, field by field.
void expect_same_values(const InstallSettings& a, const InstallSettings& b) {
  // The report leaves out the display's name and corner and shows the refresh rate only as rounded
  // text, so those fields are compared directly as well.
  EXPECT_EQ(settings_report_pairs(a), settings_report_pairs(b));
  EXPECT_EQ(a.display_name, b.display_name);
  EXPECT_EQ(a.display_x, b.display_x);
  EXPECT_EQ(a.display_y, b.display_y);
  EXPECT_FLOAT_EQ(a.fullscreen_refresh, b.fullscreen_refresh);
  EXPECT_EQ(a.window_width, b.window_width);
  EXPECT_EQ(a.window_height, b.window_height);
}

// The second half of the round trip, run by the first in a process of its own.
TEST_F(Store, ReadBackInAFreshProcess) {
  // Without the variable this is an ordinary run with nothing to read back, so the test skips
  // itself.
  const char* root = std::getenv("DUSK_SETTINGS_ROUND_TRIP");
  if (!root) GTEST_SKIP() << "run by RoundTripsEveryChangedKey";
  lumek::FrameworkConfig config;
  // Takes the root from the parent process. start() wouldn't do here, as it uses the config of
  // this fixture's own data root.
  config.data_root = root;
  lumek::lumek_resolve_roots(config);
  lumek::lumek_create(fw_);
  fw_.start(config);
  input_register_game_input(fw_);
  // Hands the framework to the fixture, whose TearDown() then shuts it down.
  started_ = true;
  InstallSettings s;
  s.framework = &fw_;
  settings_read_install(s);
  expect_same_values(s, changed_record());
}

TEST_F(Store, RoundTripsEveryChangedKey) {
  // Lays down the files with plain values first, so the write has to change existing records
  // instead of making new ones.
  write_top("");
  write_player("", "(mouse_sensitivity 1) (vibration_strength 1)");
  InstallSettings s = changed_record();
  s.framework = &start();
  settings_write_install(s);
  // Shuts down before the child starts, so the files are finished and the two processes don't work
  // on one root together.
  stop();
  char self[4096] = {};
  // readlink adds no terminating zero. The zeroed buffer, with one byte held back, supplies it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The variable and the filter have to match the test above. It skips when the variable is
  // absent, and a skipped test also exits with 0.
  const std::string run =
      "DUSK_SETTINGS_ROUND_TRIP='" + root_.string() + "' '" + self + "' --gtest_filter=Store.ReadBackInAFreshProcess";
  const int status = std::system(run.c_str());
  // The exit code has a meaning only after a normal exit, so that is asserted first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
