/*
 * Builds a drawable machine from one build row by chained table lookups: part number to class,
 * class to model set id and pack name. Assembly records ids and open packs in MachineSources,
 * loading reads model sets, motions and texture bytes through them, and uploading turns the
 * results into renderer meshes and texture ids. An id of -1 means "nothing here" throughout and is
 * passed along rather than treated as an error. The packs must stay open until the upload is done,
 * and release then drops them by the recorded names.
 */
#include "src/battle/machine_model.h"

#include <cstdio>

#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"

namespace {

constexpr int32_t kFrameBackClass = 30;  // the back frame a body class 2 carries on empty slots
constexpr int32_t kFrameBodyClass = 2;
constexpr uint32_t kPaintColours = 57;       // colours a paint row may index
constexpr uint32_t kStickerCount = 206;      // sticker numbers 0..205
constexpr int32_t kStickerAssetBase = 1349;  // sticker n's texture is asset n + 1349

constexpr const char* kPartWords[kMachinePartCount] = {"body", "leg", "arm_a", "arm_b", "back_a", "back_b"};

// Any index outside the list gives -1, so lookups can be chained: a missing class of -1 simply
// yields -1 again. The 64-bit index leaves room for callers that compute it.
int32_t at(const std::vector<int32_t>& list, int64_t i) {
  return i >= 0 && i < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(i)] : -1;
}

const std::vector<int32_t>& part_models(const FighterTable& t, int part) {
  switch (part) {
    case kMachineBody:
      return t.body_models;
    case kMachineLegs:
      return t.leg_models;
    case kMachineArmA:
      return t.arm_a_models;
    case kMachineArmB:
      return t.arm_b_models;
    case kMachineBackA:
      return t.back_a_models;
    default:
      return t.back_b_models;
  }
}

void clear_texture_names(ModelSet& set) {
  for (SlotModel& m : set.models) {
    for (ModelSection& s : m.sections) s.texture.clear();
  }
}

// The paint row's texture: row[colour] for a colour the row holds, else row[0].
void note_paint(MachineSources& sources, const MachineModel& model, const FighterTable& table,
                const FighterBuildRow& row, const AssetManifest& manifest, PackLibrary& packs) {
  // The leg class picks the paint row, the body class stands in when there are no legs, and row 0
  // when there is neither. Leg class 12 thus uses part_paints[12] and the pack "paint_12".
  const int32_t leg = model.classes[kMachineLegs], body = model.classes[kMachineBody];
  int32_t index = leg >= 0 ? leg : body;
  if (index < 0) index = 0;
  // Returning early leaves the paint name empty, which the upload turns into texture -1 without a
  // message.
  if (static_cast<size_t>(index) >= table.part_paints.size()) return;
  const std::vector<int32_t>& paints = table.part_paints[static_cast<size_t>(index)];
  if (paints.empty()) return;
  // As unsigned, a negative colour becomes huge and fails the range test below, so -1 selects
  // paints[0] like any other colour out of range.
  const uint32_t colour = static_cast<uint32_t>(row.colour);
  const int32_t asset = colour < kPaintColours && colour < paints.size() ? paints[colour] : paints[0];
  const std::string path = manifest.row_text(asset);
  if (path.empty()) return;
  std::string ignored;  // a missing paint pack is not a failure
  sources.paint.pack = scene_open_machine_pack(packs, sources, "paint_" + std::to_string(index), ignored);
  // Set even when the pack did not open: the upload can then still find the texture in the cache,
  // or name it in its message.
  sources.paint.name = path + "/00.png";
}

void note_sticker(MachineSources& sources, const MachineModel& model, const FighterTable& table,
                  const FighterBuildRow& row, const AssetManifest& manifest, PackLibrary& packs) {
  // This is the id of the sticker's model set inside the body pack, not the sticker number. It is
  // kept only with a valid sticker number and an open body pack.
  sources.ids[kSourceSticker] = at(table.body_sticker_models, model.classes[kMachineBody]);
  if (sources.ids[kSourceSticker] < 0 || static_cast<uint32_t>(row.sticker) >= kStickerCount ||
      !sources.part_packs[kMachineBody]) {
    sources.ids[kSourceSticker] = -1;
    return;
  }
  // Sticker 5 looks up asset 5 + 1349 = 1354. Without a usable manifest row the model id stays
  // set, so the sticker mesh still loads while its texture stays -1.
  auto it = manifest.find(row.sticker + kStickerAssetBase);
  if (it == manifest.end() || it->second.pack.empty()) return;
  std::string ignored;
  sources.sticker.pack = scene_open_machine_pack(packs, sources, it->second.pack, ignored);
  sources.sticker.name = it->second.file + "/00.png";
}

