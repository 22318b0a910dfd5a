/*
 * Loads what the computer-controlled fighters need: state-transition and timing tables, weapon
 * behaviour, opponents, pilot teams and the stage's route graph. One loader serves both public
 * entry points, which differ only in whether weapon behaviour comes from tables already in memory
 * or from the files. It checks the main table before going on to the others, and reads the routes
 * last because the hop table is computed from them. The routes can also be reloaded alone, for
 * another stage. Failures return false with a message in error.
 */
#include "src/tables/ai_tables.h"

#include "src/packs/scene_assets.h"
#include "src/packs/pack_library.h"
#include "src/tables/fight_readers.h"
#include "src/world/ai/ai_route.h"

using namespace lsexp;
using namespace fight_tables;

namespace {

const char kMissingRows[] = "tables/ai.sexp: missing rows (kg_extract --only tables)";
const char kCellRange[] = "tables/ai.sexp: selection cell out of range (kg_extract --only tables)";

// Values 0..N-1 of (key ...), 0 for missing ones: one lookup and one walk.
template <size_t N>
void fill_values(int32_t (&out)[N], SexpRef row, std::string_view key) {
  ChildWalk v = walk_from(row_find(row, key), 1, N);
  for (size_t i = 0; i < N; ++i) out[i] = v.take_int();
}

}  // namespace

// Appends in file order, so a weapon's index is its place among the "weapon" forms. If the read
// fails, out is left as it was.
bool tables_load_weapon_behaviour(std::vector<WeaponBehaviour>& out, const PackFile& core, const std::string& file,
                                  std::string& error) {
  SexpDocument doc;
  if (!core.read_sexp_table("tables/" + file, doc, error)) return false;
  for_each_form(doc, "weapon", [&](SexpRef r) { out.push_back({row_int(r, "behavior"), row_int(r, "lock_rule")}); });
  return true;
}

