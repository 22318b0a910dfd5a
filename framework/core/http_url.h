// The plain-HTTP addresses lumek's servers are named by ("http://host:port",
// anything after the host and port ignored) and the percent-encoding of the
// text that goes into their request paths. Each client keeps its own
// messages and its own port range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumek {

// What a caller says for each way a server URL can fail.
struct HttpUrlMessages {
  const char* scheme;        // not "http://"
  const char* missing_host;  // nothing after the scheme
  const char* bad_port;      // a port that is no number or lies outside the range
  const char* bad_host;      // an empty host before the port
};

// Splits `url` into `host` and, when the URL names one, `port`, which must lie
// in min_port..max_port (a port outside it is refused before the host is
// checked). False with the matching message in `error`; outputs untouched.
bool http_parse_url(const std::string& url, const HttpUrlMessages& messages, long long min_port, long long max_port,
                    std::string& host, int32_t& port, std::string& error);

// `text` with every byte percent-encoded (upper-case hex) but ASCII letters,
// digits and the bytes of `keep`.
std::string http_percent_encode(std::string_view text, std::string_view keep);

}  // namespace lumek
