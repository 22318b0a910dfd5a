// Which build is running: named in the log, the reports and user agents.
#pragma once

#include <string>

struct BuildInfo {
  const char* version;
  const char* commit;
  const char* date;
  bool release;
};

const BuildInfo& app_build_info();
// "Duskmantle <version> <date> <commit>"
std::string app_build_banner();
