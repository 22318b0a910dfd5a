// File-system calls that SDL2 lacks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// $HOME (else the password database's home) with a trailing '/'; "" when none.
std::string platform_home_folder();
// SDL_GetPrefPath(org, app) as a string, made if missing, ending in a
// separator; "" (SDL's error set) when there is none. An empty XDG_DATA_HOME
// counts as unset, as the XDG rules say, where SDL2 would take it for "/".
std::string platform_pref_path(const char* org, const char* app);
// Names (not paths) of the entries directly in folder matching pattern
// (fnmatch: '*' and '?'), without "." and "..", unsorted.
bool platform_glob_directory(const std::string& folder, const char* pattern, std::vector<std::string>* names);
// A file or an empty folder.
bool platform_remove_path(const std::string& path);
// The folder and any missing parents; true when it already exists as a folder.
bool platform_create_directory(const std::string& path);

// One run of bytes for platform_replace_file.
struct PlatformBytes {
  const void* data;
  size_t size;
};

// Puts a new file at path whole or not at all, also across a power cut: the
// pieces go, in order, to path + ".tmp", which is synced to the disk before
// it is renamed over path; the folder is synced after the rename, so the
// rename itself lasts. The path holds the old file until the rename and the
// new one after it. On failure the temporary file is removed, path is
// untouched and error holds "can't write " and the temporary name (it could
// not be made) or path (a write, the sync, the close or the rename failed).
// A failed sync of the folder cannot undo the rename and is not reported.
bool platform_replace_file(const std::string& path, const PlatformBytes* pieces, size_t count, std::string& error);
