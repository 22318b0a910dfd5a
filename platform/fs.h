// File-system calls that SDL2 lacks.
#pragma once

#include <cstddef>
#include <cstdint>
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
// A regular file's size and last write time (nanoseconds since 1970, as
// std::filesystem's file_clock converts it) from one stat; false for a
// missing file, a folder or anything else that is not a regular file.
bool platform_regular_file_stamp(const std::string& path, uint64_t& size, int64_t& time);
// A file or an empty folder.
bool platform_remove_path(const std::string& path);
// The folder and any missing parents; true when it already exists as a folder.
bool platform_create_directory(const std::string& path);

// Writes all `size` bytes to fd, again after an interrupted or short write;
// false at the first failed write (errno set) or one that wrote nothing.
bool platform_write_fully(int fd, const void* data, size_t size);
// A new file at path, open for writing (mode 0666 less the umask), or -1
// with errno (EEXIST: the name is taken, and that file is left alone). Made
// unnamed in its folder, then linked: only the link holds the folder's lock,
// so threads making files in one folder overlap the rest of each making,
// which an O_EXCL open does under the lock. Where the system can't (no
// O_TMPFILE on the file system, no /proc), the plain O_EXCL open.
int platform_open_new_file(const std::string& path);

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

// platform_replace_file in two halves, for a caller whose flush of the whole
// file system (platform_flush_file_system) takes the temporary file to the
// disk with everything else: one sync instead of two. Stage writes the
// pieces to path + ".tmp", not synced (its failures as above), handing many
// to the system at once (writev), as a gate joined from many small files
// comes in many pieces; commit renames it over path and must follow a flush
// that saw the whole temporary file; discard removes a staged file that
// won't be committed. Unlike platform_replace_file, the folder is not synced
// after the rename: a power cut may undo it, leaving path with the old file
// (or none) but never part of the new one. For a file whose loss is safe,
// such as a gate that then stays shut.
bool platform_stage_file(const std::string& path, const PlatformBytes* pieces, size_t count, std::string& error);
bool platform_commit_staged_file(const std::string& path, std::string& error);
void platform_discard_staged_file(const std::string& path);

// Removes the file at path (a missing one is already removed) and syncs its
// folder, so the removal reaches the disk before anything written after it:
// a power cut can't bring the file back over what followed. False when the
// file is still there.
bool platform_remove_file_lasting(const std::string& path);

// Writes everything that waits in memory for the file system holding folder
// to its disk, folder entries too, and returns once it is there: every file
// written below folder before the call then outlasts a power cut. False, with
// error holding "can't flush " + folder + ": " and the system's reason, when
// the folder can't be opened or the write-back failed. Here that is one
// syncfs; where the system has none, the form for it flushes each file and
// folder below folder in turn.
bool platform_flush_file_system(const std::string& folder, std::string& error);

// ---- why a read failed -----------------------------------------------------
// Many messages name only what failed ("can't read X"), alike for a missing
// file, a folder and a denied read. The run log gives the cause on the line
// after such a message: its maker notes the cause, the printer writes it.

// Why path can't be read now, in the system's words: the errno text of the
// stat or open that fails ("No such file or directory", "Permission denied"),
// EISDIR's for a folder; "" when it opens for reading.
std::string platform_read_failure(const std::string& path);

// The run log's writer of lines that it alone receives (not the console); the
// run log installs it while it is open, null removes it.
using PlatformLogLineWriter = void (*)(const char* line);
void platform_set_log_line_writer(PlatformLogLineWriter writer);
// A line for the run log only; dropped when no writer is installed.
void platform_log_line(const std::string& line);

// Notes the cause of the failure whose message is `message`: the path, the
// line in it (0: none) and the reason. A few notes are kept, from any thread;
// a newer note for the same message replaces the older.
void platform_note_failure(const std::string& message, const std::string& path, int line, const std::string& reason);
// Notes the system's reason why path can't be read (platform_read_failure).
void platform_note_read_failure(const std::string& message, const std::string& path);
// When a noted message is part of `text`, writes "cause: PATH[ line N]: REASON"
// to the run log and forgets the note; for text that already went to the log.
void platform_log_failure_cause(const std::string& text);
// `text` on standard error ("%s\n") and in the run log, then its cause.
void platform_report(const std::string& text);
// For a message that went to the run log another way and names path: the
// cause line at once, the system's reason or, when path reads, `otherwise`
// (what the reader found wrong in it).
void platform_log_read_cause(const std::string& path, const std::string& otherwise);
