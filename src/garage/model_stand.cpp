// The stand's layout, placement, turning, drag and drawing.
#include "src/garage/model_stand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "src/battle/draw_lists.h"
#include "src/battle/mesh_passes.h"
#include "src/battle/model_pose.h"
#include "src/battle/scene_frame.h"
#include "src/battle/scenery.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/ui/ui_kit.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int32_t kStandTextureSet = 1557;
constexpr int32_t kIdleClip = 28;
// The stand's clock is taken modulo this number, so the clip's time runs 0..43 and starts over.
constexpr int32_t kIdleClipTicks = 44;
constexpr uint32_t kPartDrawFlags = 0x18040000u;
constexpr const char* kLayoutFile = "model_viewer";

// The built-in class point sets a..d: one (x, y, z) per class 0..20.
constexpr float kClassPoints[4][21][3] = {
    {{1.3f, 0.6f, -6.0f}, {1.3f, 0.4f, -5.5f},  {1.2f, 0.7f, -6.0f},  {1.2f, 0.5f, -5.8f}, {1.2f, 0.7f, -6.0f},
     {1.4f, 0.2f, -5.0f}, {1.5f, -0.2f, -5.0f}, {1.5f, -0.2f, -5.0f}, {1.3f, 0.2f, -5.0f}, {1.5f, 0.3f, -5.0f},
     {1.3f, 0.6f, -5.0f}, {1.4f, 0.4f, -5.3f},  {1.4f, 0.5f, -5.0f},  {1.4f, 0.5f, -5.3f}, {1.4f, 0.4f, -5.3f},
     {1.3f, 0.6f, -5.0f}, {1.3f, 0.7f, -5.3f},  {1.4f, 0.5f, -5.0f},  {1.4f, 0.5f, -5.3f}, {1.4f, 0.4f, -5.3f},
     {1.3f, 0.6f, -5.0f}},
    {{2.0f, 0.4f, -5.69f}, {2.3f, 0.2f, -4.5f},  {2.0f, 0.4f, -5.69f}, {2.3f, 0.2f, -4.5f}, {2.0f, 0.2f, -5.3f},
     {2.2f, -0.3f, -3.8f}, {2.3f, -0.1f, -4.0f}, {2.3f, -0.1f, -4.0f}, {2.3f, 0.1f, -4.2f}, {2.4f, 0.3f, -3.9f},
     {2.4f, 0.5f, -3.9f},  {2.5f, 0.2f, -4.8f},  {2.4f, 0.1f, -4.3f},  {2.5f, 0.2f, -4.8f}, {2.4f, 0.1f, -4.3f},
     {2.5f, 0.2f, -3.8f},  {2.5f, 0.2f, -3.8f},  {2.37f, 0.4f, -3.7f}, {2.1f, 0.3f, -3.5f}, {2.1f, 0.3f, -3.5f},
     {2.0f, 0.4f, -5.69f}},
    {{3.3f, 0.4f, -3.09f}, {3.3f, 0.4f, -3.09f}, {3.3f, 0.4f, -3.09f}, {3.3f, 0.4f, -3.09f}, {3.3f, 0.4f, -3.09f},
     {3.5f, 0.3f, -2.3f},  {3.5f, 0.0f, -2.3f},  {3.5f, 0.0f, -2.3f},  {3.5f, 0.3f, -2.3f},  {3.5f, 0.3f, -2.3f},
     {3.5f, 0.3f, -2.3f},  {3.6f, 0.3f, -2.3f},  {3.6f, 0.3f, -2.3f},  {3.6f, 0.3f, -2.3f},  {3.6f, 0.3f, -2.3f},
     {3.6f, 0.3f, -2.3f},  {3.6f, 0.3f, -2.3f},  {3.6f, 0.3f, -2.3f},  {3.6f, 0.3f, -2.3f},  {3.6f, 0.3f, -2.3f},
     {3.6f, 0.3f, -2.3f}},
    {{3.1f, 1.0f, -3.0f}, {3.1f, 1.0f, -3.0f}, {3.1f, 1.0f, -3.0f}, {3.1f, 1.0f, -3.0f}, {3.1f, 1.0f, -3.0f},
     {2.9f, 0.4f, -2.5f}, {2.9f, 0.4f, -2.5f}, {2.9f, 0.4f, -2.5f}, {2.9f, 0.8f, -2.5f}, {2.9f, 0.8f, -2.5f},
     {2.9f, 0.8f, -2.5f}, {3.0f, 0.9f, -2.4f}, {3.0f, 0.9f, -2.4f}, {3.0f, 0.9f, -2.4f}, {3.0f, 0.9f, -2.4f},
     {3.0f, 0.9f, -2.4f}, {3.0f, 0.9f, -2.4f}, {3.0f, 1.1f, -2.3f}, {3.0f, 0.9f, -2.4f}, {3.0f, 1.0f, -2.4f},
     {3.1f, 1.0f, -3.0f}},
};

