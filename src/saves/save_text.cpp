// The save text: the writer renders one form per section of the image, the
// tournament block last; the reader parses such text back into an image,
// reporting the first fault it meets. Text in the writer's own layout is
// read first the short way, without the parse (save_text_layout.cpp).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "framework/lsexp/sexp_fields.h"
#include "src/saves/saves.h"
#include "src/saves/saves_internal.h"

namespace {

void add_int(std::string& out, int64_t v) { out += std::to_string(v); }

// " (key v)"
void field(std::string& out, const char* key, int64_t v) {
  out += " (";
  out += key;
  out += ' ';
  add_int(out, v);
  out += ')';
}

void field_bool(std::string& out, const char* key, bool v) {
  out += " (";
  out += key;
  out += v ? " true)" : " false)";
}

// A line break and two spaces before the next field, whose own space is the
// second.
void new_line(std::string& out) { out += "\n "; }

// The word of a value, its integer outside the table.
void add_word(std::string& out, int64_t v, const std::string_view* words, int64_t count) {
  if (v >= 0 && v < count)
    out += words[v];
  else
    add_int(out, v);
}

void field_word(std::string& out, std::string_view key, int64_t v, const std::string_view* words, int64_t count) {
  out += " (";
  out += key;
  out += ' ';
  add_word(out, v, words, count);
  out += ')';
}

// Glyph codes up to the first -1, at most n.
void field_glyphs(std::string& out, const char* key, const int16_t* codes, int n) {
  out += " (";
  out += key;
  for (int i = 0; i < n && codes[i] != -1; ++i) {
    out += ' ';
    add_int(out, codes[i]);
  }
  out += ')';
}

template <typename T>
void field_list(std::string& out, const char* key, const T* values, int n) {
  out += " (";
  out += key;
  for (int i = 0; i < n; ++i) {
    out += ' ';
    add_int(out, values[i]);
  }
  out += ')';
}

// Nothing for 0, the bare index for 1, (index value) otherwise.
void field_owned(std::string& out, const char* key, const uint8_t* table, int n) {
  out += " (";
  out += key;
  for (int i = 0; i < n; ++i) {
    if (table[i] == 0) continue;
    out += ' ';
    if (table[i] == 1) {
      add_int(out, i);
    } else {
      out += '(' + std::to_string(i) + ' ' + std::to_string(table[i]) + ')';
    }
  }
  out += ')';
}

void format_story(std::string& out, const StoryProgress& s) {
  out += "(story";
  field(out, "day", s.day);
  field(out, "money", s.money);
  field_bool(out, "beaten", s.beaten != 0);
  field(out, "cycles", s.cycles);
  field(out, "days-played", s.days_played);
  field(out, "area-selected", s.area_selected);
  field(out, "map-spin-money", s.map_spin_money);
  new_line(out);
  field_list(out, "lineup", s.lineup, 4);
  new_line(out);
  out += " (events-done";
  for (int i = 0; i < 160; ++i)
    if ((s.events_done[i / 32] >> (i % 32)) & 1u) out += ' ' + std::to_string(i);
  out += ')';
  new_line(out);
  out += " (songs";
  for (int j = 0; j < 210; ++j) {
    if (s.songs[j] == 0) continue;
    out += " (" + std::to_string(j) + ' ';
    add_word(out, s.songs[j], kSaveSongStates, 3);
    out += ')';
  }
  out += ')';
  new_line(out);
  field_list(out, "tournament-won", s.tournament_won, 56);
  out += ")\n";
}

void format_pools(std::string& out, const StoryProgress& s) {
  out += "(pools";
  for (int id = 0; id < 272; ++id) {
    out += "\n  (pool " + std::to_string(id);
    for (int k = 0; k < 9; ++k) out += ' ' + std::to_string(s.pools[id][k]);
    out += ')';
  }
  out += ")\n";
}

void format_pc_rules(std::string& out, const StoryProgress& s) {
  out += "(pc-rules";
  field_bool(out, "cheated", s.cheated != 0);
  field_bool(out, "infinite-money", s.infinite_money != 0);
  field(out, "tune-divisor", s.tune_divisor);
  field(out, "shop-divisor", s.shop_divisor);
  field(out, "money-won", s.money_won);
  out += ")\n";
}

void format_garages(std::string& out, const Garages& g) {
  out += "(garages";
  field(out, "selected", g.selected);
  out += " (unlocked";
  for (int i = 0; i < 32; ++i)
    if ((g.unlocked >> i) & 1u) out += ' ' + std::to_string(i);
  out += ')';
  new_line(out);
  field_owned(out, "colors-owned", g.colors_owned, 57);
  new_line(out);
  field_owned(out, "stickers-owned", g.stickers_owned, 206);
  out += ")\n";
  for (int m = 0; m < 10; ++m) {
    const Garage& r = g.garages[m];
    out += "(garage " + std::to_string(m);
    field_glyphs(out, "name", r.name, 9);
    field(out, "body", r.body);
    field(out, "leg", r.leg);
    field_list(out, "arm", r.arm, 2);
    field_list(out, "back", r.back, 2);
    field(out, "chip", r.chip);
    field_list(out, "option", r.option, 10);
    field(out, "color", r.colour);
    field(out, "sticker", r.sticker);
    out += ")\n";
  }
}

void format_items(std::string& out, const Garages& g) {
  for (int n = 0; n < 255; ++n) {
    const InventoryItem& it = g.items[n];
    if (it.garage == -1 && it.tune == 0 && it.kind == -1 && it.part == -1 && it.name[0] == -1) continue;
    out += "(item " + std::to_string(n);
    field_word(out, "kind", it.kind, kSaveKinds, 6);
    field(out, "part", it.part);
    field(out, "tune", it.tune);
    field(out, "garage", it.garage);
    if (it.name[0] != -1) field_glyphs(out, "name", it.name, 9);
    out += ")\n";
  }
}

void format_profile(std::string& out, const PilotProfile& p, const GameOptions& o) {
  out += "(pilot";
  field_glyphs(out, "name", p.name, 10);
  out += ")\n(records";
  field(out, "total-earned", p.total_earned);
  field(out, "best-payout", p.best_payout);
  field(out, "battles", p.battles);
  field(out, "wins", p.wins);
  field(out, "kills", p.kills);
  field(out, "drones-shot-down", p.drones_shot_down);
  new_line(out);
  field(out, "play-time", p.play_time);
  field(out, "longest-battle", p.longest_battle);
  field(out, "shortest-battle", p.shortest_battle);
  field(out, "saves", p.saves);
  new_line(out);
  field(out, "enemy-weapons-destroyed", p.enemy_weapons_destroyed);
  field(out, "weapons-destroyed", p.weapons_destroyed);
  field(out, "play-clock", p.play_clock);
  out += ")\n(music";
  field(out, "selected", p.music.selected);
  field_bool(out, "random", p.music.random != 0);
  field_list(out, "zerer-ara-stock", p.music.zerer_ara_stock, 10);
  for (int k = 0; k < 8; ++k) {
    out += "\n  (playlist " + std::to_string(k);
    field_glyphs(out, "name", p.music.playlist_names[k], 9);
    int last = 11;
    while (last >= 0 && p.music.playlists[k][last] == -1) --last;
    field_list(out, "songs", p.music.playlists[k], last + 1);
    out += ')';
  }
  out += ")\n(options";
  field(out, "music-volume", o.music_volume);
  field(out, "se-volume", o.se_volume);
  field_list(out, "screen-shift", o.screen_shift, 2);
  field(out, "vibration", o.vibration);
  field(out, "flag-31", o.flag_31);
  field(out, "camera-view", p.camera_view);
  out += ")\n(buttons";
  const PlayerButtons& b = p.button_config;
  field_word(out, "control", b.control, kSaveControls, 2);
  field_word(out, "view-change", b.view_change, kSaveViewChanges, 2);
  field(out, "beginner", b.beginner);
  new_line(out);
  for (int i = 0; i < 8; ++i) field_word(out, kSaveButtonKeys[i], b.buttons[i], kSavePadButtons, 8);
  out += ")\n";
}

}  // namespace

