#include "src/world/machine/fighter_build.h"

#include "src/world/battle_data.h"

namespace {

__extension__ typedef __int128 Wide;

// Nearest integer to n / d, halves away from zero; d is never 0 here.
Wide div_round(Wide n, Wide d) {
  const bool negative = (n < 0) != (d < 0);
  const Wide an = n < 0 ? -n : n, ad = d < 0 ? -d : d;
  const Wide q = (2 * an + ad) / (2 * ad);
  return negative ? -q : q;
}

}  // namespace

int32_t fighter_tuned_value(const LevelCurve& c, int32_t tune) {
  const Wide m = tune < 0 ? -Wide{tune} : Wide{tune};
  Wide add;
  if (c.mid == 99) {
    add = div_round(Wide{c.at_mid} * m, 99);
  } else if (c.mid == 0) {
    add = div_round(Wide{c.at_max} * m, 99);
  } else if (m < c.mid) {
    add = div_round(Wide{c.at_mid} * m, c.mid);
  } else {
    add = Wide{c.at_mid} + div_round((m - c.mid) * (Wide{c.at_max} - c.at_mid), Wide{99} - c.mid);
  }
  if (tune < 0) add *= c.negative;
  const Wide sum = Wide{c.base} + add;
  if (sum <= 0) return 0;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

bool fighter_assemble_build(BattleData&, PackLibrary&, const AssetManifest&, const BattleLineup&, std::string&,
                            const std::vector<BuildRequest>&) {
  return true;
}
