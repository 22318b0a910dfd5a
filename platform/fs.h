// File-system calls that SDL2 lacks.
#pragma once

#include <string>
#include <vector>

// $HOME (else the password database's home) with a trailing '/'; "" when none.
std::string platform_home_folder();
// Names (not paths) of the entries directly in folder matching pattern
// (fnmatch: '*' and '?'), without "." and "..", unsorted.
bool platform_glob_directory(const std::string& folder, const char* pattern,
                             std::vector<std::string>* names);
// A file or an empty folder.
bool platform_remove_path(const std::string& path);
// The folder and any missing parents; true when it already exists as a folder.
bool platform_create_directory(const std::string& path);
