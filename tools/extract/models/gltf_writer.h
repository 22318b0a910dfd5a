// A console model set as a glTF 2.0 model in the port frame: a .gltf JSON
// text and a .bin buffer beside it. One material per section, the texture
// set's pictures as images, one node per object followed by one per part
// node, and meshes that gather the sections each part draws. The console's
// own values travel in "extras"; the pack cook's read_gltf_model reads back
// the asset's "asset" and "first_slot", the objects' "slot" and "centre",
// the parts' "euler", "flags", "first_section", "opaque_count",
// "middle_count", "center" and "half", each primitive's index range, and its
// material's "layer", "tex", "flags", "ambient", "power", "center", "half"
// and image path.
//
// Element order: materials by section across the set, meshes by part node in
// set order, accessors, samplers, images and textures by first use. A part
// gets a mesh only when it draws something: not when its object has no
// vertices (a primitive would name no accessor), nor when none of its
// sections lies in the object (glTF has no empty mesh). The materials of
// such sections are still made.
#pragma once

#include <cstdint>
#include <string>

#include "tools/extract/models/model_set_reader.h"

struct GltfModelInfo {
  int32_t asset = -1;       // the set's asset number in the console media
  int32_t first_slot = -1;  // slot of the set's first object; -1 when it has none
  // The pictures' folder relative to the .gltf file's folder; empty when the
  // model has no texture set. Pictures are <folder>/NN.png.
  std::string texture_folder;
  int32_t texture_count = 0;  // pictures in that texture set
  bool part_colour = false;   // every section takes picture 0 instead of its own slot
};

// Writes gltf_path and the .bin beside it (the same path with the extension
// ".bin"), each under its final name. The folder must exist. False with
// "can't write " + gltf_path when either file cannot be written; both are
// attempted, and what was written stays. Keeps no state between calls.
bool write_gltf_model(const std::string& gltf_path, const XboxModelSet& set, const GltfModelInfo& info,
                      std::string& error);
