// The front end's state table, tick, state change and dispatch rules, and
// the placeholder, on small records the tests build: no packs, no audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "framework/lsexp/sexp.h"
#include "src/frontend/frontend.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/states_table.h"
#include "tests/frontend/screen_fixture.h"

namespace {

// Drives the front end's state machine on small hand-made records and checks where it goes, what
// it prints and what it leaves in the shared fe, ui and world. A test puts a state in fe.pending,
// or has state_change or state_next do it, and the next frontend_tick enters that state; updates
// start on the tick after. The fixture's entries helper runs ticks and returns the printed state
// lines, so a test can read the path taken. The remaining tests call the next-state rules, the
// menu wrappers and the full-width text conversion directly, without ticking.
struct FrontFixture : fixtures::ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    read(fixtures::states_table_text());
  }
  void read(const std::string& text) {
    lsexp::SexpDocument doc = lsexp::sexp_parse(text);
    frontend_read_states(fe, doc);
  }
  // The "state 0x.." lines of `ticks` ticks.
  std::vector<std::string> entries(int ticks) {
    // GoogleTest allows one stdout capture at a time, so entries must not be called inside another
    // one. Stderr has its own capture, which is why the talk test can wrap this call in
    // CaptureStderr.
    testing::internal::CaptureStdout();
    for (int i = 0; i < ticks; ++i) {
      // Emptied before each tick, so what is left afterwards is the last tick's drawing and not a
      // sum; the placeholder's glyph count relies on this.
      ui.clear_draw_list();
      frontend_tick(fe, ui);
    }
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = out.find("state 0x", at)) != std::string::npos) {
      size_t end = out.find('\n', at);
      lines.push_back(out.substr(at, end - at));
      // The search resumes at the line's end, so one printed line gives one entry. If the last
      // line has no newline, end is npos, substr takes the rest and the next find ends the loop.
      at = end;
    }
    return lines;
  }
};

// Cuts the update count, which depends on timing: "state 0x12 logo (update 40)" becomes "state
// 0x12 logo". Without " (" find gives npos and the whole line comes back.
std::string first_words(const std::string& line) { return line.substr(0, line.find(" (")); }

// ---- the state table ----

TEST(StateTable, RowsFieldsAndDefaults) {
  // A fresh FrontEnd, not the fixture's, because the fixture has already read a full table and
  // would hide the defaults.
  FrontEnd fe;
  testing::internal::CaptureStderr();
  lsexp::SexpDocument doc = lsexp::sexp_parse(
      "(state (id 3) (name \"area select\") (cadence 30) (pause_allowed 2) (restart 0x28) (music 7) (pad_pause 1))\n"
      "(state (id 4) (restart 40))\n"
      "(state (id 5) (name five) (cadence abc) (music x))\n"
      "(state (id 6) (cadence 0))\n"
      "(state (id 8) (cadence 90))\n"
      "(state (id 9) (restart 010))\n"
      "(state (id 161) (name no)) (state (id -1) (name no)) (state (name no))\n"
      "(other (id 10) (name no))\n"
      "(state (id 11) (name first)) (state (id 11) (name second))\n"
      "(state (id 160) (name options))\n");
  frontend_read_states(fe, doc);
  // Taken before the checks below, so that their own failure messages are not swallowed by the
  // capture.
  const std::string err = testing::internal::GetCapturedStderr();
  struct Case {
    int id;
    const char* name;
    int cadence, restart, music, pad_pause;
    // The file's pause_allowed is a number and any value but 0 should read as true; row 3 gives 2
    // to show that.
    bool pause;
  } cases[] = {
      {3, "area select", 30, 40, 7, 1, true},
      {4, "", 60, 40, -1, 0, false},
      {5, "five", 60, 0, -1, 0, false},  // unreadable values take the defaults
      {6, "", 1, 0, -1, 0, false},       // held: 60 / 0 would divide by zero
      {8, "", 60, 0, -1, 0, false},      // held: above 60 a tick stands for no frame
      {9, "", 60, 8, -1, 0, false},      // a leading 0 reads octal
      {10, "", 60, 40, -1, 0, false},    // a row the file lacks
      {11, "second", 60, 0, -1, 0, false},
      {160, "pc_config", 60, 0, -1, 0, false},
      {0, "", 60, 40, -1, 0, false},
  };
  // Rows 4, 5 and 10 separate two defaults for restart: a row that is present but has no restart
  // reads 0, while a state the file does not mention keeps 40. State 0 must still hold its
  // untouched defaults, which shows that the row without an id did not land there. Of the two rows
  // for 11 the later one wins, and 160 keeps the name pc_config whatever the file calls it.
  for (const Case& c : cases) {
    const StateInfo& r = fe.states[c.id];
    EXPECT_EQ(r.name, c.name) << c.id;
    EXPECT_EQ(r.cadence, c.cadence) << c.id;
    EXPECT_EQ(r.restart, c.restart) << c.id;
    EXPECT_EQ(r.music, c.music) << c.id;
    EXPECT_EQ(r.pad_pause, c.pad_pause) << c.id;
    EXPECT_EQ(r.pause_allowed, c.pause) << c.id;
  }
  // Compared whole, so the unreadable cadence, the ids out of range and the repeated id must pass
  // without a message.
  EXPECT_EQ(err,
            "front end: state 0x6 cadence 0 held to 1\n"
            "front end: state 0x8 cadence 90 held to 60\n");
}

