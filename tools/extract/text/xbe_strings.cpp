#include "tools/extract/text/xbe_strings.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/lsexp/sexp_fields.h"
#include "platform/cp932.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/scripts/event_scripts.h"
#include "tools/extract/text/cp932_text.h"

namespace {

struct StringField {
  const char* name;
  uint32_t offset;
};

struct StringTable {
  const char* name;
  uint32_t address;
  uint32_t rows;
  uint32_t row_size;
  bool inline_text;  // fields are character arrays inside the row, not pointers
  std::vector<StringField> fields;
};

const std::vector<StringTable>& string_tables() {
  static const std::vector<StringTable> tables = {
      {"tournament", 0x24B2A0, 56, 108, false, {{"name", 0}}},
      {"tournament-rule", 0x24D020, 28, 44, false, {{"name", 0}, {"subtitle", 4}}},
      {"body", 0x1B5B88, 16, 64, false, {{"name", 0}}},
      {"leg", 0x1B5F88, 43, 192, false, {{"name", 0}}},
      {"chip", 0x1B7FC8, 96, 124, false, {{"name", 0}}},
      {"arm", 0x1BAE48, 76, 200, false, {{"name", 0}}},
      {"back", 0x1BE9A8, 69, 200, false, {{"name", 0}}},
      {"option", 0x1C1F90, 107, 44, false, {{"name", 0}}},
      {"color", 0x1C31F8, 57, 12, false, {{"name", 0}}},
      {"sticker", 0x1C34A8, 206, 12, false, {{"name", 0}}},
      {"vantoor", 0x19F920, 1190, 60, false, {{"name", 56}}},
      {"identity", 0x1C5AF8, 990, 16, false, {{"name", 0}, {"name-en", 4}}},
      {"team", 0x20C1F0, 84, 4, false, {{"name", 0}}},
      {"help", 0x1DE000, 35, 12, false, {{"label", 4}}},
      {"save-dialog",
       0x21CB48,
       4,
       76,
       false,
       {{"line0", 0}, {"line1", 4}, {"line2", 8}, {"line3", 12}, {"line4", 16}, {"line5", 20}}},
      {"jp-tutorial",
       0x244728,
       73,
       76,
       false,
       {{"line0", 0}, {"line1", 4}, {"line2", 8}, {"line3", 12}, {"line4", 16}, {"line5", 20}}},
      {"music", 0x1EFCC8, 81, 428, true, {{"title", 4}, {"artist", 105}, {"lyricist", 206}, {"composer", 307}}},
      {"ending-subtitle", 0x17CF88, 13, 8, false, {{"text", 4}}},
      {"dealer", 0x1FDC8C, 1, 52, false, {{"help", 0}}},
  };
  return tables;
}

bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

constexpr uint8_t kPushImmediate = 0x68;                                  // push imm32
constexpr uint8_t kMoveImmediateFirst = 0xB8, kMoveImmediateLast = 0xBF;  // mov r32, imm32
constexpr size_t kUsedByShown = 8;

// A loose string before the keep rule.
struct Candidate {
  XbeTextString s;
  const uint8_t* bytes = nullptr;  // its pairs, converted once the glyph table is there
  int32_t pairs = 0;
  bool after_nul = false;
};

// A table string before its text, which needs the glyph table.
struct TablePlace {
  XbeTextString s;
  std::string bytes;
};

void find_table_strings(const XbeImage& xbe, std::vector<TablePlace>& out, std::unordered_set<uint32_t>& covered) {
  for (const StringTable& t : string_tables()) {
    for (uint32_t row = 0; row < t.rows; ++row) {
      for (const StringField& f : t.fields) {
        const uint32_t at = t.row_size * row + t.address + f.offset;
        const uint32_t address = t.inline_text ? at : xbe.read_u32(at);
        if (address == 0) continue;
        TablePlace p;
        p.bytes = xbe.read_string(address);
        if (p.bytes.empty()) continue;
        p.s.key = std::string(t.name) + "." + std::to_string(row) + "." + f.name;
        p.s.table = t.name;
        p.s.address = address;
        for (uint32_t a = address; a <= address + p.bytes.size(); ++a) covered.insert(a);
        out.push_back(std::move(p));
      }
    }
  }
}

// Offset of the NUL that ends a run of double-byte characters starting at j,
// or 0 when the bytes there are no such run.
size_t double_byte_run_end(const uint8_t* raw, size_t size, size_t j) {
  size_t k = j;
  while (k + 1 < size && is_lead(raw[k]) && is_trail(raw[k + 1])) k += 2;
  return k > j && k < size && raw[k] == 0 ? k : 0;
}

// The first offset from j on, in steps of 4 and below size, whose byte is a
// lead byte (no other starts a run); size or past it when there is none.
// Sixty-four bytes a branch where SSE2 is there, sixteen near the end: the
// sections are mostly zeros and other bytes, and passing them over is most
// of the scan.
size_t next_lead_offset(const uint8_t* raw, size_t j, size_t size) {
#if defined(__SSE2__)
  // Lead bytes less 0x80, as signed: 0x01..0x1F and 0x60..0x7C.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i low_floor = _mm_set1_epi8(0), low_ceiling = _mm_set1_epi8(0x20);
  const __m128i high_floor = _mm_set1_epi8(0x5F), high_ceiling = _mm_set1_epi8(0x7D);
  const auto leads = [&](size_t at) {
    const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + at)), flip);
    const __m128i low = _mm_and_si128(_mm_cmpgt_epi8(b, low_floor), _mm_cmplt_epi8(b, low_ceiling));
    const __m128i high = _mm_and_si128(_mm_cmpgt_epi8(b, high_floor), _mm_cmplt_epi8(b, high_ceiling));
    return _mm_or_si128(low, high);
  };
  // Then the block that holds a lead byte where a word starts, sixteen at a time.
  for (; j + 64 <= size; j += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(leads(j), leads(j + 16)), _mm_or_si128(leads(j + 32), leads(j + 48)));
    if ((_mm_movemask_epi8(any) & 0x1111) != 0) break;
  }
  for (; j + 16 <= size; j += 16) {
    const int lead = _mm_movemask_epi8(leads(j)) & 0x1111;  // bytes 0, 4, 8 and 12
    if (lead != 0) return j + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(lead)));
  }
