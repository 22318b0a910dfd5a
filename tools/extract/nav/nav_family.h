// The nav family: every asset of kind 10 is an ENPT route graph, checked and
// written as nav/<name>.sexp with one nav-graph form in the manifest, with
// the stage selectors whose route graph it is.
//
// Asset layout (little-endian): 0x00 "ENPT", 0x0B N nodes (byte), 0x0C N
// u32 node record offsets. Node record: +0, +1 the id bytes, +2 kind, +3 L
// links, +8 u32 spline offset, +12 L u32 links (record offsets as the node
// table holds them). Spline: u32 segment count S, then 3·S + 1 points of
// three f32 (start, then two control points and the end of each segment).
//
// The assets are outside input: every record, link list and spline is
// checked against the asset's end, in 64 bits, before any text is kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

inline constexpr uint32_t ASSET_KIND_ROUTE_GRAPH = 10;
inline constexpr uint32_t ENPT_MAGIC = 0x54504E45;  // "ENPT"
// The route graph's asset by stage selector: 8 u32 words.
inline constexpr uint32_t NAV_SELECTOR_TABLE_ADDRESS = 0x20614C;
inline constexpr int32_t NAV_SELECTORS = 8;

// The family writer, on cook_worker_count(0) workers.
bool write_nav_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
// The same on a given number of workers (1: all on the caller's thread);
// after_asset, when set, is called after each graph taken (a test seam).
bool write_nav_family_on(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest, int32_t workers,
                         const std::function<void(int32_t)>& after_asset = {});

// The node forms of a graph and its node count, or false with the reason
// ("no ENPT magic", "node N runs past the file", "node N's spline runs past
// the file", "node N links to no node"; empty for a graph of no nodes).
bool cook_world_nav_nodes_text(const std::vector<uint8_t>& bytes, std::string& text, int32_t& nodes,
                               std::string& reason);