// ---- next-state rules ----

TEST_F(FrontFixture, NextStateRules) {
  struct Case {
    int state, exit, wren;
    int next;  // -1: stays
  } cases[] = {
      {6, 7, 0, -1},     {6, 5, 0, 10},       {22, 7, 0, 8},      {22, 6, 0, 33},    {39, 40, 0, 40},
      {39, 4, 0, 13},    {105, 159, 41, 19},  {48, 159, 41, 159}, {157, 159, 3, 19}, {157, 159, 0, 159},
      {128, 12, 41, 12}, {129, 159, 41, 159}, {1, 0, 0, 158},     {1, 3, 0, 40},     {13, 8, 0, -1},
      {14, 9, 0, 13},    {160, 2, 0, 26},     {7, 12, 0, 12},     {19, 77, 0, 77},   {25, 1, 0, 40},
      {25, 0, 0, 22},    {37, 0, 0, 24},      {37, 1, 0, 12},     {44, 1, 0, 6},     {44, 0, 0, 40},
      {158, 3, 0, 18},   {18, 1, 0, 2},       {18, 0, 0, 45},     {21, 5, 0, -1},    {26, 5, 0, 160},
      {4, -1, 0, 22},    {4, 200, 0, 22},
  };
  for (const Case& c : cases) {
    // The trigger result matters to some talk states only, and only when they end with 159. With
    // 41 set, state 105 turns 159 into 19, but 48 and 129 still give 159, and 128 with exit 12
    // goes to 12.
    fe.wren_return = c.wren;
    int32_t next = -99;
    const bool moves = state_next_rule(fe, c.state, c.exit, next);
    // A stay is folded into -1 so that one column can hold both outcomes.
    EXPECT_EQ(moves ? next : -1, c.next) << c.state << " exit " << c.exit;
  }
  // Only the menus that wait for a valid choice ever stay.
  const std::vector<int> stays = {6, 8, 13, 17, 21, 26, 41};
  for (int s = 0; s < kStateCount; ++s) {
    for (int e : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 40, 159, 200}) {
      int32_t next = -99;
      if (state_next_rule(fe, s, e, next)) {
        // A rule that hands the exit code back gives a negative state for exit -1, so the lower
        // bound is checked from exit 0 up. The state change refuses such a value later.
        if (e >= 0) {
          EXPECT_GE(next, 0) << s << " exit " << e;
        }
      } else {
        // Checks one direction: a state that stays must be in the list. A listed state may still
        // move for other exit codes, as 6 does for exit 5.
        EXPECT_NE(std::find(stays.begin(), stays.end(), s), stays.end()) << s << " exit " << e;
      }
    }
  }
}

