/*
 * Turns files into S-expression documents, and nodes into integers, floats, strings, setting
 * values and 16.16 fixed point. A load reads the whole file, hands its bytes to the parser and
 * describes a failure in an error string; the tokenizer is a separate path that builds no
 * document. The field readers look up a (name ...) child and pass its first value to a node
 * reader. They come in two families: the optional ones give nothing for a missing or unsuitable
 * value, while those with an error argument return false and leave a message. No state is shared
 * between calls.
 */
#include "framework/lsexp/sexp_fields.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/fs.h"

namespace lsexp {

namespace {

// The earliest message wins, so a caller can run several reads on one string and still report the
// first failure. The string must start out empty for that.
void set_first(std::string& error, const std::string& message) {
  if (error.empty()) error = message;
}

// Whole file as bytes. A file that is there but does not read to its end (no
// permission, an I/O error, a short read) is unreadable, never missing: a save
// must not take it for an empty list. why (optional) says what went wrong
// when it is unreadable.
SexpFileState read_file_bytes(const std::string& path, std::string& out, std::string* why = nullptr) {
  auto unreadable = [why](const char* reason) {
    if (why) *why = reason;
    return SexpFileState::unreadable;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because the stat below overwrites errno. Only a path that stat cannot find
    // either counts as missing.
    const int open_error = errno;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return SexpFileState::missing;
    return unreadable(std::strerror(open_error));
  }
  // Sized from the file and read in one call: loaders that read a file per
  // talk spent much of each load in stdio's buffer and extra reads. A folder
  // opens but cannot be read: that is no file either.
  struct stat st;
  const char* reason = nullptr;
  if (::fstat(fd, &st) != 0)
    reason = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    reason = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode))
    reason = "not a regular file";
  std::string data;
  if (!reason) {
    const size_t size = static_cast<size_t>(st.st_size);
    data.resize(size + 1);  // one byte more shows a file that grew
    size_t got = 0;
    // A read of a regular file that gives fewer bytes than asked has met
    // its end: one that stops at the size leaves nothing more to ask.
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        reason = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
      // With a size of 100 the buffer holds 101 bytes. A read of 100 ends here, a read of 101
      // shows growth, and a file cut to 60 ends on the zero read above; the last two fail the size
      // test. An empty file passes with got at 0.
      if (got == size) break;
    }
    if (!reason && got != size) reason = "its size changed while it was read";
    data.resize(got);
  }
  ::close(fd);
  if (reason) return unreadable(reason);
  // Reached only on success, so out keeps its old content when the file is missing or unreadable.
  out = std::move(data);
  return SexpFileState::read;
}

// strtof over the whole text; false when it stops early.
bool strtof_whole(std::string_view text, float& out) {
  // A string_view need not end in a zero byte, and strtof needs one, hence the copy. Overflow is
  // not reported: the result is then infinite and still counts as whole.
  std::string copy(text);
  char* end = nullptr;
  out = std::strtof(copy.c_str(), &end);
  return end == copy.c_str() + copy.size();
}

bool is_atom(SexpRef r) { return sexp_is_valid(r) && sexp_kind(r) == SEXP_ATOM; }

}  // namespace

// ---- files and documents -------------------------------------------------

bool sexp_load_file(const std::string& path, SexpDocument& doc, std::string& error) {
  std::string text, why;
  const SexpFileState state = read_file_bytes(path, text, &why);
  if (state != SexpFileState::read) {
    error = "can't open " + path;
    if (state == SexpFileState::missing)
      platform_note_read_failure(error, path);
    else
      platform_note_failure(error, path, 0, why);
    return false;
  }
  // From here doc is replaced even if the parse fails, so its error list stays available to the
  // caller. A file that could not be read leaves doc as it was.
  doc = sexp_parse_owned(std::move(text));
  if (doc.ok) return true;
  error = "can't parse " + path;
  if (!doc.errors.empty()) {
    error += ": " + doc.errors.front().message + " at line " + std::to_string(doc.errors.front().line);
  }
  return false;
}

std::optional<std::string> sexp_read_text_file(const std::string& path) {
  std::string text;
  // Missing and unreadable both become an empty optional; a caller that must tell them apart needs
  // the state variant.
  if (sexp_read_text_file_state(path, text) != SexpFileState::read) return std::nullopt;
  return text;
}

