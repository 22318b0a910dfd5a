/*
 * Turns the command line into an Options record through a table that pairs each option name with a
 * function to store its value. Default folders go in first and the words are applied from left to
 * right, so a repeated single-value option keeps its last value while the list options append.
 * Separate parsers split the scripted input lists, whose entries each begin with an update number.
 * The end of the file decides which picture file, if any, a given frame is captured to.
 */
#include "src/app/options.h"

#include "src/app/user_folder.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A Flag stands alone and its function gets a null value; a Value consumes the next word of the
// command line.
enum class Kind { Flag, Value };

// When viewer is set, giving the option also turns on options.viewer. The function is a plain
// pointer, so the lambdas in the table cannot capture anything.
struct OptionRow {
  const char* name;
  Kind kind;
  bool viewer;
  // Applies the option; false rejects the command line.
  bool (*apply)(Options& o, const char* value);
};

// Text that does not start with a number reads as 0 and is not refused; an option that must reject
// bad input needs a check of its own, as --size has.
int to_int(const char* v) { return std::atoi(v); }
float to_float(const char* v) { return static_cast<float>(std::atof(v)); }

void split_opponents(const char* v, std::vector<std::string>& out) {
  std::string piece;
  for (const char* p = v;; ++p) {
    // The end of the text is handled like a comma, so the last piece is stored too. Empty pieces
    // are dropped: "3,,o5," gives "3" and "o5".
    if (*p == ',' || *p == '\0') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
}

// A new option needs a row here and its own mention in usage_text, which is not built from this
// table. Names are matched whole, so the order of the rows does not matter.
const OptionRow kOptions[] = {
    {"--data", Kind::Value, false,
     [](Options& o, const char* v) {
       o.data_dir = v;
       return true;
     }},
    {"--cooked", Kind::Value, false,
     [](Options& o, const char* v) {
       o.cooked_dir = v;
       return true;
     }},
    {"--stage", Kind::Value, true,
     [](Options& o, const char* v) {
       o.stage = to_int(v);
       return true;
     }},
    {"--build", Kind::Value, true,
     [](Options& o, const char* v) {
       o.build = to_int(v);
       return true;
     }},
    {"--size", Kind::Value, false,
     [](Options& o, const char* v) {
       int w = 0, h = 0;
       // Both numbers must be there: "1280x720" is taken, "1280" alone is refused before width or
       // height changes.
       if (std::sscanf(v, "%dx%d", &w, &h) != 2) return false;
       o.width = w;
       o.height = h;
       return true;
     }},
    {"--camera", Kind::Value, true,
     [](Options& o, const char* v) {
       // Read into a local array first, so a list with fewer than five numbers leaves the camera
       // as it was.
       float c[5];
       if (std::sscanf(v, "%f,%f,%f,%f,%f", &c[0], &c[1], &c[2], &c[3], &c[4]) != 5) return false;
       for (int i = 0; i < 5; ++i) o.camera[i] = c[i];
       o.camera_given = true;
       return true;
     }},
    {"--day", Kind::Value, true,
     [](Options& o, const char* v) {
       o.day = to_int(v);
       return true;
     }},
    {"--safe-rect", Kind::Flag, true,
     [](Options& o, const char*) {
       o.safe_rect = true;
       return true;
     }},
    {"--capture", Kind::Value, false,
     [](Options& o, const char* v) {
       o.capture = v;
       return true;
     }},
    {"--frames", Kind::Value, false,
     [](Options& o, const char* v) {
       o.frames = to_int(v);
       return true;
     }},
    {"--script", Kind::Value, true,
     [](Options& o, const char* v) {
       o.script = v;
       return true;
     }},
    {"--trace", Kind::Value, true,
     [](Options& o, const char* v) {
       o.trace = to_int(v);
       return true;
     }},
    {"--dummy", Kind::Value, true,
     [](Options& o, const char* v) {
       o.dummy = to_int(v);
       return true;
     }},
    {"--dummy-distance", Kind::Value, false,
     [](Options& o, const char* v) {
       o.dummy_distance = to_float(v);
       return true;
     }},
    {"--dummy-away", Kind::Flag, false,
     [](Options& o, const char*) {
       o.dummy_away = true;
       return true;
     }},
    {"--talk", Kind::Value, false,
     [](Options& o, const char* v) {
       o.talk = v;
       return true;
     }},
    {"--talk-press", Kind::Value, false,
     [](Options& o, const char* v) {
       o.talk_press = to_int(v);
       return true;
     }},
    {"--talk-chord", Kind::Value, false,
     [](Options& o, const char* v) {
       o.talk_chord = to_int(v);
       return true;
     }},
    {"--viewer", Kind::Flag, true, [](Options&, const char*) { return true; }},
    {"--state", Kind::Value, false,
     [](Options& o, const char* v) {
       // Always read as hexadecimal, with or without 0x in front: "1f" and "0x1f" both give 31.
       o.state = static_cast<int32_t>(std::strtol(v, nullptr, 16));
       return true;
     }},
    {"--press", Kind::Value, false, [](Options& o, const char* v) { return parse_press_list(v, o); }},
    {"--click", Kind::Value, false, [](Options& o, const char* v) { return parse_point_list(v, o.clicks); }},
    {"--hover", Kind::Value, false, [](Options& o, const char* v) { return parse_point_list(v, o.hovers); }},
    {"--drag", Kind::Value, false, [](Options& o, const char* v) { return parse_drag_list(v, o.drags); }},
    {"--no-dialogue", Kind::Flag, false,
     [](Options& o, const char*) {
       // At startup main passes 1 on as story skips on and 0 as skips off, and leaves the setting
       // alone when the value is negative. With both flags given, the later one wins.
       o.dialogue = 1;
       return true;
     }},
    {"--dialogue", Kind::Flag, false,
     [](Options& o, const char*) {
       o.dialogue = 0;
       return true;
     }},
    {"--opponents", Kind::Value, true,
     [](Options& o, const char* v) {
       split_opponents(v, o.opponents);
       return true;
     }},
    {"--ai-level", Kind::Value, false,
     [](Options& o, const char* v) {
       o.ai_level = to_int(v);
       return true;
     }},
    {"--demo", Kind::Flag, true,
     [](Options& o, const char*) {
       o.demo = true;
       return true;
     }},
    {"--follow", Kind::Value, false,
     [](Options& o, const char* v) {
       o.follow = to_int(v);
       return true;
     }},
    {"--ai-reach", Kind::Value, false,
     [](Options& o, const char* v) {
       o.ai_reach = to_float(v);
       return true;
     }},
    {"--trace-ai", Kind::Value, true,
     [](Options& o, const char* v) {
       o.trace_ai = to_int(v);
       return true;
     }},
    {"--pose-compare", Kind::Flag, true,
     [](Options& o, const char*) {
       o.pose_compare = true;
       return true;
     }},
    {"--intro", Kind::Flag, false,
     [](Options& o, const char*) {
       o.intro = true;
       return true;
     }},
    {"--battle-script", Kind::Value, false,
     [](Options& o, const char* v) {
       o.battle_script = v;
       return true;
     }},
    {"--route", Kind::Value, false,
     [](Options& o, const char* v) {
       o.route = v;
       return true;
     }},
    {"--pose", Kind::Value, true,
     [](Options& o, const char* v) {
       o.pose = v;
       return true;
     }},
    {"--seed", Kind::Value, false,
     [](Options& o, const char* v) {
       o.seed = to_int(v);
       return true;
     }},
    {"--vs", Kind::Value, false,
     [](Options& o, const char* v) {
       o.vs = to_int(v);
       return true;
     }},
    {"--hash", Kind::Value, false,
     [](Options& o, const char* v) {
       o.hash = to_int(v);
       return true;
     }},
    {"--dance", Kind::Value, true,
     [](Options& o, const char* v) {
       o.dance = v;
       return true;
     }},
    {"--dance-white", Kind::Flag, false,
     [](Options& o, const char*) {
       o.dance_white = true;
       return true;
     }},
};

const OptionRow* find_option(const char* arg) {
  for (const OptionRow& row : kOptions) {
    // The whole word must match, so "--stage=3" finds no row and the command line is refused.
    if (std::strcmp(row.name, arg) == 0) return &row;
  }
  return nullptr;
}

uint32_t key_bits(const std::string& key) {
  static const struct {
    const char* name;
    uint32_t bits;
  } kKeys[] = {{"up", 0x1},  {"down", 0x2}, {"left", 0x4}, {"right", 0x8}, {"start", 0x10},    {"back", 0x20},
               {"a", 0x100}, {"b", 0x200},  {"x", 0x400},  {"y", 0x800},   {"turnl", 0x10000}, {"turnr", 0x20000}};
  for (const auto& k : kKeys) {
    if (key == k.name) return k.bits;
  }
  // Anything but a listed name is read as a number, where 0x means hexadecimal: "0x300" is the
  // same as a and b together. A word that is neither gives 0, which presses nothing.
  return static_cast<uint32_t>(std::strtoul(key.c_str(), nullptr, 0));
}

}  // namespace

