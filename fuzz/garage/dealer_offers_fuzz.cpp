// Arbitrary text as tables/shop_stock.sexp's dealer forms: the reader never
// crashes, the table never grows past the id bound, and today's offers of
// any id stay defined.
#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/garage/shop_dealer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const lsexp::SexpDocument doc = lsexp::sexp_parse(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<DealerOffers> table;
  shop_dealer_read_offers(doc, table);
  if (table.size() > static_cast<size_t>(kPartsMaxId) + 1) __builtin_trap();
  for (int32_t id : {-1, 0, 1, 2, static_cast<int32_t>(table.size())}) (void)shop_dealer_day_offers(table, id);
  return 0;
}
