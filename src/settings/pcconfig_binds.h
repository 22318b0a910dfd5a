// The BINDINGS page of PC CONFIG: one player's binds profile at a time (the
// framework's profile n for player n, 100 the game's defaults), its 28
// button actions with their keys, mouse buttons and pad buttons, six analog
// rows and DEFAULT. A listener takes the next input pressed as an action's
// new binding and says which other actions the same input drives. Every
// change goes back to the framework, which saves its binds file. Main thread
// only.
#pragma once
#include <cstdint>
#include <string>

#include "framework/input/binds.h"
#include "src/settings/pcconfig_screen.h"

union SDL_Event;

inline constexpr int32_t kPcBindRows = 36;
inline constexpr int32_t kPcListenTicks = 360;
inline constexpr int32_t kPcBindCooldown = 20;

// Device kinds of a listened input.
enum PcBindDevice : int32_t { kPcBindKey = 0, kPcBindMouse = 1, kPcBindPad = 2 };

PcConfigItem pcconfig_build_binds_item(FrontEnd& fe, int32_t row);
void pcconfig_fill_binds_item(FrontEnd& fe, int32_t row, PcConfigItem& out);
// True when the runner plays its move cue (the player or an analog row moved).
bool pcconfig_change_binds_item(FrontEnd& fe, int32_t row, int32_t step);
// Action rows start the listener, DEFAULT restores the defaults.
void pcconfig_accept_binds_item(FrontEnd& fe, int32_t row);
// The listened input as the cursor row's new binding.
void pcconfig_bind_event(FrontEnd& fe, Ui& ui, int32_t kind, int32_t code);
// Drops the action's pad buttons (pad) or keys and mouse buttons, then adds
// code when it is not negative, and stores the profile.
void pcconfig_rebind_action(FrontEnd& fe, int32_t action, bool pad, int32_t code);
void pcconfig_clear_analog_bind(FrontEnd& fe, int32_t analog_row);
// The profile shown for bind_player: its own, else player 1's; null for none.
const lumek::BindsProfile* pcconfig_shown_binds(FrontEnd& fe);
// A copy of the player's profile (else player 1's, else the defaults) with the
// player's id and name; false without a framework or any of them.
bool pcconfig_load_binds_for_edit(FrontEnd& fe, lumek::BindsProfile& out);
void pcconfig_store_binds(FrontEnd& fe, const lumek::BindsProfile& profile);
// A key's name in letters the PC font can show ("L SHIFT", "ENTER", ...).
std::string pcconfig_key_name(const PcArt& art, int32_t scancode);
// The listener's, the Delete key's and the pad's Y while on BINDINGS; true
// when the event was used.
bool pcconfig_binds_event(FrontEnd& fe, Ui& ui, const SDL_Event& event);
