/*
 * Takes a server URL apart by narrowing one string step by step, with each failed check returning
 * its own message, and encodes text byte by byte for use in a request path.
 */
#include "framework/core/http_url.h"

#include <cerrno>
#include <cstdlib>

namespace lumek {

bool http_parse_url(const std::string& url, const HttpUrlMessages& messages, long long min_port, long long max_port,
                    std::string& host, int32_t& port, std::string& error) {
  static constexpr std::string_view kScheme = "http://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) {
    error = messages.scheme;
    return false;
  }
  std::string rest = url.substr(kScheme.size());
  rest = rest.substr(0, rest.find('/'));
  if (rest.empty()) {
    error = messages.missing_host;
    return false;
  }
  const size_t colon = rest.find(':');
  std::string name = rest.substr(0, colon);
  // A URL without a port keeps the caller's value.
  int32_t number = port;
  if (colon != std::string::npos) {
    const std::string digits = rest.substr(colon + 1);
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // port.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (end == digits.c_str() || errno == ERANGE || v < min_port || v > max_port) {
      error = messages.bad_port;
      return false;
    }
    number = static_cast<int32_t>(v);
  }
  if (name.empty()) {
    error = messages.bad_host;
    return false;
  }
  // Written only after the last check, so a failure leaves the outputs alone.
  host = std::move(name);
  port = number;
  return true;
}

std::string http_percent_encode(std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // A negative char would index outside kHex; as unsigned, 0xE9 becomes "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || keep.find(ch) != keep.npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace lumek
