// The stage-props family: props, routes, sky and crates by selector, and the
// world's random table. Port frame: positions with z negated (a zero printed
// "0"), prop rotations (-x, -y, z), cell z negated.
#include <algorithm>
#include <cstdio>
#include <map>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/world_text.h"
#include "tools/extract/world/world_families.h"

namespace {

constexpr uint32_t PROP_SCORES = 0x203654;
constexpr uint32_t PROP_SETS = 0x22E278, CRAFT_SETS = 0x22E298, SKY_SETS = 0x22E2A0;
constexpr uint32_t PLACEMENTS = 0x22E550, PROP_TYPES = 0x22E700, PROP_SHAPES = 0x22E570;
// Thirteen words: model, alt, three of position, three of rotation, three of cell, shape and gate,
// the last at offset 48.
constexpr uint32_t PLACEMENT_SIZE = 52;
constexpr uint32_t MAX_PLACEMENTS = 100;
// A shape is twelve triangles of 36 bytes, which gives the 432. A triangle is three vertices of
// twelve bytes. The three constants must agree.
constexpr uint32_t SHAPE_SIZE = 432, TRIANGLE_SIZE = 36, SHAPE_TRIANGLES = 12;
// 31 rows of 28 bytes take 0x364 bytes, so the table ends at 0x21C64C, where ROUTE_COUNTS starts.
constexpr uint32_t ROUTE_CHOICES = 0x21C2E8, ROUTE_CHOICE_SIZE = 28, ROUTE_CHOICE_ROWS = 31;
constexpr uint32_t ROUTE_COUNTS = 0x21C64C;
constexpr uint32_t ENDING_SPEEDS = 0x21C66C;
constexpr uint32_t SKY_ROUTES = 0x21C688, SKY_ROUTE_COUNTS = 0x21C6A8;
// A segment is four points of twelve bytes each.
constexpr uint32_t SEGMENT_SIZE = 48;
constexpr uint32_t CRAFT_MODELS = 0x21C1B8, SKY_SCREEN_TEXTURES = 0x21C280, CRATE_MODELS = 0x21C298;
constexpr uint32_t AMBIENCE_POINTS = 0x221274, MOON_POINTS = 0x2212A4, MOON_TEXTURES = 0x2212D8;
constexpr uint32_t RAND_TABLE = 0x201578;
constexpr uint32_t RAND_VALUES = 0x7FF;
constexpr uint32_t RAND_PER_LINE = 16;
// Prop types and shapes by selector, the writer's own constant.
constexpr int32_t PROP_TYPE_COUNTS[8] = {16, 16, 12, 12, 12, 12, 6, 6};

std::string I(const XbeImage& xbe, uint32_t a) { return std::to_string(xbe.read_s32(a)); }
std::string F(const XbeImage& xbe, uint32_t a) { return world_float_text(xbe.read_f32(a)); }
// Despite the helper it calls, this is not limited to z: placements also uses it for the x and y
// rotations, which change sign as well.
std::string G(const XbeImage& xbe, uint32_t a) { return world_negated_z_text(xbe.read_f32(a)); }
std::string X(const XbeImage& xbe, uint32_t a) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", xbe.read_u32(a));
  return b;
}

// Appends straight to t, without building a string for each number. The shapes and routes go
// through here, as does cook_world_props_vec3_text, so they share one sign rule for z.
void put_vec3(std::string& t, const XbeImage& xbe, uint32_t a) {
  world_put_float(t, xbe.read_f32(a));
  t += ' ';
  world_put_float(t, xbe.read_f32(a + 4));
  t += ' ';
  world_put_negated_z(t, xbe.read_f32(a + 8));
}