#endif
  while (j < size && !is_lead(raw[j])) j += 4;
  return j;
}

// The candidate scan over [from, to) of a section's offsets, from on a word
// boundary, as if it began at from (runs may end past to); the offset from
// to on where the scan goes on. resume, when given, gets each candidate's
// offset after its run.
size_t scan_candidates(const XbeSection& s, const uint8_t* raw, size_t size, size_t from, size_t to,
                       const std::unordered_set<uint32_t>& covered, std::vector<Candidate>& out,
                       std::vector<size_t>* resume = nullptr) {
  size_t j = from;
  while ((j = next_lead_offset(raw, j, to)) < to) {
    const size_t end = double_byte_run_end(raw, size, j);
    const uint32_t address = s.virtual_address + static_cast<uint32_t>(j);
    if (end == 0 || covered.count(address) != 0) {
      j += 4;
      continue;
    }
    Candidate c;
    c.s.address = address;
    c.pairs = static_cast<int32_t>((end - j) / 2);
    c.after_nul = j == 0 || raw[j - 1] == 0;
    c.bytes = raw + j;
    out.push_back(std::move(c));
    j = end / 4 * 4 + 4;
    if (resume != nullptr) resume->push_back(j);
  }
  return j;
}

// The candidate scan split into pieces of a section each, scanned by the
// caller and helper threads at once, each piece as if the scan began at its
// start. Joined in order, a piece is taken from where the scan before it
// went on: from its first candidate there on when that offset is one its
// own scan passed too (the scan's course depends on the offset alone), else
// scanned again from there. A candidate piece is about 1,000 tested words
// worth 16 bytes each, so several are there for every thread.
constexpr size_t kCandidateBytesPerPiece = 64 * 1024;
constexpr int32_t kMostCandidateHelpers = 3;

