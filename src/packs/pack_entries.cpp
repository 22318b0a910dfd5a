// Serializers and typed readers of the entry kinds 2, 3, 4, 6, 7 and 8.
#include <string>

#include "src/packs/pack_file.h"
#include "src/packs/pack_payload.h"

namespace {

// Builds the error for an entry the lookup did not find. With id 12 it reads "pack <name> has no
// model set 12". Tables that exist once per pack pass with_id false and id -1, so no number is
// added.
std::string missing(const PackFile& pack, const char* what, int id, bool with_id) {
  std::string m = "pack " + pack.name + " has no " + what;
  if (with_id && id >= 0) m += " " + std::to_string(id);
  return m;
}

// The reader found the entry, but its cursor failed somewhere in the payload; the message names
// the pack and the kind of entry, not the place.
std::string short_payload(const PackFile& pack, const char* what) { return "pack " + pack.name + ": short " + what; }

void write_f32s(PayloadWriter& w, const float* v, int n) {
  for (int i = 0; i < n; ++i) w.f32(v[i]);
}

// Takes the n floats in one read of 4 * n bytes, so the destination must have room for all of
// them. It is the counterpart of write_f32s, which puts them out one at a time.
void read_f32s(PackCursor& c, float* v, int n) { c.read_fixed(v, 4 * static_cast<uint64_t>(n)); }

// ---- motion curves, shared by motion sets and weapon blocks ----

constexpr uint64_t CURVE_MIN = 13;

// A curve is a 4-byte kind, a 1-byte present flag and two counted lists. With both lists empty
// only their 4-byte counts remain, which gives CURVE_MIN: 4 + 1 + 4 + 4 = 13. A new field here has
// to go into read_curve and CURVE_MIN as well.
void write_curve(PayloadWriter& w, const MotionCurve& curve) {
  w.u32(curve.kind);
  w.u8(curve.present);
  w.list(curve.times);
  w.list(curve.values);
}

void read_curve(PackCursor& c, MotionCurve& curve) {
  curve.kind = c.read_u32();
  curve.present = c.read_u8();
  c.read_list(curve.times);
  c.read_list(curve.values);
}

// ---- model sets ----

constexpr uint64_t SECTION_MIN = 76 + 4;
// Smallest model: slot (4), centre (12) and the counts of vertices, indices, sections and nodes (4
// each), 32 bytes. It must not exceed what an empty model really takes, since read_records weighs
// the stored count against it.
constexpr uint64_t MODEL_MIN = 4 + 12 + 4 * 4;

// The fields go out without tags or padding, so only their order tells read_section what is what.
// The texture name is the one part of variable length; SECTION_MIN counts it as its bare 4-byte
// length.
void write_section(PayloadWriter& w, const ModelSection& s) {
  w.u32(s.flags);
  for (uint32_t v : s.layer) w.u32(v);
  for (int32_t v : s.tex) w.i32(v);
  w.i32(s.ambient);
  w.f32(s.power);
  w.i32(s.first_triangle);
  w.i32(s.triangle_count);
  w.string(s.texture);
  write_f32s(w, s.center, 3);
  write_f32s(w, s.half, 3);
}

void read_section(PackCursor& c, ModelSection& s) {
  s.flags = c.read_u32();
  // The whole array is filled in one read, matching the values write_section puts out singly. Its
  // size comes from the record, so resizing the array changes the pack format.
  c.read_fixed(s.layer, sizeof s.layer);
  c.read_fixed(s.tex, sizeof s.tex);
  s.ambient = c.read_i32();
  s.power = c.read_f32();
  s.first_triangle = c.read_i32();
  s.triangle_count = c.read_i32();
  c.read_string(s.texture);
  read_f32s(c, s.center, 3);
  read_f32s(c, s.half, 3);
}

// Reads one model in the order add_model_set writes it. The sections hold strings and so go
// through read_records one by one, while the vertex, index and node lists are read whole.
void read_model(PackCursor& c, SlotModel& m) {
  m.slot = c.read_i32();
  read_f32s(c, m.centre, 3);
  c.read_list(m.vertices);
  c.read_list(m.indices);
  uint32_t n = c.read_count(1);
  read_records(c, n, SECTION_MIN, m.sections, [&](ModelSection& s) { read_section(c, s); });
  c.read_list(m.nodes);
}

// ---- motion sets ----

constexpr uint64_t TRACK_MIN = 5 + 9 * CURVE_MIN;

// Writes the flags, the null byte and nine curves. An empty track therefore takes 5 + 9 * 13 = 122
// bytes, which is TRACK_MIN. The curves are written even when t.null is set, so the reader needs
// no special case.
void write_track(PayloadWriter& w, const MotionTrack& t) {
  w.u32(t.flags);
  w.u8(t.null);
  // Axis outer, group inner: the file's order, not the record's.
  for (int a = 0; a < 3; ++a) {
    write_curve(w, t.rotate[a]);
    write_curve(w, t.translate[a]);
    write_curve(w, t.steps[a]);
  }
}

// Must keep write_track's nesting: x rotate, x translate, x steps, then the same for the next
// axis. The streaming read_motion_set repeats this order by hand and has to change along with it.
void read_track(PackCursor& c, MotionTrack& t) {
  t.flags = c.read_u32();
  t.null = c.read_u8();
  for (int a = 0; a < 3; ++a) {
    read_curve(c, t.rotate[a]);
    read_curve(c, t.translate[a]);
    read_curve(c, t.steps[a]);
  }
}

// ---- fighter table ----

// The payload's order of the twenty-three int lists: the class lists come
// before the block lists, unlike the record.
std::vector<int32_t> FighterTable::*const FIGHTER_INT_LISTS[23] = {
    &FighterTable::body_models,   &FighterTable::body_sticker_models, &FighterTable::leg_models,
    &FighterTable::arm_a_models,  &FighterTable::arm_b_models,        &FighterTable::back_a_models,
    &FighterTable::back_b_models, &FighterTable::leg_motions,         &FighterTable::body_motions,
    &FighterTable::arm_a_motions, &FighterTable::arm_b_motions,       &FighterTable::arm_motion_class,
    &FighterTable::leg_graphs,    &FighterTable::arm_a_graphs,        &FighterTable::arm_b_graphs,
    &FighterTable::body_classes,  &FighterTable::leg_classes,         &FighterTable::arm_classes,
    &FighterTable::back_classes,  &FighterTable::arm_a_blocks,        &FighterTable::arm_b_blocks,
    &FighterTable::back_a_blocks, &FighterTable::back_b_blocks,
};

// Body, leg, the weapons, colour and sticker as plain integers, plus the 4-byte length of an empty
// name.
constexpr uint64_t BUILD_MIN = 36;
// The asset id and the count of an empty point list.
constexpr uint64_t MUZZLE_SET_MIN = 8;
// Channel number and flags, then rotate and translate curves for three axes: 8 + 6 * 13 = 86
// bytes.
constexpr uint64_t CHANNEL_MIN = 8 + 6 * CURVE_MIN;
// Asset id (4), the counts of the streams (16), the frame and clip fields with their two flag
// bytes (1 + 4 + 4 + 1 + 4 = 14) and the channel count (4): 38 bytes.
constexpr uint64_t BLOCK_MIN = 4 + 16 + 14 + 4;
// Eight 4-byte fields and six floats make 56 bytes; the last 4 are the count of an empty child
// list.
constexpr uint64_t GRAPH_NODE_MIN = 56 + 4;

void write_channel(PayloadWriter& w, const BlockChannel& ch) {
  w.i32(ch.channel);
  w.u32(ch.flags);
  for (int a = 0; a < 3; ++a) {
    write_curve(w, ch.rotate[a]);
    write_curve(w, ch.translate[a]);
  }
}

void read_channel(PackCursor& c, BlockChannel& ch) {
  ch.channel = c.read_i32();
  ch.flags = c.read_u32();
  for (int a = 0; a < 3; ++a) {
    read_curve(c, ch.rotate[a]);
    read_curve(c, ch.translate[a]);
  }
}

// The frame range and the clip are written whether or not has_frames and has_clip are set, which
// keeps this part of the block at a fixed 14 bytes. The number of streams is not stored, as both
// sides loop over the record's own array.
void write_block(PayloadWriter& w, const WeaponBlock& b) {
  w.i32(b.asset);
  for (const auto& s : b.streams) w.list(s);
  w.u8(b.has_frames);
  w.i32(b.frames_open);
  w.i32(b.frames_close);
  w.u8(b.has_clip);
  w.i32(b.clip);
  w.count(b.channels.size());
  for (const BlockChannel& ch : b.channels) write_channel(w, ch);
}

void read_block(PackCursor& c, WeaponBlock& b) {
  b.asset = c.read_i32();
  for (auto& s : b.streams) c.read_list(s);
  b.has_frames = c.read_u8();
  b.frames_open = c.read_i32();
  b.frames_close = c.read_i32();
  b.has_clip = c.read_u8();
  b.clip = c.read_i32();
  // The count is read first and then handed to read_records with the smallest channel size, so
  // that a damaged count is held against the bytes the payload has left.
  uint32_t n = c.read_count(1);
  read_records(c, n, CHANNEL_MIN, b.channels, [&](BlockChannel& ch) { read_channel(c, ch); });
}

}  // namespace

