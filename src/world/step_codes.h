// The front states, battle phases, battle-state modes and letterbox states
// the step's files test, and the roster values they share: one definition,
// so that files compiled in one unity batch share it instead of clashing.
#pragma once
#include <cstdint>

// BattleState::front_state
inline constexpr int32_t kFrontFreePlay = 42, kFrontTestDrive = 47;
// World::battle_phase
inline constexpr int32_t kPhaseStory = 0, kPhaseTest = 1, kPhaseReplay = 2, kPhaseAfterEnding = 6;
// BattleState::mode
inline constexpr int32_t kModeRunning = 0, kModeEnded = 1, kModeLost = 2, kModeEndless = 3;
// BattleState::letterbox
inline constexpr int32_t kLetterboxShown = 1, kLetterboxIn = 2, kLetterboxOut = 3;
// RosterEntry::player of a place the line-up left empty.
inline constexpr int16_t kEmptyPlace = -2;
// The ticket role of a tournament's fixed entrant.
inline constexpr int32_t kTicketFixed = 2;