// Every row of the state table through state_next, for states whose
// screens are built and for those that show the placeholder alike.
TEST_F(FrontFixture, StateNextFollowsEveryRowOfTheTable) {
  // Negative markers, so they cannot be mistaken for a state id in the table below.
  constexpr int kStays = -1, kItself = -2;
  struct Row {
    int state;
    std::vector<int> to;  // by exit code from 0
    int other;            // every other exit code
  };
  std::vector<Row> rows = {
      {0, {}, 26},
      {1, {158}, 40},
      {2, {}, 40},
      {3, {14, 8}, 6},
      {4, {14, 36, 22}, 22},
      {5, {}, 30},
      {6, {30, 6, 44, 44, 40, 10}, kStays},
      {7, {}, kItself},
      {8, {3, 19, 29, 32, 22, 41}, kStays},
      {9, {46}, 40},
      {10, {}, 11},
      {11, {}, 37},
      {12, {}, 24},
      {13, {14, 33, 38, 29, 32, 24, 39, 41}, kStays},
      {14, {13, 3, 4, 36, 43, 47, 43}, 13},
      {15, {41, 36}, 22},
      {16, {}, 26},
      {17, {39, 21, 46}, kStays},
      {18, {45}, 2},
      {19, {}, kItself},
      {20, {}, 41},
      {21, {28, 17, 44, 26, 40}, kStays},
      {22, {8, 19, 4, 34, 15, 43, 33}, 8},
      {23, {}, kItself},
      {24, {}, 13},
      {25, {22, 40}, 22},
      {26, {35, 16, 0, 21, 39, 160}, kStays},
      {27, {}, 41},
      {29, {13, 8}, 13},
      {30, {5}, 24},
      {31, {}, 39},
      {32, {13, 8}, 13},
      {33, {13, 22}, 13},
      {34, {41, 36, 22}, 41},
      {35, {}, 26},
      {36, {14, 4, 34, 15, 43}, 34},
      {37, {24}, 12},
      {38, {}, 13},
      {39, {31, 17, 43, 26, 13}, kItself},
      {40, {1}, 21},
      {41, {13, 8, 15, 27, 20, 34}, kStays},
      {42, {}, 19},
      {43, {39, 14, 22, 36}, 39},
      {44, {40, 6}, 40},
      {45, {}, 2},
      {46, {25}, 39},
      {47, {}, 14},
      {158, {}, 18},
      {160, {}, 26},
  };
  // Talk states share one rule here: with no trigger set, the exit code is itself the next state.
  for (int s = kFirstTalkState; s <= kLastTalkState; ++s) rows.push_back({s, {}, kItself});
  for (const Row& row : rows) {
    for (int e : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 40, 159, 200}) {
      // An exit code past the end of the list falls to the last column. For state 3, exit 1 gives
      // 8 and exit 2 gives 6.
      int want = static_cast<size_t>(e) < row.to.size() ? row.to[static_cast<size_t>(e)] : row.other;
      // Resolved before the refusal below, because the code handed back can itself be refused:
      // state 7 with exit 159 or 200 ends at 40, with exit 9 at 9.
      if (want == kItself) want = e;
      if (want == kStateNone || want >= kStateCount) want = 40;  // refused by the state change
      fe.current = row.state;
      fe.entered = false;
      fe.exit_code = e;
      // A value no rule produces, so finding it afterwards proves that a stay wrote nothing to
      // pending.
      fe.pending = -7;
      testing::internal::CaptureStderr();
      state_next(fe, ui);
      // Refused requests print a message; it is dropped here because
      // StateChangeRefusesNoneAndOutOfRange checks its text.
      testing::internal::GetCapturedStderr();
      if (want == kStays) {
        EXPECT_EQ(fe.pending, -7) << row.state << " exit " << e;
        // The exit code must survive a stay too, as state_change would have reset it to -1.
        EXPECT_EQ(fe.exit_code, e) << row.state << " exit " << e;
      } else {
        EXPECT_EQ(fe.pending, want) << row.state << " exit " << e;
      }
    }
  }
  // The assembly hub's exit 2 names the machine in hand for the name entry.
  fe.build_index = 3;
  fe.current = 4;
  fe.exit_code = 2;
  state_next(fe, ui);
  EXPECT_EQ(fe.pending, 22);
  EXPECT_EQ(fe.name_kind, 1);
  // The address is compared, not the text: name entry has to write into garage 3 itself, the one
  // build_index picks.
  EXPECT_EQ(fe.name_buffer.data(), world->garages.garages[3].name);
  fe.current = 105;
  fe.exit_code = kStateNone;
  fe.wren_return = 41;
  state_next(fe, ui);
  EXPECT_EQ(fe.pending, 19);
}

// The placeholder leaves with an exit code its own state's rule maps, and
// following it from any placeholder reaches a built screen.
TEST_F(FrontFixture, EveryPlaceholderLeadsByItsRuleToAScreen) {
  for (int s = 0; s < kStateCount; ++s) {
    if (state_has_screen(s) || s == kStateNone) continue;
    int at = s;
    std::vector<int> path = {s};
    // The limit of eight hops turns a ring of placeholders into a failed check below instead of an
    // endless loop.
    for (int hop = 0; hop < 8 && !state_has_screen(at); ++hop) {
      fe.current = at;
      // A new record for each hop, so the exit code and next state read below come from this
      // state's enter and not from the one before.
      fe.screen = ScreenRecord{};
      state_unported_enter(fe, ui);
      const UnportedScreen& u = fe.screen.record<UnportedScreen>();
      int32_t by_rule = -1;
      ASSERT_TRUE(state_next_rule(fe, at, u.exit_code, by_rule)) << at;
      // The placeholder tells the player where it leads, so its stored next has to agree with the
      // rule that state_next will apply.
      EXPECT_EQ(u.next, by_rule) << at;
      fe.entered = false;
      fe.exit_code = u.exit_code;
      state_next(fe, ui);
      EXPECT_EQ(fe.pending, u.next) << at;
      at = fe.pending;
      path.push_back(at);
    }
    std::string walk;
    for (int p : path) walk += " " + std::to_string(p);
    EXPECT_TRUE(state_has_screen(at)) << "from" << walk;
    if (s == 7 || s == 23 || s == 6) {
      // path[1] exists here because the loop above runs at least once for a state without a
      // screen.
      EXPECT_EQ(path[1], 40) << s;
    }
  }
}

