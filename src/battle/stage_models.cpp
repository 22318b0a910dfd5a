/*
 * Keeps two float poses, last step's and this step's, for the moving things of a stage and draws a
 * blend of them. Loading comes first: it fills model_map, through which scene_draw_stage_model
 * turns a model number into a model, its mesh and its texture base. A simulation step moves the
 * current values into the previous ones and then reads new ones, from the World or, for the sky
 * ship, from its Bezier route. A frame blends each pair by alpha and appends draw entries.
 * StageModels carries all state between the two, so a field that is drawn blended must be shifted
 * in the step.
 */
#include "src/battle/stage_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "src/battle/draw_lists.h"
#include "src/battle/scene_frame.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/world/stage.h"
#include "src/world/stage_props.h"

namespace {

constexpr float kStageModelsTwoPi = 6.2831855f;
// One unit of a 16.16 number: raw 65536 becomes 1.0 and raw 32768 becomes 0.5.
constexpr float kFixedScale = 1.0f / 65536.0f;
constexpr int32_t kSharedModelSet = 214;  // glow quad, sky ship, craft light
constexpr int32_t kGlowQuadModel = 1243;
constexpr int32_t kCraftLightModel = 1198;
constexpr int32_t kGlowPicture = 319;
// Indexed by StageModels::night. These must match the numbers scene_draw_sky_ship builds by adding
// 15 at night (1218 to 1233, 1222 to 1237), or the scrolled mesh would belong to another model
// than the one drawn.
constexpr int32_t kScreenModelA[2] = {1218, 1233};  // day, night
constexpr int32_t kScreenModelB[2] = {1222, 1237};

// Draw-list numbers of the stage models.
enum : int32_t {
  kListOpaque = 2,
  kListFading = 8,
  kListGlow = 9,
};

// Craft state values the view tells apart.
enum : int32_t {
  kCraftStateNone = 0,
  kCraftStateHatches = 3,
  kCraftStateWreck = 4,
  kCraftStateRunOver = 6,
  kCraftStateHeld = 7,
};

Mat4 scale(float s) {
  Mat4 m;
  mat4_scaling(&m, s, s, s);
  return m;
}

// The chains below put the placement in the world on the left and the model's own turn or size on
// the right.
Mat4 operator*(const Mat4& a, const Mat4& b) { return scene_mat4_product(a, b); }

float stage_models_lerp(float a, float b, float t) { return a + (b - a) * t; }

Vec3 stage_models_lerp(const Vec3& a, const Vec3& b, float t) { return {stage_models_lerp(a.x, b.x, t), stage_models_lerp(a.y, b.y, t), stage_models_lerp(a.z, b.z, t)}; }

Vec3 normalized(const Vec3& v) {
  Vec3 out;
  mat4_vec3_normalize(&out, v);
  return out;
}

Vec3 cross(const Vec3& a, const Vec3& b) {
  Vec3 out;
  mat4_vec3_cross(&out, a, b);
  return out;
}

// Rows (r, -r.z), (u, -u.z), (-f, f.z) and the translation: the frame with z
// negated, as the renderer's.
Mat4 frame_rows(const Vec3& r, const Vec3& u, const Vec3& f, const Vec3& t) {
  // Callers pass r, u and f with z already negated, so negating again here brings the axes back to
  // world space. The f row is negated as a whole, which makes the third axis point backwards along
  // f.
  Mat4 m = mat4_identity();
  const float rows[4][4] = {{r.x, r.y, -r.z, 0}, {u.x, u.y, -u.z, 0}, {-f.x, -f.y, f.z, 0}, {t.x, t.y, t.z, 1}};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) m.m[4 * i + k] = rows[i][k];
  }
  return m;
}

Vec3 fixed_point(const FixedVec3& p) {
  return {static_cast<float>(p.x) * kFixedScale, static_cast<float>(p.y) * kFixedScale,
          static_cast<float>(p.z) * kFixedScale};
}

// The model of a number and its set; null when the map lacks it.
const SlotModel* find_model(const StageModels& models, int32_t number, int32_t* mesh, int32_t* texture_base) {
  // The outputs stay untouched when the number is unknown, so callers preset them. A known model
  // whose set returned too few mesh ids gives mesh -1. The model index needs no check, because the
  // map is filled from the set's own model list.
  auto it = models.model_map.find(number);
  if (it == models.model_map.end()) return nullptr;
  const LoadedModelSet& set = models.sets[static_cast<size_t>(it->second.first)];
  const size_t i = static_cast<size_t>(it->second.second);
  if (mesh) *mesh = i < set.meshes.mesh_ids.size() ? set.meshes.mesh_ids[i] : -1;
  if (texture_base) *texture_base = set.texture_base;
  return &set.models.models[i];
}

