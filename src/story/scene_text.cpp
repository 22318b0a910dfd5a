/*
 * Shows one script at a time over a battle. Each step compares the battle's request counter with
 * the last one taken, loads the script a fresh request names, then advances the runner with two
 * input flags and plays the cues it hands back. A finished script and a failed start end alike:
 * the taken counter is copied to scene_word.
 */
#include "src/story/scene_text.h"

#include <cstdio>
#include <string>
#include <vector>

#include "src/input/pad_model.h"
#include "src/story/talk_barks.h"
#include "src/ui/talk_runner.h"
#include "src/ui/talk_text.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

constexpr uint32_t kSceneTag = 0x80000001u;  // not interactive, no typing sound

void log_request(const SceneTextLinks& l, int32_t id, const char* name) {
  std::printf("scene text 0x%x: %s (update %d)\n", static_cast<unsigned>(id), name, l.tick);
  std::fflush(stdout);
}

// Loads and starts the request's script; false when there is none to show.
bool start(SceneTextLinks& l, Ui& ui, int32_t id) {
  talk_find_bark_script(ui);
  const BarkIndex& index = talk_bark_index(ui.data_folder);
  const auto found = index.find(id);
  if (found == index.end()) {
    log_request(l, id, "none");
    return false;
  }
  log_request(l, id, found->second.c_str());
  std::string error;
  if (!talk_load_script(l.script, ui.font, ui.data_folder, found->second, error)) {
    std::fprintf(stderr, "talk: %s\n", error.c_str());
    return false;
  }
  for (const TalkOp& op : l.script.ops) {
    if (op.type != kTalkOpSprite || op.sprite < 0) continue;
    if (static_cast<size_t>(op.sprite) >= ui.images.images.size()) continue;
    talk_request_texture_set(ui.sprite_files, ui.images, ui.images.images[static_cast<size_t>(op.sprite)].asset, -1);
  }
  l.view.font = &ui.font;
  l.view.images = &ui.images;
  l.runner = TalkRunner{};
  talk_runner_start(l.runner, kSceneTag, ui.frame_counter + 1);
  return true;
}

}  // namespace

void scene_text_step(SceneTextLinks& l, Ui& ui) {
  if (!l.world) return;
  const BattleState& b = l.world->battle_state;
  // Testing the counter for inequality starts a request once even while script_pending stays 1,
  // and lets a newer request replace a script still running.
  if (b.script_request_count != l.taken && b.script_pending == 1) {
    l.taken = b.script_request_count;
    l.running = false;
    // Nothing to show: the request is done now, or the fight would wait on
    // it for ever.
    if (!start(l, ui, b.script_request))
      l.scene_word = l.taken;
    else
      l.running = true;
  }
  // A pause holds back only the stepping; a request raised meanwhile has already been taken and
  // loaded above.
  if (!l.running || l.paused) return;
  const uint8_t input[2] = {static_cast<uint8_t>(l.menu_accept(ui, nullptr) ? 1 : 0),
                            static_cast<uint8_t>(input_pad_trigger_chord_held(ui.pad) ? 1 : 0)};
  l.view.update_count = static_cast<int32_t>(ui.frame_counter - ui.blink_base);
  l.view.cadence = ui.cadence;
  std::vector<int> cues;
  if (talk_runner_step(l.runner, l.script, l.view, input, ui.sprites, cues) == 0) {
    l.running = false;
    l.scene_word = l.taken;
  }
  // Comes after the end check, so the cues of a script's last step still play.
  for (int cue : cues) ui_play_sound(ui, 0, cue);
}

void talk_scene_text_step(FrontEnd& fe, Ui& ui) {
  // The struct is a local, but taken, running, scene_word and the script objects are references,
  // so what the step writes outlasts it.
  SceneTextLinks l = frontend_scene_text_links(fe);
  scene_text_step(l, ui);
}