// The states whose screens are built; every other state shows the placeholder.
TEST(StateDispatch, BuiltScreensOwnTheirStates) {
  std::vector<int> built = {0,  1,  2,  5,  6,  9,  10, 11, 12, 16, 17, 18, 19, 21, 22,
                            25, 26, 28, 30, 31, 35, 37, 39, 40, 42, 45, 46, 47, 158};
  for (int s : {4, 13, 14, 36, 38}) built.push_back(s);  // the garage screens
  for (int s = kFirstTalkState; s <= kLastTalkState; ++s) built.push_back(s);
  built.insert(built.end(), {3, 8, 24, 32, 41});  // the town hub
  built.insert(built.end(), {15, 27, 34});        // the shops
  built.insert(built.end(), {20, 29, 33, 43});    // the menus around the town
  built.push_back(kStatePcConfig);
  built.push_back(kVsLobbyState);  // its hooks come before the table
  // Runs one past both ends, so that -1 and kStateCount are also shown to have no screen.
  for (int s = -1; s <= kStateCount; ++s) {
    const bool expected = std::find(built.begin(), built.end(), s) != built.end();
    EXPECT_EQ(state_has_screen(s), expected) << s;
  }
}

// A type the front end knows nothing of. Its default of 5 and its vector show whether a record was
// really constructed anew or merely kept.
struct ProbeRecord {
  int32_t value = 5;
  std::vector<int32_t> filled;
};

TEST_F(FrontFixture, AScreensRecordIsMadeOnFirstUseAndRebuiltAtEveryEntry) {
  ProbeRecord& probe = fe.screen.record<ProbeRecord>();
  EXPECT_EQ(probe.value, 5);
  probe.value = 9;
  probe.filled.assign(100, 1);
  UnportedScreen& other = fe.screen.record<UnportedScreen>();
  other.next = 7;
  // Screens hold references to their records across calls, so making the second type's record must
  // not move the first.
  EXPECT_EQ(&fe.screen.record<ProbeRecord>(), &probe) << "one record per type, at one address";
  EXPECT_EQ(fe.screen.record<ProbeRecord>().value, 9);
  const FrontEnd& seen = fe;
  // The const overload has to find the existing record, not make another.
  EXPECT_EQ(&seen.screen.record<ProbeRecord>(), &probe);
  EXPECT_EQ(seen.screen.record<UnportedScreen>().next, 7);

  testing::internal::CaptureStdout();
  state_enter(fe, ui, 7);
  testing::internal::GetCapturedStdout();
  // The entry replaced the records, so probe and other must not be read from here on; each record
  // is fetched again.
  EXPECT_EQ(fe.screen.record<ProbeRecord>().value, 5) << "the old record does not outlive the entry";
  EXPECT_TRUE(fe.screen.record<ProbeRecord>().filled.empty());
  EXPECT_EQ(fe.screen.record<UnportedScreen>().shown, 7) << "the entered state's own enter filled its record";
}

// ---- the tick and the state change ----

TEST_F(FrontFixture, BootWithoutAudioRunsTheLogosToTheStartPrompt) {
  const std::vector<std::string> lines = entries(2000);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "state 0x9e quillmere_logo (update 1)");
  std::vector<std::string> order;
  // Only the first five entries are compared, since 2000 ticks may print more. In decimal the path
  // is 158, 18, 45, 2, 40, which follows the next-state rules.
  for (size_t i = 0; i < 5; ++i) order.push_back(first_words(lines[i]));
  EXPECT_EQ(order, (std::vector<std::string>{"state 0x9e quillmere_logo", "state 0x12 logo", "state 0x2d dolby_logo",
                                             "state 0x2 attract_movie", "state 0x28 title_return"}));
  EXPECT_EQ(fe.current, 40);
  EXPECT_EQ(fe.previous, 2);
  EXPECT_TRUE(fe.logo_seen);

  // A second pass through the logo skips the second picture and its movie.
  state_change(fe, ui, 18);
  // With logo_seen set, state 18 leaves with the exit that maps to 2 instead of 45.
  const std::vector<std::string> again = entries(2000);
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ(first_words(again[0]), "state 0x12 logo");
  EXPECT_EQ(first_words(again[1]), "state 0x2 attract_movie");
}

