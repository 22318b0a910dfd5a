// The walk of the asset-by-asset families (collision grids, route graphs):
// every asset of one kind in table order, with the run's progress, its stop
// flag and the output's asset selection; each asset read and formatted on a
// worker, its file, manifest form or refusal taken on the walking thread in
// asset order, so the files, forms and lines match a one-thread run byte for
// byte.
//
// Threads: the formatter runs on up to `workers` threads at once and must
// only read the source; everything else (files, manifest, standard error)
// happens on the caller's thread. At most twice `workers` assets are in
// flight, so memory stays bounded by the largest few assets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

// What one asset came to.
struct AssetText {
  bool refused = false;
  std::string refusal;  // refused: the whole line for standard error
  std::string path;     // relative to the output root, "collision/0001_arc.sexp"
  std::string text;     // the file's whole text
  std::string form;     // its manifest form
};

// Reads and formats one asset; called on worker threads.
using AssetFormatter = std::function<AssetText(const ExtractSource& source, int32_t asset)>;

struct AssetWalk {
  uint32_t kind = 0;        // the asset table's kind to take
  const char* family = "";  // prefix of the "can't write" line
  int32_t workers = 1;      // 1: everything on the caller's thread
  // Test seam: called on the walking thread after each taken asset.
  std::function<void(int32_t asset)> after_asset;
};

// Walks the table: each asset of the kind adds 1 to the asked count, is
// passed over once the stop flag is set or when the selection lacks it, and
// is otherwise formatted; a refusal is printed and skipped, a text written
// to root/path (its folder made first) and its form appended. Gives the
// number of files written, or -1 after printing "<family>: can't write
// <path>" for the first file that failed; no later asset is taken then.
int32_t extract_walk_assets(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest,
                            const AssetWalk& walk, const AssetFormatter& format);

// Whether the output's selection takes the asset (an empty one takes all).
bool extract_asset_selected(const ExtractOutput& output, int32_t asset);

// Little-endian reads of an asset's bytes; a value lying (partly) past the
// end reads as 0.
uint32_t asset_u32(const std::vector<uint8_t>& bytes, uint64_t offset);
uint8_t asset_u8(const std::vector<uint8_t>& bytes, uint64_t offset);
float asset_f32(const std::vector<uint8_t>& bytes, uint64_t offset);

// Writes text to root + "/" + path in binary mode, after making the file's
// folder with its parents (an error there shows as the failed open). False
// when the stream failed at the open or the write.
bool extract_write_text_file(const std::string& root, const std::string& path, const std::string& text);
