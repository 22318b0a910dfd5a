// The start-up registration on a real framework data root: actions, the
// built-in profiles, the one-shot migrations across two starts, the game's
// settings and the story queries.
#include "src/input/registration.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"

namespace {

using lumek::BindsProfile;
using lumek::Framework;

// Runs a real framework on the fixture's data root. start() shuts down a running framework and
// creates it again in the same fw_ on that root, so a second start() in a test is a restart of the
// same install. Profile pointers should be looked up again after it.
class Registration : public lumek_test::DataRoot {
 protected:
  // The framework is shut down before the base class ends the data root it runs on.
  void TearDown() override {
    stop();
    DataRoot::TearDown();
  }
  Framework& start() {
    stop();
    lumek::lumek_create(fw_);
    fw_.start(data_config());
    started_ = true;
    return fw_;
  }
  // Does nothing unless started_ is set, so both start() and TearDown can call it at any time, and
  // shutdown and destroy stay paired with one start.
  void stop() {
    if (!started_) return;
    fw_.shutdown();
    lumek::lumek_destroy(fw_);
    started_ = false;
  }
  // True when this exact pair is in the action's list; the same code bound to another action does
  // not count.
  static bool binds(const BindsProfile& p, int code, int action) {
    const auto& list = p.buttons_for_action(action);
    return std::find(list.begin(), list.end(), lumek::ButtonBind{code, action}) != list.end();
  }
  Framework fw_;
  bool started_ = false;
};

TEST_F(Registration, ActionsProfilesAndPlayerOne) {
  Framework& fw = start();
  input_register_game_input(fw);
  const lumek::ActionRegistry& reg = lumek::binds_action_registry();
  EXPECT_EQ(reg.button_actions().size(), 28u);
  EXPECT_EQ(reg.axis2d_actions().size(), 3u);
  EXPECT_EQ(reg.axis1d_actions().size(), 3u);
  EXPECT_EQ(reg.button_actions().front().id, 8);
  EXPECT_EQ(reg.find_button_action(24)->label, "Walk (hold with the move keys)");
  EXPECT_EQ(reg.find_axis1d_action(2)->category, "Other");

  const BindsProfile* all = fw.find_binds_profile(kBindsProfileAll);
  const BindsProfile* pad = fw.find_binds_profile(kBindsProfilePad);
  const BindsProfile* keys = fw.find_binds_profile(kBindsProfileKeyboard);
  ASSERT_TRUE(all && pad && keys);
  EXPECT_EQ(all->name, "Keyboard, mouse and pad");
  // The combined profile holds both sets without loss: 35 + 14 = 49, and player 1's profile gets
  // all 49.
  EXPECT_EQ(keys->buttons().size(), 35u);
  EXPECT_EQ(pad->buttons().size(), 14u);
  EXPECT_EQ(all->buttons().size(), 49u);
  EXPECT_EQ(pad->axis2d_binds().size(), 2u);
  EXPECT_EQ(keys->axis2d_for_action(2).size(), 1u);
  EXPECT_EQ(keys->axis2d_for_action(2)[0].device_stick, 2);
  EXPECT_EQ(keys->axis1d_for_action(2)[0].device_axis, 2);
  EXPECT_TRUE(binds(*pad, 120, 13) && binds(*pad, 121, 12));
  EXPECT_TRUE(binds(*keys, 71, 24) && binds(*keys, 21, 26) && binds(*keys, 1, 27));
  const BindsProfile* one = fw.find_binds_profile(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->name, "Player 1");
  EXPECT_EQ(one->buttons().size(), 49u);

  lumek::LocalPlayer* p1 = fw.context().local_player(0);
  EXPECT_EQ(p1->binds_profile_id, 1);
  auto owns = [&](int kind) {
    return std::any_of(p1->devices.begin(), p1->devices.end(),
                       [&](lumek::DeviceRef d) { return lumek::lumek_device_ref_kind(d) == kind; });
  };
  EXPECT_TRUE(owns(lumek::DEVICE_KEYBOARD));
  EXPECT_TRUE(owns(lumek::DEVICE_MOUSE));

  // The built-ins come back at the next start even after a change.
  BindsProfile changed = *keys;
  // The edit is made on a copy and stored under the built-in's own id, so the next registration
  // has to put the missing bind back.
  changed.remove_button_bind({22, 16});
  fw.store_binds_profile(changed);
  Framework& again = start();
  input_register_game_input(again);
  EXPECT_TRUE(binds(*again.find_binds_profile(kBindsProfileKeyboard), 22, 16));
}

TEST_F(Registration, MigrationsRunOncePerInstall) {
  Framework& fw = start();
  // Profile 1 from before the sides were swapped: Q steps right, E left,
  // the left mouse fires arm A; profile 2 had Q moved elsewhere and a stand key.
  BindsProfile one;
  // Both profiles are stored before input_register_game_input, since that call runs the migrations
  // and would otherwise find nothing of the old kind to convert.
  one.id = 1;
  one.name = "Player 1";
  // Actions 12 and 13 trade places, and so do 14 and 15: code 16 goes from 12 to 13, code 106 from
  // 15 to 14.
  one.add_button_bind({16, 12});
  one.add_button_bind({4, 13});
  one.add_button_bind({106, 15});
  one.add_button_bind({107, 14});
  one.add_button_bind({120, 12});
  fw.store_binds_profile(one);
  BindsProfile two;
  two.id = 2;
  two.name = "Player 2";
  two.add_button_bind({16, 8});
  // One stand action, 27, is enough for the migration to leave this profile alone, so 26 stays
  // empty.
  two.add_button_bind({30, 27});
  fw.store_binds_profile(two);
  input_register_game_input(fw);

  const BindsProfile* m1 = fw.find_binds_profile(1);
  const BindsProfile* m2 = fw.find_binds_profile(2);
  // Checks the old pair too, because a migration that added the new bind without removing the old
  // would leave one key stepping both ways.
  EXPECT_TRUE(binds(*m1, 16, 13) && !binds(*m1, 16, 12));
  EXPECT_TRUE(binds(*m1, 4, 12) && !binds(*m1, 4, 13));
  EXPECT_TRUE(binds(*m1, 120, 13));
  EXPECT_TRUE(binds(*m1, 106, 14) && binds(*m1, 107, 15));
  EXPECT_TRUE(binds(*m1, 21, 26) && binds(*m1, 1, 27));
  EXPECT_TRUE(binds(*m2, 16, 8));
  EXPECT_TRUE(m2->buttons_for_action(26).empty());  // it already bound a stand key
  // Each migration has its own flag in the top-level settings, so the three are recorded
  // independently.
  const lumek::SettingsMap& top = fw.context().top_level_settings;
  for (const char* flag :
       {"kestrelgrind.input.stand_keys_given", "kestrelgrind.input.steps_sided", "kestrelgrind.input.arms_sided"})
    EXPECT_EQ(lumek::lumek_settings_get_int(top, flag, 0), 1) << flag;

  // Put the old sides back: the next start leaves them, the flags are set.
  BindsProfile back = *m1;
  // Were the swap to run again at the next start, code 16 would turn back to action 13 and the
  // last check would fail.
  back.remove_button_bind({16, 13});
  back.add_button_bind({16, 12});
  fw.store_binds_profile(back);
  Framework& again = start();
  input_register_game_input(again);
  EXPECT_TRUE(binds(*again.find_binds_profile(1), 16, 12));
}

TEST_F(Registration, SettingsAndStorySkips) {
  Framework& fw = start();
  input_register_game_input(fw);
  const auto& reg = lumek::lumek_settings_registry();
  // Returns null for a key that is not registered, so the tests assert before reading its fields.
  auto def = [&](const char* key) -> const lumek::SettingDef* {
    for (const lumek::SettingDef& d : reg)
      if (d.key == key) return &d;
    return nullptr;
  };
  const lumek::SettingDef* left = def(kSettingLeftDeadZone);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->scope, lumek::SettingScope::profile);
  EXPECT_EQ(left->min, 5.0f);
  EXPECT_EQ(left->max, 50.0f);
  EXPECT_EQ(std::get<int32_t>(left->default_value), 50);
  const lumek::SettingDef* talk = def(kSettingConversations);
  ASSERT_NE(talk, nullptr);
  EXPECT_EQ(talk->kind, lumek::SettingKind::choice);
  EXPECT_EQ(std::get<std::string>(talk->default_value), "show");
  ASSERT_NE(def(kSettingDoubleTapStep), nullptr);

  EXPECT_FALSE(input_conversations_skipped(fw));
  input_set_story_skips(fw, true);
  EXPECT_TRUE(input_conversations_skipped(fw));
  EXPECT_TRUE(input_battle_chatter_skipped(fw));
  lumek::SettingsProfile* mine = input_player_game_settings(fw.context(), 0);
  ASSERT_NE(mine, nullptr);
  // The capital S keeps this from counting as a skip. Conversations and battle chatter are read
  // from separate values, so the chatter answer stays true.
  mine->set_string(kSettingConversations, "Skip");
  EXPECT_FALSE(input_conversations_skipped(fw));
  EXPECT_TRUE(input_battle_chatter_skipped(fw));
  // Saved: the next start reads the same.
  Framework& again = start();
  input_register_game_input(again);
  EXPECT_TRUE(input_battle_chatter_skipped(again));
  input_set_story_skips(again, false);
  EXPECT_FALSE(input_battle_chatter_skipped(again));
}

}  // namespace