// Gives a model a mesh of its own, so that rewrite_screen can change its vertices without touching
// the mesh of the loaded set. A missing or empty model gives -1, which rewrite_screen skips.
int32_t upload_copy(const StageModels& models, Renderer& renderer, int32_t number) {
  const SlotModel* m = find_model(models, number, nullptr, nullptr);
  if (!m || m->vertices.empty()) return -1;
  return renderer.upload_mesh(scene_model_vertex_bytes(m->vertices), scene_model_index_bytes(m->indices));
}

// Works on a copy of the shared model, so the set keeps its own corners and sections. It has to
// run after the shared set is loaded; without that model the copy has no nodes and draw_glow
// returns at once.
void make_glow_quad(StageModels& models, Renderer& renderer) {
  const SlotModel* m = find_model(models, kGlowQuadModel, nullptr, nullptr);
  if (!m) return;
  models.glow_quad = *m;
  static constexpr float kCorners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (size_t v = 0; v < std::min<size_t>(4, models.glow_quad.vertices.size()); ++v) {
    models.glow_quad.vertices[v].uv[0] = kCorners[v][0];
    models.glow_quad.vertices[v].uv[1] = kCorners[v][1];
  }
  // draw_glow hands its picture number over where other models hand over their texture base, so
  // the section's own texture number is set to 0.
  for (ModelSection& s : models.glow_quad.sections) {
    s.flags = 10;
    s.layer[0] = 0x40;
    s.tex[0] = 0;
  }
  if (!models.glow_quad.vertices.empty())
    models.glow_quad_mesh = renderer.upload_mesh(scene_model_vertex_bytes(models.glow_quad.vertices),
                                                 scene_model_index_bytes(models.glow_quad.indices));
}

// A route that is returned has at least one segment, so callers may read its first element without
// a check. Missing props, a route number out of range and an empty route all give null.
const std::vector<RouteSegment>* sky_route(const StageModels& models) {
  const int32_t r = models.sky.route;
  if (!models.props || r < 0 || static_cast<size_t>(r) >= models.props->routes.size()) return nullptr;
  const std::vector<RouteSegment>& route = models.props->routes[static_cast<size_t>(r)];
  return route.empty() ? nullptr : &route;
}

Vec3 bezier(const RouteSegment& s, float t) {
  const float u = 1.0f - t;
  // Cubic Bernstein weights, which add up to 1. At t = 0 they are 1, 0, 0, 0, so the curve starts
  // on the first control point; at t = 0.5 they are 0.125, 0.375, 0.375, 0.125.
  const float w[4] = {u * u * u, 3 * t * u * u, 3 * t * t * u, t * t * t};
  Vec3 p = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const Vec3 c = fixed_point(s.p[k]);
    p.x += w[k] * c.x;
    p.y += w[k] * c.y;
    p.z += w[k] * c.z;
  }
  return p;
}

// Only states 1 and 2 change the angle. A rise of 0.001 a step reaches 30 degrees (0.5235988)
// after about 524 steps; state 0 then keeps the angle where it is until a later segment starts the
// fall.
void step_tilt(SkyShip& s) {
  if (s.tilt_state == 1) {
    s.tilt += 0.001f;
    if (s.tilt >= 0.5235988f) s.tilt_state = 0;
  } else if (s.tilt_state == 2) {
    s.tilt -= 0.001f;
  } else if (s.tilt_state == 3 && s.tilt >= 0.2617994f) {
    s.tilt_state = 0;
  }
  // Tested after the change, so a rise that starts from 0 is already at 0.001 and goes on, while a
  // fall ends here once it reaches or passes 0.
  if (!(s.tilt > 0.0f)) s.tilt_state = 0;
}

// The tilt a finished segment starts.
void tilt_after_segment(SkyShip& s, int32_t segment) {
  switch (segment) {
    case 3:
    case 38:
      s.tilt_state = 4;
      break;
    case 11:
    case 21:
      s.tilt_state = 1;
      break;
    case 14:
    case 26:
      s.tilt_state = 2;
      break;
    case 34:
    case 52:
      s.tilt_state = 3;
      break;
    default:
      break;
  }
}

// The screen's picture runs across its quad while the light is on.
void rewrite_screen(const StageModels& models, Renderer& renderer, int32_t number, int32_t mesh) {
  const SlotModel* m = find_model(models, number, nullptr, nullptr);
  if (!m || mesh < 0) return;
  const SkyShip& s = models.sky;
  const bool scrolling = s.screen_on && s.screen_picture < 3;
  // Shows a strip one tenth of the picture wide: at phase 0.35 u runs from 0.35 to 0.45. Pictures
  // 3 and 4, and a screen that is off, use the whole range from 0 to 1.
  const float start = scrolling ? s.screen_phase : 0.0f;
  const float end = scrolling ? s.screen_phase + 0.1f : 1.0f;
  // Starts from the set's vertices each time and replaces u and v outright, so nothing builds up
  // from one rewrite to the next.
  std::vector<ModelVertex> v = m->vertices;
  const float uv[4][2] = {{start, 0}, {start, 1}, {end, 0}, {end, 1}};
  for (size_t k = 0; k < std::min<size_t>(4, v.size()); ++k) {
    v[k].uv[0] = uv[k][0];
    v[k].uv[1] = uv[k][1];
  }
  renderer.update_mesh(mesh, scene_model_vertex_bytes(v));
}

