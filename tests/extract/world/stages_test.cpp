// The stages family and its lighting over a synthetic executable: the stage
// scene against the fixture's text and the cook's reader, the list ends,
// the lighting's colours, record index and lamps, and the failed writes.
#include <gtest/gtest.h>

#include <cmath>

#include "src/cook/cook_settings.h"
#include "src/cook/plan/plan_readers.h"
#include "tests/extract/world/world_test_util.h"
#include "tools/extract/world/world_families.h"

namespace {

// Free room of the data section for the tables' arrays.
struct Heap {
  uint32_t next = 0x1C0000;
  // Sizes are rounded up to 16, so 20 bytes take 32 and each array starts on a 16-byte boundary. A
  // size of 0 would hand out the same address twice, which is why callers add 4 bytes to lists
  // that may be empty.
  uint32_t take(uint32_t size) {
    const uint32_t a = next;
    next += (size + 15) & ~15u;
    return a;
  }
};

// The stage table as the console holds it (z and yaw negated back).
void put_stage_table(fixtures::TableXbe& xbe, Heap& heap, const StageTable& t) {
  xbe.put_f32(0x2211BC, t.lod_mid);
  xbe.put_f32(0x2211C0, t.lod_far);
  // Most tables hold one word a selector, side by side: the model sets at 0x2211C4 take 32 bytes
  // and the collisions follow at 0x2211E4.
  for (uint32_t s = 0; s < 8; ++s) {
    const StageRow& r = t.stages[s];
    xbe.put_u32(0x2211C4 + 4 * s, static_cast<uint32_t>(r.model_set));
    xbe.put_u32(0x2211E4 + 4 * s, static_cast<uint32_t>(r.collision));
    const uint32_t points = heap.take(12 * static_cast<uint32_t>(r.entry_points.size()) + 4);
    const uint32_t yaws = heap.take(4 * static_cast<uint32_t>(r.entry_points.size()) + 4);
    // An entry-point row is 12 bytes: the positions' address, the count, then the address of the
    // yaws, which share the positions' index.
    xbe.put_u32(0x2014B8 + 12 * s, points);
    xbe.put_u32(0x2014B8 + 12 * s + 4, static_cast<uint32_t>(r.entry_points.size()));
    xbe.put_u32(0x2014B8 + 12 * s + 8, yaws);
    for (uint32_t i = 0; i < r.entry_points.size(); ++i) {
      const StageEntryPoint& p = r.entry_points[i];
      xbe.put_f32(points + 12 * i, p.position[0]);
      xbe.put_f32(points + 12 * i + 4, p.position[1]);
      // The family negates z and yaw on the way out, so storing them negated gives back the
      // table's own values. A -0 in the sample is thus a plain 0 in the executable.
      xbe.put_f32(points + 12 * i + 8, -p.position[2]);
      xbe.put_f32(yaws + 4 * i, -p.yaw);
    }
    const uint32_t n = static_cast<uint32_t>(r.objects.size());
    // An object is spread over three arrays with one index: 16 bytes for the row, 12 for the lods
    // and 5 for the zones. Only the rows get an extra entry, for the end marker.
    const uint32_t rows = heap.take(16 * (n + 1)), lods = heap.take(12 * n + 4), zones = heap.take(5 * n + 4);
    xbe.put_u32(0x221204 + 4 * s, rows);
    xbe.put_u32(0x221224 + 4 * s, lods);
    xbe.put_u32(0x221244 + 4 * s, zones);
    for (uint32_t i = 0; i < n; ++i) {
      const StageObject& o = r.objects[i];
      xbe.put_u32(rows + 16 * i, static_cast<uint32_t>(o.model));
      xbe.put_u32(rows + 16 * i + 4, static_cast<uint32_t>(o.layer));
      // `submit` and the zones are single bytes, so sample values must stay within 0 to 255.
      xbe.put_u8(rows + 16 * i + 8, static_cast<uint8_t>(o.submit));
      xbe.put_u32(rows + 16 * i + 12, static_cast<uint32_t>(o.animate));
      for (uint32_t k = 0; k < 3; ++k) xbe.put_u32(lods + 12 * i + 4 * k, static_cast<uint32_t>(o.lods[k]));
      for (uint32_t k = 0; k < 5; ++k) xbe.put_u8(zones + 5 * i + k, static_cast<uint8_t>(o.zones[k]));
    }
    // The end marker goes where the next row's model would be. Without it the reader would run on
    // into whatever the heap placed next.
    xbe.put_u32(rows + 16 * n, 0xFFFFFFFF);
  }
}

StageTable sample_stages() {
  // The names are never put into the executable, so they must equal the ones the family writes by
  // itself.
  static const char* const names[8] = {"Kurogane day", "Kurogane night", "Aokawa day",     "Aokawa night",
                                       "Seafort day",  "Seafort night",  "test arena day", "test arena night"};
  StageTable t;
  t.lod_mid = 120.5f;
  t.lod_far = -0.0f;
  for (int s = 0; s < 8; ++s) {
    StageRow& r = t.stages[s];
    r.name = names[s];
    r.model_set = 1500 + s;
    // One selector has a collision of -1, to show that the sign survives both the writer and the
    // cook's reader.
    r.collision = s == 3 ? -1 : 1600 + s;
    // The remainder gives the selectors 0, 1 or 2 entry points in turn, so empty lists are covered
    // too.
    for (int i = 0; i < s % 3; ++i) r.entry_points.push_back({{1.5f * i, -0.0f, -0.0f}, -0.0f});
    // Selector 1 gets a second point with values other than zero. 0.1f has no exact binary form
    // and must print with nine digits, as 0.100000001.
    if (s == 1) r.entry_points.push_back({{0.0f, 2.0f, 0.1f}, 3.25f});
    // Selector s has s objects, from none at all up to seven.
    for (int i = 0; i < s; ++i) {
      StageObject o;
      o.model = 10 * s + i;
      o.layer = i == 0 ? -1 : i;
      // 255 would come back as -1 if the byte were read as signed; the zones of 180 and 240 test
      // the same.
      o.submit = i == 1 ? 255 : 1;
      o.animate = -1;
      o.lods[0] = 5, o.lods[1] = -6, o.lods[2] = 7;
      for (int z = 0; z < 5; ++z) o.zones[z] = z * 60;
      r.objects.push_back(o);
    }
  }
  return t;
}

FamilyRun run_stages(WorldRun& w) { return w.run(write_stages_family); }

TEST(StagesFamily, WritesTheStageSceneAsTheFixtureAndTheCookReadsIt) {
  fixtures::TableXbe xbe;
  Heap heap;
  const StageTable table = sample_stages();
  put_stage_table(xbe, heap, table);
  WorldRun w("extract_world_stages", xbe.build());
  const FamilyRun r = run_stages(w);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "stages: 8 selectors\n");
  const std::string text = read_text(w.out.path("tables/stage_scene.sexp"));
  // The whole file is compared with the text the fixture makes from the same table, so the
  // expected strings below only pin details that both sides could get wrong alike.
  EXPECT_EQ(text, fixtures::stage_scene_text(table));
  // A console zero z or yaw prints "-0" negated, x and y as stored.
  EXPECT_NE(text.find("(stage (selector 0) (name \"Kurogane day\")\n"), std::string::npos);
  EXPECT_NE(text.find("    (point 0 -0 -0 (yaw -0))\n"), std::string::npos);
  EXPECT_NE(text.find("    (point 0 2 0.100000001 (yaw 3.25))\n"), std::string::npos);
  EXPECT_NE(text.find("(far -0)"), std::string::npos);
  // Selector 0: no entry points and no objects.
  EXPECT_NE(text.find("  (entry-points  ; stage_entry_points\n  )\n  (objects  ; D_00221204 rows, D_00221224 lods, "
                      "D_00221244 zones\n  ))\n"),
            std::string::npos);
  EXPECT_NE(text.find("(object (model 70) (layer -1) (submit 1) (animate -1) (lods 5 -6 7) (zones 0 60 120 180 "
                      "240))"),
            std::string::npos);
  EXPECT_NE(text.find("(layer 1) (submit 255)"), std::string::npos);
  ASSERT_EQ(r.manifest.forms.size(), 2u);
  EXPECT_EQ(r.manifest.forms[0],
            "(table (name stage-scene) (file \"tables/stage_scene.sexp\") (xbe stage_model_assets 0x2211c4 "
            "stage_objects 0x221204 stage_entry_points 0x2014b8))");
  // The form for the lighting follows the scene's, as both files come from one run of the family.
  EXPECT_EQ(r.manifest.forms[1],
            "(table (name stage-lighting) (file \"tables/stage_lighting.sexp\") (xbe records 0x2013e8 stage_lights "
            "0x281648))");

