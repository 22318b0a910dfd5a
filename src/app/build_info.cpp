/*
 * Keeps one constant build record, made on first use, and formats the banner from it.
 */
#include "src/app/build_info.h"

#include "src/app/build_identity.h"

const BuildInfo& app_build_info() {
  static const BuildInfo info{"0.2.0", kBuildCommit, kBuildDate, true};
  return info;
}

std::string app_build_banner() {
  const BuildInfo& b = app_build_info();
  return std::string("Duskmantle ") + b.version + " " + b.date + " " + b.commit;
}
