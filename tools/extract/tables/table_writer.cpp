/*
 * Turns numbers and Shift-JIS strings of the console executable into S-expression text, joins them
 * into rows and writes each table as one file. A value goes from XbeImage through a formatter into
 * a field text or straight into a line buffer; table_write_text then puts the finished text on
 * disk and records it in the manifest. The string formatters share the writer's sjis_map and
 * unmapped_chars, so cook_table_writer_init and then cook_table_load_sjis_map must run before a
 * two-byte character is converted. The number formatters keep no state.
 */
#include "tools/extract/tables/table_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <algorithm>

#include "framework/lsexp/sexp_fields.h"
#include "platform/fs.h"
#include "tools/extract/tables/table_fields_internal.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint16_t kSjisApostrophe = 0xFA56;  // the console table leaves it out
constexpr uint32_t kFullWidthApostrophe = 0xFF07;

std::string hex_text(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

// XbeImage::read_string's bytes, viewed in the stored run where the string
// ends inside it; otherwise read into spare.
std::string_view string_bytes(const XbeImage& xbe, uint32_t address, std::string& spare) {
  // The view returned points either into the image or into spare, so it holds only while both live
  // and spare is left unchanged.
  size_t run = 0;
  const uint8_t* p = xbe.stored_run(address, run);
  const size_t n = std::min(run, XBE_MAX_STRING);
  if (const void* nul = p != nullptr ? std::memchr(p, 0, n) : nullptr)
    return {reinterpret_cast<const char*>(p), static_cast<size_t>(static_cast<const uint8_t*>(nul) - p)};
  // No zero among the first XBE_MAX_STRING bytes: the string is cut at that length and still needs
  // no copy. A shorter run without a zero falls through to read_string, since the string goes on
  // past the stored bytes.
  if (n == XBE_MAX_STRING) return {reinterpret_cast<const char*>(p), n};
  spare = xbe.read_string(address);
  return spare;
}

bool is_lead_byte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// "%.*g" of the float widened to double: std::to_chars with a precision is
// printf's conversion, without the locale and the format parsing.
size_t format_g(char* out, size_t size, double v, int precision) {
  return static_cast<size_t>(std::to_chars(out, out + size, v, std::chars_format::general, precision).ptr - out);
}

// Bits are compared, not values, so -0 and +0 count as different. A text that from_chars refuses
// leaves back at 0, which matches nothing but +0.
bool reads_back(const char* text, size_t length, float v) {
  float back = 0;
  std::from_chars(text, text + length, back);
  return std::memcmp(&back, &v, sizeof v) == 0;
}

// The shortest round-trip text of v in scientific form, split: its
// significant digits (no point, no sign) and its decimal exponent.
struct ShortestDigits {
  char digits[16];
  int count = 0;
  int exponent = 0;
};
ShortestDigits shortest_digits(float v) {
  char b[32];
  char* end = std::to_chars(b, b + sizeof b, v, std::chars_format::scientific).ptr;
  ShortestDigits d;
  char* p = b;
  for (; p < end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits[d.count++] = *p;
  // std::from_chars takes a minus sign but no plus, so a plus is stepped over: "e+07" is read from
  // "07", "e-05" from "-05".
  if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, d.exponent);
  return d;
}

// "%.6g" of a normal float whose shortest text has at most six digits. For
// such a float the six-digit rounding of its exact value is those digits:
// a float's half step (at most 2^-24 of the value) lies well inside half a
// step of the sixth digit. So the text follows from the digits alone.
size_t format_g6_from_digits(char* out, float v, const ShortestDigits& d) {
  char* p = out;
  if (std::signbit(v)) *p++ = '-';
  int count = d.count;
  while (count > 1 && d.digits[count - 1] == '0') --count;  // %g drops trailing zeros
  const int x = d.exponent;
  // %g turns to scientific form when the exponent is below -4 or not below the precision, here 6:
  // 0.000015 prints as 1.5e-05, but 0.00015 as it stands.
  if (x < -4 || x >= 6) {
    *p++ = d.digits[0];
    if (count > 1) {
      *p++ = '.';
      for (int k = 1; k < count; ++k) *p++ = d.digits[k];
    }
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    const int e = x < 0 ? -x : x;
    if (e < 10) *p++ = '0';
    p = std::to_chars(p, p + 4, e).ptr;
  } else if (x < 0) {
    *p++ = '0';
    *p++ = '.';
    // An exponent of x puts -x - 1 zeros behind the point: digits "15" with x = -3 give two zeros
    // and 0.0015.
    for (int k = -1; k > x; --k) *p++ = '0';
    for (int k = 0; k < count; ++k) *p++ = d.digits[k];
  } else {
    for (int k = 0; k <= x; ++k) *p++ = k < count ? d.digits[k] : '0';
    if (count > x + 1) {
      *p++ = '.';
      for (int k = x + 1; k < count; ++k) *p++ = d.digits[k];
    }
  }
  return static_cast<size_t>(p - out);
}

// "%.6g" of a normal float n * 2^e whose exact decimal value has at most
// six significant digits and a decimal exponent of -4 to 5: the value
// itself, printed in fixed form (it reads back, being exact). Such values
// (halves, quarters, whole numbers, zeros) fill the tables; 0 when v is
// not one.
size_t format_exact_fixed(char* out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char* p = out;
  if (bits >> 31) *p++ = '-';
  // Zero has no leading 1 bit to restore below, so it is handled first. Negative zero keeps its
  // sign and prints as "-0".
  if ((bits & 0x7FFFFFFF) == 0) {
    *p++ = '0';
    return static_cast<size_t>(p - out);
  }
  const uint32_t biased = bits >> 23 & 0xFF;
  // Subnormals, infinities and NaN are refused. A return of 0 can leave a '-' in out, so the
  // caller has to format from the start of the buffer again.
  if (biased == 0 || biased == 0xFF) return 0;
  // Bit 23 is the leading 1 that the stored form leaves out, and 150 is the exponent bias 127 plus
  // the 23 fraction bits. For 1.5, biased is 127, so n = 0xC00000 and e = -23.
  uint64_t n = (bits & 0x7FFFFF) | 0x800000;
  int e = static_cast<int>(biased) - 150;  // v = n * 2^e
  if (e >= 0) {
    if (e > 20) return 0;
    n <<= e;
    e = 0;
  } else {
    // Factors of two are cancelled, but no more than -e of them, so e stops at 0 for a whole
    // number. 1.5 goes from 0xC00000 * 2^-23 to 3 * 2^-1; 12000 ends as n = 12000, e = 0.
    const int zeros = std::min(__builtin_ctzll(n), -e);
    n >>= zeros;
    e += zeros;
  }
  // v = n / 2^m = n * 5^m / 10^m, with n odd when m > 0, so n * 5^m ends in
  // no zero and its digits are the significant ones.
  const int m = -e;
  // The limit guards the table index and loses nothing: six digits with an exponent of -4 mean at
  // most 9 decimal places.
  if (m > 17) return 0;
  static constexpr uint64_t kPow5[18] = {1,         5,          25,         125,         625,          3125,
                                         15625,     78125,      390625,     1953125,     9765625,      48828125,
                                         244140625, 1220703125, 6103515625, 30517578125, 152587890625, 762939453125};
  const uint64_t d = n * kPow5[m];  // n < 2^24 when m > 0, and 5^17 < 2^40: no overflow
  // Whole numbers such as 1200000 are refused too, although they have few significant digits:
  // their exponent is 6, where %.6g changes to scientific form.
  if (d >= 1000000) return 0;
  char digits[8];
  const int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, d).ptr - digits);
  // d carries m decimal places, so its count digits give this exponent. 12.25 is 49 / 2^2, d = 49
  // * 25 = 1225, count = 4 and x = 1: two digits before the point and m = 2 behind it.
  const int x = count - 1 - m;  // the decimal exponent
  if (x < -4) return 0;
  if (x >= 0) {
    std::memcpy(p, digits, static_cast<size_t>(x + 1));
    p += x + 1;
    if (m > 0) {
      *p++ = '.';
      std::memcpy(p, digits + x + 1, static_cast<size_t>(m));
      p += m;
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    for (int k = -1; k > x; --k) *p++ = '0';
    std::memcpy(p, digits, static_cast<size_t>(count));
    p += count;
  }
  return static_cast<size_t>(p - out);
}

