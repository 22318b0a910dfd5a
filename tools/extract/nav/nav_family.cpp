/*
 * Checks route-graph assets and writes each as a text file with a matching manifest form.
 * write_nav_family_on describes the walk to extract_walk_assets and gives it a callback that reads
 * one asset, has cook_world_nav_nodes_text check and format the nodes, and returns the file text,
 * path and form, or a refusal. The callback captures nothing and builds its result from its own
 * arguments, so calls for different assets share no state here. One bad record, link or spline
 * refuses the whole graph.
 */
#include "tools/extract/nav/nav_family.h"

#include <cstdio>
#include <unordered_map>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/world_text.h"

namespace {

constexpr uint64_t NODE_COUNT_OFFSET = 0x0B;
constexpr uint64_t NODE_TABLE_OFFSET = 0x0C;
constexpr uint64_t LINKS_OFFSET = 12;
constexpr uint64_t SPLINE_HEAD = 4;
constexpr uint64_t POINT_SIZE = 12;
// A segment adds three points, not four, because it starts at the point that ended the one before;
// only the first start point is counted apart.
constexpr uint64_t SEGMENT_SIZE = 3 * POINT_SIZE;

// Each number comes with a leading space, so the result goes straight after "(selectors". An asset
// in table words 1 and 4 gives " 1 4", and one in no word gives an empty string.
std::string selectors_text(const XbeImage& xbe, int32_t asset) {
  std::string text;
  for (int32_t s = 0; s < NAV_SELECTORS; ++s)
    if (xbe.read_u32(NAV_SELECTOR_TABLE_ADDRESS + 4 * static_cast<uint32_t>(s)) == static_cast<uint32_t>(asset))
      text += " " + std::to_string(s);
  return text;
}

}  // namespace

bool cook_world_nav_nodes_text(const std::vector<uint8_t>& bytes, std::string& text, int32_t& nodes,
                               std::string& reason) {
  text.clear();
  nodes = 0;
  // Twelve bytes are the least that hold both the magic and the node count, whose byte at 0x0B is
  // the twelfth.
  if (bytes.size() < 12 || asset_u32(bytes, 0) != ENPT_MAGIC) {
    reason = "no ENPT magic";
    return false;
  }
  const uint32_t n = asset_u8(bytes, NODE_COUNT_OFFSET);
  std::unordered_map<uint32_t, uint32_t> node_of;  // record offset to node number, the later winning
  // The map is filled before any node is written, since a link may point forward to a later node.
  // With table entries 0x40, 0x80, 0x40, a link to 0x40 becomes 2, though nodes 0 and 2 are both
  // written.
  for (uint32_t k = 0; k < n; ++k) node_of[asset_u32(bytes, NODE_TABLE_OFFSET + 4 * k)] = k;
  const uint64_t size = bytes.size();
  // Built apart from text, which is set only at the end, so a refusal halfway leaves the caller
  // with empty text and a count of 0.
  std::string out;
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t record = asset_u32(bytes, NODE_TABLE_OFFSET + 4 * k);
    const uint64_t links = asset_u8(bytes, record + 3);
    const uint64_t spline = asset_u32(bytes, record + 8);
    // Sums in 64 bits: a 32-bit offset or count can't wrap them past the check.
    if (record + LINKS_OFFSET + 4 * links > size || spline + SPLINE_HEAD > size) {
      reason = "node " + std::to_string(k) + " runs past the file";
      return false;
    }
    // The segment count can be read only now that the spline's first four bytes are known to lie
    // inside the asset.
    const uint64_t segments = asset_u32(bytes, spline);
    // Two segments need 4 + 12 + 2 * 36 = 88 bytes from the spline's offset, which hold 7 points.
    if (spline + SPLINE_HEAD + POINT_SIZE + SEGMENT_SIZE * segments > size) {
      reason = "node " + std::to_string(k) + "'s spline runs past the file";
      return false;
    }
    out += "\n  (node (index " + std::to_string(k) + ") (id " + std::to_string(asset_u8(bytes, record)) + " " +
           std::to_string(asset_u8(bytes, record + 1)) + ") (kind " + std::to_string(asset_u8(bytes, record + 2)) +
           ")\n    (links";
    for (uint64_t l = 0; l < links; ++l) {
      const auto it = node_of.find(asset_u32(bytes, record + LINKS_OFFSET + 4 * l));
      if (it == node_of.end()) {
        reason = "node " + std::to_string(k) + " links to no node";
        return false;
      }
      out += " " + std::to_string(it->second);
    }
    out += ")\n    (segments " + std::to_string(segments) + ")\n    (points";
    // The bound is inclusive for the closing point, so a spline of no segments still writes one
    // point.
    for (uint64_t p = 0; p <= 3 * segments; ++p) {
      const uint64_t at = spline + SPLINE_HEAD + POINT_SIZE * p;
      // Each line opens with a segment's start and goes on with its two control points; the last
      // end point stands alone. Two segments make lines of 3, 3 and 1 points.
      out += p % 3 == 0 ? "\n      " : "  ";
      world_put_float(out, asset_f32(bytes, at));
      out += ' ';
      world_put_float(out, asset_f32(bytes, at + 4));
      out += ' ';
      world_put_negated_z(out, asset_f32(bytes, at + 8));
    }
    out += "))";
  }
  // With no nodes the loops above do nothing, and the graph is refused here. The reason is cleared
  // so that no older text in the caller's string passes for one.
  if (n == 0) {
    reason.clear();
    return false;
  }
  text = std::move(out);
  nodes = static_cast<int32_t>(n);
  return true;
}

