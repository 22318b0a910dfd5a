/*
 * Wraps POSIX calls to find, list, create, replace and remove files, and remembers why recent
 * operations failed. A replacement is written under a temporary name and then renamed over the
 * target; the staged form splits these steps so the caller can flush the file system between them.
 * Failure causes wait in a short list, guarded by one mutex, until a printed text contains their
 * message, and then go to the installed log writer. Depending on the function, errors come back
 * through SDL's error, a string or errno.
 */
#include "platform/fs.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

std::string platform_home_folder() {
  std::string home;
  // An empty HOME counts as unset and falls back to the password database.
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else {
    passwd pw{};
    passwd* res = nullptr;
    // getpwuid_r keeps the strings of pw in this buffer, so pw_dir has to be copied into home
    // before the block ends. An entry too large for it fails the call and leaves home empty.
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) home = res->pw_dir;
  }
  if (home.empty()) {
    SDL_SetError("no home folder");
    return home;
  }
  if (home.back() != '/') home += '/';
  return home;
}

std::string platform_pref_path(const char* org, const char* app) {
#if !defined(_WIN32) && !defined(__APPLE__)
  // Only a variable that is set but empty is handled here; an unset or filled one goes to SDL.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && !*data) {
    const std::string home = platform_home_folder();
    if (home.empty()) return home;
    // The home folder already ends in '/', so "/home/u/" gives "/home/u/.local/share/ORG/APP/".
    const std::string path = home + ".local/share/" + org + "/" + app + "/";
    return platform_create_directory(path) ? path : std::string();
  }
#endif
  std::string out;
  // SDL allocates the string, so it is copied and then released with SDL_free.
  if (char* p = SDL_GetPrefPath(org, app)) {
    out = p;
    SDL_free(p);
  }
  return out;
}

bool platform_glob_directory(const std::string& folder, const char* pattern, std::vector<std::string>* names) {
  DIR* d = opendir(folder.c_str());
  if (!d) {
    SDL_SetError("can't open %s: %s", folder.c_str(), std::strerror(errno));
    return false;
  }
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // A null pattern matches every name. With no fnmatch flags a leading dot is nothing special,
    // so "*" also lists hidden entries.
    if (!pattern || fnmatch(pattern, e->d_name, 0) == 0) {
      if (names) names->emplace_back(e->d_name);
    }
  }
  closedir(d);
  return true;
}

bool platform_remove_path(const std::string& path) {
  if (std::remove(path.c_str()) != 0) {
    SDL_SetError("can't remove %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool platform_create_directory(const std::string& path) {
  if (path.empty()) {
    SDL_SetError("empty path");
    return false;
  }
  // Visits each prefix that ends before a '/', then the whole path: "/a/b" makes "/a", then
  // "/a/b". The test i > 0 skips a leading '/', whose prefix would be empty.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || (path[i] == '/' && i > 0)) {
      const std::string cur = path.substr(0, i);
      struct stat st {};
      // An existing prefix must be a folder. For a missing one, EEXIST from mkdir is accepted,
      // because another process may have made it since the stat.
      if (stat(cur.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
          SDL_SetError("%s is not a folder", cur.c_str());
          return false;
        }
      } else if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) {
        SDL_SetError("can't create %s: %s", cur.c_str(), std::strerror(errno));
        return false;
      }
    }
  }
  return true;
}

bool platform_regular_file_stamp(const std::string& path, uint64_t& size, int64_t& time) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file passes. On false, size and time are
  // left untouched.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  // Widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
  time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + static_cast<int64_t>(st.st_mtim.tv_nsec);
  return true;
}

int platform_open_new_file(const std::string& path) {
#if defined(O_TMPFILE)
  const size_t slash = path.rfind('/');
  // The unnamed file must be on the target's file system for the link to work: "a/b" gives "a",
  // "/b" gives "/" and "b" gives ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open file and
    // not the entry itself.
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
    const int why = errno;
    ::close(fd);
    // A taken name is final; other link failures fall through to the plain open below. errno is
    // put back because close may have changed it.
    if (why == EEXIST) {
      errno = why;
      return -1;
    }
  }
#endif
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool platform_write_fully(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    // A write of nothing counts as failure, as retrying it could loop forever.
    if (n <= 0) return false;
    at += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// The folder's entry for a renamed file reaches the disk only with the folder.
void sync_folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The pieces in order through as few writev calls as it takes; a piece cut
// by a short write is finished on its own. False as platform_write_fully.
bool write_gathered(int fd, const PlatformBytes* pieces, size_t count) {
  // writev limits the pieces per call, so they go in batches of at most 64.
  constexpr size_t kBatch = 64;
  size_t at = 0;
  for (;;) {
    iovec batch[kBatch];
    size_t n = 0;
    // Empty pieces are left out, so n is 0 only when no bytes remain.
    for (size_t i = at; i < count && n < kBatch; ++i)
      if (pieces[i].size > 0) batch[n++] = {const_cast<void*>(pieces[i].data), pieces[i].size};
    if (n == 0) return true;
    const ssize_t wrote = ::writev(fd, batch, static_cast<int>(n));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    // Turns the byte count into a position. With pieces of 10, 20 and 30 bytes and 15 written, at
    // moves to the second and done is 5; its last 15 bytes are written alone before gathering
    // resumes at the third.
    size_t done = static_cast<size_t>(wrote);
    while (at < count && done >= pieces[at].size) done -= pieces[at++].size;
    if (done > 0) {
      if (!platform_write_fully(fd, static_cast<const char*>(pieces[at].data) + done, pieces[at].size - done))
        return false;
      ++at;
    }
  }
}

// The pieces, in order, to path + ".tmp"; synced to the disk first when sync;
// in gathered writes when gather.
bool write_temporary(const std::string& path, const PlatformBytes* pieces, size_t count, bool sync, bool gather,
                     std::string& error) {
  const std::string tmp = path + ".tmp";
  // O_TRUNC reuses a temporary file left by an earlier run.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "can't write " + tmp;
    return false;
  }
  bool good = true;
  if (gather) {
    good = write_gathered(fd, pieces, count);
  } else {
    for (size_t i = 0; i < count && good; ++i) good = platform_write_fully(fd, pieces[i].data, pieces[i].size);
  }
  good = good && (!sync || ::fsync(fd) == 0);
  // close stands first in the condition so that it runs even after a failure; it can also report a
  // write error itself.
  good = ::close(fd) == 0 && good;
  if (!good) {
    ::unlink(tmp.c_str());
    error = "can't write " + path;
  }
  return good;
}

}  // namespace