void empty_slot(StandSlot& s) { s = StandSlot{}; }

// Once off is set, garage_stand_load_layout stops before it reads tables, so the message is not
// repeated on every screen.
void tell_missing(ModelStand& stand, const char* table) {
  std::fprintf(stderr, "model stand: no %s in ui/layouts/model_viewer.sexp (re-extract ui)\n", table);
  stand.off = true;
}

// n numbers of the table from `first`, as floats; false (and off) when the
// table is missing or short.
bool read_numbers(Ui& ui, ModelStand& stand, const char* name, size_t first, size_t n, float* out) {
  // The length is checked before anything is written, so on failure out is left as it was.
  const LayoutTable* t = ui_find_table(ui, kLayoutFile, name);
  if (!t || t->numbers.size() < first + n) {
    tell_missing(stand, name);
    return false;
  }
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(t->numbers[first + i]);
  return true;
}

bool read_fit_list(Ui& ui, ModelStand& stand, const char* name, std::vector<int32_t>& out) {
  const LayoutTable* t = ui_find_table(ui, kLayoutFile, name);
  if (!t || t->numbers.empty()) {
    tell_missing(stand, name);
    return false;
  }
  out.clear();
  for (double v : t->numbers) out.push_back(static_cast<int32_t>(v));
  return true;
}

// Fills the stand's tables and stops at the first one that is missing. It runs on each layout
// load, so the lists are cleared before they are filled again.
bool read_tables(Ui& ui, ModelStand& s) {
  float cameras[70];
  if (!read_numbers(ui, s, "model_viewer_places", 0, 35, &s.places[0][0])) return false;
  if (!read_numbers(ui, s, "model_viewer_cameras", 0, 70, cameras)) return false;
  // Each place has ten camera numbers and only the last three, the light direction, are kept:
  // place 2 reads 27, 28 and 29.
  for (int i = 0; i < kStandPlaces; ++i) s.lights[i] = {cameras[10 * i + 7], cameras[10 * i + 8], cameras[10 * i + 9]};
  if (!read_numbers(ui, s, "model_viewer_spread_a", 0, 36, &s.spread_a[0][0])) return false;
  // Starts after six blocks of 36 numbers, so this is block 6, the one emit_item picks for spread
  // 6.
  if (!read_numbers(ui, s, "model_viewer_spread_b", 216, 36, &s.spread_b[0][0])) return false;
  if (!read_fit_list(ui, s, "model_viewer_fit_body", s.fit_body)) return false;
  if (!read_fit_list(ui, s, "model_viewer_fit_leg", s.fit_leg)) return false;
  if (!read_fit_list(ui, s, "model_viewer_fit_arm", s.fit_arm)) return false;
  if (!read_fit_list(ui, s, "model_viewer_fit_back", s.fit_back)) return false;
  const LayoutTable* places = ui_find_table(ui, kLayoutFile, "model_viewer_part_places");
  const LayoutTable* points = ui_find_table(ui, kLayoutFile, "model_viewer_class_points");
  if (!places || !points || points->strings.size() < kStandPlaces) {
    std::fprintf(stderr, "model stand: no D_00242038 or D_00242648 (re-extract ui)\n");
    s.off = true;
    return false;
  }
  s.part_places.clear();
  // Takes whole rows of six and drops a short tail: 20 numbers make three rows.
  for (size_t i = 0; i + 6 <= places->numbers.size(); i += 6) {
    std::array<float, 6> row;
    for (size_t k = 0; k < 6; ++k) row[k] = static_cast<float>(places->numbers[i + k]);
    s.part_places.push_back(row);
  }
  static const char* const kSets[4] = {"model_viewer_points_a", "model_viewer_points_b", "model_viewer_points_c",
                                       "model_viewer_points_d"};
  for (int i = 0; i < kStandPlaces; ++i) {
    // A name that matches none of the sets leaves -1, and garage_stand_point then uses the fixed
    // numbers of the place.
    s.class_points[i] = -1;
    for (int k = 0; k < 4; ++k)
      if (points->strings[static_cast<size_t>(i)] == kSets[k]) s.class_points[i] = k;
  }
  return true;
}

