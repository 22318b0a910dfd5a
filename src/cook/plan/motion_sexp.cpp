// Reads motion/<set>.sexp into a motion set. Tolerant: only a file that
// can't be loaded fails.
#include <cstdlib>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/plan/plan_readers.h"
#include "src/cook/plan/sexp_text.h"

using namespace lsexp;
using cookplan::for_each_child;
using cookplan::is_list_headed;

// A node that is not a (curve ...) list returns false and leaves the curve untouched, so present
// stays as the caller had it. The times and values lists are read independently of each other and
// appended, and a missing list simply adds nothing.
bool pack_read_motion_curve(SexpRef node, MotionCurve& curve) {
  if (!is_list_headed(node, "curve")) return false;
  curve.present = 1;
  SexpRef k = sexp_child(node, 1);
  curve.kind = sexp_is_valid(k) ? cookplan::node_ulong(k) : 0;
  for_each_child(sexp_find(node, "times"), [&](SexpRef t) {
    if (sexp_is_list(t) || sexp_atom_is(t, "times")) return;
    std::string s = cookplan::node_string(t);
    long v = std::strtol(s.c_str(), nullptr, 0);
    // Only the low 16 bits are kept and then read as signed, so 0xFFFF becomes -1 and 40000
    // becomes -25536.
    curve.times.push_back(static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v) & 0xFFFFu)));
  });
  for_each_child(sexp_find(node, "values"), [&](SexpRef v) {
    if (sexp_is_list(v) || sexp_atom_is(v, "values")) return;
    curve.values.push_back(cookplan::node_float(v));
  });
  return true;
}

// Axes go by position after the head: children 1, 2 and 3 fill axes 0, 1 and 2. A child that is
// not a curve still uses up its position, and its axis keeps its defaults.
void pack_read_motion_axes(SexpRef node, MotionCurve (&axes)[3]) {
  if (!sexp_is_valid(node)) return;
  for (uint32_t k = 0; k < 3; ++k) pack_read_motion_curve(sexp_child(node, k + 1), axes[k]);
}

namespace {

MotionTrack read_track(SexpRef t) {
  MotionTrack track;
  SexpRef flags = sexp_find(t, "flags");
  SexpRef fv = sexp_child(flags, 1);
  track.flags = sexp_is_valid(flags) && sexp_is_valid(fv) ? cookplan::node_ulong(fv) : 0;
  bool null = false;
  // The marker must be a list of its own, (null); a bare null atom among the children does not
  // count.
  for_each_child(t, [&](SexpRef c) { null = null || is_list_headed(c, "null"); });
  track.null = null ? 1 : 0;
  pack_read_motion_axes(sexp_find(t, "rotate"), track.rotate);
  pack_read_motion_axes(sexp_find(t, "translate"), track.translate);
  pack_read_motion_axes(sexp_find(t, "steps"), track.steps);
  return track;
}

}  // namespace

bool pack_cook_read_motion_sexp(const std::string& path, MotionSet& set, std::string& error) {
  SexpDocument doc;
  if (!sexp_load_file(path, doc, error)) return false;
  // Only the first form of the file is read.
  SexpRef top = sexp_doc_form(doc, 0);
  set.asset = sexp_find_int(top, "asset").value_or(-1);
  for_each_child(sexp_find(top, "slot-clips"), [&](SexpRef c) {
    if (sexp_atom_is(c, "slot-clips")) return;
    set.slot_clips.push_back(cookplan::node_long(c));
  });
  for_each_child(top, [&](SexpRef c) {
    if (!is_list_headed(c, "clip")) return;
    SexpRef nv = sexp_child(c, 1);
    unsigned long n = 0;
    if (sexp_is_valid(nv)) {
      std::string s = cookplan::node_string(nv);
      n = static_cast<unsigned long>(std::strtol(s.c_str(), nullptr, 0));
    }
    // A missing number means clip 0. A negative one turns into a huge unsigned value and is
    // dropped here, which also bounds the resize below: 4096 itself passes, so this loop grows the
    // table to 4097 entries at most.
    if (n > kMotionMaxClip) return;
    std::vector<MotionTrack> tracks;
    for_each_child(c, [&](SexpRef t) {
      if (is_list_headed(t, "track")) tracks.push_back(read_track(t));
    });
    // Clips may come in any order. Numbers that are skipped stay as empty track lists, and a
    // repeated number replaces the earlier clip.
    if (set.clips.size() <= n) set.clips.resize(n + 1);
    set.clips[n] = std::move(tracks);
  });
  return true;
}
