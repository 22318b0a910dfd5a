// The two model passes over ready-made instances: the models the combat
// effects queued in the last effects update, and the first-person HUD's
// models and quads, which the scene frame has the effects draw in list 11
// when the screen has one view.
#pragma once
#include <cstdint>
#include <vector>

#include "src/packs/pack_records.h"
#include "src/render/mat4.h"

struct EffectsSystem;
struct DrawListEntry;
struct SceneHud;

// Each queued model, dimmed white, in list 9: a quad entry as a facing quad
// at its matrix's translation, any other as its effect model.
void fx_draw_queued_models(EffectsSystem& fx, const Mat4& view, const Vec3& eye, std::vector<DrawListEntry>& items);
// The HUD's model items as effect models (1245 widened for views wider than
// 4:3), then, when `mesh` is 0 or more, each sprite item with a texture as
// `model` with that texture. Nothing unless the record is on.
void fx_draw_models(EffectsSystem& fx, const SceneHud& hud, const SlotModel& model, int32_t mesh, float aspect,
                    std::vector<DrawListEntry>& items);
