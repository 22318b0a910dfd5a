// Fighter slot scenes: the scripted pieces of behaviour a BattleSlot's
// scene number selects. fighter_scene_step, run for every active unparked
// fighter after the AI and before its motion step, moves the slot's scene
// through its phases (0 enter, 1 run, any other value finish):
//   1..5    the walk into the arena (entry scenes, here)
//   6       the walk out through a door (here)
//   7       the player's machine destroyed, 8..18 the ending sequence and
//           19..23 a special opponent down (the slot endings)
//   24..46  the lessons
// Nothing advances in battle phases 1 and 5 or without a stage.
#pragma once
#include <cstdint>

struct Fighter;
struct World;

// Slot scene numbers.
enum SlotScene : int32_t {
  kSceneFighting = 0,
  kSceneEntryFirst = 1,
  kSceneEntryBoss = 5,  // the special entrant's walk-in
  kSceneDoorExit = 6,
  kSceneDestroyed = 7,
  kSceneEndingFirst = 8,
  kSceneEndingLast = 18,
  kSceneDownedFirst = 19,
  kSceneBossDown = 19,
  kSceneVenueDown = 20,
  kSceneFinalDown = 23,
  kSceneDownedLast = 23,
  kSceneLessonFirst = 24,
  kSceneLessonLast = 46,
};

// Runs f's slot scene for this step. Returns whether the scene drove the
// fighter, and leaves the same in f.scene_active (the motion step then skips
// the motion states); lessons never count.
bool fighter_scene_step(World& w, Fighter& f);

// The three phases of the door exit: face the door point, walk onto it,
// leave (the player's fight ends; a computer opponent retires).
void fighter_exit_start(World& w, Fighter& f);
void fighter_exit_walk(World& w, Fighter& f);
void fighter_exit_finish(World& w, Fighter& f);