// Gives the row's file field. An unknown id yields an empty string, which a caller can't tell from
// a row whose file is empty.
std::string AssetManifest::row_text(int32_t id) const {
  auto it = find(id);
  return it == end() ? std::string() : it->second.file;
}

// ---- serializers ----

void PackBuilder::add_model_set(uint32_t kind, int32_t id, std::string_view name, const ModelSet& set) {
  // The payload is built whole in memory and then moved into the entry, so nothing reaches the
  // disk until PackBuilder::write. The caller chooses kind and id, and read_model_set finds the
  // entry only under PACK_MODEL_SET and that same id.
  PayloadWriter w;
  w.i32(set.asset);
  w.i32(set.first_slot);
  w.count(set.models.size());
  for (const SlotModel& m : set.models) {
    w.i32(m.slot);
    write_f32s(w, m.centre, 3);
    w.list(m.vertices);
    w.list(m.indices);
    w.count(m.sections.size());
    for (const ModelSection& s : m.sections) write_section(w, s);
    w.list(m.nodes);
  }
  add_entry(kind, id, name, std::move(w.bytes));
}

void PackBuilder::add_motion_set(uint32_t kind, int32_t id, std::string_view name, const MotionSet& set) {
  PayloadWriter w;
  w.i32(set.asset);
  w.list(set.slot_clips);
  w.count(set.clips.size());
  // Two levels of counts: clips in the set, then tracks in each clip. An empty clip still writes
  // its 4-byte count, so the clip indices used elsewhere keep their places.
  for (const auto& clip : set.clips) {
    w.count(clip.size());
    for (const MotionTrack& t : clip) write_track(w, t);
  }
  add_entry(kind, id, name, std::move(w.bytes));
}