void append_int(std::string& text, int64_t v) {
  char digits[24];
  text.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
}

// append(text, i) writes element i without spaces around it; the parentheses and separators are
// added here. Eight characters per element are a guess for the reservation alone, and a longer
// text still grows.
template <class Append>
std::string array_text(std::string_view name, int32_t count, Append append) {
  std::string text;
  text.reserve(name.size() + 2 + 8 * static_cast<size_t>(count > 0 ? count : 0));
  text += '(';
  text += name;
  for (int32_t i = 0; i < count; ++i) {
    text += ' ';
    append(text, static_cast<uint32_t>(i));
  }
  text += ')';
  return text;
}

}  // namespace

void cook_table_writer_init(TableWriter& writer, const ExtractSource& source, const ExtractOutput& output,
                            FamilyManifest& manifest) {
  // Source and manifest are borrowed, and xbe points inside source, so both must outlive the
  // writer. Map and counters start afresh on each call.
  writer.source = &source;
  writer.xbe = &source.xbe;
  writer.folder = output.root + "/tables";
  writer.manifest = &manifest;
  writer.sjis_map.clear();
  writer.sjis_map.max_load_factor(1.0f);
  writer.unmapped_chars = 0;
  writer.files_written = 0;
  lsexp::sexp_create_dirs(writer.folder);
}

