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

}  // namespace

int64_t text_long(SexpRef node) {
  if (!sexp_is_valid(node) || sexp_is_list(node)) return 0;
  return with_c_text(sexp_text(node), [](const char* s) { return static_cast<int64_t>(std::strtol(s, nullptr, 0)); });
}

float text_float(SexpRef node) {
  if (!sexp_is_valid(node) || sexp_is_list(node)) return 0;
  return with_c_text(sexp_text(node), [](const char* s) { return std::strtof(s, nullptr); });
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

int64_t field_long(SexpRef row, std::string_view key, uint32_t position) {
  return text_long(sexp_find_arg(row, key, position));
}

bool load_table(const std::string& path, SexpDocument& doc, std::string& error) {
  std::string message;
  if (sexp_load_file(path, doc, message)) return true;
  error = message;
  return false;
}

}  // namespace tables_detail
