/*
 * Checks the rules for binds held in memory, without a file. A profile keeps its binds in plain
 * vectors plus indexes by device and by action, and its own add and remove calls keep the two in
 * step. Code that fills the vectors directly leaves the indexes behind until the profile is added
 * to a list or validated. The later tests cover edits by kind and position, lists with unique ids
 * and names, and the validation that removes bad binds and reports each one.
 */
#include <gtest/gtest.h>

#include "framework/input/binds.h"

using namespace lumek;

TEST(BindsProfile, ButtonBindsAndIndexes) {
  BindsProfile p;
  EXPECT_TRUE(p.add_button_bind({5, 3}));
  EXPECT_FALSE(p.add_button_bind({5, 3}));
  EXPECT_EQ(p.button_binds.size(), 1u);
  EXPECT_TRUE(p.add_button_bind({5, 4}));  // one input, several actions
  EXPECT_EQ(p.actions_for_device_button(5), (std::vector<int32_t>{3, 4}));
  EXPECT_TRUE(p.buttons_for_action(99).empty());

  BindsProfile q;
  q.add_button_bind({1, 7});
  q.add_button_bind({2, 7});
  q.add_button_bind({3, 7});
  // Removing from the middle moves the third bind up one place, so the lookup by action must still
  // find both remaining binds in their order.
  EXPECT_TRUE(q.remove_button_bind({2, 7}));
  EXPECT_FALSE(q.remove_button_bind({2, 7}));
  EXPECT_EQ(q.buttons_for_action(7), (std::vector<ButtonBind>{{1, 7}, {3, 7}}));
  EXPECT_TRUE(q.actions_for_device_button(2).empty());
}

TEST(BindsProfile, AnalogEqualityTolerance) {
  BindsProfile p;
  EXPECT_TRUE(p.add_axis1d_bind({0, 2, 1.0f, 0.0f}));
  // Scales 5e-7 apart count as equal, so this add is refused, while 0.001 apart makes a separate
  // bind. The deadzone below is compared with a tolerance too.
  EXPECT_FALSE(p.add_axis1d_bind({0, 2, 1.0000005f, 0.0f}));
  EXPECT_TRUE(p.add_axis1d_bind({0, 2, 1.001f, 0.0f}));
  EXPECT_EQ(p.axis1d_for_device_axis(0).size(), 2u);
  EXPECT_TRUE(p.add_axis2d_bind({1, 0, 1, 1, 0}));
  EXPECT_FALSE(p.add_axis2d_bind({1, 0, 1, 1, 0.0000001f}));
  EXPECT_TRUE(p.add_axis2d_bind({1, 0, 1, 2, 0}));
  EXPECT_TRUE(p.remove_axis2d_bind({1, 0, 1, 2.0000001f, 0}));
  // Of the two binds that differed in scale_y, the one with 2 was removed and the one with 1 is
  // left.
  EXPECT_EQ(p.axis2d_for_action(0).size(), 1u);
  EXPECT_EQ(p.axis2d_for_device_stick(1).size(), 1u);
}