void draw_craft(const StageModels& models, const CameraMatrices& camera, float alpha,
                std::vector<DrawListEntry>& entries) {
  const int32_t state = models.craft_state;
  // These states draw nothing. The props pointer is read without a check below, which relies on
  // scene_draw_stage_models having returned early when it is null.
  if (state == kCraftStateNone || state == kCraftStateRunOver || state == kCraftStateHeld) return;
  const StageProps& p = *models.props;
  const int n = models.night;
  const Mat4 m = scene_lerp_matrix(models.craft_previous, models.craft_current, alpha);
  if (state == kCraftStateWreck) {
    scene_draw_stage_model(models, p.craft_wreck_models[n], m, kListFading, 0x2000000, camera, entries, -1, -1, -1);
    return;
  }
  // The hatch angle counts in one state alone. In the others it is 0, and the two hinge chains
  // below cancel out to the plain body matrix.
  const float h = state == kCraftStateHatches ? stage_models_lerp(models.hatch_previous, models.hatch_current, alpha) : 0.0f;
  const float hx = 0.735223f, hy = 0.163461f, hz = 2.73584f;
  scene_draw_stage_model(models, p.craft_body_models[n], m, kListFading, 0x3000000, camera, entries, -1, -1, -1);
  // Moves the hinge at (-hx, hy, hz) to the origin, turns about z and moves it back, so the hatch
  // swings on its edge. The second hatch does the same at (hx, hy, -hz) with the opposite sign,
  // and both open as a mirrored pair.
  scene_draw_stage_model(models, p.craft_hatch_a_models[n],
                         m * mat4_translation(-hx, hy, hz) * mat4_rotation_z(-h) * mat4_translation(hx, -hy, -hz),
                         kListFading, 0x2000000, camera, entries, -1, -1, -1);
  scene_draw_stage_model(models, p.craft_hatch_b_models[n],
                         m * mat4_translation(hx, hy, -hz) * mat4_rotation_z(h) * mat4_translation(-hx, -hy, hz),
                         kListFading, 0x2000000, camera, entries, -1, -1, -1);
  if (n) {
    // blink spends much of its cycle below zero, where the light is black. A blink of 0.5 gives
    // 127 and the grey 0x7F7F7F. The top byte stays 0, so the packed value can't be mistaken for
    // -1, which means no override.
    const int32_t g = static_cast<int32_t>(std::max(0.0f, models.blink) * 255.0f);
    scene_draw_stage_model(models, kCraftLightModel, m, kListFading, 0x2000020, camera, entries, -1, -1,
                           g | g << 8 | g << 16);
  }
  const float rotor = stage_models_lerp(models.rotor_previous, models.rotor_current, alpha);
  scene_draw_stage_model(models, p.craft_rotor_models[n], m * mat4_rotation_y(-rotor), kListFading, 0x2000000, camera,
                         entries, -1, -1, -1);
}

void draw_glow(const StageModels& models, const Mat4& matrix, int32_t picture, uint32_t flags, uint32_t colour,
               const CameraMatrices& camera, std::vector<DrawListEntry>& entries) {
  if (models.glow_quad.nodes.empty()) return;
  // Remembers where the list ended, so that the colour goes to the entries added here and not to
  // those of earlier models.
  const size_t first = entries.size();
  scene_emit_model_items(models.glow_quad, models.glow_quad_mesh, picture, matrix, kListGlow, flags, camera.view,
                         entries);
  for (size_t i = first; i < entries.size(); ++i) entries[i].colour = colour;
}

