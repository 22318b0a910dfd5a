/*
 * Turns the graph nodes reachable from three root tables in the executable into one text and
 * writes it as a single table file. The entry point feeds each root to an explicit-stack walk,
 * which formats a node, gets its child addresses back and stacks them. One set of written
 * addresses is shared by all the roots, so a subtree reached from two roots appears once, where it
 * was first met. The manifest form is added after the file has been written and closed without
 * error.
 */
#include "tools/extract/skeletons/skeletons_family.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/fighters/model_text.h"
#include "tools/extract/source/extract_source.h"

namespace {

constexpr const char* FILE_PATH = "tables/vt_graphs.sexp";

struct RootTable {
  uint32_t address;
  uint32_t count;
};
// The order here is the order of the output. The tables adjoin in memory: arm B's 34 words from
// 0x241628 end at 0x2416B0, where arm A starts, so a larger count would read another table's
// roots.
constexpr RootTable ROOTS[] = {{0x2415D0, 21}, {0x2416B0, 34}, {0x241628, 34}};  // leg, arm A, arm B

constexpr uint32_t MAX_CHILDREN = 64;
constexpr uint32_t WEAPON_MOUNT = 0xFFFFFFFF;
constexpr uint32_t END_OF_CHILDREN = 0;

void append_floats(const XbeImage& xbe, uint32_t address, std::string& text) {
  for (uint32_t k = 0; k < 3; ++k) {
    if (k > 0) text += ' ';
    cook_model_append_float(text, xbe.read_f32(address + 4 * k));
  }
}

// The key also carries the punctuation before the value, often the closing parenthesis of the
// field before, so reordering calls can unbalance the form.
void append_field(const char* key, int32_t v, std::string& text) {
  text += key;
  cook_model_append_int(text, v);
}

// Appends one node's form; gives its children in list order.
std::vector<uint32_t> append_node(const XbeImage& xbe, uint32_t a, std::string& text) {
  text += "(node ";
  cook_model_append_hex(text, a);
  append_field(" (type ", xbe.read_s32(a), text);
  text += ") (flags ";
  cook_model_append_hex(text, xbe.read_u32(a + 4));
  append_field(") (track ", xbe.read_s32(a + 8), text);
  text += ")\n  (translate ";
  append_floats(xbe, a + 12, text);
  text += ") (rotate ";
  append_floats(xbe, a + 24, text);
  append_field(")\n  (matrix ", xbe.read_s32(a + 40), text);
  append_field(") (spheres ", xbe.read_s32(a + 44), text);
  append_field(") (remap ", xbe.read_s32(a + 48), text);
  append_field(") (f34 ", xbe.read_s32(a + 52), text);
  text += ")\n  (children";
  std::vector<uint32_t> children;
  const uint32_t list = xbe.read_u32(a + 36);
  // The limit counts weapon marks as well as nodes, and ends the loop on a list that has no 0
  // word.
  for (uint32_t i = 0; list != 0 && i < MAX_CHILDREN; ++i) {
    const uint32_t w = xbe.read_u32(list + 4 * i);
    if (w == END_OF_CHILDREN) break;
    if (w == WEAPON_MOUNT) {
      text += " weapon";
      continue;
    }
    text += ' ';
    cook_model_append_hex(text, w);
    children.push_back(w);
  }
  text += "))\n";
  return children;
}

}  // namespace

// A node is marked when popped, not when pushed, so an address may wait on the stack twice. If A
// lists B and C, and B lists C, then C is written after B and its second copy is dropped.
void write_graph_node(const XbeImage& xbe, uint32_t address, std::set<uint32_t>& written, std::string& text) {
  // Children pushed in reverse come off in list order: the recursive walk's
  // pre-order, a node reached again skipped when its turn comes.
  std::vector<uint32_t> pending{address};
  while (!pending.empty()) {
    const uint32_t a = pending.back();
    pending.pop_back();
    // The test for 0 comes first, so an empty root never enters the set and the set's size stays
    // the node count.
    if (a == 0 || !written.insert(a).second) continue;
    const std::vector<uint32_t> children = append_node(xbe, a, text);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

bool write_skeletons_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  std::string text =
      ";; vt_graphs: VT articulation graph nodes (vt_pose_walk 0xAA419), port frame; see\n"
      ";; tools/extract/skeletons. Roots by class are in fighter_assets.sexp.\n";
  std::set<uint32_t> written;
  for (const RootTable& r : ROOTS)
    for (uint32_t i = 0; i < r.count; ++i)
      write_graph_node(source.xbe, source.xbe.read_u32(r.address + 4 * i), written, text);
  std::error_code ec;
  std::filesystem::create_directories(output.root + "/tables", ec);  // a failure shows as the failed open
  std::ofstream out(output.root + "/" + FILE_PATH, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffered text, so a late write error shows in the check below.
  out.close();
  if (out.fail() || out.bad()) {
    std::fprintf(stderr, "skeletons: can't write %s\n", FILE_PATH);
    return false;
  }
  manifest.forms.push_back("(table (name vt-graphs) (file " + lsexp::sexp_quote_string(FILE_PATH) +
                           ") (xbe D_002415D0 0x2415d0 D_002416B0 0x2416b0 D_00241628 0x241628))");
  std::printf("skeletons: %zu nodes\n", written.size());
  return true;
}
