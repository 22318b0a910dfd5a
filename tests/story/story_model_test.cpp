// The level curves and the line-up draw against independent python models
// (story_model.py): the test writes the inputs and its results, the model
// recomputes them in IEEE single precision and from the same table rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "src/story/story_rumble.h"
#include "src/world/world.h"
#include "tests/story/story_test_util.h"

namespace {

class Dump {
 public:
  explicit Dump(const std::string& section) : section_(section) {
    path_ =
        std::filesystem::temp_directory_path() / ("dusk_story_" + section + "_" + std::to_string(::getpid()) + ".txt");
    out_.open(path_);
  }
  ~Dump() { std::filesystem::remove(path_); }
  std::ofstream& out() { return out_; }
  int check() {
    out_.close();
    const char* root = std::getenv("DUSK_SOURCE_DIR");
    if (root == nullptr) return -1;  // run through ctest, which sets it
    const std::string script = std::string(root) + "/tests/story/story_model.py";
    return std::system(("/usr/bin/python3 " + script + " " + section_ + " " + path_.string()).c_str());
  }

 private:
  std::string section_;
  std::filesystem::path path_;
  std::ofstream out_;
};

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(StoryModel, LevelCurvesMatchSinglePrecision) {
  Dump d("curve");
  const RosterCurve curves[] = {
      {10.5f, 1000.25f, 5000.75f, 0, 2, true},
      {100.0f, 9000.0f, 3000.0f, 0, -1, true},  // at_max below at_mid
      {-20.0f, 3.3f, 77.7f, 0, 3, true},
      // Mids 17 and 58 of this one put the amount's product-first order a
      // unit away from the roster prices' divide-first one at some levels.
      {5.0f, 0.0f, 99999.0f, 0, 2, true},
  };
  for (RosterCurve c : curves) {
    for (int32_t mid : {0, 1, 17, 50, 58, 98, 99}) {
      c.mid = mid;
      for (int32_t level = -128; level <= 128; ++level) {
        const int32_t l = level == 128 ? 200 : level;
        d.out() << bits(c.base) << ' ' << bits(c.at_mid) << ' ' << bits(c.at_max) << ' ' << c.mid << ' ' << c.negative
                << ' ' << l << ' ' << bits(story_curve_value(c, l)) << ' ' << story_curve_amount(c, l) << '\n';
      }
    }
  }
  // The unsigned span of at_max below at_mid reaches the cap.
  RosterCurve c{100.0f, 9000.0f, 3000.0f, 50, 1, true};
  EXPECT_EQ(story_curve_amount(c, 60), 100000000u);
  // 99,999 x 6 / 82 + 5 = 7,322.0 where 6 / 82 x 99,999 + 5 comes to 7,321.9995.
  EXPECT_EQ(story_curve_amount(RosterCurve{5.0f, 0.0f, 99999.0f, 17, 1, true}, 23), 7322u);
  EXPECT_EQ(d.check(), 0);
}

// Tournament 6: two pools, a reserve pool, quota 3, five opponents; levels
// 0..40 admitted, so a few pool members are not eligible.
struct LineupFixture {
  StoryTables tables = story_test::blank_story_tables();
  RosterTables roster = story_test::blank_roster(60);
  LineupFixture() {
    Tournament& t = tables.tournaments[6];
    t.regular_quota = 3;
    t.max_opponents = 5;
    t.level_min = 0;
    t.level_max = 40;
    t.pools[1] = 4;
    t.pools[5] = 9;
    t.reserve_pool = 12;
    t.fixed_opponent = 45;
    tables.pools[4] = OpponentPool{10, {11, 12, 13, 14, 15, 16, 17, 42}};
    tables.pools[9] = OpponentPool{20, {21, 22, 23, -1, 25, 26, 27, 28}};
    tables.pools[12] = OpponentPool{-1, {30, 31, 32, 33, 34, 35, 36, 50}};
    tables.days[0].tournament[0] = 6;
  }
};

TEST(StoryModel, LineupDrawMatchesThePythonModel) {
  story_test::load_random_table();
  LineupFixture f;
  auto world = std::make_unique<World>();
  story_reset(world->story, f.tables);
  StoryProgress& s = world->story;
  s.pools[4][2] = 1;  // alternate 1 beaten
  s.pools[4][4] = 1;  // alternate 3 beaten
  s.pools[9][1] = 1;
  s.pools[9][3] = -1;
  s.tournament_won[6] = 1;

  Dump d("lineup");
  d.out() << "rand";
  for (int i = 0; i < kRandomTableSize; ++i) d.out() << ' ' << sim_random_value(i);
  const Tournament& t = f.tables.tournaments[6];
  d.out() << "\ntournament " << t.regular_quota << ' ' << t.max_opponents << ' ' << t.level_min << ' ' << t.level_max
          << ' ' << t.fixed_opponent << ' ' << t.reserve_pool << ' ' << int{s.tournament_won[6]};
  for (int32_t p : t.pools) d.out() << ' ' << p;
  d.out() << "\nlevels";
  for (const OpponentEntry& e : f.roster.opponents) d.out() << ' ' << e.level;
  d.out() << '\n';
  for (int32_t p : {4, 9, 12}) {
    d.out() << "pool " << p << ' ' << f.tables.pools[p].primary;
    for (int32_t a : f.tables.pools[p].alternates) d.out() << ' ' << a;
    for (int8_t st : s.pools[p]) d.out() << ' ' << int{st};
    d.out() << '\n';
  }
  for (int32_t start : {0, 1, 2, 500, 1234, 2045, 2046}) {
    // Entry and the five draws by hand, counting each draw's random values.
    auto w = std::make_unique<World>(*world);
    w->random = start;
    RumbleContext::init(w->rumble[0]);
    story_rumble_enter(*w, f.tables, f.roster, 0, 6);
    d.out() << "case " << start;
    for (int slot = 1; slot <= 5; ++slot) {
      const int32_t before = w->random;
      OpponentTicket ticket;
      int32_t queue = 0;
      const bool drawn = story_rumble_draw_ticket(*w, 0, ticket, queue);
      d.out() << ' ' << (drawn ? ticket.opponent : -1) << ' ' << (drawn ? queue : 0) << ' '
              << (w->random - before + kRandomTableSize) % kRandomTableSize;
    }
    d.out() << ' ' << w->random << '\n';
    // The day's line-up draws the same.
    auto l = std::make_unique<World>(*world);
    l->random = start;
    story_build_lineup(*l, f.tables, f.roster, 0);
    EXPECT_EQ(l->random, w->random) << start;
  }
  EXPECT_EQ(d.check(), 0);
}

}  // namespace
