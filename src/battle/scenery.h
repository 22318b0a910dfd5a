// The scenery: the stage and drawable scene of one fight, and the scene
// frame that draws it. A fight start makes a new one and loads it for the
// fight's stage selector; the World's stage part points at its stage props.
//
// Least form: the stage props (the only part of the stage loaded yet), the
// day, the safe-area flag and the links the draw hands it; the stage
// models, machine models and their draw lists come with the stage and scene
// modules, and scene_draw presents the frame without 3D items of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/render/frame_records.h"
#include "src/world/stage_props.h"

struct BattleView;
struct CameraView;
struct EffectsSystem;
struct FighterBuildRow;
struct FighterView;
struct PackLibrary;
struct Renderer;
struct StagePart;
struct SceneHud;

struct Scenery {
  int32_t selector = 0;  // stage * 2 + night
  StageProps stage_props;
  int32_t day = 0;
  uint8_t safe_area = 0;                    // draw inside the safe rectangle
  EffectsSystem* effects = nullptr;         // the fight's effects, not owned
  const FrameArena* extra_items = nullptr;  // a screen's 3D items this frame
  const SceneHud* first_person = nullptr;   // the HUD's first-person part
  FrameArena arena;                         // the frame's own items
};

// Loads the stage for `selector` with the fight's first build and its build
// requests; false with the loader's message.
bool scene_load_scenery(Scenery& scenery, Renderer& renderer, PackLibrary& packs, int32_t selector, int32_t first_build,
                        std::string& error, const std::vector<FighterBuildRow>& requests);
// Builds the machine model of `build` for fighter slot `slot`; false with a
// message (the caller tries again later).
bool scene_replace_fighter_model(Scenery& scenery, Renderer& renderer, PackLibrary& packs, int32_t slot, int32_t build,
                                 std::string& error);
// The stage's per-step animation and its objects' views of the World's stage.
void scene_advance_stage_phases(Scenery& scenery);
void scene_update_stage_objects(Scenery& scenery, const StagePart& stage);
// The stage light's direction for a selector (as the lighting table has it).
void scene_stage_light_direction(int32_t selector, float out[3]);
// Builds and submits the frame; the capture path, when not empty, receives
// the frame as PNG. False with the renderer's message in SDL's error.
bool scene_draw(Scenery& scenery, Renderer& renderer, const CameraView& camera, const FighterView* fighters, float time,
                float alpha, const std::string& capture_path);
