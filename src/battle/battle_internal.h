// What the battle run's own files share: the start paths, the steps the
// story and replay starts have in common, and the memory report's reader.
#pragma once
#include <cstdint>
#include <string>

struct Audio;
struct BattleRun;
struct BattleView;
struct FrontEnd;
struct PackLibrary;
struct Renderer;
struct State;
struct Ui;
struct World;

// The story and demo path of battle_run_start (request kinds 0, 1, 2).
bool start_story_fight(BattleRun& battle, State& state, FrontEnd& fe, Ui& ui, Renderer& renderer, PackLibrary& packs,
                       Audio* audio, std::string& error);
// The replay path (kind 3): the last recorded story fight from its start.
bool start_replay(BattleRun& battle, State& state, FrontEnd& fe, Renderer& renderer, PackLibrary& packs, Audio* audio,
                  std::string& error);

// The scenery's safe-area flag: --safe-rect, else the install setting, else clear.
uint8_t battle_safe_area(State& state, FrontEnd& fe);
// Loads the camera rails once per run; a failure is printed ("scene
// cameras: %s") and the fight goes on without them.
void battle_load_rails_once(BattleRun& battle, PackLibrary& packs);
// The new effects system for a fight on `selector`, loaded, started and lit,
// and linked from the scenery; false with the loader's message.
bool battle_start_effects(BattleRun& battle, PackLibrary& packs, Renderer& renderer, int32_t selector,
                          std::string& error);
// The camera reset, the battle view's first picture and the first camera move.
void battle_first_views(BattleRun& battle, State& state, int32_t replay_choice);
// The resident pages of "%ld %ld" at `path` (the second number); 0 when the
// file is missing or gives fewer than two numbers.
int64_t battle_resident_pages(const char* path);
// The developer battle loop's "%d:%d" with a checked decimal reader: false
// unless both numbers are whole decimals that fit 32 bits.
bool battle_parse_loop(const char* text, int32_t& steps, int32_t& loops);
