// The mod server client against a test-started fake server on 127.0.0.1:
// the base URL rules, the catalog reader, downloads with their requests in
// order, the encoding of file paths (against Python's urllib), refused paths,
// an install that fails half way, removal and required mods.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/lumek/context.h"
#include "framework/mods/mod_server.h"
#include "tests/fixtures/fake_mod_server.h"
#include "tests/framework/lumek_fixture.h"

namespace lumek {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(ModServerUrl, Rules) {
  struct Case {
    const char* url;
    const char* host;  // null: fails with error
    int32_t port;
    const char* error;
  };
  const Case cases[] = {
      {"http://example.test", "example.test", 80, nullptr},
      {"http://127.0.0.1:8787/some/path?q#f", "127.0.0.1", 8787, nullptr},
      {"http://h: +12x", "h", 12, nullptr},
      {"http://h:-1", "h", -1, nullptr},
      {"http://", nullptr, 0, "Missing host in server URL"},
      {"http:/", nullptr, 0, "Only http:// URLs are supported"},
      {"HTTP://h", nullptr, 0, "Only http:// URLs are supported"},
      {"https://h", nullptr, 0, "Only http:// URLs are supported"},
      {"http://h:", nullptr, 0, "Invalid port in server URL"},
      {"http://h:port", nullptr, 0, "Invalid port in server URL"},
      {"http://h:2147483648", nullptr, 0, "Invalid port in server URL"},
      {"http://:x", nullptr, 0, "Invalid port in server URL"},
      {"http://:80", nullptr, 0, "Invalid host in server URL"},
      {"http:///mods", nullptr, 0, "Missing host in server URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ModServerAddress a;
    std::string error;
    // A null host in the table marks a row that must fail, so this one comparison covers both
    // outcomes.
    EXPECT_EQ(mod_parse_server_url(c.url, a, error), c.host != nullptr);
    if (c.host) {
      EXPECT_EQ(a.host, c.host);
      EXPECT_EQ(a.port, c.port);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  // An empty variable counts as unset and gives the default address. The variable is removed again
  // below, which also keeps it from reaching later tests in this process.
  setenv("LUM_MOD_SERVER_URL", "", 1);
  EXPECT_EQ(mod_server_url(), "http://127.0.0.1:8787");
  setenv("LUM_MOD_SERVER_URL", "http://mods.test:1", 1);
  EXPECT_EQ(mod_server_url(), "http://mods.test:1");
  unsetenv("LUM_MOD_SERVER_URL");
  EXPECT_EQ(mod_server_url(), "http://127.0.0.1:8787");
}

// One complete mod, one without an id and one that is not an object; among the complete one's
// members are a dependency that is no string and a file without a path. The reader test and the
// install test share it.
constexpr const char* kExample =
    "{\"mods\": [{\"id\": \"hud_pack\", \"version\": \"1.2.0\", \"dependencies\": [\"base_fonts\", 4],"
    " \"files\": [{\"path\": \"manifest.json\", \"size_bytes\": 212}, {\"path\": \"graphics/hud bar.png\"},"
    " {\"size_bytes\": 9}]}, {\"title\": \"no id\"}, 7]}";

TEST(ModCatalog, Reader) {
  std::vector<ModCatalogEntry> out;
  std::string error;
  ASSERT_TRUE(mod_read_catalog(kExample, out, error)) << error;
  ASSERT_EQ(out.size(), 1u);
  const ModCatalogEntry& e = out[0];
  EXPECT_EQ(e.id, "hud_pack");
  EXPECT_EQ(e.folder, "hud_pack");
  EXPECT_EQ(e.title, "hud_pack");
  EXPECT_EQ(e.author, "Unknown");
  EXPECT_EQ(e.version, "1.2.0");
  EXPECT_EQ(e.description, "");
  EXPECT_EQ(e.dependencies, Strings{"base_fonts"});
  // The size is the entry's own member and not a sum: the first file states 212 bytes and this
  // stays 0.
  EXPECT_EQ(e.size_bytes, 0u);
  EXPECT_FALSE(e.required);
  ASSERT_EQ(e.files.size(), 2u);
  EXPECT_EQ(e.files[0].size_bytes, 212u);
  EXPECT_EQ(e.files[1].path, "graphics/hud bar.png");

  struct Bad {
    const char* body;
    const char* error;  // null: the JSON library's message
  };
  const Bad bad[] = {{"{}", "Malformed catalog response"},
                     {"{\"mods\": {}}", "Malformed catalog response"},
                     {"[1]", "Malformed catalog response"},
                     {"3", "Malformed catalog response"},
                     {"{\"mods\": [", nullptr},
                     {"{\"mods\": [{\"id\": \"a\"}, {\"id\": \"b\", \"title\": 5}]}", nullptr},
                     {"{\"mods\": [{\"id\": \"a\", \"required\": null}]}", nullptr},
                     {"{\"mods\": [{\"id\": \"a\", \"files\": [{\"path\": 1}]}]}", nullptr}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.body);
    // Three blank entries show whether the reader touched the list: a body that parses but is no
    // catalog must leave all three.
    out.assign(3, ModCatalogEntry{});
    error.clear();
    EXPECT_FALSE(mod_read_catalog(b.body, out, error));
    if (b.error) {
      EXPECT_EQ(error, b.error);
      EXPECT_EQ(out.size(), 3u) << "kept until the body is a catalog";
    } else {
      // Only the start of the library's message is compared, since the rest depends on the kind of
      // error.
      EXPECT_EQ(error.rfind("[json.exception.", 0), 0u) << error;
    }
  }
  // Any stated size reads without overflow.
  ASSERT_TRUE(
      mod_read_catalog("{\"mods\": [{\"id\": \"a\", \"size_bytes\": 1e300}, {\"id\": \"b\", "
                       "\"size_bytes\": -5}, {\"id\": \"c\", \"size_bytes\": 12.9}]}",
                       out, error));
  ASSERT_EQ(out.size(), 3u);
  // Sizes are clamped to the range of uint64_t and lose their fraction: 1e300 becomes the maximum,
  // -5 becomes 0 and 12.9 becomes 12.
  EXPECT_EQ(out[0].size_bytes, UINT64_MAX);
  EXPECT_EQ(out[1].size_bytes, 0u);
  EXPECT_EQ(out[2].size_bytes, 12u);
  // The entries before a member of the wrong type stay read.
  out.clear();
  // Index 5 is the row whose second mod has the number 5 as its title, so mod a is read before the
  // error. Reordering the table means changing this index.
  mod_read_catalog(bad[5].body, out, error);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(error, "[json.exception.type_error.302] type must be string, but is number");
}

TEST(ModCatalog, PercentEncodingMatchesUrllib) {
  std::string every;
  // Bytes 1 to 255, so each one but NUL is compared with Python's answer.
  for (int c = 1; c < 256; ++c) every.push_back(static_cast<char>(c));
  const Strings paths = {"graphics/hud bar.png", "a\tb\nc", "caf\xC3\xA9/x~y_z-1.2", every};
  for (const std::string& p : paths) {
    std::string hex;
    // The bytes travel as hex digits, so quotes, newlines and invalid UTF-8 cannot upset the shell
    // command. The loop variable must be unsigned: where char is signed, 0xC3 would widen to
    // ffffffc3 and be cut to "ff" by the buffer.
    for (unsigned char c : p) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", c);
      hex += two;
    }
    FILE* in = popen(("python3 -c \"import sys, urllib.parse; "
                      "sys.stdout.write(urllib.parse.quote(bytes.fromhex('" +
                      hex + "'), safe='/-._~'))\"")
                         .c_str(),
                     "r");
    ASSERT_NE(in, nullptr);
    std::string want;
    char buf[512];
    // Reads until the pipe ends. If Python fails to run, the text stays empty and the comparison
    // below fails.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) want.append(buf, n);
    pclose(in);
    EXPECT_EQ(mod_percent_encode_path(p), want);
  }
  EXPECT_EQ(mod_percent_encode_path("a b\n"), "a%20b%0A");
}

// Runs the client against a local server that serves files from one folder while mods are
// installed into another beside it, so tree() never lists the server's own files.
class ModServerClient : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    // The base class must run first, as root_ is used right after it.
    DataRoot::SetUp();
    ASSERT_TRUE(server_.start(root_ / "server"));
    mods_ = (root_ / "mods").string();
    create_mods_state(ctx_, mods_);
  }
  void catalog(const std::string& body) const { server_.put("catalog.json", body); }
  // Swallows what the installer prints. GoogleTest allows one stdout capture at a time, so this
  // must not be called while a test holds a capture of its own.
  bool install(const ModCatalogEntry& e, std::string& error) {
    testing::internal::CaptureStdout();
    const bool ok = mod_install(ctx_, server_.url(), e, error);
    testing::internal::GetCapturedStdout();
    return ok;
  }
  // An empty folder argument means the folder is named like the id. The file sizes are left at 0.
  ModCatalogEntry entry(const std::string& id, const Strings& files, const std::string& folder = "") const {
    ModCatalogEntry e;
    e.id = id;
    e.folder = folder.empty() ? id : folder;
    for (const std::string& f : files) e.files.push_back({f, 0});
    return e;
  }
  // The mods folder's content, every file with its bytes.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // With the error code a missing mods folder yields an empty map instead of an exception.
    // Directories are listed as "/", so an empty folder left behind shows up as well.
    for (fs::recursive_directory_iterator it(mods_, ec), end; !ec && it != end; it.increment(ec))
      out[fs::relative(it->path(), mods_).string()] = it->is_regular_file() ? lumek_test::read_file(it->path()) : "/";
    return out;
  }
  dusk_test::FakeModServer server_;
  FrameworkContext ctx_;
  std::string mods_;
};