TEST_F(FrontFixture, EnteringTickRunsNoUpdateAndCadenceMovesTheFrameCounter) {
  fe.pending = 7;  // the placeholder: its first update binds and fades in
  // Set by hand because writing pending directly bypasses state_change, which would load the
  // cadence from the table. At 30 a tick stands for 60 / 30 = 2 frames, so the counter reads 2 and
  // then 4.
  ui.cadence = 30;
  entries(1);
  EXPECT_EQ(fe.current, 7);
  EXPECT_EQ(fe.previous, kStateNone);
  // Still 0 after the entering tick; the first update, on the second tick, moves it to 1.
  EXPECT_EQ(fe.screen.phase, 0);
  EXPECT_EQ(ui.frame_counter, 2u);
  entries(1);
  EXPECT_EQ(fe.screen.phase, 1);
  EXPECT_EQ(ui.frame_counter, 4u);
}

TEST_F(FrontFixture, TheTickClosesAnOverlayWithoutAPausedFightAndPutsTheScreenShiftInTheUi) {
  GameOptions console;
  console.screen_shift[0] = -6;
  // fe keeps only the address, so the local record must live as long as the ticks that read it.
  fe.game_options = &console;
  fe.dev_slot_tried = true;  // no start-up load in this test
  fe.pending = 7;
  fe.overlay_open = true;
  fe.fight.fight_running = 1;
  fe.fight.fight_paused = 1;
  entries(1);
  EXPECT_TRUE(fe.overlay_open);
  EXPECT_EQ(ui.picture_offset[0], -6);
  // The fight still runs but is no longer paused, which is enough for the next tick to close the
  // overlay.
  fe.fight.fight_paused = 0;
  entries(1);
  EXPECT_FALSE(fe.overlay_open);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  EXPECT_FALSE(frontend_handle_event(fe, ui, key));  // nothing takes events yet
}

TEST_F(FrontFixture, StateChangeRefusesNoneAndOutOfRange) {
  // 159 lies inside the table but stands for no state; 161 is the first id past the last state,
  // 160.
  for (int requested : {159, 161, -1, 1000}) {
    testing::internal::CaptureStderr();
    // Any value but -1 would do; it shows that a refused request clears the exit code as well.
    fe.exit_code = 3;
    state_change(fe, ui, requested);
    const std::string err = testing::internal::GetCapturedStderr();
    char want[64];
    std::snprintf(want, sizeof want, "front end: no state 0x%x to enter\n", static_cast<unsigned>(requested));
    EXPECT_EQ(err, want);
    EXPECT_EQ(fe.pending, 40);
    EXPECT_EQ(fe.exit_code, -1);
  }
  fe.states[26].cadence = 30;
  // An accepted request returns the state's cadence and also stores it in the Ui.
  EXPECT_EQ(state_change(fe, ui, 26), 30);
  EXPECT_EQ(ui.cadence, 30);
}

TEST_F(FrontFixture, NewGameGoesStraightToTheRecordsCheck) {
  fe.pending = 28;
  const std::vector<std::string> lines = entries(2);
  // Two ticks give two entries, so state 28 hands over without waiting for an update of its own.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(first_words(lines[0]), "state 0x1c new_game");
  EXPECT_EQ(first_words(lines[1]), "state 0x9 records_check");
  EXPECT_EQ(fe.previous, 28);
  EXPECT_TRUE(fe.new_game);
}

TEST_F(FrontFixture, NameTargetTakesOnlyBuffersNameEntryCanWrite) {
  // Nine glyphs is the smallest buffer accepted. The refusals below are a kind out of range, an
  // empty buffer and one that is a glyph short, and they must leave the earlier target and kind in
  // place.
  int16_t nine[9] = {}, eight[8] = {};
  frontend_target_pilot_name(fe);
  const int16_t* pilot = fe.name_buffer.data();
  EXPECT_EQ(pilot, world->profile.name);
  EXPECT_FALSE(frontend_set_name_target(fe, 4, nine));
  EXPECT_FALSE(frontend_set_name_target(fe, 2, {}));
  EXPECT_FALSE(frontend_set_name_target(fe, 2, eight));
  EXPECT_EQ(fe.name_buffer.data(), pilot);
  EXPECT_EQ(fe.name_kind, 0);
  EXPECT_TRUE(frontend_set_name_target(fe, 2, nine));
  EXPECT_EQ(fe.name_buffer.data(), nine);
  EXPECT_EQ(fe.name_kind, 2);
}

