// Reads manifest.sexp and ui/images.sexp into the catalogue the plan is
// built from. Only what the plan needs is read; content never fails a load.
#include <cstdlib>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/plan/plan_readers.h"
#include "src/cook/plan/sexp_text.h"

using namespace lsexp;
using cookplan::for_each_child;
using cookplan::is_list_headed;

// An invalid node gives -1, but text without leading digits gives 0, and reading stops at the
// first non-digit: "12px" gives 12.
int32_t catalog_node_int(SexpRef node) {
  if (!sexp_is_valid(node)) return -1;
  std::string t = cookplan::node_string(node);
  // atoi without its undefined overflow: digits beyond 32 bits saturate.
  const char* p = t.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // The cap is one above INT32_MAX so that a negative number can still reach INT32_MIN.
    // "3000000000" is held at 2147483648 and cut to 2147483647 below, while "-3000000000" ends at
    // -2147483648. Capping at every digit also keeps the 64-bit product from overflowing.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// Reduces a source path to a plain lowercase name: "Dir/AB-1.x.bin+c/d.bin" becomes "ab_1". The
// "+" must be cut first, or the last slash would be found in the part after it and give "d". The
// first dot ends the name, so double extensions go too. Other bytes become one underscore each, so
// a multi-byte character gives several.
std::string catalog_source_stem(std::string_view s) {
  size_t plus = s.find('+');
  if (plus != std::string_view::npos) s = s.substr(0, plus);
  size_t slash = s.rfind('/');
  if (slash != std::string_view::npos) s = s.substr(slash + 1);
  size_t dot = s.find('.');
  if (dot != std::string_view::npos) s = s.substr(0, dot);
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      out += static_cast<char>(c);
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += '_';
    }
  }
  return out;
}

namespace {

std::string find_text(SexpRef form, std::string_view key) {
  return sexp_find_string(form, key).value_or(std::string());
}

CatalogAsset read_asset(SexpRef form, const std::string& kind, const std::string& file) {
  CatalogAsset a;
  a.kind = kind;
  a.id = sexp_find_int(form, "asset").value_or(-1);
  // A texture set is a folder, so its path comes from "dir"; the texture paths below are built on
  // it and need it set first.
  a.file = kind == "texture-set" ? find_text(form, "dir") : file;
  if (std::optional<std::string> src = sexp_find_string(form, "source")) a.source_stem = catalog_source_stem(*src);
  SexpRef slots = sexp_find(form, "slots");
  // The head counts as a child, so 3 means two values; a shorter list leaves both slots at their
  // defaults.
  if (sexp_is_list(slots) && sexp_child_count(slots) >= 3) {
    a.slot_a = catalog_node_int(sexp_child(slots, 1));
    a.slot_b = catalog_node_int(sexp_child(slots, 2));
  }
  a.texture_set = sexp_find_int(form, "texture-set").value_or(-1);
  if (kind == "texture-set") {
    for_each_child(form, [&](SexpRef c) {
      if (!is_list_headed(c, "texture")) return;
      PlanTexture t;
      // Folder, "/" and file name together form the key by which the plan's textures are sorted,
      // so this shape must stay as it is.
      t.file = a.file + "/" + find_text(c, "file");
      SexpRef fmt = sexp_find(c, "format");
      if (sexp_is_valid(fmt)) t.format = cookplan::node_string(sexp_child(fmt, 1));
      SexpRef size = sexp_find(c, "size");
      if (sexp_is_valid(size)) {
        // Each side is tested on its own: (size 64) gives width 64 and height -1, where -1 stands
        // for unknown.
        t.width = sexp_child_count(size) > 1 ? catalog_node_int(sexp_child(size, 1)) : -1;
        t.height = sexp_child_count(size) > 2 ? catalog_node_int(sexp_child(size, 2)) : -1;
      }
      a.textures.push_back(std::move(t));
    });
  }
  return a;
}

}  // namespace

// Sorts the manifest's forms by their head into the catalogue's lists, in file order, adding to
// what is already there. Heads it does not know are ignored.
bool catalog_load_manifest(const CookSettings& settings, ManifestCatalog& catalog, std::string& error) {
  SexpDocument doc;
  std::string message;
  if (!sexp_load_file(settings.data_dir + "/manifest.sexp", doc, message)) {
    error = message + ": run kg_extract first (docs/assets.md)";
    return false;
  }
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    // A form that is not a list gets an empty kind, which matches no branch below.
    std::string kind = sexp_is_list(form) ? cookplan::node_string(sexp_head(form)) : std::string();
    std::string file = find_text(form, "file");
    if (kind == "table") {
      catalog.tables.push_back(file);
    } else if (kind == "scripts" || kind == "text-lines" || kind == "text-strings") {
      catalog.text_files.push_back(file);
    } else if (kind == "ui-layouts") {
      catalog.ui_layouts.push_back(file);
    } else if (kind == "ui-timeline") {
      catalog.ui_timelines.push_back(file);
    } else if (kind == "model-set" || kind == "motion-set" || kind == "texture-set" || kind == "collision-grid") {
      CatalogAsset a = read_asset(form, kind, file);
      // An asset without an id or a path is dropped here, since -1 means no asset in the plan.
      if (a.id >= 0 && !a.file.empty()) catalog.assets.push_back(std::move(a));
    } else if (kind == "nav-graph") {
      CatalogNavGraph g;
      g.file = file;
      SexpRef sel = sexp_find(form, "selectors");
      uint32_t n = sexp_child_count(sel);
      // Starts at 1 to step over the list's head.
      for (uint32_t k = 1; k < n; ++k) g.selectors.push_back(catalog_node_int(sexp_child(sel, k)));
      catalog.nav_graphs.push_back(std::move(g));
    } else if (kind == "font") {
      // There is room for one font, so the last font form wins.
      catalog.font_file = file;
      catalog.font_map = find_text(form, "map");
    }
  }
  return true;
}

// Keeps both kinds of image form in file order and tells them apart by the standard flag; an entry
// without a file name is left out.
bool catalog_load_ui_images(const CookSettings& settings, std::vector<UiImageEntry>& images, std::string& error) {
  SexpDocument doc;
  std::string message;
  if (!sexp_load_file(settings.data_dir + "/ui/images.sexp", doc, message)) {
    error = message;
    return false;
  }
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) {
    SexpRef form = sexp_doc_form(doc, i);
    bool standard = is_list_headed(form, "standard-image");
    if (!standard && !is_list_headed(form, "image")) continue;
    UiImageEntry e;
    e.file = find_text(form, "file");
    e.standard = standard;
    SexpRef screens = sexp_find(form, "screens");
    uint32_t n = sexp_child_count(screens);
    for (uint32_t k = 1; k < n; ++k) e.screens.push_back(cookplan::node_string(sexp_child(screens, k)));
    if (!e.file.empty()) images.push_back(std::move(e));
  }
  return true;
}