TEST_F(ModServerClient, FetchAndInstallTheExample) {
  catalog(kExample);
  server_.put("files/hud_pack/manifest.json", "{\"id\": \"hud_pack\", \"version\": \"1.2.0\"}");
  // The length is given because the data has a NUL as its ninth byte, where a plain C string would
  // end.
  server_.put("files/hud_pack/graphics/hud bar.png", std::string("\x89PNG\r\n\x1a\n\0\1", 10));
  std::vector<ModCatalogEntry> out;
  std::string error;
  ASSERT_TRUE(mod_fetch_catalog(server_.url() + "/ignored/path", out, error)) << error;
  // Taking the requests also empties the server's list, so the next check sees only those of the
  // install. The path in the base URL does not appear in the request.
  EXPECT_EQ(server_.take_requests(), Strings{"/mods/catalog"});
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(install(out[0], error)) << error;
  // The blank is encoded as %20 in the request, while the file on disk keeps its plain name.
  EXPECT_EQ(server_.take_requests(),
            (Strings{"/mods/files/hud_pack/manifest.json", "/mods/files/hud_pack/graphics/hud%20bar.png"}));
  EXPECT_EQ(tree(), (std::map<std::string, std::string>{
                        {"hud_pack", "/"},
                        {"hud_pack/manifest.json", "{\"id\": \"hud_pack\", \"version\": \"1.2.0\"}"},
                        {"hud_pack/graphics", "/"},
                        {"hud_pack/graphics/hud bar.png", std::string("\x89PNG\r\n\x1a\n\0\1", 10)}}));
  // The refresh ran: the installed mod is in the enabled set.
  ASSERT_EQ(mod_state(ctx_)->mods.size(), 1u);
  EXPECT_EQ(mod_state(ctx_)->mods[0].version, "1.2.0");
}