struct CandidatePiece {
  const XbeSection* section = nullptr;
  const uint8_t* raw = nullptr;
  size_t size = 0, from = 0, to = 0;
  std::vector<Candidate> found;
  std::vector<size_t> resume;  // by candidate
  size_t next = 0;             // where the scan goes on after the piece
};

// What the caller and its helpers share. A helper holds it by shared_ptr and
// waits until the pieces are set out, or the scan is given up: one that
// starts after every piece is taken touches nothing but this record.
struct CandidateShared {
  std::vector<CandidatePiece> pieces;
  const std::unordered_set<uint32_t>* covered = nullptr;
  std::atomic<bool> ready{false};
  std::atomic<size_t> next{0}, done{0};
  std::mutex mutex;
  std::exception_ptr failure;

  void take() {
    ready.wait(false);
    size_t finished = 0;
    for (size_t i; (i = next.fetch_add(1)) < pieces.size(); ++finished) {
      CandidatePiece& p = pieces[i];
      try {
        p.next = scan_candidates(*p.section, p.raw, p.size, p.from, p.to, *covered, p.found, &p.resume);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
      }
    }
    if (finished != 0) done.fetch_add(finished);
  }
  // Lets the helpers go, with no piece to take when given up. The caller's.
  void release(bool given_up) {
    if (ready.load()) return;
    if (given_up) next.store(SIZE_MAX / 2);
    ready.store(true);
    ready.notify_all();
  }
};

// Gives the scan up unless its pieces were set out, however the scope ends,
// so that no helper waits on.
struct CandidateGuard {
  CandidateShared* shared;
  ~CandidateGuard() {
    if (shared != nullptr) shared->release(true);
  }
};

void join_candidate_pieces(std::vector<CandidatePiece>& pieces, const std::unordered_set<uint32_t>& covered,
                           std::vector<Candidate>& out) {
  size_t at = 0;
  const XbeSection* section = nullptr;
  for (CandidatePiece& p : pieces) {
    if (p.section != section) {
      section = p.section;
      at = 0;
    }
    if (at >= p.to) continue;  // a run before went past the whole piece
    size_t first = 0;
    while (first < p.found.size() && p.found[first].s.address - section->virtual_address < at) ++first;
    // at lies inside a run this piece's scan took: that course is not the scan's.
    if (at != p.from && first > 0 && p.resume[first - 1] > at) {
      at = scan_candidates(*section, p.raw, p.size, at, p.to, covered, out);
      continue;
    }
    for (size_t k = first; k < p.found.size(); ++k) out.push_back(std::move(p.found[k]));
    at = p.next;
  }
}

void find_candidates(const XbeImage& xbe, const XbeSection& rdata, const XbeSection& data,
                     const std::unordered_set<uint32_t>& covered, std::vector<Candidate>& out,
                     const std::shared_ptr<CandidateShared>& shared) {
  if (!shared) {
    for (const XbeSection* s : {&rdata, &data}) {
      size_t size = 0;
      const uint8_t* raw = cook_section_bytes(xbe, *s, size);
      if (size != 0) scan_candidates(*s, raw, size, 0, size, covered, out);
    }
    return;
  }
  shared->covered = &covered;
  for (const XbeSection* s : {&rdata, &data}) {
    size_t size = 0;
    const uint8_t* raw = cook_section_bytes(xbe, *s, size);
    for (size_t from = 0; from < size; from += kCandidateBytesPerPiece)
      shared->pieces.push_back({s, raw, size, from, std::min(size, from + kCandidateBytesPerPiece), {}, {}, 0});
  }
  shared->release(false);
  shared->take();
  while (shared->done.load() < shared->pieces.size()) std::this_thread::yield();
  if (shared->failure) std::rethrow_exception(shared->failure);
  join_candidate_pieces(shared->pieces, covered, out);
}