// Reads the manifest, the fighter table and the stand's textures. It is called only while ready is
// false, and a failure sets off, so it is not tried again.
void read_core_assets(Ui& ui, ModelStand& s) {
  std::string error = "no pack library";
  s.manifest.clear();
  // The tests run in order, so without a pack library the error keeps the text it started with.
  const bool read = ui.packs && ui.packs->core.read_manifest(s.manifest, error) &&
                    ui.packs->core.read_fighter_table(s.fighters, error);
  if (!read) {
    std::fprintf(stderr, "model stand: %s\n", error.c_str());
    s.off = true;
    return;
  }
  scene_load_texture_sets(s.scene->texture_numbers, s.manifest, {kStandTextureSet});
  std::string ignored;  // a missing "battle" pack is not an error
  if (const PackFile* battle = ui.packs->get("battle", ignored)) {
    if (ui.renderer) scene_texture_ids_for_names(*ui.renderer, s.scene->textures, s.scene->texture_numbers, battle);
    ui.packs->drop("battle");
  }
  // A build without parts is added behind the rows just read. As this function does not run again
  // once ready is set, the table gains the row only once.
  StandBuildRow row;
  row.body = row.leg = -1;
  std::fill(std::begin(row.weapons), std::end(row.weapons), -1);
  row.colour = 0;
  row.sticker = -1;
  s.fighters.builds.push_back(row);
  // Set last, since update, drawing and loading of extras all hold back until it is true.
  s.ready = true;
}

// The legs decide the class; the body's class is used only when the legs have none.
int32_t model_class(const MachineModel& m) {
  return m.classes[kMachineLegs] >= 0 ? m.classes[kMachineLegs] : m.classes[kMachineBody];
}

Vec3 point_or_zero(const ModelStand& s, const MachineModel& m, int32_t place) {
  Vec3 p{0, 0, 0};
  if (!garage_stand_point(s, m, place, p)) p = {0, 0, 0};
  return p;
}

bool row_whole(const BuildRow& r, bool need_chip) { return r.body >= 0 && r.leg >= 0 && (!need_chip || r.chip >= 0); }

// Puts a machine at its place. A whole one stands at the point for its class and, in the hub,
// keeps the yaw it already has, so a change of machine there does not jump the turn. A loose one
// stands at the place's fixed numbers, except in the hub, and takes the place's yaw.
void place_machine(ModelStand& s, const MachineModel& m) {
  const float* p = s.places[s.place];
  if (!s.loose) {
    s.machine_position = point_or_zero(s, m, s.place);
    if (s.place != kStandHub) s.machine_yaw = p[3];
    return;
  }
  s.machine_position = s.place == kStandHub ? point_or_zero(s, m, s.place) : Vec3{p[0], p[1], p[2]};
  s.machine_yaw = p[3];
}