namespace {

// An opponent row as the tables hold it: one value a key, in this order.
constexpr std::array<KeyedSpan, 5> kOpponentRow = {
    {{"id", 1, 3}, {"pilot", 1, 3}, {"loadout", 1, 3}, {"ai_profile", 1, 3}, {"level", 1, 3}}};

// Fills ai in place and appends to its lists, so it expects a fresh AiTables. After a false
// return, ai may be partly filled and should not be used.
bool load_ai(AiTables& ai, const PackFile& core, PackLibrary& packs, int stage, std::string& error,
             const WeaponTables* weapons) {
  SexpDocument doc;
  if (!core.read_sexp_table("tables/ai.sexp", doc, error)) return false;
  int selection_rows = 0, timing_rows = 0;
  // Only noted during the scan and reported after it, so missing rows are the error named first.
  bool cell_out_of_range = false;
  const size_t n = sexp_doc_size(doc);
  for (size_t i = 0; i < n; ++i) {
    const SexpRef row = sexp_doc_form(doc, i);
    if (!sexp_is_list(row)) continue;
    const std::string_view head = sexp_text(sexp_head(row));
    // A row without an id gets -1, which fails the range checks of the tables indexed by id.
    const int32_t id = row_id(row).value_or(-1);
    if (head == "ai_transition_probs_normal") {
      if (id >= 0 && id < kAiTransitionRows) fill_values(ai.transition_normal[id], row, "thresholds");
    } else if (head == "ai_transition_probs_alternate") {
      if (id >= 0 && id < kAiTransitionRows) fill_values(ai.transition_alternate[id], row, "thresholds");
    } else if (head == "ai_selection_profiles") {
      if (id >= 0 && id < kAiSelectionRows) {
        fill_values(ai.selection_profiles[id], row, "cells");
        // The simulation indexes the transition rows by these cells unchecked.
        for (int32_t cell : ai.selection_profiles[id]) cell_out_of_range |= cell < 0 || cell >= kAiTransitionRows;
        ++selection_rows;
      }
    } else if (head == "ai_stat_bands") {
      if (id >= 0 && id < kAiStatBands) {
        ai.stat_bands[id][0] = row_find_int(row, "boost").value_or(0);
        ai.stat_bands[id][1] = row_find_int(row, "jump").value_or(0);
        ai.stat_bands[id][2] = row_find_int(row, "dodge").value_or(0);
      }
    } else if (head == "ai_transition_result_map") {
      fill_values(ai.result_map, row, "states");
    } else if (head == "ai_level_timing_profiles") {
      // 64 bits: a level near 2^31 must not wrap into range.
      const int64_t at = int64_t{row_find_int(row, "level").value_or(0)} + 128;
      // Levels -128 to 127 map to rows 0 to 255: level 0 is row 128. A row without a level is
      // taken as level 0.
      if (at >= 0 && at <= 255) {
        fill_values(ai.level_timing[at], row, "timers");
        ++timing_rows;
      }
    } else if (head == "ai_search_move_weights") {
      // A -1 ends the list, so weights 3 5 -1 9 store 3 and 5. Returning from the callback skips
      // just one value, hence the flag for the rest.
      bool ended = false;
      for_each_value(row_find(row, "weights"), [&](SexpRef v) {
        if (ended) return;
        const int32_t w = node_int(v);
        if (w == -1) {
          ended = true;
          return;
        }
        ai.search_move_weights.push_back(w);
      });
    }
  }
  // Row 256 lies past the 256 level rows and is never read from the file, so its timers are set
  // here.
  for (int32_t& t : ai.level_timing[256]) t = 18000;
  if (selection_rows != kAiSelectionRows || timing_rows != 256 || ai.search_move_weights.empty()) {
    error = kMissingRows;
    return false;
  }
  if (cell_out_of_range) {
    error = kCellRange;
    return false;
  }
  // Takes the same two fields, in the same row order, as the file reader would, without parsing
  // the weapon files again.
  if (weapons) {
    for (const WeaponRow& w : weapons->arm) ai.arm_weapons.push_back({w.behavior, w.lock_rule});
    for (const WeaponRow& w : weapons->back) ai.back_weapons.push_back({w.behavior, w.lock_rule});
  } else if (!tables_load_weapon_behaviour(ai.arm_weapons, core, "arm_weapons.sexp", error) ||
             !tables_load_weapon_behaviour(ai.back_weapons, core, "back_weapons.sexp", error)) {
    return false;
  }
  SexpDocument opponents, pilots;
  if (!core.read_sexp_table("tables/opponents.sexp", opponents, error)) return false;
  if (!core.read_sexp_table("tables/pilots.sexp", pilots, error)) return false;
  static const RowKeys<4> kOpponentKeys({"pilot", "loadout", "ai_profile", "level"});
  // The form count is an upper bound on the rows added, enough to avoid regrowing the list.
  ai.opponents.reserve(ai.opponents.size() + opponents.forms.size());
  ai.pilot_teams.reserve(ai.pilot_teams.size() + pilots.forms.size());
  for_each_form(opponents, "opponent", [&](SexpRef r) {
    // Rows with exactly these keys in this order skip the key search, as their values then sit at
    // fixed node offsets. The row is node 0, its head 1, and the id list, key and value are 2, 3
    // and 4, so pilot's value (k = 0) is node 7 and level's (k = 3) node 16. Changing kOpponentRow
    // means changing this arithmetic.
    if (keyed_spans_in_order<kOpponentRow>(r)) {
      // Key k + 1's value, two nodes past its list, three nodes a key.
      const auto value = [&](int32_t k) { return value_decimal(SexpRef{r.storage, r.index + 4 + 3 * (k + 1)}); };
      // A missing ai_profile becomes 4 and the other fields 0. The slower path below must keep the
      // same defaults, or a row's meaning would depend on its layout.
      ai.opponents.push_back({value(0).value_or(0), value(1).value_or(0), value(2).value_or(4), value(3).value_or(0)});
      return;
    }
    SexpRef f[4];
    kOpponentKeys.find(r, f);
    ai.opponents.push_back({keyed_decimal(f[0]).value_or(0), keyed_decimal(f[1]).value_or(0),
                            keyed_decimal(f[2]).value_or(4), keyed_decimal(f[3]).value_or(0)});
  });
  // One entry for every pilot row, with -1 for no team, so that the index stays the row's place in
  // the file.
  for_each_form(pilots, "pilot", [&](SexpRef r) { ai.pilot_teams.push_back(row_find_int(r, "team").value_or(-1)); });
  if (!tables_load_route_graphs(ai.routes, packs, stage, error)) return false;
  // Computed from the finished node list, so it has to follow the route load.
  ai.route_hops = sim_ai_route_hops(ai.routes);
  return true;
}

}  // namespace

