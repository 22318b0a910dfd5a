// The save text's short way: text in exactly the layout save_format_text
// writes, read straight from its bytes into the image. The menus read three
// slots at once, and a full slot is some 18,000 nodes: its parse and the walk
// over them cost several times one pass over the bytes.
//
// The layout is the writer's, byte for byte, except where a value stands
// (numbers, table words, the roster names and the written time). Whatever
// else a text holds (another spacing, comment or order, a repeated or a
// missing form, a number in another spelling) is declined, and so is any
// value the parsed reader would refuse: that reader then reads the text as
// it always does. What this one reads is therefore always what that one
// gives, and it has no message of its own.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/saves/saves.h"
#include "src/saves/saves_internal.h"

namespace {

// n bytes at p are s's, in a few word compares: with s a literal, its words
// are constants and there is no library call.
[[gnu::always_inline]] inline bool same_bytes(const char* p, const char* s, size_t n) {
  auto same = [p, s](size_t at, auto word) {
    decltype(word) a, b;
    __builtin_memcpy(&a, p + at, sizeof a);
    __builtin_memcpy(&b, s + at, sizeof b);
    return a == b;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (!same(i, uint64_t{})) return false;
    return same(n - 8, uint64_t{});
  }
  if (n >= 4) return same(0, uint32_t{}) && same(n - 4, uint32_t{});
  if (n >= 2) return same(0, uint16_t{}) && same(n - 2, uint16_t{});
  return n == 0 || *p == *s;
}

// The parser's atom ends: blanks and parentheses.
constexpr auto kStopsAtom = [] {
  std::array<bool, 256> t{};
  for (int c : {' ', '\t', '\n', '\v', '\f', '\r', '(', ')'}) t[static_cast<size_t>(c)] = true;
  return t;
}();

// A cursor over the text after its title line. Every step takes exactly its
// bytes or returns false; a false ends the read, so where the cursor then
// stands is of no account. The readers that take many steps copy the cursor
// in and back: a copy of their own stays in registers, where one they share
// is reloaded after every byte-wide store (which may alias it).
class Layout {
 public:
  // The text begins with the title line; the cursor stands after it, so the
  // sixteen bytes before it can always be read.
  Layout(std::string_view text, size_t from) : p_(text.data() + from), end_(text.data() + text.size()) {}
  static_assert(kSaveTitleLine.size() >= 16);

  bool at_end() const { return p_ == end_; }
  // The next bytes are s; nothing taken. A literal's length is a constant
  // of the call, so its compare is a few word compares in place.
  [[gnu::always_inline]] bool ahead(std::string_view s) const {
    return static_cast<size_t>(end_ - p_) >= s.size() && same_bytes(p_, s.data(), s.size());
  }
  template <size_t N>
  [[gnu::always_inline]] bool ahead(const char (&s)[N]) const {
    return ahead(std::string_view(s, N - 1));
  }
  [[gnu::always_inline]] bool ahead(char c) const { return p_ != end_ && *p_ == c; }
  [[gnu::always_inline]] bool lit(std::string_view s) {
    if (!ahead(s)) return false;
    p_ += s.size();
    return true;
  }
  template <size_t N>
  [[gnu::always_inline]] bool lit(const char (&s)[N]) {
    return lit(std::string_view(s, N - 1));
  }
  [[gnu::always_inline]] bool lit(char c) {
    if (!ahead(c)) return false;
    ++p_;
    return true;
  }

  // An integer as the writer spells one: decimal, a minus sign for a
  // negative, no leading zero, and at most eighteen digits, so that it is
  // what the number reader makes of it, and no other spelling (a leading
  // zero is octal there). The byte after it is left to the next step, which
  // in this layout always takes a space or a parenthesis there: digits that
  // run into any other byte fail that step.
  [[gnu::always_inline]] bool number(int64_t& out) {
#if defined(__SSE2__)
    // Sixteen bytes at once, with no branch on the number's length: the
    // values are most of a slot's bytes, and their lengths vary too much to
    // be guessed. The second load ends with the digits: the sixteen bytes
    // before them are the text's (the cursor starts after the title).
    if (end_ - p_ < 17) return by_bytes(out);
    const uint64_t negative = *p_ == '-' ? 1 : 0;
    const char* const digits = p_ + negative;
    const __m128i zeros = _mm_set1_epi8('0');
    const __m128i first = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), zeros);
    const __m128i nines = _mm_set1_epi8(9);
    const auto digit_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(first, nines), first)));
    const auto n = static_cast<unsigned>(__builtin_ctz(~digit_bits));  // 0..16
    // No digit, sixteen or more, or a leading zero (octal to the number
    // reader; "-0" is no spelling of the writer's).
    if (n - 1 >= 15 || (digits[0] == '0' && (n != 1 || negative != 0))) return n == 16 && by_bytes(out);
    // The digits as the last n of sixteen, zeros before them, then summed
    // pairwise: 2, 4 and 8 digits a lane.
    __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + n - 16)), zeros);
    d = _mm_and_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLastLanes.data() + n)));
    const __m128i none = _mm_setzero_si128();
    const __m128i by_ten = _mm_set1_epi32(1 << 16 | 10);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(d, none), by_ten),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(d, none), by_ten));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(1 << 16 | 100));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(1 << 16 | 10000));
    const uint64_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
    const uint64_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    const uint64_t v = high * 100000000 + low;
    out = static_cast<int64_t>((v ^ (0 - negative)) + negative);
    p_ = digits + n;
    return true;