TEST_F(ModServerClient, ServerFailures) {
  std::vector<ModCatalogEntry> out;
  std::string error;
  EXPECT_FALSE(mod_fetch_catalog(server_.url(), out, error));  // no catalog.json: 404
  EXPECT_EQ(error, "Catalog request failed with status 404");
  catalog("not json");
  EXPECT_FALSE(mod_fetch_catalog(server_.url(), out, error));
  EXPECT_EQ(error.rfind("[json.exception.parse_error.", 0), 0u) << error;
  // Nothing is expected to listen on port 1, so the connection itself fails and no status is
  // reported.
  EXPECT_FALSE(mod_fetch_catalog("http://127.0.0.1:1", out, error));
  EXPECT_EQ(error, "Failed to reach mod server");
  EXPECT_FALSE(mod_fetch_catalog("ftp://x", out, error));
  EXPECT_EQ(error, "Only http:// URLs are supported");
  ModCatalogEntry e = entry("a", {"x.txt"});
  EXPECT_FALSE(install(e, error));
  EXPECT_EQ(error, "Download failed (404) for x.txt");
  // Calls the installer directly because the helper is tied to the running server's address.
  EXPECT_FALSE(mod_install(ctx_, "http://127.0.0.1:1", e, error));
  EXPECT_EQ(error, "Failed to download x.txt");
  // The folder is still "a" here, so a missing id is refused even when the folder is known.
  e.id.clear();
  EXPECT_FALSE(install(e, error));
  EXPECT_EQ(error, "Catalog entry missing id");
  EXPECT_TRUE(tree().empty()) << "no failed install leaves anything behind";
}

