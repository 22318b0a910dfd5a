// The scenes family: the scene cameras (a camera move of eight curves and a
// root motion of rotate and translate tracks) and the four small battle
// tables of scene_tables.cpp, each written through the family's own
// TableWriter (no Shift-JIS map: no text here passes through it).
#include <cstdio>

#include "tools/extract/tables/table_writer.h"
#include "tools/extract/world/world_families.h"

namespace {

// A row holds the camera record's address, the root record's address and, at offset 8, the
// relative byte. The row's index is the scene's state number.
constexpr uint32_t SCENE_ROWS = 0x258E68, SCENE_ROW_SIZE = 12, SCENES = 47;
// The two masks split a curve's 16-bit header: the low 13 bits hold the key count, up to 8191, and
// the top three the kind. A header of 0x2004 is kind 0x2000 with four keys.
constexpr uint16_t CURVE_COUNT_MASK = 0x1FFF;
constexpr uint16_t CURVE_KIND_MASK = 0xE000;
// Each mask spans three bits, 8 to 10 for rotate and 5 to 7 for translate. Any one of them set
// makes the reader take three curves for that track.
constexpr uint32_t ROOT_ROTATE = 0x700, ROOT_TRANSLATE = 0xE0;  // root flags of a track present
constexpr int CAMERA_CURVES = 8;

std::string scenes_hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

// Values a curve of the kind (header bits 13-15) and key count holds.
uint32_t curve_values(uint32_t kind, uint32_t n) {
  // The shift turns the masked header bits into 0 to 7. With four keys, kind 1 holds 5 values,
  // kind 4 holds 9, kind 6 holds 13 and kind 7 holds 10. A wrong number here would misplace the
  // values of the curves that follow on the same cursor.
  switch (kind >> 13) {
    case 0:
      return n != 0 ? 1 : 0;
    case 1:
    case 2:
    case 3:
      return n + 1;
    case 4:
    case 5:
      return 2 * n + 1;
    case 6:
      return 3 * n + 1;
    default:
      return 2 * n + 2;
  }
}

// Camera and root records both keep their key address at offset 8 and their value address at 12.
// The cursor stores a pointer to the image without owning it, so the image must outlive the
// cursor.
SceneCurveCursor cursor_at(const XbeImage& xbe, uint32_t record) {
  SceneCurveCursor c;
  c.xbe = &xbe;
  c.key_address = xbe.read_u32(record + 8);
  c.value_address = xbe.read_u32(record + 12);
  return c;
}

struct SceneFile {
  const char* name;
  const char* decomp;
  uint32_t address;
};

}  // namespace

// Hands a finished text to the table writer. The whole body goes in as one entry of lines, so the
// number of entries says nothing about the rows and the caller has to supply row_count.
bool cook_table_write_text_file(TableWriter& writer, const std::string& name, const std::string& decomp,
                                uint32_t xbe_address, int32_t row_count, const std::string& body) {
  TableFile file;
  file.name = name;
  file.decomp = decomp;
  file.xbe_address = xbe_address;
  file.row_count = row_count;
  file.lines.push_back(body);
  return cook_table_write_file(writer, file);
}

// Prints one curve and moves the cursor past its keys and values. Curves lie back to back in both
// streams with no index, so they must be read in stored order, and none may be skipped.
std::string cook_scene_curve_text(SceneCurveCursor& c, float scale) {
  // With no key stream nothing advances, so further reads from the same cursor also give (none).
  if (c.key_address == 0) return "(none)";
  const uint16_t h = c.xbe->read_u16(c.key_address);
  const uint32_t n = h & CURVE_COUNT_MASK, kind = h & CURVE_KIND_MASK;
  std::string t = "(curve " + scenes_hex(kind) + " (times";
  c.key_address += 2;
  // Kind 0 stores no key times even when its count is not zero, so only the two-byte header is
  // passed over. For other kinds with four keys the key address moves 2 + 8 bytes in total.
  if (kind != 0) {
    for (uint32_t j = 0; j < n; ++j) t += " " + std::to_string(c.xbe->read_u16(c.key_address + 2 * j));
    c.key_address += 2 * n;
  }
  t += ") (values";
  const uint32_t m = curve_values(kind, n);
  for (uint32_t j = 0; j < m; ++j) {
    float v = c.xbe->read_f32(c.value_address + 4 * j) * scale;
    if (v == 0.0f) v = 0.0f;  // never "-0"
    t += " " + cook_table_format_float(v);
  }
  // The value stream is separate from the keys and moves by the values just printed, four bytes
  // each: nine values advance it by 36.
  c.value_address += 4 * m;
  return t + "))";
}