void PackBuilder::add_collision_grid(uint32_t kind, int32_t id, std::string_view name, const CollisionGrid& g) {
  PayloadWriter w;
  w.i32(g.asset);
  // The dimensions carry no count of their own; read_collision_grid takes them back as one block
  // of the array's size. The six lists after them do carry counts and must stay in this order.
  for (int32_t v : g.dims) w.i32(v);
  write_f32s(w, g.cell, 3);
  write_f32s(w, g.centre_original, 3);
  w.list(g.triangles);
  w.list(g.cells);
  w.list(g.refs);
  w.list(g.floor_triangles);
  w.list(g.floor_cells);
  w.list(g.floor_refs);
  for (uint32_t v : g.surface_bits) w.u32(v);
  add_entry(kind, id, name, std::move(w.bytes));
}

void PackBuilder::add_manifest(uint32_t kind, int32_t id, std::string_view name, const AssetManifest& manifest) {
  PayloadWriter w;
  w.count(manifest.size());
  // Rows go out in the map's own order, each led by its asset id, because the id is the map key
  // and not part of the row.
  for (const auto& [asset, row] : manifest) {
    w.i32(asset);
    w.string(row.kind);
    w.string(row.file);
    w.string(row.pack);
    w.i32(row.slot_a);
    w.i32(row.slot_b);
    w.i32(row.texture_set);
  }
  add_entry(kind, id, name, std::move(w.bytes));
}

