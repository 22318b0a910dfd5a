// The world families that read the console executable's tables by address
// and compose their files' text themselves: stages (stage_scene.sexp and
// stage_lighting.sexp), stage props (stage_props.sexp and rand_table.sexp),
// effects (effects.sexp) and scenes (the scene cameras, camera rails, barks,
// trophies and ending shots, written through a TableWriter of its own).
//
// A stage selector is stage * 2 + night, 0 to 7; every per-stage table has
// one entry per selector, in selector order. Reads never fail (an address
// outside the executable reads as 0), so the only failure is a file that
// can't be written: "<family>: can't write <path>" on standard error and
// false. Each file is composed whole in memory and written in one piece,
// straight under its final name. Setup worker thread only.
#pragma once

#include <cstdint>
#include <string>

#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

struct TableWriter;

// ---- the family writers ----

bool write_stages_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
bool write_stage_props_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
bool write_effects_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);
bool write_scenes_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest);

// ---- stages ----

// The whole text of tables/stage_scene.sexp and tables/stage_lighting.sexp.
std::string cook_world_stage_scene_text(const XbeImage& xbe);
std::string write_stage_lighting(const XbeImage& xbe);
// "x y -z" of three floats at address, "%.9g" each (a zero z prints "-0").
std::string cook_world_vec3_text(const XbeImage& xbe, uint32_t address);
// count s32 values in decimal, single spaces; empty for count <= 0.
std::string cook_world_int_list_text(const XbeImage& xbe, uint32_t address, int32_t count);

// ---- stage props ----

// The prop texts: the same int list; "x y -z" with a zero z printed "0".
std::string cook_world_props_int_list_text(const XbeImage& xbe, uint32_t address, int32_t n);
std::string cook_world_props_vec3_text(const XbeImage& xbe, uint32_t address);
// Writes contents to root/path (tables/ made first); "stage-props: can't
// write <path>" and false when the stream failed.
bool cook_world_props_write_file(const std::string& root, const std::string& path, const std::string& contents);
// The texts of tables/stage_props.sexp (with its number of routes) and of
// tables/rand_table.sexp.
std::string cook_world_stage_props_text(const XbeImage& xbe, size_t& routes);
std::string cook_world_rand_table_text(const XbeImage& xbe);

// ---- effects ----

// The text of tables/effects.sexp and its number of particle records.
std::string cook_world_effects_text(const XbeImage& xbe, size_t& particles);

// ---- scenes ----

// The read position in a record's two curve streams: 16-bit headers and key
// times in the key stream, f32 values in the value stream.
struct SceneCurveCursor {
  const XbeImage* xbe = nullptr;
  uint32_t key_address = 0;  // 0: the record has no curves
  uint32_t value_address = 0;
};

// Writes one table file whose whole body is one prepared text.
bool cook_table_write_text_file(TableWriter& writer, const std::string& name, const std::string& decomp,
                                uint32_t xbe_address, int32_t row_count, const std::string& body);
// "(none)" or "(curve KIND (times ...) (values ...))", each value times
// scale with a zero written 0; moves the cursor past the curve.
std::string cook_scene_curve_text(SceneCurveCursor& cursor, float scale);
// "\n    (NAME" and three curves of the scales x, y, z, each on its line.
std::string cook_scene_track_text(SceneCurveCursor& cursor, const std::string& name, float sx, float sy, float sz);
// The bodies of the five scene files; each gives its row count.
std::string cook_scene_cameras_text(const XbeImage& xbe, int32_t& rows);
std::string cook_scene_rails_text(const XbeImage& xbe);
std::string cook_scene_barks_text(const XbeImage& xbe);
std::string cook_scene_trophies_text(const XbeImage& xbe, int32_t& pairs);
std::string cook_scene_ending_text(const XbeImage& xbe);