const std::string& usage_text() {
  static const std::string text =
      "kestrelgrind [--data DIR] [--cooked DIR] [--stage 0..7] [--build N]\n"
      "             [--size WxH] [--camera x,y,z,yaw,pitch] [--day N] [--safe-rect]\n"
      "             [--capture out.png --frames N] [--script pad.txt] [--trace N]\n"
      "             [--dummy BUILD [--dummy-distance D] [--dummy-away]]\n"
      "             [--talk NAME [--talk-press N] [--talk-chord FRAME]]\n"
      "             [--viewer] [--state HEX] [--press U:KEY+KEY,...]\n"
      "             [--click U:X:Y,...] [--hover U:X:Y,...] [--drag U:X:Y:X2:Y2,...]\n"
      "             [--no-dialogue | --dialogue]\n"
      "             [--opponents N,oN,...] [--ai-level L] [--demo] [--follow N]\n"
      "             [--ai-reach R] [--trace-ai N] [--pose-compare] [--intro]\n"
      "             [--battle-script pad.txt] [--route route.txt] [--pose scene.txt]\n"
      "             [--seed N] [--vs N] [--hash N]\n"
      "             [--dance FILE [--dance-white]]\n";
  return text;
}

void print_usage() {
  // One write, so the text is never interleaved with another thread's output.
  const std::string& t = usage_text();
  // The write below bypasses stdio, so text still buffered there has to go out first to keep its
  // place.
  std::fflush(stderr);
  ssize_t n = write(STDERR_FILENO, t.data(), t.size());
  (void)n;
}