// Helpers for the candidate scan, started before the table strings that it
// needs are found: their starts overlap that. The first starts the others,
// whose starts are then not the caller's time. None where the process may
// run on one core only.
std::shared_ptr<CandidateShared> start_candidate_helpers(int32_t threads) {
  const int32_t helpers = std::min(threads - 1, kMostCandidateHelpers);
  if (helpers < 1) return nullptr;
  auto shared = std::make_shared<CandidateShared>();
  // On one usable core the caller takes every piece itself.
  if (cook_usable_cores() < 2) return shared;
  try {
    std::thread([shared, helpers] {
      for (int32_t k = 1; k < helpers; ++k) {
        try {
          std::thread([shared] { shared->take(); }).detach();
        } catch (const std::system_error&) {
          break;  // the threads that did start take the rest
        }
      }
      shared->take();
    }).detach();
  } catch (const std::system_error&) {
    // the caller takes every piece
  }
  return shared;
}

bool kept(const Candidate& c) {
  if (!c.s.used_by.empty()) return c.s.missing == 0 || (c.pairs >= 4 && c.s.missing * 4 <= c.pairs);
  return c.s.missing == 0 && c.pairs >= 3 && c.after_nul;
}

// The loose strings and the pointers to them; their texts come later.
void find_loose_strings(const XbeImage& xbe, const XbeSection& rdata, const XbeSection& data,
                        const std::unordered_set<uint32_t>& covered, std::vector<Candidate>& candidates,
                        int32_t threads, const std::shared_ptr<CandidateShared>& helpers) {
  find_candidates(xbe, rdata, data, covered, candidates, helpers);
  std::unordered_map<uint32_t, int32_t> by_address;
  by_address.max_load_factor(1.0f);
  by_address.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) by_address.emplace(candidates[i].s.address, static_cast<int32_t>(i));
  char buf[32];
  for (const AddressRef& r : cook_scan_address_refs(xbe, by_address, threads)) {
    Candidate& c = candidates[static_cast<size_t>(r.target)];
    if (r.code && c.pairs <= 2 &&
        !(r.before == kPushImmediate || (r.before >= kMoveImmediateFirst && r.before <= kMoveImmediateLast)))
      continue;
    std::snprintf(buf, sizeof buf, r.code ? "(code 0x%x)" : "(data 0x%x)", r.place);
    c.s.used_by.push_back(buf);
  }
}

void keep_loose_strings(const FontGlyphTable& font, std::vector<Candidate>& candidates,
                        std::vector<XbeTextString>& out) {
  char buf[32];
  for (Candidate& c : candidates) {
    c.s.text = cook_text_sjis_string_to_utf8(
        font, std::string(reinterpret_cast<const char*>(c.bytes), 2 * static_cast<size_t>(c.pairs)), c.s.missing);
    if (!kept(c)) continue;
    std::snprintf(buf, sizeof buf, "str.%06x", c.s.address);
    c.s.key = buf;
    out.push_back(std::move(c.s));
  }
}

std::string string_line(const XbeTextString& s) {
  std::string line = "(string " + lsexp::sexp_quote_string(s.key) + " " + lsexp::sexp_quote_string(s.text);
  if (s.missing != 0) line += " (missing " + std::to_string(s.missing) + ")";
  return line;
}

}  // namespace