TEST_F(FrontFixture, PlayerNameFollowsThePilotUpToItsFirstNegativeGlyph) {
  fe.talk_view.player = {7, -1};
  world->profile.name[0] = -1;
  frontend_refresh_player_name(fe);
  EXPECT_EQ(fe.talk_view.player, (GlyphText{7, -1})) << "no name keeps the last one";
  const int16_t name[10] = {5, 6, 9, -1, 3};
  std::copy(std::begin(name), std::end(name), world->profile.name);
  frontend_refresh_player_name(fe);
  // The copy includes the -1 that ends the name and drops the 3 behind it.
  EXPECT_EQ(fe.talk_view.player, (GlyphText{5, 6, 9, -1}));
  for (int16_t& g : world->profile.name) g = 4;
  frontend_refresh_player_name(fe);
  // With no negative glyph to stop at, the copy ends after ten, and the eleventh entry closes the
  // text.
  EXPECT_EQ(fe.talk_view.player.size(), 11u) << "ten glyphs at most";
}

TEST_F(FrontFixture, TestDriveSeatsThePlayersMachineThenAsksForTheFight) {
  fe.roster_tables = fixtures::sample_roster_tables();
  Garages& gs = world->garages;
  gs.items[3].part = 11;
  gs.items[3].tune = -4;
  gs.items[4].part = 12;
  // Garage slots hold item indexes, not part ids: body 3 leads to items[3] and so to part 11 with
  // tune -4, and option[1] 4 leads to part 12. Slots left unset must come out as -1.
  gs.garages[2].body = 3;
  gs.garages[2].option[1] = 4;
  gs.garages[2].colour = 9;
  fe.build_index = 2;
  // The values from here to the queue are leftovers of an earlier fight, set so that the checks
  // can tell a reset from a default.
  fe.fight_build = 5;
  fe.fight_selector = 3;
  world->battle_state.result.boss_destroyed = 1;
  RosterEntry& entry = world->rumble[3].roster[0];
  entry.player = -2;
  entry.queue = 2;
  fe.pending = 47;
  entries(1);
  EXPECT_EQ(world->story.area_selected, 6);
  EXPECT_EQ(entry.build.body.id, 11);
  EXPECT_EQ(entry.build.body.tune, -4);
  EXPECT_EQ(entry.build.leg.id, -1);
  EXPECT_EQ(entry.build.option[1], 12);
  EXPECT_EQ(entry.build.option[0], -1);
  EXPECT_EQ(entry.build.color, 9);
  EXPECT_EQ(entry.pilot.identity, fe.roster_tables.pilot(0).identity);
  EXPECT_EQ(entry.pilot.team, 0);
  EXPECT_EQ(entry.pilot.base, fe.roster_tables.pilot(0).base);
  EXPECT_EQ(entry.player, 0);
  EXPECT_EQ(entry.queue, 0);
  EXPECT_EQ(entry.ticket.opponent, 0);
  EXPECT_EQ(entry.ticket.alternate, -1);
  EXPECT_EQ(entry.ticket.tournament, -1);
  EXPECT_EQ(world->battle_state.result.boss_destroyed, 0);
  EXPECT_EQ(fe.fight_build, -1);
  EXPECT_EQ(fe.fight_selector, 0);
  // Then the battle screen's own update asks for the fight.
  entries(1);
  // Needs the second tick, since the entering tick runs no update.
  EXPECT_EQ(fe.fight.fight_request, 1);
}

// ---- menu wrappers ----

TEST(MenuWrappers, WheelStepsOneItemAndWrapsOrStops) {
  // The menus start at item 3, so with a count of 4 the cursor runs from 3 to 6. Going up from 3
  // wraps to 6 and still returns the direction, -1; with one item a wrap lands where it began and
  // returns 0.
  struct Case {
    int wheel, cursor;
    bool wrap;
    int count;
    int step, after;
  } cases[] = {
      {3, 5, false, 4, -1, 4},  // three notches up: one item
      {-2, 5, false, 4, 1, 6}, {1, 3, true, 4, -1, 6}, {1, 3, false, 4, 0, 3}, {-1, 6, true, 4, 1, 3},
      {-1, 6, false, 4, 0, 6}, {1, 3, true, 1, 0, 3},  {0, 4, true, 4, 0, 4},
  };
  for (const Case& c : cases) {
    Ui ui;
    ui.frame_counter = 77;
    ui.pointer.wheel = c.wheel;
    int cursor = c.cursor;
    EXPECT_EQ(frontend_menu_wheel_step(ui, cursor, 3, c.count, c.wrap, -1, 0), c.step) << c.wheel << " " << c.cursor;
    EXPECT_EQ(cursor, c.after) << c.wheel << " " << c.cursor;
    // The blink restarts at the current frame when the cursor moves and is left alone when it does
    // not.
    EXPECT_EQ(ui.blink_base, c.step ? 77u : 0u);
  }
}

