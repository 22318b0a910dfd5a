// The textures family: every texture-set asset (kind 3) of the asset table
// to textures/<NNNN_name>/NN.png, one "(texture-set ...)" form per set.
//
// Sets are decoded and saved on worker threads, but the forms, the log lines
// and the summary come out in asset order, as one thread would write them.
// The setup worker's thread walks the table: it counts `asked`, reads `stop`
// and `only_assets` row by row, and hands each set to a worker; it alone
// touches the manifest and the standard streams.
#pragma once

#include <cstdint>

struct ExtractSource;
struct ExtractOutput;
struct FamilyManifest;

// The family writer, on cook_worker_count(0) workers. A set that can't be
// read or decoded is logged ("textures: asset %d: %s") and skipped; false
// only when a picture can't be written ("textures: can't write %s/%s"),
// without the summary line.
bool write_textures_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
// The same on the given number of workers (1: all on the calling thread).
bool write_textures_family_on(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest,
                              int32_t workers);
