// The collision family: every asset of kind 1 is a stage collision grid of
// 32 x 4 x 32 cells, checked and written as collision/<name>.sexp with one
// collision-grid form in the manifest; the pack cook packs each grid.
//
// Asset layout (little-endian; s32, u32, f32): 0x0000 three u32 cell counts
// (32, 4, 32), 0x000C cell size (3 f32), 0x0018 T triangles, 0x001C R
// references, 0x0020 4096 s32 cells [x][y][z] (first reference, -1 none),
// 0x4028 FT floor triangles, 0x402C FR floor references, 0x4030 1024 s32
// floor cells [x][z], 0x5038 centre (3 f32, the grid's own frame); from
// 0x5044 T triangles of 52 bytes, R s32 references, FT floor triangles, FR
// floor references. A triangle is v0, v1, v2, the normal (3 f32 each) and
// the s32 surface type.
//
// The assets are outside input: a grid is refused before any text is built
// unless its head is whole, its dimensions are 32 x 4 x 32 and its size is
// exactly the head plus its four arrays, summed without wrapping.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

inline constexpr uint32_t ASSET_KIND_COLLISION = 1;
inline constexpr uint32_t COLLISION_HEAD_SIZE = 0x5044;
// collision_surface_bits: 11 u32 words by surface type % 1000.
inline constexpr uint32_t COLLISION_SURFACE_BITS_ADDRESS = 0x2056F8;
inline constexpr int32_t COLLISION_SURFACE_WORDS = 11;

// The family writer, on cook_worker_count(0) workers.
bool write_collision_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
// The same on a given number of workers (1: all on the caller's thread);
// after_asset, when set, is called after each grid taken (a test seam).
bool write_collision_family_on(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest,
                               int32_t workers, const std::function<void(int32_t)>& after_asset = {});

// The grid's whole file text, or false with the refusal's reason ("isn't a
// 32x4x32 grid", "doesn't close at its size"). source_text is the asset's
// source as manifests name it.
bool cook_world_collision_text(const XbeImage& xbe, const std::vector<uint8_t>& bytes, int32_t asset,
                               const std::string& source_text, std::string& text, std::string& reason);

// "\n    (" twelve floats, z negated, and the type ")" per 52-byte record.
std::string cook_world_triangle_list(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t count);
// The s32 values, 32 a line, each line "\n    ".
std::string cook_world_int_list(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t count);
