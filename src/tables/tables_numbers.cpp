#include <cmath>
#include <cstdlib>

#include "src/tables/tables_internal.h"

using namespace lsexp;

namespace tables_detail {

namespace {

// The C library's readers want a terminated text; node texts are views.
template <class F>
auto with_c_text(std::string_view text, F&& f) {
  char small[64];
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
    return f(small);
  }
  std::string copy(text);
  return f(copy.c_str());
}

// Plain decimal text of up to 18 digits, the tables' common case, reads the
// same as strtol without the copy and the library call.
bool plain_decimal(std::string_view t, int64_t& out) {
  size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
  if (t.size() == i || t.size() - i > 18 || (t[i] == '0' && t.size() - i > 1)) return false;
  int64_t v = 0;
  for (size_t k = i; k < t.size(); ++k) {
    const unsigned d = static_cast<unsigned char>(t[k]) - static_cast<unsigned>('0');
    if (d > 9) return false;
    v = v * 10 + d;
  }
  out = i ? -v : v;
  return true;
}

}  // namespace

int64_t text_long(std::string_view t) {
  if (t.empty()) return 0;
  int64_t v;
  if (plain_decimal(t, v)) return v;
  return with_c_text(t, [](const char* s) { return static_cast<int64_t>(std::strtol(s, nullptr, 0)); });
}

float text_float(std::string_view t) {
  if (t.empty()) return 0;
  return with_c_text(t, [](const char* s) { return std::strtof(s, nullptr); });
}

int32_t text_atoi(std::string_view text) {
  // atoi is strtol base 10 cast to int; the cast is done here without overflow.
  return with_c_text(text, [](const char* s) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::strtol(s, nullptr, 10))));
  });
}

int64_t saturate_i64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}

bool load_table(const std::string& path, SexpDocument& doc, std::string& error) {
  std::string message;
  if (sexp_load_file(path, doc, message)) return true;
  error = message;
  return false;
}

}  // namespace tables_detail
