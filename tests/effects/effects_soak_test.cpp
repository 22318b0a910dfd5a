// A 10,000-update soak of the emitter pool from a fixed script of set
// starts, moves, releases and kills over the fixture table, driven through
// fx_step: each update's billboards fold into one hash, and the hashes
// match a golden file line for line (DUSK_WRITE_GOLDEN=1 writes it anew).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "src/world/world.h"
#include "tests/effects/fx_test_util.h"
#include "tests/fixtures/golden_text.h"
#include "tests/fixtures/run_command.h"

namespace {

uint64_t fold(uint64_t h, const void* data, size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}

// Field by field: the record's padding is no part of the hash.
uint32_t billboard_hash(const std::vector<FxBillboard>& list) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const FxBillboard& b : list) {
    h = fold(h, &b.position, sizeof b.position);
    h = fold(h, &b.second, sizeof b.second);
    h = fold(h, &b.size, sizeof b.size);
    h = fold(h, b.colour, sizeof b.colour);
    h = fold(h, &b.alpha, sizeof b.alpha);
    h = fold(h, &b.cell, sizeof b.cell);
    h = fold(h, &b.additive, sizeof b.additive);
    h = fold(h, &b.kind, sizeof b.kind);
    h = fold(h, &b.spin, sizeof b.spin);
  }
  return static_cast<uint32_t>(h ^ (h >> 32));
}

TEST(EffectsSoak, TenThousandUpdatesMatchTheGoldenHashes) {
  EffectsPtr fx = fixture_effects();
  auto w = std::make_unique<World>();
  std::vector<FxHandle> owned;
  std::ostringstream out;
  size_t most = 0;
  for (int u = 0; u < 10000; ++u) {
    if (u % 5 == 0) {
      const int32_t set = (u * 13 / 5) % 78;  // set 78 (the steady emitter) only by the kills below
      const float a = static_cast<float>(u) * 0.01f;
      const FxHandle h = fx_pool_start_set(fx->pool, set, {std::sin(a) * 5, 1, std::cos(a) * 5}, {0, 1, 0});
      if (!fx_handle_none(h)) owned.push_back(h);
    }
    if (u % 97 == 3) {
      const FxHandle h = fx_pool_start_set(fx->pool, 78, {0, 2, 0}, {0, 2, 0});
      if (!fx_handle_none(h)) owned.push_back(h);
    }
    for (size_t k = 0; k < owned.size(); ++k) {
      const float t = static_cast<float>(u + k) * 0.05f;
      fx_pool_set_position(fx->pool, owned[k], {std::cos(t) * 3, 1 + std::sin(t), std::sin(t) * 3});
    }
    if (u % 11 == 0 && !owned.empty()) fx_pool_release(fx->pool, owned.front());
    if (u % 29 == 0 && !owned.empty()) {
      fx_pool_kill(fx->pool, owned.front(), u % 2);
      owned.erase(owned.begin());
    }
    while (owned.size() > 40) owned.erase(owned.begin());
    w->step = 2 * u;
    fx_step(*fx, *w, *w);
    w->step = 2 * u + 1;
    fx_step(*fx, *w, *w);
    most = std::max(most, fx->pool.billboards.size());
    char line[16];
    std::snprintf(line, sizeof line, "%08x\n", billboard_hash(fx->pool.billboards));
    out << line;
  }
  EXPECT_GT(most, 100u);  // the script keeps the pool busy
  const std::string path = fixtures::source_path(GOLDEN_DIR) + "/soak_hashes.txt";
  std::string want;
  if (fixtures::golden_text(path, out.str(), want)) GTEST_SKIP() << "wrote " << path;
  const std::string got = out.str();
  ASSERT_FALSE(want.empty()) << path;
  if (got != want) FAIL() << "first difference at update " << fixtures::first_differing_line(got, want);
}

}  // namespace