void update_machine(Ui& ui, ModelStand& s) {
  bool pending = false;
  const bool need_chip = s.place != kStandMarket && s.place != kStandSpec;
  const MachineModel* m = garage_stand_model(ui, s, s.shown, need_chip, nullptr, &pending);
  // While the model is pending, changed stays set, so the next update asks again and the old
  // machine stays on the stand until then.
  if (pending) return;
  // Cleared even when no model came back, so a failed build is not asked for on each update.
  s.changed = false;
  garage_build_present_parts(s.shown, s.present);
  s.machine = m;
  // A model from a build that lacks a needed part is shown as separate parts instead of a posed
  // machine.
  s.loose = m && !row_whole(s.shown, need_chip);
  s.spin = s.places[s.place][4];
  if (m) place_machine(s, *m);
}

// Loads the part that garage_stand_show_part asked for, as a build with that single id set. As
// with the machine, the request stays in part_kind while the model is pending.
void update_part(Ui& ui, ModelStand& s) {
  BuildRow row;
  row.sticker = kNoSticker;
  // Indexed by part_kind, which garage_stand_show_part keeps within 0..3; arms and backs use their
  // first side.
  int32_t* ids[4] = {&row.body, &row.leg, &row.arm_a, &row.back_a};
  *ids[s.part_kind] = s.part_id;
  bool pending = false;
  const MachineModel* m = garage_stand_model(ui, s, row, false, nullptr, &pending);
  if (pending) return;
  s.part_fit = m ? garage_stand_fit_point(s, s.part_kind, *m) : -1;
  // A part without a fit point is not shown, and garage_stand_draw then falls back to the machine.
  s.part = s.part_fit >= 0 ? m : nullptr;
  s.part_kind = -1;
  s.part_grow = 0;
  s.part_yaw = s.places[s.place][3];
}

// Moves everything on the stand by one update, with the turn that garage_stand_drag has just
// worked out.
void turn_and_move(ModelStand& s) {
  // Spin is in degrees per update: 1 adds about 0.0175 radians. It stops while the pointer is
  // dragging.
  const float step = s.turning ? 0.0f : s.spin * kPi / 180.0f;
  if (s.machine && !s.loose) s.machine_yaw += step;
  // The drag turns the part when one is shown and otherwise the machine, the same choice
  // garage_stand_draw makes. A selected extra gets the turn as well, in the loop below.
  if (s.part) {
    s.part_yaw += s.turn;
  } else if (s.machine) {
    s.machine_yaw += s.turn;
  }
  for (int i = 0; i < kStandSlots; ++i) {
    StandSlot& slot = s.slots[i];
    if (!slot.shown || !slot.model) continue;
    slot.yaw += step;
    if (s.selected == i) slot.yaw += s.turn;
    Vec3 target = point_or_zero(s, *slot.model, s.place);
    // At the dealer and the market an extra that is not selected heads for a point 8 to the side,
    // so a change of selection slides one out and the other in.
    if ((s.place == kStandDealer || s.place == kStandMarket) && s.selected != i) target.x += 8;
    // Covers a twentieth of the remaining way per update: a gap of 8 shrinks to 7.6, then 7.22.
    slot.position.x = 0.95f * slot.position.x + 0.05f * target.x;
    slot.position.y = 0.95f * slot.position.y + 0.05f * target.y;
    slot.position.z = 0.95f * slot.position.z + 0.05f * target.z;
  }
  // Counts up to 15 and stays there: 14 gives 15 and 15 gives 15 again. Drawing divides by 15, so
  // the part ends at full size.
  if (s.part) s.part_grow = std::min(s.part_grow, 14) + 1;
  ++s.clock;
}

// Finds one filled slot that still has no model. Slot n goes first, so the one asked for does not
// wait for the others.
bool slot_to_load(const ModelStand& s, int32_t n, int32_t& out) {
  if (n >= 0 && n < kStandSlots && s.slots[n].filled && !s.slots[n].model) {
    out = n;
    return true;
  }
  // The market loads from slot 2 down, the other places from slot 0 up.
  const int32_t order[3] = {s.place == kStandMarket ? 2 : 0, 1, s.place == kStandMarket ? 0 : 2};
  for (int32_t i : order) {
    if (s.slots[i].filled && !s.slots[i].model) {
      out = i;
      return true;
    }
  }
  return false;
}

