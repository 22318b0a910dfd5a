// Trophy models: the small 3D trophies that the result and record screens
// draw over their 2D pictures, and the table of which tournament wins which
// trophy (tables/trophies.sexp).
//
// A screen keeps one TrophyModels for its lifetime. The first draw reads the
// core pack's asset manifest; each model set is read from its pack and
// uploaded (renderer upload group 2) the first time one of its models is
// drawn, and never again in that visit, loaded or failed. A draw only turns
// one model into items of the Ui's 3D list. town_trophy_release frees every
// upload of the set at once when the screen is left.
//
// The story sits below the scene passes, so the renderer-side work (texture
// maps, uploads, emitting and passing the items) goes through the
// TrophySceneCalls the composition root hands the screens; without them the
// manifest and sets are still read but nothing reaches the renderer.
// Failures print "trophies: %s" (the manifest) or "trophy %d: %s" (a model
// set by asset id) once and make the draws silent. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "src/packs/pack_records.h"
#include "src/render/mat4.h"

struct PackFile;
struct Renderer;
struct Ui;
struct TrophyModels;
namespace lsexp {
struct SexpDocument;
}

// Upload group of every trophy texture and mesh (a fight's own use group 1).
inline constexpr int32_t kTrophyUploadGroup = 2;
// The layer whose items go to the renderer's second scene pass.
inline constexpr int32_t kTrophyLateLayer = 13;

// One model set, stored on its first use; a failed one keeps `loaded` 0.
struct TrophyModelSet {
  uint8_t loaded = 0;
  int32_t first = 0;  // the model id of set.models[0]
  ModelSet set;
  int32_t texture_base = 0;  // the first slot of the set's texture set
};

// The renderer's side of the trophies (src/battle/trophy_scene.h); its state
// (texture ids by name, the texture-set numbers, mesh ids, the draw's
// scratch lists) lives in TrophyModels::scene, which the calls make.
struct TrophySceneCalls {
  // Names the pictures of `texture_set` (and the manifest's other texture
  // sets), then, in upload group 2 and back to 0 after, uploads the set's
  // meshes and every named picture `pack` holds. Its result is `loaded`.
  bool (*upload)(Renderer& renderer, TrophyModels& t, int32_t asset, TrophyModelSet& set, const PackFile& pack,
                 int32_t texture_set);
  // Appends model k of the set, under `matrix`, to the Ui's 3D list as one
  // mesh pass of list `layer`; marks the new items for the second scene pass
  // exactly when the layer is 13, and the list as used this frame.
  void (*draw)(Ui& ui, TrophyModels& t, int32_t asset, const TrophyModelSet& set, int32_t k, const Mat4& matrix,
               int32_t layer);
};

struct TrophyScene;

struct TrophyModels {
  uint8_t manifest_read = 0;
  uint8_t manifest_failed = 0;               // nothing more is drawn until the release
  AssetManifest manifest;                    // the core pack's
  std::map<int32_t, TrophyModelSet> models;  // by the set's asset id
  std::shared_ptr<TrophyScene> scene;        // made by the scene calls' first upload
  const TrophySceneCalls* calls = nullptr;   // wiring: kept by the release
};

// Draws model `model` at `position`, turned by `rotation` and spun by `spin`
// (radians), into list `layer`. Nothing without a renderer, after a failed
// manifest, for an id outside every model-set row or past its set's models.
void town_trophy_draw(Ui& ui, TrophyModels& t, int32_t model, const float position[3], const float rotation[3],
                      float spin, int32_t layer);
// Frees upload group 2 (when the Ui has a renderer) and empties the set; the
// next draw reads the manifest again.
void town_trophy_release(Ui& ui, TrophyModels& t);

// The asset id of the first "model-set" row, by ascending id, whose slots
// hold `model` (first <= model < first + count, first >= 0, in 64 bits);
// -1 for none.
int32_t town_trophy_set_of_model(const AssetManifest& manifest, int32_t model);
// spin about y, then -rotation[0] about x, -rotation[1] about y,
// rotation[2] about z, then the move to (x, y, -z).
Mat4 town_trophy_model_matrix(const float position[3], const float rotation[3], float spin);

// The (tournament, trophy) pairs of every trophy-map form, in file order:
// numbers with C prefixes, a missing element 0.
std::vector<std::pair<int32_t, int32_t>> town_read_trophy_map(const lsexp::SexpDocument& doc);
// The trophy of tournament t from tables/trophies.sexp, -1 for none; a
// table that can't be read prints "result: ..." and gives -1.
int32_t town_trophy_of_tournament(Ui& ui, int32_t t);
