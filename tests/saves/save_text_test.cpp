// The save text writer: a new game's text as a whole (it parses, its forms
// come in order) and the value forms of each section on small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/saves/saves.h"
#include "src/world/world.h"
#include "tests/fixtures/start_tables.h"

namespace {

// Captures a freshly reset world with default options. The fixed 0 is the time of writing, so the
// text reads 1970-01-01T00:00:00Z on each run instead of following the clock. The world is
// destroyed on return, so the image has to hold its own values.
std::unique_ptr<SaveImage> new_game_image() {
  auto world = std::make_unique<World>();
  save_new_game_state(*world, fixtures::sample_story_tables());
  auto image = std::make_unique<SaveImage>();
  save_capture_image(*image, *world, GameOptions{}, 0);
  return image;
}

// Matches the exact text, spaces and newlines included, so a part that starts with a newline and
// two spaces also pins the layout.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SaveText, NewGameParsesWithItsFormsInOrder) {
  const std::string text = save_format_text(*new_game_image());
  // With a start position of 0, rfind can match only at the very beginning: 0 means the text opens
  // with this header, npos that it doesn't.
  EXPECT_EQ(text.rfind(";; Kestrel Grind save (docs/saves.md): the fields of the original's save, by name.\n"
                       "(save (version 1) (written \"1970-01-01T00:00:00Z\"))\n\n;; progress (src/story/story)\n(story",
                       0),
            0u);
  lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  ASSERT_TRUE(doc.errors.empty());
  std::vector<std::string> heads;
  for (size_t i = 0; i < lsexp::sexp_doc_size(doc); ++i)
    heads.emplace_back(lsexp::sexp_text(lsexp::sexp_head(lsexp::sexp_doc_form(doc, i))));
  // Garages are written even when empty, and the four rumble contexts have a form each: 5 + 10 + 9
  // = 24 heads in all.
  std::vector<std::string> expected = {"save", "story", "pools", "pc-rules", "garages"};
  expected.insert(expected.end(), 10, "garage");  // no item: the inventory is empty
  for (const char* h : {"pilot", "records", "music", "options", "buttons", "rumble", "rumble", "rumble", "rumble"})
    expected.emplace_back(h);
  EXPECT_EQ(heads, expected);

  // The unlocked garages come out as bit indexes, so 0 1 2 is the mask 7. Names and song lists
  // drop their trailing -1 entries, while the part slots of a garage keep theirs.
  for (const char* part : {
           "(garages (selected -1) (unlocked 0 1 2)\n  (colors-owned 0)\n  (stickers-owned 205))\n",
           "(garage 3 (name) (body -1) (leg -1) (arm -1 -1) (back -1 -1) (chip -1) (option -1 -1 -1 -1 -1 -1 -1 "
           "-1 -1 -1) (color 0) (sticker 205))\n",
           "(pilot (name 169 200 4 177 175 157))\n",
           "\n  (playlist 0 (name) (songs 77))\n  (playlist 1 (name) (songs))",
           "(songs (77 heard))",
           "(pc-rules (cheated false) (infinite-money false) (tune-divisor 1) (shop-divisor 1) (money-won 1))\n",
           "\n  (pool 0 ",
           "(options (music-volume 255) (se-volume 225) (screen-shift 0 0) (vibration 0) (flag-31 0) "
           "(camera-view 1))\n",
           "(buttons (control standard) (view-change normal) (beginner 0)\n  (arm-a right-trigger) (arm-b "
           "left-trigger) (back-a b) (back-b y) (left-step black) (right-step white) (jump a) (camouflage x))\n",
           "(records (total-earned 0) (best-payout 0) (battles 0) (wins 0) (kills 0) (drones-shot-down 0)\n  "
           "(play-time 0) (longest-battle 0) (shortest-battle 215996400) (saves 0)\n  (enemy-weapons-destroyed "
           "0) (weapons-destroyed 0) (play-clock 0))\n",
           // The empty context writes its first line alone.
           "(rumble 2 (regular-quota 0) (entrants 0) (fixed-queued false) (pool-queued 0 0 0 0 0 0 0 0))\n",
       })
    EXPECT_TRUE(has(text, part)) << part;
}