SexpFileState sexp_read_text_file_state(const std::string& path, std::string& text, std::string* why) {
  std::string bytes;
  SexpFileState state = read_file_bytes(path, bytes, why);
  if (state != SexpFileState::read) return state;
#ifdef _WIN32
  // Text mode: a carriage return before a line feed is dropped.
  text.clear();
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
#else
  text = std::move(bytes);
#endif
  return state;
}

SexpRef sexp_doc_find_form(const SexpDocument& doc, std::string_view name) {
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    SexpRef f = sexp_doc_form(doc, i);
    // The head must be an atom: a form whose head is a quoted string of the same text is passed
    // over. The first match wins.
    if (sexp_is_list(f) && sexp_atom_is(sexp_head(f), name)) return f;
  }
  return SexpRef{};
}

bool sexp_create_dirs(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // The return value is no use as a test, since it is false for a folder that already exists; ec
  // tells failure apart from that.
  std::filesystem::create_directories(path, ec);
  if (ec) return false;
  return std::filesystem::is_directory(path, ec);
}

// Writes without a bounds check or a closing zero byte and returns the end of the output. The
// caller provides 2 * size + 2 bytes, enough if every character is escaped: a"b takes 6 of its 8
// bytes.
char* sexp_quote_into(char* out, std::string_view text) {
  *out++ = '"';
  for (const char c : text) {
    // Zero means no escape, so other control bytes, a zero byte included, are copied as they are.
    const char escaped = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '"' || c == '\\' ? c : 0;
    if (escaped) {
      *out++ = '\\';
      *out++ = escaped;
    } else {
      *out++ = c;
    }
  }
  *out++ = '"';
  return out;
}

std::string sexp_quote_string(std::string_view text) {
  std::string out(2 * text.size() + 2, '\0');
  out.resize(static_cast<size_t>(sexp_quote_into(out.data(), text) - out.data()));
  return out;
}

// Token kinds are 0 for an opening and 1 for a closing parenthesis, 2 for an atom and 3 for a
// string. Parentheses are not matched against each other here.
std::vector<SexpToken> sexp_tokenize(std::string_view text, std::vector<SexpError>* errors) {
  std::vector<SexpToken> tokens;
  uint32_t line = 1, column = 1;
  size_t i = 0;
  const size_t n = text.size();
  // Must see every consumed byte, or later positions drift. Columns count bytes, and a tab is one
  // column.
  auto step = [&](char c) {
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  };
  auto blank = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
  while (i < n) {
    char c = text[i];
    if (blank(c)) {
      step(c);
      ++i;
    } else if (c == ';' || c == '#') {
      // Stops before the line feed, which the blank branch then consumes to advance the line.
      while (i < n && text[i] != '\n') {
        step(text[i]);
        ++i;
      }
    } else if (c == '(' || c == ')') {
      tokens.push_back({c == '(' ? 0u : 1u, std::string(1, c), line, column});
      step(c);
      ++i;
    } else if (c == '"') {
      // Positioned before the quote is stepped over, so both the token and an unterminated string
      // error point at the opening quote.
      SexpToken t{3, {}, line, column};
      step(c);
      ++i;
      bool closed = false;
      while (i < n) {
        char d = text[i];
        if (d == '"') {
          step(d);
          ++i;
          closed = true;
          break;
        }
        // Undoes the escapes of sexp_quote_into; any other escaped character stands for itself. A
        // backslash as the very last byte has no partner and goes through the plain branch.
        if (d == '\\' && i + 1 < n) {
          char e = text[i + 1];
          t.text.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e);
          step(d);
          step(e);
          i += 2;
        } else {
          t.text.push_back(d);
          step(d);
          ++i;
        }
      }
      if (!closed) {
        if (errors) {
          SexpError e;
          e.code = 1;
          e.message = "unterminated string";
          e.line = t.line;
          e.column = t.column;
          errors->push_back(std::move(e));
        }
        return tokens;
      }
      tokens.push_back(std::move(t));
    } else {
      SexpToken t{2, {}, line, column};
      // Only blanks and parentheses end an atom, so a;b or a"b is one atom: comment signs and
      // quotes count only where a token starts.
      while (i < n && !blank(text[i]) && text[i] != '(' && text[i] != ')') {
        t.text.push_back(text[i]);
        step(text[i]);
        ++i;
      }
      tokens.push_back(std::move(t));
    }
  }
  return tokens;
}

// ---- optional field readers ----------------------------------------------