bool platform_replace_file(const std::string& path, const PlatformBytes* pieces, size_t count, std::string& error) {
  // The rename is reached only once the temporary file is written, synced and closed.
  if (!write_temporary(path, pieces, count, true, false, error) || !platform_commit_staged_file(path, error))
    return false;
  sync_folder_of(path);
  return true;
}

bool platform_stage_file(const std::string& path, const PlatformBytes* pieces, size_t count, std::string& error) {
  return write_temporary(path, pieces, count, false, true, error);
}

bool platform_commit_staged_file(const std::string& path, std::string& error) {
  const std::string tmp = path + ".tmp";
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    error = "can't write " + path;
    return false;
  }
  return true;
}

void platform_discard_staged_file(const std::string& path) { ::unlink((path + ".tmp").c_str()); }

bool platform_remove_file_lasting(const std::string& path) {
  // A missing file still gets its folder synced, since an earlier removal may not have reached the
  // disk yet.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  sync_folder_of(path);
  return true;
}

bool platform_flush_file_system(const std::string& folder, std::string& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "can't flush " + folder + ": " + std::strerror(errno);
    return false;
  }
  // A write-back failure from before the open counts too, unless another
  // syncfs on this file system has already reported it.
  const bool good = ::syncfs(fd) == 0;
  // Saved before close, which may overwrite errno.
  const int why = errno;
  ::close(fd);
  if (!good) {
    error = "can't flush " + folder + ": " + std::strerror(why);
    return false;
  }
  return true;
}

std::string platform_read_failure(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  // Checked before the open, because opening a folder read-only succeeds and would hide the cause.
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return {};
}

namespace {

struct FailureNote {
  std::string message, path, reason;
  int line = 0;
};

// The mutex guards both fields and is held while the writer runs, so a writer must not call back
// into the logging functions here: std::mutex is not recursive.
struct FailureLog {
  std::mutex mutex;
  PlatformLogLineWriter writer = nullptr;
  // Oldest first; a message made and never printed falls out in time.
  std::vector<FailureNote> notes;
};

FailureLog& failure_log() {
  // Built on first use, which C++ makes thread-safe.
  static FailureLog log;
  return log;
}

constexpr size_t kFailureNotes = 8;

}  // namespace

void platform_set_log_line_writer(PlatformLogLineWriter writer) {
  FailureLog& log = failure_log();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.writer = writer;
}

void platform_log_line(const std::string& line) {
  FailureLog& log = failure_log();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (log.writer) log.writer(line.c_str());
}

void platform_note_failure(const std::string& message, const std::string& path, int line, const std::string& reason) {
  // An empty message would be found in every text and claim an unrelated line.
  if (message.empty()) return;
  FailureLog& log = failure_log();
  std::lock_guard<std::mutex> lock(log.mutex);
  std::vector<FailureNote>& notes = log.notes;
  // The older note goes before the size check, so replacing one in a full list doesn't push out
  // another.
  for (size_t i = 0; i < notes.size(); ++i)
    if (notes[i].message == message) {
      notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (notes.size() >= kFailureNotes) notes.erase(notes.begin());
  notes.push_back({message, path, reason, line});
}

void platform_note_read_failure(const std::string& message, const std::string& path) {
  std::string reason = platform_read_failure(path);
  // It reads now: it changed since, or the reader itself refused it.
  if (reason.empty()) reason = "it can be read now";
  platform_note_failure(message, path, 0, reason);
}

void platform_log_failure_cause(const std::string& text) {
  FailureLog& log = failure_log();
  std::lock_guard<std::mutex> lock(log.mutex);
  std::vector<FailureNote>& notes = log.notes;
  // The newest note first: a message wraps the latest failure's text.
  for (size_t i = notes.size(); i-- > 0;) {
    if (text.find(notes[i].message) == std::string::npos) continue;
    std::string line = "cause: " + notes[i].path;
    if (notes[i].line > 0) line += " line " + std::to_string(notes[i].line);
    line += ": " + notes[i].reason;
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
    if (log.writer) log.writer(line.c_str());
    return;
  }
}

// Each of the two log calls takes the mutex itself, so it must not be held here. The text goes
// first, as the cause refers back to it.
void platform_report(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  platform_log_line(text);
  platform_log_failure_cause(text);
}

// Asks the system afresh and neither uses nor forgets any note.
void platform_log_read_cause(const std::string& path, const std::string& otherwise) {
  const std::string reason = platform_read_failure(path);
  platform_log_line("cause: " + path + ": " + (reason.empty() ? otherwise : reason));
}