void draw_crates(const StageModels& models, const Vec3& eye, float alpha, const CameraMatrices& camera,
                 std::vector<DrawListEntry>& entries) {
  for (int i = 0; i < 3; ++i) {
    if (!models.crate_active[i]) continue;
    const Vec3 p = stage_models_lerp(models.crate_previous[i], models.crate_current[i], alpha);
    const int32_t type = models.crate_type[i];
    // Day and night models alternate: type 3 at night is entry 7. The sum is 64 bits wide so that
    // an odd type can't overflow before the range test. A type outside the table draws no crate
    // but still gets its glow.
    const int64_t index = int64_t{type} * 2 + models.night;
    if (index >= 0 && index < 20)
      scene_draw_stage_model(models, models.props->crate_models[index], mat4_translation(p.x, p.y, p.z) * scale(2.5f),
                             kListOpaque, 0, camera, entries, -1, -1, -1);
    const uint32_t c = type < 4 ? 0x7070D0 : type <= 6 ? 0xA0A0A0 : 0x70D070;
    // The glow pulses with the size of the sine, from 0 to 96: a sine of -0.5 gives 48. That goes
    // into the top byte of the colour, above the tint chosen by type.
    const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(std::fabs(std::sin(models.crate_spin[i])) * 96.0f));
    // The offset of -1.8 brings the glow from the crate's centre toward the eye, so the quad
    // stands in front of that point from any side.
    draw_glow(models, scene_billboard_matrix(p, eye, -1.8f) * scale(3.7f), kGlowPicture, 0x8020, c | a << 24, camera,
              entries);
  }
}

void draw_moon(const StageModels& models, const Vec3& eye, const CameraMatrices& camera,
               std::vector<DrawListEntry>& entries) {
  // Selectors come in pairs of day and night, so 4 and 5 share kind 2 and only 5 shows a moon.
  // Selectors above 7 get none.
  const int32_t kind = models.selector / 2;
  if (!models.night || kind < 0 || kind > 3) return;
  const float* point = models.props->moon_points[kind];
  const Mat4 b = scene_billboard_matrix({point[0], point[1], point[2]}, eye, 0.0f);
  // The reduced day is from 0 to 29 and indexes the table. The number found there is used as it
  // stands, which is why load_stage loads these pictures beforehand and ignores what the loader
  // returns.
  const int32_t picture = models.props->moon_textures[scene_moon_picture(models.moon_frame)];
  draw_glow(models, b * scale(80.0f), picture, 0x2008020, 0xFFFFFFFFu, camera, entries);
}

}  // namespace

// The header gives these matrices no starting value. load_stage passes through here again when it
// resets the record.
StageModels::StageModels() {
  mat4_identity(&craft_previous);
  mat4_identity(&craft_current);
  mat4_identity(&sky.current);
  mat4_identity(&sky.previous);
}

// The remainder of a negative day is negative in C++, hence the second step: -1 gives 29, and 31
// gives 1.
int32_t scene_moon_picture(int32_t day) { return ((day % 30) + 30) % 30; }

Mat4 scene_fixed_matrix_to_float(const FixedXform& x) {
  Mat4 m = mat4_identity();
  for (int a = 0; a < 3; ++a) {
    for (int k = 0; k < 3; ++k) m.m[4 * a + k] = static_cast<float>(x.rot.m[a][k]) * kFixedScale;
    m.m[4 * a + 3] = 0.0f;
  }
  const Vec3 t = fixed_point(x.t);
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  m.m[15] = 1.0f;
  return m;
}

// Blends element by element, which doesn't keep axes at unit length: halfway through a quarter
// turn they shrink to about 0.71. It suits the small change of a single step, and jumps are
// avoided by setting previous equal to current.
Mat4 scene_lerp_matrix(const Mat4& a, const Mat4& b, float t) {
  Mat4 out;
  for (int i = 0; i < 16; ++i) out.m[i] = a.m[i] + (b.m[i] - a.m[i]) * t;
  return out;
}

Mat4 scene_billboard_matrix(const Vec3& p, const Vec3& c, float s) {
  const Vec3 up = {0, 1, 0};
  // With p at the origin and the camera at z = 10, f is (0, 0, 1), the side (1, 0, 0) and the up
  // axis (0, 1, 0), which makes an identity rotation. An s of -1.8 then places the quad at z =
  // 1.8, nearer the camera.
  const Vec3 f = normalized({p.x - c.x, p.y - c.y, -p.z + c.z});
  const Vec3 side = cross(up, f);
  const Vec3 r = normalized(side);
  const Vec3 u = normalized(cross(f, side));
  return frame_rows(r, u, f, {p.x + s * f.x, p.y + s * f.y, p.z - s * f.z});
}