std::string save_format_ticket(const OpponentTicket& t) {
  std::string out = "(ticket " + std::to_string(t.opponent) + ' ';
  add_word(out, t.role, kSaveRoles, 3);
  if (t.tournament >= 0) {
    field(out, "tournament", t.tournament);
  } else {
    out += " (pool " + std::to_string(t.pool);
    if (t.alternate >= 0) out += ' ' + std::to_string(t.alternate);
    out += ')';
  }
  out += ')';
  return out;
}

std::string save_format_queue(const TicketQueue& q, int i) {
  std::string out = "\n  (queue " + std::to_string(i);
  field(out, "drawable", q.drawable);
  field(out, "count", q.count);
  field(out, "out", q.out);
  field(out, "ready", q.ready);
  for (int k = 0; k < q.count && k < 72; ++k) out += "\n    " + save_format_ticket(q.tickets[k]);
  out += ')';
  return out;
}

std::string save_format_roster(const RosterEntry& e, int i) {
  std::string out = "\n  (roster " + std::to_string(i);
  field(out, "player", e.player);
  // The text holds at most 39 characters, so every roster it writes reads back.
  size_t len = 0;
  while (len < kRosterNameMax && e.name[len] != 0) ++len;
  out += " (name " + lsexp::sexp_quote_string(std::string_view(e.name, len)) + ')';
  field(out, "level", e.level);
  field(out, "ai-profile", e.ai_profile);
  field(out, "value", e.value);
  field(out, "queue", e.queue);
  out += "\n    " + save_format_ticket(e.ticket);
  const BuildRecord& b = e.build;
  auto part = [&out](const char* key, const BuildPart& p) {
    out += " (";
    out += key;
    out += ' ' + std::to_string(p.id) + ' ' + std::to_string(p.tune) + ')';
  };
  out += "\n    (build";
  field(out, "f_00", b.unused_00);
  part("body", b.body);
  part("leg", b.leg);
  out += " (weapons";
  for (const BuildPart* w : {&b.arm_a, &b.arm_b, &b.back_a, &b.back_b})
    out += " (" + std::to_string(w->id) + ' ' + std::to_string(w->tune) + ')';
  out += ')';
  part("chip", b.chip);
  field(out, "color", b.color);
  field(out, "sticker", b.sticker);
  field_list(out, "option", b.option, 10);
  out += ')';
  const PilotRecord& p = e.pilot;
  out += "\n    (pilot";
  field(out, "identity", p.identity);
  field(out, "vantoor-identity", p.vantoor_identity);
  field(out, "team", p.team);
  field(out, "f_06", p.unused_06);
  out += " (destruction-value " + std::to_string(p.base) + ' ' + std::to_string(p.at_mid) + ' ' +
         std::to_string(p.at_max) + ' ' + std::to_string(static_cast<int8_t>(p.mid)) + ' ' +
         std::to_string(p.negative) + ')';
  field(out, "reaction", p.reaction);
  field(out, "f_1a", p.unused_1a);
  out += ')';
  out += "\n    (start ";
  out += e.start_set ? "true" : "false";
  out += ' ' + std::to_string(e.start_x) + ' ' + std::to_string(e.start_y) + ' ' + std::to_string(e.start_z) + "))";
  return out;
}

std::string save_format_text(const SaveImage& image) {
  std::string out(kSaveTitleLine);
  char written[32] = {};
  const std::time_t t = static_cast<std::time_t>(image.written);
  std::tm utc{};
  if (gmtime_r(&t, &utc)) std::strftime(written, sizeof written, "%Y-%m-%dT%H:%M:%SZ", &utc);
  out += "(save (version 1) (written " + lsexp::sexp_quote_string(written) + "))\n";
  out += '\n';
  out += kSaveStoryLine;
  format_story(out, image.story);
  out += '\n';
  out += kSavePoolsLine;
  format_pools(out, image.story);
  out += '\n';
  out += kSaveRulesLine;
  format_pc_rules(out, image.story);
  out += '\n';
  out += kSaveGaragesLine;
  format_garages(out, image.garages);
  out += '\n';
  out += kSaveItemsLine;
  format_items(out, image.garages);
  out += '\n';
  out += kSavePilotLine;
  format_profile(out, image.profile, image.options);
  out += '\n';
  out += kSaveRumbleLine;
  auto empty = std::make_unique<RumbleContext>();
  RumbleContext::init(*empty);
  for (int k = 0; k < 4; ++k) {
    const RumbleContext& r = image.rumble[k];
    out += "(rumble " + std::to_string(k);
    field(out, "regular-quota", r.regular_quota);
    field(out, "entrants", r.entrants);
    field_bool(out, "fixed-queued", r.fixed_queued != 0);
    out += " (pool-queued";
    for (uint8_t q : r.pool_queued) out += q ? " 1" : " 0";
    out += ')';
    for (int i = 0; i < 3; ++i) {
      std::string text = save_format_queue(r.queues[i], i);
      if (text != save_format_queue(empty->queues[i], i)) out += text;
    }
    for (int i = 0; i < 6; ++i) {
      std::string text = save_format_roster(r.roster[i], i);
      if (text != save_format_roster(empty->roster[i], i)) out += text;
    }
    out += ")\n";
  }
  return out;
}

