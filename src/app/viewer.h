// The developer viewer: the second run function beside the game's run loop,
// chosen by main when a viewer option is given and --vs is 0 or less. It
// shows one stage without the front end: a command-line or scene-file fight
// with its HUD and sounds, or with --camera a free camera flown over the
// stage, stepped at 60 Hz through the fight's own input, simulation,
// presentation and sound operations. --frames above 0 makes it a harness:
// one step a frame and a fixed number of frames.
#pragma once
#include <functional>
#include <string>

struct State;
struct SDL_Window;
struct Renderer;
struct PackLibrary;
struct Audio;
struct GameInput;
struct InstallSettings;
struct Scenery;
struct Options;
struct ViewerFightOptions;
struct CameraView;
struct FighterView;
namespace lumek {
class Framework;
}

// Exit codes: a normal end (or a finished pose comparison), a failed
// start-up step, a bad input file named on the command line.
inline constexpr int kViewerExitOk = 0;
inline constexpr int kViewerExitStart = 1;
inline constexpr int kViewerExitBadFile = 2;

int run_viewer(State& state, SDL_Window* window, Renderer& renderer, PackLibrary& packs, Audio* audio,
               lumek::Framework& framework, GameInput& input, InstallSettings& settings);
// The viewer fight from the options, the dummy after the opponents, and the
// followed fighter; false with the failing step's message.
bool viewer_battle_start(State& state, Scenery& scenery, Renderer& renderer, PackLibrary& packs, std::string& error);
// What the simulation's viewer set-up reads of the options.
ViewerFightOptions viewer_fight_options(const Options& options);
// The random index of a seed: below 1 counts as 0.
int viewer_random_index(int seed);

// Time owed to the steps: a harness run adds exactly one step a frame; an
// unfocused window with focus pause on adds nothing (returns false: paused).
bool viewer_advance_time(double& accumulator, double elapsed, bool automated, bool focused, bool focus_pause);
// Runs `step` while a step is owed, at most 8 a frame, taking 1/60 s for
// each; then at most one step stays owed. Returns the steps run.
int viewer_run_steps(double& accumulator, const std::function<void()>& step);
// The KESTRELGRIND_DEV_EYE text "a,b,c,d" (null: not set, false): the eye a
// across, b up and c along the first fighter's heading, looking d ahead of it
// and 2 up. A set text returns true even while that fighter is not shown.
bool viewer_dev_eye(const char* text, const FighterView& first, CameraView& camera);
