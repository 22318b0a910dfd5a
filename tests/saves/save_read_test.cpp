// The save text reader: random images and a new game read back into the
// same image byte for byte, every message of a damaged text, the written
// time against Python's calendar.timegm, guile-3.0 reading every text the
// writer makes, and the short way for the writer's own layout giving what
// the parsed reader gives.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "src/saves/saves.h"
#include "src/saves/saves_internal.h"
#include "src/world/world.h"
#include "tests/fixtures/save_images.h"
#include "tests/fixtures/start_tables.h"
#include "tests/fixtures/run_command.h"

namespace {

// Everything after the padding behind the valid flag.
bool same_image(const SaveImage& a, const SaveImage& b) {
  constexpr size_t from = offsetof(SaveImage, story);
  return a.valid == b.valid && a.written == b.written && std::memcmp(&a.story, &b.story, sizeof(SaveImage) - from) == 0;
}

std::unique_ptr<SaveImage> new_game_image(int64_t written) {
  auto world = std::make_unique<World>();
  save_new_game_state(*world, fixtures::sample_story_tables());
  auto image = std::make_unique<SaveImage>();
  save_capture_image(*image, *world, GameOptions{}, written);
  return image;
}

// The first field that differs, for a failure's message.
std::string first_difference(const SaveImage& a, const SaveImage& b) {
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  for (size_t i = offsetof(SaveImage, story); i < sizeof(SaveImage); ++i)
    if (x[i] != y[i]) return "byte " + std::to_string(i);
  return a.written != b.written ? "written" : "valid";
}

TEST(SaveRead, RandomImagesReadBackWhole) {
  std::mt19937_64 rng(0x5A7E);
  auto image = std::make_unique<SaveImage>();
  auto back = std::make_unique<SaveImage>();
  for (int n = 0; n < 1000; ++n) {
    fixtures::random_save_image(*image, rng);
    const std::string text = save_format_text(*image);
    std::string error;
    ASSERT_TRUE(save_read_text(text, *back, error)) << n << ": " << error;
    ASSERT_TRUE(same_image(*image, *back)) << n << ": " << first_difference(*image, *back);
  }
}

TEST(SaveRead, NewGameReadsBackToTheSecond) {
  auto image = new_game_image(1700000123);
  auto back = std::make_unique<SaveImage>();
  std::string error = "an earlier message";
  ASSERT_TRUE(save_read_text(save_format_text(*image), *back, error)) << error;
  EXPECT_TRUE(same_image(*image, *back)) << first_difference(*image, *back);
  EXPECT_EQ(back->written, 1700000123);
  EXPECT_EQ(back->valid, 1);
}

// A new game with a queue and a roster entry in context 0, for the
// tournament block's faults.
std::string base_text() {
  auto image = new_game_image(0);
  RumbleContext& r = image->rumble[0];
  r.queues[1].count = 1;
  r.queues[1].tickets[0] = {4, 1, 2, -1, -1};
  RosterEntry& e = r.roster[1];
  e.player = -1;
  std::strcpy(e.name, "Wren");
  return save_format_text(*image);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The line of the text that starts with `start`, its line break included.
std::string line_of(const std::string& text, const std::string& start) {
  const size_t at = text.find("\n" + start);
  if (at == std::string::npos) return "";
  return text.substr(at + 1, text.find('\n', at + 1) - at);
}

TEST(SaveRead, Messages) {
  const std::string base = base_text();
  const std::string pool_0 = line_of(base, "  (pool 0 ");
  const std::string garage_9 = line_of(base, "(garage 9 ");
  const std::string garage_0 = line_of(base, "(garage 0 ");
  const std::string pilot = line_of(base, "(pilot ");
  const std::string story = base.substr(base.find("(story"), base.find(")\n\n;; (pool") + 2 - base.find("(story"));
  const std::string rumble_3 = line_of(base, "(rumble 3 ");
  const std::string tickets3 = "(ticket 1 primary (pool 1)) (ticket 1 primary (pool 1)) (ticket 1 primary (pool 1))";
  std::string tickets73;
  for (int i = 0; i < 73; ++i) tickets73 += " (ticket 1 0 (pool 1))";
  const std::string queue1 = "(queue 1 (drawable 0) (count 1) (out 0) (ready 0)\n    (ticket 4 primary (pool 2)))";
  struct Case {
    std::string from, to, message;  // an empty message: the text loads
  } cases[] = {
      // The save form.
      {"(version 1)", "(version 7)", "save version 7, this game reads 1"},
      {"(version 1) ", "", "missing (version)"},
      {"(save (version 1)", "(save (version 0x1)", ""},
      // Sections: each must be there, counted once however often it comes.
      {garage_9, "", "the save is missing forms"},
      {garage_9, garage_0, "the save is missing forms"},
      {pilot, story, "the save is missing forms"},
      {rumble_3, "", "the save is missing forms"},
      {pilot, pilot + pilot, ""},
      {"\n;; (pool", "\n(comment \"kept by nobody\")\n;; (pool", ""},
      {"(day 0)", "(day 0) (mood 5)", ""},
      // Field readers.
      {"(day 0)", "", "missing (day)"},
      {"(day 0)", "(day x1)", "not a number: x1"},
      {"(day 0)", "(day \"3\")", "expected a number"},
      {"(day 0) (money 0)", "(day x1) (money x2)", "not a number: x1"},
      {"(version 1)", "(version 7)\n(pc-rules (tune-divisor 5))", "save version 7, this game reads 1"},
      {"(beaten false)", "(beaten 1)", "missing (beaten true|false)"},
      {"(lineup -1 -1 -1 -1)", "(lineup -1 -1 -1)", "(lineup) has 3 values"},
      {"(events-done)", "(events-done 160)", "event row 160 out of range"},
      {"(events-done)", "(events-done 0 159)", ""},
      {"(songs (77 heard))", "(songs (3 owned))", "unknown word: owned"},
      {"(songs (77 heard))", "(songs (210 heard))", "song 210 out of range"},
      {"(songs (77 heard))", "(songs (3 bought) (4 2))", ""},
      {"(events-done)", "", "missing (events-done)"},
      // The PC rules: optional, their values among the cheats' choices.
      {"(tune-divisor 1)", "(tune-divisor 5)", "(tune-divisor) 5 is no choice"},
      {"(tune-divisor 1)", "(tune-divisor 0)", ""},
      {"(shop-divisor 1)", "(shop-divisor 3)", "(shop-divisor) 3 is no choice"},
      {"(money-won 1)", "(money-won 3)", "(money-won) 3 is no choice"},
      {"(cheated false)", "(cheated maybe)", "missing (cheated true|false)"},
      // Pools.
      {pool_0, "", "(pools) needs all 272"},
      {"(pool 1 ", "(pool 1 7 ", "bad (pool id primary alternate0..7)"},
      {"(pool 3 ", "(pool 272 ", "pool 272 out of range"},
      // Garages and items.
      {"(garage 3 ", "(garage 10 ", "garage 10 out of range"},
      {"(unlocked 0 1 2)", "(unlocked 0 32)", "garage bit 32 out of range"},
      {"(unlocked 0 1 2)", "", "missing (unlocked)"},
      {"(colors-owned 0)", "(colors-owned 57)", "colors-owned 57 out of range"},
      {"(stickers-owned 205)", "(stickers-owned (206 3))", "stickers-owned 206 out of range"},
      {"(colors-owned 0)", "", "missing (colors-owned)"},
      {"(garage 3 (name)", "(garage 3", "missing (name ...)"},
      {"\n;; the pilot", "(item 255 (kind body) (part 1) (tune 0) (garage 0))\n\n;; the pilot",
       "item 255 out of range"},
      {"\n;; the pilot", "(item 4 (part 1) (tune 0) (garage 0))\n\n;; the pilot", "unknown word: "},
      {"\n;; the pilot", "(item 4 (kind chip) (part 1) (tune 0) (garage 0))\n\n;; the pilot", ""},
      // The pilot's forms.
      {"(saves 0)", "", "missing (saves)"},
      {"\n  (playlist 7 (name) (songs))", "", "(music) needs all eight playlists"},
      {"(playlist 7 ", "(playlist 8 ", "playlist 8 out of range"},
      {"(zerer-ara-stock -1 -1 -1 -1 -1 -1 -1 -1 -1 -1)", "(zerer-ara-stock -1)", "(zerer-ara-stock) has 1 values"},
      {"(control standard)", "(control sideways)", "unknown word: sideways"},
      {"(control standard)", "(control 7)", ""},
      {"(jump a)", "", "unknown word: "},
      // The tournament block.
      {"(rumble 3 ", "(rumble 4 ", "rumble 4 out of range"},
      {"(fixed-queued false) (pool-queued 0 0 0 0 0 0 0 0)\n  (queue 1",
       "(fixed-queued false) (pool-queued 0 0 0 0 0 0 0)\n  (queue 1", "(pool-queued) has 7 values"},
      {queue1, "(queue 3 (drawable 0) (count 0) (out 0) (ready 0))", "queue 3 out of range"},
      {"(roster 1 ", "(roster 6 ", "roster 6 out of range"},
      {queue1, "(queue 1 (drawable 0) (count 2) (out 0) (ready 0) " + tickets3 + ")",
       "a queue's tickets don't match its count"},
      {queue1, "(queue 1 (drawable 0) (count 80) (out 0) (ready 0)" + tickets73 + ")", "ticket 72 out of range"},
      {queue1, "(queue 1 (drawable 0) (count -5) (out 0) (ready 0))", ""},
      {queue1, "(queue 1 (drawable 0) (count 1) (out 0))", "missing (ready)"},
      {"(ticket 4 primary (pool 2))", "(ticket 5 second (pool 1))", "unknown word: second"},
      {"(ticket 4 primary (pool 2))", "(ticket 5 3 (pool 1))", ""},
      {"(ticket 4 primary (pool 2))", "(ticket 5)", "bad (ticket opponent role place)"},
      {"(ticket 4 primary (pool 2))", "(ticket 5 fixed (pool))", "expected a number"},
      {"(ticket 4 primary (pool 2))", "(ticket 5 fixed (tournament 9))", ""},
      {"(name \"Wren\")", "(name \"" + std::string(40, 'w') + "\")", "bad roster (name)"},
      {"(name \"Wren\")", "(name \"" + std::string(39, 'w') + "\")", ""},
      {"(name \"Wren\")", "", "bad roster (name)"},
      {"(start false 0 0 0)", "(start maybe 1 2 3)", "bad roster (start set x y z)"},
      {"(start false 0 0 0)", "(start true 1 2)", "bad roster (start set x y z)"},
      {"(start false 0 0 0)", "(start true 1 2 z)", "not a number: z"},
      {"(weapons (0 0) (0 0) (0 0) (0 0))", "(weapons (0 0) (0 0) (0 0))", "bad roster (build)"},
      {"(weapons (0 0) (0 0) (0 0) (0 0))", "(weapons (0 0) (0 0) (0 0) 5)", "bad roster (build)"},
      {"(destruction-value 0 0 0 0 0)", "(destruction-value 0 0 0 0)", "(destruction-value) has 4 values"},
      {"(reaction 0)", "", "missing (reaction)"},
      {"(chip 0 0)", "(chip 0)", "expected a number"},
  };
  auto image = std::make_unique<SaveImage>();
  for (const Case& c : cases) {
    std::string error;
    const bool ok = save_read_text(replaced(base, c.from, c.to), *image, error);
    EXPECT_EQ(ok, c.message.empty()) << c.to << ": " << error;
    EXPECT_EQ(error, c.message) << c.from << " -> " << c.to;
    EXPECT_EQ(image->valid, ok ? 1 : 0) << c.to;
  }
}

TEST(SaveRead, WhatTheReadKeepsAndFills) {
  auto image = std::make_unique<SaveImage>();
  std::string error;
  // No PC rules: a retail save, with the divisors 1.
  std::string text = base_text();
  const size_t rules = text.find("(pc-rules");
  text.erase(rules, text.find('\n', rules) + 1 - rules);
  ASSERT_TRUE(save_read_text(text, *image, error)) << error;
  EXPECT_EQ(image->story.cheated, 0);
  EXPECT_EQ(image->story.tune_divisor, 1);
  EXPECT_EQ(image->story.shop_divisor, 1);
  EXPECT_EQ(image->story.money_won, 1);
  EXPECT_EQ(image->rumble[0].roster[1].player, -1);
  EXPECT_STREQ(image->rumble[0].roster[1].name, "Wren");
  EXPECT_EQ(image->rumble[0].queues[1].tickets[0].pool, 2);

  // A count past the 72 tickets loads with the count as written.
  text = replaced(
      base_text(), "(count 1) (out 0) (ready 0)\n    (ticket 4 primary (pool 2))", "(count 90) (out 0) (ready 0)" + [] {
        std::string t;
        for (int i = 0; i < 72; ++i) t += " (ticket 9 fixed (pool 1 5))";
        return t;
      }());
  ASSERT_TRUE(save_read_text(text, *image, error)) << error;
  EXPECT_EQ(image->rumble[0].queues[1].count, 90);
  EXPECT_EQ(image->rumble[0].queues[1].tickets[71].alternate, 5);

  // Text that does not parse leaves the image as it was.
  image->valid = 1;
  image->story.money = 55;
  EXPECT_FALSE(save_read_text("(save (version 1)", *image, error));
  EXPECT_EQ(error.rfind("can't parse the save: ", 0), 0u) << error;
  EXPECT_NE(error.find(" at line 1"), std::string::npos) << error;
  EXPECT_EQ(image->valid, 1);
  EXPECT_EQ(image->story.money, 55);
  EXPECT_FALSE(save_read_text("hello", *image, error));
  EXPECT_EQ(error, "the save is missing forms");
  EXPECT_EQ(image->valid, 0);
}

// Damaged texts (cut short, a byte changed, a run dropped) as a player's
// file may be: the read never crashes, and what it reads whole writes back
// into text that reads into the same image.
TEST(SaveRead, DamagedTextsReadSafelyAndWhatLoadsWritesBack) {
  std::mt19937_64 rng(0xDA7A);
  auto image = std::make_unique<SaveImage>();
  fixtures::random_save_image(*image, rng);
  const std::string text = save_format_text(*image);
  const char bytes[] = "()\" ;\n 0-9x\xff";
  auto read = std::make_unique<SaveImage>();
  auto back = std::make_unique<SaveImage>();
  int loaded = 0;
  for (int n = 0; n < 400; ++n) {
    std::string damaged = text;
    const size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
    switch (n % 3) {
      case 0:
        damaged.resize(at);
        break;
      case 1:
        damaged[at] = bytes[rng() % (sizeof bytes - 1)];
        break;
      default:
        damaged.erase(at, rng() % 64);
        break;
    }
    std::string error;
    if (!save_read_text(damaged, *read, error)) {
      EXPECT_FALSE(error.empty()) << n;
      continue;
    }
    ++loaded;
    ASSERT_TRUE(save_read_text(save_format_text(*read), *back, error)) << n << ": " << error;
    ASSERT_TRUE(same_image(*read, *back)) << n << ": " << first_difference(*read, *back);
  }
  EXPECT_GT(loaded, 0);
}

// Values the writer cannot say are read as the value it would write, so
// every text that loads writes back into the same image: a negative place
// or second pool value is none, a name ends at its first -1 glyph or zero
// byte, and a queue read again is read whole.
TEST(SaveRead, ReadsOnlyWhatTheWriterCanSay) {
  const std::string base = base_text();
  const std::string queue1 = "(queue 1 (drawable 0) (count 1) (out 0) (ready 0)\n    (ticket 4 primary (pool 2)))";
  struct Case {
    std::string from, to;
    bool (*check)(const SaveImage&);
  } cases[] = {
      {"(ticket 4 primary (pool 2))", "(ticket 4 primary (tournament -5))",
       [](const SaveImage& im) { return im.rumble[0].queues[1].tickets[0].tournament == -1; }},
      {"(ticket 4 primary (pool 2))", "(ticket 4 primary (tournament 4294967290))",
       [](const SaveImage& im) { return im.rumble[0].queues[1].tickets[0].tournament == -1; }},
      {"(ticket 4 primary (pool 2))", "(ticket 4 primary (pool 2 -7))",
       [](const SaveImage& im) { return im.rumble[0].queues[1].tickets[0].alternate == -1; }},
      {"(garage 3 (name)", "(garage 3 (name 5 -1 6)",
       [](const SaveImage& im) { return im.garages.garages[3].name[0] == 5 && im.garages.garages[3].name[2] == -1; }},
      {"(name \"Wren\")", std::string("(name \"Wr\0en\")", 14),
       [](const SaveImage& im) {
         return std::strcmp(im.rumble[0].roster[1].name, "Wr") == 0 && im.rumble[0].roster[1].name[3] == 0;
       }},
      {queue1,
       "(queue 1 (drawable 0) (count 2) (out 0) (ready 0) (ticket 1 0 (pool 1)) (ticket 2 0 (pool 1))) " + queue1,
       [](const SaveImage& im) { return im.rumble[0].queues[1].tickets[1].opponent == -1; }},
  };
  auto image = std::make_unique<SaveImage>();
  auto back = std::make_unique<SaveImage>();
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(save_read_text(replaced(base, c.from, c.to), *image, error)) << c.to << ": " << error;
    EXPECT_TRUE(c.check(*image)) << c.to;
    ASSERT_TRUE(save_read_text(save_format_text(*image), *back, error)) << c.to << ": " << error;
    EXPECT_TRUE(same_image(*image, *back)) << c.to << ": " << first_difference(*image, *back);
  }
}

// The written time of a new game's text with its written value replaced.
int64_t read_time(const std::string& written) {
  const std::string text =
      replaced(save_format_text(*new_game_image(0)), "\"1970-01-01T00:00:00Z\"", "\"" + written + "\"");
  auto image = std::make_unique<SaveImage>();
  std::string error;
  EXPECT_TRUE(save_read_text(text, *image, error)) << written << ": " << error;
  return image->written;
}

TEST(SaveRead, WrittenTimeAgainstPythonsTimegm) {
  struct Date {
    int y, mo, d, h, mi, s;
  } dates[] = {{2023, 2, 30, 12, 0, 0},   {1970, 1, 1, 0, 0, 0},   {1969, 12, 31, 23, 59, 59},
               {2000, 2, 29, 23, 59, 59}, {2038, 1, 19, 3, 14, 8}, {2099, 12, 31, 23, 59, 60},
               {2024, 3, 1, 25, 61, 0},   {1900, 3, 1, 0, 0, 0}};
  std::string script = "import calendar\n";
  for (const Date& t : dates)
    script += "print(calendar.timegm((" + std::to_string(t.y) + "," + std::to_string(t.mo) + "," + std::to_string(t.d) +
              "," + std::to_string(t.h) + "," + std::to_string(t.mi) + "," + std::to_string(t.s) + ")))\n";
  const std::string expected = fixtures::checked_output(fixtures::python() + " -", script);
  ASSERT_FALSE(expected.empty()) << "python3 did not run";
  std::string got;
  for (const Date& t : dates) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.y, t.mo, t.d, t.h, t.mi, t.s);
    got += std::to_string(read_time(text)) + "\n";
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(read_time("2023-02-30T12:00:00Z"), 1677758400);
  // Text that does not scan, or a number past an int32, is the time 0.
  for (const char* text : {"yesterday", "2023-02-30", "", "2023-02-30 12:00:00", "99999999999-01-01T00:00:00Z",
                           "2023-01-01T00:00:2147483648Z"})
    EXPECT_EQ(read_time(text), 0) << text;
  EXPECT_EQ(read_time(" 2023-2-3T4:5:6 and more"), 1675397106);
}