TEST(BindsProfile, EditOperations) {
  BindsProfile p;
  p.id = 4;
  p.name = "P";
  // The arguments after the profile are the kind, the position to replace, the new input and the
  // action.
  EXPECT_TRUE(binds_replace_bind(p, 0, -1, 10, 1));  // only adds
  EXPECT_TRUE(binds_replace_bind(p, 0, 5, 11, 1));   // past the end: removes nothing
  EXPECT_EQ(p.button_binds.size(), 2u);
  p.add_axis1d_bind({0, 2, 2.0f, 0.2f});
  // The replacement is a new bind with scale 1 and deadzone 0. It does not inherit the 2.0 and 0.2
  // of the bind it replaces.
  EXPECT_TRUE(binds_replace_bind(p, 1, 0, 1, 2));
  ASSERT_EQ(p.analog_1d_binds.size(), 1u);
  EXPECT_EQ(p.analog_1d_binds[0].device_axis, 1);
  EXPECT_EQ(p.analog_1d_binds[0].scale, 1.0f);
  EXPECT_EQ(p.analog_1d_binds[0].deadzone, 0.0f);
  // The add fails on an equal bind, but the n-th bind is gone all the same.
  binds_add_button(p, 12, 2);
  // The inputs are now 10, 11 and 12. Position 2 removes 12, then adding 10 for action 1 is
  // refused as a duplicate, so the call returns false and two binds remain.
  EXPECT_FALSE(binds_replace_bind(p, 0, 2, 10, 1));
  EXPECT_EQ(p.button_binds.size(), 2u);

  binds_add_axis2d(p, 0, 0);
  binds_add_axis2d(p, 1, 0);
  // A kind other than 0 or 1, here 7, works on the 2D list. One bind is left after this, so
  // position 1 below is out of range.
  EXPECT_TRUE(binds_remove_bind_at(p, 7, 0));
  EXPECT_EQ(p.analog_2d_binds.size(), 1u);
  EXPECT_FALSE(binds_remove_bind_at(p, 7, 1));
  EXPECT_FALSE(binds_remove_bind_at(p, 0, -1));

  binds_add_button(p, 13, 1);
  binds_clear_action(p, 0, 1);
  EXPECT_TRUE(p.buttons_for_action(1).empty());
  // Inputs 10, 11 and 13 were all bound to action 1, and the bind of 12 to action 2 had already
  // gone above, so nothing remains.
  EXPECT_TRUE(p.button_binds.empty());

  binds_add_button(p, 13, 1);
  binds_clear_profile(p);
  EXPECT_EQ(p.id, 4);
  EXPECT_EQ(p.name, "P");
  EXPECT_TRUE(p.button_binds.empty() && p.analog_1d_binds.empty() && p.analog_2d_binds.empty());
  // The indexes must be emptied along with the vectors, or lookups would still return the old
  // binds.
  EXPECT_TRUE(p.actions_for_device_button(13).empty());
  EXPECT_TRUE(p.axis2d_for_device_stick(1).empty());
}

TEST(BindsProfile, ProfileLists) {
  std::vector<BindsProfile> list;
  BindsProfile a;
  a.id = 0;
  a.name = "A";
  // A profile needs a non-zero id and a non-empty name. Each of the first two adds breaks one of
  // these.
  EXPECT_FALSE(binds_add_profile(list, a));
  a.id = 1;
  a.name.clear();
  EXPECT_FALSE(binds_add_profile(list, a));
  a.name = "A";
  a.button_binds.push_back({1, 1});  // indexes rebuilt on the way in
  EXPECT_TRUE(binds_add_profile(list, a));
  EXPECT_EQ(list[0].buttons_for_action(1).size(), 1u);
  EXPECT_FALSE(binds_add_profile(list, a));
  BindsProfile b;
  b.id = 2;
  b.name = "B";
  EXPECT_TRUE(binds_add_profile(list, b));
  b.id = 3;
  b.name = "A";
  // Id 3 is new, but the name "A" belongs to id 1, so the call neither adds nor replaces anything.
  EXPECT_FALSE(binds_upsert_profile(list, b));
  EXPECT_EQ(list.size(), 2u);
  b.id = 1;
  b.name = "A2";
  // With a known id the whole profile is replaced in its place in the list. The old button bind
  // goes too, because b has none.
  EXPECT_TRUE(binds_upsert_profile(list, b));
  EXPECT_EQ(list[0].name, "A2");
  EXPECT_TRUE(list[0].button_binds.empty());
  EXPECT_EQ(binds_find_profile_by_name(list, "B")->id, 2);
  EXPECT_EQ(binds_find_profile(list, 9), nullptr);
}