bool write_nav_family_on(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest, int32_t workers,
                         const std::function<void(int32_t)>& after_asset) {
  AssetWalk walk;
  walk.kind = ASSET_KIND_ROUTE_GRAPH;
  walk.family = "nav";
  walk.workers = workers;
  walk.after_asset = after_asset;
  const int32_t graphs = extract_walk_assets(source, output, manifest, walk, [](const ExtractSource& s, int32_t i) {
    AssetText out;
    const std::vector<uint8_t> bytes = import_read_asset(s, i);
    std::string nodes_text, reason;
    int32_t nodes = 0;
    // The refusal travels back in the result instead of being printed here, and names the asset
    // along with the reason.
    if (!cook_world_nav_nodes_text(bytes, nodes_text, nodes, reason)) {
      out.refused = true;
      out.refusal = "nav: asset " + std::to_string(i) + ": " + reason + "\n";
      return out;
    }
    const std::string source_text = import_asset_source(s, i);
    // Looked up once for both the file and the manifest form, so the two can't disagree.
    const std::string selectors = selectors_text(s.xbe, i);
    out.path = "nav/" + import_asset_dir_name(s, i) + ".sexp";
    out.text = ";; ENPT route graph " + std::to_string(i) + " (" + source_text + "), see tools/extract/nav.h\n" +
               ";; node: table index, the id bytes (+0, +1), kind (+2), links as node indices,\n"
               ";; the spline's segment count and its points (start, then control, control, end a\n"
               ";; segment), port frame\n"
               "(enpt (asset " +
               std::to_string(i) + ") (selectors" + selectors + ") (nodes " + std::to_string(nodes) + ")" + nodes_text +
               ")\n";
    out.form = "(nav-graph (asset " + std::to_string(i) + ") (source " + lsexp::sexp_quote_string(source_text) +
               ") (nodes " + std::to_string(nodes) + ") (selectors" + selectors + ") (file " +
               lsexp::sexp_quote_string(out.path) + "))";
    return out;
  });
  // A negative count is the walk's failure; 0 graphs is still a success and is reported as such.
  if (graphs < 0) return false;
  std::printf("nav: %d graphs\n", graphs);
  return true;
}

bool write_nav_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  return write_nav_family_on(source, output, manifest, cook_worker_count(0));
}
