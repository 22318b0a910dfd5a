/*
 * Builds the fight's battle data from the packs, turning floats into 16.16 fixed point and yaws
 * into world angles on the way. tables_load_battle_assets drives the rest and stops at the first
 * required step that fails, leaving its message in `error`. The order matters: the part tables
 * come before the entrants appended to them, and the leg timing comes before the motion clips it
 * picks tracks from. Leg classes are the shared state: the fighter asset table fills their
 * numbers, and the builds in the lineup then decide which classes also get motion curves.
 */
#include "src/tables/battle_assets.h"

#include <cstdio>

#include "src/packs/scene_assets.h"
#include "src/packs/pack_library.h"
#include "src/tables/ai_tables.h"
#include "src/tables/fight_readers.h"
#include "src/tables/part_tables_load.h"
#include "src/tables/scene_tables.h"
#include "src/world/machine/weapon_slots.h"
#include "src/world/stage/collision_grid.h"

using namespace lsexp;
using namespace fight_tables;

namespace {

// Leg class of element `at` of a row; -1 above 20 (a negative one too,
// compared unsigned).
int row_class(SexpRef row, uint32_t at) {
  const uint32_t c = static_cast<uint32_t>(node_int(sexp_child(row, at)));
  return c < static_cast<uint32_t>(kLegClassCount) ? static_cast<int>(c) : -1;
}

FixedVec3 fixed3(const float (&v)[3]) {
  return {sexp_float_to_fixed(v[0]), sexp_float_to_fixed(v[1]), sexp_float_to_fixed(v[2])};
}

FixedTriangle fixed_triangle(const CollisionTriangle& t) {
  FixedTriangle out;
  for (int k = 0; k < 3; ++k) out.v[k] = fixed3(t.corners[k]);
  out.normal = fixed3(t.normal);
  out.type = t.type;
  return out;
}

// Appends, so `out` has to arrive empty. The cast keeps the bit pattern: -1 becomes 0xFFFFFFFF.
void copy_words(std::vector<uint32_t>& out, const std::vector<int32_t>& in) {
  out.reserve(in.size());
  for (int32_t w : in) out.push_back(static_cast<uint32_t>(w));
}

// Walks tables/fighter_assets.sexp; false when a needed section is missing.
bool read_fighter_assets(BattleData& data, const SexpDocument& doc, std::vector<int32_t>& leg_motions) {
  // These record that a section exists, not that it has usable rows: an empty leg-radius list
  // still counts as found.
  bool radius = false, root_motion = false;
  const size_t n = sexp_doc_size(doc);
  for (size_t i = 0; i < n; ++i) {
    const SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_is_list(form)) continue;
    const std::string_view head = sexp_text(sexp_head(form));
    if (head == "leg-motions") {
      // A value's position is its leg class, so the fourth number is the motion set of class 3.
      for_each_value(form, [&](SexpRef v) { leg_motions.push_back(node_int(v)); });
    } else if (head == "motion-timing") {
      for_each_value(form, [&](SexpRef row) {
        // The class is element 1 here and in leg-attachments, but element 0 in leg-radius and
        // leg-root-motion. A row with a bad class is skipped without failing the load.
        const int c = sexp_is_list(row) ? row_class(row, 1) : -1;
        if (c < 0) return;
        ChildWalk slots = walk_from(row, 2);
        for (uint32_t s = 0; s < kLegMotionSlots; ++s) {
          ChildWalk v = walk_from(slots.take(), 0, 4);
          LegMotionTiming& t = data.leg_classes[c].timing[s];
          // Each take moves the walk on by one value, so these four lines must keep the order of
          // the file.
          t.track = v.take_int();
          t.phase_a = v.take_fixed();
          t.phase_b = v.take_fixed();
          t.phase_end = v.take_fixed();
        }
      });
    } else if (head == "leg-radius") {
      radius = true;
      for_each_value(form, [&](SexpRef row) {
        const int c = sexp_is_list(row) ? row_class(row, 0) : -1;
        if (c < 0) return;
        const Fixed r = node_fixed(sexp_child(row, 2));
        // Clamps to 0 through 2.0: a radius of 2.5 is 163840 in 16.16 and is stored as 131072,
        // while a negative one is stored as 0.
        data.leg_classes[c].radius = r < 0 ? 0 : r > 2 * kFixedOne ? 2 * kFixedOne : r;
      });
    } else if (head == "leg-root-motion") {
      root_motion = true;
      for_each_value(form, [&](SexpRef row) {
        const int c = sexp_is_list(row) ? row_class(row, 0) : -1;
        if (c < 0) return;
        data.leg_classes[c].walk = node_fixed(sexp_child(row, 1));
        data.leg_classes[c].run = node_fixed(sexp_child(row, 2));
      });
    } else if (head == "leg-attachments") {
      for_each_value(form, [&](SexpRef row) {
        const int c = sexp_is_list(row) ? row_class(row, 1) : -1;
        if (c < 0) return;
        ChildWalk entries = walk_from(row, 3);
        for (uint32_t k = 0; k < kLegAttachments; ++k) {
          const SexpRef e = entries.take();
          // A short row ends here, and its remaining attachments keep the values they had.
          if (!sexp_is_valid(e)) break;
          LegAttachment& a = data.leg_classes[c].attachments[k];
          ChildWalk v = walk_from(e, 0, 7);
          // Braces evaluate their elements left to right, so the three takes land in x, y, z
          // order; the arguments of a plain function call would have no such guarantee.
          a.a = {v.take_fixed(), v.take_fixed(), v.take_fixed()};
          a.selector = v.take_int();
          a.b = {v.take_fixed(), v.take_fixed(), v.take_fixed()};
        }
      });
    }
  }
  // The length test lets the caller index leg_motions by any valid class without a check of its
  // own.
  return radius && root_motion && leg_motions.size() >= kLegClassCount;
}

