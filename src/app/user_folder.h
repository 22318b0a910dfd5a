// Moves the per-user folder of the program's older name into place, once.
#pragma once

#include <string>

// The per-user folder SDL gives for "Duskmantle", ending in a separator;
// "" when there is none.
std::string app_user_folder();

// A line for the run log, or "" when there was nothing to do.
std::string migrate_user_folder();
// The same for an explicit current folder (no trailing separator); the older
// folder is looked for two levels above it. Exposed for tests.
std::string migrate_user_folder_at(const std::string& current);