void placements(const XbeImage& xbe, uint32_t p, std::string& t) {
  t += "  (placements  ; D_0022E550 rows: model alt pos rot cell shape gate\n";
  for (uint32_t r = 0; r < MAX_PLACEMENTS; ++r) {
    const uint32_t R = p + PLACEMENT_SIZE * r;
    // A model of -1 ends the list. If it stands in the first row, an empty placements form is
    // written. Without it the loop stops after MAX_PLACEMENTS rows.
    if (xbe.read_s32(R) == -1) break;
    // Mirroring z reverses turns about x and y but not about z, hence two negated rotations and
    // one kept. The cell's z is widened to 64 bits before the sign change, since the lowest 32-bit
    // integer has no positive counterpart in 32 bits.
    t += "    (prop (model " + I(xbe, R) + ") (alt " + I(xbe, R + 4) + ") (pos " +
         cook_world_props_vec3_text(xbe, R + 8) + ") (rot " + G(xbe, R + 20) + " " + G(xbe, R + 24) + " " +
         F(xbe, R + 28) + ") (cell " + I(xbe, R + 32) + " " + I(xbe, R + 36) + " " +
         std::to_string(-static_cast<int64_t>(xbe.read_s32(R + 40))) + ") (shape " + I(xbe, R + 44) + ") (gate " +
         I(xbe, R + 48) + "))\n";
  }
  t += "  )\n";
}

// The shape array is read without an end marker, so count must come from the caller. The last line
// written closes the enclosing stage-props form as well, which makes this the selector's final
// piece.
void shapes(const XbeImage& xbe, uint32_t S, int32_t count, std::string& t) {
  t += "  (shapes  ; D_0022E570, twelve triangles v0 v1 v2 each\n";
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t B = S + SHAPE_SIZE * static_cast<uint32_t>(k);
    t += "    (shape\n";
    for (uint32_t tri = 0; tri < SHAPE_TRIANGLES; ++tri) {
      const uint32_t A = B + TRIANGLE_SIZE * tri;
      t += "      (";
      put_vec3(t, xbe, A);
      t += ' ';
      put_vec3(t, xbe, A + 12);
      t += ' ';
      put_vec3(t, xbe, A + 24);
      // The last triangle also closes its shape.
      t += tri == SHAPE_TRIANGLES - 1 ? "))\n" : ")\n";
    }
  }
  t += "  ))\n";
}

// Route address to its highest last segment, in unsigned address order.
std::map<uint32_t, int32_t> route_map(const XbeImage& xbe) {
  std::map<uint32_t, int32_t> routes;
  auto note = [&](uint32_t a, int32_t c) {
    // A new address starts at 0 and then takes the larger count. Two uses of one route with counts
    // 3 and 5 keep 5, and a negative count leaves 0, which still prints one segment.
    auto [it, added] = routes.emplace(a, 0);
    it->second = std::max(it->second, c);
  };
  for (uint32_t j = 0; j < ROUTE_CHOICE_ROWS; ++j) {
    const uint32_t R = ROUTE_CHOICES + ROUTE_CHOICE_SIZE * j;
    note(xbe.read_u32(R), xbe.read_s32(R + 4));
  }
  // Sky routes go into the same map, so a route shared with the choices above is listed once, at
  // the longer of its lengths.
  for (uint32_t s = 0; s < 8; ++s) note(xbe.read_u32(SKY_ROUTES + 4 * s), xbe.read_s32(SKY_ROUTE_COUNTS + 4 * s));
  return routes;
}

void route_lines(const XbeImage& xbe, const std::map<uint32_t, int32_t>& routes, std::string& t) {
  for (const auto& [a, n] : routes) {
    // The longest head, with eight hex digits, is 28 characters and a terminator, so it fits in 32
    // bytes.
    char head[32];
    std::snprintf(head, sizeof head, "(route (address 0x%x)\n", a);
    t += head;
    // The stored number is the index of the last segment and not a count, hence <=. A value of 5
    // gives six segments.
    for (int32_t j = 0; j <= n; ++j) {
      t += "    (segment";
      for (uint32_t p = 0; p < 4; ++p) {
        t += " (";
        // Segments follow each other from the route's address: point 3 of segment 2 is 2 * 48 + 3
        // * 12 = 132 bytes in.
        put_vec3(t, xbe, a + SEGMENT_SIZE * static_cast<uint32_t>(j) + 12 * p);
        t += ')';
      }
      t += j == n ? "))\n" : ")\n";
    }
  }
}