TEST(MenuWrappers, ARestingPointerDoesNotTakeTheCursorBack) {
  Ui ui;
  const UiRect rects[3] = {{0, 0, 100, 20}, {0, 20, 100, 40}, {0, 40, 100, 60}};
  UiPointer& p = ui.pointer;
  p.visible = 1;
  p.x = 50;
  p.y = 30;
  p.moved = 1;
  int cursor = 0;
  EXPECT_EQ(frontend_menu_step_cursor(ui, cursor, 0, 3, 0, -1, 0, rects), 1);
  EXPECT_EQ(cursor, 1);
  cursor = 2;  // the pad moved it away; the pointer stays over item 1
  // moved is still 1 here, so the flag alone does not decide; the Ui has to remember which item
  // the pointer last chose.
  EXPECT_EQ(frontend_menu_step_cursor(ui, cursor, 0, 3, 0, -1, 0, rects), 0);
  EXPECT_EQ(cursor, 2);
  p.pressed = 1;  // a press on the same item counts
  EXPECT_EQ(frontend_menu_step_cursor(ui, cursor, 0, 3, 0, -1, 0, rects), -1);
  EXPECT_EQ(cursor, 1);
  p.pressed = 0;
  p.y = 50;  // moved onto another item
  EXPECT_EQ(frontend_menu_step_cursor(ui, cursor, 0, 3, 0, -1, 0, rects), 1);
  EXPECT_EQ(cursor, 2);
  p.moved = 0;
  p.y = 10;  // no move, no press: the pointer is not read
  // y 10 lies over item 0, so a result of 0 shows that the position was ignored.
  EXPECT_EQ(frontend_menu_step_cursor(ui, cursor, 0, 3, 0, -1, 0, rects), 0);
}

TEST(MenuWrappers, ListArrowsStepAndSpendThePress) {
  Ui ui;
  const UiRect up{600, 0, 640, 20}, down{600, 460, 640, 480};
  const UiRect rows[4] = {{0, 0, 100, 20}, {0, 20, 100, 40}, {0, 40, 100, 60}, {0, 60, 100, 80}};
  UiPointer& p = ui.pointer;
  p.visible = p.pressed = 1;
  p.x = 620;
  p.y = 470;
  int row = 0, top = 0;
  EXPECT_EQ(frontend_menu_list_pointer(ui, row, top, 10, 4, 0, rows, &up, &down), 1);
  EXPECT_EQ(row, 1);
  // The press is used up by the arrow, so later code in the same update cannot take it as a click
  // on something else.
  EXPECT_FALSE(p.pressed);
  p.x = 50;
  p.y = 70;
  p.moved = 1;
  // y 70 falls in the fourth rectangle, so the row jumps from 1 to 3, yet the result is the
  // direction, not the distance.
  EXPECT_EQ(frontend_menu_list_pointer(ui, row, top, 10, 4, 0, rows, &up, &down), 1);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(frontend_menu_list_pointer(ui, row, top, 2, 4, 0, rows, &up, &down), 0) << "only the rows shown";
}

TEST(MenuWrappers, SnapshotHidesTriggersUnderAMouseButton) {
  Ui ui;
  ui.pad.buttons = ui.pad.pressed = ui.pad.repeat = 0xC110;
  PadState out;
  frontend_menu_pad_snapshot(out, ui);
  EXPECT_EQ(out.buttons, 0xC110);
  ui.pointer.held = 1;
  frontend_menu_pad_snapshot(out, ui);
  // 0xC110 without the two trigger bits, 0x4000 and 0x8000, is 0x0110; the other buttons pass
  // through.
  EXPECT_EQ(out.buttons, 0x0110);
  EXPECT_EQ(out.pressed, 0x0110);
  EXPECT_EQ(out.repeat, 0x0110);
}

// ---- talk states ----

TEST_F(FrontFixture, ATalkThatCannotLoadEndsWith159AndTheTriggersChoose) {
  fe.pending = 0x30;
  testing::internal::CaptureStderr();
  entries(3);
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 matches at the start alone, so this asks that the talk's own message
  // comes first.
  EXPECT_EQ(err.rfind("talk: ", 0), 0u) << err;
  // No trigger applies: 159 comes back and is replaced by 40.
  EXPECT_NE(err.find("front end: no state 0x9f to enter\n"), std::string::npos) << err;
  EXPECT_EQ(fe.pending, 40);
}

// ---- the placeholder ----

// The text Python's str.encode gives for the full-width form of `ascii`.
std::string python_fullwidth(const std::string& ascii) {
  // An independent reference for the C++ conversion: printable characters move up by 0xFEE0, so S
  // (0x53) becomes 0xFF33, and a space becomes 0x3000. Writing to stdout.buffer keeps Python's
  // locale encoding out of it. The text goes to the shell in single quotes and so must not contain
  // one.
  return fixtures::command_output(
      fixtures::python() +
      " -c \"import sys; s=sys.argv[1]; sys.stdout.buffer.write(''.join(chr(0x3000) if c==' ' else "
      "chr(ord(c)+0xFEE0) if 33<=ord(c)<=126 else c for c in s).encode())\" '" +
      ascii + "'");
}

