// A machine family run over a small source: the world families' run (its
// standard output and error captured, its manifest, the files it left) with
// the rows' parameters of the machine fixture.
#pragma once

#include <string>
#include <vector>

#include "tests/extract/world/world_test_util.h"
#include "tests/fixtures/machine_xbe.h"

namespace machine_tests {

struct MachineRun : WorldRun {
  MachineRun(const std::string& tag, const fixtures::MachineXbe& xbe,
             const std::vector<fixtures::MachineAsset>& assets = {})
      : WorldRun(tag, xbe.build(), fixtures::machine_world_assets(assets)) {
    fixtures::apply_machine_rows(source, assets);
  }

  std::string file(const std::string& rel) const { return read_text(out.path(rel)); }
};

}  // namespace machine_tests