// Prints exactly four points. The caller's head opens the form and its tail must close it.
void point_list(const XbeImage& xbe, const char* head, uint32_t a, const char* tail, std::string& t) {
  t += head;
  for (uint32_t i = 0; i < 4; ++i) t += " (" + cook_world_props_vec3_text(xbe, a + 12 * i) + ")";
  t += tail;
}

}  // namespace

std::string cook_world_props_int_list_text(const XbeImage& xbe, uint32_t address, int32_t n) {
  return cook_world_int_list_text(xbe, address, n);
}

// Gives other files a string version of put_vec3, which is local to this one. A zero z prints as
// "0", unlike in cook_world_vec3_text.
std::string cook_world_props_vec3_text(const XbeImage& xbe, uint32_t address) {
  std::string t;
  put_vec3(t, xbe, address);
  return t;
}

// Reports a failed write on stderr with the path, so callers need only pass the false on.
bool cook_world_props_write_file(const std::string& root, const std::string& path, const std::string& contents) {
  if (extract_write_text_file(root, path, contents)) return true;
  std::fprintf(stderr, "stage-props: can't write %s\n", path.c_str());
  return false;
}

// Builds the whole text in memory and sets route_count to the number of distinct route addresses,
// not the number of choices that use them.
std::string cook_world_stage_props_text(const XbeImage& xbe, size_t& route_count) {
  auto L = [&](uint32_t a, int32_t n) { return cook_world_props_int_list_text(xbe, a, n); };
  std::string t =
      ";; stage_props: the stage's props, the supply craft's and the sky craft's routes, the\n"
      ";; crates' and craft's models, the ambience points and the night sky (decomp\n"
      ";; src/data/stage_props.c, stage_routes.c, stage_scene.c). Port frame: z negated, prop\n"
      ";; rotations (-x, -y, z), cell z negated; shape triangles keep their vertex order (the\n"
      ";; game takes the normal as (v2 - v0) x (v1 - v0) so it is the original's mirrored).\n";
  t += "(prop-scores " + L(PROP_SCORES, 9) + ")  ; D_00203654\n";
  t += "(asset-sets (props " + L(PROP_SETS, 8) + ") (craft " + L(CRAFT_SETS, 2) + ") (sky " + L(SKY_SETS, 2) +
       "))  ; D_0022E278, D_0022E298, D_0022E2A0 (stage_props_enter 0x6EDA0)\n";
  for (uint32_t s = 0; s < 8; ++s) {
    t += "(stage-props (selector " + std::to_string(s) + ")\n";
    // Placements, types and shapes are found through tables of addresses indexed by selector. The
    // order matters because shapes closes the form.
    placements(xbe, xbe.read_u32(PLACEMENTS + 4 * s), t);
    // One count serves both the types and the shapes of a selector, so selector 6 reads six of
    // each. The image gives no length to check it against.
    t += "  (types " + L(xbe.read_u32(PROP_TYPES + 4 * s), PROP_TYPE_COUNTS[s]) + ")  ; D_0022E700\n";
    shapes(xbe, xbe.read_u32(PROP_SHAPES + 4 * s), PROP_TYPE_COUNTS[s], t);
  }
  // Routes are written once each, sorted by address. The choices and sky entries below refer to
  // them by that address, so nothing is duplicated when several share a route.
  const std::map<uint32_t, int32_t> routes = route_map(xbe);
  route_count = routes.size();
  route_lines(xbe, routes, t);
  t += "(route-counts " + L(ROUTE_COUNTS, 8) + ")  ; stage_route_counts\n";
  t += ";; stage_route_choices: row selector + choice * 8; rows 24.. by index for the ending\n";
  for (uint32_t j = 0; j < ROUTE_CHOICE_ROWS; ++j) {
    const uint32_t R = ROUTE_CHOICES + ROUTE_CHOICE_SIZE * j;
    // The row is read out of sequence: release-start is at offset 12 and release-end at 20. The
    // word at 16 is not printed. As an example of the row rule, selector 3 with choice 1 is row
    // 11.
    t += "(route-choice (row " + std::to_string(j) + ") (route " + X(xbe, R) + ") (count " + I(xbe, R + 4) +
         ") (ingress " + I(xbe, R + 8) + ") (release-start " + I(xbe, R + 12) + ") (release-end " + I(xbe, R + 20) +
         ") (height " + F(xbe, R + 24) + "))\n";
  }
  t += "(ending-speeds";
  for (uint32_t i = 0; i < 7; ++i) t += " " + F(xbe, ENDING_SPEEDS + 4 * i);
  t += ")  ; D_0021C66C\n";
  t += "(sky-routes  ; D_0021C688, D_0021C6A8 by selector: route, last segment\n";
  for (uint32_t s = 0; s < 8; ++s)
    t += "  (sky (route " + X(xbe, SKY_ROUTES + 4 * s) + ") (count " + I(xbe, SKY_ROUTE_COUNTS + 4 * s) + "))\n";
  t += ")\n";
  // The five parts are consecutive pairs of words, eight bytes apart, from CRAFT_MODELS to 40
  // bytes further on.
  t += "(craft-models (body " + L(CRAFT_MODELS, 2) + ") (wreck " + L(CRAFT_MODELS + 8, 2) + ") (rotor " +
       L(CRAFT_MODELS + 16, 2) + ") (hatch-a " + L(CRAFT_MODELS + 24, 2) + ") (hatch-b " + L(CRAFT_MODELS + 32, 2) +
       "))  ; D_0021C1B8..D_0021C1D8\n";
  // The twenty words are ten kinds with two entries each, so kind 3 at night is entry 7.
  t += "(crate-models " + L(CRATE_MODELS, 20) + ")  ; D_0021C298 [kind][night]\n";
  t += "(sky-screen-textures " + L(SKY_SCREEN_TEXTURES, 6) + ")\n";
  point_list(xbe, "(ambience-points", AMBIENCE_POINTS, ")  ; ambience_points 0x221274\n", t);
  point_list(xbe, "(moon-points", MOON_POINTS, ")  ; D_002212A4, by stage\n", t);
  t += "(moon-textures " + L(MOON_TEXTURES, 30) + ")  ; D_002212D8, by day % 30\n";
  return t;
}