TEST_F(ModServerClient, FailedReinstallKeepsTheOldMod) {
  server_.put("files/a/one.txt", "new one");
  server_.put("files/a/graphics/two.png", "new two");
  std::string error;
  ASSERT_TRUE(install(entry("a", {"one.txt", "graphics/two.png"}), error)) << error;
  // The tree after a good install is the reference for what a failed one must leave.
  const auto installed = tree();
  // The server's second file goes away: the download fails half way.
  fs::remove(root_ / "server/files/a/graphics/two.png");
  // The first file changes as well: if downloads went straight into the installed folder, "newer
  // one" would show up in the tree after the failure.
  server_.put("files/a/one.txt", "newer one");
  server_.take_requests();
  EXPECT_FALSE(install(entry("a", {"one.txt", "graphics/two.png"}), error));
  EXPECT_EQ(error, "Download failed (404) for graphics/two.png");
  // The files are requested in the entry's order, so the first had already arrived when the second
  // failed.
  EXPECT_EQ(server_.take_requests(), (Strings{"/mods/files/a/one.txt", "/mods/files/a/graphics/two.png"}));
  EXPECT_EQ(tree(), installed) << "byte-identical, and no temporary folder left";
  // A later complete reinstall replaces it whole.
  server_.put("files/a/graphics/two.png", "newer two");
  ASSERT_TRUE(install(entry("a", {"one.txt", "graphics/two.png"}), error)) << error;
  EXPECT_EQ(tree().at("a/one.txt"), "newer one");
  EXPECT_EQ(tree().size(), installed.size());
}

TEST_F(ModServerClient, PathsLeavingTheModAreRefusedBeforeAnyRequest) {
  std::string error;
  for (const char* bad : {"..", "/etc/x", "a\\..\\b", "ok/../../x", "\\x", "C:x", "a/..", "..\\"}) {
    SCOPED_TRACE(bad);
    // The bad path comes after a good one, so the whole list has to be checked before downloading
    // starts; checking file by file would already have requested fine.txt. Backslashes and drive
    // letters are refused too, although they are ordinary characters in a Linux file name.
    EXPECT_FALSE(install(entry("a", {"fine.txt", bad}), error));
    EXPECT_EQ(error, std::string("Failed to write ") + bad);
  }
  for (const char* folder : {"..", ".", "x/y", "x\\y", "/abs", "C:"}) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(install(entry("a", {"fine.txt"}, folder), error));
    // Joining an absolute path replaces the left side, so for "/abs" the message names just
    // "/abs". The same names are refused for removal, where "." would mean the mods folder itself.
    EXPECT_EQ(error, "Failed to create mod directory: " + (fs::path(mods_) / folder).string());
    EXPECT_FALSE(mod_uninstall(ctx_, entry("a", {}, folder), error));
    EXPECT_EQ(error, "Mod not installed: " + (fs::path(mods_) / folder).string());
  }
  // Covers both loops above, as the request list was not taken in between.
  EXPECT_TRUE(server_.take_requests().empty());
  EXPECT_TRUE(tree().empty());
  // A name like "a..b" is a plain name.
  server_.put("files/a/x..y", "ok");
  // The id and the folder differ here: the file is requested under "a" and belongs in the folder
  // "a..b".
  EXPECT_TRUE(install(entry("a", {"x..y"}, "a..b"), error)) << error;
}