  CookSettings settings;
  settings.data_dir = w.out.root;
  StageTable back;
  std::string error;
  // The cook's own reader has to accept the file, which ties the two formats together.
  ASSERT_TRUE(read_stage_scene(back, settings, error)) << error;
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(back.stages[s].name, table.stages[s].name);
    EXPECT_EQ(back.stages[s].collision, table.stages[s].collision);
    // The sizes are asserted first because the checks after the loop index into these lists.
    ASSERT_EQ(back.stages[s].objects.size(), table.stages[s].objects.size());
    ASSERT_EQ(back.stages[s].entry_points.size(), table.stages[s].entry_points.size());
  }
  // 3.25 is exact in binary, so the float can be compared for equality after its trip through
  // text.
  EXPECT_EQ(back.stages[1].entry_points[1].yaw, 3.25f);
  EXPECT_EQ(back.stages[7].objects[1].submit, 255);
}

TEST(StagesFamily, ObjectListsEndAtTheMarkerOrAfter1001Rows) {
  fixtures::TableXbe xbe;
  Heap heap;
  put_stage_table(xbe, heap, sample_stages());
  // Selector 2: rows of model 3 without an end; row 1001 holds the marker's
  // opposite, never read.
  const uint32_t rows = heap.take(16 * 1002), lods = heap.take(12 * 1002), zones = heap.take(5 * 1002);
  // All 1002 rows hold model 3, so reading one row too many would raise the count below to 1002.
  for (uint32_t i = 0; i <= 1001; ++i) xbe.put_u32(rows + 16 * i, 3);
  // Offset 8 is selector 2's word in each of the three address tables; the new arrays replace the
  // two objects the sample gave it.
  xbe.put_u32(0x221204 + 8, rows);
  xbe.put_u32(0x221224 + 8, lods);
  xbe.put_u32(0x221244 + 8, zones);
  // The sample gives selector 4 one entry point, so its empty list in the output shows that the
  // count is taken as signed and a negative one means none.
  xbe.put_u32(0x2014B8 + 12 * 4 + 4, 0xFFFFFFFF);  // selector 4: a negative count
  WorldRun w("extract_world_stages_objects", xbe.build());
  ASSERT_TRUE(run_stages(w).ok);
  const std::string text = read_text(w.out.path("tables/stage_scene.sexp"));
  const size_t from = text.find("(stage (selector 2)"), to = text.find("(stage (selector 3)");
  size_t lines = 0;
  // The closing bracket in the pattern keeps selector 3's models, which start at 30, from
  // matching, and `to` ends the count at that selector.
  for (size_t at = text.find("(object (model 3)", from); at < to; at = text.find("(object (model 3)", at + 1)) ++lines;
  EXPECT_EQ(lines, 1001u);
  const size_t four = text.find("(stage (selector 4)");
  EXPECT_NE(text.find("  (entry-points  ; stage_entry_points\n  )\n", four), std::string::npos);
  // Selector 6 has an empty list as well, so the match must come before selector 5 to belong to
  // selector 4.
  EXPECT_LT(text.find("  (entry-points  ; stage_entry_points\n  )\n", four), text.find("(stage (selector 5)"));
}

