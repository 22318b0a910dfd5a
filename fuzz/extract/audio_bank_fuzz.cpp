// A sound-effect bank from the input, converted into a scratch folder: the
// walk must stay inside the bank whatever its count and offsets say, and
// every cue visited is either decoded or counted unread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_scratch.h"
#include "tools/extract/audio/se_banks.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzz::scratch_dir();
  static ExtractSource source = [] {
    ExtractSource s;
    s.path = root + "/game";
    s.disc.path = s.path;
    s.archive_names[0] = "se";
    s.assets.resize(ASSET_COUNT);
    s.assets[1923].disc_path = "d:\\media\\sound\\sys.bin";
    s.assets[1923].archive = 0;
    std::filesystem::create_directories(s.path + "/Media/binlink");
    return s;
  }();
  source.assets[1923].size = static_cast<uint32_t>(size);
  std::ofstream(source.path + "/Media/binlink/se.bin", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ExtractOutput output;
  output.root = root + "/out";
  FamilyManifest manifest;
  SeCueCounts counts;
  if (!write_se_banks(source, output, 1923, 0, manifest, counts, 1)) std::abort();  // the folder is writable
  if (counts.decoded + counts.unread == 0 && manifest.forms.empty()) std::abort();
  std::error_code ec;
  std::filesystem::remove_all(output.root, ec);
  return 0;
}
