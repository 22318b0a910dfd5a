/*
 * Builds small mod folders on disk and checks the ModRecord that load_mod_manifest reads from
 * them. The record comes from manifest.json when that holds a JSON object, otherwise from
 * info.toml, and what neither gives falls back to defaults such as the folder's own name. The
 * fixture writes the files and hands back the folder's path, then the tests compare fields, mostly
 * row by row from a table. The trimming helper needs no files and is tested apart.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/mods/mods.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The base directory carries the process id, so test processes running at the same time do not
// write into each other's folders.
class ModFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("lumek_manifest_" + std::to_string(getpid()));
    // A tree left by an earlier process with the same id would otherwise mix its files with the
    // new ones.
    fs::remove_all(base);
  }
  void TearDown() override { fs::remove_all(base); }
  // A fresh folder named m1 with the given files (a null text: no file).
  std::string make(const char* manifest, const char* info) {
    // The counter makes the parent new on each call while the last part stays m1, which is the id
    // and title the rows expect when the files name none.
    fs::path dir = base / std::to_string(++count) / "m1";
    fs::create_directories(dir);
    // An empty text still creates an empty file; only null leaves it out. The temporary stream
    // closes at the end of the statement, so the text is written before the loader runs.
    if (manifest) std::ofstream(dir / "manifest.json", std::ios::binary) << manifest;
    if (info) std::ofstream(dir / "info.toml", std::ios::binary) << info;
    return dir.string();
  }
  fs::path base;
  int count = 0;
};

// The id is taken from id, slug, name and then the folder, the title from name before the id. A
// value of the wrong type counts as absent: with id 7 and name "n" both become "n".
TEST_F(ModFolder, ManifestKeys) {
  struct Case {
    const char* json;
    const char* id;
    const char* title;
    Strings deps;
    bool required;
  } cases[] = {
      {R"({"slug": "x", "name": "Y"})", "x", "Y", {}, false},
      {R"({"name": "Y"})", "Y", "Y", {}, false},
      {R"({"id": "a", "slug": "b"})", "a", "a", {}, false},
      {R"({"title": 5})", "m1", "m1", {}, false},
      {R"({"id": 7, "name": "n"})", "n", "n", {}, false},
      {R"({"dependencies": ["a", 3, "b"]})", "m1", "m1", {"a", "b"}, false},
      {R"({"dependencies": "a"})", "m1", "m1", {}, false},
      {R"({"required": "yes"})", "m1", "m1", {}, false},
      {R"({"required": true})", "m1", "m1", {}, true},
      {R"({"id": "after"} trailing text)", "after", "after", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The info.toml beside an object manifest is never read.
    std::string dir = make(c.json, "name = \"from_toml\"\ndeps = [\"t\"]\n");
    ModRecord r = load_mod_manifest(dir);
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.version, "0.0.0");
    EXPECT_EQ(r.dependencies, c.deps);
    EXPECT_EQ(r.required, c.required);
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.folder, dir);
    EXPECT_EQ(r.manifest_path, dir + "/manifest.json");
  }

  ModRecord full = load_mod_manifest(make(R"({"id": "hud", "version": "1.2.0", "description": "d", "author": "me",
      "download_url": "http://example.invalid/hud", "optional_dependencies": ["gone", 1], "apis": ["ui", "lua"],
      "game_version": "2.1", "unknown": {}})",
                                          nullptr));
  EXPECT_EQ(full.id, "hud");
  EXPECT_EQ(full.version, "1.2.0");
  EXPECT_EQ(full.description, "d");
  EXPECT_EQ(full.author, "me");
  EXPECT_EQ(full.download_url, "http://example.invalid/hud");
  EXPECT_EQ(full.optional_dependencies, Strings{"gone"});
  EXPECT_EQ(full.apis, (Strings{"ui", "lua"}));
  EXPECT_EQ(full.game_version, "2.1");
}

TEST_F(ModFolder, FallsBackToInfoToml) {
  const char* info = "name = \"Cool\"\nversion = 1.2\n";
  // Not an object: info.toml, silently.
  testing::internal::CaptureStdout();
  ModRecord array = load_mod_manifest(make("[1, 2]", info));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(array.id, "Cool");
  EXPECT_EQ(array.title, "Cool");
  EXPECT_EQ(array.version, "1.2");
  EXPECT_EQ(array.manifest_path, "");

  // Not JSON at all: the parser's message, then info.toml.
  for (const char* bad : {"", "{\"id\": "}) {
    // The folder is made before the capture starts because its path is part of the expected
    // message.
    std::string dir = make(bad, info);
    testing::internal::CaptureStdout();
    ModRecord r = load_mod_manifest(dir);
    std::string out = testing::internal::GetCapturedStdout();
    std::string prefix = "[mods] Failed to parse manifest " + dir + "/manifest.json: ";
    EXPECT_EQ(out.rfind(prefix, 0), 0u) << out;
    // One more than the prefix allows for the newline, so the parser must have added some text;
    // its wording is left open.
    EXPECT_GT(out.size(), prefix.size() + 1) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(r.id, "Cool");
    EXPECT_EQ(r.manifest_path, "");
  }

  // Neither file, or no folder at all: the defaults.
  ModRecord none = load_mod_manifest(make(nullptr, nullptr));
  EXPECT_EQ(none.id, "m1");
  EXPECT_EQ(none.title, "m1");
  EXPECT_EQ(none.version, "0.0.0");
  EXPECT_TRUE(none.enabled);
  EXPECT_FALSE(none.required);
  EXPECT_EQ(load_mod_manifest((base / "absent" / "ghost").string()).id, "ghost");
}

// A key matches by its beginning, so "names" sets the name, and the last match wins. Quotes go
// only when they enclose the whole value. In deps only quoted items count, and after one the next
// is looked for past a comma: "a" "b" gives just a.
TEST_F(ModFolder, InfoTomlLines) {
  struct Case {
    const char* text;
    const char* id;
    const char* version;
    Strings deps;
  } cases[] = {
      {"name = \"x\" # note\n", "\"x\" # note", "0.0.0", {}},
      {"names = x\n", "x", "0.0.0", {}},
      {"name = \"\n", "m1", "0.0.0", {}},                   // a lone quote becomes empty
      {"name Cool\nnam\n# name = c\n", "m1", "0.0.0", {}},  // no "=", too short, comment
      {"  name = first\r\nname=second\r\nversion =\"3\"\r\n", "second", "3", {}},
      {"deps = [\"a\", \"b\"]\n", "m1", "0.0.0", {"a", "b"}},
      {"deps = [a, \"b\"]\n", "m1", "0.0.0", {"b"}},
      {"deps = [\"a\" \"b\"]\n", "m1", "0.0.0", {"a"}},
      {"deps = [\"a,b\", \"c\"]\n", "m1", "0.0.0", {"a,b", "c"}},
      {"deps = [\"open, \"c\"]\n", "m1", "0.0.0", {"open, "}},
      {"deps = [\"unclosed]\n", "m1", "0.0.0", {}},
      {"deps = \"a\"\ndeps = [\"b\"]\n", "m1", "0.0.0", {"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ModRecord r = load_mod_manifest(make(nullptr, c.text));
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(r.title, c.id);
    EXPECT_EQ(r.version, c.version);
    EXPECT_EQ(r.dependencies, c.deps);
  }
}

// Vertical tab and form feed count as white space too, and blanks inside the text stay.
TEST(ModTrim, WhiteSpace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"  a b \t\r\n", "a b"}, {" \t\n\v\f\r", ""}, {"", ""}, {"x", "x"}, {"\va\f", "a"}};
  for (const Case& c : cases) EXPECT_EQ(mod_trim(c.in), c.out) << '"' << c.in << '"';
}

}  // namespace
}  // namespace lumek
