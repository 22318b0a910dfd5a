// Machine model assembly: one build row of the fighter table (body, legs, four
// weapons, colour, sticker, name) into a drawable MachineModel, in four steps
// that the garage's model stand also calls one by one:
//   1. scene_assemble_machine_model looks the row's parts up and opens the
//      part packs, noting in MachineSources what to read from which pack;
//   2. scene_load_machine_data reads the model sets, motion sets and the
//      paint and sticker textures from those open packs (it opens none, so
//      it may run on a background task that owns the model and sources);
//   3. scene_upload_machine_textures uploads meshes and textures (main
//      thread);
//   4. scene_release_machine_model closes the packs and empties the sources.
// scene_load_machine_model runs the four in a row. Meshes and textures
// belong to the renderer's upload group current at step 3.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/battle/texture_sets.h"
#include "src/packs/pack_records.h"

struct PackFile;
struct PackLibrary;
struct Renderer;

// Machine parts in the order of their slots.
enum : int {
  kMachineBody = 0,
  kMachineLegs = 1,
  kMachineArmA = 2,
  kMachineArmB = 3,
  kMachineBackA = 4,
  kMachineBackB = 5,
  kMachinePartCount = 6,
};

// MachineSources ids past the six part model sets.
enum : int {
  kSourceLegMotions = 6,
  kSourceBodyMotions = 7,
  kSourceArmAMotions = 8,
  kSourceArmBMotions = 9,
  kSourceSticker = 10,
  kSourceCount = 11,
};

struct TextureData {
  const PackFile* pack = nullptr;
  std::string name;  // a manifest path + "/00.png"
  uint8_t format = kUploadBc7;
  int32_t width = 0;
  int32_t height = 0;
  int32_t mips = 0;
  std::vector<uint8_t> bytes;  // empty when nothing was read
};

struct MachineSources {
  std::vector<std::string> pack_names;  // every pack this load opened
  const PackFile* part_packs[kMachinePartCount] = {};
  int32_t ids[kSourceCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  TextureData paint;
  TextureData sticker;
  std::string error;
};

struct MachineModel {
  const FighterTable* table = nullptr;
  int32_t build = -1;
  int32_t classes[kMachinePartCount] = {-1, -1, -1, -1, -1, -1};
  ModelSet part_sets[kMachinePartCount];
  ModelMeshes part_meshes[kMachinePartCount];
  bool part_flags[kMachinePartCount] = {};
  int32_t paint_texture = -1;
  ModelSet sticker_set;
  ModelMeshes sticker_meshes;
  int32_t sticker_texture = -1;
  MotionSet leg_motions;
  MotionSet body_motions;
  MotionSet arm_a_motions;
  MotionSet arm_b_motions;
  int32_t arm_a_root = -1;
  int32_t arm_b_root = -1;
  int32_t leg_root = -1;
};

// Step 1 on an empty model. Prints the "build ..." line. False with "no build
// row %d" (model untouched), "build %d has no body or legs" (unless
// allow_missing) or the pack library's message for a part pack (the packs
// opened so far are released).
bool scene_assemble_machine_model(MachineModel& model, MachineSources& sources, const FighterTable& table,
                                  int32_t build, const AssetManifest& manifest, PackLibrary& packs, std::string& error,
                                  bool allow_missing);
// Step 2; false with the reader's message in the sources' error text.
bool scene_load_machine_data(MachineModel& model, MachineSources& sources);
// Step 3.
void scene_upload_machine_textures(MachineModel& model, MachineSources& sources, Renderer& renderer,
                                   TextureCache& cache);
// Step 4: drops every pack the load opened, in order, and empties the sources.
void scene_release_machine_model(MachineSources& sources, PackLibrary& packs);
// The four steps; the packs are released whatever the outcome.
bool scene_load_machine_model(MachineModel& model, const FighterTable& table, int32_t build,
                              const AssetManifest& manifest, PackLibrary& packs, Renderer& renderer,
                              TextureCache& cache, std::string& error, bool allow_missing);

// word + "_" + number: the pack of a part class.
std::string scene_part_pack_name(const std::string& word, int32_t number);
// PackLibrary::get, noting the name when the pack opened.
const PackFile* scene_open_machine_pack(PackLibrary& packs, MachineSources& sources, const std::string& name,
                                        std::string& error);
// Copies the named texture entry of the pack into td; empty bytes when the
// pack or the entry is missing.
void scene_read_texture_data(TextureData& td);
// The cached id of td's name, else its upload; a failure prints
// "texture: no %s in pack %s" and is cached. An empty name gives -1.
int32_t scene_upload_texture_data(Renderer& renderer, TextureCache& cache, const TextureData& td);