// Parts drawn as separate models: the part's mesh under S x M x S.
void emit_part(const MachineModel& m, int part, const Mat4& matrix, const Mat4& view,
               std::vector<DrawListEntry>& entries) {
  // Both lists are read with front() below, which must not be called on an empty one.
  if (!m.part_flags[part] || m.part_sets[part].models.empty() || m.part_meshes[part].mesh_ids.empty()) return;
  const Mat4 flip = mat4_scaling(1, 1, -1);
  // Flipping on both sides mirrors the matrix in z: a move of +3 becomes -3. Whole machines get
  // the same mirroring in emit_item by a negated z and a changed angle.
  const Mat4 root = scene_mat4_product(scene_mat4_product(flip, matrix), flip);
  const size_t first = entries.size();
  scene_emit_model_items(m.part_sets[part].models.front(), m.part_meshes[part].mesh_ids.front(), 0, root, 2,
                         kPartDrawFlags, view, entries);
  // Only the entries this part has just added are changed; earlier ones may carry another model's
  // paint.
  for (size_t i = first; i < entries.size(); ++i) {
    entries[i].list = 4;
    entries[i].texture_override = m.paint_texture;
  }
}

// Adds one item in one of three ways: parts side by side when spread is set, a single part at its
// fit point when fit is set, or else the whole machine in its idle pose. Spread wins when both are
// set.
void emit_item(const ModelStand& s, const StandItem& it, const CameraMatrices& camera,
               std::vector<DrawListEntry>& entries, std::vector<DrawListEntry>& attached, ModelPose& pose) {
  const MachineModel& m = *it.model;
  if (it.spread >= 0 || it.fit >= 0) {
    const Mat4 base =
        scene_mat4_product(mat4_translation(it.position[0], it.position[1], it.position[2]), mat4_rotation_y(it.yaw));
    if (it.spread >= 0) {
      // Spread 6 has its own table; the other values use the first one.
      const float(&rows)[6][6] = it.spread == 6 ? s.spread_b : s.spread_a;
      for (int p = 0; p < 6; ++p) {
        if (!it.parts[p]) continue;
        const float* r = rows[p];
        Mat4 mm = scene_mat4_product(base, mat4_translation(r[0], r[1], r[2]));
        mm = scene_mat4_product(scene_mat4_product(mm, mat4_rotation_y(r[4])),
                                mat4_scaling(it.scale, it.scale, it.scale));
        emit_part(m, p, mm, camera.view, entries);
      }
      return;
    }
    if (static_cast<size_t>(it.fit) >= s.part_places.size()) return;
    // The first part present in this order is drawn and the function returns, so a fit item shows
    // one part only.
    static const int kOrder[6] = {kMachineBody, kMachineLegs, kMachineBackB, kMachineArmB, kMachineBackA, kMachineArmA};
    const std::array<float, 6>& pp = s.part_places[static_cast<size_t>(it.fit)];
    for (int p : kOrder) {
      if (!m.part_flags[p]) continue;
      // Moving up 4, scaling and moving back makes the part grow around a point 4 above its base:
      // at scale 0.5 a point at height 0 lands at 2, while height 4 stays put.
      Mat4 mm = scene_mat4_product(base, mat4_translation(0, 4, 0));
      mm = scene_mat4_product(mm, mat4_scaling(it.scale, it.scale, it.scale));
      mm = scene_mat4_product(mm, mat4_translation(0, -4, 0));
      mm = scene_mat4_product(mm, mat4_translation(pp[0], pp[1], pp[2]));
      mm = scene_mat4_product(mm, mat4_rotation_z(pp[5]));
      mm = scene_mat4_product(mm, mat4_rotation_y(pp[4]));
      mm = scene_mat4_product(mm, mat4_rotation_x(pp[3]));
      emit_part(m, p, mm, camera.view, entries);
      return;
    }
    return;
  }
  // The angle follows from the mirrored z. It is used for the root and also stored with the
  // entries below, so the two must agree.
  const float angle = kPi - it.yaw;
  const Mat4 root =
      scene_mat4_product(mat4_translation(it.position[0], it.position[1], -it.position[2]), mat4_rotation_y(angle));
  PoseContext ctx;
  scene_pose_context_init(ctx, m, kIdleClip, static_cast<float>(s.clock % kIdleClipTicks), root);
  scene_eval_model_pose(ctx, pose);
  // Marks where this machine's entries begin, so that machines added earlier keep their own angle.
  const size_t first = entries.size();
  scene_build_model_items(m, pose, camera.eye, entries, true);
  for (size_t i = first; i < entries.size(); ++i) entries[i].extra[0] = angle;
  // Attachments go to a list of their own, because garage_stand_draw_items draws them in a second
  // pass.
  scene_emit_attachment_items(m, pose, 2, kDrawUnlit, 0xFFFFFFFFu, attached);
}

}  // namespace

