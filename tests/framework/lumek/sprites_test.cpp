/*
 * Tests the numbering of sprites: which index a key gets, when a reload keeps it, and when
 * numbering starts again. A context needs only an empty FrameworkVideo for this, with no window or
 * renderer. Keys arrive through a bare registry, through a store of whole definitions, or one at a
 * time through lumek_sprite_index_or_add, and the lookups then go from key to index to entry. A
 * key can therefore have an index without having an entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek/sprite_fixture.h"

namespace lumek {
namespace {

// True for an entry that nothing has filled in; the pivots' unset value is -1, not 0.
bool is_default(const SpriteDef& d) {
  return d.name.empty() && d.image.empty() && d.frames.empty() && !d.loop && d.fps == 0.0f && d.pivot_x == -1 &&
         d.pivot_y == -1 && d.world_offset_x == 0.0f && d.world_offset_y == 0.0f;
}

TEST(SpriteRegistry, KeysAndStoreReloads) {
  using Keys = std::vector<std::string>;
  // One sequence of installs and the state it must end in. In "reload without a renumbers", the
  // first store gives a 0 and b 1; the second lacks a, so numbering starts over with b 0 and c 1.
  // Had a still been there, b would have kept 1.
  struct Case {
    const char* what;
    Keys registry;             // installed first when not empty
    std::vector<Keys> stores;  // installed in order; the n-th store's defs carry fps n
    std::vector<std::pair<std::string, int32_t>> index;
    Keys keys;
    size_t defs;
  } cases[] = {
      {"repeated registry key keeps its first index", {"a", "b", "a"}, {}, {{"a", 0}, {"b", 1}}, {"a", "b", "a"}, 0},
      {"reload adding c keeps a and b",
       {},
       {{"a", "b"}, {"b", "a", "c"}},
       {{"a", 0}, {"b", 1}, {"c", 2}},
       {"a", "b", "c"},
       3},
      {"reload in another order keeps every index",
       {},
       {{"a", "b", "c"}, {"c", "b", "a"}},
       {{"a", 0}, {"b", 1}, {"c", 2}},
       {"a", "b", "c"},
       3},
      {"reload without a renumbers", {}, {{"a", "b"}, {"b", "c"}}, {{"b", 0}, {"c", 1}}, {"b", "c"}, 2},
      {"registry key missing from the store renumbers",
       {"a", "b", "c"},
       {{"b", "a"}},
       {{"b", 0}, {"a", 1}},
       {"b", "a"},
       2},
      {"store after bare keys appends", {"a", "b"}, {{"a", "b"}}, {{"a", 0}, {"b", 1}}, {"a", "b", "a", "b"}, 2},
      {"empty store empties everything", {}, {{"a"}, {}}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameworkContext ctx;
    ctx.video = std::make_unique<FrameworkVideo>();
    if (!c.registry.empty()) lumek_set_sprite_registry(ctx, c.registry);
    // Counts the stores and goes into every definition as its fps, so the check below can tell
    // which store an entry came from.
    float n = 0.0f;
    for (const Keys& store : c.stores) {
      ++n;
      std::vector<SpriteDef> defs;
      for (const std::string& k : store) defs.push_back(def(k, n, k + ".png"));
      lumek_set_sprite_store(ctx, defs);
    }
    const FrameworkVideo& v = *ctx.video;
    EXPECT_EQ(v.sprites.keys(), c.keys);
    // The index holds distinct keys while the key list may repeat them: registry a, b, a gives
    // three keys but two index entries.
    EXPECT_EQ(v.sprites.index_size(), c.index.size());
    EXPECT_EQ(v.sprites.entries().size(), c.defs);
    for (const auto& [key, i] : c.index) {
      EXPECT_EQ(lumek_sprite_index(ctx, key), i) << key;
      // With bare keys only, there is an index to check but no entry behind it.
      if (c.defs == 0) continue;
      // Entries are copied whole, from the latest store.
      const SpriteDef* d = lumek_sprite_def_by_key(ctx, key);
      ASSERT_NE(d, nullptr) << key;
      EXPECT_EQ(d, lumek_sprite_def(ctx, i));
      EXPECT_EQ(d->name, key);
      EXPECT_EQ(d->image, key + ".png");
      EXPECT_EQ(d->fps, n);
      ASSERT_EQ(d->frames.size(), 1u);
      // The fixture's single frame has 4 as its height, so this fails if frames are dropped or
      // filled with defaults.
      EXPECT_EQ(d->frames[0].h, 4);
    }
  }
}

TEST(SpriteRegistry, NarrowedKeysLeaveADefaultSlot) {
  // Keys b only: b moves to index 0, so the kept store fills slot 0, a is
  // appended after the old entries, and slot 1 stays a default entry.
  FrameworkContext ctx;
  ctx.video = std::make_unique<FrameworkVideo>();
  lumek_set_sprite_store(ctx, {def("a", 1), def("b", 1)});
  lumek_set_sprite_registry(ctx, {"b"});
  lumek_set_sprite_store(ctx, {def("b", 2), def("a", 2)});
  EXPECT_EQ(ctx.video->sprites.keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(lumek_sprite_index(ctx, "b"), 0);
  // Here an index is not a position in the key list: the list is b, a, but a sits at 2, after the
  // two entries of the first store.
  EXPECT_EQ(lumek_sprite_index(ctx, "a"), 2);
  ASSERT_EQ(ctx.video->sprites.entries().size(), 3u);
  EXPECT_EQ(lumek_sprite_def(ctx, 0)->name, "b");
  EXPECT_TRUE(is_default(*lumek_sprite_def(ctx, 1)));
  EXPECT_EQ(lumek_sprite_def(ctx, 2)->name, "a");
}

TEST(SpriteRegistry, Lookups) {
  FrameworkContext ctx;
  // Without video every lookup is empty and nothing is kept.
  EXPECT_EQ(lumek_sprite_index_or_add(ctx, "a"), -1);
  // The add above returned -1 and must not have recorded the key for later.
  EXPECT_EQ(lumek_sprite_index(ctx, "a"), -1);
  EXPECT_EQ(lumek_sprite_def(ctx, 0), nullptr);
  EXPECT_EQ(lumek_sprite_def_by_key(ctx, "a"), nullptr);
  EXPECT_EQ(lumek_sprite_texture(ctx, 0), nullptr);
  EXPECT_FALSE(lumek_load_sprite_textures(ctx));
  lumek_set_sprite_registry(ctx, {"a"});
  lumek_set_sprite_store(ctx, {def("a", 1)});
  lumek_unload_sprite_textures(ctx);
  // The setters and the unload are ignored without a video; none of them may create one.
  EXPECT_EQ(ctx.video, nullptr);

  ctx.video = std::make_unique<FrameworkVideo>();
  lumek_set_sprite_store(ctx, {def("a", 1), def("b", 1)});
  EXPECT_EQ(lumek_sprite_index_or_add(ctx, "b"), 1);
  // A new key gets the next index but no entry.
  EXPECT_EQ(lumek_sprite_index_or_add(ctx, "z"), 2);
  // Asking again for z returns the index it was given, not 3.
  EXPECT_EQ(lumek_sprite_index_or_add(ctx, "z"), 2);
  EXPECT_EQ(ctx.video->sprites.keys().back(), "z");
  EXPECT_EQ(lumek_sprite_def_by_key(ctx, "z"), nullptr);
  EXPECT_EQ(lumek_sprite_index(ctx, "missing"), -1);
  EXPECT_EQ(lumek_sprite_def_by_key(ctx, "missing"), nullptr);
  // 2 is the index of z, but there are just two entries, so it is out of range here like the
  // extreme values.
  for (int32_t bad : {-1, 2, INT32_MIN, INT32_MAX}) EXPECT_EQ(lumek_sprite_def(ctx, bad), nullptr) << bad;
  EXPECT_NE(lumek_sprite_def(ctx, 1), nullptr);
  // No renderer: nothing loads.
  EXPECT_FALSE(lumek_load_sprite_textures(ctx));
  EXPECT_TRUE(ctx.video->sprite_textures.empty());
}

}  // namespace
}  // namespace lumek
