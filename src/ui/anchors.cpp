/*
 * Turns the text of an anchors file into AnchorScreen records, then answers which screen and which
 * rule apply to what is drawn. Both load functions pass a parsed document to a Loader made for
 * that one load, which reads the forms in file order and copies a group's rules into each screen
 * that uses it. The lookups pick a screen by state, then test sprites, pointer boxes and ticker
 * ends against its rules. The first matching rule wins, so the order in the file carries meaning.
 * Returned screen and rule pointers point into the caller's vector and go stale when it grows or
 * is cleared.
 */
#include "src/ui/anchors.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"

using lsexp::SexpRef;

namespace {

// Bounds what one range may add, so that a short text such as 0-2000000000 cannot fill memory.
constexpr int32_t kMaxRangeValues = 4096;

std::string_view text_of(SexpRef r) { return lsexp::sexp_text(r); }
bool is_list(SexpRef r) { return lsexp::sexp_is_list(r); }
SexpRef child(SexpRef r, uint32_t i) { return lsexp::sexp_child(r, i); }
uint32_t count(SexpRef r) { return lsexp::sexp_child_count(r); }
bool list_headed(SexpRef r, std::string_view head) { return is_list(r) && lsexp::sexp_atom_is(child(r, 0), head); }

// Base-0 integer at the start of text (strtoll's reading); *used the length read.
int64_t read_base0(std::string_view text, size_t* used) {
  // strtoll needs a terminated string, which a string_view does not promise, hence the copy.
  std::string s(text);
  char* end = nullptr;
  // Base 0 takes the radix from the prefix: 0x10 reads as 16, 010 as 8 and 10 as 10. Text without
  // a number gives 0 with *used = 0, which read_range relies on to notice a missing upper bound.
  long long v = std::strtoll(s.c_str(), &end, 0);
  *used = static_cast<size_t>(end - s.c_str());
  return v;
}

// Saturates instead of wrapping, so an oversized number in the file keeps its sign and stays an
// extreme value.
int32_t clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t read_int(SexpRef r) {
  size_t used;
  return clamp32(read_base0(text_of(r), &used));
}

// Decimal text only: sign, digits, point, digits, exponent. No inf, nan or
// hexadecimal, and a magnitude past the float range saturates, so nothing
// but finite floats comes from the file.
float read_number(SexpRef r) {
  std::string_view t = text_of(r);
  size_t i = 0;
  // This scan only finds where the decimal text ends; strtod does the conversion on the part it
  // accepts. Trailing text is ignored: 12px reads as 12, and 0x10 as 0 because the scan stops at
  // the x.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point are enough, so 5. and .5 both read, while a lone sign, a
  // lone point or a word gives 0.
  if (digits == 0) return 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    // The exponent is accepted only when a digit follows it. With 1e or 1e+, i stays in front of
    // the e and the value is 1.
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < t.size() && t[j] >= '0' && t[j] <= '9') {
      while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
      i = j;
    }
  }
  std::string s(t.substr(0, i));
  double v = std::strtod(s.c_str(), nullptr);
  // strtod returns infinity for text such as 1e999. The limits must come before the cast, because
  // converting a double outside the float range is undefined.
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// "N" or "N-M" (N to M inclusive, nothing when M < N, at most 4096 values).
void read_range(SexpRef r, std::vector<int32_t>& out) {
  std::string_view t = text_of(r);
  size_t used = 0;
  int64_t n = read_base0(t, &used);
  // The sign of the first number is already consumed, so a dash here is the separator: -3-2 reads
  // as -3 to 2. With nothing readable after the dash, as in 5-, only the first number is added.
  if (used < t.size() && t[used] == '-') {
    size_t used2 = 0;
    std::string_view rest = t.substr(used + 1);
    int64_t m = read_base0(rest, &used2);
    if (used2 > 0) {
      int32_t lo = clamp32(n), hi = clamp32(m);
      int32_t added = 0;
      // v is 64 bits wide because with hi at INT32_MAX a 32-bit counter would overflow before the
      // loop could end.
      for (int64_t v = lo; v <= hi && added < kMaxRangeValues; ++v, ++added) out.push_back(static_cast<int32_t>(v));
      return;
    }
  }
  out.push_back(clamp32(n));
}

