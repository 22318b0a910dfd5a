// Large parses reuse the blocks of freed ones: what a parse stores and what
// its stats report must not depend on whether a block was fresh or reused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_internal.h"

namespace lsexp {
namespace sexp_cache_test {

// Rows of keyed fields, escaped strings and comments, `bytes` long or a bit more.
std::string rows(size_t bytes, uint32_t seed, const char* tail = "") {
  std::string s = "(t\n";
  for (uint32_t x = seed; s.size() < bytes;) {
    x = x * 1664525u + 1013904223u;
    char buf[128];
    std::snprintf(buf, sizeof buf, " (r (k %u) (s \"a\\tb%u\") (p \"v%u\") x;y) # %u\n", x >> 20, x & 0xFF, x >> 24,
                  x & 7);
    s += buf;
  }
  return s + ")" + tail;
}

// Everything a parse stores, and its stats (compared with EXPECT_TRUE: the
// dumps run to megabytes).
std::string dump(const SexpDocument& d) {
  const ParseStorage& st = *d.storage;
  std::string out = d.ok ? "ok" : "failed";
  for (const SexpError& e : d.errors)
    out += " " + e.message + "@" + std::to_string(e.line) + ":" + std::to_string(e.column);
  for (const SexpNode& n : st.nodes) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "|%u %u %u %u %u %u %u", n.offset, n.length, n.first_child, n.next_sibling,
                  n.child_count, n.kind, n.pooled);
    out += buf;
  }
  out += "|pool " + std::string(st.pool.data(), st.pool.size()) + "|forms";
  for (uint32_t f : d.forms) out += " " + std::to_string(f);
  SexpStats s;
  sexp_doc_stats(d, s);
  out += "|stats " + std::to_string(s.node_count) + " " + std::to_string(s.node_capacity) + " " +
         std::to_string(s.pool_bytes) + " " + std::to_string(s.pooled_string_count) + " " +
         std::to_string(s.total_bytes);
  return out;
}

std::string fresh_dump(const std::string& text) {
  sexp_block_cache_clear();
  std::string d = dump(sexp_parse(text));
  sexp_block_cache_clear();
  return d;
}

TEST(SexpBlockCache, ReusedBlocksStoreAndReportAsFreshOnes) {
  const std::string small = rows(400 << 10, 1);
  const std::string broken = rows(600 << 10, 2, " (u \"cut\\n");  // fails inside a pooled string
  const std::string want_small = fresh_dump(small);
  const std::string want_broken = fresh_dump(broken);
  ASSERT_NE(want_broken.find("unterminated string"), std::string::npos);

  // A larger parse's dirty node array and pool, handed to a smaller one.
  const void* nodes;
  const void* pool;
  {
    SexpDocument big = sexp_parse(rows(640 << 10, 3));
    nodes = big.storage->nodes.data();
    pool = big.storage->pool.data();
  }
  {
    SexpDocument d = sexp_parse(small);
    EXPECT_EQ(d.storage->nodes.data(), nodes);
    EXPECT_EQ(d.storage->pool.data(), pool);
    EXPECT_TRUE(dump(d) == want_small);
  }
  // The failed parse gets the blocks back, stores what a fresh one does, and
  // leaves nothing behind for the next.
  {
    SexpDocument d = sexp_parse(broken);
    EXPECT_EQ(d.storage->nodes.data(), nodes);
    EXPECT_TRUE(dump(d) == want_broken);
  }
  {
    SexpDocument d = sexp_parse(small);
    EXPECT_EQ(d.storage->nodes.data(), nodes);
    EXPECT_TRUE(dump(d) == want_small);
  }
  // A copied text's buffer comes back only at the capacity a fresh copy
  // gets, and is overwritten as the text is read, to its end also when the
  // reader stops early.
  const void* source;
  {
    SexpDocument d = sexp_parse(small);
    source = d.storage->source.data();
  }
  {
    SexpDocument d = sexp_parse(small);
    EXPECT_EQ(d.storage->source.data(), source);
    EXPECT_EQ(d.storage->source.capacity(), small.size());
    EXPECT_TRUE(d.storage->source == small);
    EXPECT_TRUE(dump(d) == want_small);
  }
  std::string early = small;
  early[0] = ')';  // stops at the first byte
  early[early.size() / 2] = '#';
  const std::string want_early = fresh_dump(early);
  source = sexp_parse(small).storage->source.data();  // leaves its text buffer cached
  {
    SexpDocument d = sexp_parse(early);
    EXPECT_EQ(d.storage->source.data(), source);
    EXPECT_TRUE(d.storage->source == early);
    EXPECT_TRUE(dump(d) == want_early);
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0].message, "unexpected ')'");
  }
  std::string owned = small;
  EXPECT_TRUE(dump(sexp_parse_owned(std::move(owned))) == want_small);
}

TEST(SexpBlockCache, HoldsABoundedAmount) {
  sexp_block_cache_clear();
  // Blocks far beyond half a request are not handed to it.
  const void* nodes;
  {
    SexpDocument big = sexp_parse(rows(2 << 20, 4));
    nodes = big.storage->nodes.data();
  }
  EXPECT_NE(sexp_parse(rows(400 << 10, 5)).storage->nodes.data(), nodes);
  {
    std::vector<SexpDocument> docs;
    for (uint32_t i = 0; i < 10; ++i) docs.push_back(sexp_parse(rows((1500 + 100 * i) << 10, i)));
  }
  SexpBlockCacheHeld held = sexp_block_cache_held();
  EXPECT_GT(held.entries, 0u);
  EXPECT_LE(held.entries, 6u);
  EXPECT_LE(held.bytes, size_t{64} << 20);
  sexp_block_cache_clear();
  held = sexp_block_cache_held();
  EXPECT_EQ(held.entries, 0u);
  EXPECT_EQ(held.bytes, 0u);
}

// Workers parse, and drop documents that others parsed, at once: blocks move
// between threads through the cache.
TEST(SexpBlockCache, BlocksMoveBetweenThreads) {
  std::vector<std::string> texts, want;
  for (uint32_t i = 0; i < 3; ++i) {
    texts.push_back(rows((300 + 150 * i) << 10, 10 + i, i == 1 ? " \"open" : ""));
    want.push_back(fresh_dump(texts.back()));
  }
  constexpr int kWorkers = 4, kRounds = 6;
  std::vector<std::vector<SexpDocument>> handed(kWorkers);
  std::vector<int> wrong(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        const size_t t = static_cast<size_t>(w + r) % texts.size();
        SexpDocument d = sexp_parse(texts[t]);
        if (dump(d) != want[t]) ++wrong[w];
        if (r % 2) handed[w].push_back(std::move(d));
      }
    });
  }
  for (std::thread& t : workers) t.join();
  handed.clear();  // freed here, parsed there
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(wrong[w], 0) << w;
  for (size_t t = 0; t < texts.size(); ++t) EXPECT_TRUE(dump(sexp_parse(texts[t])) == want[t]);
}

}  // namespace sexp_cache_test
}  // namespace lsexp
