// The stages family: the shared level-of-detail distances, then each
// selector's name, assets, entry points and scenery objects, in the port
// frame (z and yaw negated, so a zero prints "-0").
#include <cstdio>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/world_text.h"
#include "tools/extract/world/world_families.h"

namespace {

constexpr uint32_t LOD_MID = 0x2211BC, LOD_FAR = 0x2211C0;
constexpr uint32_t MODEL_ASSETS = 0x2211C4;      // stage_model_assets
constexpr uint32_t COLLISION_ASSETS = 0x2211E4;  // stage_collision_assets
constexpr uint32_t ENTRY_POINTS = 0x2014B8;      // stage_entry_points, 12 bytes a selector
constexpr uint32_t OBJECT_ROWS = 0x221204, OBJECT_LODS = 0x221224, OBJECT_ZONES = 0x221244;
// Upper bound on the object rows read for a selector when no -1 model ends the list sooner.
constexpr int32_t MAX_OBJECTS = 1001;
constexpr int32_t SELECTORS = 8;

// The names come from this list and not from the image. The index is stage * 2 + night, so 3 is
// stage 1 at night, Aokawa night. Reordering the list would mislabel the stages.
const char* const STAGE_NAMES[SELECTORS] = {"Kurogane day", "Kurogane night", "Aokawa day",     "Aokawa night",
                                            "Seafort day",  "Seafort night",  "test arena day", "test arena night"};

std::string f9(const XbeImage& xbe, uint32_t a) { return world_float_text(xbe.read_f32(a)); }

void entry_points(const XbeImage& xbe, uint32_t s, std::string& t) {
  // An entry is the address of the points, their count and the address of the yaws. Points and
  // yaws are parallel arrays, with steps of twelve and four bytes.
  const uint32_t entry = ENTRY_POINTS + 12 * s;
  const uint32_t points = xbe.read_u32(entry), yaws = xbe.read_u32(entry + 8);
  const int32_t count = xbe.read_s32(entry + 4);
  t += "  (entry-points  ; stage_entry_points\n";
  // A count of zero or less leaves an empty entry-points form, which is still written and closed.
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t p = points + 12 * static_cast<uint32_t>(i);
    // Mirroring z reverses the sense of a turn about the vertical axis, so z and yaw must change
    // sign together for an entry point to keep facing the same way.
    t += "    (point " + f9(xbe, p) + " " + f9(xbe, p + 4) + " " + world_negated_text(xbe.read_f32(p + 8)) + " (yaw " +
         world_negated_text(xbe.read_f32(yaws + 4 * static_cast<uint32_t>(i))) + "))\n";
  }
  t += "  )\n";
}

// Joins three parallel tables by object index. Only the rows carry an end marker, so the lods and
// zones need an entry for each row before it. The form closed at the end is the stage's as well as
// this one.
void objects(const XbeImage& xbe, uint32_t s, std::string& t) {
  const uint32_t rows = xbe.read_u32(OBJECT_ROWS + 4 * s);
  const uint32_t lods = xbe.read_u32(OBJECT_LODS + 4 * s);
  const uint32_t zones = xbe.read_u32(OBJECT_ZONES + 4 * s);
  t += "  (objects  ; D_00221204 rows, D_00221224 lods, D_00221244 zones\n";
  for (uint32_t i = 0; i < MAX_OBJECTS; ++i) {
    // Rows are 16 bytes. Submit is read as a single byte at offset 8, and animate as a full word
    // at 12.
    const uint32_t r = rows + 16 * i;
    const int32_t model = xbe.read_s32(r);
    // The test comes before any output, so the marker row adds nothing and its lods and zones are
    // not read.
    if (model == -1) break;
    t += "    (object (model ";
    world_put_int(t, model);
    t += ") (layer ";
    world_put_int(t, xbe.read_s32(r + 4));
    t += ") (submit ";
    world_put_int(t, xbe.read_u8(r + 8));
    t += ") (animate ";
    world_put_int(t, xbe.read_s32(r + 12));
    t += ") (lods ";
    for (uint32_t k = 0; k < 3; ++k) {
      if (k > 0) t += ' ';
      // Three words per object: the last one of object 5 is at 5 * 12 + 2 * 4 = 68 bytes.
      world_put_int(t, xbe.read_s32(lods + 12 * i + 4 * k));
    }
    t += ") (zones";
    for (uint32_t z = 0; z < 5; ++z) {
      t += ' ';
      // Zone flags are packed as five bytes per object without padding, so object 2 starts at byte
      // 10.
      world_put_int(t, xbe.read_u8(zones + 5 * i + z));
    }
    t += "))\n";
  }
  t += "  ))\n";
}

}  // namespace

// Returns the text without writing a file. The level-of-detail distances are shared by all stages
// and so stand once, ahead of the eight stage forms.
std::string cook_world_stage_scene_text(const XbeImage& xbe) {
  std::string t =
      ";; stage_scene: per stage selector (stage * 2 + night), from the XBE tables named below.\n"
      ";; Positions are in the port frame (the original's with z negated), yaws negated to match.\n";
  t += "(lod-distances (mid " + f9(xbe, LOD_MID) + ") (far " + f9(xbe, LOD_FAR) + "))  ; D_002211BC, D_002211C0\n";
  for (uint32_t s = 0; s < SELECTORS; ++s) {
    t += "(stage (selector " + std::to_string(s) + ") (name " + lsexp::sexp_quote_string(STAGE_NAMES[s]) + ")\n";
    t += "  (model-set " + std::to_string(xbe.read_s32(MODEL_ASSETS + 4 * s)) + ")  ; stage_model_assets\n";
    t += "  (collision " + std::to_string(xbe.read_s32(COLLISION_ASSETS + 4 * s)) + ")  ; stage_collision_assets\n";
    entry_points(xbe, s, t);
    // Has to stay the last call for a stage, because objects writes the bracket that closes the
    // stage form.
    objects(xbe, s, t);
  }
  return t;
}

// Writes the scene file and then the lighting file, adding each manifest form right after its own
// write succeeds. If the lighting write fails, the function returns false with the stage-scene
// form already in the manifest.
bool write_stages_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  const char* scene = "tables/stage_scene.sexp";
  const char* lighting = "tables/stage_lighting.sexp";
  if (!extract_write_text_file(output.root, scene, cook_world_stage_scene_text(source.xbe))) {
    std::fprintf(stderr, "stages: can't write %s\n", scene);
    return false;
  }
  manifest.forms.push_back("(table (name stage-scene) (file " + lsexp::sexp_quote_string(scene) +
                           ") (xbe stage_model_assets 0x2211c4 stage_objects 0x221204 stage_entry_points 0x2014b8))");
  // The text is built in stage_lighting.cpp; despite its name, write_stage_lighting returns a
  // string, and the file is written here.
  if (!extract_write_text_file(output.root, lighting, write_stage_lighting(source.xbe))) {
    std::fprintf(stderr, "stages: can't write %s\n", lighting);
    return false;
  }
  manifest.forms.push_back("(table (name stage-lighting) (file " + lsexp::sexp_quote_string(lighting) +
                           ") (xbe records 0x2013e8 stage_lights 0x281648))");
  std::printf("stages: 8 selectors\n");
  return true;
}