std::string cook_scene_track_text(SceneCurveCursor& c, const std::string& name, float sx, float sy, float sz) {
  std::string t = "\n    (" + name;
  // The x, y and z curves share the cursor, so the order of this list is the stored order. The
  // scale applies to the values, not to the key times.
  for (float s : {sx, sy, sz}) t += "\n      " + cook_scene_curve_text(c, s);
  return t + ")";
}

std::string cook_scene_cameras_text(const XbeImage& xbe, int32_t& rows) {
  std::string t =
      ";; (scene STATE (relative 0|1) (camera (duration TICKS) (curves roll fov eye-x eye-y\n"
      ";; eye-z target-x target-y target-z)) (root (flags F) (rotate x y z) (translate x y z)))\n"
      ";; Camera z curves are already the port frame's z (retail reads them negated, the port\n"
      ";; frame negates z); the root track's signs are the motion family's (rotate and translate\n"
      ";; (x, -y, -z)).";
  rows = 0;
  for (uint32_t i = 0; i < SCENES; ++i) {
    const uint32_t row = SCENE_ROWS + SCENE_ROW_SIZE * i;
    const uint32_t camera = xbe.read_u32(row), root = xbe.read_u32(row + 4);
    // A state with neither record is left out and not counted in rows. The written state numbers
    // can therefore have gaps, while each still equals its row index.
    if (camera == 0 && root == 0) continue;
    t += "\n(scene " + scenes_hex(i) + " (relative " + std::to_string(xbe.read_u8(row + 8)) + ")";
    if (camera != 0) {
      SceneCurveCursor c = cursor_at(xbe, camera);
      t += "\n  (camera (duration " + std::to_string(xbe.read_s32(camera)) + ") (address " + scenes_hex(camera) +
           ")\n    (curves";
      // One cursor serves all eight curves, so the loop's order gives them the order named in the
      // header text.
      for (int k = 0; k < CAMERA_CURVES; ++k) t += "\n      " + cook_scene_curve_text(c, 1.0f);
      t += "))";
    }
    if (root != 0) {
      const uint32_t flags = xbe.read_u32(root + 4);
      SceneCurveCursor c = cursor_at(xbe, root);
      t += "\n  (root (flags " + scenes_hex(flags) + ") (address " + scenes_hex(root) + ")";
      // Rotate must come before translate because both read from one cursor. When the rotate bits
      // are clear nothing is consumed, and translate starts at the first curve of the record.
      if (flags & ROOT_ROTATE) t += cook_scene_track_text(c, "rotate", 1, -1, -1);
      if (flags & ROOT_TRANSLATE) t += cook_scene_track_text(c, "translate", 1, -1, -1);
      t += ")";
    }
    t += ")";
    ++rows;
  }
  return t;
}

bool write_scenes_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  TableWriter writer;
  cook_table_writer_init(writer, source, output, manifest);
  const XbeImage& xbe = source.xbe;
  static constexpr SceneFile FILES[] = {
      {"scene_cameras", "scene_camera_rows", 0x258E68},
      {"camera_rails", "camera_rails, camera_rail_zone_ranges", 0x2329F8},
      {"barks", "bark_speaker_rule, bark_chance_*, ranker_defeat_scripts", 0x203768},
      {"trophies", "battle_tournament_trophy_map", 0x249D28},
      {"scene_ending", "scene_ending_shots, D_001B5B14, ending_route_speeds", 0x242E90},
  };
  bool ok = true;
  // The loop index picks both the FILES entry and the switch case, so the two must stay in the
  // same order. The first failed write ends the loop.
  for (int f = 0; f < 5 && ok; ++f) {
    int32_t rows = 0;
    std::string body;
    switch (f) {
      case 0:
        body = cook_scene_cameras_text(xbe, rows);
        break;
      case 1:
        // The fixed row counts repeat RAIL_COUNT, BARK_KINDS and SHOTS, which are local to
        // scene_tables.cpp. Change them together.
        body = cook_scene_rails_text(xbe), rows = 8;
        break;
      case 2:
        body = cook_scene_barks_text(xbe), rows = 35;
        break;
      case 3:
        body = cook_scene_trophies_text(xbe, rows);
        break;
      default:
        body = cook_scene_ending_text(xbe), rows = 11;
        break;
    }
    ok = cook_table_write_text_file(writer, FILES[f].name, FILES[f].decomp, FILES[f].address, rows, body);
  }
  if (ok) std::printf("scenes: %d files\n", writer.files_written);
  // The writer is released after a failure too, and after the message above has read
  // files_written.
  cook_table_writer_destroy(writer);
  return ok;
}
