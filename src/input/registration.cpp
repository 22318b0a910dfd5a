/*
 * Turns constant tables into what the framework stores: action rows become an ActionRegistry, and
 * rows of device code and action become binds profiles through make_profile and add_set.
 * input_register_game_input runs these in a fixed order: actions, built-in profiles, profile 1 if
 * absent, migrations of stored profiles, settings, then the first player's profile and devices.
 * The functions after it read or write a player's game settings at call time and keep no copy.
 */
#include "src/input/registration.h"

#include "framework/lumek/framework.h"
#include "src/input/input_internal.h"

namespace {

using input_internal::owns_kind;
using lumek::BindsProfile;
using lumek::Framework;

struct ActionRow {
  int number;
  const char* label;
  const char* category;
};

constexpr const char* kPadButtons = "Pad buttons";
constexpr const char* kSticksOnKeys = "Sticks on keys";

// In registration order.
constexpr ActionRow kButtonActions[] = {
    {8, "A: jump, menu accept", kPadButtons},
    {9, "B: fire back weapon A, menu cancel", kPadButtons},
    {10, "X: camouflage", kPadButtons},
    {11, "Y: fire back weapon B", kPadButtons},
    {12, "Black: step right", kPadButtons},
    {13, "White: step left", kPadButtons},
    {14, "Left trigger: fire arm B", kPadButtons},
    {15, "Right trigger: fire arm A", kPadButtons},
    {6, "Left stick click: dash", kPadButtons},
    {7, "Right stick click: recentre view", kPadButtons},
    {4, "Start: pause, menu accept", kPadButtons},
    {5, "Back: menu cancel", kPadButtons},
    {0, "D-pad up: view nearer", kPadButtons},
    {1, "D-pad down: view farther", kPadButtons},
    {2, "D-pad left: previous view", kPadButtons},
    {3, "D-pad right: next view", kPadButtons},
    {16, "Move forward", kSticksOnKeys},
    {17, "Move back", kSticksOnKeys},
    {18, "Left stick left: turn or strafe", kSticksOnKeys},
    {19, "Left stick right: turn or strafe", kSticksOnKeys},
    {20, "Right stick up", kSticksOnKeys},
    {21, "Right stick down", kSticksOnKeys},
    {22, "Right stick left", kSticksOnKeys},
    {23, "Right stick right", kSticksOnKeys},
    {24, "Walk (hold with the move keys)", kSticksOnKeys},
    {25, "Skip conversation text", "Other"},
    {26, "Turn the machine on a stand left", "Other"},
    {27, "Turn the machine on a stand right", "Other"},
};
// Numbered separately from the buttons: 0 here is the left stick, while button action 0 is D-pad
// up. The range of the bind code tells add_set which table an action number belongs to.
constexpr ActionRow kAxis2DActions[] = {
    {0, "Left stick: move", "Sticks"},
    {1, "Right stick: aim", "Sticks"},
    {2, "Mouse aim (upper body)", "Sticks"},
};
constexpr ActionRow kAxis1DActions[] = {
    {0, "Left trigger", kPadButtons},
    {1, "Right trigger", kPadButtons},
    {2, "Wheel: view nearer and farther", "Other"},
};

// Device button catalogue numbers.
enum : int {
  // These have to agree with input_decode_bind: kKeyB is 1, which it turns into scancode 1 + 4 =
  // 5, SDL's B, and kMouseLeft 106 picks the first entry of its mouse table.
  kKeyB = 1,
  kKeyC = 2,
  kKeyE = 4,
  kKeyQ = 16,
  kKeyV = 21,
  kMouseLeft = 106,
  kMouseRight = 107,
  kLeftShoulder = 120,
  kRightShoulder = 121,
};

// One row of a default set: a code of 0 or more is a catalogue number and its action a button
// action; a negative code is an analog source and its action a 1-D or 2-D one.
struct Bind {
  int code, action;
};
// Analog rows use code -1 - source: -1/-2/-3 are 1-D sources 0..2, -11/-12/-13 2-D sources 0..2.
constexpr int k1D = -1, k2D = -11;

// Pad codes are 111 plus the SDL controller button, so {111, 8} puts SDL's A on action 8. The
// triggers have no button row: they arrive as 1-D actions 0 and 1, which the seat sample merges
// into the same analog bytes as button actions 14 and 15.
constexpr Bind kPadSet[] = {
    {111, 8}, {112, 9}, {113, 10}, {114, 11}, {120, 13}, {121, 12},    {117, 4},     {115, 5},     {118, 6},
    {119, 7}, {122, 0}, {123, 1},  {124, 2},  {125, 3},  {k2D - 0, 0}, {k2D - 1, 1}, {k1D - 0, 0}, {k1D - 1, 1},
};
// Several codes may share an action, as 17 (R) and 110 (X2) do for action 9, and one of them held
// is enough. Code 77 is Escape, bound to Back here; the seat sample can turn it into Start.
constexpr Bind kKeyboardMouseSet[] = {
    {22, 16},  {18, 17},  {0, 18},  {3, 19},      {71, 24},     {69, 6},  {80, 8},  {16, 13}, {4, 12}, {2, 10},
    {106, 14}, {107, 15}, {110, 9}, {109, 11},    {17, 9},      {5, 11},  {108, 7}, {25, 7},  {29, 0}, {30, 1},
    {27, 2},   {28, 3},   {78, 3},  {k1D - 2, 2}, {k2D - 2, 2}, {82, 4},  {77, 5},  {81, 5},  {65, 0}, {66, 1},
    {67, 2},   {68, 3},   {87, 14}, {88, 15},     {23, 25},     {21, 26}, {1, 27},
};

template <size_t N>
void add_set(BindsProfile& p, const Bind (&set)[N]) {
  for (const Bind& b : set) {
    // The code's range picks the kind of bind, and subtracting it from the base gives back the
    // source: -3 is above -11, so it is 1-D source -1 - (-3) = 2, while -13 is 2-D source -11 -
    // (-13) = 2.
    if (b.code >= 0)
      p.add_button_bind({b.code, b.action});
    else if (b.code > k2D)
      p.add_axis1d_bind({k1D - b.code, b.action, 1.0f, 0.0f});
    else
      p.add_axis2d_bind({k2D - b.code, b.action, 1.0f, 1.0f, 0.0f});
  }
}

BindsProfile make_profile(int id, const char* name, bool keyboard, bool pad) {
  BindsProfile p;
  p.id = id;
  p.name = name;
  if (keyboard) add_set(p, kKeyboardMouseSet);
  if (pad) add_set(p, kPadSet);
  return p;
}

void register_actions(Framework& fw) {
  lumek::ActionRegistry reg;
  for (const ActionRow& a : kButtonActions) reg.add_button_action(a.number, a.label, a.category, 0);
  for (const ActionRow& a : kAxis2DActions) reg.add_axis2d_action(a.number, a.label, a.category, 0);
  for (const ActionRow& a : kAxis1DActions) reg.add_axis1d_action(a.number, a.label, a.category, 0);
  fw.register_actions(reg);
}

// Moves a bind from one action to another when the profile has it.
void move_bind(BindsProfile& p, int code, int from, int to) {
  // The new bind is added only if the old one was there to remove, so a key the player has unbound
  // or put on another action stays as it is.
  if (p.remove_button_bind({code, from})) p.add_button_bind({code, to});
}

// Runs `change` on a copy of each existing per-player profile 1-4 and stores
// it, once per install: the flag records that it ran.
template <typename Change>
void migrate_once(Framework& fw, const char* flag, Change change) {
  lumek::SettingsMap& top = fw.context().top_level_settings;
  // A flag set in an earlier run ends it here, so binds the player changes back afterwards are
  // left alone.
  if (lumek::lumek_settings_get_int(top, flag, 0) != 0) return;
  for (int id = 1; id <= 4; ++id) {
    const BindsProfile* stored = fw.find_binds_profile(id);
    // An absent profile is passed over, yet the flag is still set below, so a profile created
    // under that id later does not go through this change.
    if (!stored) continue;
    // The stored profile is const, so the change works on a copy; returning false leaves the
    // stored one untouched.
    BindsProfile copy = *stored;
    if (change(copy)) fw.store_binds_profile(copy);
  }
  // Set after all four ids are done: a run cut short before this goes over the profiles again at
  // the next start, so a change must be harmless when repeated, as move_bind is.
  lumek::lumek_settings_set_int(top, flag, 1);
  lumek::profile_save_top_level_settings(top);
}

// Every game setting lives in the player's game settings profile.
lumek::SettingDef profile_setting(const char* key, const char* label, const char* help, const char* category) {
  lumek::SettingDef d;
  d.scope = lumek::SettingScope::profile;
  d.key = key;
  d.label = label;
  d.help = help;
  d.categories = {category};
  return d;
}

lumek::SettingDef range_setting(const char* key, const char* label, int lo, int hi, int step, int def,
                                const char* help) {
  lumek::SettingDef d = profile_setting(key, label, help, "Controls");
  d.kind = lumek::SettingKind::number;
  d.min = static_cast<float>(lo);
  d.max = static_cast<float>(hi);
  d.step = static_cast<float>(step);
  // The limits are floats, but the default is an integer, which input_player_int_setting reads
  // back with get_int.
  d.default_value = int32_t{def};
  return d;
}

lumek::SettingDef story_setting(const char* key, const char* label, const char* help) {
  lumek::SettingDef d = profile_setting(key, label, help, "Gameplay");
  d.kind = lumek::SettingKind::choice;
  // The first of each pair is the stored value, the second its label. input_story_setting_is_skip
  // compares with the lower-case "skip", so the value must keep this spelling.
  d.choices = {{"show", "Show"}, {"skip", "Skip"}};
  d.default_value = std::string("show");
  return d;
}

// The defaults repeat the fallbacks used where the settings are read (50, 50, 0, 1, 1 and "show"),
// so a player without a profile gets the same behaviour as one who changed nothing.
// input_seat_dead_zones also applies the dead zone limits again; change both places together.
std::vector<lumek::SettingDef> setting_defs() {
  return {
      range_setting(kSettingLeftDeadZone, "Left stick dead zone", 5, 50, 5, 50,
                    "How far the left stick moves before it counts, per axis. The original is 50%."),
      range_setting(kSettingRightDeadZone, "Right stick dead zone", 5, 50, 5, 50,
                    "How far the right stick moves before it counts, per axis. The original is 50%."),
      range_setting(kSettingOuterDeadZone, "Outer dead zone", 0, 30, 5, 0,
                    "The end of each stick's travel that already counts as full. The original has none."),
      range_setting(kSettingAirTurnMouse, "Air turn", 0, 1, 1, 1,
                    "In the air with the mouse aiming: 1, the mouse alone turns the machine (A and D don't); 0, "
                    "the keys turn it too."),
      range_setting(kSettingDoubleTapStep, "Double tap step", 0, 1, 1, 1,
                    "Under Standard: 1, a double flick of the left stick (A or D tapped twice) steps, as the "
                    "original; 0, only the step buttons do."),
      story_setting(kSettingConversations, "Story conversations",
                    "Skip: conversations never appear. The story goes on exactly as if you read them."),
      story_setting(kSettingBattleChatter, "Battle chatter", "Skip: the pilots' lines during fights never appear."),
  };
}

}  // namespace

