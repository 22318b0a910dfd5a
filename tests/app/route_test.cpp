/*
 * Checks the text side of the route runner: key chords become pad masks, and script files become
 * ordered lists of steps that remember their file and line. The file tests write real scripts into
 * a temporary Folder, pass the returned path to read_script_file and look at the steps or the
 * error text. No step is run here. Each Folder removes its directory when it goes out of scope.
 */
#include "src/app/route.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace route_test {

// The directory is named after the process id, so two live Folders in one process would share it,
// and constructing the second would delete the first one's files.
struct Folder {
  fs::path dir;
  Folder() {
    dir = fs::temp_directory_path() / ("dusk_route_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "routes");
  }
  ~Folder() { fs::remove_all(dir); }
  std::string write(const std::string& rel, const std::string& text) {
    // Binary mode keeps the \r\n of a script as written, and the temporary stream is closed at the
    // end of this statement, before the path is handed back.
    std::ofstream(dir / rel, std::ios::binary) << text;
    return (dir / rel).string();
  }
};

TEST(RouteKeys, Chords) {
  // A number follows the C prefixes, so 010 is octal 8, and it can be joined to named keys: 0x100
  // | 0x1000 = 0x1100.
  struct Case {
    const char* text;
    bool ok;
    uint32_t mask;
  } cases[] = {
      {"a", true, 0x100},
      {"up+down+left+right", true, 0xF},
      {"start+back", true, 0x30},
      {"lt+rt", true, 0xC0},
      {"a+b+x+y", true, 0xF00},
      {"0x40", true, 0x40},
      {"010", true, 8},
      {"a+0x1000", true, 0x1100},
      {"q", false, 0},
      {"a+q", false, 0},
      {"a+", false, 0},
      {"", false, 0},
      {"12abc", false, 0},
      {"turnl", false, 0},
  };
  for (const Case& c : cases) {
    // The odd start value shows that a successful parse replaces the mask instead of adding bits
    // to it.
    uint32_t mask = 0xDEAD;
    EXPECT_EQ(parse_route_keys(c.text, mask), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(mask, c.mask) << c.text;
    }
  }
}

TEST(RouteFile, ReadsStepsCommentsAndIncludes) {
  Folder f;
  f.write("routes/more.txt", "10 30 b\n");
  f.write("abs.txt", "11 1 -\n");
  const std::string main = f.write("routes/main.txt",
                                   "# a route\n"
                                   "* 0 a\r\n"
                                   "\n"
                                   "2a 60 start   # pause\n"
                                   "include more.txt\n"
                                   "include " +
                                       (f.dir / "abs.txt").string() +
                                       "\n"
                                       "0x15 5 win:3 ignored words\n"
                                       "zz 1 shot:end.png\n");
  std::vector<RouteStep> steps;
  std::string error;
  ASSERT_TRUE(read_script_file(steps, main, error)) << error;
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0].state, -1);
  EXPECT_EQ(steps[0].action, "a");
  EXPECT_EQ(steps[0].where, "main.txt:2");
  EXPECT_EQ(steps[1].state, 0x2a);
  EXPECT_EQ(steps[1].wait, 60);
  EXPECT_EQ(steps[1].where, "main.txt:4");
  EXPECT_EQ(steps[2].action, "b");
  EXPECT_EQ(steps[2].where, "more.txt:1");
  EXPECT_EQ(steps[3].where, "abs.txt:1");
  EXPECT_EQ(steps[4].state, 0x15);
  EXPECT_EQ(steps[4].action, "win:3");
  // zz has no hexadecimal digit, and such a state is read as 0, not refused and not taken for the
  // -1 of *.
  EXPECT_EQ(steps[5].state, 0);
}

TEST(RouteFile, Errors) {
  Folder f;
  struct Case {
    const char* third_line;
    std::string error;
  } cases[] = {
      {"10 5", "main.txt:3: want STATE WAIT ACTION"},
      {"10 5 jump", "main.txt:3: no action jump"},
      {"10 5 a+q", "main.txt:3: no action a+q"},
      {"include missing.txt", "can't read " + (f.dir / "routes" / "missing.txt").string()},
  };
  for (const Case& c : cases) {
    // Two lines come before the bad one, and the expected :3 shows that comments and blank lines
    // are counted.
    const std::string path = f.write("routes/main.txt", std::string("# comment\n\n") + c.third_line + "\n");
    std::vector<RouteStep> steps;
    std::string error;
    EXPECT_FALSE(read_script_file(steps, path, error));
    EXPECT_EQ(error, c.error);
  }
  std::vector<RouteStep> steps;
  std::string error;
  EXPECT_FALSE(read_script_file(steps, (f.dir / "nope.txt").string(), error));
  EXPECT_EQ(error, "can't read " + (f.dir / "nope.txt").string());
}

TEST(RouteFile, SelfIncludeIsBoundedNotARecursionCrash) {
  Folder f;
  const std::string path = f.write("routes/loop.txt", "* 0 a\ninclude loop.txt\n");
  std::vector<RouteStep> steps;
  std::string error;
  EXPECT_FALSE(read_script_file(steps, path, error));
  EXPECT_NE(error.find("includes nest deeper than"), std::string::npos) << error;
}

}  // namespace route_test
