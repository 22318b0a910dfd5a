/*
 * Turns stored builds into text files and back. Saving goes from vs_write_save through
 * vs_save_text to a file replacement; listing walks the folder, feeds each file's bytes to
 * vs_read_save_text and sorts the results. The reader and the writer share no table of the format,
 * so a field added to one has to be added by hand to the other. Reading stops at the first broken
 * rule, and a listing shows that only through the ok flag, since the error texts are dropped.
 */
#include "src/versus/vs_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "platform/fs.h"

namespace {

using lsexp::SexpRef;

// Keeps the low bits of v that fit T and drops the rest, without a range check: 70000 becomes 4464
// in an int16_t (70000 - 65536), and 200 becomes -56 in an int8_t.
template <class T>
T narrow(int64_t v) {
  return static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint64_t>(v)));
}

// One number atom into out (strings, lists and missing values fail); the
// reader's message is of no use to anyone here.
bool read_value(SexpRef node, int64_t& out) {
  std::string unused;
  return lsexp::sexp_read_number(unused, node, out);
}

bool read_first(SexpRef form, const char* word, int64_t& out) {
  SexpRef field = lsexp::sexp_find(form, word);
  return lsexp::sexp_is_valid(field) && read_value(lsexp::sexp_arg(field, 0), out);
}

bool read_glyphs(SexpRef form, const char* word, int16_t* glyphs, uint32_t count) {
  std::string unused;
  return lsexp::sexp_read_i16_list(unused, form, word, glyphs, count, -1, false);
}

// id and tune, the first two values of the list; further values are ignored.
bool read_pair(SexpRef first, BuildPart& part) {
  // Both numbers are read into locals first, so a pair with a bad second value leaves part as it
  // was.
  int64_t id = 0;
  int64_t tune = 0;
  if (!read_value(first, id) || !read_value(lsexp::sexp_next(first), tune)) return false;
  part.id = narrow<int16_t>(id);
  part.tune = narrow<int8_t>(tune);
  return true;
}

bool vs_read_part_pair(SexpRef form, const char* word, BuildPart& part) {
  SexpRef field = lsexp::sexp_find(form, word);
  return lsexp::sexp_is_valid(field) && read_pair(lsexp::sexp_arg(field, 0), part);
}

// Absent keeps the defaults; present needs all eleven, pad buttons 0..7.
bool vs_read_buttons(SexpRef form, int32_t (&buttons)[kVsButtons]) {
  SexpRef field = lsexp::sexp_find(form, "buttons");
  if (!lsexp::sexp_is_valid(field)) return true;
  // The child count includes the word itself, so the full list has twelve children.
  if (lsexp::sexp_child_count(field) != kVsButtons + 1) return false;
  // Filled first and copied at the end, so a bad eleventh value can't leave buttons half replaced.
  int32_t read[kVsButtons];
  SexpRef value = lsexp::sexp_arg(field, 0);
  for (int i = 0; i < kVsButtons; ++i, value = lsexp::sexp_next(value)) {
    int64_t v = 0;
    if (!read_value(value, v)) return false;
    read[i] = narrow<int32_t>(v);
    if (i >= 3 && (read[i] < 0 || read[i] > 7)) return false;
  }
  std::copy(read, read + kVsButtons, buttons);
  return true;
}

bool read_weapons(SexpRef weapons, VsSave& save) {
  // Slot order is part of the file format: vs_save_text writes the four pairs in this same order,
  // and nothing in the file names them.
  BuildPart* slots[4] = {&save.build.arm_a, &save.build.arm_b, &save.build.back_a, &save.build.back_b};
  SexpRef entry = lsexp::sexp_arg(weapons, 0);
  for (BuildPart* slot : slots) {
    // A weapon entry is a bare pair with no leading word, so its id is child 0, where the named
    // pairs start at argument 0. Slots before a bad entry are already overwritten.
    if (!lsexp::sexp_is_list(entry) || !read_pair(lsexp::sexp_child(entry, 0), *slot)) return false;
    entry = lsexp::sexp_next(entry);
  }
  return true;
}

// Takes an int64_t so that the 8-bit tune is written as digits; appended directly, 65 would come
// out as the character A.
void put_number(std::string& out, int64_t v) {
  out += ' ';
  out += std::to_string(v);
}

void vs_write_glyph_list(std::string& out, const char* word, const int16_t* glyphs, int count) {
  out += " (";
  out += word;
  // Stops at the first -1 or after count codes, so an empty name gives just the word, as in
  // (pilot), and a name that fills the array needs no -1.
  for (int i = 0; i < count && glyphs[i] != -1; ++i) put_number(out, glyphs[i]);
  out += ')';
}

void vs_write_part_pair(std::string& out, const char* word, const BuildPart& part) {
  out += " (";
  out += word;
  put_number(out, part.id);
  put_number(out, part.tune);
  out += ')';
}

bool read_bytes(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool listed_before(const VsSave& a, const VsSave& b) {
  if (a.written != b.written) return a.written < b.written;
  return a.name < b.name;  // char_traits<char> compares as unsigned bytes
}

}  // namespace