ModelStand::ModelStand() : scene(std::make_unique<Scenery>()) {}
ModelStand::~ModelStand() = default;

// Empties the stand and drops open requests. The extras are hidden but keep their rows and models,
// and the tables stay loaded.
void ModelStand::clear() {
  machine = nullptr;
  part = nullptr;
  changed = false;
  part_kind = -1;
  dragging = false;
  for (StandSlot& s : slots) s.shown = false;
  selected = -1;
}

// Prepares the stand for place n; a number out of range becomes place 0. The old contents are
// dropped before the off test, so even a stand that is off holds nothing from the last screen. A
// caller that wants its own drag_rect must set it afterwards.
void garage_stand_load_layout(Ui& ui, ModelStand& s, int32_t n) {
  s.place = n >= 0 && n < kStandPlaces ? n : 0;
  s.machine = nullptr;
  s.part = nullptr;
  s.changed = false;
  s.part_kind = -1;
  s.dragging = false;
  garage_stand_set_extras(s, nullptr, 0);
  s.drag_rect = UiRect{340, 96, 640, 330, -1};
  if (s.off || !read_tables(ui, s)) return;
  const float* p = s.places[s.place];
  s.machine_yaw = p[3];
  s.spin = p[4];
  s.machine_position = {p[0], p[1], p[2]};
  if (!s.ready) read_core_assets(ui, s);
}

// Only notes the request; the model is fetched by a later garage_stand_update. A caller may pass
// the stand's own row after changing it in place, and then only the flag is set.
void garage_stand_show(ModelStand& s, const BuildRow& row) {
  if (&row != &s.shown) s.shown = row;
  s.changed = true;
}

// A bad kind or id takes the part away and returns false. A good one is only queued, so the part
// shown before stays until update_part has an answer.
bool garage_stand_show_part(ModelStand& s, int32_t kind, int32_t id) {
  if (kind < 0 || kind > 3 || id < 0) {
    s.part = nullptr;
    s.part_kind = -1;
    return false;
  }
  s.part_kind = kind;
  s.part_id = id;
  return true;
}

// Refills the slots from rows. Null rows empty them all, slots past count end up empty and rows
// past the last slot are ignored.
void garage_stand_set_extras(ModelStand& s, const BuildRow* rows, int32_t count) {
  for (int32_t i = 0; i < kStandSlots; ++i) {
    empty_slot(s.slots[i]);
    if (rows && i < count) {
      s.slots[i].row = rows[i];
      s.slots[i].filled = true;
    }
  }
  s.selected = -1;
}

// Rows and models stay in the slots, so a hidden extra can be picked again without loading.
void garage_stand_hide_extras(ModelStand& s) {
  for (StandSlot& slot : s.slots) slot.shown = false;
  s.selected = -1;
}