// ---- reading ----------------------------------------------------------------

namespace {

using lsexp::SexpNode;
using lsexp::SexpRef;

// The reader's steps over the parsed nodes, forced inline: a full slot is
// some 18,000 nodes, and the accessors of sexp.h, left out of line in this
// file, cost the read more than its own work. Each gives what its sexp.h
// namesake gives, an invalid ref for an invalid one.
[[gnu::always_inline]] inline const SexpNode* node(SexpRef r) { return lsexp::sexp_node_of(r); }
[[gnu::always_inline]] inline bool valid(SexpRef r) { return node(r) != nullptr; }
[[gnu::always_inline]] inline bool is_list(SexpRef r) {
  const SexpNode* n = node(r);
  return n != nullptr && n->kind == lsexp::SEXP_LIST;
}
[[gnu::always_inline]] inline SexpRef next(SexpRef r) {  // sexp_next
  const SexpNode* n = node(r);
  return n != nullptr ? lsexp::sexp_link(r, n->next_sibling) : SexpRef{r.storage, -1};
}
[[gnu::always_inline]] inline SexpRef head(SexpRef r) {  // sexp_head, sexp_child(r, 0)
  const SexpNode* n = node(r);
  return n != nullptr ? lsexp::sexp_link(r, n->first_child) : SexpRef{r.storage, -1};
}
[[gnu::always_inline]] inline SexpRef arg0(SexpRef r) { return next(head(r)); }  // sexp_arg(r, 0)
[[gnu::always_inline]] inline uint32_t child_count(SexpRef r) {                  // sexp_child_count
  const SexpNode* n = node(r);
  if (n == nullptr) return 0;
  return n->child_count != 0xFFFF ? n->child_count : lsexp::sexp_child_count(r);  // 65,535 or more: its table
}
// Text equality that the compiler expands in place where b is a literal:
// keys and words are short, and a library call per compare cost more than
// the compare.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && __builtin_memcmp(a.data(), b.data(), b.size()) == 0;
}
// sexp_node_text: atoms and strings of the source here, the rest there.
[[gnu::always_inline]] inline std::string_view node_text(const lsexp::ParseStorage& st, const SexpNode& n) {
  if (n.kind != lsexp::SEXP_LIST && n.pooled == 0) return std::string_view(st.source.data() + n.offset, n.length);
  return lsexp::sexp_node_text_rest(st, n);
}
[[gnu::always_inline]] inline std::string_view text(SexpRef r) {
  const SexpNode* n = node(r);
  return n != nullptr ? node_text(*r.storage, *n) : std::string_view{};
}
[[gnu::always_inline]] inline bool atom_is(SexpRef r, std::string_view t) {
  const SexpNode* n = node(r);
  return n != nullptr && n->kind == lsexp::SEXP_ATOM && same_text(node_text(*r.storage, *n), t);
}

// Every reader records its message only while none is recorded, so the
// first fault of a read is the one reported.
bool fail(std::string& error, const std::string& message) {
  if (error.empty()) error = message;
  return false;
}

// sexp_base0_int's own fast case, inline: a plain decimal of up to eighteen
// digits (no overflow; a leading 0 is octal there). False for any other text.
[[gnu::always_inline]] inline bool plain_decimal(std::string_view text, int64_t& out) {
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digits = text.size() - sign;
  if (digits < 1 || digits > 18 || (text[sign] == '0' && digits != 1)) return false;
  int64_t v = 0;
  for (size_t i = sign; i < text.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (d > 9) return false;
    v = v * 10 + d;
  }
  out = sign ? -v : v;
  return true;
}

// The value of n = 1..8 decimal digits at p, eight bytes of which may be
// read, in a few word steps rather than a branch per digit; false when one
// of the n is no digit.
[[gnu::always_inline]] inline bool eight_digits(const char* p, size_t n, int64_t& out) {
  uint64_t w;
  __builtin_memcpy(&w, p, 8);
  const uint64_t keep = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
  w &= keep;
  const uint64_t zeros = 0x3030303030303030ull & keep;
  // Each kept byte is 0x30..0x39: high nibble 3, and adding 6 keeps it so.
  if ((w & (0xF0F0F0F0F0F0F0F0ull & keep)) != zeros ||
      ((w + (0x0606060606060606ull & keep)) & (0xF0F0F0F0F0F0F0F0ull & keep)) != zeros)
    return false;
  w = (w - zeros) << (8 * (8 - n));  // the digits at the top, zeros before them
  w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
  w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;
  w = (w * 10000 + (w >> 32)) & 0x00000000FFFFFFFFull;
  out = static_cast<int64_t>(w);
  return true;
}

// plain_decimal of an atom's text, by words where the text lies far enough
// inside the source that eight bytes from its first digit can be read.
[[gnu::always_inline]] inline bool atom_decimal(const lsexp::ParseStorage& st, const SexpNode& n, int64_t& out) {
  const std::string_view text = node_text(st, n);
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digits = text.size() - sign;
  if (n.kind != lsexp::SEXP_ATOM || n.pooled != 0 || digits < 1 || digits > 16 ||
      size_t{n.offset} + sign + 8 > st.source.size())
    return plain_decimal(text, out);
  if (text[sign] == '0' && digits != 1) return false;  // octal to strtoll
  const char* p = text.data() + sign;
  int64_t v = 0, low = 0;
  if (digits <= 8) {
    if (!eight_digits(p, digits, v)) return false;
  } else {
    if (!eight_digits(p, digits - 8, v) || !eight_digits(p + digits - 8, 8, low)) return false;
    v = v * 100000000 + low;
  }
  out = sign ? -v : v;
  return true;
}