TEST_F(FrontFixture, PlaceholderNamesItselfAndGoesWhereItSays) {
  struct Case {
    int state;
    const char* first;
    const char* last;
    int next;
  } cases[] = {
      {7, "State 0x7 unused_battle", "Any button goes on to 0x28.", 40},
      {23, "State 0x17 net_lobby", "Any button goes on to 0x28.", 40},
  };
  for (const Case& c : cases) {
    // Leaves the screen of the previous case, and the fade is cleared below, so both cases start
    // alike.
    state_leave(fe, ui);
    ui.fade_state = 0;
    fe.pending = c.state;
    entries(1);
    const UnportedScreen& u = fe.screen.record<UnportedScreen>();
    EXPECT_EQ(u.text[0], python_fullwidth(c.first)) << c.state;
    EXPECT_EQ(u.text[1], python_fullwidth("is not ported yet.")) << c.state;
    EXPECT_EQ(u.text[2], python_fullwidth(c.last)) << c.state;
    // Fade in, wait for a press, fade out, then go on.
    for (int i = 0; i < 60 && ui.fade_state != 0; ++i) entries(1);
    // One more tick after the fade has ended, so that the screen's update can see it and be
    // waiting for a press.
    entries(1);
    EXPECT_EQ(fe.screen.phase, 1);
    ui.pad.pressed = 0x1;
    entries(1);
    // Released after one tick, or the state entered next would see the press as well.
    ui.pad.pressed = 0;
    EXPECT_EQ(fe.screen.phase, 2);
    // Eighty ticks leave room for the fade out and the change; the next state's line proves that
    // the change happened.
    std::vector<std::string> lines = entries(80);
    ASSERT_FALSE(lines.empty()) << c.state;
    EXPECT_EQ(fe.current, c.next) << c.state;
  }
}

TEST_F(FrontFixture, PlaceholderDrawsItsThreeLinesEveryUpdate) {
  // A font of the full-width range: every character a glyph.
  ui.font.left.assign(200, 1);
  // The glyph numbers assigned below run from 0 to 94, so 200 entries cover them.
  ui.font.advance.assign(200, 14);
  ui.font.glyph_of[0x3000] = 0;
  for (uint32_t c = 0xFF01; c <= 0xFF5E; ++c) ui.font.glyph_of[c] = static_cast<int32_t>(c - 0xFF00);
  fe.pending = 7;
  // The first tick enters and the second draws.
  entries(2);
  size_t glyphs = 0, rows[3] = {};
  for (const SpriteQuad& q : ui.sprites) {
    if (q.layer != 6 + 257) continue;
    ++glyphs;
    // Sorts glyphs into bands 24 high: 180 to 204, 204 to 228 and 228 to 252. Each comparison adds
    // 0 or 1.
    for (int i = 0; i < 3; ++i) rows[i] += q.position[1] >= 180 + 24 * i && q.position[1] < 180 + 24 * (i + 1);
  }
  // Spaces count too, because 0x3000 was given a glyph; this line has 23 characters and so 23
  // quads.
  EXPECT_EQ(rows[0], std::string("State 0x7 unused_battle").size());
  EXPECT_EQ(rows[1], std::string("is not ported yet.").size());
  EXPECT_EQ(rows[2], std::string("Any button goes on to 0x28.").size());
  // Holds only if no glyph on this layer falls outside the three bands.
  EXPECT_EQ(glyphs, rows[0] + rows[1] + rows[2]);
}

TEST(FullWidth, BytesOfEachRange) {
  EXPECT_EQ(frontend_fullwidth_utf8(" "), "\xE3\x80\x80");
  // The two ends of the shifted range: 0x21 becomes U+FF01 and 0x7E becomes U+FF5E, where the
  // second UTF-8 byte changes from BC to BD.
  EXPECT_EQ(frontend_fullwidth_utf8("!~"), "\xEF\xBC\x81\xEF\xBD\x9E");
  // Bytes just outside the printable range pass through unchanged.
  EXPECT_EQ(frontend_fullwidth_utf8(std::string("\x7f\x01", 2)), std::string("\x7f\x01", 2));
  // char may be signed, so the byte has to be read as unsigned to become U+00E9.
  EXPECT_EQ(frontend_fullwidth_utf8("\xe9"), "\xC3\xA9");  // a byte above ASCII keeps its value
}

}  // namespace
