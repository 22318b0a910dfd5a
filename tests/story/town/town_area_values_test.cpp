// The area select's address map and keyed tracks: sprite rows with flagged
// words, "Words_" address strings, later values winning, track reading and
// evaluation (ends, the time before the first key, 17 keys without an end);
// and, in this process's one map, the area items and the picture exchange.
#include <gtest/gtest.h>

#include <cmath>

#include "src/story/town_area_draw.h"
#include "src/ui/ui_kit.h"

namespace {

LayoutTable make(const std::string& name, uint32_t va, const std::string& layout) {
  LayoutTable t;
  t.name = name;
  t.va = static_cast<int32_t>(va);
  t.layout = layout;
  return t;
}

LayoutTable words(const std::string& name, uint32_t va, std::vector<std::string> values) {
  LayoutTable t = make(name, va, "Words_3");
  t.row_strings.push_back(std::move(values));
  return t;
}

LayoutTable ints(const std::string& name, uint32_t va, std::vector<double> v, const char* layout = "int") {
  LayoutTable t = make(name, va, layout);
  t.numbers = std::move(v);
  return t;
}

TEST(TownAreaValues, TablesContributeTheirWordsByAddress) {
  LayoutTable slots = make("slots", 0x1000, "SpriteSlot");
  slots.sprite_slots = {SpriteSlot{12, 1.5f, -2, 300, 0xFF102030u, 0.5f, 0x20},
                        SpriteSlot{3, 0, 0, 0, 0xFFFFFFFFu, 1, 0}};
  std::vector<LayoutTable> tables = {
      slots,
      ints("nums", 0x2000, {7, -8, 9}),
      ints("floats", 0x2008, {2.5}, "float"),  // overwrites nums' third value
      words("refs", 0x3000, {"nums", "nums+1C", "D_1DAB28+4", "D_1DAB28", "", "ghost+10", "nums+zz", "D_xyz"}),
      ints("strings", 0x4000, {5}, "string"),
  };
  const AreaValueMap map = town_area_values_from_tables(tables);
  struct Case {
    uint32_t address;
    double number;
    bool flagged;
    int64_t integer;
  } cases[] = {
      {0x1000, 12, false, 12},
      {0x1004, 1.5, false, 1},
      {0x1008, -2, false, -2},
      {0x100C, 300, false, 300},
      {0x1010, 0xFF102030u, true, 0xFF102030u},
      {0x1014, 0.5, false, 0},
      {0x1018, 0x20, true, 0x20},
      {0x101C, 3, false, 3},  // the second row starts 28 bytes on
      {0x102C, 0xFFFFFFFFu, true, 0xFFFFFFFFu},
      {0x2004, -8, false, -8},
      {0x2008, 2.5, false, 2},
      {0x3000, 0x2000, false, 0x2000},
      {0x3004, 0x201C, false, 0x201C},
      {0x3008, 0x1DAB2C, false, 0x1DAB2C},
      {0x300C, 0x1DAB28, false, 0x1DAB28},
      {0x3010, 0, false, 0},  // empty
      {0x3014, 0, false, 0},  // a name of no table, even with an offset
      {0x3018, 0, false, 0},  // an offset that is not hexadecimal
      {0x301C, 0, false, 0},
      {0x4000, 0, false, 0},  // a string table gives nothing
      {0x9999, 0, false, 0},
  };
  for (const Case& c : cases) {
    const AreaValue v = town_area_value(map, c.address);
    EXPECT_EQ(v.number, c.number) << std::hex << c.address;
    EXPECT_EQ(v.flagged, c.flagged) << std::hex << c.address;
    EXPECT_EQ(v.integer(), c.integer) << std::hex << c.address;
  }
  // A signed word of -1 read flagged is 0xFFFFFFFF; out-of-range numbers wrap.
  EXPECT_EQ((AreaValue{-1, true}.integer()), 0xFFFFFFFFll);
  EXPECT_EQ((AreaValue{4294967296.0 + 5, false}.integer()), 5);
  EXPECT_EQ((AreaValue{NAN, false}.integer()), 0);
}

TEST(TownAreaValues, TracksReadKeysUntilANegativeTimeOrSeventeen) {
  // 0x100 points at keys of two integer values: (0, 10, 20), (30, 40, 80), (-1, 5, 6).
  std::vector<LayoutTable> tables = {words("head", 0x100, {"keys", "D_0", "long"}),
                                     ints("keys", 0x200, {0, 10, 20, 30, 40, 80, -1, 5, 6}), ints("long", 0x400, {})};
  for (int k = 0; k < 20; ++k) {
    tables[2].numbers.push_back(10 * (k + 1));
    tables[2].numbers.push_back(k);
  }
  const AreaValueMap map = town_area_values_from_tables(tables);
  const AreaTrack t = town_area_track(map, 0x100, 2, false);
  ASSERT_EQ(t.keys.size(), 3u);
  EXPECT_EQ(t.keys[1].time, 30);
  EXPECT_EQ(t.keys[1].v[1], 80);
  EXPECT_TRUE(town_area_track(map, 0x104, 2, false).keys.empty());  // address 0
  const AreaTrack l = town_area_track(map, 0x108, 1, true);
  ASSERT_EQ(l.keys.size(), static_cast<size_t>(kAreaTrackKeys));
  struct Case {
    const AreaTrack* track;
    float time, v0;
    bool ended;
  } cases[] = {
      {&t, -5, 10, true},                          // a first key at time 0 ends a track before it
      {&t, 0, 10, false},    {&t, 15, 25, false},  // half way from key 0 to key 1
      {&t, 30, 40, true},                          // key 1 reached: the end key follows
      {&t, 99, 40, true},    {&l, 5, 0, false},    // before key 0 at time 10
      {&l, 15, 0.5f, false}, {&l, 170, 16, true},  // past all 17 keys: the last key's values
      {&l, 1e6f, 16, true},
  };
  for (const Case& c : cases) {
    const AreaTrackPoint p = town_area_track_at(*c.track, c.time);
    EXPECT_FLOAT_EQ(p.v[0], c.v0) << c.time;
    EXPECT_EQ(p.ended, c.ended) << c.time;
  }
  // A track whose first key is already negative has ended with that key.
  AreaTrack first;
  first.keys.push_back(AreaKey{-1, {3, 4}});
  const AreaTrackPoint p = town_area_track_at(first, 50);
  EXPECT_TRUE(p.ended);
  EXPECT_FLOAT_EQ(p.v[1], 4);
}

TEST(TownAreaValues, TheRunsMapGivesTheAreaItemsAndDrivesThePictureExchange) {
  Ui ui;
  ui.images.images.resize(1000);
  for (UiImage& im : ui.images.images) {
    im.slot = 0;
    im.x1 = 20;
    im.y1 = 10;
  }
  std::vector<LayoutTable>& file = ui.layout_cache["area_select"];
  file.push_back(ints("area_tab_sprites", 0x1DAB28, {900, 901, 902, 903, 910, 911, 912, 913}));
  // The old picture's position track: from (100, 50) to (300, 50) over 20 frames.
  file.push_back(words("exchange", 0x1DABD8, {"old_pos"}));
  file.push_back(ints("old_pos", 0x5000, {0, 100, 50, 20, 300, 50, -1, 0, 0}));
  EXPECT_EQ(town_area_tab_value(ui, 9), 901);
  EXPECT_EQ(town_area_tab_value(ui, 1), 901);
  EXPECT_EQ(town_area_tab_value(ui, 4), 910);
  EXPECT_EQ(town_area_tab_value(ui, -1), 913);
  // No change yet: the new picture plainly, nothing moving.
  EXPECT_FALSE(town_draw_area_picture(ui, 5, 6, -1, 71, 115, 3, -4));
  ASSERT_EQ(ui.sprites.size(), 1u);
  EXPECT_EQ(ui.sprites[0].position[0], 67);
  EXPECT_EQ(ui.sprites[0].layer, 3u);
  ui.sprites.clear();
  ui.cadence = 30;  // two 60 Hz frames an update
  ui.frame_counter = 105;
  EXPECT_TRUE(town_draw_area_picture(ui, 5, 6, 100, 71, 115, 3, 0));
  // T = 2 x 5 = 10 frames: the old picture half way, centred there.
  bool found = false;
  for (const SpriteQuad& q : ui.sprites)
    if (q.texture_ref == kUiImageBase + 6) {
      found = true;
      EXPECT_FLOAT_EQ(q.position[0] + q.size[0] / 2, 200);
      EXPECT_EQ(q.layer, 3u);
    }
  EXPECT_TRUE(found);
  ui.frame_counter = 200;
  ui.sprites.clear();
  EXPECT_FALSE(town_draw_area_picture(ui, 5, 6, 100, 71, 115, 3, 0));
  EXPECT_EQ(town_area_help_text(0), 0x1DAAFCu);
  EXPECT_EQ(town_area_help_text(10), 0x1DAB24u);
  EXPECT_EQ(town_command_help_text(1), 0x1DAB10u);
}

}  // namespace
