// The front end's text readers over arbitrary input: the state table, the
// developers' integer lists and the talk chain request. The first byte picks
// the reader; the rest is its text.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/frontend/frontend.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      static auto fe = std::make_unique<FrontEnd>();
      for (StateInfo& row : fe->states) row = StateInfo{};
      lsexp::SexpDocument doc = lsexp::sexp_parse(text);
      frontend_read_states(*fe, doc);
      for (const StateInfo& row : fe->states) check(row.cadence >= 1 && row.cadence <= 60);
      check(fe->states[kStatePcConfig].name == "pc_config");
      break;
    }
    case 1:
      check(frontend_parse_int_list(text.c_str()).size() <= text.size());
      break;
    default: {
      TalkChainRequest r;
      frontend_parse_talk_chain(text.c_str(), r);
      break;
    }
  }
  return 0;
}