// sexp_read_number, with the plain decimals nearly every value of a save is
// taken here: a full slot holds some 9,000 numbers, and the call per number
// cost the read more than the parse. Everything else, and every
// fault, goes to sexp_read_number for its rule and its message.
[[gnu::always_inline]] inline bool number(std::string& error, SexpRef node, int64_t& out) {
  const SexpNode* n = lsexp::sexp_node_of(node);
  if (n != nullptr && n->kind == lsexp::SEXP_ATOM && atom_decimal(*node.storage, *n, out)) return true;
  return lsexp::sexp_read_number(error, node, out);
}

// The (key ...) children of one list, gathered in one walk over it, so that
// reading a form's fields costs no walk per field. find gives what sexp_find
// gives: the first child list whose head atom is the key. A list with more
// keyed children than the table holds (a queue's tickets) stops the walk
// there; keys past it are looked up the slow way.
class Keyed {
 public:
  explicit Keyed(SexpRef list) : list_(list) {
    const SexpNode* n = lsexp::sexp_node_of(list);
    if (n == nullptr || n->kind != lsexp::SEXP_LIST || n->first_child == lsexp::SEXP_NONE) return;
    const lsexp::ParseStorage& st = *list.storage;
    const SexpNode* nodes = st.nodes.data();
    for (uint32_t c = nodes[n->first_child].next_sibling; c != lsexp::SEXP_NONE; c = nodes[c].next_sibling) {
      const SexpNode& child = nodes[c];
      if (child.kind != lsexp::SEXP_LIST || child.first_child == lsexp::SEXP_NONE) continue;
      const SexpNode& head = nodes[child.first_child];
      if (head.kind != lsexp::SEXP_ATOM) continue;
      if (count_ == kMax) {
        complete_ = false;
        return;
      }
      const std::string_view key = node_text(st, head);
      entries_[count_++] = {key.data(), static_cast<uint32_t>(key.size()), c, signature(key)};
    }
  }
  // Inline, so that a key the caller spells out has its signature folded.
  [[gnu::always_inline]] SexpRef find(std::string_view key) const {
    const uint32_t sig = signature(key);
    for (uint32_t i = 0; i < count_; ++i) {
      const Entry& e = entries_[i];
      if (e.sig == sig && same_text(std::string_view(e.key, e.size), key))
        return SexpRef{list_.storage, static_cast<int32_t>(e.node)};
    }
    return complete_ ? SexpRef{list_.storage, -1} : lsexp::sexp_find(list_, key);
  }
  // The value after the key, as sexp_find_arg(list, key, 0).
  SexpRef value(std::string_view key) const { return arg0(find(key)); }

 private:
  struct Entry {  // trivial, so the table costs no fill
    const char* key;
    uint32_t size;
    uint32_t node;
    uint32_t sig;
  };
  // Length, first and last byte: most keys of one form differ there, so a
  // lookup compares one word per entry.
  [[gnu::always_inline]] static uint32_t signature(std::string_view key) {
    if (key.empty()) return 0;
    return static_cast<uint32_t>(key.size()) << 16 | uint32_t{static_cast<unsigned char>(key.front())} << 8 |
           static_cast<unsigned char>(key.back());
  }
  static constexpr uint32_t kMax = 16;  // the widest forms, records and a rumble, key 13
  SexpRef list_;
  Entry entries_[kMax];  // the first count_ are set
  uint32_t count_ = 0;
  bool complete_ = true;
};

std::string missing(std::string_view key, const char* rest = ")") { return "missing (" + std::string(key) + rest; }

// (key v) with v a number atom, stored in the field's width.
template <typename T>
[[gnu::always_inline]] inline bool read_field(std::string& error, const Keyed& list, std::string_view key, T& out) {
  const SexpRef field = list.find(key);
  if (!valid(field)) return fail(error, missing(key));
  int64_t v = 0;
  if (!number(error, arg0(field), v)) return false;
  out = save_low_bits<T>(v);
  return true;
}

// (key true|false) into a flag byte.
bool read_bool(std::string& error, const Keyed& list, std::string_view key, uint8_t& out) {
  const SexpRef v = list.value(key);
  if (atom_is(v, "true")) {
    out = 1;
  } else if (atom_is(v, "false")) {
    out = 0;
  } else {
    return fail(error, missing(key, " true|false)"));
  }
  return true;
}

// (key v ...) of at most n values (exactly n when `exact`), the values
// after them `fallback`.
template <typename T>
bool read_list(std::string& error, const Keyed& list, std::string_view key, T* out, uint32_t n, T fallback,
               bool exact) {
  const SexpRef field = list.find(key);
  if (!valid(field)) return fail(error, missing(key, " ...)"));
  const uint32_t children = child_count(field);
  const uint32_t c = children > 0 ? children - 1 : 0;
  if (c > n || (exact && c != n)) return fail(error, "(" + std::string(key) + ") has " + std::to_string(c) + " values");
  SexpRef value = arg0(field);
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = fallback;
    if (i >= c) continue;
    int64_t v = 0;
    if (!number(error, value, v)) return false;
    out[i] = save_low_bits<T>(v);
    value = next(value);
  }
  return true;
}

// Glyph codes: at most n, the rest -1. A text ends at its first -1 code, as
// the writer writes it, so codes after one are -1 too.
bool read_glyphs(std::string& error, const Keyed& list, std::string_view key, int16_t* out, uint32_t n) {
  if (!read_list<int16_t>(error, list, key, out, n, -1, false)) return false;
  int16_t* end = std::find(out, out + n, int16_t{-1});
  std::fill(end, out + n, int16_t{-1});
  return true;
}

// A table word gives its index; other text that is a whole integer gives
// that integer.
[[gnu::always_inline]] inline bool read_word(std::string& error, SexpRef node_ref, const std::string_view* words,
                                             int64_t count, int64_t& out) {
  const std::string_view word = is_list(node_ref) ? std::string_view{} : text(node_ref);
  for (int64_t i = 0; i < count; ++i) {
    if (same_text(word, words[i])) {
      out = i;
      return true;
    }
  }
  const SexpNode* n = node(node_ref);
  if (n != nullptr && n->kind == lsexp::SEXP_ATOM && atom_decimal(*node_ref.storage, *n, out)) return true;
  const lsexp::SexpBase0Int v = lsexp::sexp_base0_int(word);
  if (!v.whole) return fail(error, "unknown word: " + std::string(word));
  out = v.value;
  return true;
}

