// One call a line (inputs, then outputs) written to a scratch file, then
// checked by a Python model in this folder that recomputes every line.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class ModelDump {
 public:
  ModelDump(const std::string& script, const std::string& section, const std::string& folder = "world")
      : script_(script), section_(section), folder_(folder) {
    path_ = std::filesystem::temp_directory_path() /
            ("dusk_" + script + "_" + section + "_" + std::to_string(getpid()) + ".txt");
    out_.open(path_);
  }
  ~ModelDump() { std::filesystem::remove(path_); }
  template <typename... T>
  void line(const T&... values) {
    const char* sep = "";
    ((out_ << sep << values, sep = " "), ...);
    out_ << '\n';
  }
  // Runs tests/<folder>/<script>.py on what was written; 0 when every line matches.
  int check() {
    out_.close();
    const char* root = std::getenv("DUSK_SOURCE_DIR");
    if (root == nullptr) return -1;  // run through ctest, which sets it
    const std::string py = std::string(root) + "/tests/" + folder_ + "/" + script_ + ".py";
    return std::system(("/usr/bin/python3 " + py + " " + section_ + " " + path_.string()).c_str());
  }

 private:
  std::string script_, section_, folder_;
  std::filesystem::path path_;
  std::ofstream out_;
};
