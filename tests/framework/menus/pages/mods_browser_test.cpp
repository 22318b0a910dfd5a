// The Mods Browser through the menu runtime, headless, against a
// test-started fake mod server: paging and search, installs with their
// dependencies (the server's log in order), refused removals, status and
// row colours, text cuts, and one catalog request per opening while the
// server fails.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/lumek/menu_pages.h"
#include "tests/fixtures/fake_mod_server.h"
#include "tests/framework/menus/pages/page_run.h"

namespace lumek {
namespace {

using lumek_test::same_rgb;
using Strings = std::vector<std::string>;
// The page has four rows, with ids kRow0 to kRow0 + 3.
constexpr uint32_t kSearch = 502, kPrev = 503, kNext = 504, kRow0 = 520, kBack = 560;

// The strings are pasted into the JSON as they are, so a quote or backslash in them has to be
// escaped already.
struct Offer {
  std::string id, title, extra;  // extra: more JSON members, each with a leading comma
  Strings files;
};

// Runs the page against a local server and a mods folder under the test's root. A test publishes
// its catalog with offer before open_page, because the page requests the catalog when it opens.
class ModsBrowser : public lumek_test::PageRun {
 protected:
  void SetUp() override {
    PageRun::SetUp();
    ASSERT_TRUE(server_.start(root_ / "server"));
    // The server's URL can be read only once it has started, and the variable is in place before
    // the page is registered and its state created.
    setenv("LUM_MOD_SERVER_URL", server_.url().c_str(), 1);
    menu_register_mods_page(ctx());
    mods_ = (root_ / "mods").string();
    create_mods_state(ctx(), mods_);
  }
  // The environment variable and the game version belong to the whole process, so they are reset
  // here to keep them out of later tests.
  void TearDown() override {
    unsetenv("LUM_MOD_SERVER_URL");
    mod_set_game_version("");
    PageRun::TearDown();
  }
  // Publishes a catalog and a body for each file it lists. The body is the mod id, a space and the
  // path, such as "a graphics/a.png", so an installed file can be traced to its mod.
  void offer(const std::vector<Offer>& offers) {
    std::string body = "{\"mods\": [";
    for (size_t i = 0; i < offers.size(); ++i) {
      const Offer& o = offers[i];
      body += std::string(i ? "," : "") + "{\"id\": \"" + o.id + "\", \"title\": \"" + o.title + "\"" + o.extra +
              ", \"files\": [";
      for (size_t k = 0; k < o.files.size(); ++k) {
        body += std::string(k ? "," : "") + "{\"path\": \"" + o.files[k] + "\"}";
        server_.put("files/" + o.id + "/" + o.files[k], o.id + " " + o.files[k]);
      }
      body += "]}";
    }
    server_.put("catalog.json", body + "]}");
  }
  // Standard output is captured and dropped while the page opens. GoogleTest allows one capture at
  // a time, so this and confirm must not be called inside another capture.
  void open_page() {
    testing::internal::CaptureStdout();
    open(kPageModsBrowser);
    testing::internal::GetCapturedStdout();
  }
  void confirm(uint32_t id) {
    testing::internal::CaptureStdout();
    press_on(id);
    testing::internal::GetCapturedStdout();
  }
  void pop_and_reopen() {
    menu_stack_pop(ctx().menu_stack);
    open_page();
  }
  Strings row_labels() {
    Strings out;
    for (uint32_t k = 0; k < 4; ++k) out.push_back(label(kRow0 + k));
    return out;
  }
  // Writes straight into the string behind the search field instead of sending typed text; the
  // frame then applies the filter.
  void search(const std::string& text) {
    *item(kSearch).text = text;
    frame();
  }
  dusk_test::FakeModServer server_;
  std::string mods_;
};

TEST_F(ModsBrowser, EmptyCatalog) {
  offer({});
  // Opened first so that Back has a page to return to at the end.
  open(kPageMainMenu);
  open_page();
  EXPECT_EQ(label(500), "Mods Browser");
  EXPECT_EQ(label(501), "Catalog loaded");
  // An empty catalog counts as no pages at all, unlike Game Settings, which shows 1 / 1 when it
  // has no entries.
  EXPECT_EQ(label(505), "Page 0 / 0");
  EXPECT_EQ(row_labels(), (Strings{"Empty", "Empty", "Empty", "Empty"}));
  EXPECT_FALSE(usable(kPrev));
  EXPECT_FALSE(usable(kNext));
  EXPECT_FALSE(usable(kRow0));
  EXPECT_EQ(focus(), kSearch);
  EXPECT_EQ(text(item(kSearch).placeholder), "Search mods...");
  EXPECT_EQ(item(kRow0 + 3).nav_down, kBack);
  press_on(kBack);
  EXPECT_EQ(top(), kPageMainMenu);
}

TEST_F(ModsBrowser, PagesAndSearch) {
  offer({{"m1", "One", ", \"author\": \"Ann\""},
         {"m2", "Two", ", \"description\": \"Shiny HATS\""},
         {"m3", "Three", ""},
         {"m4", "Four", ", \"version\": \"7.7\""},
         {"m5", "Five", ""}});
  open_page();
  EXPECT_EQ(label(505), "Page 1 / 2");
  EXPECT_EQ(row_labels(), (Strings{"One", "Two", "Three", "Four"}));
  EXPECT_FALSE(usable(kPrev));
  EXPECT_TRUE(usable(kNext));
  press_on(kNext);
  EXPECT_EQ(label(505), "Page 2 / 2");
  EXPECT_EQ(row_labels(), (Strings{"Five", "Empty", "Empty", "Empty"}));
  EXPECT_TRUE(usable(kPrev));
  EXPECT_FALSE(usable(kNext));
  // Left on a row turns back a page.
  press_on(kRow0, kNavLeft);
  EXPECT_EQ(label(505), "Page 1 / 2");
  // Moves to page 2 first, so the search, which leaves one page, has to pull the page number back.
  press_on(kNext);
  // A search clamps the page; it looks at titles, descriptions and authors in any case.
  search("HATS");
  EXPECT_EQ(label(505), "Page 1 / 1");
  EXPECT_EQ(row_labels(), (Strings{"Two", "Empty", "Empty", "Empty"}));
  search("aNN");
  EXPECT_EQ(row_labels()[0], "One");
  // m3 is an id and 7.7 a version; neither is searched, so both find nothing.
  for (const char* never : {"m3", "7.7"}) {
    search(never);
    EXPECT_EQ(label(505), "Page 0 / 0") << never;
  }
  search("");
  EXPECT_EQ(label(505), "Page 1 / 2");
  // An entry without a version is shown as v0.0.0.
  EXPECT_EQ(sublabel(kRow0), "v0.0.0  \xC2\xB7  by Ann");
}

TEST_F(ModsBrowser, InstallPullsInDependenciesFirst) {
  offer({{"a", "Alpha", ", \"dependencies\": [\"b\", \"c\"]", {"manifest.json", "graphics/a.png"}},
         {"b", "Beta", "", {"manifest.json"}},
         {"c", "Gamma", "", {"manifest.json"}}});
  // An empty folder named after the id is enough to count as installed.
  std::filesystem::create_directories(mods_ + "/c");  // already installed
  open_page();
  // Takes the catalog request out of the log, so the next read holds only the downloads.
  server_.take_requests();
  EXPECT_EQ(value(kRow0 + 2), "Installed");
  EXPECT_EQ(value(kRow0), "Not installed");
  ASSERT_TRUE(usable(kRow0));
  confirm(kRow0);
  // B comes before A, which needs it; C is skipped because it is installed, and A's files follow
  // in catalog order.
  EXPECT_EQ(server_.take_requests(),
            (Strings{"/mods/files/b/manifest.json", "/mods/files/a/manifest.json", "/mods/files/a/graphics/a.png"}));
  EXPECT_EQ(label(501), "Installed mod");
  EXPECT_EQ(value(kRow0), "Installed");
  EXPECT_EQ(value(kRow0 + 1), "Installed");
  EXPECT_EQ(lumek_test::read_file(mods_ + "/a/graphics/a.png"), "a graphics/a.png");
  // B is needed by the installed A: protected, and its removal refused.
  EXPECT_EQ(text(item(kRow0 + 1).detail), "Required by: Alpha");
  EXPECT_TRUE(same_rgb(item(kRow0 + 1).box_colour, 45, 60, 51));
  EXPECT_TRUE(same_rgb(item(kRow0).box_colour, 30, 60, 42));
  confirm(kRow0 + 1);
  EXPECT_EQ(label(501), "Required by Alpha");
  EXPECT_EQ(last_toast(), "Required by Alpha");
  EXPECT_TRUE(std::filesystem::exists(mods_ + "/b"));
  // A itself can go; then B can.
  confirm(kRow0);
  EXPECT_EQ(label(501), "Removed mod");
  EXPECT_EQ(value(kRow0), "Not installed");
  EXPECT_FALSE(std::filesystem::exists(mods_ + "/a"));
  confirm(kRow0 + 1);
  EXPECT_FALSE(std::filesystem::exists(mods_ + "/b"));
}

TEST_F(ModsBrowser, InstallFailures) {
  // A and B need each other, C needs an id that is not in the catalog, and D is sound until one of
  // its files is deleted below.
  offer({{"a", "A", ", \"dependencies\": [\"b\"]", {"x"}},
         {"b", "B", ", \"dependencies\": [\"a\"]", {"x"}},
         {"c", "C", ", \"dependencies\": [\"nowhere\"]", {"x"}},
         {"d", "D", "", {"x", "gone"}}});
  open_page();
  // The catalog still lists this file, so the install of D gets a 404 on its second download.
  std::filesystem::remove(root_ / "server/files/d/gone");
  server_.take_requests();
  confirm(kRow0);
  EXPECT_EQ(label(501), "Dependency cycle detected");
  confirm(kRow0 + 2);
  EXPECT_EQ(label(501), "Missing dependency: nowhere");
  // Dependencies are resolved before any download, so not even C's own file x was requested.
  EXPECT_TRUE(server_.take_requests().empty()) << "nothing downloaded";
  confirm(kRow0 + 3);
  EXPECT_EQ(label(501), "Download failed (404) for gone");
  EXPECT_EQ(value(kRow0 + 3), "Install failed");
  EXPECT_TRUE(same_rgb(item(kRow0 + 3).value_colour, 230, 120, 120));
  // The file x was there to fetch, yet the failed install leaves no folder behind, so D does not
  // pass for installed.
  EXPECT_FALSE(std::filesystem::exists(mods_ + "/d"));
}

TEST_F(ModsBrowser, CoreAndIncompatibleEntries) {
  // The version is compared with each entry's game_version: 1.0 differs and blocks the row, while
  // 2.0 matches.
  mod_set_game_version("2.0");
  offer({{"core", "Core Pack", ", \"required\": true"},
         {"old", "Old", ", \"game_version\": \"1.0\""},
         {"same", "Same", ", \"game_version\": \"2.0\""}});
  open_page();
  EXPECT_EQ(value(kRow0), "Core");
  EXPECT_TRUE(same_rgb(item(kRow0).value_colour, 240, 210, 120));
  EXPECT_TRUE(same_rgb(item(kRow0).box_colour, 74, 65, 44));
  EXPECT_FALSE(usable(kRow0));
  EXPECT_TRUE(same_rgb(item(kRow0).ink_colour, 170, 170, 180));
  EXPECT_TRUE(same_rgb(item(kRow0).accent_colour, 140, 140, 150));
  EXPECT_EQ(value(kRow0 + 1), "Needs game v1.0");
  EXPECT_TRUE(same_rgb(item(kRow0 + 1).value_colour, 240, 190, 120));
  EXPECT_TRUE(same_rgb(item(kRow0 + 1).box_colour, 90, 32, 32));
  EXPECT_FALSE(usable(kRow0 + 1));
  EXPECT_EQ(sublabel(kRow0 + 1), "v0.0.0  \xC2\xB7  by Unknown  \xC2\xB7  Game v1.0");
  EXPECT_TRUE(usable(kRow0 + 2));
  EXPECT_TRUE(same_rgb(item(kRow0 + 2).box_colour, 28, 36, 68));
  EXPECT_TRUE(same_rgb(item(kRow0 + 2).accent_colour, 140, 200, 255));
  EXPECT_TRUE(same_rgb(item(kRow0 + 2).value_colour, 235, 200, 110));
  // Confirm on the core and the incompatible rows does nothing.
  server_.take_requests();
  confirm(kRow0);
  confirm(kRow0 + 1);
  EXPECT_EQ(label(501), "Catalog loaded");
  EXPECT_TRUE(server_.take_requests().empty());
  mod_set_game_version("");
  pop_and_reopen();
  // With an empty game version nothing is compared, so the entry for 1.0 can be installed after
  // all.
  EXPECT_EQ(value(kRow0 + 1), "Not installed");
}

TEST_F(ModsBrowser, TextCutsKeepWholeCharacters) {
  // Over the limit: 77 bytes are kept and three dots added, 80 in all.
  const std::string hundred(100, 'd');
  std::string accents;  // 76 ASCII bytes, then two-byte characters across byte 77
  accents = std::string(76, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9";
  // Makes seven accents, 76 + 14 = 90 bytes. A cut at 77 would keep only the first half of the
  // first accent, so the text has to end at 76.
  for (int i = 0; i < 4; ++i) accents += "\xC3\xA9";
  std::string deps = ", \"dependencies\": [";
  // Thirty names joined with commas come to well over 200 bytes, so the list must be cut.
  for (int i = 0; i < 30; ++i) deps += std::string(i ? "," : "") + "\"d\xC3\xA9p" + std::to_string(i) + "\"";
  offer({{"a", "A", ", \"description\": \"" + hundred + "\""},
         {"b", "B", ", \"description\": \"" + accents + "\""},
         {"c", "C", deps + "]"}});
  open_page();
  EXPECT_EQ(text(item(kRow0).detail), std::string(77, 'd') + "...");
  EXPECT_EQ(text(item(kRow0 + 1).detail), std::string(76, 'x') + "...");
  const std::string joined = text(item(kRow0 + 2).detail);
  ASSERT_EQ(joined.rfind("Requires: d\xC3\xA9p0, d\xC3\xA9p1, ", 0), 0u) << joined;
  const std::string list = joined.substr(std::string("Requires: ").size());
  // At most 80 bytes of names and the three dots.
  EXPECT_LE(list.size(), 83u);
  EXPECT_EQ(list.substr(list.size() - 3), "...");
  // Whole characters only: no lead byte without its continuation.
  const std::string body = list.substr(0, list.size() - 3);
  // In UTF-8 a lead byte has its top two bits set, while ASCII and continuation bytes do not, so
  // this fails if the cut left a lead byte last.
  EXPECT_NE(static_cast<unsigned char>(body.back()) & 0xC0, 0xC0);
  EXPECT_TRUE(item(kRow0 + 3).detail == nullptr);
}

TEST_F(ModsBrowser, FailingServerIsAskedOncePerOpening) {
  // No catalog: the server answers 404 every time.
  open_page();
  // A page that asked again on each frame would leave more than one request in the log.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(label(501), "Catalog request failed with status 404");
  EXPECT_EQ(server_.take_requests(), Strings{"/mods/catalog"});
  pop_and_reopen();
  for (int i = 0; i < 5; ++i) frame();
  // The log was emptied by the read above, so this one request belongs to the second opening.
  EXPECT_EQ(server_.take_requests(), Strings{"/mods/catalog"});
  // A refused port: one attempt, then the page stays as it is.
  setenv("LUM_MOD_SERVER_URL", "http://127.0.0.1:1", 1);
  pop_and_reopen();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(label(501), "Failed to reach mod server");
  EXPECT_EQ(row_labels(), (Strings{"Empty", "Empty", "Empty", "Empty"}));
}

}  // namespace
}  // namespace lumek
