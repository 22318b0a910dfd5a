/*
 * Checks command-line parsing by feeding argument lists to parse_options and reading the resulting
 * Options, the boolean it returns and what it writes to stderr. Most tests go through one helper,
 * which builds a C-style argument array, captures stderr and ties its content to the result. The
 * table of rejected lines builds its array by hand. The last test skips parsing: it sets fields
 * and an environment variable, then asks which file a given frame is captured to.
 */
#include "src/app/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace options_test {

// Owns the argument strings and the char pointers into them. The pointers are taken only after the
// last string is stored, because a growing vector moves its strings and a short string's
// characters move with it. For the same reason a copy would still point into the original.
struct Argv {
  std::vector<std::string> store;
  std::vector<char*> ptrs;
  Argv(std::initializer_list<const char*> args) {
    store.emplace_back("duskmantle");
    for (const char* a : args) store.emplace_back(a);
    for (auto& s : store) ptrs.push_back(s.data());
  }
  int argc() const { return static_cast<int>(ptrs.size()); }
  char** argv() { return ptrs.data(); }
};

// The argument strings die when this returns, so nothing a test later reads from o may point into
// them.
bool parse(Options& o, std::initializer_list<const char*> args) {
  Argv a(args);
  testing::internal::CaptureStderr();
  const bool ok = parse_options(a.argc(), a.argv(), o);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.empty(), ok) << "usage is printed exactly when the line is rejected";
  if (!ok) {
    EXPECT_EQ(err, usage_text());
  }
  return ok;
}

TEST(Options, UsageIsTheFixedText) {
  EXPECT_EQ(usage_text().size(), 841u);
  EXPECT_EQ(usage_text().rfind("kestrelgrind [--data DIR]", 0), 0u);
  size_t lines = 0;
  // Each comparison adds 0 or 1, so this counts newlines.
  for (char c : usage_text()) lines += c == '\n';
  EXPECT_EQ(lines, 13u);
}

TEST(Options, DefaultsUseThePerUserFolder) {
  Options o;
  ASSERT_TRUE(parse(o, {}));
  EXPECT_EQ(o.data_dir, default_data_dir());
  EXPECT_EQ(o.cooked_dir, default_cooked_dir());
  EXPECT_NE(o.data_dir.find("Duskmantle"), std::string::npos);
  EXPECT_EQ(o.data_dir.substr(o.data_dir.size() - 4), "data");
  EXPECT_EQ(o.width, 1280);
  EXPECT_EQ(o.height, 960);
  EXPECT_EQ(o.seed, -1);
  EXPECT_EQ(o.dialogue, -1);
  EXPECT_FLOAT_EQ(o.dummy_distance, 20.0f);
  EXPECT_FALSE(o.viewer);
}

TEST(Options, ValueOptionsTakeTheNextArgumentWhatever_it_is) {
  Options o;
  ASSERT_TRUE(parse(o, {"--data", "--viewer"}));
  EXPECT_EQ(o.data_dir, "--viewer");
  EXPECT_FALSE(o.viewer);
}

TEST(Options, RejectedLines) {
  // In order: a missing value, an unknown option, a size without a height, four camera numbers
  // where five are needed, a press at a non-numeric update, a click without its y, a drag one
  // number short, and a single dash.
  const std::vector<std::vector<const char*>> bad = {
      {"--seed"},         {"--bogus"},           {"--size", "800"},     {"--camera", "1,2,3,4"},
      {"--press", "a:b"}, {"--click", "10:1.5"}, {"--drag", "1:2:3:4"}, {"-data", "x"},
  };
  // The rows are vectors, which the helper's initializer_list cannot take, so the strings are
  // appended here and the pointers rebuilt after the last append.
  for (const auto& args : bad) {
    Options o;
    Argv a({});
    a.store.resize(1);
    for (const char* s : args) a.store.emplace_back(s);
    a.ptrs.clear();
    for (auto& s : a.store) a.ptrs.push_back(s.data());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parse_options(a.argc(), a.argv(), o)) << args[0];
    EXPECT_EQ(testing::internal::GetCapturedStderr(), usage_text());
  }
}

TEST(Options, FormsAndConversions) {
  Options o;
  // Lenient forms that still parse: the x2 after 800x600 is ignored, abc converts to 0, the empty
  // item in a,,b is dropped. A repeated --opponents appends, while a repeated --seed keeps the
  // last value.
  ASSERT_TRUE(parse(
      o, {"--size",      "800x600x2", "--state",     "0x2c", "--stage",       "abc",        "--camera", "1,2,3,4.5,-5",
          "--opponents", "a,,b",      "--opponents", "c",    "--no-dialogue", "--dialogue", "--seed",   "7",
          "--seed",      "9",         "--ai-reach",  "2.5"}));
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.state, 0x2c);
  EXPECT_EQ(o.stage, 0);
  EXPECT_TRUE(o.camera_given);
  EXPECT_FLOAT_EQ(o.camera[3], 4.5f);
  EXPECT_FLOAT_EQ(o.camera[4], -5.0f);
  EXPECT_EQ(o.opponents, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(o.dialogue, 0);
  EXPECT_EQ(o.seed, 9);
  EXPECT_FLOAT_EQ(o.ai_reach, 2.5f);
  EXPECT_TRUE(o.viewer);  // --stage and --camera are viewer options
}