// Swapping with an empty temporary gives the memory back, which clear() need not do. Pointers and
// counters stay as they were.
void cook_table_writer_destroy(TableWriter& writer) {
  std::unordered_map<uint16_t, uint32_t>().swap(writer.sjis_map);
  std::string().swap(writer.folder);
}

// ---- Shift-JIS ----

void cook_table_load_sjis_map(TableWriter& writer) {
  const XbeImage& xbe = *writer.xbe;
  writer.sjis_map.reserve(SJIS_MAP_ENTRIES + 1);
  for (uint32_t i = 0; i < static_cast<uint32_t>(SJIS_MAP_ENTRIES); ++i) {
    // A code is stored lead byte first, so it is put together from two bytes to match the key
    // append_sjis builds; the points are read as 16-bit numbers.
    const uint16_t code = static_cast<uint16_t>(xbe.read_u8(SJIS_CODES_ADDRESS + 2 * i) << 8 |
                                                xbe.read_u8(SJIS_CODES_ADDRESS + 2 * i + 1));
    const uint16_t point = xbe.read_u16(SJIS_POINTS_ADDRESS + 2 * i);
    if (point != 0) writer.sjis_map.emplace(code, point);
  }
  // emplace never replaces an entry, so this must follow the loop: done earlier, it would shut out
  // the table's own entry for the code.
  writer.sjis_map.emplace(kSjisApostrophe, kFullWidthApostrophe);
}

void cook_table_append_utf8(std::string& text, uint32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | c >> 6);
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0xFFFF) {
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18 & 0x07));
    text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// cook_table_append_utf8 into either kind of text.
template <class Out>
void append_utf8(Out& text, uint32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    text.append(b, 2);
  } else if (c <= 0xFFFF) {
    const char b[3] = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                       static_cast<char>(0x80 | (c & 0x3F))};
    text.append(b, 3);
  } else {
    const char b[4] = {static_cast<char>(0xF0 | (c >> 18 & 0x07)), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                       static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    text.append(b, 4);
  }
}

// An ASCII character, escaped as sexp_quote_string escapes it when quoted.
template <bool quote, class Out>
void append_ascii(Out& out, char c) {
  if constexpr (quote) {
    switch (c) {
      case '\t':
        out += std::string_view("\\t");
        return;
      case '\n':
        out += std::string_view("\\n");
        return;
      case '\r':
        out += std::string_view("\\r");
        return;
      case '"':
        out += std::string_view("\\\"");
        return;
      case '\\':
        out += std::string_view("\\\\");
        return;
      default:
        break;
    }
  }
  out += c;
}

