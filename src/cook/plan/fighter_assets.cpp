// Reads tables/vt_graphs.sexp (the articulation graph nodes) and
// tables/fighter_assets.sexp into the fighter table the plan carries.
#include <cstdlib>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/plan/plan_readers.h"
#include "src/cook/plan/sexp_text.h"

using namespace lsexp;
using cookplan::for_each_child;
using cookplan::is_list_headed;
using cookplan::node_long;

// A class table row names its own index; rows past this are hostile and
// dropped rather than growing the table by gigabytes.
static constexpr int32_t kClassTableMax = 1 << 16;

// Gives 0 for a list or an absent node, so callers such as read_point can pass children a short
// form doesn't have.
float pack_atom_float(SexpRef node) {
  if (sexp_kind(node) != SEXP_ATOM || !sexp_is_valid(node)) return 0.0f;
  return cookplan::node_float(node);
}

// Child 0 is the form's head and is skipped: (body-models 4 7) gives {4, 7}. Anything that is not
// a list gives an empty vector.
std::vector<int32_t> pack_read_int_list(SexpRef form) {
  std::vector<int32_t> out;
  if (!sexp_is_list(form)) return out;
  for (SexpRef c = sexp_child(form, 1); sexp_is_valid(c); c = sexp_next(c)) out.push_back(node_long(c));
  return out;
}

namespace {

// Base-prefixed unsigned text, low 32 bits; a list or nothing reads as 0.
uint32_t node_id(SexpRef r) {
  if (!sexp_is_valid(r) || sexp_kind(r) != SEXP_ATOM) return 0;
  std::string t = cookplan::node_string(r);
  // Base 0 lets the text choose its own base: "0x1F" reads as 31, "12" as 12 and "010" as octal 8.
  // Text that is no number reads as 0.
  return static_cast<uint32_t>(std::strtoul(t.c_str(), nullptr, 0));
}

// Turns a node id from the tables into its position in graph_nodes, or -1 when no node has that
// id.
int32_t index_of(const GraphNodeIndex& index, uint32_t id) {
  auto it = index.find(id);
  return it == index.end() ? -1 : it->second;
}

// The three numbers follow the key, hence k + 1. A form without the key gives a zero vector.
void read_vec3(SexpRef form, std::string_view key, float (&out)[3]) {
  SexpRef l = sexp_find(form, key);
  for (uint32_t k = 0; k < 3; ++k) out[k] = sexp_is_valid(l) ? pack_atom_float(sexp_child(l, k + 1)) : 0.0f;
}

// A point has no head word: its children are x, y, z and then the node number, so positions start
// at child 0.
MuzzlePoint read_point(SexpRef p) {
  MuzzlePoint m;
  for (uint32_t k = 0; k < 3; ++k) m.position[k] = pack_atom_float(sexp_child(p, k));
  m.node = node_long(sexp_child(p, 3));
  return m;
}

// Works in two passes, because a node may list children that appear later in the file. The first
// pass stores the nodes and their raw child ids, the second turns ids into positions. graph_nodes
// must be empty on entry, since child_ids and child_weapon are matched to it by position from 0.
bool read_graph_file(FighterTable& table, const CookSettings& settings, GraphNodeIndex& index, std::string& error) {
  SexpDocument doc;
  if (!sexp_load_file(settings.data_dir + "/tables/vt_graphs.sexp", doc, error)) return false;
  std::vector<std::vector<uint32_t>> child_ids;
  std::vector<std::vector<bool>> child_weapon;
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    if (!is_list_headed(form, "node")) continue;
    GraphNode n;
    n.node = node_id(sexp_child(form, 1));
    n.type = sexp_find_int(form, "type").value_or(0);
    SexpRef flags = sexp_find(form, "flags");
    // Flags go through node_id rather than sexp_find_int so that prefixed hexadecimal text and the
    // full unsigned 32-bit range are accepted.
    n.flags = sexp_is_valid(flags) ? node_id(sexp_child(flags, 1)) : 0;
    n.track = sexp_find_int(form, "track").value_or(-1);
    read_vec3(form, "translate", n.translate);
    read_vec3(form, "rotate", n.rotate);
    n.matrix = sexp_find_int(form, "matrix").value_or(-1);
    n.spheres = sexp_find_int(form, "spheres").value_or(-1);
    n.remap = sexp_find_int(form, "remap").value_or(-1);
    n.f34 = sexp_find_int(form, "f34").value_or(0);
    std::vector<uint32_t> ids;
    std::vector<bool> weapon;
    SexpRef children = sexp_find(form, "children");
    if (sexp_is_list(children)) {
      for (SexpRef c = sexp_child(children, 1); sexp_is_valid(c); c = sexp_next(c)) {
        // The word "weapon" stands in a child's place instead of an id. It is marked and given a
        // dummy id 0, so both lists stay the same length and the child order is kept.
        bool w = sexp_atom_is(c, "weapon");
        weapon.push_back(w);
        ids.push_back(w ? 0 : node_id(c));
      }
    }
    // The position must be taken before the push_back below. When two nodes share an id, both stay
    // in the table but lookups find the later one.
    index[n.node] = static_cast<int32_t>(table.graph_nodes.size());
    table.graph_nodes.push_back(std::move(n));
    child_ids.push_back(std::move(ids));
    child_weapon.push_back(std::move(weapon));
  }
  // The index is complete only now, so forward references resolve here as well as backward ones.
  for (size_t i = 0; i < table.graph_nodes.size(); ++i) {
    for (size_t k = 0; k < child_ids[i].size(); ++k) {
      // Both a weapon place and an id that names no node end up as -1. Neither is dropped, so the
      // remaining children keep their positions.
      table.graph_nodes[i].children.push_back(child_weapon[i][k] ? -1 : index_of(index, child_ids[i][k]));
    }
  }
  return true;
}

}  // namespace

