// First-run import. Least form: the data check; the setup window is not built
// and tells the player where the data must go.
#pragma once
struct Options;

bool setup_has_game_data(const Options& options);
// 0: the data is ready and the game may start; otherwise the player quit.
int setup_run_window(const Options& options);
