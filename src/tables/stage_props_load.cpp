/*
 * Fills StageProps from three tables of the core pack, in order: the stage props, the tournaments'
 * pickup weights and the day schedule. In the first, each form is dispatched on its head word;
 * route choices and sky routes only note a route's address, and the addresses become indices after
 * the loop, since a route may stand later in the file than its user. Placements take a direct path
 * when their layout is the expected one and a key walk otherwise. Lists in props are appended to
 * without being cleared, so the load needs a fresh record.
 */
#include "src/tables/stage_props_load.h"

#include <cstdio>
#include <map>

#include "src/tables/fight_readers.h"

using namespace lsexp;
using namespace fight_tables;

namespace {

// Tournament ids index the pickup weights directly; beyond this a stray id
// would allocate gigabytes, so it is skipped (as the start tables do).
constexpr int32_t kMaxTournamentId = 65535;

// Starts at child 1, past the head word, and writes exactly n slots however long the list is, so n
// must not exceed the room at out.
void tables_read_ints(SexpRef list, int32_t* out, int n) {
  ChildWalk v = walk_from(list, 1, static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) out[i] = v.take_int();
}

void tables_read_points(SexpRef list, float (*out)[3]) {
  for (uint32_t i = 0; i < 4; ++i) {
    // The points have no head word, so their numbers start at child 0; a point that is not a list
    // becomes zeros.
    const SexpRef p = sexp_arg(list, i);
    for (uint32_t k = 0; k < 3; ++k) out[i][k] = sexp_is_list(p) ? node_float(sexp_child(p, k)) : 0.0f;
  }
}

// A list of three numbers, no head word.
FixedVec3 point_of(SexpRef p) {
  ChildWalk v = walk_from(p, 0, 3);
  // Braces evaluate their elements left to right, which is what makes the three takes x, y and z
  // in turn; the same calls as function arguments in parentheses would have no fixed order.
  return {v.take_fixed(), v.take_fixed(), v.take_fixed()};
}

int32_t decimal(SexpRef row, std::string_view key, int32_t missing) { return row_find_int(row, key).value_or(missing); }

constexpr std::array<std::string_view, 7> kPlacementKeys = {"model", "alt", "pos", "rot", "cell", "shape", "gate"};

// A placement row as the tables hold it: each key once, in this order.
constexpr std::array<KeyedSpan, 7> kPlacementRow = {
    {{"model", 1, 3}, {"alt", 1, 3}, {"pos", 3, 5}, {"rot", 3, 5}, {"cell", 3, 5}, {"shape", 1, 3}, {"gate", 1, 3}}};

// The same reads of a row in that layout: every value at its offset, two
// nodes past its key list, without the key walk and the runs' checks.
void read_placement_in_layout(SexpRef p, PropPlacement& out) {
  ParseStorage& st = *p.storage;
  const auto value = [&](uint32_t list, uint32_t i) { return static_cast<uint32_t>(p.index) + list + 2 + i; };
  constexpr uint32_t kModel = span_at(kPlacementRow, "model"), kAlt = span_at(kPlacementRow, "alt"),
                     kPos = span_at(kPlacementRow, "pos"), kRot = span_at(kPlacementRow, "rot"),
                     kCell = span_at(kPlacementRow, "cell"), kShape = span_at(kPlacementRow, "shape"),
                     kGate = span_at(kPlacementRow, "gate");
  const auto decimal_at = [&](uint32_t at, int32_t missing) {
    return value_decimal(SexpRef{&st, static_cast<int32_t>(at)}).value_or(missing);
  };
  // The defaults here and in read_placement must stay the same, -1 for model, alt and gate and 0
  // for shape, or a row would load differently depending on the order of its keys.
  out.model = decimal_at(value(kModel, 0), -1);
  out.alt = decimal_at(value(kAlt, 0), -1);
  out.pos = {node_fixed_in_run(st, value(kPos, 0)), node_fixed_in_run(st, value(kPos, 1)),
             node_fixed_in_run(st, value(kPos, 2))};
  for (uint32_t k = 0; k < 3; ++k) out.rot[k] = fixed_radians_to_angle(node_fixed_in_run(st, value(kRot, k)));
  for (uint32_t k = 0; k < 3; ++k) out.cell[k] = node_int_in_run(st, value(kCell, k));
  out.shape = decimal_at(value(kShape, 0), 0);
  out.gate = decimal_at(value(kGate, 0), -1);
}

// A placement's keys found in one walk along it. Filled in place: a row
// built on the stack and copied in was read back in wide loads over the
// narrow stores just made, which the store buffer can't forward.
void read_placement(SexpRef p, PropPlacement& out) {
  // The fixed offsets hold only for a row in exactly the layout of kPlacementRow, so any other row
  // falls through to the lookup by name, which fills the same fields.
  if (keyed_spans_in_order<kPlacementRow>(p)) return read_placement_in_layout(p, out);
  static const RowKeys<7> kKeys(kPlacementKeys);
  SexpRef f[7];
  kKeys.find(p, f);
  out.model = keyed_decimal(f[key_at(kPlacementKeys, "model")]).value_or(-1);
  out.alt = keyed_decimal(f[key_at(kPlacementKeys, "alt")]).value_or(-1);
  ChildWalk pos = walk_from(f[key_at(kPlacementKeys, "pos")], 1, 3);
  out.pos = {pos.take_fixed(), pos.take_fixed(), pos.take_fixed()};
  ChildWalk rot = walk_from(f[key_at(kPlacementKeys, "rot")], 1, 3);
  for (uint32_t k = 0; k < 3; ++k) out.rot[k] = fixed_radians_to_angle(rot.take_fixed());
  ChildWalk cell = walk_from(f[key_at(kPlacementKeys, "cell")], 1, 3);
  for (uint32_t k = 0; k < 3; ++k) out.cell[k] = cell.take_int();
  out.shape = keyed_decimal(f[key_at(kPlacementKeys, "shape")]).value_or(0);
  out.gate = keyed_decimal(f[key_at(kPlacementKeys, "gate")]).value_or(-1);
}

void read_selector(StageProps& props, SexpRef form) {
  const std::optional<int32_t> s = row_find_int(form, "selector");
  // A form without a selector in 0..7 is dropped whole; several forms for one selector add to the
  // same lists.
  if (!s || *s < 0 || *s > 7) return;
  SelectorProps& sel = props.selectors[*s];
  const SexpRef placements = row_find(form, "placements");
  // The child count is an upper limit, as only prop forms are stored, so the loop below fills the
  // vector without moving its elements.
  sel.placements.reserve(sel.placements.size() + lsexp::sexp_child_count(placements));
  for_each_value(placements, [&](SexpRef c) {
    if (head_is(c, "prop")) read_placement(c, sel.placements.emplace_back());
  });
  for_each_value(row_find(form, "types"), [&](SexpRef c) {
    if (!sexp_is_list(c)) sel.types.push_back(node_int(c));
  });
  for_each_value(row_find(form, "shapes"), [&](SexpRef c) {
    if (!head_is(c, "shape")) return;
    PropShape& shape = sel.shapes.emplace_back();
    ChildWalk tris = walk_from(c, 1);
    for (uint32_t t = 0; t < 12; ++t) {
      // Nine numbers in a row make three corners: number 5, counting from 0, is the third
      // component of tri[t][1]. Twelve triangles are written per shape, whatever the list holds.
      ChildWalk v = walk_from(tris.take(), 0, 9);
      for (uint32_t k = 0; k < 3; ++k) shape.tri[t][k] = {v.take_fixed(), v.take_fixed(), v.take_fixed()};
    }
  });
}

}  // namespace

