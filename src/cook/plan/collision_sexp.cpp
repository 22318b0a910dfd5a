// Reads collision/<asset>.sexp into a collision grid.
#include <cstdlib>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/plan/plan_readers.h"
#include "src/cook/plan/sexp_text.h"

using namespace lsexp;
using cookplan::for_each_child;

namespace {

// Child 0 is the head, hence k + 1. A missing list or value gives 0, so out is always fully set.
void read_floats3(SexpRef list, float (&out)[3]) {
  for (uint32_t k = 0; k < 3; ++k) {
    SexpRef v = sexp_child(list, k + 1);
    out[k] = sexp_is_valid(list) && sexp_is_valid(v) ? cookplan::node_float(v) : 0.0f;
  }
}

// A triangle is a bare list of at least 13 values with no head: nine corner coordinates, three for
// the normal, then the type. Anything shorter is dropped without an error.
void read_triangles(SexpRef list, std::vector<CollisionTriangle>& out) {
  for_each_child(list, [&](SexpRef t) {
    if (!sexp_is_list(t) || sexp_child_count(t) < 13) return;
    CollisionTriangle tri;
    float v[12];
    SexpRef c = sexp_child(t, 0);
    for (int k = 0; k < 12; ++k, c = sexp_next(c)) v[k] = cookplan::node_float(c);
    // Values run corner by corner: v[4] lands in corners[1][1].
    for (int k = 0; k < 9; ++k) tri.corners[k / 3][k % 3] = v[k];
    for (int k = 0; k < 3; ++k) tri.normal[k] = v[9 + k];
    // After twelve steps c stands on the thirteenth child, the type.
    tri.type = cookplan::node_long(c);
    out.push_back(tri);
  });
}

void read_ints_after_head(SexpRef list, std::vector<int32_t>& out) {
  if (!sexp_is_list(list)) return;
  for (SexpRef c = sexp_child(list, 1); sexp_is_valid(c); c = sexp_next(c)) out.push_back(cookplan::node_long(c));
}

}  // namespace

// Fails only when the file cannot be loaded; absent numbers fall back to 0 and an absent asset to
// -1. The lists are appended to, so the grid passed in should be a fresh one.
bool pack_cook_read_collision_sexp(const std::string& path, CollisionGrid& grid, std::string& error) {
  SexpDocument doc;
  if (!sexp_load_file(path, doc, error)) return false;
  SexpRef g = sexp_doc_form(doc, 0);
  grid.asset = sexp_find_int(g, "asset").value_or(-1);
  SexpRef dims = sexp_find(g, "dims");
  for (uint32_t k = 0; k < 3; ++k) {
    SexpRef v = sexp_child(dims, k + 1);
    grid.dims[k] = sexp_is_valid(dims) && sexp_is_valid(v) ? cookplan::node_long(v) : 0;
  }
  read_floats3(sexp_find(g, "cell"), grid.cell);
  read_floats3(sexp_find(g, "centre-original"), grid.centre_original);
  read_triangles(sexp_find(g, "triangles"), grid.triangles);
  read_ints_after_head(sexp_find(g, "cells"), grid.cells);
  read_ints_after_head(sexp_find(g, "refs"), grid.refs);
  read_triangles(sexp_find(g, "floor-triangles"), grid.floor_triangles);
  read_ints_after_head(sexp_find(g, "floor-cells"), grid.floor_cells);
  read_ints_after_head(sexp_find(g, "floor-refs"), grid.floor_refs);
  SexpRef bits = sexp_find(g, "surface-bits");
  if (sexp_is_valid(bits)) {
    SexpRef c = sexp_child(bits, 1);
    // A short list fills its remaining words with 0, since c stays invalid once it runs out; with
    // no list at all the grid's words are left untouched.
    for (int k = 0; k < 11; ++k) {
      grid.surface_bits[k] = sexp_is_valid(c) ? cookplan::node_ulong(c) : 0;
      if (sexp_is_valid(c)) c = sexp_next(c);
    }
  }
  return true;
}