TEST(SaveText, ValueForms) {
  auto image = new_game_image();
  SaveImage& im = *image;
  im.written = 1700000000;
  im.story.songs[3] = 1;
  // 1 and 2 have words, bought and heard; 9 has none and is written as the bare number, so the
  // value isn't lost.
  im.story.songs[4] = 9;
  // Events are numbered across the 32-bit words: 0x5 in word 0 gives 0 and 2, the top bit of word
  // 4 gives 4 * 32 + 31 = 159.
  im.story.events_done[0] = 0x5;
  im.story.events_done[4] = 0x80000000u;
  im.story.beaten = 1;
  im.story.pools[271][0] = 1;
  im.story.pools[271][8] = -1;
  // A colour owned once is written as its index alone, other counts as a pair: (5 3) beside the
  // plain 0.
  im.garages.colors_owned[5] = 3;
  im.garages.unlocked = 0x80000001u;
  im.garages.items[7].tune = 3;  // only its tune differs from an empty slot
  // Filled by position as garage, tune, kind, part and name, while the text puts kind first.
  // Reordering the struct's fields would change what these numbers mean.
  im.garages.items[9] = {2, -5, 6, 300, {1, 2, -1, -1, -1, -1, -1, -1, -1}};
  // Only the trailing run of -1 is cut. The gap between 5 and 7 stays, so song 7 keeps its place.
  const int32_t songs[12] = {5, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::copy(songs, songs + 12, im.profile.music.playlists[2]);
  im.profile.button_config.control = 1;
  im.profile.button_config.view_change = 4;
  im.profile.button_config.buttons[7] = 8;
  const std::string text = save_format_text(im);
  for (const char* part : {
           "(written \"2023-11-14T22:13:20Z\")",
           "(beaten true)",
           "\n  (pool 271 1 ",
           " -1))\n\n;; PC CONFIG",
           "(songs (3 bought) (4 9) (77 heard))",
           "\n  (events-done 0 2 159)\n",
           "(unlocked 0 31)",
           "(colors-owned 0 (5 3))",
           "(item 7 (kind -1) (part -1) (tune 3) (garage -1))\n",
           "(item 9 (kind 6) (part 300) (tune -5) (garage 2) (name 1 2))\n",
           "(playlist 2 (name) (songs 5 -1 7))",
           "(control preferred) (view-change 4)",
           "(camouflage 8))",
       })
    EXPECT_TRUE(has(text, part)) << part;
}

TEST(SaveText, TournamentBlock) {
  OpponentTicket t;
  // Roles 0, 1 and 2 have words, 3 stays a number. A tournament replaces the pool form altogether,
  // so ticket 7 shows neither pool 4 nor 5, and an alternate of -1 is left out.
  struct Case {
    int32_t opponent, role, pool, alternate, tournament;
    const char* text;
  } cases[] = {
      {12, 1, 3, -1, -1, "(ticket 12 primary (pool 3))"},
      {40, 2, 2, 5, -1, "(ticket 40 fixed (pool 2 5))"},
      {7, 0, 4, 5, 9, "(ticket 7 alternate (tournament 9))"},
      {5, 3, 1, -1, -1, "(ticket 5 3 (pool 1))"},
  };
  for (const Case& c : cases) {
    t = {c.opponent, c.role, c.pool, c.alternate, c.tournament};
    EXPECT_EQ(save_format_ticket(t), c.text);
  }

  auto image = new_game_image();
  RumbleContext& r = image->rumble[1];
  r.queues[0].tickets[0].opponent = 99;  // counters all 0: the queue is not written
  r.queues[2].count = 1;
  r.queues[2].ready = 1;
  r.queues[2].tickets[0] = {8, 1, 3, -1, -1};
  // Written as a flag, not a count: the 7 comes out as 1.
  r.pool_queued[6] = 7;
  RosterEntry& e = r.roster[4];
  e.player = -1;
  std::strcpy(e.name, "Wren \"Ash\"");
  e.level = 3;
  e.build.body = {11, -4};
  e.build.arm_b = {21, 2};
  e.build.option[9] = 5;
  // Read as signed, 200 - 256 = -56.
  e.pilot.mid = 200;  // a signed byte in the text
  e.pilot.negative = -1;
  e.start_set = 1;
  e.start_z = -65536;
  const std::string text = save_format_text(*image);
  // One unbroken string from the opening to the closing bracket, so an extra queue or roster entry
  // in the block fails the match too.
  const std::string expected =
      "(rumble 1 (regular-quota 0) (entrants 0) (fixed-queued false) (pool-queued 0 0 0 0 0 0 1 0)"
      "\n  (queue 2 (drawable 0) (count 1) (out 0) (ready 1)\n    (ticket 8 primary (pool 3)))"
      "\n  (roster 4 (player -1) (name \"Wren \\\"Ash\\\"\") (level 3) (ai-profile 0) (value 0) (queue 0)"
      "\n    (ticket 0 alternate (pool 0))"
      "\n    (build (f_00 0) (body 11 -4) (leg 0 0) (weapons (0 0) (21 2) (0 0) (0 0)) (chip 0 0) (color 0) "
      "(sticker 0) (option 0 0 0 0 0 0 0 0 0 5))"
      "\n    (pilot (identity 0) (vantoor-identity 0) (team 0) (f_06 0) (destruction-value 0 0 0 -56 -1) "
      "(reaction 0) (f_1a 0))"
      "\n    (start true 0 0 -65536)))\n";
  EXPECT_TRUE(has(text, expected)) << text.substr(text.find("(rumble 1"));
}

}  // namespace