// The value after the key of (key word) into a field.
template <typename T>
bool read_word_field(std::string& error, const Keyed& list, std::string_view key, const std::string_view* words,
                     int64_t count, T& out) {
  int64_t v = 0;
  if (!read_word(error, list.value(key), words, count, v)) return false;
  out = save_low_bits<T>(v);
  return true;
}

[[gnu::noinline]] bool out_of_range(std::string& error, const char* name, int64_t v) {
  return fail(error, std::string(name) + " " + std::to_string(v) + " out of range");
}

[[gnu::always_inline]] inline bool in_range(std::string& error, const char* name, int64_t v, int64_t limit) {
  return (v >= 0 && v < limit) || out_of_range(error, name, v);
}

// A number node checked to be 0..limit - 1.
bool read_index(std::string& error, SexpRef node, const char* name, int64_t limit, int64_t& out) {
  return number(error, node, out) && in_range(error, name, out, limit);
}

// One of the listed values of (key n), the choices of PC CONFIG's cheats.
template <typename T>
bool read_choice(std::string& error, const Keyed& list, std::string_view key, std::initializer_list<int64_t> choices,
                 T& out) {
  int64_t v = 0;
  if (!read_field(error, list, key, v)) return false;
  for (int64_t c : choices) {
    if (c == v) {
      out = save_low_bits<T>(v);
      return true;
    }
  }
  return fail(error, "(" + std::string(key) + ") " + std::to_string(v) + " is no choice");
}

}  // namespace

// Six decimal numbers by "%d-%d-%dT%d:%d:%d", each checked to fit an int32
// (sscanf's own overflow is undefined); 0 when the text does not scan.
int64_t save_read_written_time(std::string_view text) {
  size_t at = 0;
  auto scan = [&](int32_t& out) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t v = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
      v = v * 10 + (text[at] - '0');
      if (v > int64_t{INT32_MAX} + 1) return false;
    }
    if (digits == 0) return false;
    v = negative ? -v : v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    out = static_cast<int32_t>(v);
    return true;
  };
  auto literal = [&](char c) { return at < text.size() && text[at++] == c; };
  int32_t f[6];
  if (!(scan(f[0]) && literal('-') && scan(f[1]) && literal('-') && scan(f[2]) && literal('T') && scan(f[3]) &&
        literal(':') && scan(f[4]) && literal(':') && scan(f[5])))
    return 0;
  if (int64_t{f[0]} - 1900 < INT32_MIN || f[1] == INT32_MIN) return 0;
  std::tm utc{};
  utc.tm_year = f[0] - 1900;
  utc.tm_mon = f[1] - 1;
  utc.tm_mday = f[2];
  utc.tm_hour = f[3];
  utc.tm_min = f[4];
  utc.tm_sec = f[5];
  errno = 0;
  const std::time_t t = timegm(&utc);
  if (t == static_cast<std::time_t>(-1) && errno != 0) return 0;
  return static_cast<int64_t>(t);
}