void PackBuilder::add_stage_table(uint32_t kind, int32_t id, std::string_view name, const StageTable& table) {
  PayloadWriter w;
  w.f32(table.lod_mid);
  w.f32(table.lod_far);
  // No row count is stored: writer and reader both walk the table's own array. Changing the number
  // of stages changes the format.
  for (const StageRow& row : table.stages) {
    w.string(row.name);
    w.i32(row.model_set);
    w.i32(row.collision);
    w.list(row.entry_points);
    w.list(row.objects);
  }
  add_entry(kind, id, name, std::move(w.bytes));
}

void PackBuilder::add_fighter_table(uint32_t kind, int32_t id, std::string_view name, const FighterTable& t) {
  PayloadWriter w;
  // Writer and reader share FIGHTER_INT_LISTS, so the two cannot drift apart. The lists have no
  // tags, though, so reordering the array makes packs written earlier read back into the wrong
  // members.
  for (auto member : FIGHTER_INT_LISTS) w.list(t.*member);
  w.count(t.part_paints.size());
  for (const auto& row : t.part_paints) w.list(row);
  w.count(t.builds.size());
  for (const FighterBuildRow& b : t.builds) {
    w.i32(b.body);
    w.i32(b.leg);
    for (int32_t v : b.weapons) w.i32(v);
    w.i32(b.colour);
    w.i32(b.sticker);
    w.string(b.name);
  }
  w.list(t.leg_attachments);
  w.count(t.weapon_muzzles.size());
  for (const WeaponMuzzleSet& m : t.weapon_muzzles) {
    w.i32(m.asset);
    w.list(m.points);
  }
  w.count(t.weapon_blocks.size());
  for (const WeaponBlock& b : t.weapon_blocks) write_block(w, b);
  w.count(t.graph_nodes.size());
  for (const GraphNode& n : t.graph_nodes) {
    w.u32(n.node);
    w.i32(n.type);
    w.u32(n.flags);
    w.i32(n.track);
    write_f32s(w, n.translate, 3);
    write_f32s(w, n.rotate, 3);
    w.i32(n.matrix);
    w.i32(n.spheres);
    w.i32(n.remap);
    w.i32(n.f34);
    w.list(n.children);
  }
  add_entry(kind, id, name, std::move(w.bytes));
}

// ---- typed readers ----

bool PackFile::read_model_set(int id, ModelSet& set, std::string& error) const {
  // The lookup comes before the reset: when the entry is missing, the caller's set is left as it
  // was.
  const PackEntry* e = find_pack_entry(*this, PACK_MODEL_SET, id);
  if (!e) {
    error = missing(*this, "model set", id, true);
    return false;
  }
  // Clears what an earlier read left behind. If the payload then turns out short, the set holds
  // whatever was read so far, so its contents count only when the call returns true.
  set = ModelSet{};
  PackCursor c(*this, *e);
  set.asset = c.read_i32();
  set.first_slot = c.read_i32();
  uint32_t n = c.read_count(1);
  read_records(c, n, MODEL_MIN, set.models, [&](SlotModel& m) { read_model(c, m); });
  // The cursor keeps its failure, so one test after the last read covers all the reads above.
  // Bytes left over at the end of the payload are not an error.
  if (!c.ok) {
    error = short_payload(*this, "model set");
    return false;
  }
  return true;
}

bool PackFile::read_motion_set(int id, MotionSet& set, std::string& error) const {
  const PackEntry* e = find_pack_entry(*this, PACK_MOTION_SET, id);
  if (!e) {
    error = missing(*this, "motion set", id, true);
    return false;
  }
  set = MotionSet{};
  PackCursor c(*this, *e);
  set.asset = c.read_i32();
  c.read_list(set.slot_clips);
  uint32_t clips = c.read_count(1);
  // A clip is itself a counted list of tracks, so its smallest size is the 4 bytes of a zero
  // count. The inner read_records uses the same cursor, and a failure inside a track also shows in
  // c.ok out here.
  read_records(c, clips, 4, set.clips, [&](std::vector<MotionTrack>& clip) {
    uint32_t tracks = c.read_count(1);
    read_records(c, tracks, TRACK_MIN, clip, [&](MotionTrack& t) { read_track(c, t); });
  });
  if (!c.ok) {
    error = short_payload(*this, "motion set");
    return false;
  }
  return true;
}

