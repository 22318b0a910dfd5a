// The input form of the table harnesses: the first byte picks the reader,
// the rest holds the files it reads, in its order, separated by NUL bytes (a
// missing part leaves that file out). The seed makers write the same form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct TablesInput {
  uint8_t reader = 0;
  std::vector<std::string_view> files;
};

inline TablesInput split_tables_input(const uint8_t* data, size_t size) {
  TablesInput in;
  if (size == 0) return in;
  in.reader = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (true) {
    size_t cut = rest.find('\0');
    in.files.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return in;
}

inline std::string join_tables_input(uint8_t reader, const std::vector<std::string>& files) {
  std::string out(1, static_cast<char>(reader));
  for (size_t i = 0; i < files.size(); ++i) {
    if (i) out.push_back('\0');
    out += files[i];
  }
  return out;
}

}  // namespace fuzz