TEST(StagesFamily, LightingRecordsColoursAndLamps) {
  fixtures::TableXbe xbe;
  Heap heap;
  // The index counts in records of 84 bytes, so 1 selects the second of the two that each selector
  // gets here. The first stays zero and would show up if the index were ignored.
  xbe.put_u32(0x4168BC, 1);  // every selector's record 84 bytes on
  const uint32_t records = heap.take(8 * 84 * 2);
  // Quotes and backslashes must come out escaped, while the byte 0xB1 passes through unchanged.
  const uint32_t name = xbe.put_raw_string("fog \"night\" \\ \xB1");
  for (uint32_t s = 0; s < 8; ++s) {
    const uint32_t r = records + 168 * s + 84;
    xbe.put_u32(0x2013E8 + 4 * s, records + 168 * s);
    // The other selectors have a name address of 0, which prints as an empty string.
    xbe.put_u32(r, s == 0 ? name : 0);
    xbe.put_u32(r + 4, 0xAB123456);   // fog colour: top byte dropped
    xbe.put_u32(r + 24, 0xFF102030);  // light colour whole
    xbe.put_u32(r + 20, 2);
    // The first tint word prints as the signed number -1, whereas the colours print in hex.
    xbe.put_u32(r + 36, 0xFFFFFFFF);
    xbe.put_u8(r + 76, 200);
    xbe.put_u32(0x201408 + 4 * s, 0x80FFFFFF);  // shadow colour whole
    xbe.put_u8(0x203760 + s, 1);
  }
  xbe.put_f32(0x201518 + 8, 2.5f);  // selector 0's light direction z
  // Selector 2: 3 lamps by count, a zone ending at 5.
  const uint32_t lamps = 0x281648 + 24 * 2;
  // Room for five zones of 8 bytes, five positions of 12 and five lamp records of 24.
  const uint32_t ranges = heap.take(40), positions = heap.take(60), lamp_records = heap.take(120);
  xbe.put_u32(lamps + 8, 3);
  xbe.put_u32(lamps + 12, ranges);
  xbe.put_u32(lamps + 16, positions);
  xbe.put_u32(lamps + 20, lamp_records);
  xbe.put_u32(ranges + 8 * 3, 1);
  // Zone 3 covers lamps 1 up to 5. That end lies beyond the count of 3, so five lamps have to be
  // written, not three.
  xbe.put_u32(ranges + 8 * 3 + 4, 5);
  // This is the red of lamp 4, the last of the five; it prints only if the range's end extends the
  // list.
  xbe.put_f32(lamp_records + 24 * 4 + 12, -0.5f);
  WorldRun w("extract_world_lighting", xbe.build());
  ASSERT_TRUE(run_stages(w).ok);
  const std::string text = read_text(w.out.path("tables/stage_lighting.sexp"));
  char record[64];
  std::snprintf(record, sizeof record, "(lighting (selector 0) (record 0x%x) (name ", records + 84);
  // The printed record address includes the 84 bytes of the index, so it names the record in use
  // and not the start of the selector's pair.
  EXPECT_NE(text.find(std::string(record) + "\"fog \\\"night\\\" \\\\ \xB1\")\n"), std::string::npos) << text;
  EXPECT_NE(text.find("(lighting (selector 1) (record 0x"), std::string::npos);
  EXPECT_NE(text.find(") (name \"\")\n  (fog (kind 2) (colour 0x123456) (density 0)"), std::string::npos);
  EXPECT_NE(text.find("  (light (direction 0 0 -2.5) (colour 0xff102030) (diffuse 0) (ambient 0))"), std::string::npos);
  // The direction's z is negated without tidying zeros: 2.5 becomes -2.5 for selector 0, and a
  // stored 0 becomes -0 here.
  EXPECT_NE(text.find("  (light (direction 0 0 -0) (colour 0xff102030)"), std::string::npos);
  EXPECT_NE(text.find("  (tint -1 0 0 0)  ; a r g b, scene_tint_set\n"), std::string::npos);
  EXPECT_NE(text.find("  (record-4c 200) (record-50 0)"), std::string::npos);
  EXPECT_NE(text.find("  (shadow-colour 0x80ffffff)  ; shadow_color_set\n"), std::string::npos);
  EXPECT_NE(text.find("(point-light-default (position 0 0 -0) (colour 0x0) (range 0))  ; 0x280CE8\n"),
            std::string::npos);
  // Selector 2: count 3 and five lamp lines, colours with their sign.
  const size_t two = text.find("(lighting (selector 2)");
  const size_t three = text.find("(lighting (selector 3)");
  // Cutting out selector 2's text keeps the lamp count free of other selectors' lines.
  const std::string stage = text.substr(two, three - two);
  EXPECT_NE(stage.find("  (lamps (count 3)\n    (ranges (0 0) (0 0) (0 0) (1 5) (0 0))  ; first and end lamp"),
            std::string::npos);
  size_t lamp_lines = 0;
  for (size_t at = stage.find("    (lamp "); at != std::string::npos; at = stage.find("    (lamp ", at + 1))
    ++lamp_lines;
  // The count line above still says 3, as stored; only the number of lamp lines follows the
  // ranges.
  EXPECT_EQ(lamp_lines, 5u);
  EXPECT_NE(stage.find("(colour -0.5 0 0))\n  ))\n"), std::string::npos);
  // Selector 3: nothing at all, the ranges line closed at once.
  EXPECT_NE(
      text.find("(0 0))  ; first and end lamp by zone (aokawa_zone_at on stages 2 and 3, else 0)\n  ))\n(lighting "
                "(selector 4)"),
      std::string::npos);
}

TEST(StagesFamily, AFailedWriteKeepsWhatCameBefore) {
  fixtures::TableXbe xbe;
  WorldRun first("extract_world_stages_first", xbe.build());
  // With "tables" as a plain file the scene can't be written, and the run ends before the
  // lighting, with no form and no summary.
  first.out.write("tables", "a file where the folder goes");
  const FamilyRun a = run_stages(first);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.err, "stages: can't write tables/stage_scene.sexp\n");
  EXPECT_TRUE(a.manifest.forms.empty());
  EXPECT_EQ(a.out, "");

  WorldRun second("extract_world_stages_second", xbe.build());
  // Only the lighting's path is blocked, so the scene is written first and succeeds.
  std::filesystem::create_directories(second.out.path("tables/stage_lighting.sexp"));
  const FamilyRun b = run_stages(second);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.err, "stages: can't write tables/stage_lighting.sexp\n");
  // Each form is added right after its own write, so the scene's form stays when the lighting
  // fails.
  ASSERT_EQ(b.manifest.forms.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(second.out.path("tables/stage_scene.sexp")));
}

}  // namespace
