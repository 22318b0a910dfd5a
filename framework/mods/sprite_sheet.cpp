// The sprite-sheet text format: key = value lines, a frames list (one line
// or a block of rows) and a grid that cuts the image into equal frames.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/mods/sprites.h"

namespace lumek {
namespace {

// A downloaded sheet may ask for any grid; more frames than this are a
// malformed grid, not an allocation.
constexpr int64_t kMaxGridFrames = 65536;

// Bracket kinds are not matched against each other; split just counts depth, so any opener is
// balanced by any closer.
bool opens(char c) { return c == '(' || c == '[' || c == '{'; }
bool closes(char c) { return c == ')' || c == ']' || c == '}'; }

// Commas at bracket depth 0 cut; pieces trimmed; a cut at the very end
// leaves no last piece.
std::vector<std::string> split(const std::string& text) {
  // Brackets protect their commas: "[0,0,16,16], [16,0,16,16]" gives two pieces, not eight. An
  // empty piece in the middle is kept, so "a,,b" gives three, while "a," gives one.
  std::vector<std::string> pieces;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (opens(c)) ++depth;
    if (closes(c)) --depth;
    if (c == ',' && depth == 0) {
      pieces.push_back(mod_trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (start < text.size()) pieces.push_back(mod_trim(text.substr(start)));
  return pieces;
}

// The whole text must be a number in the 32-bit range: "12px" fails because the parse stops before
// the end. On failure out is untouched, and callers count on this to keep their defaults.
bool parse_int(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a stale value would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size() || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool parse_float(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // As in parse_int, trailing characters make the text invalid and leave out as it was.
  if (end != text.c_str() + text.size()) return false;
  out = static_cast<float>(v);
  return true;
}

bool bracketed(const std::string& v, char open, char close) {
  // The size test comes first because front() and back() must not be called on an empty string; it
  // also gives inner the two characters it removes.
  return v.size() >= 2 && v.front() == open && v.back() == close;
}

// Call it just for text that bracketed has accepted: with fewer than two characters the length
// would wrap around.
std::string inner(const std::string& v) { return mod_trim(v.substr(1, v.size() - 2)); }

bool parse_int_pair(const std::string& text, int32_t& a, int32_t& b) {
  const std::string t = mod_trim(text);
  if (!bracketed(t, '[', ']')) return false;
  const std::vector<std::string> p = split(inner(t));
  // Both numbers go through locals, so the pair changes together or not at all: "[4, x]" leaves a
  // and b alone.
  int32_t x = 0, y = 0;
  if (p.size() != 2 || !parse_int(p[0], x) || !parse_int(p[1], y)) return false;
  a = x;
  b = y;
  return true;
}

// Takes a bracketed row of x, y, w, h and an optional duration. Fewer than four values, or a bad
// one among those four, drops the row; a bad duration becomes 0 and the row stays. Values after
// the fifth are ignored.
void read_frame_row(const std::string& row, std::vector<SpriteFrame>& frames) {
  const std::vector<std::string> p = split(inner(row));
  if (p.size() < 4) return;
  SpriteFrame f;
  if (!parse_int(p[0], f.x) || !parse_int(p[1], f.y) || !parse_int(p[2], f.w) || !parse_int(p[3], f.h)) return;
  if (p.size() > 4 && !parse_float(p[4], f.duration)) f.duration = 0.0f;
  frames.push_back(f);
}

bool fits_32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Reads a value such as {frame_w = 16, frame_h = 16, cols = 3, rows = 2, origin_x = 8} and adds
// frames row by row: x runs 8, 24, 40 at y 0, then again at y 16. Unknown keys are skipped.
void read_grid(const std::string& value, std::vector<SpriteFrame>& frames) {
  if (!bracketed(value, '{', '}')) return;
  int32_t frame_w = 0, frame_h = 0, cols = 0, rows = 0, origin_x = 0, origin_y = 0;
  const std::pair<const char*, int32_t*> fields[] = {{"frame_w", &frame_w},   {"frame_h", &frame_h},
                                                     {"cols", &cols},         {"rows", &rows},
                                                     {"origin_x", &origin_x}, {"origin_y", &origin_y}};
  for (const std::string& piece : split(inner(value))) {
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = mod_trim(piece.substr(0, eq)), v = mod_trim(piece.substr(eq + 1));
    // A value that does not parse leaves its variable at 0; for a size or a count this makes the
    // check below refuse the grid, while an origin simply stays at 0.
    for (const auto& [name, target] : fields)
      if (key == name) parse_int(v, *target);
  }
  if (frame_w <= 0 || frame_h <= 0 || cols <= 0 || rows <= 0) return;
  // Widened before multiplying, since two large 32-bit counts can overflow a 32-bit product.
  const int64_t count = static_cast<int64_t>(rows) * cols;
  if (count > kMaxGridFrames || !fits_32(int64_t{origin_x} + int64_t{cols} * frame_w) ||
      !fits_32(int64_t{origin_y} + int64_t{rows} * frame_h))
    return;
  // Reached after all checks, so a valid grid replaces the frames read before it and a refused one
  // leaves them.
  frames.clear();
  // Each corner lies between the origin and the far corner checked above;
  // the products alone may not fit 32 bits.
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      frames.push_back({static_cast<int32_t>(int64_t{origin_x} + int64_t{c} * frame_w),
                        static_cast<int32_t>(int64_t{origin_y} + int64_t{r} * frame_h), frame_w, frame_h, 0.0f});
}

void read_frames_line(const std::string& line, std::vector<SpriteFrame>& frames, bool& in_block) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  const std::string v = mod_trim(line.substr(eq + 1));
  // A lone bracket opens a block whose rows read_sprite_sheet_text collects from the following
  // lines. Otherwise the whole list is on this line, and its outer brackets come off before the
  // rows are split.
  if (v == "[") {
    in_block = true;
  } else if (bracketed(v, '[', ']')) {
    for (const std::string& piece : split(inner(v)))
      if (bracketed(piece, '[', ']')) read_frame_row(piece, frames);
  }
}

void read_key_line(const std::string& line, SpriteDef& d) {
  // Cutting at the first equals sign keeps the others in the value, which the grid form needs for
  // its own fields.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  const std::string key = mod_trim(line.substr(0, eq));
  std::string v = mod_trim(line.substr(eq + 1));
  // A lone quote is both the first and the last character; it counts as an empty string.
  if (!v.empty() && v.front() == '"' && v.back() == '"') v = v.size() < 2 ? std::string() : v.substr(1, v.size() - 2);
  if (key == "name") {
    d.name = v;
  } else if (key == "image") {
    d.image = v;
  } else if (key == "fps") {
    parse_float(v, d.fps);
  } else if (key == "loop") {
    // Any other spelling leaves the flag as it was.
    if (v == "true" || v == "True" || v == "TRUE") d.loop = true;
    if (v == "false" || v == "False" || v == "FALSE") d.loop = false;
  } else if (key == "pivot_px") {
    parse_int_pair(v, d.pivot_x, d.pivot_y);
  } else if (key == "world_offset") {
    if (!bracketed(v, '[', ']')) return;
    const std::vector<std::string> p = split(inner(v));
    if (p.size() != 2) return;
    // Unlike pivot_px, each offset is parsed on its own: "[2, x]" sets the first and leaves the
    // second unchanged.
    parse_float(p[0], d.world_offset_x);
    parse_float(p[1], d.world_offset_y);
  } else if (key == "grid") {
    read_grid(v, d.frames);
  }
}

}  // namespace

bool read_sprite_sheet_text(const std::string& text, const std::string& path, SpriteDef& out, std::string& error) {
  SpriteDef d;
  bool in_block = false;
  std::istringstream lines(text);
  std::string raw;
  while (std::getline(lines, raw)) {
    std::string line = mod_trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // Inside a block lines are frame rows and nothing else; a key line there is ignored until the
    // closing bracket. Blank lines and # lines are skipped in both states.
    if (in_block) {
      if (line == "]") {
        in_block = false;
        continue;
      }
      // Rows may end in a comma, which would keep bracketed from seeing the closing bracket.
      if (line.back() == ',') line.pop_back();
      if (bracketed(line, '[', ']')) read_frame_row(line, d.frames);
      continue;
    }
    // This tests for a prefix, so any line that starts with "frames" comes here and never reaches
    // read_key_line.
    if (line.rfind("frames", 0) == 0) {
      read_frames_line(line, d.frames, in_block);
    } else {
      read_key_line(line, d);
    }
  }
  // The stem loses just the last extension: hero.sprite gives "hero", but hero.sprite.toml gives
  // "hero.sprite".
  if (d.name.empty()) d.name = std::filesystem::path(path).stem().string();
  if (d.image.empty()) {
    error = "image not specified";
    return false;
  }
  // A sheet without usable frames gets one frame of zeros, as a plain image does, so a definition
  // returned from here has at least one frame.
  if (d.frames.empty()) d.frames.push_back(SpriteFrame{});
  out = std::move(d);
  return true;
}

bool read_sprite_sheet(const std::string& path, SpriteDef& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "failed to open";
    return false;
  }
  std::ostringstream text;
  // An empty file yields an empty text, which then fails for want of an image.
  text << in.rdbuf();
  return read_sprite_sheet_text(text.str(), path, out, error);
}

SpriteDef sprite_def_from_image(const std::string& key, const std::string& image) {
  SpriteDef d;
  d.name = key;
  d.image = image;
  d.frames.push_back(SpriteFrame{});
  return d;
}

}  // namespace lumek