bool scene_load_stage_model_set(StageModels& models, int32_t asset, const AssetManifest& manifest, PackLibrary& packs,
                                Renderer& renderer, TextureCache& cache, std::string& error) {
  auto row = manifest.find(asset);
  if (row == manifest.end() || row->second.pack.empty()) {
    error = "the manifest has no pack for model set " + std::to_string(asset);
    return false;
  }
  const std::string pack_name = row->second.pack;
  // From here on each way out gives the pack back once with drop; a failed get has nothing to give
  // back.
  PackFile* pack = packs.get(pack_name, error);
  if (!pack) return false;
  LoadedModelSet set;
  if (!pack->read_model_set(asset, set.models, error)) {
    packs.drop(pack_name);
    return false;
  }
  set.models.first_slot = row->second.slot_a;
  auto textures = manifest.find(row->second.texture_set);
  // Without a row for the texture set the base stays 0 and the loop over extra pictures is
  // skipped.
  if (textures != manifest.end()) set.texture_base = textures->second.slot_a;
  // The cache reads from this pack while the pointer is set. It is cleared before the drop, so the
  // cache doesn't keep a pack that this function no longer holds.
  cache.pack = pack;
  // A failed upload doesn't stop here: the pack is still given back and the set is still mapped,
  // and the caller learns of it from the return value.
  const bool ok = scene_upload_model_set(renderer, cache, set.models, set.meshes);
  if (textures != manifest.end()) {
    // Also loads the numbered pictures of the set that no model may have asked for. A number
    // without a picture in the pack is skipped and isn't an error.
    for (int32_t i = 0; i < textures->second.slot_b; ++i) {
      const std::string name = scene_texture_picture_name(textures->second.file, i);
      if (pack->find_named(PACK_TEXTURE, name)) scene_texture_by_name(renderer, cache, name);
    }
  }
  cache.pack = nullptr;
  packs.drop(pack_name);
  // Taken before the push, so it is the position the set will have in models.sets.
  const int32_t index = static_cast<int32_t>(models.sets.size());
  for (size_t i = 0; i < set.models.models.size(); ++i) {
    // The manifest's first slot plus the position in the set: with a first slot of 1214, the fifth
    // model is 1218. The wide sum lets numbers past the 32-bit range end the loop instead of
    // wrapping.
    const int64_t number = int64_t{set.models.first_slot} + static_cast<int64_t>(i);
    if (number > INT32_MAX) break;
    models.model_map[static_cast<int32_t>(number)] = {index, static_cast<int32_t>(i)};
  }
  models.sets.push_back(std::move(set));
  return ok;
}

namespace {

// The packs a run of numbered pictures took, kept open until the run ends so
// that pictures of one pack share one opening; a pack that cannot be had
// fails every picture of it.
struct PictureRun {
  PackLibrary& packs;
  std::map<std::string, PackFile*> open;  // null: could not be had
  // Balances the single get made for each pack name, however many pictures came from it. A copy of
  // the run would drop the packs twice, so it is passed by reference.
  ~PictureRun() {
    for (const auto& [name, pack] : open) {
      if (pack) packs.drop(name);
    }
  }
};

// Finds the first texture-set row whose range holds n and takes the picture at the offset within
// it: a row starting at 300 with 25 pictures covers 300 to 324, so 319 is its picture 19. The
// search ends at that row even if the picture can't be had.
int32_t numbered_picture(PictureRun& run, const AssetManifest& manifest, Renderer& renderer, TextureCache& cache,
                         int32_t n) {
  for (const auto& [id, row] : manifest) {
    if (row.kind != "texture-set" || row.pack.empty()) continue;
    if (n < row.slot_a || int64_t{n} >= int64_t{row.slot_a} + row.slot_b) continue;
    auto it = run.open.find(row.pack);
    // Preset because a pack that failed earlier is remembered as null and not asked for again, so
    // get supplies no message for its later pictures.
    std::string error = "no pack " + row.pack;
    if (it == run.open.end()) it = run.open.emplace(row.pack, run.packs.get(row.pack, error)).first;
    if (!it->second) {
      std::fprintf(stderr, "stage: %s\n", error.c_str());
      return -1;
    }
    cache.pack = it->second;
    const int32_t texture =
        scene_texture_by_name(renderer, cache, scene_texture_picture_name(row.file, n - row.slot_a));
    cache.pack = nullptr;
    return texture;
  }
  return -1;
}

}  // namespace

int32_t scene_texture_by_manifest_number(const AssetManifest& manifest, PackLibrary& packs, Renderer& renderer,
                                         TextureCache& cache, int32_t n) {
  // A run of one picture opens and drops its pack on each call. For many pictures one shared run,
  // as in load_stage, saves the repeated opening.
  PictureRun run{packs, {}};
  return numbered_picture(run, manifest, renderer, cache, n);
}