#else
    return by_bytes(out);
#endif
  }
  // A number checked to be 0..limit - 1, as the reader's indices are.
  [[gnu::always_inline]] bool index(int64_t limit, int64_t& out) { return number(out) && out >= 0 && out < limit; }
  // A number that must be `expected`: the writer's running numbers.
  [[gnu::always_inline]] bool count(int64_t expected) {
    int64_t v = 0;
    return number(v) && v == expected;
  }

  // An atom that is one of the table's words gives its index; any other
  // atom must be an integer, as the writer writes a value past the table
  // (no word starts with a digit or a minus sign).
  template <size_t N>
  [[gnu::always_inline]] bool word(const std::string_view (&words)[N], int64_t& out) {
    if (p_ == end_) return false;
    if (*p_ == '-' || static_cast<unsigned>(*p_ - '0') <= 9) return number(out);
    for (size_t i = 0; i < N; ++i) {
      const std::string_view w = words[i];
      if (static_cast<size_t>(end_ - p_) > w.size() && same_bytes(p_, w.data(), w.size()) &&
          kStopsAtom[static_cast<unsigned char>(p_[w.size()])]) {
        out = static_cast<int64_t>(i);
        p_ += w.size();
        return true;
      }
    }
    return false;
  }

  // A quoted string, unescaped as the parser does (a backslash takes the
  // byte after it, n, r and t standing for the controls), of at most `cap`
  // bytes.
  bool string(char* out, size_t cap, size_t& length) {
    if (!lit('"')) return false;
    size_t n = 0;
    while (p_ != end_) {
      char c = *p_++;
      if (c == '"') {
        length = n;
        return true;
      }
      if (c == '\\') {
        if (p_ == end_) return false;
        c = unescaped(*p_++);
      }
      if (n == cap) return false;
      out[n++] = c;
    }
    return false;
  }

  // " (key v)", key given with its " (" and the space after it.
  template <size_t N, typename T>
  [[gnu::always_inline]] bool field(const char (&key)[N], T& out) {
    int64_t v = 0;
    if (!(lit(key) && number(v) && lit(')'))) return false;
    out = save_low_bits<T>(v);
    return true;
  }
  // " (key true)" or " (key false)".
  template <size_t N>
  bool flag(const char (&key)[N], uint8_t& out) {
    if (!lit(key)) return false;
    if (lit("true)")) {
      out = 1;
    } else if (lit("false)")) {
      out = 0;
    } else {
      return false;
    }
    return true;
  }
  // " (key word)" into a field.
  template <size_t K, size_t N, typename T>
  bool word_field(const char (&key)[K], const std::string_view (&words)[N], T& out) {
    int64_t v = 0;
    if (!(lit(key) && word(words, v) && lit(')'))) return false;
    out = save_low_bits<T>(v);
    return true;
  }
  // " (key v ...)", key given with its " (": at most n values (exactly n
  // when `exact`), the values after them `fallback`.
  template <typename T, size_t N>
  [[gnu::always_inline]] bool values(const char (&key)[N], T* out, int n, bool exact, T fallback) {
    if (!lit(key)) return false;
    int i = 0;
    while (lit(' ')) {
      int64_t v = 0;
      if (i == n || !number(v)) return false;
      out[i++] = save_low_bits<T>(v);
    }
    if ((exact && i != n) || !lit(')')) return false;
    std::fill(out + i, out + n, fallback);
    return true;
  }
  // Glyph codes: at most n, the rest -1, and a text ends at its first -1.
  template <size_t N>
  bool glyphs(const char (&key)[N], int16_t* out, int n) {
    Layout in = *this;  // in registers: see the class
    if (!in.values<int16_t>(key, out, n, false, -1)) return false;
    *this = in;
    std::fill(std::find(out, out + n, int16_t{-1}), out + n, int16_t{-1});
    return true;
  }
  // " (key n)" with n one of the choices.
  template <size_t N, typename T>
  bool choice(const char (&key)[N], std::initializer_list<int64_t> choices, T& out) {
    int64_t v = 0;
    if (!field(key, v) || std::find(choices.begin(), choices.end(), v) == choices.end()) return false;
    out = save_low_bits<T>(v);
    return true;
  }

 private:
  static constexpr ptrdiff_t kMaxDigits = 18;  // past them the number reader's rule is strtoll's
  // Sixteen bytes from n on: the last n lanes of a load are all ones.
  static constexpr std::array<uint8_t, 32> kLastLanes = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

  [[gnu::always_inline]] bool by_bytes(int64_t& out) {
    const char* const q = number_by_bytes(p_, end_, out);
    if (q == nullptr) return false;
    p_ = q;
    return true;
  }
  // number() a byte at a time, near the text's end and for the longest: the
  // end of the number at p, nullptr for none. Out of line and apart from the
  // cursor, which stays in registers.
  [[gnu::noinline]] static const char* number_by_bytes(const char* p, const char* end, int64_t& out) {
    const bool negative = p != end && *p == '-';
    const char* const digits = p + (negative ? 1 : 0);
    const char* q = digits;
    uint64_t v = 0;
    while (q != end && q - digits <= kMaxDigits && static_cast<unsigned>(*q - '0') <= 9) {
      v = v * 10 + static_cast<unsigned>(*q - '0');
      ++q;
    }
    const ptrdiff_t n = q - digits;
    if (n == 0 || n > kMaxDigits || (*digits == '0' && (n != 1 || negative))) return nullptr;
    out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return q;
  }

  static char unescaped(char c) {
    switch (c) {
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      default:
        return c;
    }
  }

  const char* p_;
  const char* end_;
};

