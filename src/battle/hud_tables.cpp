/*
 * Turns parsed s-expression forms into the fixed arrays and id-indexed lists of HudTables. Both
 * layout files are first gathered into two parallel lists, names and tables, and each wanted table
 * is then copied into its field by name, clamped to the field's size. The speaker files follow one
 * at a time: their forms are indexed by id, then appended as one entry per list. Since those lists
 * are only appended to, an entry's index equals its id only when the load starts with empty lists.
 */
#include "src/battle/hud_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "src/battle/hud_tables_internal.h"
#include "src/ui/ui_kit.h"

using namespace lsexp;

namespace {

// "color" and "flags": the text of the first value by strtoul in base 0.
uint32_t row_word(SexpRef row, std::string_view key) {
  // Base 0 lets the text choose its radix: "0x10" gives 16, "010" gives 8, and "-1" ends as
  // 0xFFFFFFFF after the cast. A missing value, a list or text with no leading number gives 0.
  const SexpRef v = sexp_find_arg(row, key, 0);
  if (!sexp_is_valid(v) || sexp_is_list(v)) return 0;
  const std::string text(sexp_text(v));
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

int32_t row_int(SexpRef row, std::string_view key, int32_t fallback) {
  return sexp_find_int(row, key).value_or(fallback);
}

float row_float(SexpRef row, std::string_view key, float fallback) {
  return sexp_find_float(row, key).value_or(fallback);
}

SpriteSlot read_sprite_slot(SexpRef row) {
  SpriteSlot s;
  s.sprite = row_int(row, "sprite", -1);
  s.x = row_float(row, "x", 0);
  s.y = row_float(row, "y", 0);
  s.blend = row_int(row, "blend", 0);
  s.color = row_word(row, "color");
  s.z = row_float(row, "z", 0);
  s.flags = row_word(row, "flags");
  return s;
}

// The scale and blend fallbacks repeat the HudRow defaults, so a row that names only its sprite
// and position is drawn unscaled with blend 257. Sprite slots differ here: their blend falls back
// to 0.
HudRow read_hud_row(SexpRef row) {
  HudRow r;
  r.sprite = row_int(row, "sprite", -1);
  r.x = row_float(row, "x", 0);
  r.y = row_float(row, "y", 0);
  r.scale_x = row_float(row, "scale_x", 1.0f);
  r.scale_y = row_float(row, "scale_y", 1.0f);
  r.blend = row_int(row, "blend", 257);
  r.color = row_word(row, "color");
  r.world_x = row_float(row, "world_x", 0);
  r.world_y = row_float(row, "world_y", 0);
  r.world_yaw = row_float(row, "world_yaw", 0);
  return r;
}

// Appends to `out`, starting after the head word. Strings and nested lists take no place, so
// (values 1 "a" 2) gives 1, 2; another atom that strtod cannot parse does take one, as 0.
void read_numbers(SexpRef values, std::vector<double>& out) {
  if (!sexp_is_list(values)) return;
  for (SexpRef v = sexp_next(sexp_head(values)); sexp_is_valid(v); v = sexp_next(v)) {
    if (sexp_is_string(v) || sexp_is_list(v)) continue;
    const std::string text(sexp_text(v));
    out.push_back(std::strtod(text.c_str(), nullptr));
  }
}

HudLayoutTable read_table_form(SexpRef form) {
  HudLayoutTable t;
  t.name = std::string(sexp_text(sexp_arg(form, 0)));
  const SexpRef kind = sexp_find_arg(form, "layout", 0);
  // Decided once for the whole form, so a table fills either sprite_slots or rows and never both.
  // Without a "layout" word its rows are read as HudRow.
  const bool slots = sexp_is_valid(kind) && !sexp_is_list(kind) && sexp_text(kind) == "SpriteSlot";
  read_numbers(sexp_find(form, "values"), t.numbers);
  for (SexpRef c = sexp_next(sexp_head(form)); sexp_is_valid(c); c = sexp_next(c)) {
    if (!sexp_is_list(c) || !sexp_atom_is(sexp_head(c), "row")) continue;
    if (slots)
      t.sprite_slots.push_back(read_sprite_slot(c));
    else
      t.rows.push_back(read_hud_row(c));
  }
  return t;
}

// The layout tables of both files, looked up by exact name, the first winning.
struct LayoutSet {
  // Borrowed, not copied: both lists must outlive the set. They run in parallel, since find uses
  // an index into names to pick the table.
  const std::vector<std::string>& names;
  const std::vector<HudLayoutTable>& tables;

  // The pointer leads into `tables` and holds while that vector is unchanged. A miss gives null,
  // which the copy helpers take as "leave the field alone".
  const HudLayoutTable* find(const char* name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return &tables[i];
    std::fprintf(stderr, "hud: no table %s\n", name);
    return nullptr;
  }
};

// N comes from the field's array type, so the field itself sets the limit: 20 rows into layout_1p
// fill its 18, while 5 rows fill places 0 to 4 and leave the other 13 as they were.
template <size_t N>
void copy_rows(const HudLayoutTable* t, HudRow (&out)[N]) {
  if (!t) return;
  const size_t n = std::min(N, t->rows.size());
  std::copy_n(t->rows.begin(), n, out);
}

// The cast drops the fraction: 3.9 becomes 3 and -3.9 becomes -3.
template <size_t N>
void copy_ints(const HudLayoutTable* t, int32_t (&out)[N]) {
  if (!t) return;
  const size_t n = std::min(N, t->numbers.size());
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(t->numbers[i]);
}

template <size_t N>
void copy_floats(const HudLayoutTable* t, float (&out)[N]) {
  if (!t) return;
  const size_t n = std::min(N, t->numbers.size());
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(t->numbers[i]);
}

// Only complete groups of W numbers count.
template <size_t N, size_t W, typename T>
void copy_groups(const HudLayoutTable* t, T (&out)[N][W]) {
  if (!t) return;
  // With W = 3, 11 numbers make 11 / 3 = 3 groups; the last two numbers are dropped and a fourth
  // group keeps its old contents. Number k of group i sits at i * W + k, so group 2 starts at
  // number 6.
  const size_t n = std::min(N, t->numbers.size() / W);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < W; ++k) out[i][k] = static_cast<T>(t->numbers[i * W + k]);
}

}  // namespace

