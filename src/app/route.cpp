/*
 * Reads route scripts into one flat list of steps and parses the key names they use. Each line
 * loses its comment, then is either an include, read in place by recursion, or a step whose action
 * is checked before it is stored. A failure stops the whole read with a message in `error`, while
 * steps already read stay in the list.
 */
#include "src/app/route.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/fs.h"

namespace {

bool valid_action(const std::string& a) {
  static const char* const kWords[] = {"-", "die", "kill", "door", "quit", "killall", "pose"};
  for (const char* w : kWords) {
    if (a == w) return true;
  }
  // Only the start is compared here; what follows the prefix is first read when the step runs.
  for (const char* prefix : {"win", "shot:", "click:", "every:"}) {
    if (a.rfind(prefix, 0) == 0) return true;
  }
  uint32_t mask = 0;
  return parse_route_keys(a, mask);
}

bool read_file(std::vector<RouteStep>& steps, const std::string& path, std::string& error, int depth) {
  // The first file has depth 0, so 32 nested includes pass and the 33rd is refused.
  if (depth > kRouteIncludeDepthLimit) {
    error = "can't read " + path + ": includes nest deeper than " + std::to_string(kRouteIncludeDepthLimit);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "can't read " + path;
    platform_note_read_failure(error, path);
    return false;
  }
  const size_t slash = path.rfind('/');
  // Keeps the trailing slash: "c.txt" included from "a/b.txt" opens "a/c.txt".
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    const std::string where = name + ":" + std::to_string(number);
    if (first == "include") {
      std::string target;
      // A bare "include" falls through and fails below as a line with too few words.
      if (words >> target) {
        const std::string full = target[0] == '/' ? target : folder + target;
        if (!read_file(steps, full, error, depth + 1)) return false;
        continue;
      }
    }
    std::string wait, action;
    if (!(words >> wait >> action)) {
      error = where + ": want STATE WAIT ACTION";
      return false;
    }
    if (!valid_action(action)) {
      error = where + ": no action " + action;
      return false;
    }
    RouteStep step;
    // States are written in hex, so "2f" becomes 47.
    step.state = first == "*" ? -1 : static_cast<int32_t>(std::strtol(first.c_str(), nullptr, 16));
    step.wait = std::atoi(wait.c_str());
    step.action = action;
    step.where = where;
    steps.push_back(step);
  }
  return true;
}

}  // namespace

bool read_script_file(std::vector<RouteStep>& steps, const std::string& path, std::string& error) {
  return read_file(steps, path, error, 0);
}

// `mask` is written only on success. "up+a" gives 0x1 | 0x100 = 0x101, and an empty part, as in
// "a+", is refused.
bool parse_route_keys(const std::string& text, uint32_t& mask) {
  static const struct {
    const char* name;
    uint32_t bits;
  } kKeys[] = {{"up", 0x1},  {"down", 0x2}, {"left", 0x4}, {"right", 0x8}, {"start", 0x10}, {"back", 0x20},
               {"lt", 0x40}, {"rt", 0x80},  {"a", 0x100},  {"b", 0x200},   {"x", 0x400},    {"y", 0x800}};
  uint32_t bits = 0;
  size_t pos = 0;
  for (;;) {
    const size_t plus = text.find('+', pos);
    const std::string key = text.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos);
    bool named = false;
    for (const auto& k : kKeys) {
      if (key == k.name) {
        bits |= k.bits;
        named = true;
        break;
      }
    }
    if (!named) {
      if (key.empty()) return false;
      char* end = nullptr;
      // Base 0 accepts decimal and 0x numbers, which can set bits that have no key name.
      const unsigned long v = std::strtoul(key.c_str(), &end, 0);
      if (end == key.c_str() || *end != '\0') return false;
      bits |= static_cast<uint32_t>(v);
    }
    if (plus == std::string::npos) break;
    pos = plus + 1;
  }
  mask = bits;
  return true;
}