// A reader's own copy of the cursor, taken back once it has read.
bool keep(Layout& cursor, const Layout& in) {
  cursor = in;
  return true;
}

// A comment line after the empty line before it.
bool section_line(Layout& in, std::string_view line) { return in.lit('\n') && in.lit(line); }

bool read_save(Layout& in, SaveImage& image) {
  char written[64];
  size_t length = 0;
  if (!(in.lit("(save (version 1) (written ") && in.string(written, sizeof written, length) && in.lit("))\n")))
    return false;
  image.written = save_read_written_time(std::string_view(written, length));
  return true;
}

bool read_story(Layout& cursor, StoryProgress& s) {
  Layout in = cursor;
  if (!(in.lit("(story") && in.field(" (day ", s.day) && in.field(" (money ", s.money) &&
        in.flag(" (beaten ", s.beaten) && in.field(" (cycles ", s.cycles) &&
        in.field(" (days-played ", s.days_played) && in.field(" (area-selected ", s.area_selected) &&
        in.field(" (map-spin-money ", s.map_spin_money) && in.lit("\n ") &&
        in.values<int32_t>(" (lineup", s.lineup, 4, true, -1) && in.lit("\n  (events-done")))
    return false;
  std::fill(std::begin(s.events_done), std::end(s.events_done), 0u);
  while (in.lit(' ')) {
    int64_t row = 0;
    if (!in.index(160, row)) return false;
    s.events_done[row / 32] |= 1u << (row % 32);
  }
  if (!in.lit(")\n  (songs")) return false;
  std::fill(std::begin(s.songs), std::end(s.songs), uint8_t{0});
  while (in.lit(" (")) {
    int64_t song = 0, state = 0;
    if (!(in.index(210, song) && in.lit(' ') && in.word(kSaveSongStates, state) && in.lit(')'))) return false;
    s.songs[song] = save_low_bits<uint8_t>(state);
  }
  return in.lit(")\n ") && in.values<int8_t>(" (tournament-won", s.tournament_won, 56, true, -1) && in.lit(")\n") &&
         keep(cursor, in);
}