void hud_apply_layouts(HudTables& hud, const std::vector<std::string>& names,
                       const std::vector<HudLayoutTable>& tables) {
  const LayoutSet set{names, tables};
  copy_rows(set.find("hud_layout_1p"), hud.layout_1p);
  copy_rows(set.find("hud_layout_2p"), hud.layout_2p);
  copy_rows(set.find("hud_layout_4p"), hud.layout_4p);
  copy_rows(set.find("hud_weapon_layouts"), hud.weapon_layouts);
  copy_rows(set.find("hud_vs_marks_1view"), hud.vs_marks_1view);
  copy_rows(set.find("hud_vs_marks_2view"), hud.vs_marks_2view);
  copy_ints(set.find("hud_ammo_digits_1view_left"), hud.ammo_digits_1view_left);
  copy_ints(set.find("hud_ammo_digits_1view_right"), hud.ammo_digits_1view_right);
  copy_ints(set.find("hud_ammo_digits_left"), hud.ammo_digits_left);
  copy_ints(set.find("hud_ammo_digits_4view_right"), hud.ammo_digits_4view_right);
  copy_ints(set.find("hud_ammo_digits_2view_right"), hud.ammo_digits_2view_right);
  copy_groups(set.find("hud_meter_walk_cells"), hud.meter_walk_cells);
  hud_copy_cell_pairs(set.find("hud_meter_bar_cells"), hud.meter_bar_cells);
  hud_copy_cell_pairs(set.find("hud_meter_speed_cells"), hud.meter_speed_cells);
  copy_groups(set.find("hud_meter_jump_cells"), hud.meter_jump_cells);
  copy_groups(set.find("hud_cloak_arrows"), hud.cloak_arrows);
  copy_floats(set.find("hud_view_switch_dx"), hud.view_switch_dx);
  copy_floats(set.find("hud_view_switch_dworld"), hud.view_switch_dworld);
  // The one layout field without a fixed size: the whole list is replaced, whatever its length.
  if (const HudLayoutTable* t = set.find("battle_sprites")) hud.battle_sprites = t->sprite_slots;
  const HudLayoutTable* vx = set.find("vs_empty_view_x");
  const HudLayoutTable* vy = set.find("vs_empty_view_y");
  // Both halves are needed. With one missing, the pairs could not be lined up, so the field stays
  // as it was.
  if (vx && vy) {
    // The cooked x table holds the first number of the point list, the y
    // table the rest.
    HudLayoutTable joined;
    // The field takes 4 pairs, 8 numbers. With one number in x and seven in y, the joined list
    // pairs x's number with y's first, then y's second with its third, and so on.
    joined.numbers = vx->numbers;
    joined.numbers.insert(joined.numbers.end(), vy->numbers.begin(), vy->numbers.end());
    copy_groups(&joined, hud.vs_empty_view);
  }
}

namespace {

// Accepts strings only; any other value gives an empty string, so the caller still has an entry to
// append and its lists stay in step.
std::string form_string(SexpRef form, std::string_view key) {
  const SexpRef v = sexp_find_arg(form, key, 0);
  return sexp_is_valid(v) && sexp_is_string(v) ? std::string(sexp_text(v)) : std::string();
}

ReactionProfile read_profile(SexpRef form) {
  ReactionProfile p;
  const SexpRef barks = sexp_find(form, "barks");
  if (!sexp_is_list(barks)) return p;
  int k = 0;
  // A script's position is its bark kind, and anything past kHudBarkKinds is ignored.
  for (SexpRef v = sexp_next(sexp_head(barks)); sexp_is_valid(v) && k < kHudBarkKinds; v = sexp_next(v), ++k) {
    // The loop still advances k here, so a "nil" or a list holds its place with script 0: (barks
    // 0x10 nil 0x20) sets kind 0 to 16 and kind 2 to 32.
    if (sexp_is_list(v) || sexp_atom_is(v, "nil")) continue;
    const std::string text(sexp_text(v));
    p.bark_scripts[k] = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
  }
  return p;
}

}  // namespace