namespace {

// The heads a save text holds.
enum Section : uint32_t {
  kStory = 1u << 0,
  kPools = 1u << 1,
  kGaragesForm = 1u << 2,
  kPilot = 1u << 3,
  kRecords = 1u << 4,
  kMusic = 1u << 5,
  kOptions = 1u << 6,
  kButtons = 1u << 7,
  kAllSections = 0xFFu,
};

// What a read has met so far: each section once, the garages and the
// tournament contexts by number.
struct Seen {
  bool save = false;
  uint32_t sections = 0;
  uint32_t garages = 0;
  uint32_t rumble = 0;
  bool complete() const { return save && sections == kAllSections && garages == 0x3FFu && rumble == 0xFu; }
};

bool read_save_form(std::string& error, SexpRef form, SaveImage& image, Seen& seen) {
  const Keyed fields(form);
  int32_t version = 0;
  if (!read_field(error, fields, "version", version)) return false;
  if (version != 1)
    return fail(error, "save version " + std::to_string(version) + ", this game reads " + std::to_string(1));
  // An atom or a string, as sexp_find_text takes it.
  const SexpRef written = fields.value("written");
  image.written = valid(written) && !is_list(written) ? save_read_written_time(text(written)) : 0;
  seen.save = true;
  return true;
}

bool read_story(std::string& error, SexpRef form, StoryProgress& s) {
  const Keyed fields(form);
  if (!(read_field(error, fields, "day", s.day) && read_field(error, fields, "money", s.money) &&
        read_bool(error, fields, "beaten", s.beaten) && read_field(error, fields, "cycles", s.cycles) &&
        read_field(error, fields, "days-played", s.days_played) &&
        read_field(error, fields, "area-selected", s.area_selected) &&
        read_field(error, fields, "map-spin-money", s.map_spin_money) &&
        read_list<int32_t>(error, fields, "lineup", s.lineup, 4, -1, true) &&
        read_list<int8_t>(error, fields, "tournament-won", s.tournament_won, 56, -1, true)))
    return false;
  std::fill(std::begin(s.events_done), std::end(s.events_done), 0u);
  const SexpRef events = fields.find("events-done");
  if (!valid(events)) return fail(error, "missing (events-done)");
  for (SexpRef v = arg0(events); valid(v); v = next(v)) {
    int64_t row = 0;
    if (!read_index(error, v, "event row", 160, row)) return false;
    s.events_done[row / 32] |= 1u << (row % 32);
  }
  std::fill(std::begin(s.songs), std::end(s.songs), uint8_t{0});
  const SexpRef songs = fields.find("songs");
  if (!valid(songs)) return fail(error, "missing (songs)");
  for (SexpRef e = arg0(songs); valid(e); e = next(e)) {
    int64_t song = 0, state = 0;
    if (!read_index(error, head(e), "song", 210, song) || !read_word(error, next(head(e)), kSaveSongStates, 3, state))
      return false;
    s.songs[song] = save_low_bits<uint8_t>(state);
  }
  return true;
}

bool read_pc_rules(std::string& error, SexpRef form, StoryProgress& s) {
  const Keyed fields(form);
  return read_bool(error, fields, "cheated", s.cheated) &&
         read_bool(error, fields, "infinite-money", s.infinite_money) &&
         read_choice(error, fields, "tune-divisor", {0, 1, 10, 20, 100, 200}, s.tune_divisor) &&
         read_choice(error, fields, "shop-divisor", {1, 2, 4}, s.shop_divisor) &&
         read_choice(error, fields, "money-won", {1, 2, 5, 10}, s.money_won);
}

bool read_pools(std::string& error, SexpRef form, StoryProgress& s) {
  uint32_t count = 0;
  for (SexpRef p = arg0(form); valid(p); p = next(p), ++count) {
    if (!is_list(p) || child_count(p) != 11 || !atom_is(head(p), "pool"))
      return fail(error, "bad (pool id primary alternate0..7)");
    int64_t id = 0;
    if (!read_index(error, arg0(p), "pool", 272, id)) return false;
    SexpRef v = next(arg0(p));
    for (int k = 0; k < 9; ++k, v = next(v)) {
      int64_t value = 0;
      if (!number(error, v, value)) return false;
      s.pools[id][k] = save_low_bits<int8_t>(value);
    }
  }
  if (count != 272) return fail(error, "(pools) needs all " + std::to_string(272));
  return true;
}

// Bare i owns entry i (1); (i v) gives it the low byte of v.
bool read_owned(std::string& error, const Keyed& fields, const char* key, uint8_t* table, int64_t n) {
  std::fill(table, table + n, uint8_t{0});
  const SexpRef list = fields.find(key);
  if (!valid(list)) return fail(error, std::string("missing (") + key + ")");
  for (SexpRef e = arg0(list); valid(e); e = next(e)) {
    const bool pair = is_list(e);
    int64_t i = 0, v = 1;
    if (!read_index(error, pair ? head(e) : e, key, n, i)) return false;
    if (pair && !number(error, next(head(e)), v)) return false;
    table[i] = save_low_bits<uint8_t>(v);
  }
  return true;
}

bool read_garages(std::string& error, SexpRef form, Garages& g) {
  const Keyed fields(form);
  if (!read_field(error, fields, "selected", g.selected)) return false;
  g.unlocked = 0;
  const SexpRef unlocked = fields.find("unlocked");
  if (!valid(unlocked)) return fail(error, "missing (unlocked)");
  for (SexpRef v = arg0(unlocked); valid(v); v = next(v)) {
    int64_t bit = 0;
    if (!read_index(error, v, "garage bit", 32, bit)) return false;
    g.unlocked |= 1u << bit;
  }
  return read_owned(error, fields, "colors-owned", g.colors_owned, 57) &&
         read_owned(error, fields, "stickers-owned", g.stickers_owned, 206);
}

bool read_garage(std::string& error, SexpRef form, Garages& g, Seen& seen) {
  const Keyed fields(form);
  int64_t m = 0;
  if (!read_index(error, arg0(form), "garage", 10, m)) return false;
  Garage& r = g.garages[m];
  if (!(read_glyphs(error, fields, "name", r.name, 9) && read_field(error, fields, "body", r.body) &&
        read_field(error, fields, "leg", r.leg) && read_list<int16_t>(error, fields, "arm", r.arm, 2, -1, true) &&
        read_list<int16_t>(error, fields, "back", r.back, 2, -1, true) && read_field(error, fields, "chip", r.chip) &&
        read_list<int16_t>(error, fields, "option", r.option, 10, -1, true) &&
        read_field(error, fields, "color", r.colour) && read_field(error, fields, "sticker", r.sticker)))
    return false;
  seen.garages |= 1u << m;
  return true;
}

bool read_item(std::string& error, SexpRef form, Garages& g) {
  const Keyed fields(form);
  int64_t n = 0;
  if (!read_index(error, arg0(form), "item", 255, n)) return false;
  InventoryItem& it = g.items[n];
  if (!read_word_field(error, fields, "kind", kSaveKinds, 6, it.kind)) return false;
  if (valid(fields.find("name")) && !read_glyphs(error, fields, "name", it.name, 9)) return false;
  return read_field(error, fields, "part", it.part) && read_field(error, fields, "tune", it.tune) &&
         read_field(error, fields, "garage", it.garage);
}

bool read_records(std::string& error, SexpRef form, PilotProfile& p) {
  const Keyed fields(form);
  return read_field(error, fields, "total-earned", p.total_earned) &&
         read_field(error, fields, "best-payout", p.best_payout) && read_field(error, fields, "battles", p.battles) &&
         read_field(error, fields, "wins", p.wins) && read_field(error, fields, "kills", p.kills) &&
         read_field(error, fields, "drones-shot-down", p.drones_shot_down) &&
         read_field(error, fields, "play-time", p.play_time) &&
         read_field(error, fields, "longest-battle", p.longest_battle) &&
         read_field(error, fields, "shortest-battle", p.shortest_battle) &&
         read_field(error, fields, "saves", p.saves) &&
         read_field(error, fields, "enemy-weapons-destroyed", p.enemy_weapons_destroyed) &&
         read_field(error, fields, "weapons-destroyed", p.weapons_destroyed) &&
         read_field(error, fields, "play-clock", p.play_clock);
}

bool read_music(std::string& error, SexpRef form, PilotProfile& p) {
  const Keyed fields(form);
  if (!(read_field(error, fields, "selected", p.music.selected) && read_bool(error, fields, "random", p.music.random) &&
        read_list<int16_t>(error, fields, "zerer-ara-stock", p.music.zerer_ara_stock, 10, -1, true)))
    return false;
  int playlists = 0;
  for (SexpRef e = arg0(form); valid(e); e = next(e)) {
    if (!is_list(e) || !atom_is(head(e), "playlist")) continue;
    int64_t k = 0;
    if (!read_index(error, arg0(e), "playlist", 8, k)) return false;
    const Keyed playlist(e);
    if (!read_glyphs(error, playlist, "name", p.music.playlist_names[k], 9) ||
        !read_list<int32_t>(error, playlist, "songs", p.music.playlists[k], 12, -1, false))
      return false;
    ++playlists;
  }
  if (playlists != 8) return fail(error, "(music) needs all eight playlists");
  return true;
}

bool read_options(std::string& error, SexpRef form, GameOptions& o, PilotProfile& p) {
  const Keyed fields(form);
  return read_list<int32_t>(error, fields, "screen-shift", o.screen_shift, 2, 0, true) &&
         read_field(error, fields, "music-volume", o.music_volume) &&
         read_field(error, fields, "se-volume", o.se_volume) && read_field(error, fields, "vibration", o.vibration) &&
         read_field(error, fields, "flag-31", o.flag_31) && read_field(error, fields, "camera-view", p.camera_view);
}

bool read_buttons(std::string& error, SexpRef form, PlayerButtons& b) {
  const Keyed fields(form);
  if (!(read_word_field(error, fields, "control", kSaveControls, 2, b.control) &&
        read_word_field(error, fields, "view-change", kSaveViewChanges, 2, b.view_change) &&
        read_field(error, fields, "beginner", b.beginner)))
    return false;
  for (int i = 0; i < 8; ++i)
    if (!read_word_field(error, fields, kSaveButtonKeys[i], kSavePadButtons, 8, b.buttons[i])) return false;
  return true;
}

// One top-level form; anything the save does not name is skipped.
bool read_form(std::string& error, SexpRef form, SaveImage& image, Seen& seen) {
  if (!is_list(form)) return true;
  const SexpRef first = head(form);
  auto section = [&](bool ok, uint32_t bit) {
    if (ok) seen.sections |= bit;
    return ok;
  };
  if (atom_is(first, "save")) return read_save_form(error, form, image, seen);
  if (atom_is(first, "story")) return section(read_story(error, form, image.story), kStory);
  if (atom_is(first, "pc-rules")) return read_pc_rules(error, form, image.story);
  if (atom_is(first, "pools")) return section(read_pools(error, form, image.story), kPools);
  if (atom_is(first, "garages")) return section(read_garages(error, form, image.garages), kGaragesForm);
  if (atom_is(first, "garage")) return read_garage(error, form, image.garages, seen);
  if (atom_is(first, "item")) return read_item(error, form, image.garages);
  if (atom_is(first, "pilot")) return section(read_glyphs(error, Keyed(form), "name", image.profile.name, 10), kPilot);
  if (atom_is(first, "records")) return section(read_records(error, form, image.profile), kRecords);
  if (atom_is(first, "music")) return section(read_music(error, form, image.profile), kMusic);
  if (atom_is(first, "options")) return section(read_options(error, form, image.options, image.profile), kOptions);
  if (atom_is(first, "buttons")) return section(read_buttons(error, form, image.profile.button_config), kButtons);
  if (atom_is(first, "rumble")) return read_tournament_state(form, image, seen.rumble, error);
  return true;
}

// (key id tune): a part row and its tune.
bool read_build_part(std::string& error, const Keyed& fields, std::string_view key, BuildPart& part) {
  const SexpRef list = fields.find(key);
  int64_t id = 0, tune = 0;
  if (!number(error, arg0(list), id) || !number(error, next(arg0(list)), tune)) return false;
  part.id = save_low_bits<int16_t>(id);
  part.tune = save_low_bits<int8_t>(tune);
  return true;
}

bool read_build(std::string& error, SexpRef build, BuildRecord& b) {
  const Keyed fields(build);
  if (!(read_field(error, fields, "f_00", b.unused_00) && read_build_part(error, fields, "body", b.body) &&
        read_build_part(error, fields, "leg", b.leg) && read_build_part(error, fields, "chip", b.chip) &&
        read_field(error, fields, "color", b.color) && read_field(error, fields, "sticker", b.sticker) &&
        read_list<int16_t>(error, fields, "option", b.option, 10, -1, true)))
    return false;
  const SexpRef weapons = fields.find("weapons");
  if (child_count(weapons) != 5) return fail(error, "bad roster (build)");
  SexpRef w = arg0(weapons);
  for (BuildPart* part : {&b.arm_a, &b.arm_b, &b.back_a, &b.back_b}) {
    if (!is_list(w)) return fail(error, "bad roster (build)");
    int64_t id = 0, tune = 0;
    if (!number(error, head(w), id) || !number(error, next(head(w)), tune)) return false;
    part->id = save_low_bits<int16_t>(id);
    part->tune = save_low_bits<int8_t>(tune);
    w = next(w);
  }
  return true;
}

bool read_roster_pilot(std::string& error, SexpRef pilot, PilotRecord& p) {
  const Keyed fields(pilot);
  int32_t value[5] = {};
  if (!(read_field(error, fields, "identity", p.identity) &&
        read_field(error, fields, "vantoor-identity", p.vantoor_identity) &&
        read_field(error, fields, "team", p.team) && read_field(error, fields, "f_06", p.unused_06) &&
        read_list<int32_t>(error, fields, "destruction-value", value, 5, 0, true) &&
        read_field(error, fields, "reaction", p.reaction) && read_field(error, fields, "f_1a", p.unused_1a)))
    return false;
  save_set_destruction_values(p, value);
  return true;
}

}  // namespace