bool read_pools(Layout& cursor, StoryProgress& s) {
  Layout in = cursor;
  if (!in.lit("(pools")) return false;
  for (int id = 0; id < 272; ++id) {
    if (!(in.lit("\n  (pool ") && in.count(id))) return false;
    for (int8_t& v : s.pools[id]) {
      int64_t value = 0;
      if (!(in.lit(' ') && in.number(value))) return false;
      v = save_low_bits<int8_t>(value);
    }
    if (!in.lit(')')) return false;
  }
  return in.lit(")\n") && keep(cursor, in);
}

bool read_pc_rules(Layout& in, StoryProgress& s) {
  return in.lit("(pc-rules") && in.flag(" (cheated ", s.cheated) && in.flag(" (infinite-money ", s.infinite_money) &&
         in.choice(" (tune-divisor ", {0, 1, 10, 20, 100, 200}, s.tune_divisor) &&
         in.choice(" (shop-divisor ", {1, 2, 4}, s.shop_divisor) &&
         in.choice(" (money-won ", {1, 2, 5, 10}, s.money_won) && in.lit(")\n");
}

// Bare i owns entry i (1); (i v) gives it the low byte of v.
template <size_t N>
bool read_owned(Layout& in, const char (&key)[N], uint8_t* table, int64_t n) {
  if (!in.lit(key)) return false;
  std::fill(table, table + n, uint8_t{0});
  for (;;) {
    int64_t i = 0, v = 1;
    if (in.lit(" (")) {
      if (!(in.index(n, i) && in.lit(' ') && in.number(v) && in.lit(')'))) return false;
    } else if (in.lit(' ')) {
      if (!in.index(n, i)) return false;
    } else {
      break;
    }
    table[i] = save_low_bits<uint8_t>(v);
  }
  return in.lit(')');
}

bool read_garages(Layout& cursor, Garages& g) {
  Layout in = cursor;
  if (!(in.lit("(garages") && in.field(" (selected ", g.selected) && in.lit(" (unlocked"))) return false;
  g.unlocked = 0;
  while (in.lit(' ')) {
    int64_t bit = 0;
    if (!in.index(32, bit)) return false;
    g.unlocked |= 1u << bit;
  }
  if (!(in.lit(")\n ") && read_owned(in, " (colors-owned", g.colors_owned, 57) && in.lit("\n ") &&
        read_owned(in, " (stickers-owned", g.stickers_owned, 206) && in.lit(")\n")))
    return false;
  for (int m = 0; m < 10; ++m) {
    Garage& r = g.garages[m];
    if (!(in.lit("(garage ") && in.count(m) && in.glyphs(" (name", r.name, 9) && in.field(" (body ", r.body) &&
          in.field(" (leg ", r.leg) && in.values<int16_t>(" (arm", r.arm, 2, true, -1) &&
          in.values<int16_t>(" (back", r.back, 2, true, -1) && in.field(" (chip ", r.chip) &&
          in.values<int16_t>(" (option", r.option, 10, true, -1) && in.field(" (color ", r.colour) &&
          in.field(" (sticker ", r.sticker) && in.lit(")\n")))
      return false;
  }
  return keep(cursor, in);
}

// The item lines, slot numbers rising.
bool read_items(Layout& cursor, Garages& g) {
  Layout in = cursor;
  int64_t last = -1;
  while (in.lit("(item ")) {
    int64_t n = 0;
    if (!(in.index(255, n) && n > last)) return false;
    last = n;
    InventoryItem& it = g.items[n];
    if (!(in.word_field(" (kind ", kSaveKinds, it.kind) && in.field(" (part ", it.part) &&
          in.field(" (tune ", it.tune) && in.field(" (garage ", it.garage)))
      return false;
    if (in.ahead(" (name") && !in.glyphs(" (name", it.name, 9)) return false;
    if (!in.lit(")\n")) return false;
  }
  return keep(cursor, in);
}

