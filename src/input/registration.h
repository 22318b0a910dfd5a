// The game's input as the framework knows it, set up once at start: the
// console pad's buttons and the keyboard conveniences as actions, the built-in
// binds profiles (rewritten from the defaults at every start), profile 1 for
// player 1, three one-shot migrations of stored profiles, the game's own
// settings, and the keyboard and mouse for local player 1.
//
// Action numbers (read every step by the seat pads): buttons 0-15 are the
// console pad's buttons in PadState bit order, 16-27 keyboard conveniences;
// 2-D actions 0 left stick, 1 right stick, 2 mouse aim; 1-D actions 0 and 1
// the triggers, 2 the mouse wheel.
#pragma once
#include <string>

namespace lumek {
class Framework;
struct FrameworkContext;
struct SettingsProfile;
}  // namespace lumek

enum InputAction : int {
  kActionMoveForward = 16,
  kActionMoveBack = 17,
  kActionLeftStickLeft = 18,
  kActionLeftStickRight = 19,
  kActionRightStickUp = 20,
  kActionRightStickDown = 21,
  kActionRightStickLeft = 22,
  kActionRightStickRight = 23,
  kActionWalk = 24,
  kActionSkipText = 25,
  kActionStandTurnLeft = 26,
  kActionStandTurnRight = 27,
};
enum InputAxis : int {
  kAxisLeftStick = 0,     // 2-D
  kAxisRightStick = 1,    // 2-D
  kAxisMouseAim = 2,      // 2-D
  kAxisLeftTrigger = 0,   // 1-D
  kAxisRightTrigger = 1,  // 1-D
  kAxisWheel = 2,         // 1-D
};

// Built-in binds profiles, rewritten at every start.
inline constexpr int kBindsProfileAll = 100;       // "Keyboard, mouse and pad"
inline constexpr int kBindsProfilePad = 101;       // "Xbox pad"
inline constexpr int kBindsProfileKeyboard = 102;  // "Keyboard and mouse"

inline constexpr const char* kSettingLeftDeadZone = "kestrelgrind.input.left_dead_zone";
inline constexpr const char* kSettingRightDeadZone = "kestrelgrind.input.right_dead_zone";
inline constexpr const char* kSettingOuterDeadZone = "kestrelgrind.input.outer_dead_zone";
inline constexpr const char* kSettingAirTurnMouse = "kestrelgrind.input.air_turn_mouse";
inline constexpr const char* kSettingDoubleTapStep = "kestrelgrind.input.double_tap_step";
inline constexpr const char* kSettingConversations = "kestrelgrind.story.conversations";
inline constexpr const char* kSettingBattleChatter = "kestrelgrind.story.battle_chatter";

// The start-up registration; once, after the framework started and before the
// install settings are read. Nothing here stops the program.
void input_register_game_input(lumek::Framework& framework);

// "skip" (true) or "show" into both story keys of player 1's game settings
// profile, which is saved; nothing when player 1 has none.
void input_set_story_skips(lumek::Framework& framework, bool skip);

// Player 1's value of the key is exactly "skip" ("Skip" is not).
bool input_story_setting_is_skip(lumek::Framework& framework, const std::string& key);
bool input_conversations_skipped(lumek::Framework& framework);
bool input_battle_chatter_skipped(lumek::Framework& framework);

// The game settings profile of local player `player` (its user profile's last
// game settings id), or null.
lumek::SettingsProfile* input_player_game_settings(lumek::FrameworkContext& ctx, int player);