bool load_stage(StageModels& models, const StageProps& props, int32_t selector, int32_t moon_frame,
                const AssetManifest& manifest, PackLibrary& packs, Renderer& renderer, TextureCache& cache,
                std::string& error) {
  models = StageModels{};
  // Kept as a pointer, so the props must stay alive as long as this record is stepped or drawn.
  models.props = &props;
  models.selector = selector;
  // The low bit of the selector: 5 is a night stage and takes the second craft and sky sets.
  models.night = selector & 1;
  models.moon_frame = moon_frame;
  const int n = models.night;
  // The order decides who owns a number that two sets share, and the shared set comes last. A
  // failure leaves the sets before it mapped, but the steps below aren't reached.
  const int32_t sets[4] = {props.prop_asset_sets[selector & 7], props.craft_asset_sets[n], props.sky_asset_sets[n],
                           kSharedModelSet};
  for (int32_t asset : sets) {
    if (!scene_load_stage_model_set(models, asset, manifest, packs, renderer, cache, error)) return false;
  }
  make_glow_quad(models, renderer);
  {
    // The block ends the run, which gives the packs back before the meshes are made. Results are
    // kept for the sky screens alone, as these are drawn with a texture override; the glow and
    // moon are drawn by number.
    PictureRun run{packs, {}};
    numbered_picture(run, manifest, renderer, cache, kGlowPicture);
    for (int32_t number : props.moon_textures) numbered_picture(run, manifest, renderer, cache, number);
    for (int i = 0; i < 5; ++i)
      models.sky_screen_textures[i] = numbered_picture(run, manifest, renderer, cache, props.sky_screen_textures[i]);
  }
  models.screen_mesh_a = upload_copy(models, renderer, kScreenModelA[n]);
  models.screen_mesh_b = upload_copy(models, renderer, kScreenModelB[n]);
  // Needs the props and selector set above to choose the route.
  scene_init_sky_ship(models);
  return true;
}

void scene_update_stage_objects(StageModels& models, const StagePart& stage) {
  // Keeps the count within the fixed prop array, whatever the World says.
  const size_t count = static_cast<size_t>(std::clamp(stage.prop_count, 0, kStagePropCount));
  // A new count may put another prop at an index, so all objects then start from their current
  // pose instead of sweeping there. The first step after loading falls under this too.
  const bool changed = count != models.objects.size();
  models.objects.resize(count);
  for (size_t i = 0; i < count; ++i) {
    StageObjectView& v = models.objects[i];
    const StageProp& p = stage.props[i];
    v.previous = v.current;
    v.current = scene_fixed_matrix_to_float(p.xform);
    if (changed) v.previous = v.current;
    v.model = p.model;
    v.visible = (p.flags & 0x20) == 0 ? 1 : 0;
  }

  const SupplyCraft& craft = stage.craft;
  models.craft_previous = models.craft_current;
  models.craft_current = scene_fixed_matrix_to_float(craft.pose);
  // A craft that shows up again does not sweep from where it was last seen.
  if (craft.state != models.craft_state &&
      (models.craft_state == kCraftStateNone || models.craft_state == kCraftStateRunOver))
    models.craft_previous = models.craft_current;
  models.hatch_previous = models.hatch_current;
  models.hatch_current = static_cast<float>(craft.hatch) * kFixedScale;
  const float rotor = static_cast<float>(craft.rotor) * kFixedScale;
  // With 6.2 last step and 0.1 now, previous becomes about -0.083, and the frame turns through
  // 0.18 forward instead of 6.1 back.
  models.rotor_previous = models.rotor_current;
  // The World wraps the rotor; unwrap so the frame turns it forward.
  if (rotor < models.rotor_current) models.rotor_previous -= kStageModelsTwoPi;
  models.rotor_current = rotor;
  // Assigned after the comparison above, which needs last step's state. A stage without a craft is
  // stored as state 0, which draw_craft skips.
  models.craft_state = stage.setup.no_craft ? kCraftStateNone : craft.state;

  for (int i = 0; i < 3; ++i) {
    const SupplyCrate& c = stage.crates[i];
    // Bit 4 alone doesn't count as active: states 0 and 4 hide the crate, 5 shows it. The second
    // test lets crate i appear when crates_aboard is at least i, so a value of 1 admits crates 0
    // and 1.
    const bool active = (c.state & ~0x4) != 0 && craft.crates_aboard >= i;
    const Vec3 p = fixed_point(c.pos);
    // Reads the old active flag, so it must come before that flag is replaced. A crate that has
    // just become active starts at its own position and not where the slot's last crate ended.
    models.crate_previous[i] = models.crate_active[i] ? models.crate_current[i] : p;
    models.crate_current[i] = p;
    models.crate_active[i] = active ? 1 : 0;
    models.crate_type[i] = c.kind;
    models.crate_spin[i] = static_cast<float>(c.spin) * kFixedScale;
  }

  const int32_t s = craft.state;
  if (models.night && s != kCraftStateNone && s != kCraftStateWreck && s != kCraftStateRunOver &&
      s != kCraftStateHeld) {
    // One cycle is 3.5 / 0.07 = 50 steps, of which about 14 are above zero and show light. In the
    // excluded states the value rests.
    models.blink -= 0.07f;
    if (models.blink < -2.5f) models.blink += 3.5f;
  }
  scene_step_sky_ship(models);
}

