#include "tools/extract/text/cp932_text.h"

#include <iconv.h>

#include <cerrno>

std::string cook_text_cp932_or_raw(std::string_view bytes) {
  if (bytes.empty()) return {};
  // No //IGNORE or //TRANSLIT: a byte pair the code page lacks fails the
  // whole text, which then stays as it was read.
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  std::string out(bytes.size() * 3 + 4, '\0');  // a byte gives at most three UTF-8 bytes
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* to = out.data();
  size_t to_left = out.size();
  const size_t r = iconv(cd, &in, &in_left, &to, &to_left);
  const bool ok = r != static_cast<size_t>(-1) && in_left == 0 &&
                  iconv(cd, nullptr, nullptr, &to, &to_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::string(bytes);
  out.resize(out.size() - to_left);
  return out;
}