// Each ref adds exactly one entry to every list of its file, with a fallback where a value is
// missing. That keeps the lists equally long, so one id reads the same form in all of them.
void hud_apply_speakers(HudTables& hud, HudSpeakerFile file, const std::vector<SexpRef>& refs) {
  for (SexpRef f : refs) {
    switch (file) {
      case HudSpeakerFile::identities:
        hud.identity_names_en.push_back(form_string(f, "name_en"));
        hud.identity_names.push_back(form_string(f, "name"));
        hud.identity_sprites.push_back(row_int(f, "sprite", -1));
        break;
      case HudSpeakerFile::pilots:
        hud.pilot_identities.push_back(row_int(f, "identity", -1));
        hud.pilot_vantoor_identities.push_back(row_int(f, "vantoor_identity", -1));
        hud.pilot_reactions.push_back(row_int(f, "reaction", 0));
        break;
      case HudSpeakerFile::chips:
        hud.chip_bark_profiles.push_back(row_int(f, "bark_profile", 0));
        hud.chip_families.push_back(row_int(f, "family", -1));
        hud.chip_names.push_back(form_string(f, "name"));
        break;
      case HudSpeakerFile::reaction_profiles:
        hud.reaction_profiles.push_back(read_profile(f));
        break;
    }
  }
}

void hud_layout_forms(const SexpDocument& doc, std::vector<std::string>& names, std::vector<HudLayoutTable>& tables) {
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    const SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_is_list(form) || !sexp_atom_is(sexp_head(form), "table")) continue;
    // Table and name are pushed together, which keeps the two lists parallel across several files.
    tables.push_back(read_table_form(form));
    names.push_back(tables.back().name);
  }
}

bool read_layout_table(Ui& ui, const std::string& file, std::vector<std::string>& names,
                       std::vector<HudLayoutTable>& tables, std::string& error) {
  // The document may end with this call because read_table_form copies names and numbers out of
  // it.
  SexpDocument doc;
  if (!ui_read_packed_file(ui, file, doc, error)) return false;
  hud_layout_forms(doc, names, tables);
  return true;
}

// Gives callers outside this source file the 18-row case of a template that is local to it.
void hud_copy_layout_rows(const HudLayoutTable* table, HudRow (&out)[18]) { copy_rows(table, out); }

void hud_copy_cell_pairs(const HudLayoutTable* table, int32_t (&out)[7][2]) { copy_groups(table, out); }

// `doc` belongs to the caller because the refs point at its forms; keep it as long as the refs are
// in use.
bool hud_read_forms_by_id(Ui& ui, const std::string& file, const std::string& head, std::vector<SexpRef>& refs,
                          SexpDocument& doc, std::string& error) {
  if (!ui_read_packed_file(ui, file, doc, error)) return false;
  hud_index_forms(doc, file, head, refs);
  return true;
}

void hud_index_forms(const SexpDocument& doc, const std::string& file, const std::string& head,
                     std::vector<SexpRef>& refs) {
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    const SexpRef form = sexp_doc_form(doc, i);
    if (!sexp_is_list(form) || !sexp_atom_is(sexp_head(form), head)) continue;
    // A form without an id is treated like one with a negative id and skipped.
    const int32_t id = sexp_find_int(form, "id").value_or(-1);
    if (id < 0) continue;
    // A place per id up to the highest: an id in the billions would ask for
    // gigabytes.
    if (id > kHudMaxTableId) {
      std::fprintf(stderr, "hud: %s: id %d skipped (ids stop at %d)\n", file.c_str(), id, kHudMaxTableId);
      continue;
    }
    const size_t n = static_cast<size_t>(id);
    // Ids 0 then 3 grow refs from 1 to 4 places, with 1 to 3 all holding form 3; a later id 1
    // replaces its own place. Gaps therefore always hold some form of this head.
    if (n >= refs.size()) refs.resize(n + 1, form);
    // For a repeated id the last form wins, the reverse of the layout tables, where the first name
    // does.
    refs[n] = form;
  }
}

bool load_hud(HudTables& hud, Ui& ui, std::string& error) {
  std::vector<std::string> names;
  std::vector<HudLayoutTable> tables;
  // hud.sexp goes first so that its table wins when both files use a name. Nothing is applied
  // until both are read, so a failure here leaves `hud` untouched.
  if (!read_layout_table(ui, "ui/layouts/hud.sexp", names, tables, error)) return false;
  if (!read_layout_table(ui, "ui/layouts/battle.sexp", names, tables, error)) return false;
  hud_apply_layouts(hud, names, tables);
  for (const HudSpeakerSource& s : kHudSpeakerFiles) {
    // Fresh for each file: refs kept from the file before would stay in the places this one does
    // not fill.
    std::vector<SexpRef> refs;
    SexpDocument doc;
    if (!hud_read_forms_by_id(ui, s.file, s.head, refs, doc, error)) return false;
    hud_apply_speakers(hud, s.which, refs);
  }
  return true;
}