// cook_table_sjis_to_utf8 appended to out; with quote, as sexp_quote_string
// would then quote it: only ASCII characters need escapes, and no byte of a
// longer UTF-8 sequence is one.
template <bool quote, class Out>
void append_sjis(TableWriter& writer, std::string_view sjis, Out& out) {
  const size_t n = sjis.size();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    if (b < 0x80) {
      append_ascii<quote>(out, static_cast<char>(b));
    } else if (b >= 0xA1 && b <= 0xDF) {
      // These codes keep their order in Unicode, so one offset does: 0xB1 + 0xFEC0 = 0xFF71.
      append_utf8(out, b + 0xFEC0u);
    } else if (is_lead_byte(b) && i + 1 < n) {
      // The trail byte is used up here whatever its value. Many trail bytes fall in the ASCII
      // range, and reading 0x83 0x5C byte by byte would turn the second half into an escaped
      // backslash.
      const uint16_t code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[++i]));
      auto it = writer.sjis_map.find(code);
      if (it != writer.sjis_map.end()) {
        // A code point below 0x80 can be a quote or backslash, so it needs the same escaping as a
        // plain ASCII byte.
        if (it->second < 0x80)
          append_ascii<quote>(out, static_cast<char>(it->second));
        else
          append_utf8(out, it->second);
      } else {
        std::fprintf(stderr, "tables: no Unicode for Shift-JIS %04X\n", code);
        append_utf8(out, kReplacement);
        ++writer.unmapped_chars;
      }
    } else {
      append_utf8(out, kReplacement);
      ++writer.unmapped_chars;
    }
  }
}

template <class Out>
void append_sjis_string(TableWriter& writer, uint32_t address, Out& out) {
  if (address == 0) return;
  // spare has to live in this scope: the view may point into it until append_sjis is done.
  std::string spare;
  append_sjis<false>(writer, string_bytes(*writer.xbe, address, spare), out);
}

template <class Out>
void append_sjis_field(TableWriter& writer, uint32_t address, Out& out) {
  if (address == 0) {
    // Bare nil tells a null address apart from an empty string, which comes out as two quotes.
    out += std::string_view("nil");
    return;
  }
  std::string spare;
  out += '"';
  append_sjis<true>(writer, string_bytes(*writer.xbe, address, spare), out);
  out += '"';
}

}  // namespace

void table_append_sjis_string(TableWriter& writer, uint32_t address, std::string& out) {
  append_sjis_string(writer, address, out);
}
void table_append_sjis_string(TableWriter& writer, uint32_t address, TableText& out) {
  append_sjis_string(writer, address, out);
}
void table_append_sjis_field(TableWriter& writer, uint32_t address, std::string& out) {
  append_sjis_field(writer, address, out);
}
void table_append_sjis_field(TableWriter& writer, uint32_t address, TableText& out) {
  append_sjis_field(writer, address, out);
}

std::string cook_table_sjis_to_utf8(TableWriter& writer, const std::string& sjis) {
  std::string out;
  out.reserve(sjis.size());
  append_sjis<false>(writer, sjis, out);
  return out;
}

std::string cook_table_sjis_field_text(TableWriter& writer, uint32_t address) {
  std::string text;
  table_append_sjis_field(writer, address, text);
  return text;
}

std::string cook_table_read_sjis_string(TableWriter& writer, uint32_t address) {
  std::string text;
  table_append_sjis_string(writer, address, text);
  return text;
}

std::string cook_table_sjis_array_text(TableWriter& writer, uint32_t address, int32_t size) {
  const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
  // The bytes are gathered first, up to a zero or the array's end, and converted after. A lead
  // byte in the last place therefore becomes U+FFFD instead of joining with the first byte behind
  // the array.
  const std::string bytes = table_read_range(*writer.xbe, address, n, [&](const auto& x) {
    std::string text;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t b = x.read_u8(address + i);
      if (b == 0) break;
      text += static_cast<char>(b);
    }
    return text;
  });
  std::string text = "\"";
  append_sjis<true>(writer, bytes, text);
  text += '"';
  return text;
}

// ---- numbers ----