TEST(Options, ViewerFlagOnlyFromViewerOptions) {
  for (const char* opt : {"--stage", "--build", "--day", "--trace", "--dummy", "--trace-ai"}) {
    Options o;
    ASSERT_TRUE(parse(o, {opt, "1"}));
    EXPECT_TRUE(o.viewer) << opt;
  }
  for (const char* opt : {"--seed", "--vs", "--hash", "--follow", "--ai-level", "--frames"}) {
    Options o;
    ASSERT_TRUE(parse(o, {opt, "1"}));
    EXPECT_FALSE(o.viewer) << opt;
  }
}

TEST(Options, PressClickAndDragLists) {
  Options o;
  // Repeated --press options add to one list: two entries, then one with no buttons, then none
  // from the empty string, making 3. Names joined by + are combined, so a+b gives 0x300.
  ASSERT_TRUE(parse(o, {"--press", "10:a+b,20:0x40", "--press", "5:", "--press", "", "--click", "10:1.5:2", "--hover",
                        "3:4:5,6:7:8", "--drag", "1:2:3:4:5"}));
  ASSERT_EQ(o.presses.size(), 3u);
  EXPECT_EQ(o.presses[0].update, 10);
  EXPECT_EQ(o.presses[0].buttons, 0x300u);
  EXPECT_EQ(o.presses[1].update, 20);
  EXPECT_EQ(o.presses[1].buttons, 0x40u);
  EXPECT_EQ(o.presses[2].update, 5);
  EXPECT_EQ(o.presses[2].buttons, 0u);
  ASSERT_EQ(o.clicks.size(), 1u);
  EXPECT_FLOAT_EQ(o.clicks[0].x, 1.5f);
  EXPECT_EQ(o.hovers.size(), 2u);
  ASSERT_EQ(o.drags.size(), 1u);
  EXPECT_FLOAT_EQ(o.drags[0].y2, 5.0f);

  Options keys;
  ASSERT_TRUE(parse(keys, {"--press", "0x10:up+down+left+right+start+back+x+y+turnl+turnr"}));
  ASSERT_EQ(keys.presses.size(), 1u);
  EXPECT_EQ(keys.presses[0].update, 16);
  // Ten names, ten bits: six in 0x3F, two in 0xC00 and two in 0x30000.
  EXPECT_EQ(keys.presses[0].buttons, 0x30C3Fu);
}

TEST(Options, CaptureSetsOneFrameUnlessScripted) {
  Options a;
  ASSERT_TRUE(parse(a, {"--capture", "x.png"}));
  EXPECT_EQ(a.frames, 1);
  Options b;
  ASSERT_TRUE(parse(b, {"--capture", "x.png", "--script", "s.txt"}));
  EXPECT_EQ(b.frames, 0);
  Options c;
  ASSERT_TRUE(parse(c, {"--capture", "x.png", "--frames", "30"}));
  EXPECT_EQ(c.frames, 30);
}

TEST(Options, CapturePathForFrame) {
  Options o;
  o.capture = "a.png";
  o.frames = 1;
  // The variable belongs to the whole process, so it is unset below before other tests can see it.
  setenv("KESTRELGRIND_DEV_SHOTS", "10,20", 1);
  EXPECT_EQ(capture_path_for_frame(o, 20, false), "a_20.png");
  EXPECT_EQ(capture_path_for_frame(o, 15, false), "");
  // Frame 15 is not listed, so only the true flag yields a path, and that one has no frame number.
  EXPECT_EQ(capture_path_for_frame(o, 15, true), "a.png");
  o.capture = "shots/end.png.png";
  // Only the last .png is taken off before the number goes in.
  EXPECT_EQ(capture_path_for_frame(o, 10, false), "shots/end.png_10.png");
  o.capture = "shot";
  EXPECT_EQ(capture_path_for_frame(o, 10, false), "shot_10.png");
  unsetenv("KESTRELGRIND_DEV_SHOTS");
  EXPECT_EQ(capture_path_for_frame(o, 10, false), "");
  // With frames at 0, even the true flag gives no path.
  o.frames = 0;
  EXPECT_EQ(capture_path_for_frame(o, 10, true), "");
}

}  // namespace options_test