bool read_ticket(SexpRef form, OpponentTicket& t, std::string& error) {
  int64_t opponent = 0, role = 0;
  const SexpRef first = arg0(form);
  const SexpRef second = next(arg0(form));
  if (!atom_is(head(form), "ticket") || !valid(second)) return fail(error, "bad (ticket opponent role place)");
  if (!number(error, first, opponent) || !read_word(error, second, kSaveRoles, 3, role))
    return fail(error, "bad (ticket opponent role place)");
  t.opponent = save_low_bits<int32_t>(opponent);
  t.role = save_low_bits<int32_t>(role);
  t.pool = -1;
  t.alternate = -1;
  t.tournament = -1;
  // The first (tournament ...) and (pool ...) among the rest, in the one
  // walk: the two values before them read as atoms, so they are no keys.
  SexpRef tournament{form.storage, -1}, pool{form.storage, -1};
  for (SexpRef c = next(second); valid(c); c = next(c)) {
    if (!is_list(c)) continue;
    const SexpRef key = head(c);
    if (!valid(tournament) && atom_is(key, "tournament")) {
      tournament = c;
      break;  // a place by tournament is read whatever follows
    }
    if (!valid(pool) && atom_is(key, "pool")) pool = c;
  }
  // A place by tournament is 0 or more and a second pool value too: any
  // other value is none (-1), which is what the writer can say.
  if (valid(tournament)) {
    int64_t v = 0;
    if (!number(error, arg0(tournament), v)) return false;
    t.tournament = std::max(save_low_bits<int32_t>(v), -1);
    return true;
  }
  int64_t p = 0;
  if (!number(error, arg0(pool), p)) return false;
  t.pool = save_low_bits<int32_t>(p);
  const SexpRef alternate = next(arg0(pool));
  if (valid(alternate)) {
    if (!number(error, alternate, p)) return false;
    t.alternate = std::max(save_low_bits<int32_t>(p), -1);
  }
  return true;
}

