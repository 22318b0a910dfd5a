// The developer viewer: the second run function beside the game's run loop,
// chosen by main when a viewer option is given and --vs is 0 or less.
// Least form: it is not built yet, says so and fails.
#pragma once

struct State;
struct SDL_Window;
struct Renderer;
struct PackLibrary;
struct Audio;
struct GameInput;
struct InstallSettings;
namespace lumek {
class Framework;
}

// The exit code of a viewer run while the viewer is not available: the run
// could not start.
inline constexpr int kViewerUnavailableExit = 1;

int run_viewer(State& state, SDL_Window* window, Renderer& renderer, PackLibrary& packs, Audio* audio,
               lumek::Framework& framework, GameInput& input, InstallSettings& settings);