bool kind_of_word(std::string_view w, AnchorKind* kind) {
  // The position in this table is cast to AnchorKind, so the words must keep the order of the
  // enum, as must the table in anchor_kind_word.
  static const char* const kWords[] = {"centre", "left", "right", "free", "extend", "blur"};
  for (int i = 0; i < 6; ++i) {
    if (w == kWords[i]) {
      *kind = static_cast<AnchorKind>(i);
      return true;
    }
  }
  return false;
}

bool edge_of_word(std::string_view w, EdgeMode* mode) {
  if (w == "mirror")
    *mode = EdgeMode::mirror;
  else if (w == "tile")
    *mode = EdgeMode::tile;
  else if (w == "clamp")
    *mode = EdgeMode::clamp;
  else
    return false;
  return true;
}

void read_area(SexpRef in, AnchorRule& rule) {
  rule.has_area = true;
  rule.area_x0 = read_number(child(in, 1));
  rule.area_y0 = read_number(child(in, 2));
  rule.area_x1 = read_number(child(in, 3));
  rule.area_y1 = read_number(child(in, 4));
}

// The options an "extend" rule and its rows share.
struct SideOptions {
  // The pointers lead into either an AnchorRule or an AnchorRow, so one reader fills both. fill
  // must point to four floats and lines to two, and the target must outlive this struct.
  EdgeMode* edge_mode;
  float* edge_texels;
  float* split;
  float* soft_blur;
  float* soft_tint;
  float* feather;
  float* fill;
  float* lines;
};

// The optional edge-mode word and edge length from element i on; returns the
// index of the first option list.
uint32_t read_edge_words(SexpRef form, uint32_t i, const SideOptions& o) {
  uint32_t n = count(form);
  // The order is fixed, word before number, and either may be absent: "tile 24" sets both, "24"
  // only the length. A word after the number is left to the caller's option loop, which skips
  // anything that is not a list.
  if (i < n && !is_list(child(form, i)) && edge_of_word(text_of(child(form, i)), o.edge_mode)) ++i;
  if (i < n && !is_list(child(form, i))) *o.edge_texels = read_number(child(form, i++));
  return i;
}

// One shared option list; false when the head is none of them.
bool read_side_option(SexpRef opt, const SideOptions& o) {
  std::string_view head = text_of(child(opt, 0));
  uint32_t n = count(opt);
  if (head == "split") {
    *o.split = read_number(child(opt, 1));
  } else if (head == "feather") {
    *o.feather = read_number(child(opt, 1));
  } else if (head == "soft") {
    *o.soft_blur = read_number(child(opt, 1));
    *o.soft_tint = n > 2 ? read_number(child(opt, 2)) : 1.0f;
  } else if (head == "fill") {
    // The limit of 4 keeps writes inside the array. Values not given keep what was there, so (fill
    // 10 20) changes only the first two.
    for (uint32_t k = 1; k < n && k <= 4; ++k) o.fill[k - 1] = read_number(child(opt, k));
  } else if (head == "lines") {
    for (uint32_t k = 1; k < n && k <= 2; ++k) o.lines[k - 1] = read_number(child(opt, k));
  } else {
    // Not an error: the caller goes on to test the heads that only it knows, such as side, inset
    // and rows.
    return false;
  }
  return true;
}

// State of a single load: the groups defined so far and the running count checked against the cap.
// A group must therefore stand before the forms that use it, and is unknown to a later load.
struct Loader {
  std::map<std::string, std::vector<AnchorRule>> groups;
  size_t records = 0;  // rules, rows, groups and screens held so far

  // Counts n records; false (with the message once per form) past the cap.
  bool take(size_t n, const std::string& form, bool* told) {
    // A refused request leaves the count unchanged, so a smaller one later in the file can still
    // be accepted.
    if (records + n > kAnchorMaxRecords) {
      if (!*told) std::fprintf(stderr, "anchors: too many rules in %s\n", form.c_str());
      *told = true;
      return false;
    }
    records += n;
    return true;
  }

