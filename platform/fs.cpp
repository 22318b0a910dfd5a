#include "platform/fs.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string platform_home_folder() {
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else {
    passwd pw{};
    passwd* res = nullptr;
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
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && !*data) {
    const std::string home = platform_home_folder();
    if (home.empty()) return home;
    const std::string path = home + ".local/share/" + org + "/" + app + "/";
    return platform_create_directory(path) ? path : std::string();
  }
#endif
  std::string out;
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
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || (path[i] == '/' && i > 0)) {
      const std::string cur = path.substr(0, i);
      struct stat st {};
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

namespace {

bool write_fully(int fd, const PlatformBytes& piece) {
  const char* at = static_cast<const char*>(piece.data);
  size_t left = piece.size;
  while (left > 0) {
    ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The folder's entry for a renamed file reaches the disk only with the folder.
void sync_folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool platform_replace_file(const std::string& path, const PlatformBytes* pieces, size_t count, std::string& error) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "can't write " + tmp;
    return false;
  }
  bool good = true;
  for (size_t i = 0; i < count && good; ++i) good = write_fully(fd, pieces[i]);
  good = good && ::fsync(fd) == 0;
  good = ::close(fd) == 0 && good;
  good = good && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!good) {
    ::unlink(tmp.c_str());
    error = "can't write " + path;
    return false;
  }
  sync_folder_of(path);
  return true;
}