// Order matters: profile 1 has to exist before the migrations go over it and before the first
// player is pointed at it.
void input_register_game_input(Framework& framework) {
  register_actions(framework);

  const BindsProfile pad = make_profile(kBindsProfilePad, "Xbox pad", false, true);
  const BindsProfile keyboard = make_profile(kBindsProfileKeyboard, "Keyboard and mouse", true, false);
  const BindsProfile all = make_profile(kBindsProfileAll, "Keyboard, mouse and pad", true, true);
  framework.store_binds_profile(all);
  framework.store_binds_profile(pad);
  framework.store_binds_profile(keyboard);
  // Created only when absent, so a player's own binds outlast a restart. A fresh profile 1 already
  // has the current layout, and the migrations below find nothing to move or add in it.
  if (!framework.find_binds_profile(1)) framework.store_binds_profile(make_profile(1, "Player 1", true, true));

  migrate_once(framework, "kestrelgrind.input.stand_keys_given", [](BindsProfile& p) {
    // A bind on either stand action leaves the profile alone, so the default keys go only to
    // profiles that have neither.
    if (!p.buttons_for_action(kActionStandTurnLeft).empty() || !p.buttons_for_action(kActionStandTurnRight).empty())
      return false;
    p.add_button_bind({kKeyV, kActionStandTurnLeft});
    p.add_button_bind({kKeyB, kActionStandTurnRight});
    return true;
  });
  // Swaps the sides of the step binds: Q and the left shoulder go from 12 (step right) to 13 (step
  // left), E and the right shoulder the other way. Each move names its own code, so the moves
  // cannot undo one another.
  migrate_once(framework, "kestrelgrind.input.steps_sided", [](BindsProfile& p) {
    move_bind(p, kKeyQ, 12, 13);
    move_bind(p, kKeyE, 13, 12);
    move_bind(p, kLeftShoulder, 12, 13);
    move_bind(p, kRightShoulder, 13, 12);
    return true;
  });
  // The same for the arms: the left mouse button goes from 15 (arm A) to 14 (arm B), the right one
  // from 14 to 15.
  migrate_once(framework, "kestrelgrind.input.arms_sided", [](BindsProfile& p) {
    move_bind(p, kMouseLeft, 15, 14);
    move_bind(p, kMouseRight, 14, 15);
    return true;
  });

  lumek::FrameworkContext& ctx = framework.context();
  lumek::lumek_register_settings(ctx, setting_defs());

  // Has to precede the lines below, which dereference local_player(0) without a null check.
  ctx.ensure_defaults();
  framework.set_player_binds_profile(0, 1);
  // The call toggles, so it is made only when the device is missing; unguarded, it would take the
  // keyboard from a player who already has it. The mouse follows the same rule.
  if (!owns_kind(*ctx.local_player(0), lumek::DEVICE_KEYBOARD))
    framework.toggle_player_device(0, lumek::lumek_make_device_ref(lumek::DEVICE_KEYBOARD, 0));
  if (!owns_kind(*ctx.local_player(0), lumek::DEVICE_MOUSE))
    framework.toggle_player_device(0, lumek::lumek_make_device_ref(lumek::DEVICE_MOUSE, 0));
}