size_t table_format_float(char* b, float value) {
  constexpr size_t kSize = TABLE_FLOAT_TEXT_MAX;
  const double wide = value;
  if (!std::isfinite(value)) return format_g(b, kSize, wide, 9);
  // A zero length means "not such a value", as a real text has at least one character. 0.1f is
  // turned away, since its 27 binary places exceed the limit of 17; its shortest digits "1" with
  // exponent -1 then print as 0.1.
  if (const size_t n = format_exact_fixed(b, value)) return n;
  // No text shorter than the shortest round trip reads back, so the
  // precisions below it need no try.
  const ShortestDigits d = shortest_digits(value);
  // Subnormals must not take this path: with fewer significant bits, their shortest text can
  // differ from %.6g. The smallest one is 1e-45 at its shortest but 1.4013e-45 at six digits.
  if (d.count <= 6 && std::fpclassify(value) == FP_NORMAL) return format_g6_from_digits(b, value, d);
  for (int precision = d.count < 6 ? 6 : d.count; precision <= 8; ++precision) {
    const size_t n = format_g(b, kSize, wide, precision);
    if (reads_back(b, n, value)) return n;
  }
  return format_g(b, kSize, wide, 9);
}

std::string cook_table_format_float(float value) {
  char b[TABLE_FLOAT_TEXT_MAX];
  // The length argument is worked out before the constructor runs, so b is filled by the time it
  // is copied. No terminator is needed.
  return std::string(b, table_format_float(b, value));
}

std::string cook_table_curve_text(const std::string& base, const std::string& at_mid, const std::string& at_max,
                                  int32_t mid, int32_t negative) {
  std::string text;
  text.reserve(base.size() + at_mid.size() + at_max.size() + 20);
  text += "(curve ";
  text += base;
  text += ' ';
  text += at_mid;
  text += ' ';
  text += at_max;
  text += ' ';
  append_int(text, mid);
  text += ' ';
  append_int(text, negative);
  text += ')';
  return text;
}

std::string cook_table_float_curve(const XbeImage& xbe, uint32_t a) {
  std::string text;
  table_append_float_curve<std::string>(text, xbe, a);
  return text;
}

std::string cook_table_int_curve(const XbeImage& xbe, uint32_t a) {
  std::string text;
  table_append_int_curve<std::string>(text, xbe, a);
  return text;
}

std::string cook_table_short_curve(const XbeImage& xbe, uint32_t a) {
  std::string text;
  table_append_short_curve<std::string>(text, xbe, a);
  return text;
}

// ---- fields ----

std::string cook_table_field_text(std::string_view name, const std::string& value) {
  std::string text;
  text.reserve(name.size() + value.size() + 3);
  text += '(';
  text += name;
  text += ' ';
  text += value;
  text += ')';
  return text;
}

std::string cook_table_field_int(std::string_view name, int64_t value) {
  char digits[24];
  const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  std::string text;
  text.reserve(name.size() + n + 3);
  text += '(';
  text += name;
  text += ' ';
  text.append(digits, n);
  text += ')';
  return text;
}

std::string cook_table_field_int_note(std::string_view name, int64_t value, const char* note) {
  std::string text = cook_table_field_int(name, value);
  // Takes off the closing parenthesis to make room for the note: "(id 7)" with the note x becomes
  // "(id 7 x)". The note goes in unquoted and must not be null.
  text.pop_back();
  text += ' ';
  text += note;
  text += ')';
  return text;
}

std::string cook_table_field_s32_array(std::string_view name, const XbeImage& xbe, uint32_t a, int32_t count) {
  // A negative count is turned to 0 before the cast to size_t, which would make it a huge length.
  // The range is in bytes: 3 elements ask for 12.
  return table_read_range(xbe, a, 4 * static_cast<size_t>(count > 0 ? count : 0), [&](const auto& x) {
    return array_text(name, count, [&](std::string& t, uint32_t i) { append_int(t, x.read_s32(a + 4 * i)); });
  });
}

void table_add_s32_array(TableLines& lines, std::string_view key, const XbeImage& xbe, uint32_t a, int32_t count) {
  table_add_field(lines, [&](TableText& t) {
    t += '(';
    t += key;
    table_read_range(xbe, a, 4 * static_cast<size_t>(count > 0 ? count : 0), [&](const auto& x) {
      for (int32_t i = 0; i < count; ++i) {
        t += ' ';
        table_append_int(t, x.read_s32(a + 4 * static_cast<uint32_t>(i)));
      }
    });
    t += ')';
  });
}