std::string cook_world_rand_table_text(const XbeImage& xbe) {
  std::string t =
      ";; rand_table 0x201578: the 0x7FF values rand_table_next 0x44685 steps through (docs/port/architecture.md, "
      "\"Randomness\")\n(rand-table";
  for (uint32_t i = 0; i < RAND_VALUES; ++i) {
    // A line break replaces the space at every sixteenth value. The 2047 values fill 127 lines,
    // and the last line holds the remaining 15.
    t += i % RAND_PER_LINE == 0 ? "\n  " : " ";
    world_put_int(t, xbe.read_s32(RAND_TABLE + 4 * i));
  }
  return t + ")\n";
}

// Both files are written before either form is added to the manifest. If the second write fails,
// the first file has been written, but the manifest mentions neither.
bool write_stage_props_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  size_t routes = 0;
  if (!cook_world_props_write_file(output.root, "tables/stage_props.sexp",
                                   cook_world_stage_props_text(source.xbe, routes)))
    return false;
  if (!cook_world_props_write_file(output.root, "tables/rand_table.sexp", cook_world_rand_table_text(source.xbe)))
    return false;
  manifest.forms.push_back(
      "(table (name stage-props) (file \"tables/stage_props.sexp\") (xbe D_0022E550 0x22e550 "
      "stage_route_choices 0x21c2e8))");
  manifest.forms.push_back("(table (name rand-table) (file \"tables/rand_table.sexp\") (xbe rand_table 0x201578))");
  std::printf("stage-props: 8 selectors, %zu routes, rand table\n", routes);
  return true;
}
