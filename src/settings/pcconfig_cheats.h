// The cheats page of PC CONFIG and the house rules: infinite money, money on
// demand, every song, paint, sticker and garage, skipping a day, cheaper
// tuning and shops, bigger prizes. Whatever is used marks the game cheated
// for good; the rules text says so for the bug reports. The rules live in the
// story record, so they are saved with the game and never in the install
// settings. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "src/settings/pcconfig_screen.h"

struct StoryProgress;

inline constexpr int32_t kPcCheatRows = 10;

// Row 0..9; an empty record without a game.
PcConfigItem pcconfig_build_cheat_item(const PcCheatGame& game, int32_t row);
void pcconfig_fill_cheat_item(const PcCheatGame& game, int32_t row, PcConfigItem& out);
// Left or right on a rule row; true when a rule changed.
bool pcconfig_change_cheat(const PcCheatGame& game, int32_t row, int32_t step);
// Accept on an action row; true when the cheat did something.
bool pcconfig_apply_cheat(const PcCheatGame& game, int32_t row);
// "retail", or "cheated"/"retail" with the rules in force.
std::string pcconfig_rules_text(const StoryProgress& story);