  // Starts the row from the rule's settings as read up to this point, then applies the row's own
  // options. Option order in the rule therefore matters: with (feather 8) (rows 0 100) (feather 4)
  // the row keeps 8. Split, soft values and side are not inherited and start from the AnchorRow
  // defaults.
  void read_row(SexpRef opt, AnchorRule& rule) {
    AnchorRow row;
    row.y0 = read_number(child(opt, 1));
    row.y1 = read_number(child(opt, 2));
    row.edge_mode = rule.edge_mode;
    row.edge_texels = rule.edge_texels;
    row.feather = rule.feather;
    for (int k = 0; k < 4; ++k) row.fill[k] = rule.fill[k];
    row.lines[0] = rule.lines[0];
    row.lines[1] = rule.lines[1];
    SideOptions o{&row.edge_mode, &row.edge_texels, &row.split, &row.soft_blur,
                  &row.soft_tint, &row.feather,     row.fill,   row.lines};
    // Elements 0 to 2 are the head, y0 and y1.
    uint32_t i = read_edge_words(opt, 3, o);
    for (uint32_t n = count(opt); i < n; ++i) {
      SexpRef sub = child(opt, i);
      if (!is_list(sub)) continue;
      if (read_side_option(sub, o)) continue;
      if (lsexp::sexp_atom_is(child(sub, 0), "side")) row.side = text_of(child(sub, 1)) == "right" ? 1 : 0;
    }
    rule.rows.push_back(row);
  }

  // One rule item; false when its anchor word is missing or wrong.
  bool read_rule(SexpRef item, AnchorRule& rule) {
    std::string_view head = text_of(child(item, 0));
    uint32_t n = count(item);
    uint32_t k = 0;  // index of the anchor word
    if (head == "sprite") {
      k = 1;
      // Collects image numbers, ranges and areas until an anchor word ends the list. For (sprite
      // 3-5 (in 0 0 320 480) left) this gives images 3, 4, 5, the area, and k = 3 at the word
      // left.
      for (; k < n; ++k) {
        SexpRef e = child(item, k);
        if (!is_list(e) && kind_of_word(text_of(e), &rule.kind)) break;
        if (list_headed(e, "in"))
          read_area(e, rule);
        else
          read_range(e, rule.sprites);
      }
      if (k >= n) return false;
    } else if (head == "size" || head == "slots") {
      if (head == "size") {
        rule.size_w = read_number(child(item, 1));
        rule.size_h = read_number(child(item, 2));
      } else {
        rule.slot_lo = read_int(child(item, 1));
        rule.slot_hi = read_int(child(item, 2));
      }
      // The anchor word follows the head and two numbers, or comes one element later when an area
      // stands between.
      k = 3;
      if (n > 3 && list_headed(child(item, 3), "in")) {
        read_area(child(item, 3), rule);
        k = 4;
      }
    } else {  // region, ticker-end
      rule.has_area = true;
      rule.area_x0 = read_number(child(item, 1));
      rule.area_y0 = read_number(child(item, 2));
      rule.area_x1 = read_number(child(item, 3));
      rule.area_y1 = read_number(child(item, 4));
      rule.ticker_end = head == "ticker-end";
      k = 5;
    }
    SexpRef word = child(item, k);
    // All the forms meet here with k at the anchor word. For the sprite form this reads the same
    // word a second time, with the same result.
    if (k >= n || is_list(word) || !kind_of_word(text_of(word), &rule.kind)) return false;
    uint32_t i = k + 1;
    if (rule.kind == AnchorKind::blur) {
      // Radius and tint are positional, so a tint can only be given after a radius. Omitted ones
      // keep the rule's defaults of 12 and 0.55.
      if (i < n && !is_list(child(item, i))) rule.blur_radius = read_number(child(item, i++));
      if (i < n && !is_list(child(item, i))) rule.blur_tint = read_number(child(item, i));
    } else if (rule.kind == AnchorKind::extend) {
      SideOptions o{&rule.edge_mode, &rule.edge_texels, &rule.split, &rule.soft_blur,
                    &rule.soft_tint, &rule.feather,     rule.fill,   rule.lines};
      i = read_edge_words(item, i, o);
      for (; i < n; ++i) {
        SexpRef opt = child(item, i);
        // Options are applied in file order, so a repeated one overrides the earlier, except rows,
        // which adds a band each time.
        if (!is_list(opt) || read_side_option(opt, o)) continue;
        std::string_view h = text_of(child(opt, 0));
        if (h == "inset")
          rule.inset = read_number(child(opt, 1));
        else if (h == "rows")
          read_row(opt, rule);
      }
    }
    return true;
  }

