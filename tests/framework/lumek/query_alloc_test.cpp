// Action queries in a steady frame: no allocation and no players-changed call.
// This binary links the counting operator new, so the test sees every
// allocation the queries make.
#include <gtest/gtest.h>

#include "framework/lumek/framework.h"
#include "tests/fixtures/counting_new.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

struct QueryAlloc : lumek_test::DataRoot {};

void count_hook(void* user, SessionState&) { ++*static_cast<int*>(user); }

TEST_F(QueryAlloc, SteadyQueriesAllocateNothingAndCallNoHook) {
  ActionRegistry reg;
  reg.add_button_action(0, "a", "c", 0);
  reg.add_axis1d_action(0, "t", "c", 0);
  reg.add_axis2d_action(0, "s", "c", 0);
  Framework fw;
  lumek_create(fw);
  fw.start(data_config());
  fw.register_actions(reg);
  FrameworkContext& c = fw.context();
  c.ensure_defaults();
  BindsProfile b = c.binds_profiles.at(0);
  b.add_button_bind({0, 0});                    // Keyboard A
  b.add_axis1d_bind({0, 0, 1.0f, 0.1f});        // left trigger
  b.add_axis2d_bind({0, 0, 1.0f, 1.0f, 0.2f});  // left stick
  ASSERT_TRUE(fw.store_binds_profile(b));
  int changed = 0;
  c.player_hooks.user_data = &changed;
  c.player_hooks.players_changed = count_hook;
  fw.add_local_player();
  c.input.keys[4] = 1;
  EXPECT_TRUE(fw.action_pressed(0, 0));  // settles the model once
  ASSERT_GE(changed, 1);

  const int hooks_before = changed;
  const long news_before = fixtures::new_calls();
  bool pressed = true, reached = false;
  float stick = 0;
  for (int frame = 0; frame < 100; ++frame)
    for (int32_t player = 0; player < 2; ++player) {
      pressed = pressed && fw.action_pressed(player, 0);
      reached = reached || fw.action_axis1d_reached(player, 0, 0.5f);
      stick += fw.action_axis2d_value(player, 0).x;
    }
  EXPECT_EQ(fixtures::new_calls() - news_before, 0);
  EXPECT_EQ(changed, hooks_before);
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(reached);
  EXPECT_EQ(stick, 0.0f);

  // A change the model depends on is heard once, then the queries are quiet again.
  c.devices.push_back(lumek_make_device_ref(DEVICE_GAMEPAD, 7));
  fw.action_pressed(0, 0);
  EXPECT_EQ(changed, hooks_before + 1);
  fw.action_pressed(0, 0);
  EXPECT_EQ(changed, hooks_before + 1);
  c.user_profiles[0].name = "Renamed";
  fw.action_pressed(1, 0);
  EXPECT_EQ(changed, hooks_before + 2);
  EXPECT_EQ(c.player_views[0].user_profile.name, "Renamed");
  fw.shutdown();
}

}  // namespace