std::optional<int32_t> sexp_field_int(SexpRef list, std::string_view name) {
  // A missing field gives an invalid ref, which the node reader answers with nothing, so no
  // separate check is needed.
  return sexp_node_int(sexp_find_arg(list, name, 0));
}

std::optional<float> sexp_field_float(SexpRef list, std::string_view name) {
  return sexp_node_float(sexp_find_arg(list, name, 0));
}

std::optional<std::string> sexp_field_string(SexpRef list, std::string_view name) {
  return sexp_node_string(sexp_find_arg(list, name, 0));
}

std::optional<int32_t> sexp_node_int(SexpRef r) {
  if (!is_atom(r)) return std::nullopt;
  std::string_view t = sexp_text(r);
  if (sexp_is_int_text(t) && t[0] != '+') {
    // Strict base 10: optional minus, digits, inside the i32 range.
    bool negative = t[0] == '-';
    int64_t value = 0;
    bool fits = true;
    for (size_t i = negative ? 1 : 0; i < t.size(); ++i) {
      value = value * 10 + (t[i] - '0');
      // Leaving early keeps value from overflowing on long digit runs. 2147483648 itself gets
      // past, because it is valid after a minus; the range test below rejects it without one.
      if (value > 2147483648LL) {
        fits = false;
        break;
      }
    }
    if (fits) {
      if (negative) value = -value;
      if (value >= INT32_MIN && value <= INT32_MAX) return static_cast<int32_t>(value);
    }
  }
  if (sexp_is_float_text(t)) {
    float f = 0.0f;
    if (strtof_whole(t, f)) {
      double d = std::trunc(static_cast<double>(f));
      // Written as a negated range so that NaN would land here too. Float text outside the range
      // gives INT32_MIN rather than nothing: 3e9 does, while 2.9 gives 2 and -2.9 gives -2.
      if (!(d >= -2147483648.0 && d <= 2147483647.0)) return INT32_MIN;
      return static_cast<int32_t>(d);
    }
  }
  return std::nullopt;
}

std::optional<float> sexp_node_float(SexpRef r) {
  if (!is_atom(r)) return std::nullopt;
  std::string_view t = sexp_text(r);
  if (!sexp_is_int_text(t) && !sexp_is_float_text(t)) return std::nullopt;
  float f = 0.0f;
  if (!strtof_whole(t, f)) return std::nullopt;
  return f;
}

std::optional<std::string> sexp_node_string(SexpRef r) {
  if (!sexp_is_valid(r) || sexp_is_list(r)) return std::nullopt;
  return std::string(sexp_text(r));
}

std::optional<SettingValue> sexp_node_setting_value(SexpRef r) {
  if (!sexp_is_valid(r)) return std::nullopt;
  if (sexp_is_string(r)) return SettingValue{std::string(sexp_text(r))};
  // The text test keeps 5.0 from becoming the integer 5, as sexp_node_int truncates. Integers it
  // refuses, such as +5 or 3000000000, fall through and become floats.
  if (auto i = sexp_node_int(r); i && sexp_is_int_text(sexp_text(r))) return SettingValue{*i};
  if (auto f = sexp_node_float(r)) return SettingValue{*f};
  // The count includes the head, so (vec2 1 2) has three children; further ones are ignored.
  if (sexp_is_list(r) && sexp_atom_is(sexp_head(r), "vec2") && sexp_child_count(r) > 2) {
    auto x = sexp_node_float(sexp_child(r, 1));
    auto y = sexp_node_float(sexp_child(r, 2));
    if (x && y) return SettingValue{SettingVec2{*x, *y}};
  }
  return std::nullopt;
}

// ---- typed readers with messages -----------------------------------------

bool sexp_read_number(std::string& error, SexpRef node, int64_t& out) {
  if (!is_atom(node)) {
    set_first(error, "expected a number");
    return false;
  }
  std::string_view text = sexp_text(node);
  SexpBase0Int v = sexp_base0_int(text);
  // Stored before the check, so a partial number still reaches the caller: 12ab fails with out at
  // 12. A node that is no atom leaves out untouched.
  out = v.value;
  if (v.whole) return true;
  set_first(error, "not a number: " + std::string(text));
  return false;
}

namespace {

bool read_field(std::string& error, SexpRef list, std::string_view name, int64_t& value) {
  SexpRef field = sexp_find(list, name);
  if (!sexp_is_valid(field)) {
    set_first(error, "missing (" + std::string(name) + ")");
    return false;
  }
  // A field with no value yields an invalid ref, which is reported as "expected a number".
  return sexp_read_number(error, sexp_arg(field, 0), value);
}

}  // namespace