void fixed_curve_of(const MotionCurve& c, FixedCurve& out) {
  out = FixedCurve{};
  out.mode = static_cast<int32_t>(c.kind);
  out.times = c.times;
  out.values.reserve(c.values.size());
  for (float v : c.values) out.values.push_back(sexp_float_to_fixed(v));
  out.present = c.present;
}

}  // namespace

void tables_init_build_request(FighterBuildRow& r, const BuildParts& b) {
  r = FighterBuildRow{};
  r.body = b.body;
  r.leg = b.leg;
  for (int k = 0; k < 4; ++k) r.weapons[k] = b.weapon[k];
  r.colour = b.color;
  r.sticker = b.sticker;
}

bool tables_check_collision_grid(BattleCollision& out, const CollisionGrid& g, std::string& error) {
  // Checked before anything is written, so a grid of the wrong shape leaves `out` untouched.
  if (g.cells.size() != static_cast<size_t>(kCollisionCells) ||
      g.floor_cells.size() != static_cast<size_t>(kCollisionFloorCells)) {
    error = "the cell arrays aren't 32 x 4 x 32 and 32 x 32";
    return false;
  }
  // The test below is on the converted sizes: a positive float as small as 0.000005 rounds to 0 in
  // 16.16 and is refused too.
  out.cell_size = fixed3(g.cell);
  // The cell lookup divides by these.
  if (out.cell_size.x < 1 || out.cell_size.y < 1 || out.cell_size.z < 1) {
    error = "the cell sizes aren't positive";
    return false;
  }
  out.centre = fixed3(g.centre_original);
  for (const CollisionTriangle& t : g.triangles) out.triangles.push_back(fixed_triangle(t));
  for (const CollisionTriangle& t : g.floor_triangles) out.floor_triangles.push_back(fixed_triangle(t));
  copy_words(out.cells, g.cells);
  copy_words(out.refs, g.refs);
  copy_words(out.floor_cells, g.floor_cells);
  copy_words(out.floor_refs, g.floor_refs);
  bool any = false;
  for (int k = 0; k < 11; ++k) {
    out.surface_bits[k] = g.surface_bits[k];
    any |= g.surface_bits[k] != 0;
  }
  // Missing surface bits only give a warning; the grid still loads.
  if (!any) std::fprintf(stderr, "collision grid %d: no surface bits (run kg_extract --only collision)\n", g.asset);
  // Runs once the triangles, cells and refs are all in place; `loaded` is set last, so a refused
  // grid is never marked by this function.
  world_grid_prepare(out);
  out.loaded = 1;
  return true;
}

void tables_load_camera_rails(RailPoints& rails, const PackFile& core, int stage) {
  rails = RailPoints{};
  rails.mode = stage;
  SexpDocument doc;
  std::string dropped;
  if (!core.read_sexp_table("tables/camera_rails.sexp", doc, dropped)) return;
  for_each_form(doc, "rails", [&](SexpRef form) {
    // A later form for the same stage adds its points to the earlier ones, but its zones start
    // again at 0 and overwrite.
    if (node_int(sexp_child(form, 1)) != stage) return;
    for_each_value(row_find(form, "points"), [&](SexpRef p) {
      if (!sexp_is_list(p)) return;
      ChildWalk v = walk_from(p, 0, 3);
      rails.points.push_back({v.take_fixed(), v.take_fixed(), v.take_fixed()});
    });
    int zone = 0;
    for_each_value(row_find(form, "zones"), [&](SexpRef z) {
      // There is room for five zones. The walk can't be stopped from here, so further ones are
      // passed over.
      if (zone >= 5 || !sexp_is_list(z)) return;
      rails.zones[zone][0] = node_int(sexp_child(z, 0));
      rails.zones[zone][1] = node_int(sexp_child(z, 1));
      ++zone;
    });
  });
}