bool read_profile(Layout& in, PilotProfile& p, GameOptions& o) {
  if (!(in.lit("(pilot") && in.glyphs(" (name", p.name, 10) && in.lit(")\n(records") &&
        in.field(" (total-earned ", p.total_earned) && in.field(" (best-payout ", p.best_payout) &&
        in.field(" (battles ", p.battles) && in.field(" (wins ", p.wins) && in.field(" (kills ", p.kills) &&
        in.field(" (drones-shot-down ", p.drones_shot_down) && in.lit("\n ") && in.field(" (play-time ", p.play_time) &&
        in.field(" (longest-battle ", p.longest_battle) && in.field(" (shortest-battle ", p.shortest_battle) &&
        in.field(" (saves ", p.saves) && in.lit("\n ") &&
        in.field(" (enemy-weapons-destroyed ", p.enemy_weapons_destroyed) &&
        in.field(" (weapons-destroyed ", p.weapons_destroyed) && in.field(" (play-clock ", p.play_clock) &&
        in.lit(")\n(music")))
    return false;
  MusicBlock& m = p.music;
  if (!(in.field(" (selected ", m.selected) && in.flag(" (random ", m.random) &&
        in.values<int16_t>(" (zerer-ara-stock", m.zerer_ara_stock, 10, true, -1)))
    return false;
  for (int k = 0; k < 8; ++k) {
    if (!(in.lit("\n  (playlist ") && in.count(k) && in.glyphs(" (name", m.playlist_names[k], 9) &&
          in.values<int32_t>(" (songs", m.playlists[k], 12, false, -1) && in.lit(')')))
      return false;
  }
  if (!(in.lit(")\n(options") && in.field(" (music-volume ", o.music_volume) && in.field(" (se-volume ", o.se_volume) &&
        in.values<int32_t>(" (screen-shift", o.screen_shift, 2, true, 0) && in.field(" (vibration ", o.vibration) &&
        in.field(" (flag-31 ", o.flag_31) && in.field(" (camera-view ", p.camera_view) && in.lit(")\n(buttons")))
    return false;
  PlayerButtons& b = p.button_config;
  if (!(in.word_field(" (control ", kSaveControls, b.control) &&
        in.word_field(" (view-change ", kSaveViewChanges, b.view_change) && in.field(" (beginner ", b.beginner) &&
        in.lit("\n ")))
    return false;
  for (int i = 0; i < 8; ++i) {
    int64_t v = 0;
    if (!(in.lit(" (") && in.lit(kSaveButtonKeys[i]) && in.lit(' ') && in.word(kSavePadButtons, v) && in.lit(')')))
      return false;
    b.buttons[i] = save_low_bits<int32_t>(v);
  }
  return in.lit(")\n");
}

// "(ticket opponent role place)", the place by tournament or by pool. A
// negative tournament or second pool value is none, as the reader takes it.
bool read_ticket(Layout& cursor, OpponentTicket& t) {
  Layout in = cursor;
  int64_t opponent = 0, role = 0;
  if (!(in.lit("(ticket ") && in.number(opponent) && in.lit(' ') && in.word(kSaveRoles, role))) return false;
  t.opponent = save_low_bits<int32_t>(opponent);
  t.role = save_low_bits<int32_t>(role);
  t.pool = -1;
  t.alternate = -1;
  t.tournament = -1;
  int64_t v = 0;
  if (in.lit(" (tournament ")) {
    if (!in.number(v)) return false;
    t.tournament = std::max(save_low_bits<int32_t>(v), -1);
  } else {
    if (!(in.lit(" (pool ") && in.number(v))) return false;
    t.pool = save_low_bits<int32_t>(v);
    if (in.lit(' ')) {
      if (!in.number(v)) return false;
      t.alternate = std::max(save_low_bits<int32_t>(v), -1);
    }
  }
  return in.lit("))") && keep(cursor, in);
}

// After "(queue i": the counters, then the tickets, as many as the count
// held to the 72 a queue has. A queue read is read whole.
bool read_queue(Layout& in, TicketQueue& q) {
  if (!(in.field(" (drawable ", q.drawable) && in.field(" (count ", q.count) && in.field(" (out ", q.out) &&
        in.field(" (ready ", q.ready)))
    return false;
  std::fill(std::begin(q.tickets), std::end(q.tickets), OpponentTicket{});
  int read = 0;
  while (in.lit("\n    ")) {
    if (read == 72 || !read_ticket(in, q.tickets[read])) return false;
    ++read;
  }
  return read == std::clamp(q.count, 0, 72) && in.lit(')');
}

// " (key id tune)"
template <size_t N>
bool read_part(Layout& in, const char (&key)[N], BuildPart& part) {
  int64_t id = 0, tune = 0;
  if (!(in.lit(key) && in.number(id) && in.lit(' ') && in.number(tune) && in.lit(')'))) return false;
  part.id = save_low_bits<int16_t>(id);
  part.tune = save_low_bits<int8_t>(tune);
  return true;
}