void scene_init_sky_ship(StageModels& models) {
  SkyShip& s = models.sky;
  s = SkyShip{};
  mat4_identity(&s.current);
  mat4_identity(&s.previous);
  const int32_t sel = models.selector & 7;
  // Stored before sky_route is called, because that function reads the route number from this
  // record.
  s.route = models.props ? models.props->sky_routes[sel] : -1;
  s.segments = models.props ? models.props->sky_route_counts[sel] : 0;
  const std::vector<RouteSegment>* route = sky_route(models);
  s.flying = route ? 1 : 0;
  // Both positions start on the first control point, so the ship doesn't sweep in from the origin.
  if (route) s.position = s.position_previous = fixed_point((*route)[0].p[0]);
}

void scene_step_sky_ship(StageModels& models) {
  const std::vector<RouteSegment>* route = sky_route(models);
  SkyShip& s = models.sky;
  if (!route || !s.flying) return;
  // The old values are saved before anything moves, since drawing blends from these to the new
  // ones.
  s.previous = s.current;
  s.tilt_previous = s.tilt;
  s.propeller_previous = s.propeller;
  s.position_previous = s.position;

  const int32_t last = static_cast<int32_t>(route->size()) - 1;
  // The segment number may run past the stored route, because it is bounded by s.segments and not
  // by the route's length; the clamp then repeats the last segment.
  const int32_t k = std::clamp(s.segment, 0, last);
  s.position = bezier((*route)[static_cast<size_t>(k)], s.t);
  // Advanced after the position is taken, so a segment begins exactly at t = 0. At 0.0015 a step
  // it lasts about 667 steps.
  s.t += 0.0015f;
  if (s.t > 1.0f) {
    s.t = 0.0f;
    const int32_t old = s.segment;
    // With segments = 2 the ship flies 0, 1, 2 and then 0 again. The return to 0 starts no tilt.
    if (old < s.segments) {
      s.segment = old + 1;
      tilt_after_segment(s, old);
    } else {
      s.segment = 0;
    }
  }
  s.propeller += 0.015f;
  // Both angles drop by a full turn, so their difference stays 0.015: 6.275 and 6.290 become about
  // -0.008 and 0.007.
  if (s.propeller > kStageModelsTwoPi) {
    s.propeller -= kStageModelsTwoPi;
    s.propeller_previous -= kStageModelsTwoPi;
  }
  // Runs after the segment change, so a tilt that a finished segment starts already moves in this
  // step.
  step_tilt(s);

  // The heading comes from the ground track: height is left out, so the ship stays level while the
  // route climbs. z is negated because frame_rows expects it so.
  const Vec3 f = normalized({s.position.x - s.position_previous.x, 0, -(s.position.z - s.position_previous.z)});
  const Vec3 side = normalized({f.z, 0, -f.x});
  const Vec3 up = normalized(cross(f, side));
  s.current = frame_rows(side, up, f, s.position);

  // Despite its name this moves nothing: drawing uses its positive half as the strength of the lit
  // parts. One wave takes about 251 steps.
  s.bob_sine = std::sin(s.bob_angle);
  s.bob_angle += 0.025f;
  if (s.bob_angle > kStageModelsTwoPi) s.bob_angle -= kStageModelsTwoPi;
  s.dirty = 1;

  // Two small advances make 0.0005 a step, so the screen switches on or off about every 2000
  // steps. The picture changes when it comes on, which gives picture 0, dark, picture 1, dark and
  // so on through all five.
  for (int half = 0; half < 2; ++half) {
    s.screen_phase += 0.00025f;
    if (s.screen_phase > 1.0f) {
      s.screen_phase -= 1.0f;
      s.screen_on = s.screen_on ? 0 : 1;
      if (s.screen_on) s.screen_picture = (s.screen_picture + 1) % 5;
    }
  }
}

void scene_draw_stage_model(const StageModels& models, int32_t number, const Mat4& matrix, int32_t list, uint32_t flags,
                            const CameraMatrices& camera, std::vector<DrawListEntry>& entries, int32_t mesh_override,
                            int32_t texture_override, int32_t colour_override) {
  int32_t mesh = -1, texture_base = 0;
  const SlotModel* model = find_model(models, number, &mesh, &texture_base);
  if (!model) return;
  const size_t first = entries.size();
  scene_emit_model_items(*model, mesh_override >= 0 ? mesh_override : mesh, texture_base, matrix, list, flags,
                         camera.view, entries);
  // The texture override is written even when it is -1, while -1 for the colour keeps what the
  // model gave. Opaque full white has the same bits as -1 and so counts as no override.
  for (size_t i = first; i < entries.size(); ++i) {
    entries[i].texture_override = texture_override;
    if (colour_override != -1) entries[i].colour = static_cast<uint32_t>(colour_override);
  }
}