void note_motions(MachineSources& sources, MachineModel& model, const FighterTable& table) {
  const int32_t leg = model.classes[kMachineLegs];
  // Graph roots go straight into the model; the motion ids go to the sources, because those sets
  // still have to be read from a pack.
  model.leg_root = at(table.leg_graphs, leg);
  model.arm_a_root = at(table.arm_a_graphs, model.classes[kMachineArmA]);
  model.arm_b_root = at(table.arm_b_graphs, model.classes[kMachineArmB]);
  sources.ids[kSourceLegMotions] = at(table.leg_motions, leg);
  sources.ids[kSourceBodyMotions] = at(table.body_motions, model.classes[kMachineBody]);
  const int32_t a = at(table.arm_motion_class, model.classes[kMachineArmA]);
  const int32_t b = at(table.arm_motion_class, model.classes[kMachineArmB]);
  // The arm motion lists hold two entries per leg class, picked by the arm's motion class: leg 4
  // with arm motion class 1 reads entry 2 * 4 + 1 = 9. Without legs, leg is -1 and classes 0 and 1
  // give the indexes -2 and -1, which `at` turns into -1.
  sources.ids[kSourceArmAMotions] = a < 0 ? -1 : at(table.arm_a_motions, 2 * int64_t{leg} + a);
  sources.ids[kSourceArmBMotions] = b < 0 ? -1 : at(table.arm_b_motions, 2 * int64_t{leg} + b);
}

// No id or no pack counts as success and leaves `out` as it was, so a machine lacking a motion set
// still loads.
bool read_motions(const PackFile* pack, int32_t id, MotionSet& out, std::string& error) {
  if (id < 0 || !pack) return true;
  return pack->read_motion_set(id, out, error);
}

}  // namespace

std::string scene_part_pack_name(const std::string& word, int32_t number) {
  return word + "_" + std::to_string(number);
}

const PackFile* scene_open_machine_pack(PackLibrary& packs, MachineSources& sources, const std::string& name,
                                        std::string& error) {
  PackFile* pack = packs.get(name, error);
  // Only a pack that opened is noted, so release drops one name per successful open; a name opened
  // twice is listed and dropped twice.
  if (pack) sources.pack_names.push_back(name);
  return pack;
}

bool scene_assemble_machine_model(MachineModel& model, MachineSources& sources, const FighterTable& table,
                                  int32_t build, const AssetManifest& manifest, PackLibrary& packs, std::string& error,
                                  bool allow_missing) {
  if (build < 0 || static_cast<size_t>(build) >= table.builds.size()) {
    error = "no build row " + std::to_string(build);
    return false;
  }
  // The model keeps a pointer to the table, so the table has to outlive it.
  model.table = &table;
  model.build = build;
  const FighterBuildRow& row = table.builds[static_cast<size_t>(build)];
  int32_t* c = model.classes;
  // weapons[0] and [1] are the arms, [2] and [3] the back slots. A part number outside its class
  // list gives class -1, the same as an empty slot.
  c[kMachineBody] = at(table.body_classes, row.body);
  c[kMachineLegs] = at(table.leg_classes, row.leg);
  c[kMachineArmA] = at(table.arm_classes, row.weapons[0]);
  c[kMachineArmB] = at(table.arm_classes, row.weapons[1]);
  c[kMachineBackA] = at(table.back_classes, row.weapons[2]);
  c[kMachineBackB] = at(table.back_classes, row.weapons[3]);
  // The test is on the weapon number, not the class: a number of 0 or more that has no class keeps
  // -1 and gets no frame.
  if (c[kMachineBody] == kFrameBodyClass) {
    if (row.weapons[2] < 0) c[kMachineBackA] = kFrameBackClass;
    if (row.weapons[3] < 0) c[kMachineBackB] = kFrameBackClass;
  }
  std::printf("build %d %s: body class %d, leg class %d, weapon classes %d %d %d %d, colour %d\n", build,
              row.name.c_str(), c[kMachineBody], c[kMachineLegs], c[kMachineArmA], c[kMachineArmB], c[kMachineBackA],
              c[kMachineBackB], row.colour);
  // No pack is open yet, so this return has nothing to release.
  if (!allow_missing && (c[kMachineBody] < 0 || c[kMachineLegs] < 0)) {
    error = "build " + std::to_string(build) + " has no body or legs";
    return false;
  }
  for (int part = 0; part < kMachinePartCount; ++part) {
    if (c[part] < 0) {
      sources.ids[part] = -1;
      continue;
    }
    // The id can be -1 although the class exists. The pack is opened all the same, since the legs
    // and body packs also supply motions. Body class 2 opens "body_2".
    sources.ids[part] = at(part_models(table, part), c[part]);
    sources.part_packs[part] =
        scene_open_machine_pack(packs, sources, scene_part_pack_name(kPartWords[part], c[part]), error);
    if (!sources.part_packs[part]) {
      // Callers need not release after a false return; the sources are already empty.
      scene_release_machine_model(sources, packs);
      return false;
    }
  }
  note_paint(sources, model, table, row, manifest, packs);
  // Has to follow the part loop, because it checks that the body pack is open.
  note_sticker(sources, model, table, row, manifest, packs);
  note_motions(sources, model, table);
  error.clear();
  return true;
}

void scene_read_texture_data(TextureData& td) {
  // Cleared first, so a texture that is not found cannot leave bytes of an earlier read behind.
  td.bytes.clear();
  const PackEntry* e = td.pack ? td.pack->find_named(PACK_TEXTURE, td.name) : nullptr;
  if (!e) return;
  td.format = scene_texture_upload_format(e->kind_word0);
  td.width = e->kind_word1;
  td.height = e->kind_word2;
  td.mips = e->kind_word3;
  const uint8_t* data = td.pack->entry_data(*e);
  if (data) td.bytes.assign(data, data + e->data_size);
}