  void read_form(SexpRef form, AnchorScreen& s) {
    bool told = false;
    // Elements 0 and 1 are the form's head and name. Groups and screens share this reader, so a
    // group may itself use an earlier group.
    for (uint32_t i = 2, n = count(form); i < n; ++i) {
      SexpRef item = child(form, i);
      if (!is_list(item)) continue;
      SexpRef h = child(item, 0);
      std::string_view head = is_list(h) ? std::string_view{} : text_of(h);
      uint32_t m = count(item);
      if (head == "states") {
        for (uint32_t k = 1; k < m; ++k) s.states.push_back(read_int(child(item, k)));
      } else if (head == "shows") {
        for (uint32_t k = 1; k < m; ++k) read_range(child(item, k), s.shows);
      } else if (head == "backdrop") {
        size_t used;
        // Keeps the low 32 bits rather than going through read_int, which would clamp a colour
        // with a high alpha: 0xFF000000 would become 0x7FFFFFFF.
        s.backdrop = static_cast<uint32_t>(read_base0(text_of(child(item, 1)), &used));
      } else if (head == "use") {
        std::string name(text_of(child(item, 1)));
        auto g = groups.find(name);
        if (g == groups.end()) {
          std::fprintf(stderr, "anchors: no group %s\n", name.c_str());
          continue;
        }
        if (name == "hud") s.hud = true;
        // Every use copies the group and is charged again, one for each rule and one for each row:
        // three rules with two rows in total cost 5. The copy is taken whole or not at all.
        size_t need = 0;
        for (const AnchorRule& r : g->second) need += 1 + r.rows.size();
        if (!take(need, s.name, &told)) continue;
        // The rules land at the place of the use form, so rules written before it win over the
        // group's and those after it lose.
        s.rules.insert(s.rules.end(), g->second.begin(), g->second.end());
      } else if (head == "sprite" || head == "size" || head == "slots" || head == "region" || head == "ticker-end") {
        AnchorRule rule;
        if (!read_rule(item, rule)) {
          std::fprintf(stderr, "anchors: a rule in %s doesn't read\n", s.name.c_str());
          continue;
        }
        if (!take(1 + rule.rows.size(), s.name, &told)) continue;
        s.rules.push_back(std::move(rule));
      } else {
        std::fprintf(stderr, "anchors: a rule in %s doesn't read\n", s.name.c_str());
      }
    }
  }

  void read_doc(const lsexp::SexpDocument& doc, std::vector<AnchorScreen>& screens) {
    for (size_t f = 0, n = lsexp::sexp_doc_size(doc); f < n; ++f) {
      SexpRef form = lsexp::sexp_doc_form(doc, f);
      if (!is_list(form)) continue;
      AnchorScreen s;
      s.name = std::string(text_of(child(form, 1)));
      // The contents are read before the head is looked at, so their records count towards the cap
      // even if the form is then dropped.
      read_form(form, s);
      std::string_view head = text_of(child(form, 0));
      bool told = false;
      if (head == "group") {
        if (!take(1, s.name, &told)) continue;
        // Only the rules of a group are kept; its states, shows, backdrop and hud flag are
        // discarded. A second group of the same name replaces the first, but screens already read
        // hold their own copies.
        groups[s.name] = std::move(s.rules);
      } else if (head == "screen") {
        if (!take(1, s.name, &told)) continue;
        screens.push_back(std::move(s));
      }
    }
  }
};

// Every condition the rule sets must hold, and unset ones (no area, slot_lo or size_w below 0, no
// sprites) are skipped. cx and cy are the centre in picture units, w and h the sprite's own size.
bool rule_matches(const AnchorRule& r, int32_t image, int32_t sprite, float cx, float cy, float w, float h) {
  // Ticker ends, passed as sprite -2, match only ticker-end rules, and such rules match nothing
  // else.
  if (r.ticker_end != (sprite == -2)) return false;
  if (r.has_area && !(r.area_x0 <= cx && cx < r.area_x1 && r.area_y0 <= cy && cy < r.area_y1)) return false;
  if (r.slot_lo >= 0 && !(r.slot_lo <= sprite && sprite <= r.slot_hi)) return false;
  if (!r.sprites.empty()) {
    if (image < 0) return false;
    bool found = false;
    for (int32_t v : r.sprites) found = found || v == image;
    if (!found) return false;
  }
  // Signs are dropped so that a negative width or height still matches. The difference must stay
  // below half a unit: a rule for 64 accepts -64 and 64.4 but not 64.5.
  if (r.size_w >= 0 && !(std::fabs(std::fabs(w) - r.size_w) < 0.5f && std::fabs(std::fabs(h) - r.size_h) < 0.5f))
    return false;
  return true;
}

}  // namespace

