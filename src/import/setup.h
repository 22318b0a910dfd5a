// First-run import: the gate that tells whether the data folder is complete,
// and the setup window that fills it (setup_window.cpp).
#pragma once
struct Options;

bool setup_has_game_data(const Options& options);
// The first-run screen: 0 when the data is ready and the game may start, 1
// when the player quit or the window could not start.
int setup_run_window(const Options& options);