bool tables_load_leg_class_motions(BattleData& data, PackLibrary& packs, const AssetManifest& manifest, int leg_class,
                                   int motion_set, std::string& error) {
  const auto row = manifest.find(motion_set);
  const PackFile* pack = row == manifest.end() ? nullptr : packs.get(row->second.pack, error);
  MotionSet set;
  if (!pack || !pack->read_motion_set(motion_set, set, error)) {
    error = "leg class " + std::to_string(leg_class) + " motions: " + error;
    return false;
  }
  LegClassAssets& c = data.leg_classes[leg_class];
  for (int s = 0; s < kLegMotionSlots; ++s) {
    const std::vector<MotionTrack>* clip = battle_motion_by_id(set, s);
    const int32_t track = c.timing[s].track;
    // The timing must already be read, since it names the track. A slot without its clip, or with
    // a track outside it, is left unloaded and isn't an error.
    if (!clip || track < 0 || static_cast<size_t>(track) >= clip->size()) continue;
    const MotionTrack& t = (*clip)[static_cast<size_t>(track)];
    // Only components 0 and 2 of the translation are kept, as x and z; component 1 is dropped.
    fixed_curve_of(t.translate[0], c.slots[s].translate_x);
    fixed_curve_of(t.translate[2], c.slots[s].translate_z);
    c.slots[s].loaded = 1;
  }
  // Set even if no slot found a clip, so that the next build with this leg class doesn't read the
  // set again.
  c.motions_loaded = 1;
  return true;
}

bool tables_load_battle_assets(BattleData& data, PackLibrary& packs, int stage, const BattleLineup& lineup,
                               std::string& error, const std::vector<BuildParts>& entrants) {
  const PackFile& core = packs.core;
  AssetManifest manifest;
  StageTable stages;
  if (!core.read_manifest(manifest, error) || !core.read_stage_table(stages, error)) return false;
  if (!tables_load_part_and_weapon_tables(data.part_tables, data.weapon_tables, core, error)) return false;

  SexpDocument doc;
  if (!core.read_sexp_table("tables/fighter_assets.sexp", doc, error)) return false;
  std::vector<int32_t> leg_motions;
  if (!read_fighter_assets(data, doc, leg_motions)) {
    error = "tables/fighter_assets.sexp has no leg-radius or leg-root-motion: run kg_extract --only fighters";
    return false;
  }
  if (!tables_load_battle_scene_cameras(data.scene_cameras, core, error)) return false;
  if (!tables_load_scene_ending(data.scene_ending, core, error)) error.clear();  // the ending is optional

  // Entrants go after the table's own presets, and build ids count through both: with 40 table
  // presets, id 41 is entrants[1].
  data.part_tables.presets.insert(data.part_tables.presets.end(), entrants.begin(), entrants.end());
  // A stage outside 0 to 7 loads as stage 0, though the collision error below still names the
  // number asked for.
  const int index = stage >= 0 && stage <= 7 ? stage : 0;
  // Every table is parsed and walked once: the AI's weapon behaviours come
  // from the weapon rows already loaded.
  if (!tables_load_ai(data.ai, core, packs, index, error, data.weapon_tables)) {
    error = "AI: " + error;
    return false;
  }
  tables_load_camera_rails(data.rail_points, core, index);

  const PackFile* stage_pack = packs.get(scene_stage_pack_name(index), error);
  CollisionGrid grid;
  if (!stage_pack || !stage_pack->read_collision_grid(stages.stages[index].collision, grid, error) ||
      !tables_check_collision_grid(data.collision, grid, error)) {
    error = "stage " + std::to_string(stage) + " collision: " + error;
    return false;
  }
  for (const StageEntryPoint& p : stages.stages[index].entry_points) {
    // The yaw goes from radians to 16.16 to an angle in which 2^31 is half a turn: 1.0 becomes
    // 65536, then 683565276.
    data.entry_points.push_back({sexp_float_to_fixed(p.position[0]), sexp_float_to_fixed(p.position[1]),
                                 sexp_float_to_fixed(p.position[2]),
                                 fixed_radians_to_angle(sexp_float_to_fixed(p.yaw))});
  }

  const PartTables& parts = data.part_tables;
  for (int32_t k : lineup.build_ids) {
    // An id outside the list falls back to preset 0, and a bad leg below to leg row 0, so both
    // tables need at least one row.
    const BuildParts& preset = k >= 0 && static_cast<size_t>(k) < parts.presets.size()
                                   ? parts.presets[static_cast<size_t>(k)]
                                   : parts.presets[0];
    if (!fighter_check_build_weapons(data, k, preset, error)) return false;
    const int32_t leg = preset.leg;
    const FightLegRow& row =
        leg >= 0 && static_cast<size_t>(leg) < parts.legs.size() ? parts.legs[static_cast<size_t>(leg)] : parts.legs[0];
    const int c = row.geometry;
    // Builds can share a leg class, whose motions are loaded once. A class out of range gets none,
    // and the build carries on.
    if (c < 0 || c >= kLegClassCount || data.leg_classes[c].motions_loaded) continue;
    if (!tables_load_leg_class_motions(data, packs, manifest, c, leg_motions[static_cast<size_t>(c)], error))
      return false;
  }

  // One row per entrant, in the order they were appended to the presets.
  std::vector<FighterBuildRow> rows(entrants.size());
  for (size_t i = 0; i < entrants.size(); ++i) tables_init_build_request(rows[i], entrants[i]);
  return fighter_assemble_build(data, packs, manifest, lineup.build_ids, error, rows);
}