bool parse_options(int argc, char** argv, Options& options) {
  // Set before the loop so that --data and --cooked can replace them.
  options.data_dir = default_data_dir();
  options.cooked_dir = default_cooked_dir();
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = find_option(argv[i]);
    // An unknown word and a value option at the very end of the line both stop here, before apply
    // could be handed a missing value.
    if (!row || (row->kind == Kind::Value && i + 1 >= argc)) {
      print_usage();
      return false;
    }
    // The next word is taken whatever it looks like: "--data --demo" stores "--demo" as the folder
    // and does not turn the demo on.
    const char* value = row->kind == Kind::Value ? argv[++i] : nullptr;
    if (!row->apply(options, value)) {
      print_usage();
      return false;
    }
    if (row->viewer) options.viewer = true;
  }
  // A capture needs a last frame to save, so --capture on its own means a run of one frame. With a
  // script or a pose file the frame count stays as given.
  if (!options.capture.empty() && options.frames <= 0 && options.script.empty() && options.pose.empty()) {
    options.frames = 1;
  }
  return true;
}

// Reads entries such as "10:a+b,20:start", which give update 10 with bits 0x300 and update 20 with
// bits 0x10. Entries read before an error stay in the list, but the false result makes
// parse_options fail.
bool parse_press_list(const char* text, Options& options) {
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    // Base 0 accepts prefixes, so "0x10" is update 16, and a leading zero means octal: "010" is
    // update 8.
    const long update = std::strtol(p, &end, 0);
    if (*end != ':') return false;
    p = end + 1;
    PressEntry entry;
    entry.update = static_cast<int32_t>(update);
    while (*p && *p != ',') {
      std::string key;
      while (*p && *p != '+' && *p != ',') key += *p++;
      // The bits are combined with or, so neither the order of the keys nor a repeated key
      // matters; an empty name, as in "a++b", adds nothing.
      entry.buttons |= key.empty() ? 0u : key_bits(key);
      if (*p == '+') ++p;
    }
    options.presses.push_back(entry);
    if (*p == ',') ++p;
  }
  return true;
}

bool parse_point_list(const char* text, std::vector<PointEntry>& out) {
  const char* p = text;
  while (*p) {
    PointEntry e;
    int used = 0;
    // The %n is not counted in the result, so 3 means a complete entry. It stores how far the scan
    // got: for "30:0.5:0.25,40:1:1" used is 11, which puts p on the comma.
    if (std::sscanf(p, "%d:%f:%f%n", &e.update, &e.x, &e.y, &used) < 3) return false;
    out.push_back(e);
    p += used;
    if (*p == ',') ++p;
  }
  return true;
}

// Works like parse_point_list with five fields: "12:10:20:30:40" is a drag at update 12 from (10,
// 20) to (30, 40).
bool parse_drag_list(const char* text, std::vector<DragEntry>& out) {
  const char* p = text;
  while (*p) {
    DragEntry e;
    int used = 0;
    if (std::sscanf(p, "%d:%f:%f:%f:%f%n", &e.update, &e.x, &e.y, &e.x2, &e.y2, &used) < 5) return false;
    out.push_back(e);
    p += used;
    if (*p == ',') ++p;
  }
  return true;
}

// The name is appended without a separator, so the user folder has to end in one; an empty folder
// gives the relative path "data".
std::string default_data_dir() { return app_user_folder() + "data"; }
std::string default_cooked_dir() { return app_user_folder() + "cooked"; }

// An empty result means that this frame is not saved. The final frame gets the --capture name
// itself, and earlier frames are saved only when the KESTRELGRIND_DEV_SHOTS list names them: with
// "10,20" and out.png, frame 20 goes to out_20.png.
std::string capture_path_for_frame(const Options& options, int frame, bool final_frame) {
  if (options.capture.empty() || options.frames <= 0) return {};
  if (final_frame) return options.capture;
  const char* shots = std::getenv("KESTRELGRIND_DEV_SHOTS");
  if (!shots) return {};
  bool listed = false;
  const char* p = shots;
  for (;;) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    // No digits were consumed, so the list has ended or holds something that is not a number;
    // without this test the loop would never move on.
    if (end == p) break;
    if (n == frame) {
      listed = true;
      break;
    }
    p = end;
    if (*p == ',') ++p;
  }
  if (!listed) return {};
  std::string base = options.capture;
  // Only the part before the last ".png" is kept; a name without it is used whole, so "shot"
  // becomes "shot_20.png" for frame 20.
  const size_t dot = base.rfind(".png");
  if (dot != std::string::npos) base.resize(dot);
  return base + "_" + std::to_string(frame) + ".png";
}