// After "(roster i".
bool read_roster(Layout& cursor, RosterEntry& e) {
  Layout in = cursor;
  char name[kRosterNameMax];
  size_t length = 0;
  if (!(in.field(" (player ", e.player) && in.lit(" (name ") && in.string(name, sizeof name, length) && in.lit(')')))
    return false;
  // The field is text ended by a zero byte: a zero inside the string ends it.
  std::fill(std::begin(e.name), std::end(e.name), '\0');
  std::copy(name, std::find(name, name + length, '\0'), e.name);
  BuildRecord& b = e.build;
  if (!(in.field(" (level ", e.level) && in.field(" (ai-profile ", e.ai_profile) && in.field(" (value ", e.value) &&
        in.field(" (queue ", e.queue) && in.lit("\n    ") && read_ticket(in, e.ticket) && in.lit("\n    (build") &&
        in.field(" (f_00 ", b.unused_00) && read_part(in, " (body ", b.body) && read_part(in, " (leg ", b.leg) &&
        in.lit(" (weapons")))
    return false;
  for (BuildPart* part : {&b.arm_a, &b.arm_b, &b.back_a, &b.back_b})
    if (!read_part(in, " (", *part)) return false;
  PilotRecord& p = e.pilot;
  int32_t value[5] = {};
  if (!(in.lit(')') && read_part(in, " (chip ", b.chip) && in.field(" (color ", b.color) &&
        in.field(" (sticker ", b.sticker) && in.values<int16_t>(" (option", b.option, 10, true, -1) &&
        in.lit(")\n    (pilot") && in.field(" (identity ", p.identity) &&
        in.field(" (vantoor-identity ", p.vantoor_identity) && in.field(" (team ", p.team) &&
        in.field(" (f_06 ", p.unused_06) && in.values<int32_t>(" (destruction-value", value, 5, true, 0) &&
        in.field(" (reaction ", p.reaction) && in.field(" (f_1a ", p.unused_1a) && in.lit(")\n    (start ")))
    return false;
  save_set_destruction_values(p, value);
  if (in.lit("true ")) {
    e.start_set = 1;
  } else if (in.lit("false ")) {
    e.start_set = 0;
  } else {
    return false;
  }
  int64_t x = 0, y = 0, z = 0;
  if (!(in.number(x) && in.lit(' ') && in.number(y) && in.lit(' ') && in.number(z) && in.lit("))"))) return false;
  e.start_x = save_low_bits<int32_t>(x);
  e.start_y = save_low_bits<int32_t>(y);
  e.start_z = save_low_bits<int32_t>(z);
  return keep(cursor, in);
}

// The four contexts in order, each with its queues and then its roster
// entries, numbers rising; those not written keep the base image's.
bool read_rumble(Layout& cursor, RumbleContext (&contexts)[4]) {
  Layout in = cursor;
  for (int k = 0; k < 4; ++k) {
    RumbleContext& r = contexts[k];
    int64_t queued[8] = {};
    if (!(in.lit("(rumble ") && in.count(k) && in.field(" (regular-quota ", r.regular_quota) &&
          in.field(" (entrants ", r.entrants) && in.flag(" (fixed-queued ", r.fixed_queued) &&
          in.values<int64_t>(" (pool-queued", queued, 8, true, 0)))
      return false;
    for (int i = 0; i < 8; ++i) r.pool_queued[i] = queued[i] != 0 ? 1 : 0;
    int64_t last = -1;
    while (in.lit("\n  (queue ")) {
      int64_t i = 0;
      if (!(in.index(3, i) && i > last && read_queue(in, r.queues[i]))) return false;
      last = i;
    }
    last = -1;
    while (in.lit("\n  (roster ")) {
      int64_t i = 0;
      if (!(in.index(6, i) && i > last && read_roster(in, r.roster[i]))) return false;
      last = i;
    }
    if (!in.lit(")\n")) return false;
  }
  return keep(cursor, in);
}

}  // namespace

bool save_read_layout(std::string_view text, SaveImage& image) {
  if (!text.starts_with(kSaveTitleLine)) return false;
  static const SaveImage base;
  image = base;
  Layout in(text, kSaveTitleLine.size());
  if (!(read_save(in, image) && section_line(in, kSaveStoryLine) && read_story(in, image.story) &&
        section_line(in, kSavePoolsLine) && read_pools(in, image.story) && section_line(in, kSaveRulesLine) &&
        read_pc_rules(in, image.story) && section_line(in, kSaveGaragesLine) && read_garages(in, image.garages) &&
        section_line(in, kSaveItemsLine) && read_items(in, image.garages) && section_line(in, kSavePilotLine) &&
        read_profile(in, image.profile, image.options) && section_line(in, kSaveRumbleLine) &&
        read_rumble(in, image.rumble) && in.at_end()))
    return false;
  image.valid = 1;
  return true;
}
