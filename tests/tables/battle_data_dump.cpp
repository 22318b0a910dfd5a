/*
 * Writes a BattleData or a StageProps out as plain text in which each line opens with the path of
 * what it shows, followed by name=value fields or bare numbers. The two entry points at the end
 * each create one Out, hand it by reference to the helpers in a fixed order and return its text;
 * that Out is the only state the helpers share. Vectors are announced by their size, so an empty
 * one still leaves a trace. A helper that has opened a line with start must close it with end
 * before it calls rows, ints, count or fixed_curve, because those write whole lines of their own.
 */
#include "tests/tables/battle_data_dump.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

// Calls nest to build deeper paths: at(at("routes", 2), 0) gives routes[2][0].
std::string at(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Collects the text of one dump. It doesn't track whether a line is open, so callers pair start
// with end themselves; a missing end would run the next path into the current line.
struct Out {
  std::string text;

  // The format is argument 2 and the values begin at 3 because the implicit this counts as
  // argument 1. With the attribute the compiler checks each call's format against its values. One
  // call adds at most 127 characters.
  __attribute__((format(printf, 2, 3))) void add(const char* fmt, ...) {
    char b[128];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(b, sizeof b, fmt, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it stored. The min keeps
    // append inside the buffer: a result of 200 characters adds the first 127 and leaves out the
    // terminator. An empty result or a negative error code adds nothing.
    if (n > 0) text.append(b, std::min(static_cast<size_t>(n), sizeof b - 1));
  }
  // Appends the path directly, not through add, so its length isn't bound by that buffer.
  void start(const std::string& path) { text += path; }
  void end() { text += '\n'; }
  // Widening to 64 bits lets one format serve flags, narrow integers and 32-bit values alike. The
  // leading space is the separator, so fields can follow a path or each other without further
  // care.
  void field(const char* name, int64_t v) { add(" %s=%" PRId64, name, v); }
  void value(int64_t v) { add(" %" PRId64, v); }
  // Hexadecimal notation shows the stored value exactly, with no decimal rounding that could hide
  // a difference in the last bit; 0.5 comes out as 0x1p-1 with glibc. Float to double loses
  // nothing.
  void hex_float(float v) { add(" %a", static_cast<double>(v)); }
  // Prints the stored fixed-point integers as they are, without scaling them, so no precision is
  // lost.
  void vec(const char* name, const FixedVec3& p) { add(" %s=(%d %d %d)", name, p.x, p.y, p.z); }
  // The five numbers carry no labels, so their order is part of the format: base, at_mid, at_max,
  // mid, negative.
  void curve(const char* name, const LevelCurve& c) {
    add(" %s=(%d %d %d %d %d)", name, c.base, c.at_mid, c.at_max, c.mid, c.negative);
  }
  // Puts all n points on a single line and writes no size. It suits arrays whose length is fixed,
  // where the caller passes the number of points.
  void vecs(const std::string& path, const FixedVec3* p, size_t n) {
    start(path);
    for (size_t i = 0; i < n; ++i) add(" (%d %d %d)", p[i].x, p[i].y, p[i].z);
    end();
  }
  // Writes a complete line including the newline, so it must not be called between start and end.
  void count(const std::string& path, size_t n) { add("%s.size %zu\n", path.c_str(), n); }

  // The list's size, then one line per element: its path, then what f adds.
  template <class T, class F>
  void rows(const std::string& path, const std::vector<T>& list, F&& f) {
    // Written even when the loop below has nothing to do: an empty list gives "path.size 0" and no
    // element lines.
    count(path, list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      start(at(path, i));
      // f runs while the element's line is open, so it may add fields and values but must not call
      // anything that writes its own lines. Elements with nested lists are therefore looped over
      // by hand elsewhere.
      f(list[i]);
      end();
    }
  }

  // Long runs of integers as lines of sixteen, each headed by its first index.
  template <class T>
  void ints(const std::string& path, const T* p, size_t n) {
    count(path, n);
    // With 20 values this gives two lines, headed [0] with sixteen values and [16] with the
    // remaining four. The inner loop tests n as well, so a short last line doesn't read past the
    // end.
    for (size_t i = 0; i < n; i += 16) {
      add("%s[%zu]", path.c_str(), i);
      for (size_t j = i; j < n && j < i + 16; ++j) value(static_cast<int64_t>(p[j]));
      end();
    }
  }
  // Forwards to the pointer form. An empty vector may give a null data pointer, which is harmless
  // because a size of 0 means it's never read.
  template <class T>
  void ints(const std::string& path, const std::vector<T>& v) {
    ints(path, v.data(), v.size());
  }

  // One line: present, mode, the times, the values.
  void fixed_curve(const std::string& path, const FixedCurve& c) {
    // Times and values each carry their own size, so lists of different lengths show as such. A
    // curve that is absent still gets its line, and one without keys ends in "times=0: values=0:".
    add("%s present=%d mode=%d times=%zu:", path.c_str(), c.present, c.mode, c.times.size());
    for (int16_t t : c.times) value(t);
    add(" values=%zu:", c.values.size());
    for (Fixed v : c.values) value(v);
    end();
  }
};

void dump_part_tables(Out& o, const PartTables& t) {
  o.rows("part_tables.bodies", t.bodies, [&](const FightBodyRow& b) {
    o.field("body_class", b.body_class);
    o.curve("weight", b.weight);
  });
  o.rows("part_tables.legs", t.legs, [&](const FightLegRow& l) {
    o.field("geometry", l.geometry);
    o.curve("speed", l.speed);
    o.curve("jump", l.jump);
    o.curve("turn_deg", l.turn_deg);
    o.curve("weight", l.weight);
    o.curve("capacity", l.capacity);
    o.curve("landing", l.landing);
    o.curve("knockback_resist", l.knockback_resist);
    o.curve("dodge_ground", l.dodge_ground);
    o.curve("dodge_air", l.dodge_air);
    o.field("slide_decay", l.slide_decay);
  });
  // The table holds pointers, so the lists aren't copied, and its order is the order in the text.
  const std::pair<const char*, const std::vector<LevelCurve>*> weights[] = {
      {"part_tables.arm_weights", &t.arm_weights},
      {"part_tables.back_weights", &t.back_weights},
      {"part_tables.chip_weights", &t.chip_weights}};
  for (const auto& [name, list] : weights) o.rows(name, *list, [&](const LevelCurve& c) { o.curve("curve", c); });
  o.ints("part_tables.option_weights", t.option_weights);
  o.rows("part_tables.presets", t.presets, [&](const BuildParts& b) {
    // Presets are bare numbers told apart by position: body, leg and chip, each followed by its
    // tune, then four weapon/tune pairs, color, sticker and the options. Inserting a value here
    // shifts all those after it.
    for (int32_t v : {b.body, b.body_tune, b.leg, b.leg_tune, b.chip, b.chip_tune}) o.value(v);
    for (int k = 0; k < 4; ++k) o.add(" %d/%d", b.weapon[k], b.weapon_tune[k]);
    o.value(b.color);
    o.value(b.sticker);
    for (int32_t v : b.option) o.value(v);
  });
}

// Shared by the arm and back tables. It opens and closes its own line, so it takes the full
// element path and can't be used as the callback of rows.
void dump_weapon_row(Out& o, const std::string& path, const WeaponRow& w) {
  o.start(path);
  o.field("geometry", w.geometry);
  o.curve("weight", w.weight);
  o.field("behavior", w.behavior);
  o.field("delivery", w.delivery);
  o.field("lock_rule", w.lock_rule);
  o.field("impact", w.impact);
  o.field("impact_alt", w.impact_alt);
  o.field("impact_fx", w.impact_fx);
  o.field("muzzle_fx", w.muzzle_fx);
  o.field("shot_model", w.shot_model);
  o.field("elevation_deg", w.elevation_deg);
  o.field("refire_frames", w.refire_frames);
  o.field("shot_life", w.shot_life);
  o.field("shot_speed", w.shot_speed);
  o.field("beam_length", w.beam_length);
  o.field("beam_rate", w.beam_rate);
  o.field("spread_deg", w.spread_deg);
  o.field("turn_min_deg", w.turn_min_deg);
  o.curve("turn_deg", w.turn_deg);
  o.field("shots_min", w.shots_min);
  o.curve("shots", w.shots);
  o.field("damage_min", w.damage_min);
  o.curve("damage", w.damage);
  o.curve("blast_radius_end", w.blast_radius_end);
  o.field("blast_radius_start", w.blast_radius_start);
  o.curve("impact_frames", w.impact_frames);
  o.curve("impact_damage", w.impact_damage);
  o.field("resource_min", w.resource_min);
  o.curve("resource", w.resource);
  o.curve("recharge_frames", w.recharge_frames);
  o.curve("stagger", w.stagger);
  o.curve("knockback", w.knockback);
  o.curve("break_chance", w.break_chance);
  o.end();
}

void dump_weapon_tables(Out& o, const WeaponTables& t) {
  o.count("weapon_tables.arm", t.arm.size());
  // Looped by hand because dump_weapon_row writes the whole line; together with the count above,
  // the result has the same layout as rows gives.
  for (size_t i = 0; i < t.arm.size(); ++i) dump_weapon_row(o, at("weapon_tables.arm", i), t.arm[i]);
  o.count("weapon_tables.back", t.back.size());
  for (size_t i = 0; i < t.back.size(); ++i) dump_weapon_row(o, at("weapon_tables.back", i), t.back[i]);
  o.rows("weapon_tables.chips", t.chips, [&](const ChipRow& c) {
    o.field("lock_kind_a", c.lock_kind_a);
    o.curve("lock_range_a", c.lock_range_a);
    o.field("lock_rate", c.lock_rate);
    o.field("lock_kind_b", c.lock_kind_b);
    o.curve("lock_range_b", c.lock_range_b);
    o.field("lock_time", c.lock_time);
    o.curve("lock_hit", c.lock_hit);
    o.curve("crit_chance", c.crit_chance);
    o.curve("shield_chance", c.shield_chance);
    o.curve("break_resist", c.break_resist);
  });
  o.rows("weapon_tables.options", t.options, [&](const OptionRow& p) {
    o.field("durability", p.durability);
    o.field("crit_chance", p.crit_chance);
    o.field("break_resist", p.break_resist);
    o.field("laser_reduction", p.laser_reduction);
    o.field("camo_frames", p.camo_frames);
    o.field("camo_recharge", p.camo_recharge);
  });
  const std::pair<const char*, const std::vector<LevelCurve>*> curves[] = {
      {"weapon_tables.body_durability", &t.body_durability}, {"weapon_tables.leg_durability", &t.leg_durability}};
  for (const auto& [name, list] : curves) o.rows(name, *list, [&](const LevelCurve& c) { o.curve("curve", c); });
}

void dump_ai(Out& o, const AiTables& ai) {
  // A two-dimensional table is written as one run, row after row, starting at its first element.
  // The length comes from sizeof, so it follows a change of the table's dimensions, but the
  // divisor relies on the elements being int32_t. In a table four wide, row 2 column 1 would be
  // value 9.
  o.ints("ai.transition_normal", &ai.transition_normal[0][0], sizeof ai.transition_normal / sizeof(int32_t));
  o.ints("ai.transition_alternate", &ai.transition_alternate[0][0], sizeof ai.transition_alternate / sizeof(int32_t));
  o.ints("ai.selection_profiles", &ai.selection_profiles[0][0], sizeof ai.selection_profiles / sizeof(int32_t));
  o.ints("ai.stat_bands", &ai.stat_bands[0][0], sizeof ai.stat_bands / sizeof(int32_t));
  o.ints("ai.result_map", ai.result_map, 5);
  o.ints("ai.level_timing", &ai.level_timing[0][0], sizeof ai.level_timing / sizeof(int32_t));
  o.ints("ai.search_move_weights", ai.search_move_weights);
  const std::pair<const char*, const std::vector<WeaponBehaviour>*> behaviours[] = {
      {"ai.arm_weapons", &ai.arm_weapons}, {"ai.back_weapons", &ai.back_weapons}};
  for (const auto& [name, list] : behaviours)
    o.rows(name, *list, [&](const WeaponBehaviour& w) {
      o.field("behavior", w.behavior);
      o.field("lock_rule", w.lock_rule);
    });
  o.rows("ai.opponents", ai.opponents, [&](const AiOpponentEntry& e) {
    o.field("pilot", e.pilot);
    o.field("loadout", e.loadout);
    o.field("ai_profile", e.ai_profile);
    o.field("level", e.level);
  });
  o.ints("ai.pilot_teams", ai.pilot_teams);
  o.count("ai.routes", ai.routes.size());
  for (size_t i = 0; i < ai.routes.size(); ++i) {
    const RouteNode& n = ai.routes[i];
    const std::string path = at("ai.routes", i);
    // The node's own fields are closed off first, since its links and points follow as separate
    // lines under the same path.
    o.start(path);
    o.field("id", n.id);
    o.field("kind", n.kind);
    o.field("segments", n.segments);
    o.end();
    o.ints(path + ".links", n.links);
    o.rows(path + ".points", n.points, [&](const FixedVec3& p) { o.vec("p", p); });
  }
}

// Serves both the full triangle list and the floor list, so the two have identical fields and can
// be set side by side.
void dump_triangles(Out& o, const std::string& name, const std::vector<FixedTriangle>& list) {
  o.rows(name, list, [&](const FixedTriangle& t) {
    o.vec("a", t.v[0]);
    o.vec("b", t.v[1]);
    o.vec("c", t.v[2]);
    o.vec("normal", t.normal);
    o.field("type", t.type);
  });
}

void dump_collision(Out& o, const BattleCollision& c) {
  o.start("collision");
  o.vec("cell_size", c.cell_size);
  o.vec("centre", c.centre);
  o.field("loaded", c.loaded);
  o.end();
  dump_triangles(o, "collision.triangles", c.triangles);
  dump_triangles(o, "collision.floor_triangles", c.floor_triangles);
  o.ints("collision.cells", c.cells);
  o.ints("collision.refs", c.refs);
  o.ints("collision.floor_cells", c.floor_cells);
  o.ints("collision.floor_refs", c.floor_refs);
  // The length is written out by hand, as with the other arrays passed with a literal count; it
  // has to change together with the declaration, or the dump leaves elements out or reads beyond
  // them.
  o.ints("collision.surface_bits", c.surface_bits, 11);
}

// Taking the array by reference with its bound makes the compiler reject an array of another
// length, so the loop can rely on kLegClassCount.
void dump_leg_classes(Out& o, const LegClassAssets (&classes)[kLegClassCount]) {
  for (int i = 0; i < kLegClassCount; ++i) {
    const LegClassAssets& c = classes[i];
    const std::string path = at("leg_classes", static_cast<size_t>(i));
    o.start(path);
    o.field("radius", c.radius);
    o.field("walk", c.walk);
    o.field("run", c.run);
    o.field("motions_loaded", c.motions_loaded);
    o.end();
    for (int s = 0; s < kLegMotionSlots; ++s) {
      // timing and slots are parallel arrays: the same index s describes one motion slot in both.
      // Their scalars are merged into one line under the .slots path, and the slot's two curves
      // follow.
      const LegMotionTiming& t = c.timing[s];
      const LegMotionSlot& m = c.slots[s];
      const std::string slot = at(path + ".slots", static_cast<size_t>(s));
      o.start(slot);
      o.field("track", t.track);
      o.field("phase_a", t.phase_a);
      o.field("phase_b", t.phase_b);
      o.field("phase_end", t.phase_end);
      o.field("loaded", m.loaded);
      o.end();
      o.fixed_curve(slot + ".translate_x", m.translate_x);
      o.fixed_curve(slot + ".translate_z", m.translate_z);
    }
    for (int k = 0; k < kLegAttachments; ++k) {
      const LegAttachment& a = c.attachments[k];
      o.start(at(path + ".attachments", static_cast<size_t>(k)));
      o.vec("a", a.a);
      o.field("selector", a.selector);
      o.vec("b", a.b);
      o.end();
    }
  }
}

// The scene arrays have compile-time lengths, so unlike the vectors they get no size line, except
// where ints writes one.
void dump_scenes(Out& o, const BattleSceneCameras& s, const SceneEnding& e) {
  o.ints("scene_cameras.durations", s.durations, kSceneCount);
  for (int i = 0; i < kSceneCount; ++i) {
    const BattleSceneCamera& c = s.entries[i];
    const std::string path = at("scene_cameras.entries", static_cast<size_t>(i));
    o.start(path);
    o.field("present", c.present);
    o.field("has_rotate", c.has_rotate);
    o.end();
    o.fixed_curve(path + ".translate_x", c.translate_x);
    o.fixed_curve(path + ".translate_y", c.translate_y);
    o.fixed_curve(path + ".translate_z", c.translate_z);
    o.fixed_curve(path + ".rotate_y", c.rotate_y);
  }
  o.start("scene_ending");
  o.field("loaded", e.loaded);
  o.field("beep_count", e.beep_count);
  o.end();
  for (int i = 0; i < kEndingShots; ++i) {
    const EndingShot& h = e.shots[i];
    o.start(at("scene_ending.shots", static_cast<size_t>(i)));
    o.field("length", h.length);
    o.field("fade_in", h.fade_in);
    o.field("fade_out_at", h.fade_out_at);
    o.field("capture", h.capture);
    o.field("route", h.route);
    o.field("script", h.script);
    o.field("script_at", h.script_at);
    // The seven paper values are unnamed in the text; their order in this list is what identifies
    // them.
    for (int32_t v : {h.paper_a, h.paper_b, h.paper_c, h.paper_fa, h.paper_fb, h.paper_fc, h.paper_fd}) o.value(v);
    o.end();
  }
  o.ints("scene_ending.beeps", e.beeps, kEndingBeeps);
}

// Walks clips, then the tracks of each clip, then three axes, extending the path at each level,
// for example builds[0].leg_motions.clips[2][1].rotate[0]. Each clip reports its own number of
// tracks, so an empty clip is still visible.
void dump_motion_set(Out& o, const std::string& path, const BuildMotionSet& m) {
  o.ints(path + ".slot_clips", m.slot_clips);
  o.count(path + ".clips", m.clips.size());
  for (size_t c = 0; c < m.clips.size(); ++c) {
    const std::string clip = at(path + ".clips", c);
    o.count(clip, m.clips[c].size());
    for (size_t t = 0; t < m.clips[c].size(); ++t) {
      const BuildMotionTrack& track = m.clips[c][t];
      const std::string tp = at(clip, t);
      o.start(tp);
      o.field("flags", track.flags);
      o.end();
      // For each axis the rotate curve, the translate curve and the step times stay together,
      // rather than all rotations coming first.
      for (int a = 0; a < 3; ++a) {
        o.fixed_curve(at(tp + ".rotate", a), track.rotate[a]);
        o.fixed_curve(at(tp + ".translate", a), track.translate[a]);
        o.ints(at(tp + ".step_times", a), track.step_times[a]);
      }
    }
  }
}

// Writes the graph nodes, then for each build its scalars, four motion sets, and the mounts,
// muzzles and block of each of its four weapon slots.
void dump_builds(Out& o, const BattleData& d) {
  o.rows("graph_nodes", d.graph_nodes, [&](const BuildGraphNode& n) {
    o.field("type", n.type);
    o.field("flags", n.flags);
    o.field("track", n.track);
    o.vec("translate", n.translate);
    for (Angle a : n.rotate) o.value(a);
    o.field("bend_sign", n.bend_sign);
    o.field("matrix", n.matrix);
    o.field("spheres", n.spheres);
    for (int32_t c : n.children) o.value(c);
  });
  o.count("builds", d.builds.size());
  for (size_t i = 0; i < d.builds.size(); ++i) {
    const FighterBuild& b = d.builds[i];
    const std::string path = at("builds", i);
    o.start(path);
    o.field("build_id", b.build_id);
    o.field("body_class", b.body_class);
    o.field("leg_class", b.leg_class);
    // The field name repeats four times on the line; the slot is known only by position, first to
    // fourth.
    for (int s = 0; s < 4; ++s) o.field("weapon_class", b.weapon_class[s]);
    for (int s = 0; s < 4; ++s) o.field("weapon_fitted", b.weapon_fitted[s]);
    o.field("leg_graph", b.leg_graph);
    o.field("arm_a_graph", b.arm_a_graph);
    o.field("arm_b_graph", b.arm_b_graph);
    o.end();
    dump_motion_set(o, path + ".leg_motions", b.leg_motions);
    dump_motion_set(o, path + ".arm_a_motions", b.arm_a_motions);
    dump_motion_set(o, path + ".arm_b_motions", b.arm_b_motions);
    dump_motion_set(o, path + ".body_motions", b.body_motions);
    for (int s = 0; s < 4; ++s) {
      // Mounts are a separate list for each slot, so each slot gets its own size line, such as
      // builds[0].mounts[3].size 0 when it has none.
      o.rows(at(path + ".mounts", s), b.mounts[s], [&](const MountPoint& m) {
        o.field("id", m.id);
        o.vec("position", m.position);
        for (Angle a : m.rotation) o.value(a);
        o.field("node", m.node);
      });
      o.rows(at(path + ".muzzles", s), b.muzzles[s], [&](const AttachPoint& m) {
        o.vec("position", m.position);
        o.field("node", m.node);
      });
      const BuildWeaponBlock& w = b.blocks[s];
      const std::string bp = at(path + ".blocks", s);
      o.start(bp);
      o.field("has_clip", w.has_clip);
      o.field("clip_last_frame", w.clip_last_frame);
      o.field("has_frames", w.has_frames);
      o.field("frame_start", w.frame_start);
      o.field("frame_end", w.frame_end);
      o.end();
      for (int k = 0; k < 4; ++k) {
        o.rows(at(bp + ".attach", k), w.attach[k], [&](const AttachPoint& m) {
          o.vec("position", m.position);
          o.field("node", m.node);
        });
      }
      // Block tracks resemble the tracks of a motion set but name a joint and have no step times,
      // which is why dump_motion_set isn't reused here.
      o.count(bp + ".tracks", w.tracks.size());
      for (size_t t = 0; t < w.tracks.size(); ++t) {
        const BlockTrack& track = w.tracks[t];
        const std::string tp = at(bp + ".tracks", t);
        o.start(tp);
        o.field("joint", track.joint);
        o.field("flags", track.flags);
        o.end();
        for (int a = 0; a < 3; ++a) {
          o.fixed_curve(at(tp + ".rotate", a), track.rotate[a]);
          o.fixed_curve(at(tp + ".translate", a), track.translate[a]);
        }
      }
    }
  }
}

}  // namespace

// The order of these calls is the order of the sections in the text. Moving one changes the output
// even when the data is the same, so texts made before and after such a move no longer match.
std::string battle_data_dump(const BattleData& d) {
  Out o;
  dump_part_tables(o, d.part_tables);
  dump_weapon_tables(o, d.weapon_tables);
  dump_ai(o, d.ai);
  dump_collision(o, d.collision);
  o.rows("entry_points", d.entry_points, [&](const EntryPoint& p) {
    // An entry point keeps its coordinates as separate members; they are gathered into a temporary
    // vector so that the position prints like the others.
    o.vec("pos", {p.x, p.y, p.z});
    o.field("heading", p.heading);
  });
  dump_leg_classes(o, d.leg_classes);
  o.count("motion_marks", d.motion_marks.size());
  for (size_t i = 0; i < d.motion_marks.size(); ++i) o.ints(at("motion_marks", i), d.motion_marks[i].marks);
  dump_builds(o, d);
  dump_scenes(o, d.scene_cameras, d.scene_ending);
  o.ints("bark_lengths", d.bark_lengths, 3);
  o.start("rail_points");
  o.field("mode", d.rail_points.mode);
  o.end();
  o.rows("rail_points.points", d.rail_points.points, [&](const FixedVec3& p) { o.vec("p", p); });
  // The two-dimensional zones are flattened from the first element; 10 counts single integers, not
  // rows.
  o.ints("rail_points.zones", &d.rail_points.zones[0][0], 10);
  o.ints("bark_ids", d.bark_ids);
  return o.text;
}

// Builds its text the same way as battle_data_dump but from its own Out, so the two dumps are
// independent. Fixed arrays go out with literal counts, vectors with their actual size.
std::string stage_props_dump(const StageProps& p) {
  Out o;
  o.ints("prop_scores", p.prop_scores, 9);
  o.ints("prop_asset_sets", p.prop_asset_sets, 8);
  o.ints("craft_asset_sets", p.craft_asset_sets, 2);
  o.ints("sky_asset_sets", p.sky_asset_sets, 2);
  for (size_t s = 0; s < 8; ++s) {
    const SelectorProps& sel = p.selectors[s];
    const std::string path = at("selectors", s);
    o.count(path + ".placements", sel.placements.size());
    for (size_t i = 0; i < sel.placements.size(); ++i) {
      const PropPlacement& q = sel.placements[i];
      o.start(at(path + ".placements", i));
      o.field("model", q.model);
      o.field("alt", q.alt);
      o.vec("pos", q.pos);
      // Rotations print as unsigned, while the cell on the next line is signed and can show
      // negative numbers.
      o.add(" rot=(%u %u %u)", q.rot[0], q.rot[1], q.rot[2]);
      o.add(" cell=(%d %d %d)", q.cell[0], q.cell[1], q.cell[2]);
      o.field("shape", q.shape);
      o.field("gate", q.gate);
      o.end();
    }
    o.ints(path + ".types", sel.types);
    o.count(path + ".shapes", sel.shapes.size());
    // Each shape's two-dimensional tri array is written as one line of 36 points, in storage
    // order.
    for (size_t i = 0; i < sel.shapes.size(); ++i) o.vecs(at(path + ".shapes", i), &sel.shapes[i].tri[0][0], 36);
  }
  o.count("routes", p.routes.size());
  for (size_t r = 0; r < p.routes.size(); ++r) {
    o.count(at("routes", r), p.routes[r].size());
    // Each element of a route is one line of four points, headed by route and element index, as in
    // routes[2][0].
    for (size_t i = 0; i < p.routes[r].size(); ++i) o.vecs(at(at("routes", r), i), p.routes[r][i].p, 4);
  }
  for (size_t i = 0; i < 31; ++i) {
    const RouteChoice& c = p.route_choices[i];
    o.start(at("route_choices", i));
    o.field("route", c.route);
    o.field("count", c.count);
    o.field("ingress", c.ingress);
    o.field("release_start", c.release_start);
    o.field("release_end", c.release_end);
    o.field("height", c.height);
    o.end();
  }
  o.ints("route_counts", p.route_counts, 8);
  o.ints("ending_speeds", p.ending_speeds, 7);
  o.ints("sky_routes", p.sky_routes, 8);
  o.ints("sky_route_counts", p.sky_route_counts, 8);
  o.ints("craft_body_models", p.craft_body_models, 2);
  o.ints("craft_wreck_models", p.craft_wreck_models, 2);
  o.ints("craft_rotor_models", p.craft_rotor_models, 2);
  o.ints("craft_hatch_a_models", p.craft_hatch_a_models, 2);
  o.ints("craft_hatch_b_models", p.craft_hatch_b_models, 2);
  o.ints("crate_models", p.crate_models, 20);
  o.ints("sky_screen_textures", p.sky_screen_textures, 6);
  // The pointers are to rows of three floats, so rows[i][k] below still indexes point and axis,
  // and both tables can share one loop.
  const std::pair<const char*, const float(*)[3]> points[] = {{"ambience_points", p.ambience_points},
                                                              {"moon_points", p.moon_points}};
  for (const auto& [name, rows] : points)
    for (size_t i = 0; i < 4; ++i) {
      o.start(at(name, i));
      // These coordinates are floats, not fixed-point integers, so they need the exact hexadecimal
      // form.
      for (int k = 0; k < 3; ++k) o.hex_float(rows[i][k]);
      o.end();
    }
  o.ints("moon_textures", p.moon_textures, 30);
  o.count("pickup_weights", p.pickup_weights.size());
  // One ints block per row: a size line, then all ten weights on a single line, since ten fits
  // within sixteen.
  for (size_t i = 0; i < p.pickup_weights.size(); ++i) o.ints(at("pickup_weights", i), p.pickup_weights[i].w, 10);
  o.count("day_rows", p.day_rows.size());
  for (size_t i = 0; i < p.day_rows.size(); ++i) o.ints(at("day_rows", i), p.day_rows[i].tournament, 4);
  return o.text;
}
