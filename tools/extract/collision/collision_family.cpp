/*
 * Checks the game's collision grids and prints each as S-expression text.
 * write_collision_family_on gives the asset walk a callback that reads one asset, passes it to
 * cook_world_collision_text and returns either the text with its path and manifest form, or a
 * refusal. The text builder compares the head and the total size before it prints anything, and
 * the list printers rely on that: they take offsets and counts as given. Triangles are mirrored in
 * z on the way out, while the grid's centre keeps its own frame.
 */
#include "tools/extract/collision/collision_family.h"

#include <cstdio>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/world_text.h"

namespace {

// The counts below follow from these: 32 x 4 x 32 = 4096 cells and 32 x 32 = 1024 floor cells.
// Changing one means changing the others and the offsets.
constexpr uint32_t GRID_X = 32, GRID_Y = 4, GRID_Z = 32;
constexpr uint64_t TRIANGLE_SIZE = 52;
constexpr uint64_t CELLS_OFFSET = 0x0020, CELL_COUNT = 4096;
constexpr uint64_t FLOOR_CELLS_OFFSET = 0x4030, FLOOR_CELL_COUNT = 1024;
constexpr uint64_t CELL_SIZE_OFFSET = 0x000C, CENTRE_OFFSET = 0x5038;
constexpr uint64_t T_OFFSET = 0x18, R_OFFSET = 0x1C, FT_OFFSET = 0x4028, FR_OFFSET = 0x402C;
constexpr int VALUES_PER_LINE = 32;

// Leaves z as stored, unlike the triangle printer, so it suits the cell size and the centre but
// not port-frame points.
std::string three_floats(const std::vector<uint8_t>& bytes, uint64_t offset) {
  return world_float_text(asset_f32(bytes, offset)) + " " + world_float_text(asset_f32(bytes, offset + 4)) + " " +
         world_float_text(asset_f32(bytes, offset + 8));
}

}  // namespace

namespace {

// Each record starts on a new line of its own, so a count of 0 adds no text at all.
void put_triangle_list(std::string& text, const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t count) {
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t at = offset + TRIANGLE_SIZE * k;
    text += "\n    (";
    for (int v = 0; v < 12; ++v) {
      const float f = asset_f32(bytes, at + 4 * v);
      if (v > 0) text += ' ';
      // Components 2, 5, 8 and 11 are the z of the three corners and of the normal. The normal has
      // to be mirrored along with the corners to stay on the same side of the triangle.
      if (v % 3 == 2)
        world_put_negated_z(text, f);
      else
        world_put_float(text, f);
    }
    text += ' ';
    // The surface type follows the twelve floats, at 12 x 4 = 48, and is printed signed.
    world_put_int(text, static_cast<int32_t>(asset_u32(bytes, at + 48)));
    text += ')';
  }
}

void put_int_list(std::string& text, const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t count) {
  for (uint64_t k = 0; k < count; ++k) {
    // The break comes before values 0, 32, 64 and so on, so a list that isn't empty always begins
    // on a fresh line. The cast below turns 0xFFFFFFFF into the -1 that marks an empty cell or a
    // run's end.
    text += k % VALUES_PER_LINE == 0 ? "\n    " : " ";
    world_put_int(text, static_cast<int32_t>(asset_u32(bytes, offset + 4 * k)));
  }
}

}  // namespace

std::string cook_world_triangle_list(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t count) {
  std::string text;
  put_triangle_list(text, bytes, offset, count);
  return text;
}

std::string cook_world_int_list(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t count) {
  std::string text;
  put_int_list(text, bytes, offset, count);
  return text;
}