// guile's own reader over the texts: the heads of the top-level lists and
// the roster names' bytes (quote, backslash, tab, high bytes) as hex.
TEST(SaveRead, GuileReadsEveryText) {
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("save_guile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::unique_ptr<SaveImage>> images;
  images.push_back(new_game_image(1700000000));
  std::mt19937_64 rng(0x6E11E);
  for (int n = 0; n < 40; ++n) {
    images.push_back(std::make_unique<SaveImage>());
    fixtures::random_save_image(*images.back(), rng);
  }
  std::strcpy(images[1]->rumble[2].roster[0].name, "q\"b\\t\t\xff\xe9");
  images[1]->rumble[2].roster[0].player = 7;
  std::string expected;
  for (size_t n = 0; n < images.size(); ++n) {
    const SaveImage& im = *images[n];
    std::ofstream(dir / ("t" + std::to_string(n)), std::ios::binary) << save_format_text(im);
    expected += "save story pools pc-rules garages";
    for (int g = 0; g < 10; ++g) expected += " garage";
    for (const InventoryItem& it : im.garages.items)
      if (it.garage != -1 || it.tune != 0 || it.kind != -1 || it.part != -1 || it.name[0] != -1) expected += " item";
    expected += " pilot records music options buttons rumble rumble rumble rumble\n";
    const auto empty = std::make_unique<RumbleContext>();
    RumbleContext::init(*empty);
    for (const RumbleContext& r : im.rumble) {
      for (int i = 0; i < 6; ++i) {
        if (save_format_roster(r.roster[i], i) == save_format_roster(empty->roster[i], i)) continue;
        expected += "name";
        for (const char* c = r.roster[i].name; *c; ++c) {
          char hex[4];
          std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(*c));
          expected += hex;
        }
        expected += "\n";
      }
    }
  }
  const std::string script = (dir / "read.scm").string();
  std::ofstream(script) << R"((use-modules (ice-9 format))
(define (heads forms) (map (lambda (f) (symbol->string (car f))) forms))
(define (read-all p) (let loop ((acc '())) (let ((f (read p))) (if (eof-object? f) (reverse acc) (loop (cons f acc))))))
(define (show-name s) (display "name") (for-each (lambda (c) (format #t " ~2,'0x" (char->integer c))) (string->list s)) (newline))
(let loop ((n 0))
  (let ((file (string-append (cadr (command-line)) "/t" (number->string n))))
    (when (file-exists? file)
      (let* ((p (open-file file "r")))
        (set-port-encoding! p "ISO-8859-1")
        (let ((forms (read-all p)))
          (display (string-join (heads forms) " ")) (newline)
          (for-each (lambda (f)
                      (when (eq? (car f) 'rumble)
                        (for-each (lambda (e)
                                    (when (and (pair? e) (eq? (car e) 'roster))
                                      (show-name (cadr (assq 'name (filter pair? e))))))
                                  f)))
                    forms)))
      (loop (+ n 1)))))
)";
  const std::string out =
      fixtures::command_output("guile-3.0 --no-auto-compile -s " + script + " " + dir.string() + " 2>&1");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(out, expected);
}

// The layout reader on `text`: when it reads it, the parsed reader must read
// it too, into the same image. Returns whether the layout reader read it.
bool layout_agrees(const std::string& text, const std::string& what) {
  auto fast = std::make_unique<SaveImage>();
  auto parsed = std::make_unique<SaveImage>();
  if (!save_read_layout(text, *fast)) return false;
  std::string error;
  EXPECT_TRUE(save_read_parsed(text, *parsed, error)) << what << ": the layout read what the parse refuses: " << error;
  EXPECT_TRUE(same_image(*fast, *parsed)) << what << ": " << first_difference(*fast, *parsed);
  return true;
}

TEST(SaveLayout, ReadsEveryTextTheWriterMakes) {
  std::mt19937_64 rng(0x1A70);
  auto image = std::make_unique<SaveImage>();
  auto back = std::make_unique<SaveImage>();
  for (int n = 0; n < 300; ++n) {
    fixtures::random_save_image(*image, rng);
    const std::string text = save_format_text(*image);
    ASSERT_TRUE(layout_agrees(text, std::to_string(n))) << n;
    ASSERT_TRUE(save_read_layout(text, *back));
    ASSERT_TRUE(same_image(*image, *back)) << n << ": " << first_difference(*image, *back);
  }
  fixtures::full_save_image(*image);
  EXPECT_TRUE(layout_agrees(save_format_text(*image), "full"));
  EXPECT_TRUE(layout_agrees(save_format_text(*new_game_image(1700000000)), "new game"));
}

// Values in the layout's places that the writer would not write, or writes
// only for odd images: the layout reader either declines them or reads what
// the parsed reader reads.
TEST(SaveLayout, OddValuesReadAsTheParsedReaderReadsThem) {
  const std::string base = base_text();
  const std::string queue1 = "(queue 1 (drawable 0) (count 1) (out 0) (ready 0)\n    (ticket 4 primary (pool 2)))";
  std::string tickets72;
  for (int i = 0; i < 72; ++i) tickets72 += "\n    (ticket 9 fixed (pool 1 5))";
  struct Case {
    std::string from, to;
    bool layout;  // the layout reader reads it
  } cases[] = {
      // Numbers: the writer's spelling only, up to the number reader's
      // eighteen digits; the short way a word at a time and byte by byte.
      {"(day 0)", "(day -2147483648)", true},
      {"(day 0)", "(day 123456789012345678)", true},
      {"(day 0)", "(day -999999999999999)", true},
      {"(day 0)", "(day 1234567890123456)", true},
      {"(day 0)", "(day 12345678901234567)", true},
      {"(day 0)", "(day 1234567890123456789)", false},
      {"(day 0)", "(day 007)", false},
      {"(day 0)", "(day -0)", false},
      {"(day 0)", "(day 0x1f)", false},
      {"(day 0)", "(day +5)", false},
      {"(day 0)", "(day 5a)", false},
      {"(day 0)", "(day -)", false},
      {"(day 0)", "(day  5)", false},
      {"(lineup -1 -1 -1 -1)", "(lineup 4294967297 -1 300 -1)", true},
      {"(pool 3 ", "(pool 3 1 ", false},
      // Words, and integers in their places.
      {"(ticket 4 primary (pool 2))", "(ticket 4 3 (pool 2))", true},
      {"(ticket 4 primary (pool 2))", "(ticket 4 -1 (tournament 2))", true},
      {"(ticket 4 primary (pool 2))", "(ticket 4 primaryx (pool 2))", false},
      {"(ticket 4 primary (pool 2))", "(ticket 4 prim (pool 2))", false},
      {"(control standard)", "(control 9)", true},
      {"(jump a)", "(jump 12)", true},
      {"(songs (77 heard))", "(songs (77 4) (3 none))", true},
      // A place or second pool value below 0 is none.
      {"(ticket 4 primary (pool 2))", "(ticket 4 primary (tournament -5))", true},
      {"(ticket 4 primary (pool 2))", "(ticket 4 primary (pool 2 -7))", true},
      // Counts past a queue's 72 tickets, and counts that do not match.
      {queue1, "(queue 1 (drawable 0) (count 90) (out 0) (ready 0)" + tickets72 + ")", true},
      {queue1, "(queue 1 (drawable 0) (count 2) (out 0) (ready 0)\n    (ticket 4 primary (pool 2)))", false},
      {queue1, "(queue 1 (drawable 0) (count -5) (out 0) (ready 0))", true},
      // Names: codes after a -1, a zero byte and the escapes of a string.
      {"(garage 3 (name)", "(garage 3 (name 5 -1 6)", true},
      {"(name \"Wren\")", std::string("(name \"Wr\0en\")", 14), true},
      {"(name \"Wren\")", "(name \"W\\\"r\\\\e\\tn\\q\")", true},
      {"(name \"Wren\")", "(name \"" + std::string(39, 'w') + "\")", true},
      {"(name \"Wren\")", "(name \"" + std::string(40, 'w') + "\")", false},
      // Choices and ranges the parsed reader refuses.
      {"(tune-divisor 1)", "(tune-divisor 5)", false},
      {"(events-done)", "(events-done 160)", false},
      {"(unlocked 0 1 2)", "(unlocked 2 1 0 2)", true},
      {"(stickers-owned 205)", "(stickers-owned (205 300) 3)", true},
      // Another layout of the same forms: the parsed reader's.
      {"(day 0) (money 0)", "(money 0) (day 0)", false},
      {"(day 0)", "(day 0)  ", false},
      {"(garage 3 ", "(garage  3 ", false},
      {"\n;; (pool", "\n(comment \"kept by nobody\")\n;; (pool", false},
  };
  for (const Case& c : cases) {
    const std::string text = replaced(base, c.from, c.to);
    EXPECT_EQ(layout_agrees(text, c.to), c.layout) << c.from << " -> " << c.to;
  }
  // Bytes after the last form, and a text cut short.
  EXPECT_FALSE(layout_agrees(base + "\n", "a line more"));
  EXPECT_FALSE(layout_agrees(base.substr(0, base.size() - 1), "cut"));
}

// Damaged texts, a digit or a byte changed, a run dropped: what the layout
// reader reads the parsed reader reads alike.
TEST(SaveLayout, DamagedTextsReadAsTheParsedReaderReadsThem) {
  std::mt19937_64 rng(0x5EED);
  auto image = std::make_unique<SaveImage>();
  fixtures::random_save_image(*image, rng);
  const std::string text = save_format_text(*image);
  const char bytes[] = "0123456789-- ()\"\\\n;x";
  int read = 0;
  for (int n = 0; n < 1500; ++n) {
    std::string damaged = text;
    const size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
    const char byte = bytes[rng() % (sizeof bytes - 1)];
    switch (n % 4) {
      case 0:
        damaged[at] = byte;
        break;
      case 1:
        damaged.insert(at, 1, byte);
        break;
      case 2:
        damaged.erase(at, 1 + rng() % 3);
        break;
      default:
        damaged.resize(at);
        break;
    }
    if (layout_agrees(damaged, "damage " + std::to_string(n))) ++read;
  }
  EXPECT_GT(read, 0);
}

}  // namespace
