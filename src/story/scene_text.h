// The fight's scene text: when the simulation raises a scene request (a new
// scene counter with the request flag set), the bark script of the request's
// id runs over the battle screen until it ends, and the counter goes back to
// the World through the next step input (`scene_word`), which ends the
// simulation's wait. A request that has no script, or whose script does not
// load, counts as done at once, so the fight never waits on it.
#pragma once
#include <cstdint>

struct FrontEnd;
struct Ui;
struct UiRect;
struct World;
struct TalkScript;
struct TalkRunner;
struct TalkView;

// The front end's scene-text state, filled by the front end
// (frontend_scene_text_links), which sits above this module.
struct SceneTextLinks {
  World* world;
  int32_t tick;    // the update counter, for the log line
  bool paused;     // the battle pause
  int32_t& taken;  // the scene counter last taken
  bool& running;
  int32_t& scene_word;  // the counter of the last scene text that ended, -1 none
  TalkScript& script;
  TalkRunner& runner;
  TalkView& view;
  bool (*menu_accept)(Ui&, const UiRect* hit);
};
SceneTextLinks frontend_scene_text_links(FrontEnd& fe);

// Once in every update of a running fight: takes a new request, then steps
// the text while the battle is not paused.
void talk_scene_text_step(FrontEnd& fe, Ui& ui);
void scene_text_step(SceneTextLinks& links, Ui& ui);