std::string cook_text_sjis_string_to_utf8(const FontGlyphTable& font, const std::string& sjis, int32_t& missing) {
  const size_t n = sjis.size();
  const auto b = [&](size_t i) { return static_cast<uint8_t>(sjis[i]); };
  missing = 0;
  for (size_t i = 0; i < n; i += 2) {
    const uint16_t pair = static_cast<uint16_t>(b(i) << 8 | (i + 1 < n ? b(i + 1) : 0));
    if (font.codes.find(pair) == nullptr) ++missing;
  }
  std::string out;
  out.reserve(n * 2);
  size_t i = 0;
  while (i < n) {
    const uint8_t c = b(i);
    if (is_lead(c) && i + 1 < n) {
      const uint16_t pair = static_cast<uint16_t>(c << 8 | b(i + 1));
      if (const int32_t* glyph = font.codes.find(pair)) {
        out += font.glyphs[static_cast<size_t>(*glyph)].text;
      } else if (std::string reading = sjis_code_to_utf8(pair); !reading.empty()) {
        out += reading;
      } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "{sjis:%04x}", pair);
        out += buf;
      }
      i += 2;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      platform_append_utf8(out, c);  // Latin-1: the code point of the byte's value
      ++i;
    }
  }
  return out;
}

bool extract_xbe_strings(const XbeImage& xbe, const FontGlyphTable& font, std::vector<XbeTextString>& out,
                         std::string& error, int32_t threads) {
  return extract_xbe_strings_then(
      xbe, [&font] { return &font; }, out, error, threads);
}

bool extract_xbe_strings_then(const XbeImage& xbe, const std::function<const FontGlyphTable*()>& font,
                              std::vector<XbeTextString>& out, std::string& error, int32_t threads) {
  out.clear();
  const XbeSection* rdata = cook_find_section(xbe, ".rdata");
  const XbeSection* data = cook_find_section(xbe, ".data");
  if (rdata == nullptr || data == nullptr) {
    error = "the XBE has no .rdata or .data";
    return false;
  }
  const std::shared_ptr<CandidateShared> helpers = start_candidate_helpers(threads);
  const CandidateGuard guard{helpers.get()};
  std::unordered_set<uint32_t> covered;
  covered.max_load_factor(1.0f);
  std::vector<TablePlace> tables;
  find_table_strings(xbe, tables, covered);
  std::vector<Candidate> candidates;
  find_loose_strings(xbe, *rdata, *data, covered, candidates, threads, helpers);
  const FontGlyphTable* glyphs = font();
  if (glyphs == nullptr) return false;
  out.reserve(tables.size() + candidates.size());
  for (TablePlace& p : tables) {
    p.s.text = cook_text_sjis_string_to_utf8(*glyphs, p.bytes, p.s.missing);
    out.push_back(std::move(p.s));
  }
  keep_loose_strings(*glyphs, candidates, out);
  return true;
}

std::string cook_text_tables_file(const std::vector<XbeTextString>& strings, int32_t& count) {
  std::string text =
      ";; Strings of the game's tables: (string \"<table>.<row>.<field>\" \"UTF-8\")\n"
      ";; (docs/text-and-scripts.md) (missing n): pairs the game draws as blanks.\n";
  count = 0;
  for (const XbeTextString& s : strings) {
    if (s.table.empty()) continue;
    text += string_line(s) + ")\n";
    ++count;
  }
  return text;
}

std::string cook_text_strings_file(const std::vector<XbeTextString>& strings, int32_t& count) {
  std::string text =
      ";; Every other displayable Shift-JIS string in .rdata and .data, by address: str.19b41c is\n"
      ";; the string at 0x19b41c, the decompilation's s_..._0019b41c. used-by lists the pointers to it:\n"
      ";; (data VA) a word, (code VA) an instruction's operand; none: nothing points at it.\n";
  count = 0;
  for (const XbeTextString& s : strings) {
    if (!s.table.empty()) continue;
    std::string line = string_line(s) + " (used-by";
    for (size_t i = 0; i < s.used_by.size() && i < kUsedByShown; ++i) line += " " + s.used_by[i];
    if (s.used_by.size() > kUsedByShown) line += " (and " + std::to_string(s.used_by.size() - kUsedByShown) + ")";
    line += s.used_by.empty() ? " none)" : ")";
    text += line + ")\n";
    ++count;
  }
  return text;
}