// Like pack_read_int_list, but each entry is a node id turned into a graph_nodes position. Unknown
// ids stay in the list as -1, so later entries don't shift. The index must already be filled by
// read_graph_file.
std::vector<int32_t> pack_read_graph_list(SexpRef form, const GraphNodeIndex& index) {
  std::vector<int32_t> out;
  if (!sexp_is_list(form)) return out;
  for (SexpRef c = sexp_child(form, 1); sexp_is_valid(c); c = sexp_next(c)) out.push_back(index_of(index, node_id(c)));
  return out;
}

// Rows are (index value) pairs in any order, and indices without a row hold -1: rows (0 5) and (3
// 9) give {5, -1, -1, 9}. A repeated index keeps the last value.
std::vector<int32_t> pack_read_class_table(SexpRef form) {
  std::vector<int32_t> out;
  for_each_child(form, [&](SexpRef row) {
    if (!sexp_is_list(row)) return;
    int32_t i = node_long(sexp_child(row, 0));
    int32_t v = node_long(sexp_child(row, 1));
    // A negative index has to go before the casts below, which would turn it into a huge size. The
    // largest index accepted is 65535.
    if (i < 0 || i >= kClassTableMax) return;
    if (static_cast<size_t>(i) >= out.size()) out.resize(static_cast<size_t>(i) + 1, -1);
    out[static_cast<size_t>(i)] = v;
  });
  return out;
}