// Selects extra n and also loads at most one missing model per call. The selection comes first, so
// a slot loaded here is shown only by a later call; screens need to keep calling. An invalid n
// clears the selection but still lets the other slots load.
void garage_stand_pick_extra(Ui& ui, ModelStand& s, int32_t n) {
  if (!s.ready) return;
  const bool valid = n >= 0 && n < kStandSlots;
  if (!valid || !s.slots[n].filled) {
    s.selected = -1;
  } else if (s.slots[n].model) {
    s.slots[n].shown = true;
    s.selected = n;
  } else {
    s.selected = -1;
  }
  if (!s.idle()) return;
  int32_t k = -1;
  if (!slot_to_load(s, n, k)) return;
  StandSlot& slot = s.slots[k];
  const bool need_chip = s.place != kStandMarket;
  bool whole = false, pending = false;
  const MachineModel* m = garage_stand_model(ui, s, slot.row, need_chip, &whole, &pending);
  if (pending) return;
  if (!m || !whole) {
    // A row that gives no whole model is struck off, so slot_to_load passes on to the next slot
    // instead of trying it again.
    slot.filled = false;
    return;
  }
  slot.model = m;
  // Starts at its point, or 8 beside it at the dealer and the market, from where turn_and_move
  // slides it in once it is selected.
  slot.position = point_or_zero(s, *m, s.place);
  if (s.place == kStandDealer || s.place == kStandMarket) slot.position.x += 8;
  slot.yaw = s.places[s.place][3];
}

// The order matters: new models are put in place first, then the drag sets turn and turning, and
// turn_and_move uses both in the same update.
void garage_stand_update(Ui& ui, ModelStand& s) {
  if (!s.ready) return;
  garage_stand_begin(ui, s);
  if (s.changed) update_machine(ui, s);
  if (s.part_kind != -1) update_part(ui, s);
  garage_stand_drag(ui, s);
  turn_and_move(s);
}

void garage_stand_drag(Ui& ui, ModelStand& s) {
  UiPointer& p = ui.pointer;
  // Starts from zero each time, so a turn lasts only for the update in which the pointer moved.
  s.turn = 0;
  bool stepped = false;
  if (!s.dragging && p.pressed && p.over_rect(s.drag_rect) &&
      (s.place == kStandHangar || s.machine || s.part || s.selected != -1)) {
    s.dragging = true;
    s.last_x = p.x;
    // Uses up the press, so that a screen reading the pointer after the stand does not take it as
    // a click too.
    p.pressed = 0;
  }
  if (s.dragging) {
    if (p.held && p.visible) {
      // Moving 10 to the right turns by -0.15 radians. On the update that starts a drag last_x has
      // just been set, so the turn is 0, yet the spin already stops.
      s.turn += (p.x - s.last_x) * -0.015f;
      s.last_x = p.x;
      p.moved = 0;
      stepped = true;
    } else {
      s.dragging = false;
    }
  }
  s.turning = stepped;
}

// Gives the point where a model stands at a place. It fails only when the place has a class set
// and the model's class is outside 0..20; out is then left untouched.
bool garage_stand_point(const ModelStand& s, const MachineModel& m, int32_t place, Vec3& out) {
  const int32_t set = place >= 0 && place < kStandPlaces ? s.class_points[place] : -1;
  if (set < 0) {
    // A place out of range uses the numbers of place 0.
    const float* p = s.places[place >= 0 && place < kStandPlaces ? place : 0];
    out = {p[0], p[1], p[2]};
    return true;
  }
  const int32_t c = model_class(m);
  if (c < 0 || c > 20) return false;
  const float* q = kClassPoints[set][c];
  out = {q[0], q[1], q[2]};
  return true;
}

// Looks up the part's class in the list for its kind. A bad kind, a negative class or one past the
// end of the list gives -1, which update_part takes as not showable.
int32_t garage_stand_fit_point(const ModelStand& s, int32_t kind, const MachineModel& m) {
  const std::vector<int32_t>* lists[4] = {&s.fit_body, &s.fit_leg, &s.fit_arm, &s.fit_back};
  const int32_t parts[4] = {kMachineBody, kMachineLegs, kMachineArmA, kMachineBackA};
  if (kind < 0 || kind > 3) return -1;
  const int32_t c = m.classes[parts[kind]];
  if (c < 0 || static_cast<size_t>(c) >= lists[kind]->size()) return -1;
  return (*lists[kind])[static_cast<size_t>(c)];
}

