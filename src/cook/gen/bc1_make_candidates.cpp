// Ranks, for every current selector ordering, the orderings whose
// least-squares endpoints most often lower a block's error, measured over
// generated pictures, and writes src/cook/bc1_orderings.cpp.
// Usage: bc1_make_candidates OUT.cpp [blocks]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/cook/bc1.h"
#include "src/cook/bc1_internal.h"
#include "src/cook/bc1_tables.h"

namespace {

uint32_t rng_state = 12345;
uint32_t rnd() {
  rng_state = rng_state * 1664525u + 1013904223u;
  return rng_state >> 8;
}
float frand() { return static_cast<float>(rnd() & 0xFFFF) / 65535.0f; }
uint8_t clamp8(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// One block of a random kind: gradients, sines, edges, noise, few-colour mixes.
void make_block(uint8_t b[64]) {
  const int kind = static_cast<int>(rnd() % 5);
  float c0[3], c1[3], c2[3];
  for (int c = 0; c < 3; ++c) {
    c0[c] = frand() * 255;
    c1[c] = frand() * 255;
    c2[c] = frand() * 255;
  }
  const float fx = frand() * 2 - 1, fy = frand() * 2 - 1, noise = frand() * frand() * 40;
  for (int i = 0; i < 16; ++i) {
    const int x = i & 3, y = i >> 2;
    float t = 0;
    switch (kind) {
      case 0:
        t = (fx * x + fy * y) / 6.0f + 0.5f;
        break;
      case 1:
        t = 0.5f + 0.5f * std::sin(fx * 3 * x + fy * 3 * y);
        break;
      case 2:
        t = (fx * (x - 1.5f) + fy * (y - 1.5f)) > 0 ? 1.0f : 0.0f;
        break;
      case 3:
        t = frand();
        break;
      default:
        t = static_cast<float>(rnd() % 3) / 2.0f;
        break;
    }
    for (int c = 0; c < 3; ++c) {
      const float base = kind == 4 && t == 0.5f ? c2[c] : c0[c] + (c1[c] - c0[c]) * std::clamp(t, 0.0f, 1.0f);
      b[4 * i + c] = clamp8(base + (frand() - 0.5f) * noise);
    }
    b[4 * i + 3] = 255;
  }
}

int dist4(int a, int b) {
  int d = 0;
  for (int k = 0; k < 4; ++k) d += std::abs(bc1_orderings4[a][k] - bc1_orderings4[b][k]);
  return d;
}
int dist3(int a, int b) {
  int d = 0;
  for (int k = 0; k < 3; ++k) d += std::abs(bc1_orderings3[a][k] - bc1_orderings3[b][k]);
  return d;
}

std::vector<int> rank(int rows, int r, const std::vector<uint32_t>& counts, int (*dist)(int, int), int keep,
                      const std::vector<int>& prefix) {
  std::vector<int> order;
  for (int c = 0; c < rows; ++c)
    if (c != r) order.push_back(c);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (counts[a] != counts[b]) return counts[a] > counts[b];
    return dist(r, a) < dist(r, b);
  });
  std::vector<int> out = prefix;
  for (int c : order)
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  out.resize(static_cast<size_t>(keep));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bc1_make_candidates OUT.cpp [blocks]\n");
    return 2;
  }
  const long blocks = argc > 2 ? std::atol(argv[2]) : 200000;
  bc_init_bc1(0);
  std::vector<std::vector<uint32_t>> c4(BC1_ORDERINGS4, std::vector<uint32_t>(BC1_ORDERINGS4));
  std::vector<std::vector<uint32_t>> c3(BC1_ORDERINGS3, std::vector<uint32_t>(BC1_ORDERINGS3));
  const uint32_t flags = BC1_TWO_LS_PASSES;
  for (long n = 0; n < blocks; ++n) {
    uint8_t b[64];
    make_block(b);
    Bc1Stats st;
    bc1_block_stats(b, st);
    Bc1Endpoints ep, start;
    uint8_t sels[16], ts[16];
    bc1_initial_endpoints(b, st, flags, ep);
    start = ep;
    uint32_t err = bc1_evaluate4(b, ep, flags, nullptr, ~0u, sels);
    for (int k = 0; k < 2; ++k) {
      Bc1Endpoints ne;
      if (!bc1_refine4(b, st, sels, ep, ne)) break;
      const uint32_t e = bc1_evaluate4(b, ne, flags, nullptr, err, ts);
      if (e >= err) break;
      ep = ne;
      std::memcpy(sels, ts, 16);
      err = e;
    }
    if (err == 0) continue;
    int k[4] = {0, 0, 0, 0};
    for (uint8_t s : sels) ++k[s];
    int cur = -1;
    for (int j = 0; j < 4; ++j)
      if (k[j] == 16) cur = BC1_SOLID4_ROW[j];
    if (cur < 0) cur = bc1_ordering4_index[k[0] | (k[1] << 4) | (k[2] << 8)];
    Bc1Sorted sorted;
    bc1_sort_along(b, ep, sorted);
    for (int row = 0; row < BC1_ORDERINGS4; ++row) {
      Bc1Endpoints ne;
      bc1_ordering4_endpoints(sorted, st, row, ne);
      if (bc1_evaluate4(b, ne, flags, nullptr, err, ts) < err) ++c4[cur][row];
    }
    // The same for 3-colour blocks, from the first fit's initial endpoints.
    Bc1Endpoints e3 = start;
    uint32_t err3 = bc1_evaluate3(b, e3, false, ~0u, sels);
    Bc1Endpoints ne;
    if (err3 && bc1_refine3(b, sels, nullptr, st.avg, e3, ne)) {
      const uint32_t e = bc1_evaluate3(b, ne, false, ~0u, ts);
      if (e < err3) {
        e3 = ne;
        err3 = e;
        std::memcpy(sels, ts, 16);
      }
    }
    if (err3 == 0) continue;
    int q[4] = {0, 0, 0, 0};
    for (uint8_t s : sels) ++q[s & 3];
    int cur3 = -1;
    for (int j = 0; j < 3; ++j)
      if (q[j] == 16) cur3 = BC1_SOLID3_ROW[j];
    if (cur3 < 0) cur3 = bc1_ordering3_index[q[0] | (q[1] << 4)];
    bc1_sort_along(b, e3, sorted);
    for (int row = 0; row < BC1_ORDERINGS3; ++row) {
      bc1_ordering3_endpoints(sorted, st, row, ne);
      if (bc1_evaluate3(b, ne, false, err3, ts) < err3) ++c3[cur3][row];
    }
  }

  FILE* f = std::fopen(argv[1], "w");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f, "// Generated by src/cook/gen (bc1_make_candidates); do not edit by hand.\n");
  std::fprintf(f, "// clang-format off\n");
  std::fprintf(f, "#include \"src/cook/bc1_tables.h\"\n\n");
  std::fprintf(f, "const uint8_t bc1_orderings4[BC1_ORDERINGS4][4] = {\n");
  for (int r = 0; r < BC1_ORDERINGS4; ++r)
    std::fprintf(f, "%s{%d,%d,%d,%d},%s", r % 8 == 0 ? "    " : " ", bc1_orderings4[r][0], bc1_orderings4[r][1],
                 bc1_orderings4[r][2], bc1_orderings4[r][3], r % 8 == 7 || r + 1 == BC1_ORDERINGS4 ? "\n" : "");
  std::fprintf(f, "};\n\nconst uint8_t bc1_orderings3[BC1_ORDERINGS3][3] = {\n");
  for (int r = 0; r < BC1_ORDERINGS3; ++r)
    std::fprintf(f, "%s{%d,%d,%d},%s", r % 8 == 0 ? "    " : " ", bc1_orderings3[r][0], bc1_orderings3[r][1],
                 bc1_orderings3[r][2], r % 8 == 7 || r + 1 == BC1_ORDERINGS3 ? "\n" : "");
  std::fprintf(f, "};\n\nconst uint16_t bc1_candidates4[BC1_ORDERINGS4][BC1_CANDIDATES4] = {\n");
  for (int r = 0; r < BC1_ORDERINGS4; ++r) {
    const std::vector<int> pre = r == 0 ? std::vector<int>{202, 403, 51, 450, 318} : std::vector<int>{};
    const std::vector<int> list = rank(BC1_ORDERINGS4, r, c4[r], dist4, BC1_CANDIDATES4, pre);
    std::fprintf(f, "    {");
    for (size_t i = 0; i < list.size(); ++i) std::fprintf(f, "%s%d", i ? "," : "", list[i]);
    std::fprintf(f, "},\n");
  }
  std::fprintf(f, "};\n\nconst uint8_t bc1_candidates3[BC1_ORDERINGS3][BC1_CANDIDATES3] = {\n");
  for (int r = 0; r < BC1_ORDERINGS3; ++r) {
    const std::vector<int> pre = r == 0 ? std::vector<int>{12, 1, 3, 5, 27} : std::vector<int>{};
    const std::vector<int> list = rank(BC1_ORDERINGS3, r, c3[r], dist3, BC1_CANDIDATES3, pre);
    std::fprintf(f, "    {");
    for (size_t i = 0; i < list.size(); ++i) std::fprintf(f, "%s%d", i ? "," : "", list[i]);
    std::fprintf(f, "},\n");
  }
  std::fprintf(f, "};\n");
  std::fclose(f);
  return 0;
}
