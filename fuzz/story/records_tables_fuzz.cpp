// Any bytes as the record screen's four tables (tournaments, opponents,
// pilots, identities; split at the first three NUL bytes): the reader keeps
// 56 names and faces whatever the forms say, and its id maps stay bounded
// by the id cap. Clean under ASan and UBSan is the test.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/story/town_record.h"
#include "src/tables/story_tables.h"
#include "src/ui/ui_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  lsexp::SexpDocument docs[4];
  const lsexp::SexpDocument* read[4] = {};
  size_t at = 0;
  for (int f = 0; f < 4; ++f) {
    const size_t end = f < 3 ? std::min(bytes.find('\0', at), bytes.size()) : bytes.size();
    docs[f] = lsexp::sexp_parse(bytes.substr(std::min(at, bytes.size()), end - std::min(at, bytes.size())));
    read[f] = &docs[f];
    at = end + 1;
  }
  static Ui ui;
  static StoryTables story = [] {
    StoryTables s;
    s.tournaments.assign(56, Tournament{});
    for (int32_t i = 0; i < 56; ++i) s.tournaments[static_cast<size_t>(i)].fixed_opponent = i * 1000 - 1;
    return s;
  }();
  TownRecordScreen r;
  records_tables_from_documents(ui, story, r, read);
  if (r.tournament_names.size() != 56 || r.fixed_face.size() != 56 || r.fixed_vantoor_face.size() != 56) std::abort();
  return 0;
}