bool save_read_queue(SexpRef form, TicketQueue& q, std::string& error) {
  const Keyed fields(form);
  if (!(read_field(error, fields, "drawable", q.drawable) && read_field(error, fields, "count", q.count) &&
        read_field(error, fields, "out", q.out) && read_field(error, fields, "ready", q.ready)))
    return false;
  // A queue read again is read whole: no ticket of an earlier copy stays
  // behind the count, where the text could not hold it.
  std::fill(std::begin(q.tickets), std::end(q.tickets), OpponentTicket{});
  int64_t read = 0;
  for (SexpRef e = arg0(form); valid(e); e = next(e)) {
    if (!is_list(e) || !atom_is(head(e), "ticket")) continue;
    if (!in_range(error, "ticket", read, 72) || !read_ticket(e, q.tickets[read], error)) return false;
    ++read;
  }
  // The story lets the count run past the 72 tickets a queue has and the
  // writer writes at most 72, so the count is held to them for the check.
  const int64_t held = std::clamp<int64_t>(q.count, 0, 72);
  if (read != held) return fail(error, "a queue's tickets don't match its count");
  return true;
}

bool read_roster_entry(SexpRef form, RosterEntry& e, std::string& error) {
  const Keyed fields(form);
  // An atom or a string, as sexp_find_text takes it.
  const SexpRef name_node = fields.value("name");
  if (!valid(name_node) || is_list(name_node)) return fail(error, "bad roster (name)");
  const std::string_view name = text(name_node);
  if (name.size() > kRosterNameMax) return fail(error, "bad roster (name)");
  // The field is text ended by a zero byte: a zero inside the string ends it.
  std::fill(std::begin(e.name), std::end(e.name), '\0');
  std::copy(name.begin(), std::find(name.begin(), name.end(), '\0'), e.name);
  if (!(read_field(error, fields, "player", e.player) && read_field(error, fields, "level", e.level) &&
        read_field(error, fields, "ai-profile", e.ai_profile) && read_field(error, fields, "value", e.value) &&
        read_field(error, fields, "queue", e.queue) && read_ticket(fields.find("ticket"), e.ticket, error) &&
        read_build(error, fields.find("build"), e.build) && read_roster_pilot(error, fields.find("pilot"), e.pilot)))
    return false;
  const SexpRef start = fields.find("start");
  const SexpRef flag = arg0(start);
  if (child_count(start) != 5 || !(atom_is(flag, "true") || atom_is(flag, "false")))
    return fail(error, "bad roster (start set x y z)");
  int64_t xyz[3] = {};
  SexpRef v = next(flag);
  for (int64_t& c : xyz) {
    if (!number(error, v, c)) return false;
    v = next(v);
  }
  e.start_set = atom_is(flag, "true") ? 1 : 0;
  e.start_x = save_low_bits<int32_t>(xyz[0]);
  e.start_y = save_low_bits<int32_t>(xyz[1]);
  e.start_z = save_low_bits<int32_t>(xyz[2]);
  return true;
}

bool read_tournament_state(SexpRef form, SaveImage& image, uint32_t& rumble_seen, std::string& error) {
  const Keyed fields(form);
  int64_t k = 0;
  if (!read_index(error, arg0(form), "rumble", 4, k)) return false;
  rumble_seen |= 1u << k;
  RumbleContext& r = image.rumble[k];
  int64_t queued[8] = {};
  if (!(read_field(error, fields, "regular-quota", r.regular_quota) &&
        read_field(error, fields, "entrants", r.entrants) && read_bool(error, fields, "fixed-queued", r.fixed_queued) &&
        read_list<int64_t>(error, fields, "pool-queued", queued, 8, 0, true)))
    return false;
  for (int i = 0; i < 8; ++i) r.pool_queued[i] = queued[i] != 0 ? 1 : 0;
  for (SexpRef e = next(arg0(form)); valid(e); e = next(e)) {
    const SexpRef first = head(e);
    const bool queue = atom_is(first, "queue");
    if (!is_list(e) || !(queue || atom_is(first, "roster"))) continue;
    int64_t i = 0;
    if (!read_index(error, arg0(e), queue ? "queue" : "roster", queue ? 3 : 6, i)) return false;
    if (queue ? !save_read_queue(e, r.queues[i], error) : !read_roster_entry(e, r.roster[i], error)) return false;
  }
  return true;
}

namespace {

bool read_document(const lsexp::SexpDocument& doc, SaveImage& image, std::string& error) {
  if (!doc.ok) {
    std::string message = "can't parse the save";
    if (!doc.errors.empty()) {
      const lsexp::SexpError& first = doc.errors.front();
      message += ": " + first.message;
      if (first.line != 0) message += " at line " + std::to_string(first.line);
    }
    error = message;
    return false;
  }
  image = SaveImage{};
  std::string message;
  Seen seen;
  const size_t forms = lsexp::sexp_doc_size(doc);
  for (size_t i = 0; i < forms; ++i) {
    if (!read_form(message, lsexp::sexp_doc_form(doc, i), image, seen)) {
      error = message;
      return false;
    }
  }
  if (!seen.complete()) {
    error = "the save is missing forms";
    return false;
  }
  image.valid = 1;
  return true;
}

}  // namespace

bool save_read_parsed(std::string_view text, SaveImage& image, std::string& error) {
  return read_document(lsexp::sexp_parse(text), image, error);
}

bool save_read_text(std::string_view text, SaveImage& image, std::string& error) {
  // The short way reads into an image of its own: text it declines may not
  // parse, and then the caller's image stays as it was.
  auto read = std::make_unique<SaveImage>();
  if (save_read_layout(text, *read)) {
    image = *read;
    return true;
  }
  return save_read_parsed(text, image, error);
}

bool save_read_owned_text(std::string&& text, SaveImage& image, std::string& error) {
  if (save_read_layout(text, image)) return true;
  return read_document(lsexp::sexp_parse_owned(std::move(text)), image, error);
}