// Fills the block from its child forms, which may come in any order. Streams and channels are
// appended to what the block already holds, so callers pass a fresh block.
void pack_read_weapon_block(SexpRef form, WeaponBlock& block) {
  block.asset = node_long(sexp_child(form, 1));
  for_each_child(form, [&](SexpRef c) {
    if (!sexp_is_list(c)) return;
    SexpRef head = sexp_head(c);
    if (sexp_atom_is(head, "stream")) {
      SexpRef kv = sexp_child(c, 1);
      uint32_t k = sexp_is_valid(kv) ? static_cast<uint32_t>(node_long(kv)) : 0;
      // The unsigned cast above makes a negative stream number very large, so this one test
      // refuses both ends. The return leaves only this child form; the others are still read.
      if (k > 3) return;
      if (sexp_child_count(c) < 3) return;
      for (SexpRef p = sexp_child(c, 2); sexp_is_valid(p); p = sexp_next(p)) block.streams[k].push_back(read_point(p));
    } else if (sexp_atom_is(head, "frames")) {
      // The flag tells a block with frames 0 and 0 from one with no frames form.
      block.has_frames = 1;
      block.frames_open = node_long(sexp_child(c, 1));
      block.frames_close = node_long(sexp_child(c, 2));
    } else if (sexp_atom_is(head, "clip")) {
      block.has_clip = 1;
      block.clip = node_long(sexp_child(c, 1));
      for (SexpRef ch = sexp_child(c, 2); sexp_is_valid(ch); ch = sexp_next(ch)) {
        BlockChannel bc;
        // Channel fields are taken by position: number, flags, then the rotate and translate lists
        // at children 4 and 5. Child 3 is not read.
        bc.channel = node_long(sexp_child(ch, 1));
        bc.flags = node_id(sexp_child(ch, 2));
        SexpRef rot = sexp_child(ch, 4);
        SexpRef tra = sexp_child(ch, 5);
        for (uint32_t j = 0; j < 3; ++j) {
          // Children 1 to 3 of each list are the curves for the three axes; child 0 is passed
          // over.
          pack_read_motion_curve(sexp_child(rot, j + 1), bc.rotate[j]);
          pack_read_motion_curve(sexp_child(tra, j + 1), bc.translate[j]);
        }
        block.channels.push_back(std::move(bc));
      }
    }
  });
}