void garage_build_present_parts(const BuildRow& r, bool (&present)[6]) {
  // The order is the part numbering that emit_item uses for its flags, spread rows and meshes, so
  // it must not be changed on its own.
  const int32_t ids[6] = {r.body, r.leg, r.arm_a, r.arm_b, r.back_a, r.back_b};
  for (int i = 0; i < 6; ++i) present[i] = ids[i] >= 0;
}

// Collects what is to be drawn: the part or, without one, the machine, and then each extra that is
// shown and loaded. The array has room for one item plus every slot, so it cannot overflow.
void garage_stand_draw(Ui& ui, ModelStand& s) {
  StandItem items[1 + kStandSlots];
  int32_t n = 0;
  const float* p = s.places[s.place];
  if (s.part) {
    StandItem& it = items[n++];
    it.model = s.part;
    it.position[0] = p[0], it.position[1] = p[1], it.position[2] = p[2];
    it.yaw = s.part_yaw;
    it.fit = s.part_fit;
    // part_grow 3 gives a scale of 0.2, and 15 gives 1.
    it.scale = static_cast<float>(s.part_grow) / 15.0f;
  } else if (s.machine) {
    StandItem& it = items[n++];
    it.model = s.machine;
    it.position[0] = s.machine_position.x, it.position[1] = s.machine_position.y;
    it.position[2] = s.machine_position.z;
    it.yaw = s.machine_yaw;
    if (s.loose) {
      // Sends a loose machine down the spread path of emit_item, where the flags copied next
      // decide which parts appear.
      it.spread = 0;
      std::copy(std::begin(s.present), std::end(s.present), it.parts);
    }
  }
  for (const StandSlot& slot : s.slots) {
    if (!slot.shown || !slot.model) continue;
    StandItem& it = items[n++];
    it.model = slot.model;
    it.position[0] = slot.position.x, it.position[1] = slot.position.y, it.position[2] = slot.position.z;
    it.yaw = slot.yaw;
  }
  garage_stand_draw_items(ui, s, items, n);
}

void garage_stand_draw_items(Ui& ui, ModelStand& s, const StandItem* items, int32_t count) {
  garage_stand_begin(ui, s);
  if (count <= 0 || !ui.renderer || !s.ready) return;
  Renderer& renderer = *ui.renderer;
  SceneView view;
  view.camera.eye[0] = 0, view.camera.eye[1] = 2, view.camera.eye[2] = 12;
  CameraMatrices camera;
  scene_camera_matrices(camera, view, kPi, 0, renderer.view_aspect(RenderRect{0, 0, 640, 480}), 52, 0);
  FrameLighting lighting;
  const Vec3& l = s.lights[s.place];
  // The light is mirrored in z like the models. A zero direction is left as it is, since scaling
  // it to length 1 would divide by zero.
  Vec3 dir{l.x, l.y, -l.z};
  const float len = mat4_vec3_length(dir);
  if (len > 0) mat4_vec3_scale(&dir, dir, 1.0f / len);
  lighting.light_direction = dir;
  Scenery& scene = *s.scene;
  scene.entries.clear();
  std::vector<DrawListEntry> attached;
  for (int32_t i = 0; i < count; ++i)
    if (items[i].model) emit_item(s, items[i], camera, scene.entries, attached, scene.fighter_pose);
  ScenePassContext ctx;
  ctx.renderer = &renderer;
  ctx.scenery = &scene;
  ctx.lighting = &lighting;
  ctx.view = camera.view;
  ctx.projection = camera.projection;
  ctx.view_projection = scene_mat4_product(camera.projection, camera.view);
  ctx.eye = camera.eye;
  // The lists hold pointers into the entry vectors, so they are built only after all items are
  // added; a vector that grew later could move its entries.
  DrawList first;
  for (const DrawListEntry& e : scene.entries) first.push_back(&e);
  // Matches the list number that emit_part gives its entries. The attachments follow as list 2.
  ctx.list = 4;
  scene_emit_kind9_items(ctx, first, ui.arena);
  if (!attached.empty()) {
    DrawList second;
    for (const DrawListEntry& e : attached) second.push_back(&e);
    ctx.list = 2;
    scene_build_mesh_pass(ctx, second, ui.arena);
  }
  ui.arena_used = true;
}
