/*
 * Fills RosterTables from the s-expression files of the tables folder, with a row's id as its
 * index in the vector. Each file is parsed, checked against the manifest's row counts and walked
 * row by row; a row function turns the form into a record, and grow_to makes room for it. Rows of
 * the big tables are read by node offset when they match a known layout and by a key walk
 * otherwise, with the same fields filled either way. tables_load_roster runs the files in sequence
 * and stops at the first failure, so the tables loaded before it stay filled.
 */
#include "src/tables/roster_tables.h"

#include <array>
#include <cstdio>
#include <utility>

#include "src/tables/tables_internal.h"

using namespace lsexp;
using namespace tables_detail;
using fight_tables::key_at;
using fight_tables::RowKeys;

namespace {

// Lists and the bare atom nil both come out as an empty string, which callers treat as no value.
// The kind test matters: a quoted "nil" is not an atom and keeps its text.
std::string value_string(SexpRef v) {
  const SexpNode* n = sexp_node_of(v);
  if (n == nullptr || n->kind == SEXP_LIST) return {};
  const std::string_view t = sexp_node_text(*v.storage, *n);
  if (n->kind == SEXP_ATOM && t == "nil") return {};
  return std::string(t);
}

// Takes the whole key list and accepts two forms of its first argument. A nested list gives all
// five figures, a plain value gives just the base and leaves the rest at their defaults. Without
// the key the curve comes back with the defaults, valid not being set.
RosterCurve list_curve(SexpRef list) {
  RosterCurve c;
  if (!sexp_is_valid(list)) return c;
  SexpRef x = sexp_arg(list, 0);
  if (sexp_is_list(x)) {
    // Child 0 is the nested list's head, so the figures start at child 1. Each assignment inside a
    // call moves v on by one, which makes the order of these lines the order of the figures in the
    // file.
    SexpRef v = sexp_child(x, 1);
    c.base = text_float(v);
    c.at_mid = text_float(v = sexp_next(v));
    c.at_max = text_float(v = sexp_next(v));
    c.mid = low_bits<int32_t>(text_long(v = sexp_next(v)));
    c.negative = low_bits<int32_t>(text_long(sexp_next(v)));
    c.valid = true;
    return c;
  }
  c.base = text_float(x);
  c.valid = sexp_is_valid(x);
  return c;
}

std::string roster_string(const RowFields& row, std::string_view key) { return value_string(row.arg(key, 0)); }

// Index of a row in its table once its id passed the bounds, -1 to skip it.
int64_t row_index(const std::string& path, int32_t id) {
  // A negative id is dropped silently, while one above kRosterMaxId is reported on stderr. Neither
  // fails the load; the upper bound also keeps one stray id from making grow_to allocate a huge
  // table.
  if (id < 0) return -1;
  if (id > kRosterMaxId) {
    std::fprintf(stderr, "tables: %s: id %d skipped (ids stop at %d)\n", path.c_str(), id, kRosterMaxId);
    return -1;
  }
  return id;
}

// Returns the slot for an index, growing the table as needed. With three rows, index 3 appends
// one, index 5 resizes to six and leaves rows 3 and 4 as copies of fill, and index 1 returns the
// existing row, so a repeated id overwrites the earlier one. The reference is good until the next
// growth.
template <class T>
T& grow_to(std::vector<T>& table, int64_t index, const T& fill = T()) {
  const auto i = static_cast<size_t>(index);
  if (i == table.size()) return table.emplace_back(fill);  // the rows come in id order
  if (table.size() < i) table.resize(i + 1, fill);
  return table[i];
}

// Loads the table at `path`, refuses it when it holds fewer rows of `head`
// than the manifest names for `file`, and hands each row whose id is a
// table index to f(row, index). reserve(n) first, with n the file's forms:
// the tables grow a row at a time, and their strings moved at each growth.
template <class F, class R = void (*)(size_t)>
bool load_rows_at(const std::string& path, std::string_view file, const char* head, const TableRowCounts& counts,
                  std::string& error, F&& f, R&& reserve = [](size_t) {}) {
  SexpDocument doc;
  // The row count is checked before any row is handed out, so a table that is too short leaves the
  // vectors as they were.
  if (!load_table(path, doc, error) || !tables_check_rows(counts, file, doc, {head}, error)) return false;
  reserve(doc.forms.size());
  for_each_row(doc, head, [&](SexpRef row, int32_t id) {
    int64_t index = row_index(path, id);
    if (index >= 0) f(row, index);
  });
  return true;
}

// The same for `file` of the tables folder.
template <class F, class R = void (*)(size_t)>
bool load_rows(const std::string& folder, const char* file, const char* head, const TableRowCounts& counts,
               std::string& error, F&& f, R&& reserve = [](size_t) {}) {
  // The same file goes by two names here: the path on disk for reading, and "tables/" plus the
  // file name for the manifest's counts, whatever the folder is.
  return load_rows_at(folder + "/" + file, std::string("tables/") + file, head, counts, error, std::forward<F>(f),
                      std::forward<R>(reserve));
}

// reserve(n) of each table.
template <class... T>
auto reserve_rows(std::vector<T>&... tables) {
  // The lambda holds references, so the vectors must outlive it. Tables reserved together are
  // those that one file fills in parallel.
  return [&tables...](size_t n) { (tables.reserve(n), ...); };
}

// Reads an (id, tune) pair from the first two arguments, so (body 12 -5) gives id 12 and tune -5.
// When the two values lie next to each other in the node storage they are read by index; otherwise
// each is looked up through the list.
BuildPart build_part(SexpRef keyed) {
  BuildPart p;
  if (const uint32_t run = sexp_args_in_run(keyed, 0, 2); run != SEXP_NONE) {
    p.id = low_bits<int16_t>(text_long_in_run(*keyed.storage, run));
    p.tune = low_bits<int8_t>(text_long_in_run(*keyed.storage, run + 1));
    return p;
  }
  p.id = low_bits<int16_t>(keyed_long(keyed, 0));
  p.tune = low_bits<int8_t>(keyed_long(keyed, 1));
  return p;
}

// The order here sets the positions in FoundKeys<9>, and key_at turns a name back into its
// position. A key added here also changes the array size that the loaders of vantoors.sexp spell
// out.
constexpr std::array<std::string_view, 9> kLoadoutKeys = {"unused_00", "body",   "leg",    "chip", "color",
                                                          "sticker",   "weapon", "option", "name"};

// The general reader for a loadout, for rows or weapon lists that don't fit the fixed layout. The
// name key is left to the caller, which stores it in a separate vector.
BuildRecord loadout_row(const FoundKeys<9>& f) {
  BuildRecord b;
  b.unused_00 = f.value<int16_t>(key_at(kLoadoutKeys, "unused_00"));
  b.body = build_part(f[key_at(kLoadoutKeys, "body")]);
  b.leg = build_part(f[key_at(kLoadoutKeys, "leg")]);
  b.chip = build_part(f[key_at(kLoadoutKeys, "chip")]);
  b.color = f.value<int16_t>(key_at(kLoadoutKeys, "color"));
  b.sticker = f.value<int16_t>(key_at(kLoadoutKeys, "sticker"));
  SexpRef slot = sexp_arg(f[key_at(kLoadoutKeys, "weapon")], 0);
  BuildPart* slots[4] = {&b.arm_a, &b.arm_b, &b.back_a, &b.back_b};
  for (BuildPart* p : slots) {
    // The slots go by position: arm_a, arm_b, back_a, back_b. An entry that is not a list, such as
    // nil, becomes id -1, which part_at answers with null, so the slot adds no weight. The step to
    // the next entry is taken either way, so an empty second slot does not shift the back weapons.
    if (sexp_is_list(slot)) {
      *p = build_part(slot);
    } else {
      p->id = -1;
    }
    slot = sexp_next(slot);
  }
  fill_values(b.option, f[key_at(kLoadoutKeys, "option")]);
  return b;
}

// A loadout row of vantoors.sexp in the tables' layout, its weapon list
// too: every value lies at a fixed offset from the row, read by index.
BuildRecord loadout_in_layout(SexpRef row) {
  // Nothing is checked from here on: the caller must have matched both the row against kVantoorRow
  // and its weapon list against kWeaponSlots, or these indices would land on other nodes.
  const ParseStorage& st = *row.storage;
  const auto c = static_cast<uint32_t>(row.index);
  // Value k of the key list at `offset`, two nodes past it.
  const auto at = [&](uint32_t offset, uint32_t k = 0) { return text_long_in_run(st, c + offset + 2 + k); };
  const auto part = [&](uint32_t offset) {
    BuildPart p;
    p.id = low_bits<int16_t>(at(offset));
    p.tune = low_bits<int8_t>(at(offset, 1));
    return p;
  };
  using fight_tables::kVantoorRow;
  using fight_tables::span_at;
  BuildRecord b;
  b.unused_00 = low_bits<int16_t>(at(span_at(kVantoorRow, "unused_00")));
  b.body = part(span_at(kVantoorRow, "body"));
  b.leg = part(span_at(kVantoorRow, "leg"));
  b.chip = part(span_at(kVantoorRow, "chip"));
  b.color = low_bits<int16_t>(at(span_at(kVantoorRow, "color")));
  b.sticker = low_bits<int16_t>(at(span_at(kVantoorRow, "sticker")));
  // The slot offsets count from the weapon list, not from the row, so the two are added before
  // part() skips the slot's own two nodes.
  constexpr uint32_t weapon = span_at(kVantoorRow, "weapon");
  b.arm_a = part(weapon + span_at(fight_tables::kWeaponSlots, "arm_a"));
  b.arm_b = part(weapon + span_at(fight_tables::kWeaponSlots, "arm_b"));
  b.back_a = part(weapon + span_at(fight_tables::kWeaponSlots, "back_a"));
  b.back_b = part(weapon + span_at(fight_tables::kWeaponSlots, "back_b"));
  constexpr uint32_t option = span_at(kVantoorRow, "option");
  // The count is fixed at ten, so b.option and the option list in kVantoorRow both have to hold at
  // least that many.
  for (uint32_t k = 0; k < 10; ++k) b.option[k] = low_bits<int16_t>(at(option, k));
  return b;
}

// The other big tables' rows as the tables hold them, so that their keys
// are found by offset rather than by a walk along each row.
constexpr std::array<fight_tables::KeyedSpan, 8> kPilotRow = {{{"id", 1, 3},
                                                               {"identity", 1, 3},
                                                               {"vantoor_identity", 1, 3},
                                                               {"team", 1, 3},
                                                               {"unused_06", 1, 3},
                                                               {"destruction_value", 0, 9},
                                                               {"reaction", 1, 3},
                                                               {"unused_1a", 1, 3}}};
// The layout decides how a row is read, not whether it loads: if the file's keys change and this
// list doesn't, found_keys falls back to the walk.
constexpr std::array<fight_tables::KeyedSpan, 5> kOpponentRow = {
    {{"id", 1, 3}, {"pilot", 1, 3}, {"loadout", 1, 3}, {"ai_profile", 1, 3}, {"level", 1, 3}}};
constexpr std::array<fight_tables::KeyedSpan, 6> kIdentityRow = {
    {{"id", 1, 3}, {"name", 1, 3}, {"name_en", 1, 3}, {"sprite", 1, 3}, {"unused_0a", 1, 3}, {"kind", 1, 3}}};

// The keys of a row: at their offsets when the row is in `layout`, else
// found by a walk.
template <const auto& layout, size_t N>
FoundKeys<N> found_keys(SexpRef row, const RowKeys<N>& keys, const std::array<uint32_t, N>& offsets) {
  // Both forms number the keys alike, because offsets was built from the same key list as keys.
  // Callers can therefore use one set of positions without knowing which form they got.
  return fight_tables::keyed_spans_in_order<layout>(row) ? FoundKeys<N>(row, offsets) : FoundKeys<N>(keys, row);
}

// The id is left out because for_each_row already passes it on. These positions serve kKeys, kAt
// and the value lambda in pilot_row alike, so all three must be built from this one list.
constexpr std::array<std::string_view, 7> kPilotKeys = {
    "identity", "vantoor_identity", "team", "unused_06", "destruction_value", "reaction", "unused_1a"};

// Builds one pilot, testing the layout once and using the answer for both the key lookup and the
// plain values. The destruction_value curve is a nested list and is read separately.
PilotRecord pilot_row(SexpRef row) {
  static const RowKeys<7> kKeys(kPilotKeys);
  static constexpr std::array<uint32_t, 7> kAt = fight_tables::spans_at(kPilotRow, kPilotKeys);
  const bool in_layout = fight_tables::keyed_spans_in_order<kPilotRow>(row);
  const FoundKeys<7> f = in_layout ? FoundKeys<7>(row, kAt) : FoundKeys<7>(kKeys, row);
  // Value 0 of key k: in the layout two nodes past its list, in a run.
  const auto value = [&](size_t k) {
    return in_layout ? text_long_in_run(*row.storage, static_cast<uint32_t>(row.index) + kAt[k] + 2)
                     : keyed_long(f[k], 0);
  };
  PilotRecord p;
  p.identity = low_bits<int16_t>(value(key_at(kPilotKeys, "identity")));
  p.vantoor_identity = low_bits<int16_t>(value(key_at(kPilotKeys, "vantoor_identity")));
  p.team = low_bits<int16_t>(value(key_at(kPilotKeys, "team")));
  p.unused_06 = low_bits<int16_t>(value(key_at(kPilotKeys, "unused_06")));
  SexpRef curve = sexp_arg(f[key_at(kPilotKeys, "destruction_value")], 0);
  // The curve has three outcomes: five adjoining values are read by index, another list is walked,
  // and anything that is not a list leaves the five fields at their defaults. The list test is
  // still needed beside the run test, as the run alone doesn't show that the value is a list.
  if (const uint32_t run = sexp_args_in_run(curve, 0, 5); run != SEXP_NONE && sexp_is_list(curve)) {
    const ParseStorage& st = *curve.storage;
    p.base = low_bits<int32_t>(text_long_in_run(st, run));
    p.at_mid = low_bits<int32_t>(text_long_in_run(st, run + 1));
    p.at_max = low_bits<int32_t>(text_long_in_run(st, run + 2));
    p.mid = low_bits<uint8_t>(text_long_in_run(st, run + 3));
    p.negative = low_bits<int8_t>(text_long_in_run(st, run + 4));
  } else if (sexp_is_list(curve)) {
    // Starts past the head of the list, in the order base, at_mid, at_max, mid, negative. Both
    // branches must narrow to the same types, or a pilot's figures would depend on how the row was
    // laid out.
    SexpRef v = sexp_child(curve, 1);
    p.base = low_bits<int32_t>(text_long(v));
    p.at_mid = low_bits<int32_t>(text_long(v = sexp_next(v)));
    p.at_max = low_bits<int32_t>(text_long(v = sexp_next(v)));
    p.mid = low_bits<uint8_t>(text_long(v = sexp_next(v)));
    p.negative = low_bits<int8_t>(text_long(sexp_next(v)));
  }
  p.reaction = low_bits<int16_t>(value(key_at(kPilotKeys, "reaction")));
  p.unused_1a = low_bits<int16_t>(value(key_at(kPilotKeys, "unused_1a")));
  return p;
}

// A part row's curves, then its class key where the table has one: found in
// one walk along the row.
constexpr std::array<std::string_view, 4> kCurveKeys = {"weight", "price", "durability", "capacity"};

// Serves tables with and without a class key. The curves take positions 0 to 3, so a fifth key is
// the class.
template <size_t N>
PartRow part_row(SexpRef row, const RowKeys<N>& keys) {
  const FoundKeys<N> f(keys, row);
  PartRow p;
  // Decided at compile time: with four keys there is no position 4 to read, and class_id keeps its
  // default.
  if constexpr (N > kCurveKeys.size()) p.class_id = f.template value<int32_t>(kCurveKeys.size());
  p.weight = list_curve(f[key_at(kCurveKeys, "weight")]);
  p.price = list_curve(f[key_at(kCurveKeys, "price")]);
  p.durability = list_curve(f[key_at(kCurveKeys, "durability")]);
  p.capacity = list_curve(f[key_at(kCurveKeys, "capacity")]);
  return p;
}

// Options carry plain numbers where other parts have curves, so they go to the flat fields and the
// curves stay at their defaults. That is why build_weight and part_price read flat_weight and
// flat_price for options.
PartRow option_row(SexpRef row) {
  static constexpr std::array<std::string_view, 3> kOptionKeys = {"weight", "price", "camo_frames"};
  static const RowKeys<3> kKeys(kOptionKeys);
  const FoundKeys<3> f(kKeys, row);
  PartRow p;
  p.flat_weight = f.value<int32_t>(key_at(kOptionKeys, "weight"));
  p.flat_price = f.value<int32_t>(key_at(kOptionKeys, "price"));
  p.camo_frames = f.value<int32_t>(key_at(kOptionKeys, "camo_frames"));
  return p;
}

// The key count is a template argument but the class key is known only at run time, so the generic
// lambda is instantiated once for four keys and once for five. The temporary RowKeys lives until
// the call returns, which covers the whole walk.
bool load_parts(const std::string& folder, const char* file, const char* head, const char* class_key,
                std::vector<PartRow>& table, const TableRowCounts& counts, std::string& error) {
  const auto load = [&](const auto& keys) {
    return load_rows(
        folder, file, head, counts, error, [&](SexpRef row, int64_t i) { grow_to(table, i) = part_row(row, keys); },
        reserve_rows(table));
  };
  if (!class_key) return load(RowKeys<4>(kCurveKeys));
  // The class key has to come last, since part_row takes it from the position after the curves.
  return load(RowKeys<5>({kCurveKeys[0], kCurveKeys[1], kCurveKeys[2], kCurveKeys[3], class_key}));
}

// The path is free, but the count is always looked up under the manifest's name for the rules.
// Names and subtitles grow together, so one index fits both vectors.
bool load_rules(const std::string& path, RosterTables& r, const TableRowCounts& counts, std::string& error) {
  return load_rows_at(path, "tables/tournament_rules.sexp", "rule", counts, error, [&](SexpRef form, int64_t i) {
    const RowFields row(form);
    grow_to(r.rule_names, i) = roster_string(row, "name");
    grow_to(r.rule_subtitles, i) = roster_string(row, "subtitle");
  }, reserve_rows(r.rule_names, r.rule_subtitles));
}

// Bodies put their body_class in class_id, while legs and weapons put their geometry there, so the
// meaning of class_id depends on the table. Chips have no such key and pass null.
bool load_parts(RosterTables& r, const std::string& folder, const TableRowCounts& counts, std::string& error) {
  return load_parts(folder, "bodies.sexp", "body", "body_class", r.bodies, counts, error) &&
         load_parts(folder, "legs.sexp", "leg", "geometry", r.legs, counts, error) &&
         load_parts(folder, "arm_weapons.sexp", "weapon", "geometry", r.arm_weapons, counts, error) &&
         load_parts(folder, "back_weapons.sexp", "weapon", "geometry", r.back_weapons, counts, error) &&
         load_parts(folder, "chips.sexp", "chip", nullptr, r.chips, counts, error) &&
         load_rows(folder, "options.sexp", "option", counts, error,
                   [&](SexpRef row, int64_t i) { grow_to(r.options, i) = option_row(row); }, reserve_rows(r.options));
}

}  // namespace