TEST_F(ModServerClient, Uninstall) {
  server_.put("files/a/x.txt", "x");
  std::string error;
  ASSERT_TRUE(install(entry("a", {"x.txt"}), error));
  testing::internal::CaptureStdout();
  // The entry lists no files, yet the folder goes away whole: removal depends on the folder and
  // not on the catalog's file list.
  EXPECT_TRUE(mod_uninstall(ctx_, entry("a", {}), error));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(tree().empty());
  // The list in memory is brought up to date by the removal, with no separate refresh.
  EXPECT_TRUE(mod_state(ctx_)->mods.empty());
  EXPECT_FALSE(mod_uninstall(ctx_, entry("a", {}), error));
  EXPECT_EQ(error, "Mod not installed: " + mods_ + "/a");
  // With an empty id the helper leaves the folder empty too, so nothing names a mod to remove.
  EXPECT_FALSE(mod_uninstall(ctx_, entry("", {}), error));
  EXPECT_EQ(error, "Missing mod id");
  // Without a mods state the data root's "mods" folder is used.
  destroy_mods_state(ctx_);
  EXPECT_EQ(mod_install_dir(ctx_, entry("z", {}, "")), lumek_data_mods_path("").string() + "/z");
}

// The catalog lists a twice, as version 2 and 9, while the served manifest says 2. That the second
// call downloads nothing shows that the first entry counts.
TEST_F(ModServerClient, RequiredModsWithTheDisabledHost) {
  catalog(
      "{\"mods\": [{\"id\": \"a\", \"version\": \"2\", \"files\": [{\"path\": \"manifest.json\"}]},"
      " {\"id\": \"b\", \"files\": [{\"path\": \"manifest.json\"}]}, {\"id\": \"a\", \"version\": \"9\"}]}");
  server_.put("files/a/manifest.json", "{\"id\": \"a\", \"version\": \"2\"}");
  server_.put("files/b/manifest.json", "{\"id\": \"b\"}");
  std::string error;
  testing::internal::CaptureStdout();
  // The empty id is skipped and the repeated a is fetched once. The call fails only after both
  // downloads, at the step that applies the selection, so the files are there for the next call.
  EXPECT_FALSE(apply_required_mods(ctx_, server_.url(), {"a", "", "a", "b"}, error));
  EXPECT_EQ(error, "Failed to apply required mod selection");
  EXPECT_EQ(server_.take_requests(),
            (Strings{"/mods/catalog", "/mods/files/a/manifest.json", "/mods/files/b/manifest.json"}));
  // Present at the catalog's version: nothing is downloaded again.
  EXPECT_FALSE(apply_required_mods(ctx_, server_.url(), {"b", "a"}, error));
  EXPECT_EQ(server_.take_requests(), Strings{"/mods/catalog"});
  EXPECT_FALSE(apply_required_mods(ctx_, server_.url(), {"zzz"}, error));
  EXPECT_EQ(error, "Required mod missing from catalog: zzz");
  error = "stale";
  // A list with nothing but an empty id requires no mod, so it succeeds and clears the message
  // left from before.
  EXPECT_TRUE(apply_required_mods(ctx_, server_.url(), {""}, error));
  EXPECT_EQ(error, "");
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace lumek
