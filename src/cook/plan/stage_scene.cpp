// Reads tables/stage_scene.sexp into the stage table the plan carries.
#include <cstdlib>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/plan/plan_readers.h"
#include "src/cook/plan/sexp_text.h"

using namespace lsexp;
using cookplan::for_each_child;
using cookplan::is_list_headed;

namespace {

// Values 1..count of a list by position, each by strtol base 0; 0 when missing.
template <size_t N>
void read_longs(SexpRef list, int32_t (&out)[N]) {
  // Child 0 is the head of the list, so value k sits at child k + 1. A short list leaves zeros at
  // its end, and a missing one gives all zeros.
  for (size_t k = 0; k < N; ++k) {
    SexpRef v = sexp_child(list, static_cast<uint32_t>(k + 1));
    out[k] = sexp_is_valid(list) && sexp_is_valid(v) ? cookplan::node_long(v) : 0;
  }
}

}  // namespace

// Rows are filled by selector, so the stage forms may come in any order. A stage without a form
// keeps the defaults of its row. If a selector repeats, the later form replaces the name, model
// set and collision but adds to the entry points and objects.
bool read_stage_scene(StageTable& table, const CookSettings& settings, std::string& error) {
  SexpDocument doc;
  if (!sexp_load_file(settings.data_dir + "/tables/stage_scene.sexp", doc, error)) return false;
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    if (is_list_headed(form, "lod-distances")) {
      // These fallbacks apply when the form exists but lacks a field; without the form the table
      // keeps its own initial distances.
      table.lod_mid = sexp_find_float(form, "mid").value_or(120.0f);
      table.lod_far = sexp_find_float(form, "far").value_or(200.0f);
      continue;
    }
    if (!is_list_headed(form, "stage")) continue;
    // A missing selector becomes -1, which the range check drops together with anything above 7.
    int32_t selector = sexp_find_int(form, "selector").value_or(-1);
    if (selector < 0 || selector > 7) continue;
    StageRow& row = table.stages[selector];
    row.name = sexp_find_string(form, "name").value_or(std::string());
    row.model_set = sexp_find_int(form, "model-set").value_or(-1);
    row.collision = sexp_find_int(form, "collision").value_or(-1);
    for_each_child(sexp_find(form, "entry-points"), [&](SexpRef p) {
      if (!is_list_headed(p, "point")) return;
      StageEntryPoint e;
      // The position is given by place and the yaw by name, as in (point 4 0 5 (yaw 1)). In (point
      // 4 5 (yaw 1)) the third child is a list, whose text is empty, so the last coordinate reads
      // as 0.
      for (uint32_t k = 0; k < 3; ++k) {
        SexpRef v = sexp_child(p, k + 1);
        e.position[k] = sexp_is_valid(v) ? cookplan::node_float(v) : 0.0f;
      }
      e.yaw = sexp_find_float(p, "yaw").value_or(0.0f);
      row.entry_points.push_back(e);
    });
    for_each_child(sexp_find(form, "objects"), [&](SexpRef o) {
      if (!is_list_headed(o, "object")) return;
      StageObject s;
      s.model = sexp_find_int(o, "model").value_or(-1);
      s.layer = sexp_find_int(o, "layer").value_or(2);
      s.submit = sexp_find_int(o, "submit").value_or(1);
      s.animate = sexp_find_int(o, "animate").value_or(0);
      read_longs(sexp_find(o, "lods"), s.lods);
      read_longs(sexp_find(o, "zones"), s.zones);
      row.objects.push_back(s);
    });
  }
  return true;
}