// Streams the same payload into a sink without building a MotionSet. The sink is called in file
// order: begin, then for each clip its clip call, and for each track its track call followed by
// nine pairs of curve and values. On a short payload the sink has already received part of the
// data when false is returned.
bool PackFile::read_motion_set(int id, MotionSetSink& sink, std::string& error) const {
  const PackEntry* e = find_pack_entry(*this, PACK_MOTION_SET, id);
  if (!e) {
    error = missing(*this, "motion set", id, true);
    return false;
  }
  PackCursor c(*this, *e);
  c.read_i32();  // the asset id
  std::vector<int32_t> slot_clips;
  c.read_list(slot_clips);
  // Counts and the stop on a short payload as read_records has them.
  const auto likely = [&](uint32_t n, uint64_t min_size) {
    // Bounds the announced size by what the remaining bytes could hold, so a damaged count can't
    // ask the sink for a huge reserve. With 244 bytes left and 122 per track, a count of 1000
    // becomes 244 / 122 + 1 = 3. The extra one leaves room for a record that is cut off.
    const uint64_t most = c.left() / min_size + 1;
    return static_cast<uint32_t>(n < most ? n : most);
  };
  const uint32_t clips = c.read_count(1);
  sink.begin(std::move(slot_clips), likely(clips, 4));
  // One buffer serves all the curves, so its memory is reused; the sink has to take what it needs
  // from it during the values call.
  std::vector<float> values;
  // Stops once the cursor has failed and stands at its end. A cursor at its end that has not
  // failed goes round once more, and that read is what marks the payload as short.
  for (uint32_t k = 0; k < clips && (c.ok || !c.at_end()); ++k) {
    const uint32_t tracks = c.read_count(1);
    sink.clip(likely(tracks, TRACK_MIN));
    for (uint32_t i = 0; i < tracks && (c.ok || !c.at_end()); ++i) {
      const uint32_t flags = c.read_u32();
      // The flags are read in a statement of their own: C++ does not fix the order in which
      // arguments are evaluated, so two reads in one call could swap their bytes.
      sink.track(flags, c.read_u8());
      for (int a = 0; a < 3; ++a) {
        for (int g = 0; g < 3; ++g) {
          const uint32_t kind = c.read_u32();
          const uint8_t present = c.read_u8();
          // The sink hands back the list that receives the times, so they land in its storage
          // directly. Here g is the curve group (0 rotate, 1 translate, 2 steps) and a the axis,
          // with the axis outermost as in write_track.
          c.read_list(sink.curve(g, a, kind, present));
          c.read_list(values);
          sink.values(g, a, values);
        }
      }
    }
  }
  if (!c.ok) {
    error = short_payload(*this, "motion set");
    return false;
  }
  return true;
}

bool PackFile::read_collision_grid(int id, CollisionGrid& g, std::string& error) const {
  const PackEntry* e = find_pack_entry(*this, PACK_COLLISION_GRID, id);
  if (!e) {
    error = missing(*this, "collision grid", id, true);
    return false;
  }
  g = CollisionGrid{};
  PackCursor c(*this, *e);
  g.asset = c.read_i32();
  c.read_fixed(g.dims, sizeof g.dims);
  read_f32s(c, g.cell, 3);
  read_f32s(c, g.centre_original, 3);
  c.read_list(g.triangles);
  c.read_list(g.cells);
  c.read_list(g.refs);
  c.read_list(g.floor_triangles);
  c.read_list(g.floor_cells);
  c.read_list(g.floor_refs);
  c.read_fixed(g.surface_bits, sizeof g.surface_bits);
  if (!c.ok) {
    error = short_payload(*this, "collision grid");
    return false;
  }
  return true;
}