void scene_draw_sky_ship(StageModels& models, Renderer& renderer, const CameraMatrices& camera, float alpha,
                         std::vector<DrawListEntry>& entries) {
  SkyShip& s = models.sky;
  if (!s.flying) return;
  const int n = models.night;
  // The screen meshes are rewritten at most once after a step, however many frames are drawn
  // before the next one.
  if (s.dirty) {
    s.dirty = 0;
    rewrite_screen(models, renderer, kScreenModelA[n], models.screen_mesh_a);
    rewrite_screen(models, renderer, kScreenModelB[n], models.screen_mesh_b);
  }
  const Mat4 m = scene_lerp_matrix(s.previous, s.current, alpha);
  const float tilt = stage_models_lerp(s.tilt_previous, s.tilt, alpha);
  const float q = -stage_models_lerp(s.propeller_previous, s.propeller, alpha);
  // A sine of 0.5 gives 127 and the colour 0x7FFFFFFF, and the negative half gives 0. The shift is
  // done unsigned because strengths above 127 reach the sign bit.
  const int32_t colour =
      static_cast<int32_t>(static_cast<uint32_t>(std::max(0.0f, s.bob_sine) * 255.0f) << 24 | 0xFFFFFF);
  const int32_t screen = s.screen_on ? models.sky_screen_textures[s.screen_picture] : -1;
  const uint32_t screen_flags = s.screen_on ? 0x2000000 : 0x2080000;
  // Turns about a line at x = 40.2, which stays fixed while the rest swings. w2 mirrors it at
  // -40.2 with the opposite angle, so one tilt value moves both sides alike.
  const Mat4 w1 = m * mat4_translation(40.2f, 0, 0) * mat4_rotation_z(-tilt) * mat4_translation(-40.2f, 0, 0);
  const Mat4 w2 = m * mat4_translation(-40.2f, 0, 0) * mat4_rotation_z(tilt) * mat4_translation(40.2f, 0, 0);
  auto draw = [&](int32_t number, const Mat4& at, int32_t list, uint32_t flags, int32_t mesh = -1, int32_t texture = -1,
                  int32_t tint = -1) {
    scene_draw_stage_model(models, number, at, list, flags, camera, entries, mesh, texture, tint);
  };
  const int32_t off = n ? 15 : 0;  // night models follow the day's
  draw(1214 + off, m, kListOpaque, 0x2000000);
  draw(1224 + off, m, kListOpaque, 0x2000020, -1, -1, colour);
  draw(1216 + off, w1, kListOpaque, 0x2000000);
  draw(1219 + off, w1, kListFading, 0x2000020, -1, -1, colour);
  draw(1218 + off, w1, kListFading, screen_flags, models.screen_mesh_a, screen);
  // This model and 1221 further down have no night counterpart and are drawn by day alone.
  if (!n) draw(1217, w1, kListOpaque, 0x2000000);
  draw(1220 + off, w2, kListOpaque, 0x2000000);
  draw(1223 + off, w2, kListFading, 0x2000020, -1, -1, colour);
  draw(1222 + off, w2, kListFading, screen_flags, models.screen_mesh_b, screen);
  if (!n) draw(1221, w2, kListFading, 0x2000000);
  if (n) {
    const Mat4 spin = mat4_rotation_y(q);
    // The offset is applied outside the spin, so each propeller turns about its own centre. All
    // four share one angle.
    draw(1225, m * mat4_translation(3.06f, -9.16f, -13.33f) * spin, kListFading, 0);
    draw(1226, m * mat4_translation(-2.67f, -9.16f, 3.96f) * spin, kListFading, 0);
    draw(1227, m * mat4_translation(3.24f, -9.16f, 20.97f) * spin, kListFading, 0x2000000);
    draw(1228, m * mat4_translation(-4.54f, -9.16f, 38.55f) * spin, kListFading, 0x2000000);
    draw(1230, m, kListGlow, 0);
    draw(1232, m, kListFading, 0x2000000);
  } else {
    draw(1215, m, kListGlow, 0);
  }
}

void scene_draw_stage_models(StageModels& models, Renderer& renderer, const CameraMatrices& camera, const Vec3& eye,
                             float alpha, std::vector<DrawListEntry>& entries) {
  // Before loading there are no props, and the helpers below read them without a check.
  if (!models.props) return;
  for (const StageObjectView& v : models.objects) {
    if (v.visible)
      scene_draw_stage_model(models, v.model, scene_lerp_matrix(v.previous, v.current, alpha), kListOpaque, 0, camera,
                             entries, -1, -1, -1);
  }
  draw_craft(models, camera, alpha, entries);
  draw_crates(models, eye, alpha, camera, entries);
  draw_moon(models, eye, camera, entries);
  scene_draw_sky_ship(models, renderer, camera, alpha, entries);
}