namespace {

// Ties a form's head word to the table member it fills, through a member pointer, so one loop in
// catalog_load_fighter_assets serves every plain list.
struct ListField {
  const char* form;
  std::vector<int32_t> FighterTable::*field;
  int how;  // 0 int list, 1 graph list, 2 class table
};

// The first row with a matching name wins, so names must be unique. The graph lists need kind 1
// because they hold node ids; the block lists are kind 0 and keep their numbers as written.
const ListField kListFields[] = {
    {"body-models", &FighterTable::body_models, 0},     {"body-sticker-models", &FighterTable::body_sticker_models, 0},
    {"leg-models", &FighterTable::leg_models, 0},       {"arm-a-models", &FighterTable::arm_a_models, 0},
    {"arm-b-models", &FighterTable::arm_b_models, 0},   {"back-a-models", &FighterTable::back_a_models, 0},
    {"back-b-models", &FighterTable::back_b_models, 0}, {"leg-motions", &FighterTable::leg_motions, 0},
    {"body-motions", &FighterTable::body_motions, 0},   {"arm-a-motions", &FighterTable::arm_a_motions, 0},
    {"arm-b-motions", &FighterTable::arm_b_motions, 0}, {"arm-motion-class", &FighterTable::arm_motion_class, 0},
    {"leg-graphs", &FighterTable::leg_graphs, 1},       {"arm-a-graphs", &FighterTable::arm_a_graphs, 1},
    {"arm-b-graphs", &FighterTable::arm_b_graphs, 1},   {"arm-a-blocks", &FighterTable::arm_a_blocks, 0},
    {"arm-b-blocks", &FighterTable::arm_b_blocks, 0},   {"back-a-blocks", &FighterTable::back_a_blocks, 0},
    {"back-b-blocks", &FighterTable::back_b_blocks, 0}, {"body-classes", &FighterTable::body_classes, 2},
    {"leg-classes", &FighterTable::leg_classes, 2},     {"arm-classes", &FighterTable::arm_classes, 2},
    {"back-classes", &FighterTable::back_classes, 2},
};

// Handles forms whose rows fill structures rather than one flat list. Rows are appended, so a
// second form with the same head extends the table, whereas a repeated plain list replaces the
// first. An unknown head is ignored.
void read_row_form(FighterTable& table, const std::string& head, SexpRef form) {
  if (head == "part-paints") {
    for_each_child(form, [&](SexpRef c) {
      if (!sexp_is_list(c)) return;
      // The row's first child is skipped by the reader and the leg number is erased below: a row
      // (x 3 10 11) reads as {3, 10, 11} and is stored as {10, 11}.
      std::vector<int32_t> ids = pack_read_int_list(c);
      // A row without its leg number adds an empty list: the position is the class.
      if (!ids.empty()) ids.erase(ids.begin());
      table.part_paints.push_back(std::move(ids));
    });
  } else if (head == "weapon-muzzles") {
    for_each_child(form, [&](SexpRef c) {
      if (!sexp_is_list(c)) return;
      WeaponMuzzleSet m;
      SexpRef first = sexp_child(c, 0);
      m.asset = node_long(first);
      // The asset number sits at child 0 with no head word before it, so the points begin at its
      // next sibling.
      for (SexpRef p = sexp_next(first); sexp_is_valid(p); p = sexp_next(p)) m.points.push_back(read_point(p));
      table.weapon_muzzles.push_back(std::move(m));
    });
  } else if (head == "weapon-blocks") {
    for_each_child(form, [&](SexpRef c) {
      if (!is_list_headed(c, "block")) return;
      WeaponBlock b;
      pack_read_weapon_block(c, b);
      table.weapon_blocks.push_back(std::move(b));
    });
  } else if (head == "leg-attachments") {
    for_each_child(form, [&](SexpRef c) {
      // The vector wanted is child 16, so a row needs at least 17 children. A shorter row adds
      // nothing, and the rows after it move up one place.
      if (!sexp_is_list(c) || sexp_child_count(c) < 17) return;
      SexpRef a = sexp_child(c, 16);
      table.leg_attachments.push_back(
          {pack_atom_float(sexp_child(a, 0)), pack_atom_float(sexp_child(a, 1)), pack_atom_float(sexp_child(a, 2))});
    });
  } else if (head == "builds") {
    for_each_child(form, [&](SexpRef c) {
      if (!sexp_is_list(c)) return;
      FighterBuildRow r;
      r.body = node_long(sexp_child(c, 1));
      r.leg = node_long(sexp_child(c, 2));
      SexpRef w = sexp_child(c, 3);
      // The weapon list has a child of its own before the four numbers, hence k + 1.
      for (uint32_t k = 0; k < 4; ++k) r.weapons[k] = node_long(sexp_child(w, k + 1));
      r.colour = node_long(sexp_child(c, 4));
      r.sticker = node_long(sexp_child(c, 5));
      r.name = cookplan::node_string(sexp_child(c, 6));
      table.builds.push_back(std::move(r));
    });
  }
}

}  // namespace

// The graph file is read first because the graph lists in the second file are resolved through its
// index. When the second file fails to load, the table already holds the graph nodes, so its
// contents count only when this returns true.
bool catalog_load_fighter_assets(FighterTable& table, const CookSettings& settings, std::string& error) {
  GraphNodeIndex index;
  if (!read_graph_file(table, settings, index, error)) return false;
  SexpDocument doc;
  if (!sexp_load_file(settings.data_dir + "/tables/fighter_assets.sexp", doc, error)) return false;
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_is_list(form)) continue;
    std::string head = cookplan::node_string(sexp_head(form));
    bool done = false;
    for (const ListField& f : kListFields) {
      if (head != f.form) continue;
      if (f.how == 0) table.*f.field = pack_read_int_list(form);
      if (f.how == 1) table.*f.field = pack_read_graph_list(form, index);
      if (f.how == 2) table.*f.field = pack_read_class_table(form);
      done = true;
      break;
    }
    // Only heads that matched no plain list get here.
    if (!done) read_row_form(table, head, form);
  }
  return true;
}
