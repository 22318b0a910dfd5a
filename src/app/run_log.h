// One log file a run under the per-user folder's "logs/", fed by SDL_Log.
#pragma once

#include <string>

void open_run_log(int argc, char** argv, int keep);
void run_log_output(void* userdata, int category, int priority, const char* message);
// The log file's path; empty when there is none.
const std::string& app_run_log();
void close_run_log();
// Opens the log in an explicit folder instead of the per-user one (tests).
void open_run_log_in(const std::string& log_folder, int argc, char** argv, int keep);