int32_t tables_roster_int(SexpRef row, std::string_view key, uint32_t position) {
  return low_bits<int32_t>(text_long(sexp_find_arg(row, key, position)));
}

std::string tables_roster_string(SexpRef row, std::string_view key) { return value_string(sexp_find_arg(row, key, 0)); }

RosterCurve tables_roster_curve(SexpRef row, std::string_view key) { return list_curve(sexp_find(row, key)); }

// Reads no manifest and passes default counts instead, so a single rules file can be loaded
// without the rest of the data folder.
bool tables_load_tournament_rules(const std::string& path, RosterTables& r, std::string& error) {
  return load_rules(path, r, TableRowCounts(), error);
}

bool tables_load_roster_parts(RosterTables& r, const std::string& folder, std::string& error) {
  return load_parts(r, folder, TableRowCounts(), error);
}

// The counts are read first; if that fails, no table has been touched.
bool tables_load_roster(RosterTables& r, const std::string& data_folder, std::string& error) {
  TableRowCounts counts;
  return tables_read_row_counts(counts, data_folder, error) && tables_load_roster(r, data_folder, counts, error);
}

// The tables are not cleared first: rows already in r are overwritten by id, and any beyond the
// new ids stay. Start from an empty RosterTables to get just the files' rows.
bool tables_load_roster(RosterTables& r, const std::string& data_folder, const TableRowCounts& counts,
                        std::string& error) {
  const std::string folder = data_folder + "/tables";
  bool ok = load_rows(folder, "opponents.sexp", "opponent", counts, error,
                      [&](SexpRef row, int64_t i) {
                        static constexpr std::array<std::string_view, 4> kOpponentKeys = {"pilot", "loadout",
                                                                                          "ai_profile", "level"};
                        static const RowKeys<4> kKeys(kOpponentKeys);
                        static constexpr std::array<uint32_t, 4> kAt = fight_tables::spans_at(kOpponentRow, kOpponentKeys);
                        const FoundKeys<4> f = found_keys<kOpponentRow>(row, kKeys, kAt);
                        OpponentEntry& e = grow_to(r.opponents, i);
                        e.pilot = f.value<int32_t>(key_at(kOpponentKeys, "pilot"));
                        e.loadout = f.value<int32_t>(key_at(kOpponentKeys, "loadout"));
                        e.ai_profile = f.value<int32_t>(key_at(kOpponentKeys, "ai_profile"));
                        e.level = f.value<int32_t>(key_at(kOpponentKeys, "level"));
                      },
                      reserve_rows(r.opponents)) &&
            load_rows(folder, "pilots.sexp", "pilot", counts, error,
                      [&](SexpRef row, int64_t i) { grow_to(r.pilots, i) = pilot_row(row); }, reserve_rows(r.pilots)) &&
            load_rows(folder, "vantoors.sexp", "vantoor", counts, error,
                      [&](SexpRef row, int64_t i) {
                        static const RowKeys<9> kKeys(kLoadoutKeys);
                        static constexpr std::array<uint32_t, 9> kAt =
                            fight_tables::spans_at(fight_tables::kVantoorRow, kLoadoutKeys);
                        const bool in_layout = fight_tables::keyed_spans_in_order<fight_tables::kVantoorRow>(row);
                        const FoundKeys<9> f = in_layout ? FoundKeys<9>(row, kAt) : FoundKeys<9>(kKeys, row);
                        // Reading by offset needs both tests to hold. A row that fits but has a
                        // differing weapon list, say with a nil slot, goes to loadout_row, which
                        // can still use the keys found by offset.
                        grow_to(r.loadouts, i) =
                            in_layout && fight_tables::keyed_spans_in_order<fight_tables::kWeaponSlots>(
                                             f[key_at(kLoadoutKeys, "weapon")])
                                ? loadout_in_layout(row)
                                : loadout_row(f);
                        grow_to(r.loadout_names, i) = value_string(sexp_arg(f[key_at(kLoadoutKeys, "name")], 0));
                      },
                      reserve_rows(r.loadouts, r.loadout_names)) &&
            load_rows(folder, "identities.sexp", "identity", counts, error, [&](SexpRef row, int64_t i) {
              static constexpr std::array<std::string_view, 3> kIdentityKeys = {"name_en", "name", "sprite"};
              static const RowKeys<3> kKeys(kIdentityKeys);
              static constexpr std::array<uint32_t, 3> kAt = fight_tables::spans_at(kIdentityRow, kIdentityKeys);
              const FoundKeys<3> f = found_keys<kIdentityRow>(row, kKeys, kAt);
              // The name_en text wins, and name is used when it is absent, nil or empty.
              std::string name = value_string(sexp_arg(f[key_at(kIdentityKeys, "name_en")], 0));
              grow_to(r.identity_names, i) =
                  name.empty() ? value_string(sexp_arg(f[key_at(kIdentityKeys, "name")], 0)) : name;
              grow_to(r.identity_sprites, i) = f.value<int32_t>(key_at(kIdentityKeys, "sprite"));
            }, reserve_rows(r.identity_names, r.identity_sprites));
  if (!ok) return false;

  // Team t sits at t + 1 so that team -1 (none) has slot 0.
  const std::string teams = folder + "/teams.sexp";
  SexpDocument doc;
  // Teams don't go through load_rows because row_index would drop id -1, which is a valid row
  // here. The parse and the count check are therefore repeated by hand.
  if (!load_table(teams, doc, error) || !tables_check_rows(counts, "tables/teams.sexp", doc, {"team"}, error))
    return false;
  r.team_names.reserve(doc.forms.size() + 1);
  for_each_row(doc, "team", [&](SexpRef row, int32_t id) {
    if (id < -1) return;
    if (id > kRosterMaxId) {
      // Called just for its message on stderr; the result is not needed, as the row is skipped
      // anyway.
      row_index(teams, id);
      return;
    }
    // Team 4 lands in slot 5, so readers of team_names have to add 1 to the team as well.
    grow_to(r.team_names, static_cast<int64_t>(id) + 1) = roster_string(RowFields(row), "name");
  });

  ok = load_rows(folder, "tournaments.sexp", "tournament", counts, error,
                 [&](SexpRef row, int64_t i) {
                   grow_to(r.tournament_names, i) = value_string(sexp_arg(fight_tables::row_find(row, "name"), 0));
                 },
                 reserve_rows(r.tournament_names)) &&
       load_rules(folder + "/tournament_rules.sexp", r, counts, error) && load_parts(r, folder, counts, error);
  if (!ok) return false;
  // A file can parse and still give no usable row, for instance when its ids are all negative.
  // Only these three tables are required to have rows at this point; the others may be empty.
  if (r.opponents.empty() || r.loadouts.empty() || r.pilots.empty()) {
    error = "roster tables empty (kg_extract --only tables)";
    return false;
  }
  return true;
}
