// Shared helpers of the report tests: a capture of SDL_Log lines, a fresh
// folder, and the report context pointed at them.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "src/reports/reports_internal.h"

namespace report_test {

// Every SDL_Log line while it lives.
struct LogCapture {
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  static void output(void*, int, SDL_LogPriority, const char* message) {
    std::lock_guard<std::mutex> hold(lock());
    lines().push_back(message);
  }
  LogCapture() {
    std::lock_guard<std::mutex> hold(lock());
    lines().clear();
    SDL_LogSetOutputFunction(output, nullptr);
  }
  ~LogCapture() { SDL_LogSetOutputFunction(nullptr, nullptr); }
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> hold(lock());
    return lines();
  }
  bool has(const std::string& line) {
    for (const std::string& l : taken()) {
      if (l == line) return true;
    }
    return false;
  }
  size_t count(const std::string& line) {
    size_t n = 0;
    for (const std::string& l : taken()) n += l == line;
    return n;
  }
};

inline std::string fresh_folder(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dusk_reports_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_text(const std::string& path) { return report_read_file(path); }

// The context as report_startup would leave it, without the session: the
// reports folder, the endpoint, consent on.
inline void point_reports_at(const std::string& folder, const std::string& endpoint) {
  ReportSettings& s = report_settings_state();
  s.reports_folder = folder;
  s.endpoint = endpoint;
  s.token = "test-token-12345678";
  s.consent.store(kConsentOn);
  std::filesystem::create_directories(folder + "outbox");
}

}  // namespace report_test
