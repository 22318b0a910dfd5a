// The skeletons family: tables/vt_graphs.sexp, every node of the leg, arm A
// and arm B articulation graphs, read from the executable by address, each
// once with its children, depth first in pre-order. fighter_assets.sexp
// names each class's root in the same "0x%x" text.
//
// Roots (32-bit node addresses, 0 none): leg 0x2415D0 (21), arm A 0x2416B0
// (34), arm B 0x241628 (34). A node is 56 bytes: +0 type, +4 flags, +8
// track, +12 translate and +24 rotate (3 floats each), +36 the children
// list's address (0 none), +40 matrix, +44 spheres, +48 remap, +52 f34. A
// children list holds at most 64 words: 0 ends it, 0xFFFFFFFF marks a weapon
// mount, any other word is a child node. Values are written as stored.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "tools/extract/driver/extract_driver.h"

class XbeImage;

// Prints "skeletons: N nodes"; false after "skeletons: can't write PATH".
bool write_skeletons_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);

// Appends the node at address and then its children's subtrees, skipping
// addresses already in `written`. Walks an explicit stack, so a deep or
// cyclic graph costs no recursion.
void write_graph_node(const XbeImage& xbe, uint32_t address, std::set<uint32_t>& written, std::string& text);
