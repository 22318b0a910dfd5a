#include "platform/fs.h"

#include <SDL.h>
#include <dirent.h>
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

bool platform_glob_directory(const std::string& folder, const char* pattern,
                             std::vector<std::string>* names) {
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
