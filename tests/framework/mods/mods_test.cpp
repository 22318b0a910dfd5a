/*
 * Takes a context's mods state from absent to created, filled, replaced and destroyed, checking
 * after each step what mod_state returns.
 */
#include <gtest/gtest.h>

#include "framework/lumek/context.h"
#include "framework/mods/mods.h"

namespace lumek {
namespace {

TEST(ModsState, CreateReplaceDestroy) {
  FrameworkContext ctx;
  EXPECT_EQ(mod_state(ctx), nullptr);
  destroy_mods_state(ctx);  // nothing to destroy
  EXPECT_EQ(mod_state(ctx), nullptr);

  ASSERT_TRUE(create_mods_state(ctx, "/srv/mods"));
  ModsState* s = mod_state(ctx);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->root, "/srv/mods");
  EXPECT_TRUE(s->mods.empty());
  EXPECT_TRUE(s->watch_times.empty());
  EXPECT_EQ(s->poll_elapsed, 0.0f);
  // Every field checked above is changed here, so the defaults found after the second create can
  // only come from a fresh state.
  s->mods.push_back(mod_record_for_folder("/srv/mods/a"));
  s->watch_times["/srv/mods/a/graphics/x.png"] = {};
  s->poll_elapsed = 2.5f;

  // A second create starts over from nothing, whatever the old state held.
  ASSERT_TRUE(create_mods_state(ctx, ""));
  // The const reference selects the read-only mod_state, which must return the same object.
  const FrameworkContext& read_only = ctx;
  const ModsState* again = mod_state(read_only);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, mod_state(ctx));
  EXPECT_EQ(again->root, "");
  EXPECT_TRUE(again->mods.empty());
  EXPECT_TRUE(again->watch_times.empty());
  EXPECT_EQ(again->poll_elapsed, 0.0f);

  destroy_mods_state(ctx);
  EXPECT_EQ(mod_state(ctx), nullptr);
}

}  // namespace
}  // namespace lumek