std::string cook_table_field_s16_array(std::string_view name, const XbeImage& xbe, uint32_t a, int32_t count) {
  return table_read_range(xbe, a, 2 * static_cast<size_t>(count > 0 ? count : 0), [&](const auto& x) {
    return array_text(name, count, [&](std::string& t, uint32_t i) { append_int(t, table_s16_at(x, a + 2 * i)); });
  });
}

std::string cook_table_field_u8_array(std::string_view name, const XbeImage& xbe, uint32_t a, int32_t count) {
  return table_read_range(xbe, a, 1 * static_cast<size_t>(count > 0 ? count : 0), [&](const auto& x) {
    return array_text(name, count, [&](std::string& t, uint32_t i) { append_int(t, x.read_u8(a + i)); });
  });
}

std::string cook_table_field_s8_array(std::string_view name, const XbeImage& xbe, uint32_t a, int32_t count) {
  return table_read_range(xbe, a, 1 * static_cast<size_t>(count > 0 ? count : 0), [&](const auto& x) {
    return array_text(name, count, [&](std::string& t, uint32_t i) { append_int(t, table_s8_at(x, a + i)); });
  });
}

std::string cook_table_field_float_array(std::string_view name, const XbeImage& xbe, uint32_t a, int32_t count) {
  return table_read_range(xbe, a, 4 * static_cast<size_t>(count > 0 ? count : 0), [&](const auto& x) {
    return array_text(name, count,
                      [&](std::string& t, uint32_t i) { t += cook_table_format_float(x.read_f32(a + 4 * i)); });
  });
}

// ---- rows and files ----

std::string cook_table_row_text(const TableRow& row) {
  // Three extra characters per field allow for a newline and two spaces, should it wrap; the 8
  // cover both parentheses and the " ; " before a comment.
  size_t length = row.head.size() + row.comment.size() + 8;
  for (const std::string& f : row.fields) length += f.size() + 3;
  TableRowText text;
  text.begin(row.head, length);
  for (const std::string& f : row.fields) text.add(f);
  text.end(row.comment);
  return std::move(text.text);
}

void cook_table_add_row(TableFile& file, const TableRow& row) { file.lines.push_back(cook_table_row_text(row)); }

void TableText::grow(size_t n) {
  // Doubling keeps copies few as the text builds up, and the other term makes n more bytes fit
  // even when room is 0: 10 bytes into an empty text get 4106. Pointers into the old bytes end
  // here.
  room = std::max(2 * room, size + n + 4096);
  std::unique_ptr<char[]> more(new char[room]);
  if (size > 0) std::memcpy(more.get(), bytes.get(), size);
  bytes = std::move(more);
}

bool table_write_text(TableWriter& writer, const TableFile& file, std::string_view text) {
  const std::string path = writer.folder + "/" + file.name + ".sexp";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "tables: can't write %s\n", path.c_str());
    return false;
  }
  bool ok = platform_write_fully(fd, text.data(), text.size());
  // close stands first so that it runs even after a failed write; with ok in front, && would skip
  // it and leak the descriptor. A failing close counts as a failed write.
  ok = ::close(fd) == 0 && ok;
  if (!ok) return false;
  writer.manifest->forms.push_back("(table (file " + lsexp::sexp_quote_string("tables/" + file.name + ".sexp") +
                                   ") (decomp " + lsexp::sexp_quote_string(file.decomp) + ") (xbe " +
                                   hex_text(file.xbe_address) + ") (rows " + std::to_string(file.row_count) + "))");
  ++writer.files_written;
  return true;
}

bool cook_table_write_file(TableWriter& writer, const TableFile& file) {
  // Adds up the sizes to avoid regrowth: each comment gets ";; " and a newline, each line a
  // newline, and 200 allows for the rest of the head.
  size_t size = 200 + file.name.size() + file.decomp.size();
  for (const std::string& c : file.comments) size += c.size() + 4;
  for (const std::string& l : file.lines) size += l.size() + 1;
  std::string text;
  text.reserve(size);
  table_append_file_head(text, file);
  for (const std::string& l : file.lines) {
    text += l;
    text += '\n';
  }
  return table_write_text(writer, file, text);
}
