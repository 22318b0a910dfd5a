/*
 * Reads, writes and queries lists of screen layouts, each a set of labelled rectangles keyed by
 * id, resolution and form factor. Text goes through the s-expression parser into layouts plus
 * diagnostics, and the writer emits the same forms, so a field added to one side must be added to
 * the other. Loading from disk, reloading and saving are built on that pair. The lookup, upsert
 * and removal helpers work on lists the caller owns, and the lookups return pointers into them.
 * The only state kept in this code is the current form factor, held in an atomic.
 */
#include "framework/layouts/layouts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

#include "framework/core/safe_file.h"
#include "framework/lsexp/sexp_fields.h"
#include "framework/settings/settings.h"

namespace lumek {
namespace {

using lsexp::SexpRef;

// An atom of optional sign and decimal digits that fits 32 signed bits.
std::optional<int32_t> layout_int(SexpRef r) {
  if (!lsexp::sexp_is_valid(r) || lsexp::sexp_kind(r) != lsexp::SEXP_ATOM) return std::nullopt;
  std::string_view t = lsexp::sexp_text(r);
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  // Catches an empty atom and a lone sign, which would otherwise read as 0.
  if (t.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Stops long digit runs before the 64-bit sum can overflow. The bound is looser than 32 bits
    // because the sign is applied later: "-2147483648" reaches 2147483648 here, passes, and
    // becomes the smallest int32, while the same digits without the sign fail the range check
    // below.
    if (v > int64_t{1} << 32) return std::nullopt;
  }
  if (neg) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

// Any finite number; an integer atom reads as a float too.
std::optional<float> layout_float(SexpRef r) {
  std::optional<float> f = lsexp::sexp_node_float(r);
  // Infinity and NaN count as a missing value, so an object carrying one is skipped by the parser.
  if (f && !std::isfinite(*f)) return std::nullopt;
  return f;
}

SexpRef field_value(SexpRef list, std::string_view name) { return lsexp::sexp_find_arg(list, name, 0); }

// The child count is tested first so that an empty list never has its first child compared.
bool headed(SexpRef r, std::string_view head) {
  return lsexp::sexp_is_list(r) && lsexp::sexp_child_count(r) > 0 &&
         lsexp::sexp_atom_is(lsexp::sexp_first_child(r), head);
}

// Severity 0 marks a warning. Only severity 1 clears ok at the end of parse_ui_layouts, so
// whatever is reported through here leaves the file usable.
void warn(UiLayoutsFile& f, std::string msg) { f.diagnostics.push_back({0, std::move(msg), 1, 1}); }

std::atomic<int32_t> g_form_factor{0};

constexpr std::string_view kLayoutsFile = "ui_layouts/layouts.lisp";

}  // namespace

// Any value other than 1 or 2 is named "desktop", so the writer always emits a name that
// layout_parse_form_factor accepts.
const char* layout_form_factor_name(FormFactor ff) {
  switch (static_cast<int32_t>(ff)) {
    case 1:
      return "tablet";
    case 2:
      return "phone";
    default:
      return "desktop";
  }
}

// The match is exact and case-sensitive: "Tablet" falls back to desktop with a warning. A null
// diagnostics pointer makes the fallback silent.
FormFactor layout_parse_form_factor(std::string_view name, std::vector<LayoutDiagnostic>* diagnostics) {
  if (name == "desktop") return FormFactor::desktop;
  if (name == "tablet") return FormFactor::tablet;
  if (name == "phone") return FormFactor::phone;
  if (diagnostics)
    diagnostics->push_back({0, "unknown form_factor '" + std::string(name) + "'; defaulting to desktop", 1, 1});
  return FormFactor::desktop;
}

UiLayoutsFile parse_ui_layouts(std::string_view text) {
  UiLayoutsFile f;
  lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  for (const lsexp::SexpError& e : doc.errors)
    f.diagnostics.push_back({1, e.message, static_cast<int32_t>(e.line), static_cast<int32_t>(e.column)});
  if (!doc.ok) return f;
  SexpRef root = lsexp::sexp_doc_find_form(doc, "ui_layouts");
  if (!lsexp::sexp_is_valid(root)) {
    f.diagnostics.push_back({1, "missing ui_layouts root", 1, 1});
    return f;
  }
  std::unordered_set<std::string> keys;
  // The first child is the ui_layouts head itself, so the walk starts at the one after it.
  for (SexpRef l = lsexp::sexp_next(lsexp::sexp_first_child(root)); lsexp::sexp_is_valid(l); l = lsexp::sexp_next(l)) {
    if (!headed(l, "layout")) continue;
    std::optional<int32_t> id = layout_int(field_value(l, "id"));
    std::optional<std::string> label = lsexp::sexp_node_string(field_value(l, "label"));
    SexpRef res = lsexp::sexp_find(l, "resolution");
    std::optional<int32_t> w = layout_int(field_value(res, "width"));
    std::optional<int32_t> h = layout_int(field_value(res, "height"));
    // These four fields are required. A layout lacking one is dropped with a warning and parsing
    // goes on with the next.
    if (!id || !label || !w || !h) {
      warn(f, "skipping malformed layout");
      continue;
    }
    UiLayout layout;
    layout.id = *id;
    layout.label = std::move(*label);
    layout.width = *w;
    layout.height = *h;
    // Optional: when the field is absent the layout keeps its default form factor and nothing is
    // reported.
    SexpRef ff = field_value(l, "form_factor");
    if (lsexp::sexp_is_list(ff))
      warn(f, "layout form_factor is not an atom/string; defaulting to desktop");
    else if (lsexp::sexp_is_valid(ff))
      layout.form_factor = layout_parse_form_factor(lsexp::sexp_text(ff), &f.diagnostics);
    // A layout without an objects form is valid and simply has no objects.
    SexpRef objects = lsexp::sexp_find(l, "objects");
    if (lsexp::sexp_is_valid(objects)) {
      for (SexpRef o = lsexp::sexp_next(lsexp::sexp_first_child(objects)); lsexp::sexp_is_valid(o);
           o = lsexp::sexp_next(o)) {
        if (!headed(o, "object")) continue;
        std::optional<int32_t> oid = layout_int(field_value(o, "id"));
        std::optional<std::string> olabel = lsexp::sexp_node_string(field_value(o, "label"));
        std::optional<float> x = layout_float(field_value(o, "x"));
        std::optional<float> y = layout_float(field_value(o, "y"));
        std::optional<float> ow = layout_float(field_value(o, "w"));
        std::optional<float> oh = layout_float(field_value(o, "h"));
        // One bad object costs only itself; the layout and its other objects are kept.
        if (!oid || !olabel || !x || !y || !ow || !oh) {
          warn(f, "skipping malformed object in layout " + layout.label);
          continue;
        }
        layout.objects.push_back({*oid, std::move(*olabel), *x, *y, *ow, *oh});
      }
    }
    // Id 7 at 1920 by 1080 on desktop gives "7:1920x1080:desktop". A repeated key is only
    // reported; both layouts still go into the list in file order.
    std::string key = std::to_string(layout.id) + ":" + std::to_string(layout.width) + "x" +
                      std::to_string(layout.height) + ":" + layout_form_factor_name(layout.form_factor);
    if (!keys.insert(key).second) warn(f, "duplicate layout variant " + key + "; latest wins on update");
    f.layouts.push_back(std::move(layout));
  }
  f.ok = true;
  for (const LayoutDiagnostic& d : f.diagnostics) f.ok = f.ok && d.severity != 1;
  return f;
}

UiLayoutsFile layout_load_file(const std::string& path) {
  std::optional<std::string> text = lsexp::sexp_read_text_file(path);
  if (!text) {
    UiLayoutsFile f;
    f.diagnostics.push_back({1, "failed to open layout file: " + path, 1, 1});
    return f;
  }
  return parse_ui_layouts(*text);
}

UiLayoutsFile layout_reload_file(std::vector<UiLayout>& target, const std::string& path) {
  UiLayoutsFile f = layout_load_file(path);
  // The target is replaced only by a file that parsed without errors, so a failed reload leaves
  // the layouts in use untouched. The diagnostics are returned either way.
  if (f.ok) target = f.layouts;
  return f;
}

std::string write_ui_layouts(const std::vector<UiLayout>& layouts) {
  std::string out = "(ui_layouts\n";
  for (const UiLayout& l : layouts) {
    out += "  (layout\n";
    out += "    (id " + std::to_string(l.id) + ")\n";
    out += "    (label " + lsexp::sexp_quote_string(l.label) + ")\n";
    out += "    (resolution (width " + std::to_string(l.width) + ") (height " + std::to_string(l.height) + "))\n";
    out += std::string("    (form_factor ") + layout_form_factor_name(l.form_factor) + ")\n";
    out += "    (objects\n";
    for (const UiLayoutObject& o : l.objects) {
      out += "      (object (id " + std::to_string(o.id) + ") (label " + lsexp::sexp_quote_string(o.label) + ") (x " +
             lumek_format_float(o.x) + ") (y " + lumek_format_float(o.y) + ") (w " + lumek_format_float(o.w) + ") (h " +
             lumek_format_float(o.h) + "))\n";
    }
    out += "    )\n";
    out += "  )\n";
  }
  out += ")\n";
  return out;
}

bool layout_save_file(const std::string& path, const std::vector<UiLayout>& layouts) {
  return lumek_write_file_safely(path, write_ui_layouts(layouts), "ui_layouts");
}

// A known id is overwritten in place, which keeps the object's position in the list; a new id goes
// to the end.
void layout_upsert_object(UiLayout& layout, const UiLayoutObject& object) {
  for (UiLayoutObject& o : layout.objects) {
    if (o.id == object.id) {
      o.label = object.label;
      o.x = object.x;
      o.y = object.y;
      o.w = object.w;
      o.h = object.h;
      return;
    }
  }
  layout.objects.push_back(object);
}

namespace {
// Removes every match, not just the first, and returns true when the list got shorter.
template <typename Match>
bool remove_objects(UiLayout& layout, Match match) {
  const size_t before = layout.objects.size();
  std::erase_if(layout.objects, match);
  return layout.objects.size() != before;
}

// These four fields identify a variant. The label and the objects play no part, so renaming a
// layout does not make a new one.
bool same_key(const UiLayout& l, int32_t id, int32_t width, int32_t height, FormFactor ff) {
  return l.id == id && l.width == width && l.height == height && l.form_factor == ff;
}

// Computed in 32-bit floats; a candidate without a size scores the largest
// float, which the strict comparison of the pick never takes.
float variant_score(const UiLayout& c, int32_t width, int32_t height) {
  if (c.width <= 0 || c.height <= 0) return std::numeric_limits<float>::max();
  const float rw = static_cast<float>(width), rh = static_cast<float>(height);
  const float cw = static_cast<float>(c.width), ch = static_cast<float>(c.height);
  const float dw = rw - cw, dh = rh - ch;
  // The aspect ratio difference is weighted by 1000 and added to the pixel distance. For a request
  // of 1920x1080, 1280x720 has the same shape but lies about 734 away, while 1920x1200 scores
  // about 178 for shape plus 120 for distance, 298 in all, and wins. The height must not be zero,
  // which layout_pick_variant ensures.
  return std::fabs(rw / rh - cw / ch) * 1000.0f + std::sqrt(dw * dw + dh * dh);
}

// A null ff accepts any form factor; the id must match in either case.
const UiLayout* pick_pass(const std::vector<UiLayout>& list, int32_t id, int32_t width, int32_t height,
                          const FormFactor* ff) {
  const UiLayout* kept = nullptr;
  float best = std::numeric_limits<float>::max();
  for (const UiLayout& l : list) {
    if (l.id != id || (ff && l.form_factor != *ff)) continue;
    const float s = variant_score(l, width, height);
    // Being strict, this keeps the earlier layout in the list when two score the same.
    if (s < best) {
      best = s;
      kept = &l;
    }
  }
  return kept;
}
}  // namespace

bool layout_remove_objects_by_id(UiLayout& layout, int32_t id) {
  return remove_objects(layout, [id](const UiLayoutObject& o) { return o.id == id; });
}

bool layout_remove_objects_by_label(UiLayout& layout, std::string_view label) {
  return remove_objects(layout, [label](const UiLayoutObject& o) { return o.label == label; });
}

// Returns the first match as a pointer into the layout's own list, so adding or removing objects
// can leave it dangling.
const UiLayoutObject* layout_find_object(const UiLayout& layout, int32_t id) {
  for (const UiLayoutObject& o : layout.objects)
    if (o.id == id) return &o;
  return nullptr;
}

const UiLayoutObject* layout_find_object_by_label(const UiLayout& layout, std::string_view label) {
  for (const UiLayoutObject& o : layout.objects)
    if (o.label == label) return &o;
  return nullptr;
}

const UiLayout* layout_find_variant(const std::vector<UiLayout>& list, int32_t id, int32_t width, int32_t height,
                                    FormFactor ff) {
  for (const UiLayout& l : list)
    if (same_key(l, id, width, height, ff)) return &l;
  return nullptr;
}

const UiLayout* layout_pick_variant(const std::vector<UiLayout>& list, int32_t id, int32_t width, int32_t height,
                                    FormFactor ff) {
  if (list.empty() || width <= 0 || height <= 0) return nullptr;
  // The form factor outranks the score: a poorly fitting layout of the requested one beats a
  // perfect fit of another. The second pass runs only when no layout with this id and form factor
  // has a positive size.
  if (const UiLayout* l = pick_pass(list, id, width, height, &ff)) return l;
  return pick_pass(list, id, width, height, nullptr);
}

void layout_upsert_variant(std::vector<UiLayout>& list, const UiLayout& layout) {
  const auto key = [&](const UiLayout& l) {
    return same_key(l, layout.id, layout.width, layout.height, layout.form_factor);
  };
  auto first = std::find_if(list.begin(), list.end(), key);
  if (first == list.end()) {
    list.push_back(layout);
    return;
  }
  // Only elements after the first match are erased, so this index stays right. With matches at 1
  // and 4, element 4 goes and element 1 is overwritten, keeping its place.
  const size_t at = static_cast<size_t>(first - list.begin());
  list.erase(std::remove_if(first + 1, list.end(), key), list.end());
  list[at] = layout;
}

void layout_clear_variants(std::vector<UiLayout>& list) { list.clear(); }

// Maps fractions f onto target t. With t at (100, 50) sized 800 by 600, the fractions (0.25, 0.5,
// 0.5, 0.25) give (300, 350) sized 400 by 150.
LayoutRect layout_rect_to_target(const LayoutRect& t, const LayoutRect& f) {
  return {t.x + t.w * f.x, t.y + t.h * f.y, t.w * f.w, t.h * f.h};
}

bool layout_rects_overlap(const LayoutRect& a, const LayoutRect& b) {
  // Strict comparisons mean that rectangles which only share an edge do not overlap.
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

LayoutRect layout_rect_intersection(const LayoutRect& a, const LayoutRect& b) {
  const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const float right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  // A 10 by 10 square at (0, 0) and another at (6, 4) give (6, 4) sized 4 by 6. Touching or
  // separate rectangles yield a default rectangle.
  if (left < right && top < bottom) return {left, top, right - left, bottom - top};
  return {};
}

// ---- the framework's variants ----

UiLayout lumek_make_layout(int32_t id, std::string_view label, int32_t width, int32_t height) {
  // Form factor and objects stay at their defaults; the caller sets them afterwards.
  UiLayout l;
  l.id = id;
  l.label = std::string(label);
  l.width = width;
  l.height = height;
  return l;
}

// Adding an id that the layout already holds replaces that object instead of duplicating it.
void lumek_layout_add_object(UiLayout& layout, int32_t id, std::string_view label, float x, float y, float w, float h) {
  layout_upsert_object(layout, UiLayoutObject{id, std::string(label), x, y, w, h});
}

const UiLayoutObject* lumek_layout_find_object(const UiLayout& layout, int32_t id) {
  return layout_find_object(layout, id);
}

const UiLayoutObject* lumek_layout_find_object_by_label(const UiLayout& layout, std::string_view label) {
  return layout_find_object_by_label(layout, label);
}

std::vector<UiLayout> lumek_load_ui_layouts() {
  UiLayoutsFile f = layout_load_file(lumek_settings_file(kLayoutsFile));
  // Every failure, a missing file included, comes back as an empty list, and the diagnostics are
  // dropped. Use layout_load_file where the reason matters.
  if (!f.ok) return {};
  return std::move(f.layouts);
}

bool lumek_save_ui_layout(const UiLayout& layout) {
  // Rejected before the file is touched: an id must be positive and a label non-empty.
  if (layout.id <= 0 || layout.label.empty()) return false;
  // A file that is there but unreadable fails the save; one that does not
  // parse counts as empty and is kept aside by the writer.
  std::string text;
  const lsexp::SexpFileState state = lsexp::sexp_read_text_file_state(lumek_settings_file(kLayoutsFile), text);
  if (state == lsexp::SexpFileState::unreadable) return false;
  std::vector<UiLayout> all;
  if (state == lsexp::SexpFileState::read) {
    UiLayoutsFile f = parse_ui_layouts(text);
    if (f.ok) all = std::move(f.layouts);
  }
  // The whole file is rewritten from the parsed list, so the other variants are carried over and
  // only the one with the same key is replaced.
  auto same = std::find_if(all.begin(), all.end(), [&](const UiLayout& l) {
    return same_key(l, layout.id, layout.width, layout.height, layout.form_factor);
  });
  if (same != all.end())
    *same = layout;
  else
    all.push_back(layout);
  return layout_save_file(lumek_settings_file(kLayoutsFile), all);
}

void lumek_set_form_factor(FormFactor ff) { g_form_factor.store(static_cast<int32_t>(ff)); }
FormFactor lumek_form_factor() { return static_cast<FormFactor>(g_form_factor.load()); }

int32_t lumek_new_layout_id() {
  std::unordered_set<int32_t> used;
  // Reads the layouts file on each call. Ids of layouts that exist only in memory are not in this
  // set.
  for (const UiLayout& l : lumek_load_ui_layouts()) used.insert(l.id);
  return lumek_draw_new_id(IdKind::ui_layout, used);
}

int32_t lumek_random_object_id() {
  // Both ends are included, so 0 is never drawn. Nothing here checks for a clash;
  // lumek_fresh_object_id does that against a given layout.
  std::uniform_int_distribution<int32_t> dist(1, 99999999);
  return dist(lumek_id_generator(IdKind::layout_object));
}

int32_t lumek_fresh_object_id(const UiLayout& layout) {
  // Scans the layout's objects for each id it is asked about, so the layout must already hold
  // every object the new id has to differ from.
  const auto taken = [&](int32_t id) { return layout_find_object(layout, id) != nullptr; };
  return lumek_draw_unique_id(lumek_id_generator(IdKind::layout_object), taken, nullptr, 1);
}

}  // namespace lumek