bool sexp_read_i32_field(std::string& error, SexpRef list, std::string_view name, int32_t& out) {
  int64_t v = 0;
  if (!read_field(error, list, name, v)) return false;
  // Keeps the low 32 bits instead of failing on a wide value, so 0xFFFFFFFF reads as -1. out is
  // written only on success.
  out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  return true;
}

bool sexp_read_i64_field(std::string& error, SexpRef list, std::string_view name, int64_t& out) {
  int64_t v = 0;
  if (!read_field(error, list, name, v)) return false;
  out = v;
  return true;
}

bool sexp_read_i16_field(std::string& error, SexpRef list, std::string_view name, int16_t& out) {
  int64_t v = 0;
  if (!read_field(error, list, name, v)) return false;
  // The low 16 bits, by the same rule: 65535 reads as -1.
  out = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
  return true;
}

bool sexp_read_i16_list(std::string& error, SexpRef list, std::string_view name, int16_t* values, uint32_t count,
                        int16_t fallback, bool exact) {
  SexpRef field = sexp_find(list, name);
  if (!sexp_is_valid(field)) {
    set_first(error, "missing (" + std::string(name) + " ...)");
    return false;
  }
  uint32_t n = sexp_child_count(field);
  // The head is not a value; the test keeps the unsigned count from wrapping at zero.
  n = n > 0 ? n - 1 : 0;
  if (n > count || (exact && n != count)) {
    set_first(error, "(" + std::string(name) + ") has " + std::to_string(n) + " values");
    return false;
  }
  SexpRef value = sexp_arg(field, 0);
  for (uint32_t i = 0; i < count; ++i) {
    // Slots past the last value keep the fallback: with count 4 and fallback 0, (name 1 2) gives 1
    // 2 0 0, unless exact is set, which rejects it above. A bad number stops midway, with earlier
    // slots already overwritten.
    values[i] = fallback;
    if (i < n) {
      int64_t v = 0;
      if (!sexp_read_number(error, value, v)) return false;
      values[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
      value = sexp_next(value);
    }
  }
  return true;
}

// ---- fixed point ---------------------------------------------------------

int32_t sexp_atom_to_fixed(SexpRef r) {
  // Any node's text is tried, strings included. strtof takes the leading number and gives 0 where
  // there is none, so 1.5x counts as 1.5 and a list as 0.
  if (!sexp_is_valid(r)) return 0;
  std::string text(sexp_text(r));
  return sexp_float_to_fixed(std::strtof(text.c_str(), nullptr));
}

// Exact from the bits, so no double rounding can creep in.
int32_t sexp_float_to_fixed(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  const bool negative = (bits >> 31) != 0;
  const int e = static_cast<int>((bits >> 23) & 0xFF);
  const uint32_t frac = bits & 0x7FFFFF;
  // NaN becomes 0 and the infinities saturate. Zero and subnormals, with exponent 0, are far below
  // half a unit and also give 0.
  if (e == 255) {
    if (frac != 0) return 0;
    return negative ? INT32_MIN : INT32_MAX;
  }
  if (e == 0) return 0;
  // Restores the implicit top bit. The scaled magnitude is m * 2^(e - 134): for 1.5, m is 12582912
  // and e is 127, so m / 128 gives 98304, which is 1.5 * 65536.
  const uint64_t m = frac | 0x800000u;
  uint64_t mag = 0;
  // From 65536.0 up the result cannot fit, so a magnitude of 2^31 stands in and the clamps below
  // settle it by sign. This also bounds the left shift.
  if (e >= 143) {
    mag = 1ull << 31;
  } else if (e >= 134) {
    mag = m << (e - 134);
  } else if (e >= 94) {
    // Adds half of the last kept unit before shifting, so ties round away from zero; the sign is
    // applied afterwards, which makes negatives mirror positives. 2^-17 is exactly half a unit and
    // gives 1. Exponents under 94 would round to 0 anyway, and skipping them keeps the shift
    // counts valid.
    mag = (m + (1ull << (133 - e))) >> (134 - e);
  }
  int64_t v = negative ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
  // 32768.0 scales to 2^31 and is clamped by one, while -32768.0 is exactly INT32_MIN.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace lsexp