bool PackFile::read_stage_table(StageTable& table, std::string& error) const {
  // The table is looked up under id -1, so add_stage_table has to be called with that id for the
  // entry to be found. The fighter table and the manifest work the same way.
  const PackEntry* e = find_pack_entry(*this, PACK_STAGE_TABLE, -1);
  if (!e) {
    error = missing(*this, "stage table", -1, false);
    return false;
  }
  table = StageTable{};
  PackCursor c(*this, *e);
  table.lod_mid = c.read_f32();
  table.lod_far = c.read_f32();
  // Rows past a short read come back as zeros, not as their defaults.
  for (StageRow& row : table.stages) {
    c.read_string(row.name);
    row.model_set = c.read_i32();
    row.collision = c.read_i32();
    c.read_list(row.entry_points);
    c.read_list(row.objects);
  }
  if (!c.ok) {
    error = short_payload(*this, "stage table");
    return false;
  }
  return true;
}

bool PackFile::read_fighter_table(FighterTable& t, std::string& error) const {
  const PackEntry* e = find_pack_entry(*this, PACK_FIGHTER_TABLE, -1);
  if (!e) {
    error = missing(*this, "fighter table", -1, false);
    return false;
  }
  t = FighterTable{};
  PackCursor c(*this, *e);
  for (auto member : FIGHTER_INT_LISTS) c.read_list(t.*member);
  uint32_t n = c.read_count(1);
  // The paint rows are plain lists, so 4 bytes, an empty row's count, is the least each can take.
  read_records(c, n, 4, t.part_paints, [&](std::vector<int32_t>& row) { c.read_list(row); });
  n = c.read_count(1);
  read_records(c, n, BUILD_MIN, t.builds, [&](FighterBuildRow& b) {
    b.body = c.read_i32();
    b.leg = c.read_i32();
    c.read_fixed(b.weapons, sizeof b.weapons);
    b.colour = c.read_i32();
    b.sticker = c.read_i32();
    c.read_string(b.name);
  });
  c.read_list(t.leg_attachments);
  n = c.read_count(1);
  read_records(c, n, MUZZLE_SET_MIN, t.weapon_muzzles, [&](WeaponMuzzleSet& m) {
    m.asset = c.read_i32();
    c.read_list(m.points);
  });
  n = c.read_count(1);
  read_records(c, n, BLOCK_MIN, t.weapon_blocks, [&](WeaponBlock& b) { read_block(c, b); });
  n = c.read_count(1);
  read_records(c, n, GRAPH_NODE_MIN, t.graph_nodes, [&](GraphNode& g) {
    g.node = c.read_u32();
    g.type = c.read_i32();
    g.flags = c.read_u32();
    g.track = c.read_i32();
    read_f32s(c, g.translate, 3);
    read_f32s(c, g.rotate, 3);
    g.matrix = c.read_i32();
    g.spheres = c.read_i32();
    g.remap = c.read_i32();
    g.f34 = c.read_i32();
    c.read_list(g.children);
  });
  if (!c.ok) {
    error = short_payload(*this, "fighter table");
    return false;
  }
  return true;
}

bool PackFile::read_manifest(AssetManifest& manifest, std::string& error) const {
  const PackEntry* e = find_pack_entry(*this, PACK_MANIFEST, -1);
  if (!e) {
    error = missing(*this, "manifest", -1, false);
    return false;
  }
  manifest.clear();
  PackCursor c(*this, *e);
  uint32_t n = c.read_count(1);
  for (uint32_t i = 0; i < n; ++i) {
    // The same stop as in read_records, written out because the rows go into a map and not a
    // vector. Without it a damaged count could keep the loop running long after the data has
    // ended.
    if (!c.ok && c.at_end()) break;
    // The id read here picks the row, so if an id occurs twice the later row overwrites the
    // earlier one.
    AssetManifestRow& row = manifest[c.read_i32()];
    c.read_string(row.kind);
    c.read_string(row.file);
    c.read_string(row.pack);
    row.slot_a = c.read_i32();
    row.slot_b = c.read_i32();
    row.texture_set = c.read_i32();
  }
  if (!c.ok) {
    error = short_payload(*this, "manifest");
    return false;
  }
  return true;
}
