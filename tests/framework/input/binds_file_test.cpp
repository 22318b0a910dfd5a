/*
 * Checks how binds profiles travel between memory and their text file. Writing gives one fixed
 * text form, while parsing accepts looser input and reports what it skipped. Loading goes further:
 * it drops binds whose action is not in the process-wide registry and writes the repaired file
 * back. The registry therefore has to be filled before anything is loaded, and the tests share it,
 * as it outlives each of them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/lumek/context.h"
#include "framework/input/binds.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

const char* kFile = "binds_profiles/default.lisp";

// Registers button actions 0 to 27 and analog actions 0 to 2 of each kind, so binds to these
// survive a load, while one to action 99 does not.
class BindsFile : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    ActionRegistry reg;
    for (int i = 0; i < 28; ++i) reg.add_button_action(i, "b", "c", 0);
    for (int i = 0; i < 3; ++i) reg.add_axis1d_action(i, "t", "c", 0);
    for (int i = 0; i < 3; ++i) reg.add_axis2d_action(i, "s", "c", 0);
    // The whole registry is replaced, not added to, because an earlier test may have left a
    // smaller one in the process.
    binds_action_registry() = reg;
  }
};

}  // namespace

TEST_F(BindsFile, WrittenTextIsExact) {
  BindsProfile p;
  p.id = 12345678;
  p.name = "Pad \"one\"";
  p.add_button_bind({5, 3});
  // Negative device numbers are legal and are written as they are.
  p.add_button_bind({-2, 0});
  p.add_axis1d_bind({0, 2, 1, 0});
  // This differs from the bind above only in scale, so both are kept. A scale of 1 and a deadzone
  // of 0 are defaults and are left out of the text; 0.5 is written.
  p.add_axis1d_bind({0, 2, 0.5f, 0});
  // Shows that a very small number is written in exponent form, as 1.5e-07.
  p.add_axis1d_bind({1, 1, 1, 0.00000015f});
  p.add_axis2d_bind({2, 0, 1, 1, 0});
  p.add_axis2d_bind({0, 1, 0.1f, -3, 0.25f});
  // A profile without binds still gets its three empty lists in the text.
  BindsProfile q;
  q.id = 7;
  q.name = "DefaultBinds";
  std::string text;
  ASSERT_TRUE(write_binds_profiles({p, q}, "binds_profiles", text));
  EXPECT_EQ(text,
            "(binds_profiles\n"
            "  (profile\n"
            "    (id 12345678)\n"
            "    (name \"Pad \\\"one\\\"\")\n"
            "    (button_binds\n"
            "      (bind (device_button 5) (action 3))\n"
            "      (bind (device_button -2) (action 0))\n"
            "    )\n"
            "    (analog_1d_binds\n"
            "      (bind (device_axis 0) (axis_1d 2))\n"
            "      (bind (device_axis 0) (axis_1d 2) (scale 0.5))\n"
            "      (bind (device_axis 1) (axis_1d 1) (deadzone 1.5e-07))\n"
            "    )\n"
            "    (analog_2d_binds\n"
            "      (bind (device_stick 2) (axis_2d 0))\n"
            "      (bind (device_stick 0) (axis_2d 1) (scale_x 0.1) (scale_y -3) (deadzone 0.25))\n"
            "    )\n"
            "  )\n"
            "  (profile\n"
            "    (id 7)\n"
            "    (name \"DefaultBinds\")\n"
            "    (button_binds\n"
            "    )\n"
            "    (analog_1d_binds\n"
            "    )\n"
            "    (analog_2d_binds\n"
            "    )\n"
            "  )\n"
            ")\n");

  // Round trip through the file, byte for byte.
  ASSERT_TRUE(save_binds_profiles_file(path(kFile).string(), {p, q}, "binds_profiles"));
  // Loading also validates, but the fixture has registered each action used here, so nothing is
  // dropped and the text must come back unchanged.
  std::vector<BindsProfile> back = binds_load_all();
  ASSERT_EQ(back.size(), 2u);
  std::string again;
  write_binds_profiles(back, "binds_profiles", again);
  EXPECT_EQ(again, text);
  EXPECT_EQ(read(kFile), text);
}

TEST_F(BindsFile, GrammarAsRead) {
  // Unknown forms are passed over silently, before the root and inside it. A bare word serves as a
  // name, and lumek_action, lumek_analog and lumek_stick are accepted for the action, axis_1d and
  // axis_2d that the writer uses. The bind with an action but no device is dropped, also without a
  // message.
  BindsLoadResult r = parse_binds_profiles(
      "(other) (binds_profiles (junk) (profile (id 5) (name a) (button_binds (bind (device_button 5) "
      "(lumek_action 3)) (bind (action 4)) (nope)) (analog_1d_binds (bind (device_axis 1) (lumek_analog 2) "
      "(scale x))) (analog_2d_binds (bind (device_stick 2) (lumek_stick 1) (scale_y 2)))))",
      "binds_profiles");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.profiles.size(), 1u);
  const BindsProfile& p = r.profiles[0];
  EXPECT_EQ(p.id, 5);
  EXPECT_EQ(p.name, "a");
  EXPECT_EQ(p.button_binds, (std::vector<ButtonBind>{{5, 3}}));
  ASSERT_EQ(p.analog_1d_binds.size(), 1u);
  EXPECT_EQ(p.analog_1d_binds[0].action, 2);
  EXPECT_EQ(p.analog_1d_binds[0].scale, 1.0f);  // wrong form counts as missing
  ASSERT_EQ(p.analog_2d_binds.size(), 1u);
  EXPECT_EQ(p.analog_2d_binds[0].scale_y, 2.0f);
  EXPECT_TRUE(r.messages.empty());

  // Without the root form the whole parse fails, unlike a bad profile inside the root, which costs
  // only that profile.
  r = parse_binds_profiles("(foo)", "binds_profiles");
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].text, "missing input profiles root form");
  EXPECT_EQ(r.messages[0].line, 1);

  // The first profile has id 0 and the second has no name, so each is skipped with a message. The
  // skipped one does not reserve id 3, and the third profile is kept under it.
  r = parse_binds_profiles("(binds_profiles (profile (id 0) (name a)) (profile (id 3)) (profile (id 3) (name b)))",
                           "binds_profiles");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[1].text, "skipped profile with missing id or name");
  EXPECT_EQ(r.profiles.size(), 1u);

  r = parse_binds_profiles("(binds_profiles (profile", "binds_profiles");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.messages.empty());
  EXPECT_GT(r.messages[0].line, 0);
}

TEST_F(BindsFile, LoadAllSaveAndSelfRepair) {
  // A missing file reads as an empty list, and the read must not create the folder.
  EXPECT_TRUE(binds_load_all().empty());
  EXPECT_FALSE(exists("binds_profiles"));

  BindsProfile p;
  p.id = 9;
  p.name = "Mine";
  p.add_button_bind({1, 2});
  EXPECT_TRUE(binds_save_profile(p));
  EXPECT_TRUE(exists(kFile));
  EXPECT_EQ(binds_load_profile(9).button_binds.size(), 1u);
  // An unknown id gives a profile whose id is -1, so callers test the id to see whether it was
  // found.
  EXPECT_EQ(binds_load_profile(10).id, -1);

  BindsProfile other;
  other.id = 10;
  other.name = "Mine";
  std::string before = read(kFile);
  // Names are unique across ids: "Mine" belongs to id 9, so saving it under id 10 is refused and
  // the file is left as it was.
  EXPECT_FALSE(binds_save_profile(other));
  EXPECT_EQ(read(kFile), before);

  // A bind to an unregistered action, a duplicate and a skipped profile: the
  // first read drops them and rewrites the file.
  write(kFile,
        "(binds_profiles (profile (id 7) (name a) (button_binds (bind (device_button 1) (action 99)) "
        "(bind (device_button 1) (action 2)))) (profile (id 0) (name z)) (profile (id 7) (name b)))");
  std::vector<BindsProfile> all = binds_load_all();
  // Of three profiles only the one with id 0 goes. Loading does not merge the two that share id 7.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].button_binds, (std::vector<ButtonBind>{{1, 2}}));
  // No save was called since the bad text was written, so the repaired text can only come from the
  // load itself.
  std::string repaired = read(kFile);
  EXPECT_EQ(repaired.find("99"), std::string::npos);
  EXPECT_EQ(repaired.find("(id 0)"), std::string::npos);

  // Two profiles with id 7: saving id 7 replaces the first, keeps the second.
  BindsProfile seven;
  seven.id = 7;
  seven.name = "c";
  EXPECT_TRUE(binds_save_profile(seven));
  all = binds_load_all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "c");
  EXPECT_EQ(all[1].name, "b");
}

TEST_F(BindsFile, DefaultProfileAndRegisterActions) {
  BindsProfile d = binds_create_default_profile();
  EXPECT_GE(d.id, 10000000);
  EXPECT_LE(d.id, 99999999);
  EXPECT_EQ(d.name, "DefaultBinds");
  std::string text = read(kFile);
  // The root, profile, id and name lines make four, the three empty lists add two each, and two
  // closing brackets bring it to 12.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
  EXPECT_NE(binds_new_profile_id(), d.id);

  BindsProfile p = d;
  // Both actions are in the fixture's registry, so the save keeps them. The smaller set below
  // lacks button 27 but has axis 2, so only one of the two binds should go.
  p.add_button_bind({1, 27});
  p.add_axis1d_bind({0, 2, 1, 0});
  ASSERT_TRUE(binds_save_profile(p));

  // Registering a set without button 27 drops that bind from the file.
  ActionRegistry fewer;
  fewer.add_button_action(0, "a", "c", 0);
  fewer.add_axis1d_action(2, "t", "c", 0);
  FrameworkContext ctx;
  // The new set replaces the process-wide registry, and the profiles put into ctx are checked
  // against it, in memory and on disk.
  binds_register_actions(ctx, fewer);
  EXPECT_FALSE(binds_action_registry().has_button_action(27));
  ASSERT_EQ(ctx.binds_profiles.size(), 1u);
  EXPECT_TRUE(ctx.binds_profiles[0].button_binds.empty());
  EXPECT_EQ(ctx.binds_profiles[0].axis1d_for_action(2).size(), 1u);
  EXPECT_EQ(read(kFile).find("(device_button 1)"), std::string::npos);

  // Handing the process-wide registry itself copies nothing.
  binds_register_actions(ctx, binds_action_registry());
  // Source and target are the same object here, so clearing the target before copying would leave
  // nothing. The one button action must still be there.
  EXPECT_EQ(binds_action_registry().button_actions().size(), 1u);
  EXPECT_TRUE(binds_reload_context(ctx));
  EXPECT_EQ(ctx.binds_profiles.size(), 1u);
}