bool tables_load_ai(AiTables& ai, const PackFile& core, PackLibrary& packs, int stage, std::string& error) {
  return load_ai(ai, core, packs, stage, error, nullptr);
}

bool tables_load_ai(AiTables& ai, const PackFile& core, PackLibrary& packs, int stage, std::string& error,
                    const WeaponTables& weapons) {
  return load_ai(ai, core, packs, stage, error, &weapons);
}

// Appends the stage's nodes to routes. The stage only selects the pack; the graph is the first of
// the known names that can be read from it. Names tried before may leave text in error, so go by
// the return value. After a failure, nodes read before the bad one stay in routes.
bool tables_load_route_graphs(std::vector<RouteNode>& routes, PackLibrary& packs, int stage, std::string& error) {
  const PackFile* pack = packs.get(scene_stage_pack_name(stage), error);
  if (!pack) return false;
  static const char* const kGraphs[] = {"nav/1687_b00_shinjuku.sexp", "nav/1688_b01_shibuya.sexp",
                                        "nav/1689_b02_umihotaru.sexp", "nav/1690_choco_es_01_enepath.sexp"};
  SexpDocument doc;
  bool found = false;
  for (const char* name : kGraphs) {
    if (pack->read_sexp_table(name, doc, error)) {
      found = true;
      break;
    }
  }
  if (!found) {
    // Replaces the message of the last name tried, which would point at one file when none of them
    // was found.
    error = scene_stage_pack_name(stage) + ": no route graph (kg_extract --only nav, then cook)";
    return false;
  }
  bool any = false;
  bool ok = true;
  for_each_form(doc, "enpt", [&](SexpRef graph) {
    // The walk can't be broken off from inside the callback, so after an error the remaining
    // graphs and nodes are passed over, and the first message survives.
    if (!ok) return;
    for_each_value(graph, [&](SexpRef node) {
      if (!ok || !head_is(node, "node")) return;
      RouteNode r;
      r.id = row_int_at(node, "id", 1);
      r.kind = row_find_int(node, "kind").value_or(3);
      for_each_value(row_find(node, "links"), [&](SexpRef v) { r.links.push_back(node_int(v)); });
      r.segments = row_find_int(node, "segments").value_or(0);
      const SexpRef points = row_find(node, "points");
      // The first child is the key itself. The test for 0 keeps the unsigned subtraction from
      // wrapping when there are no points.
      const uint32_t values = sexp_child_count(points) > 0 ? sexp_child_count(points) - 1 : 0;
      SexpRef v = sexp_arg(points, 0);
      // Takes whole triples only: 13 values give 4 points and the last value is ignored.
      for (uint32_t k = 0; k + 3 <= values; k += 3) {
        FixedVec3 p;
        p.x = node_fixed(v);
        v = sexp_next(v);
        p.y = node_fixed(v);
        v = sexp_next(v);
        p.z = node_fixed(v);
        v = sexp_next(v);
        r.points.push_back(p);
      }
      // 64 bits: 3 x segments + 1 of a file's segment count can pass 32.
      if (static_cast<int64_t>(r.points.size()) != 3 * int64_t{r.segments} + 1) {
        // The node is not stored yet, so the list's size is the index it would have had.
        error = "route graph: node " + std::to_string(routes.size()) + "'s points";
        ok = false;
        return;
      }
      routes.push_back(std::move(r));
      any = true;
    });
  });
  if (!ok) return false;
  if (!any) {
    error = "route graph: no nodes";
    return false;
  }
  return true;
}

// Clears first because the loader appends. The old routes are gone even when the load fails.
bool tables_reload_route_graphs(std::vector<RouteNode>& routes, PackLibrary& packs, int stage, std::string& error) {
  routes.clear();
  return tables_load_route_graphs(routes, packs, stage, error);
}

// Replaces only the routes and their hops; the other tables in ai don't depend on the stage and
// stay as loaded.
bool tables_reload_route_graphs(AiTables& ai, PackLibrary& packs, int stage, std::string& error) {
  const bool ok = tables_reload_route_graphs(ai.routes, packs, stage, error);
  // Also after a failure: the hops must index the nodes that are there.
  ai.route_hops = sim_ai_route_hops(ai.routes);
  return ok;
}
