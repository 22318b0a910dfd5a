// Any bytes as scripts/bark.sexp: the index fills or the read fails with a
// message, and every id it holds names a script. Clean under ASan and UBSan
// is the test.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "src/story/talk_barks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::scratch_dir() + "/data";
  fuzz::scratch_file("data/scripts/bark.sexp", data, size);
  BarkIndex index;
  std::string error;
  if (!talk_read_bark_index(index, root, error) && error.empty()) std::abort();
  BarkIndex again;
  talk_add_bark_ids(again, std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [id, name] : again) {
    const auto it = index.find(id);
    if (error.empty() && (it == index.end() || it->second != name)) std::abort();
  }
  return 0;
}