// Returns the address of the element inside ctx, so a change made through it alters the live
// profile. Null means no user profile or an id that matches none, and callers must test for it.
lumek::SettingsProfile* input_player_game_settings(lumek::FrameworkContext& ctx, int player) {
  const lumek::UserProfile* user = ctx.player_user_profile(player);
  if (!user) return nullptr;
  for (lumek::SettingsProfile& p : ctx.game_settings_profiles)
    if (p.id == user->last_game_settings) return &p;
  return nullptr;
}

// A missing profile and a missing value both count as "show", so story text appears unless
// skipping was chosen.
bool input_story_setting_is_skip(Framework& framework, const std::string& key) {
  const lumek::SettingsProfile* p = input_player_game_settings(framework.context(), 0);
  return p && p->get_string(key, "show") == "skip";
}

bool input_conversations_skipped(Framework& framework) {
  return input_story_setting_is_skip(framework, kSettingConversations);
}

bool input_battle_chatter_skipped(Framework& framework) {
  return input_story_setting_is_skip(framework, kSettingBattleChatter);
}

void input_set_story_skips(Framework& framework, bool skip) {
  lumek::SettingsView view = lumek::lumek_build_settings_view(framework.context(), 0);
  if (!view.profile) return;
  const char* value = skip ? "skip" : "show";
  view.profile->set_string(kSettingConversations, value);
  view.profile->set_string(kSettingBattleChatter, value);
  // Saved once, after both keys hold the new value.
  lumek::profile_save_game_settings(*view.profile);
}
