/*
 * Turns two scene files of the core pack into fixed-size records indexed by scene state. The
 * camera file is parsed by two independent loaders: one takes fixed-point curves from a scene's
 * root node, the other float curves from its camera node, so a scene can count as there in one
 * record and not in the other. The ending loader fills shots and beeps from the second file. Each
 * loader resets its record before reading, so a failed read leaves defaults, not the previous
 * contents.
 */
#include "src/tables/scene_tables.h"

#include "src/tables/fight_readers.h"

using namespace lsexp;
using namespace fight_tables;

namespace {

const char kScenesHint[] = " (run kg_extract --only scenes)";

bool read_scene_table(const PackFile& core, const char* name, SexpDocument& doc, std::string& error) {
  if (core.read_sexp_table(name, doc, error)) return true;
  error += kScenesHint;
  return false;
}

void read_float_curve(SexpRef form, MotionCurve& out) { read_curve_form(form, out, node_float); }

// (scene STATE ...) with STATE compared unsigned; -1 past the table.
int scene_state(SexpRef form) {
  const uint32_t s = node_uint(sexp_child(form, 1));
  return s < static_cast<uint32_t>(kSceneCount) ? static_cast<int>(s) : -1;
}

}  // namespace

void tables_read_fixed_curve(SexpRef form, FixedCurve& curve) { read_curve_form(form, curve, node_fixed); }

bool tables_load_battle_scene_cameras(BattleSceneCameras& t, const PackFile& core, std::string& error) {
  t = BattleSceneCameras{};
  SexpDocument doc;
  if (!read_scene_table(core, "tables/scene_cameras.sexp", doc, error)) return false;
  for_each_form(doc, "scene", [&](SexpRef form) {
    const int s = scene_state(form);
    if (s < 0) return;
    const SexpRef camera = row_find(form, "camera");
    // The duration is stored before the translate check below, so a scene with a camera but no
    // root translate still has its length while present stays 0.
    if (sexp_is_valid(camera)) t.durations[s] = row_find_int(camera, "duration").value_or(0);
    const SexpRef root = row_find(form, "root");
    const SexpRef translate = row_find(root, "translate");
    if (!sexp_is_valid(translate)) return;
    BattleSceneCamera& e = t.entries[s];
    tables_read_fixed_curve(sexp_arg(translate, 0), e.translate_x);
    tables_read_fixed_curve(sexp_arg(translate, 1), e.translate_y);
    tables_read_fixed_curve(sexp_arg(translate, 2), e.translate_z);
    const SexpRef rotate = row_find(root, "rotate");
    if (sexp_is_valid(rotate)) {
      // Only argument 1, the y curve, is kept; arguments 0 and 2 of rotate are not read.
      tables_read_fixed_curve(sexp_arg(rotate, 1), e.rotate_y);
      e.has_rotate = 1;
    }
    e.present = 1;
  });
  return true;
}

bool tables_load_scene_cameras(SceneCamera (&cameras)[kSceneCount], const PackFile& core, std::string& error) {
  for (SceneCamera& c : cameras) c = SceneCamera{};
  SexpDocument doc;
  if (!read_scene_table(core, "tables/scene_cameras.sexp", doc, error)) return false;
  for_each_form(doc, "scene", [&](SexpRef form) {
    const int s = scene_state(form);
    const SexpRef camera = row_find(form, "camera");
    if (s < 0 || !sexp_is_valid(camera)) return;
    SceneCamera& c = cameras[s];
    c.valid = 1;
    // The flag sits on the scene form itself, beside camera, and any nonzero number becomes 1.
    c.relative = row_find_int(form, "relative").value_or(0) != 0 ? 1 : 0;
    c.duration = row_find_int(camera, "duration").value_or(0);
    const SexpRef curves = row_find(camera, "curves");
    for (uint32_t i = 0; i < 8; ++i) read_float_curve(sexp_arg(curves, i), c.curves[i]);
  });
  return true;
}

bool tables_load_scene_ending(SceneEnding& e, const PackFile& core, std::string& error) {
  e = SceneEnding{};
  SexpDocument doc;
  if (!read_scene_table(core, "tables/scene_ending.sexp", doc, error)) return false;
  for_each_form(doc, "shot", [&](SexpRef form) {
    const SexpRef state = sexp_child(form, 1);
    if (!sexp_is_valid(state)) return;
    const uint32_t s = node_uint(state);
    if (s < 8 || s > 18) return;
    // States 8 to 18 fill shots 0 to 10, so state 12 lands in shots[4].
    EndingShot& shot = e.shots[s - 8];
    shot.length = row_fixed(form, "length");
    shot.fade_in = row_fixed(form, "fade-in");
    shot.fade_out_at = row_fixed(form, "fade-out-at");
    shot.capture = row_fixed(form, "capture");
    shot.script_at = row_fixed(form, "script-at");
    shot.route = row_int(form, "route");
    shot.script = node_uint(sexp_arg(row_find(form, "script"), 0)) != 0 ? 1 : 0;
    // The order of the pointers is the order of the file's values: value 3 of paper goes to
    // paper_fb and value 6 to paper_fd.
    int32_t* paper[7] = {&shot.paper_a, &shot.paper_fa, &shot.paper_b, &shot.paper_fb,
                         &shot.paper_c, &shot.paper_fc, &shot.paper_fd};
    for (uint32_t k = 0; k < 7; ++k) *paper[k] = row_int_at(form, "paper", k);
  });
  for_each_form(doc, "beeps", [&](SexpRef form) {
    for_each_value(form, [&](SexpRef v) {
      // beep_count runs on across several beeps forms; values past kEndingBeeps are dropped.
      if (e.beep_count < kEndingBeeps) e.beeps[e.beep_count++] = node_int(v);
    });
  });
  e.loaded = 1;
  return true;
}