const char* anchor_kind_word(AnchorKind kind) {
  static const char* const kWords[] = {"centre", "left", "right", "free", "extend", "blur"};
  auto i = static_cast<size_t>(kind);
  // A value outside the enum reads as centre instead of indexing past the table.
  return i < 6 ? kWords[i] : "centre";
}

bool load_anchors_text(std::vector<AnchorScreen>& screens, const std::string& text, const std::string& name,
                       std::string& error) {
  lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  // On failure screens is left untouched, since nothing is appended until the parse has succeeded.
  // The name serves only the message.
  if (!doc.ok) {
    error = "can't parse " + name;
    if (!doc.errors.empty()) error += ": " + doc.errors[0].message;
    return false;
  }
  Loader().read_doc(doc, screens);
  return true;
}

bool load_anchors(std::vector<AnchorScreen>& screens, const std::string& path, std::string& error) {
  lsexp::SexpDocument doc;
  // The reader fills in the error itself; as with the text form, screens stays unchanged on
  // failure.
  if (!lsexp::sexp_load_file(path, doc, error)) return false;
  Loader().read_doc(doc, screens);
  return true;
}

const AnchorScreen* ui_find_anchor_screen(const std::vector<AnchorScreen>& screens, int32_t state,
                                          const std::vector<SpriteQuad>* draw_list) {
  // Remembers the first screen without shows but keeps searching, because a later screen whose
  // image is being drawn takes precedence.
  const AnchorScreen* plain = nullptr;
  for (const AnchorScreen& s : screens) {
    bool serves = false;
    for (int32_t st : s.states) serves = serves || st == state;
    if (!serves) continue;
    if (s.shows.empty()) {
      if (!plain) plain = &s;
      continue;
    }
    if (!draw_list) continue;
    for (const SpriteQuad& q : *draw_list) {
      // References from 0x10000 up carry an image number above that base, so 0x10005 is image 5.
      // Lower ones name no image and cannot satisfy shows.
      if (q.texture_ref < 0x10000) continue;
      int32_t image = q.texture_ref - 0x10000;
      for (int32_t v : s.shows)
        if (v == image) return &s;
    }
  }
  return plain;
}

AnchorKind anchor_match_rule(const AnchorScreen* screen, int32_t image, int32_t sprite, const float rect[4],
                             const RenderRect* view, const AnchorRule** rule) {
  if (!screen) return AnchorKind::centre;
  float cx = rect[0] + rect[2] / 2, cy = rect[1] + rect[3] / 2;
  if (view && view->w > 0 && view->h > 0) {
    // Scales the centre from the view's own size to the 576 x 448 area at (32, 16) in which the
    // rules are written. In a view 288 wide, x = 176 becomes (176 - 32) * 576 / 288 + 32 = 320.
    // The size passed on to the size test is not scaled.
    cx = (cx - 32) * 576 / view->w + 32;
    cy = (cy - 16) * 448 / view->h + 16;
  }
  for (const AnchorRule& r : screen->rules) {
    if (rule_matches(r, image, sprite, cx, cy, rect[2], rect[3])) {
      *rule = &r;
      return r.kind;
    }
  }
  return AnchorKind::centre;
}

// Repeats the matching for a point that has no image, slot or extent, so a change to rule_matches
// may be needed here too. The first ticker-end rule that fits decides, and kinds other than left
// and right give no shift.
float anchor_ticker_shift(const AnchorScreen* screen, const ViewFit& fit, float x, float y) {
  if (!screen) return 0;
  for (const AnchorRule& r : screen->rules) {
    if (!r.ticker_end) continue;
    if (r.has_area && !(r.area_x0 <= x && x < r.area_x1 && r.area_y0 <= y && y < r.area_y1)) continue;
    if (!r.sprites.empty() || r.slot_lo >= 0) continue;
    // A ticker end counts as having zero size, so a size condition fits only if it is itself below
    // half a unit.
    if (r.size_w >= 0 && !(r.size_w < 0.5f && r.size_h < 0.5f)) continue;
    if (r.kind == AnchorKind::right) return fit.hud_shift;
    if (r.kind == AnchorKind::left) return -fit.hud_shift;
    return 0;
  }
  return 0;
}

