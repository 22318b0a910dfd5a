// The enabled set and load order over temporary mods folders: the
// configuration file's lists, duplicates, missing, disabled and circular
// dependencies, with the exact log lines; orders checked against Python's
// graphlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/lumek/context.h"
#include "framework/mods/mods.h"
#include "tests/framework/lumek_fixture.h"

namespace lumek {
namespace {

// The folder name decides the place in the listing, while the id comes from the manifest. The two
// may differ, as in the duplicate case, where m1 and m2 both hold the id "same".
struct Mod {
  std::string folder;
  std::string manifest;  // manifest.json's text
};

class ModsSet : public lumek_test::DataRoot {
 protected:
  std::string mods_root() const { return (root_ / "mods").string(); }
  void make(const std::vector<Mod>& mods) const {
    for (const Mod& m : mods) lumek_test::write_file(root_ / "mods" / m.folder / "manifest.json", m.manifest);
  }
  // The ids of the enabled set in load order and what the rebuild printed.
  std::vector<std::string> rebuild(FrameworkContext& ctx, std::string& log) const {
    testing::internal::CaptureStdout();
    rebuild_enabled_mods(ctx);
    log = testing::internal::GetCapturedStdout();
    std::vector<std::string> ids;
    // The context needs a mods state by now, as the pointer is used unchecked. A test without one
    // calls rebuild_enabled_mods directly.
    for (const ModRecord& m : mod_state(ctx)->mods) ids.push_back(m.id);
    return ids;
  }
};

// manifest("a", {"b", "c"}) gives {"id": "a", "dependencies": ["b", "c"]}. Ids are pasted in
// unescaped, so they must hold no quotes or backslashes.
std::string manifest(const std::string& id, const std::vector<std::string>& deps = {}) {
  std::string s = "{\"id\": \"" + id + "\", \"dependencies\": [";
  for (size_t i = 0; i < deps.size(); ++i) s += (i ? ", \"" : "\"") + deps[i] + "\"";
  return s + "]}";
}

TEST_F(ModsSet, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<Mod> mods;  // listed in byte order of the folder names
    const char* config;     // null: no file
    std::vector<std::string> order;
    std::string log;  // "@" stands for the mods folder
  };
  // Dependencies are checked once, in listing order, and the load order is worked out afterwards.
  // With a needing b and b needing a missing mod, a passes while b still stands; b is then
  // dropped, a can never be placed, and it is logged as a cycle. Listed the other way round, b is
  // already gone when a is checked, so a is logged as depending on a disabled mod. The word cycle
  // in the log therefore covers any mod whose dependencies never load.
  const std::vector<Case> cases = {
      {"no configuration file", {{"a", manifest("a")}, {"b", manifest("b")}}, nullptr, {"a", "b"}, ""},
      {"an empty enabled list leaves the disabled list to decide",
       {{"a", manifest("a")}, {"b", manifest("b")}},
       "(mods_config (enabled) (disabled))",
       {"a", "b"},
       ""},
      {"an enabled list overrules the disabled list",
       {{"a", manifest("a")}, {"b", manifest("b")}},
       "(mods_config (enabled a) (disabled a))",
       {"a"},
       ""},
      {"a disabled list",
       {{"a", manifest("a")}, {"b", manifest("b")}, {"c", manifest("c")}},
       "(mods_config (disabled b))",
       {"a", "c"},
       ""},
      {"an enabled list holding only a list enables nothing",
       {{"a", manifest("a")}},
       "(mods_config (enabled (x)))",
       {},
       ""},
      {"strings, atoms and bare numbers name ids",
       {{"a", manifest("hud_pack")}, {"b", manifest("maps2")}, {"c", manifest("42")}, {"d", manifest("old_skin")}},
       "(other) (mods_config (enabled \"hud_pack\" maps2 42) (disabled old_skin))",
       {"hud_pack", "maps2", "42"},
       ""},
      {"a file that does not parse counts as absent", {{"a", manifest("a")}}, "(mods_config (disabled a)", {"a"}, ""},
      {"a file without mods_config enables everything", {{"a", manifest("a")}}, "(something (disabled a))", {"a"}, ""},
      {"the first of two equal ids stays, even disabled",
       {{"m1", manifest("same")}, {"m2", manifest("same")}, {"m3", manifest("other")}},
       "(mods_config (disabled same))",
       {"other"},
       "[mods] Duplicate mod id 'same' (skipping @/m2)\n"},
      {"a dependency the configuration disables",
       {{"a", manifest("a", {"b"})}, {"b", manifest("b")}},
       "(mods_config (disabled b))",
       {},
       "[mods] a depends on disabled mod 'b'; skipping\n"},
      {"a dependency later in the listing skipped afterwards reads as a cycle",
       {{"a", manifest("a", {"b"})}, {"b", manifest("b", {"gone"})}},
       nullptr,
       {},
       "[mods] b depends on missing mod 'gone'; skipping\n[mods] Dependency cycle involving 'a'; skipping\n"},
      {"the same pair listed the other way round",
       {{"a", manifest("b", {"gone"})}, {"b", manifest("a", {"b"})}},
       nullptr,
       {},
       "[mods] b depends on missing mod 'gone'; skipping\n[mods] a depends on disabled mod 'b'; skipping\n"},
      {"mutual dependency",
       {{"a", manifest("a", {"b"})}, {"b", manifest("b", {"a"})}, {"c", manifest("c")}},
       nullptr,
       {"c"},
       "[mods] Dependency cycle involving 'a'; skipping\n[mods] Dependency cycle involving 'b'; skipping\n"},
      {"a mod needing itself",
       {{"a", manifest("a", {"a"})}},
       nullptr,
       {},
       "[mods] Dependency cycle involving 'a'; skipping\n"},
      {"optional dependencies do not count",
       {{"a", "{\"id\": \"a\", \"optional_dependencies\": [\"nowhere\"]}"}},
       nullptr,
       {"a"},
       ""},
      {"listed c, a, b with a needing b loads c, b, a",
       {{"1", manifest("c")}, {"2", manifest("a", {"b"})}, {"3", manifest("b")}},
       nullptr,
       {"c", "b", "a"},
       ""},
      {"a dependency listed twice", {{"a", manifest("a", {"b", "b"})}, {"b", manifest("b")}}, nullptr, {"b", "a"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one data root, so the mods of the case before must go. So must the
    // configuration file, which a rebuild writes when it finds none and which would otherwise
    // count as given.
    std::filesystem::remove_all(root_ / "mods");
    std::filesystem::remove(path("mods_enabled.lisp"));
    make(c.mods);
    // A null config leaves the file absent, and the check at the end of the loop then expects the
    // default text.
    if (c.config) write("mods_enabled.lisp", c.config);
    FrameworkContext ctx;
    create_mods_state(ctx, mods_root());
    std::string log;
    EXPECT_EQ(rebuild(ctx, log), c.order);
    std::string want = c.log;
    // Each search starts again from the front, so this relies on the mods folder's path holding no
    // "@" itself.
    for (size_t at; (at = want.find('@')) != std::string::npos;) want.replace(at, 1, mods_root());
    EXPECT_EQ(log, want);
    // The file is never rewritten once it exists.
    EXPECT_EQ(read("mods_enabled.lisp"), c.config ? c.config : "(mods_config\n  (disabled)\n)\n");
  }
}

TEST_F(ModsSet, MissingFolderStillMakesTheConfiguration) {
  FrameworkContext ctx;
  rebuild_enabled_mods(ctx);  // no state: nothing, not even the file
  EXPECT_FALSE(exists("mods_enabled.lisp"));
  create_mods_state(ctx, (root_ / "nowhere").string());
  // A planted entry shows that the watch table is cleared even when there is no folder to list.
  mod_state(ctx)->watch_times["stale"] = {};
  std::string log;
  EXPECT_TRUE(rebuild(ctx, log).empty());
  EXPECT_EQ(read("mods_enabled.lisp"), "(mods_config\n  (disabled)\n)\n");
  EXPECT_TRUE(mod_state(ctx)->watch_times.empty());
}

TEST_F(ModsSet, ConfigurationThatCannotBeWritten) {
  // A data root below a plain file: the write fails, every mod loads.
  lumek_test::write_file(root_ / "blocker", "");
  FrameworkConfig config;
  config.data_root = (root_ / "blocker" / "data").string();  // a path below a plain file
  // No context is passed: this changes the root that lumek_data_path answers from, so it must come
  // before the rebuild. The mods folder hangs from root_ and stays where it was.
  lumek_resolve_roots(config);
  make({{"a", manifest("a")}});
  FrameworkContext ctx;
  create_mods_state(ctx, mods_root());
  std::string log;
  EXPECT_EQ(rebuild(ctx, log), std::vector<std::string>{"a"});
  // The failed write is only logged. With no configuration to read, nothing is disabled and a
  // still loads.
  EXPECT_EQ(log, "[mods] Failed to write " + lumek_data_path("mods_enabled.lisp").string() + "\n");
}

TEST_F(ModsSet, WatchTableHoldsGraphicsScriptsAndManifest) {
  make({{"a", manifest("a")}});
  lumek_test::write_file(root_ / "mods/a/graphics/sub/x.png", "p");
  lumek_test::write_file(root_ / "mods/a/scripts/main.lua", "s");
  lumek_test::write_file(root_ / "mods/b/info.toml", "name = b\n");
  // Mod b has no manifest.json, so its info.toml is watched in that place.
  lumek_test::write_file(root_ / "mods/b/graphics", "a file named graphics is watched here");
  lumek_test::write_file(root_ / "mods/ignored.txt", "files in the mods folder are no mods");
  FrameworkContext ctx;
  create_mods_state(ctx, mods_root());
  std::string log;
  // Only mods of the enabled set are watched, so the table is worth comparing only if both loaded.
  ASSERT_EQ(rebuild(ctx, log), (std::vector<std::string>{"a", "b"}));
  std::vector<std::string> keys;
  for (const auto& e : mod_state(ctx)->watch_times) keys.push_back(e.first);
  // Sorted so that the comparison does not hang on the table's own order. The expected list also
  // shows that graphics is searched in depth and that folders get no entry themselves.
  std::sort(keys.begin(), keys.end());
  const std::string r = mods_root();
  EXPECT_EQ(keys, (std::vector<std::string>{r + "/a/graphics/sub/x.png", r + "/a/manifest.json",
                                            r + "/a/scripts/main.lua", r + "/b/graphics", r + "/b/info.toml"}));
}

TEST_F(ModsSet, OrdersAgreeWithGraphlib) {
  // Twelve mods in a web of dependencies with one cycle (k -> l -> m -> k)
  // and a mod hanging from it (n): every loaded mod follows its
  // dependencies, and the mods left out are the cycle and what hangs from it.
  const std::map<std::string, std::vector<std::string>> deps = {
      {"a", {"d", "e"}}, {"b", {"a"}},      {"c", {}},    {"d", {"c"}}, {"e", {"c", "d"}}, {"f", {"b", "e"}},
      {"g", {}},         {"h", {"g", "f"}}, {"k", {"l"}}, {"l", {"m"}}, {"m", {"k"}},      {"n", {"k", "c"}}};
  std::vector<Mod> mods;
  // The id doubles as the folder name, so the mods are listed in the map's key order, in which a
  // comes before the d and e it needs.
  for (const auto& [id, d] : deps) mods.push_back({id, manifest(id, d)});
  make(mods);
  FrameworkContext ctx;
  create_mods_state(ctx, mods_root());
  std::string log;
  const std::vector<std::string> order = rebuild(ctx, log);
  // Twelve less k, l and m on the cycle and n, which needs k.
  EXPECT_EQ(order.size(), 8u);
  // Both strings become Python literals, such as 'a': ['d','e',] for one mod. Python accepts the
  // trailing commas, so no separator logic is needed.
  std::string graph = "{", loaded = "[";
  for (const auto& [id, d] : deps) {
    graph += "'" + id + "': [";
    for (const std::string& x : d) graph += "'" + x + "',";
    graph += "],";
  }
  for (const std::string& id : order) loaded += "'" + id + "',";
  const std::string script = root_.string() + "/check.py";
  // The script checks three things. Each dependency of a loaded mod has a smaller position, and
  // one that did not load fails the lookup in pos. graphlib must find a cycle too, and
  // static_order is a generator, so only the list() around it makes it run. Last, the ids in the
  // cycle lines, taken from between the first quotes, must cover graphlib's cycle and equal the
  // mods left out: k, l, m and n.
  lumek_test::write_file(script,
                         "import graphlib, sys\n"
                         "g = " +
                             graph +
                             "}\n"
                             "order = " +
                             loaded +
                             "]\n"
                             "log = sys.stdin.read()\n"
                             "pos = {m: i for i, m in enumerate(order)}\n"
                             "assert all(pos[d] < pos[m] for m in order for d in g[m]), order\n"
                             "try:\n"
                             "    graphlib.TopologicalSorter(g).static_order()\n"
                             "    list(graphlib.TopologicalSorter(g).static_order())\n"
                             "    sys.exit('no cycle found')\n"
                             "except graphlib.CycleError as e:\n"
                             "    cycle = set(e.args[1])\n"
                             "skipped = set(g) - set(order)\n"
                             "reported = {l.split(\"'\")[1] for l in log.splitlines() if 'cycle' in l}\n"
                             "assert cycle <= reported, (cycle, reported)\n"
                             "assert reported == skipped, (reported, skipped)\n");
  // The log reaches the script through standard input, so the quotes in it need no escaping.
  lumek_test::write_file(root_.string() + "/log.txt", log);
  // A failed assert, an uncaught error or sys.exit with a message all give a non-zero status, so
  // zero means every check passed.
  EXPECT_EQ(std::system(("python3 " + script + " < " + root_.string() + "/log.txt").c_str()), 0) << log;
}

}  // namespace
}  // namespace lumek