bool scene_load_machine_data(MachineModel& model, MachineSources& sources) {
  for (int part = 0; part < kMachinePartCount; ++part) {
    const PackFile* pack = sources.part_packs[part];
    // Skips parts with no model id; their open pack can still serve the motions below.
    if (sources.ids[part] < 0 || !pack) continue;
    if (!pack->read_model_set(sources.ids[part], model.part_sets[part], sources.error)) return false;
    // Parts draw with the paint texture, never their own.
    clear_texture_names(model.part_sets[part]);
  }
  // A missing paint texture does not fail the load: the bytes stay empty and the upload reports
  // it.
  scene_read_texture_data(sources.paint);
  const PackFile* body = sources.part_packs[kMachineBody];
  if (sources.ids[kSourceSticker] >= 0) {
    if (!body) {
      scene_read_texture_data(sources.sticker);
    } else if (body->read_model_set(sources.ids[kSourceSticker], model.sticker_set, sources.error)) {
      clear_texture_names(model.sticker_set);
      scene_read_texture_data(sources.sticker);
    } else {
      std::fprintf(stderr, "sticker: %s\n", sources.error.c_str());
      // A sticker that cannot be read is told and dropped, unlike a part, which fails the load.
      // The empty model set makes the upload skip the sticker, and clearing the error keeps its
      // text out of the result.
      model.sticker_set = ModelSet{};
      sources.sticker = TextureData{};
      sources.error.clear();
    }
  }
  const PackFile* legs = sources.part_packs[kMachineLegs];
  // Arm motions come from the legs pack, matching their lookup by leg class. The chain stops at
  // the first failed read, so later sets stay unread.
  return read_motions(legs, sources.ids[kSourceLegMotions], model.leg_motions, sources.error) &&
         read_motions(body, sources.ids[kSourceBodyMotions], model.body_motions, sources.error) &&
         read_motions(legs, sources.ids[kSourceArmAMotions], model.arm_a_motions, sources.error) &&
         read_motions(legs, sources.ids[kSourceArmBMotions], model.arm_b_motions, sources.error);
}

int32_t scene_upload_texture_data(Renderer& renderer, TextureCache& cache, const TextureData& td) {
  if (td.name.empty()) return -1;
  // The name alone is the key: the same name from two packs shares one texture, and a cached -1
  // returns here without a new attempt or message.
  if (auto it = cache.ids.find(td.name); it != cache.ids.end()) return it->second;
  int32_t id = -1;
  if (!td.bytes.empty())
    id = renderer.upload_bc_texture(td.format, td.width, td.height, td.mips, td.bytes.data(), td.bytes.size());
  if (id < 0) {
    std::fprintf(stderr, "texture: no %s in pack %s\n", td.name.c_str(), td.pack ? td.pack->name.c_str() : "(none)");
    id = -1;
  }
  cache.ids[td.name] = id;
  return id;
}

void scene_upload_machine_textures(MachineModel& model, MachineSources& sources, Renderer& renderer,
                                   TextureCache& cache) {
  for (int part = 0; part < kMachinePartCount; ++part) {
    scene_upload_model_set(renderer, cache, model.part_sets[part], model.part_meshes[part]);
    // Marks the parts that have something to draw; an absent part has an empty set and gets false.
    model.part_flags[part] = !model.part_sets[part].models.empty();
  }
  model.paint_texture = scene_upload_texture_data(renderer, cache, sources.paint);
  // A sticker texture is uploaded only when its model loaded, since nothing else here uses it.
  if (!model.sticker_set.models.empty()) {
    scene_upload_model_set(renderer, cache, model.sticker_set, model.sticker_meshes);
    model.sticker_texture = scene_upload_texture_data(renderer, cache, sources.sticker);
  }
}

void scene_release_machine_model(MachineSources& sources, PackLibrary& packs) {
  for (const std::string& name : sources.pack_names) packs.drop(name);
  // The reset nulls the pack pointers and empties the name list, so a second call drops nothing.
  sources = MachineSources{};
}

bool scene_load_machine_model(MachineModel& model, const FighterTable& table, int32_t build,
                              const AssetManifest& manifest, PackLibrary& packs, Renderer& renderer,
                              TextureCache& cache, std::string& error, bool allow_missing) {
  MachineSources sources;
  // A failed assembly has released its packs or opened none, so returning at once leaks nothing.
  if (!scene_assemble_machine_model(model, sources, table, build, manifest, packs, error, allow_missing)) return false;
  const bool ok = scene_load_machine_data(model, sources);
  if (ok)
    scene_upload_machine_textures(model, sources, renderer, cache);
  else
    error = sources.error;
  // Comes after the upload, whose failure message reads the pack's name, and after the error is
  // copied, because the release empties the sources. When loading failed, the model may be partly
  // filled.
  scene_release_machine_model(sources, packs);
  return ok;
}