UiRect anchor_shift_box(const AnchorScreen* screen, const ViewFit& fit, const UiRect& box) {
  float rect[4] = {box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
  const AnchorRule* rule = nullptr;
  // With sprite -1, slot and ticker-end rules cannot match. The null view means the box is taken
  // as already being in picture units.
  AnchorKind k = anchor_match_rule(screen, box.image, -1, rect, nullptr, &rule);
  UiRect out = box;
  // Only left and right move the box, and both edges move by the same amount, so its width is
  // kept. With a shift of 40, a right-anchored box from 600 to 632 becomes 640 to 672.
  float d = k == AnchorKind::right ? fit.hud_shift : k == AnchorKind::left ? -fit.hud_shift : 0.0f;
  out.x0 += d;
  out.x1 += d;
  return out;
}

void anchor_rotated_centre(const SpriteQuad& q, float* cx, float* cy) {
  float x = q.position[0] + q.size[0] / 2, y = q.position[1] + q.size[1] / 2;
  if (q.angle != 0) {
    // The pivot is relative to the position. For position (100, 100), size (40, 20), pivot (0, 0)
    // and a quarter turn, the centre (120, 110) moves to (90, 120).
    float px = q.position[0] + q.pivot[0], py = q.position[1] + q.pivot[1];
    float c = std::cos(q.angle), s = std::sin(q.angle);
    float dx = x - px, dy = y - py;
    x = px + dx * c - dy * s;
    y = py + dx * s + dy * c;
  }
  *cx = x;
  *cy = y;
}

int32_t anchor_dump_frame() {
  static const int32_t frame = [] {
    const char* v = std::getenv("KESTRELGRIND_DEV_ANCHORS");
    if (!v) return -1;
    // Text that is not a number gives 0, which selects the first frame.
    return static_cast<int32_t>(std::strtol(v, nullptr, 10));
  }();
  return frame;
}

void anchor_dump(const AnchorScreen* screen, const Renderer* renderer, const std::vector<SpriteQuad>& draw_list) {
  static int64_t frames = 0;
  int32_t want = anchor_dump_frame();
  if (want < 0) return;
  // Counting starts at 0 with the first call, so a value of 3 prints on the fourth call, and no
  // later call prints again.
  if (frames++ != want) return;
  std::fprintf(stderr, "anchors: screen %s, %zu quads\n", screen ? screen->name.c_str() : "-", draw_list.size());
  int32_t views = renderer ? renderer->view_count() : 0;
  for (const SpriteQuad& q : draw_list) {
    float cx, cy;
    anchor_rotated_centre(q, &cx, &cy);
    // Rebuilds an upright rectangle around the rotated centre, so that anchor_match_rule, which
    // halves the size again, arrives at that same centre.
    float rect[4] = {cx - q.size[0] / 2, cy - q.size[1] / 2, q.size[0], q.size[1]};
    int32_t image = q.texture_ref >= 0x10000 ? q.texture_ref - 0x10000 : -1;
    // Declared outside the if because view may point to it until the match below. The index is
    // checked against the view count before the renderer is asked.
    RenderRect vr{};
    const RenderRect* view = nullptr;
    if (renderer && q.view >= 0 && q.view < views) {
      vr = renderer->view_rect(q.view);
      view = &vr;
    }
    const AnchorRule* rule = nullptr;
    AnchorKind k = anchor_match_rule(screen, image, q.texture_ref, rect, view, &rule);
    std::fprintf(stderr, "anchors: id %d slot %d at %.0f %.0f size %.0f %.0f layer 0x%x view %d %s%s mid %.0f %.0f\n",
                 image, q.texture_ref, q.position[0], q.position[1], q.size[0], q.size[1], q.layer, q.view,
                 anchor_kind_word(k), (q.flags & 0x10000000u) ? " full" : "", cx, cy);
  }
}