bool tables_load_stage_props(StageProps& props, const PackFile& core, std::string& error) {
  SexpDocument doc;
  if (!core.read_sexp_table("tables/stage_props.sexp", doc, error)) {
    error += " (kg_extract --only stage-props)";
    return false;
  }
  std::map<uint32_t, int32_t> route_of;  // address -> route index, the later route winning
  uint32_t choice_address[31] = {};
  uint32_t sky_address[8] = {};
  const size_t n = sexp_doc_size(doc);
  for (size_t i = 0; i < n; ++i) {
    const SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_is_list(form)) continue;
    const std::string_view head = sexp_text(sexp_head(form));
    if (head == "prop-scores") {
      tables_read_ints(form, props.prop_scores, 9);
    } else if (head == "asset-sets") {
      tables_read_ints(row_find(form, "props"), props.prop_asset_sets, 8);
      tables_read_ints(row_find(form, "craft"), props.craft_asset_sets, 2);
      tables_read_ints(row_find(form, "sky"), props.sky_asset_sets, 2);
    } else if (head == "stage-props") {
      read_selector(props, form);
    } else if (head == "route") {
      const uint32_t address = node_uint(sexp_arg(row_find(form, "address"), 0));
      std::vector<RouteSegment> segments;
      for_each_value(form, [&](SexpRef c) {
        if (!head_is(c, "segment")) return;
        RouteSegment seg;
        ChildWalk points = walk_from(c, 1);
        for (uint32_t k = 0; k < 4; ++k) seg.p[k] = point_of(points.take());
        segments.push_back(seg);
      });
      // The index is taken before the push, so the third route gets 2. When an address comes again
      // the map moves on to the new route, while the old one stays in routes.
      route_of[address] = static_cast<int32_t>(props.routes.size());
      props.routes.push_back(std::move(segments));
    } else if (head == "route-counts") {
      tables_read_ints(form, props.route_counts, 8);
    } else if (head == "route-choice") {
      const std::optional<int32_t> row = row_find_int(form, "row");
      if (!row || *row < 0 || *row > 30) continue;
      RouteChoice& c = props.route_choices[*row];
      c.count = decimal(form, "count", 0);
      c.ingress = decimal(form, "ingress", 0);
      c.release_start = decimal(form, "release-start", 0);
      c.release_end = decimal(form, "release-end", 0);
      c.height = row_fixed(form, "height");
      choice_address[*row] = node_uint(sexp_arg(row_find(form, "route"), 0));
    } else if (head == "ending-speeds") {
      for (uint32_t k = 0; k < 7; ++k) props.ending_speeds[k] = node_fixed(sexp_arg(form, k));
    } else if (head == "sky-routes") {
      int sky = 0;
      for_each_value(form, [&](SexpRef c) {
        // Only sky forms advance the slot, so other children leave no gap; a ninth sky is ignored.
        if (sky >= 8 || !head_is(c, "sky")) return;
        sky_address[sky] = node_uint(sexp_arg(row_find(c, "route"), 0));
        props.sky_route_counts[sky] = decimal(c, "count", 0);
        ++sky;
      });
    } else if (head == "craft-models") {
      tables_read_ints(row_find(form, "body"), props.craft_body_models, 2);
      tables_read_ints(row_find(form, "wreck"), props.craft_wreck_models, 2);
      tables_read_ints(row_find(form, "rotor"), props.craft_rotor_models, 2);
      tables_read_ints(row_find(form, "hatch-a"), props.craft_hatch_a_models, 2);
      tables_read_ints(row_find(form, "hatch-b"), props.craft_hatch_b_models, 2);
    } else if (head == "crate-models") {
      tables_read_ints(form, props.crate_models, 20);
    } else if (head == "sky-screen-textures") {
      tables_read_ints(form, props.sky_screen_textures, 6);
    } else if (head == "moon-textures") {
      tables_read_ints(form, props.moon_textures, 30);
    } else if (head == "ambience-points") {
      tables_read_points(form, props.ambience_points);
    } else if (head == "moon-points") {
      tables_read_points(form, props.moon_points);
    }
  }
  auto resolve = [&](uint32_t address) {
    const auto it = route_of.find(address);
    // An unknown address falls back to route 0, which exists after a successful load because the
    // check below refuses a file without routes.
    return it == route_of.end() ? 0 : it->second;
  };
  for (int r = 0; r < 31; ++r) props.route_choices[r].route = resolve(choice_address[r]);
  for (int s = 0; s < 8; ++s) props.sky_routes[s] = resolve(sky_address[s]);
  if (props.routes.empty() || props.selectors[0].placements.empty()) {
    error = "stage_props.sexp has no routes or props";
    return false;
  }

  if (!core.read_sexp_table("tables/tournaments.sexp", doc, error)) return false;
  for_each_form(doc, "tournament", [&](SexpRef form) {
    const std::optional<int32_t> id = row_id(form);
    if (!id || *id < 0) return;
    if (*id > kMaxTournamentId) {
      std::fprintf(stderr, "tables/tournaments.sexp: tournament id %d above %d skipped\n", *id, kMaxTournamentId);
      return;
    }
    const size_t at = static_cast<size_t>(*id);
    // The table only grows: id 12 with 5 rows present makes 13, and ids 5 to 11 keep default
    // weights unless their own rows come.
    if (at >= props.pickup_weights.size()) props.pickup_weights.resize(at + 1);
    PickupWeights& w = props.pickup_weights[at];
    const SexpRef list = row_find(form, "pickup_weights");
    ChildWalk pairs = walk_from(list, 1);
    // Each entry is a pair whose second child is the weight; the first is not read, so the order
    // of the pairs alone decides the slot.
    for (uint32_t k = 0; k < 10; ++k) w.w[k] = node_fixed(sexp_child(pairs.take(), 1));
  });
  // The simulation takes the tournament modulo the number of weight rows.
  if (props.pickup_weights.empty()) {
    error = "tournaments.sexp has no tournaments (kg_extract --only tables)";
    return false;
  }

  if (!core.read_sexp_table("tables/day_schedule.sexp", doc, error)) return false;
  for_each_form(doc, "day", [&](SexpRef form) {
    DayRow d;
    tables_read_ints(row_find(form, "tournament"), d.tournament, 4);
    // Rows are stored in file order and the form's id is not looked at, so the position in the
    // file is the day. An empty schedule passes; tables_day_tournament then answers 6.
    props.day_rows.push_back(d);
  });
  return true;
}

int32_t tables_day_tournament(const StageProps& props, int selector, int day) {
  if (selector == 6 || selector == 7 || props.day_rows.empty()) return 6;
  // A negative day must stop here, since the cast to size_t below would turn it into a huge number
  // and the modulo into an arbitrary row.
  if (selector < 0 || selector > 7 || day < 0) return 6;  // outside what callers pass
  // The schedule repeats: with 30 rows, day 31 reads row 1.
  const DayRow& row = props.day_rows[static_cast<size_t>(day) % props.day_rows.size()];
  // Two selectors share a tournament: 0 and 1 take entry 0, 2 and 3 entry 1, 4 and 5 entry 2.
  // Entry 3 is not reached, as 6 and 7 have returned above.
  return row.tournament[selector / 2];
}
