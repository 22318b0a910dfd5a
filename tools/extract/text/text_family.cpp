#include "tools/extract/text/text_family.h"

#include <cstdio>
#include <filesystem>

#include "src/cook/pack_cook.h"
#include "tools/extract/source/extract_source.h"
#include "tools/extract/text/font_files.h"
#include "tools/extract/text/text_lines.h"
#include "tools/extract/text/xbe_strings.h"

namespace {

bool write_strings(const ExtractSource& source, const std::string& folder, const FontGlyphTable& font, int32_t threads,
                   FamilyManifest& manifest, int32_t& table_count, int32_t& loose_count) {
  std::vector<XbeTextString> strings;
  std::string error;
  if (!extract_xbe_strings(source.xbe, font, strings, error, threads)) {
    std::fprintf(stderr, "text: %s\n", error.c_str());
    return false;
  }
  const std::string tables = cook_text_tables_file(strings, table_count);
  const std::string loose = cook_text_strings_file(strings, loose_count);
  if (!cook_text_write_file(folder + "/tables.sexp", tables) ||
      !cook_text_write_file(folder + "/strings.sexp", loose)) {
    std::fprintf(stderr, "text: can't write the strings\n");
    return false;
  }
  manifest.forms.push_back("(text-strings (file \"text/tables.sexp\") (strings " + std::to_string(table_count) + "))");
  manifest.forms.push_back("(text-strings (file \"text/strings.sexp\") (strings " + std::to_string(loose_count) + "))");
  return true;
}

}  // namespace

bool write_text_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  const std::string folder = output.root + "/text";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const int32_t threads = cook_worker_count(0);
  FontGlyphTable font;
  std::string error;
  if (!read_font_glyph_order(source.xbe, font, error)) {
    std::fprintf(stderr, "text: %s\n", error.c_str());
    return false;
  }
  if (!cook_text_write_font(source, folder, font, manifest)) return false;
  std::vector<EventScript> scripts;
  if (!cook_find_event_scripts(source.xbe, scripts, error)) {
    std::fprintf(stderr, "text: %s\n", error.c_str());
    return false;
  }
  const EventTextFiles lines = cook_text_event_lines(source.xbe, font, scripts);
  if (!cook_text_write_event_lines(folder, lines, manifest)) return false;
  int32_t table_count = 0, loose_count = 0;
  if (!write_strings(source, folder, font, threads, manifest, table_count, loose_count)) return false;
  std::printf(
      "text: %zu glyphs (%d named by font_unicode_order, %zu disagree with CP932), %zu scripts, %d lines, %d table "
      "strings, %d loose strings\n",
      font.glyphs.size(), font.named, font.disagreeing.size(), scripts.size(), lines.total, table_count, loose_count);
  return true;
}