bool cook_world_collision_text(const XbeImage& xbe, const std::vector<uint8_t>& bytes, int32_t asset,
                               const std::string& source_text, std::string& text, std::string& reason) {
  // The size test has to come first, as the reads after it assume a whole head.
  if (bytes.size() < COLLISION_HEAD_SIZE || asset_u32(bytes, 0) != GRID_X || asset_u32(bytes, 4) != GRID_Y ||
      asset_u32(bytes, 8) != GRID_Z) {
    reason = "isn't a 32x4x32 grid";
    return false;
  }
  const uint64_t t = asset_u32(bytes, T_OFFSET), r = asset_u32(bytes, R_OFFSET);
  const uint64_t ft = asset_u32(bytes, FT_OFFSET), fr = asset_u32(bytes, FR_OFFSET);
  // 64 bits: four 32-bit counts times at most 52 can't wrap, so a count
  // that would wrap 32 bits can't make a short asset look whole.
  const uint64_t size = COLLISION_HEAD_SIZE + TRIANGLE_SIZE * t + 4 * r + TRIANGLE_SIZE * ft + 4 * fr;
  if (size != bytes.size()) {
    reason = "doesn't close at its size";
    return false;
  }
  // The four arrays lie back to back after the head. With t = 2, r = 5, ft = 1 and fr = 3 the
  // references start at 20548 + 104 = 20652, the floor triangles at 20672, the floor references at
  // 20724, and the asset ends at 20736.
  const uint64_t refs = COLLISION_HEAD_SIZE + TRIANGLE_SIZE * t;
  const uint64_t floor = refs + 4 * r;
  const uint64_t floor_refs = floor + TRIANGLE_SIZE * ft;
  text = ";; collision grid " + std::to_string(asset) + " (" + source_text + "), see tools/extract/collision.h\n";
  text += "(collision-grid (asset " + std::to_string(asset) + ")\n";
  text += "  (dims 32 4 32) (cell " + three_floats(bytes, CELL_SIZE_OFFSET) + ")\n";
  text += "  (centre-original " + three_floats(bytes, CENTRE_OFFSET) + ")  ; the grid's own frame: z not negated\n";
  text += "  (surface-bits";
  // These words come from the executable and not from the grid, so every grid's file repeats the
  // same eleven.
  for (int32_t w = 0; w < COLLISION_SURFACE_WORDS; ++w) {
    // The longest word, a space, 0x and eight digits, takes 12 bytes with its terminator.
    char word[16];
    std::snprintf(word, sizeof word, " 0x%x", xbe.read_u32(COLLISION_SURFACE_BITS_ADDRESS + 4 * w));
    text += word;
  }
  text += ")  ; collision_surface_bits by type % 1000\n";
  // The two lists whose head lines carry comments close on a line of their
  // own when empty, so the parenthesis never lands inside the comment.
  text.reserve(text.size() + 200 * (t + ft) + 12 * (r + fr + CELL_COUNT + FLOOR_CELL_COUNT) + 512);
  text += "  (triangles  ; v0 v1 v2 normal (port frame), type";
  if (t == 0) text += "\n  ";
  put_triangle_list(text, bytes, COLLISION_HEAD_SIZE, t);
  text += ")\n  (cells  ; first ref of each [x][y][z] cell, -1 none";
  put_int_list(text, bytes, CELLS_OFFSET, CELL_COUNT);
  text += ")\n  (refs  ; triangle indices, each cell's run ended by -1";
  if (r == 0) text += "\n  ";
  put_int_list(text, bytes, refs, r);
  // This head and the floor-refs head carry no comment, so an empty list can close on the same
  // line.
  text += ")\n  (floor-triangles";
  put_triangle_list(text, bytes, floor, ft);
  // This head does end in a comment, but 1024 values always follow on a new line, so it needs no
  // special case; the same holds for the 4096 cells.
  text += ")\n  (floor-cells  ; [x][z]";
  put_int_list(text, bytes, FLOOR_CELLS_OFFSET, FLOOR_CELL_COUNT);
  text += ")\n  (floor-refs";
  put_int_list(text, bytes, floor_refs, fr);
  text += "))\n";
  return true;
}

bool write_collision_family_on(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest,
                               int32_t workers, const std::function<void(int32_t)>& after_asset) {
  AssetWalk walk;
  walk.kind = ASSET_KIND_COLLISION;
  walk.family = "collision";
  walk.workers = workers;
  walk.after_asset = after_asset;
  // The callback captures nothing and builds its result from its arguments, so calls on several
  // workers share no state of its own.
  const int32_t grids = extract_walk_assets(source, output, manifest, walk, [](const ExtractSource& s, int32_t i) {
    AssetText out;
    const std::vector<uint8_t> bytes = import_read_asset(s, i);
    const std::string source_text = import_asset_source(s, i);
    std::string reason;
    if (!cook_world_collision_text(s.xbe, bytes, i, source_text, out.text, reason)) {
      // A refused asset gets no path, form or text, only the line that says why.
      out.refused = true;
      out.refusal = "collision: asset " + std::to_string(i) + " " + reason + "\n";
      return out;
    }
    out.path = "collision/" + import_asset_dir_name(s, i) + ".sexp";
    // The two counts are read from the asset again, which is sound only because the check above
    // has proved the head whole.
    out.form = "(collision-grid (asset " + std::to_string(i) + ") (source " + lsexp::sexp_quote_string(source_text) +
               ") (triangles " + std::to_string(asset_u32(bytes, T_OFFSET)) + ") (floor " +
               std::to_string(asset_u32(bytes, FT_OFFSET)) + ") (file " + lsexp::sexp_quote_string(out.path) + "))";
    return out;
  });
  // A negative count is the walk's failure sign, so no total is printed then.
  if (grids < 0) return false;
  std::printf("collision: %d grids\n", grids);
  return true;
}

bool write_collision_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  return write_collision_family_on(source, output, manifest, cook_worker_count(0));
}