TEST(BindValidation, Table) {
  ActionRegistry reg;
  reg.add_button_action(3, "a", "c", 0);
  reg.add_axis1d_action(0, "t", "c", 0);
  reg.add_axis2d_action(1, "s", "c", 0);
  ActionRegistry none;

  struct Case {
    const char* what;
    const ActionRegistry* reg;
    std::vector<ButtonBind> buttons;
    std::vector<Axis1DBind> axes;
    std::vector<Axis2DBind> sticks;
    // The expected diagnostics in order: 0, 1 and 2 are missing button, 1D and 2D actions, and 3,
    // 4 and 5 are duplicates of the same three kinds.
    std::vector<int32_t> kinds;
    // The number of binds left over all three lists together.
    size_t kept;
  };
  // The registration check comes before the duplicate check: two equal binds to unknown action 9
  // give 0 and 0, not 0 and 3. Duplicates use the same tolerance as adding, so scales 1e-7 apart
  // leave one bind.
  const Case cases[] = {
      {"nothing registered", &none, {{5, 3}}, {{0, 0, 1, 0}}, {{0, 1, 1, 1, 0}}, {0, 1, 2}, 0},
      {"duplicate button", &reg, {{5, 3}, {5, 3}}, {}, {}, {3}, 1},
      {"1d scales 1e-7 apart", &reg, {}, {{0, 0, 1.0f, 0}, {0, 0, 1.0000001f, 0}}, {}, {4}, 1},
      {"duplicate 2d", &reg, {}, {}, {{2, 1, 1, 1, 0.5f}, {2, 1, 1, 1, 0.5f}}, {5}, 1},
      {"missing before duplicate", &reg, {{5, 9}, {5, 9}}, {}, {}, {0, 0}, 0},
      {"all kept", &reg, {{5, 3}, {6, 3}}, {{1, 0, 1, 0}}, {{0, 1, 1, 1, 0}}, {}, 4},
  };
  for (const Case& c : cases) {
    BindsProfile p;
    p.id = 77;
    p.name = "N";
    // Bypass the add refusal to assemble duplicates as a hand-built profile would.
    p.button_binds = c.buttons;
    p.analog_1d_binds = c.axes;
    p.analog_2d_binds = c.sticks;
    // Validation changes p in place and returns one entry for each bind it removed.
    std::vector<BindDiagnostic> d = validate_binds(p, *c.reg);
    std::vector<int32_t> kinds;
    for (const auto& x : d) kinds.push_back(x.kind);
    EXPECT_EQ(kinds, c.kinds) << c.what;
    EXPECT_EQ(p.button_binds.size() + p.analog_1d_binds.size() + p.analog_2d_binds.size(), c.kept) << c.what;
    EXPECT_EQ(p.id, 77);
    EXPECT_EQ(p.name, "N");
  }

  BindsProfile p;
  p.id = 1;
  p.name = "x";
  p.button_binds = {{5, 3}, {5, 3}};
  auto d = validate_binds(p, reg);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "removed duplicate button bind: source 5 target 3");
  EXPECT_EQ(d[0].source, 5);
  EXPECT_EQ(d[0].target, 3);
  EXPECT_EQ(p.buttons_for_action(3).size(), 1u);  // fresh indexes

  std::vector<BindsProfile> two(2);
  two[0].id = 1;
  two[0].button_binds = {{5, 30}};
  two[1].id = 2;
  two[1].button_binds = {{6, 30}};
  two[1].analog_2d_binds = {{0, 8, 1, 1, 0}};
  auto all = validate_binds_profiles(two, reg);
  // Entries follow the order of the profiles and carry their ids. Within the second profile the
  // button bind is reported before the 2D one.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].profile_id, 1);
  EXPECT_EQ(all[0].text, "removed missing action bind: source 5 target 30");
  EXPECT_EQ(all[1].profile_id, 2);
  EXPECT_EQ(all[2].text, "removed missing 2d axis bind: source 0 target 8");
}