std::string vs_save_path(const std::string& folder, const std::string& name) {
  return folder + "/vs/" + name + ".sexp";
}

bool vs_read_save_text(const std::string& text, VsSave& save) {
  lsexp::SexpDocument doc = lsexp::sexp_parse(text);
  if (!doc.ok || lsexp::sexp_doc_size(doc) != 1) return false;
  SexpRef form = lsexp::sexp_doc_form(doc, 0);
  if (!lsexp::sexp_is_list(form) || !lsexp::sexp_atom_is(lsexp::sexp_head(form), "vs-save")) return false;
  int64_t v = 0;
  if (!read_first(form, "version", v) || v != 1) return false;
  // Read before the names and parts, so a file that breaks a later rule still sorts by its own
  // time.
  if (!read_first(form, "written", save.written)) return false;
  if (!read_glyphs(form, "mech", save.mech, kVsMechGlyphs)) return false;
  if (!read_glyphs(form, "chip-name", save.chip_name, kVsChipGlyphs)) return false;
  if (!read_glyphs(form, "pilot", save.pilot, kVsPilotGlyphs)) return false;
  save.build.unused_00 = 0;
  if (!vs_read_part_pair(form, "body", save.build.body) || !vs_read_part_pair(form, "leg", save.build.leg) ||
      !vs_read_part_pair(form, "chip", save.build.chip))
    return false;
  if (!read_first(form, "color", v)) return false;
  save.build.color = narrow<int16_t>(v);
  if (!read_first(form, "sticker", v)) return false;
  save.build.sticker = narrow<int16_t>(v);
  std::string unused;
  if (!lsexp::sexp_read_i16_list(unused, form, "option", save.build.option, 10, 0, true)) return false;
  SexpRef weapons = lsexp::sexp_find(form, "weapons");
  // Five children are the word and the four pairs; checking here lets read_weapons step through
  // four entries without counting.
  if (!lsexp::sexp_is_valid(weapons) || lsexp::sexp_child_count(weapons) != 5) return false;
  if (!vs_read_buttons(form, save.buttons)) return false;
  return read_weapons(weapons, save);
}

std::string vs_save_text(const VsSave& save) {
  std::string out = "(vs-save (version 1) (written ";
  out += std::to_string(save.written);
  out += ")\n ";
  vs_write_glyph_list(out, "mech", save.mech, kVsMechGlyphs);
  vs_write_glyph_list(out, "chip-name", save.chip_name, kVsChipGlyphs);
  vs_write_glyph_list(out, "pilot", save.pilot, kVsPilotGlyphs);
  out += "\n ";
  vs_write_part_pair(out, "body", save.build.body);
  vs_write_part_pair(out, "leg", save.build.leg);
  vs_write_part_pair(out, "chip", save.build.chip);
  out += " (weapons";
  for (const BuildPart* p : {&save.build.arm_a, &save.build.arm_b, &save.build.back_a, &save.build.back_b}) {
    out += " (";
    out += std::to_string(p->id);
    put_number(out, p->tune);
    out += ')';
  }
  out += ")\n (color " + std::to_string(save.build.color) + ") (sticker " + std::to_string(save.build.sticker) +
         ") (option";
  for (int16_t o : save.build.option) put_number(out, o);
  out += ")\n (buttons";
  for (int32_t b : save.buttons) put_number(out, b);
  out += "))\n";
  return out;
}

void vs_list_saves(std::vector<VsSave>& out, const SaveStore& store) {
  namespace fs = std::filesystem;
  out.clear();
  const fs::path folder = fs::path(store.folder) / "vs";
  std::error_code ec;
  // The error_code overloads report a failure instead of throwing, so a missing folder ends here
  // with out empty.
  if (!fs::is_directory(folder, ec)) return;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    // A separate code, so that one entry whose type can't be read is skipped without ending the
    // loop through ec.
    std::error_code type_ec;
    if (!fs::is_regular_file(path, type_ec) || path.extension().native() != ".sexp") continue;
    // Added before the file is read, so an unreadable file is listed with ok still false.
    VsSave& save = out.emplace_back();
    save.name = path.stem().native();
    std::string text;
    if (read_bytes(path, text)) save.ok = vs_read_save_text(text, save);
  }
  std::stable_sort(out.begin(), out.end(), listed_before);
}

bool vs_write_save(const SaveStore& store, const VsSave& save, std::string& error) {
  platform_create_directory(store.folder + "/vs");  // a failure shows as the write's
  const std::string path = vs_save_path(store.folder, save.name);
  const std::string text = vs_save_text(save);
  const PlatformBytes piece{text.data(), text.size()};
  std::string why;
  if (platform_replace_file(path, &piece, 1, why)) return true;
  error = "can't write " + path;
  return false;
}

bool vs_delete_save(const SaveStore& store, const std::string& name) {
  const std::string path = vs_save_path(store.folder, name);
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as there.
  const std::filesystem::file_status st = std::filesystem::symlink_status(path, ec);
  // platform_remove_path also takes an empty folder, which is no build.
  if (ec || !std::filesystem::exists(st) || std::filesystem::is_directory(st)) return false;
  return platform_remove_path(path);
}
