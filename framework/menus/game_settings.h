// The Game Settings page's state and the lobby settings a game fills for it:
// each entry is one setting with its options, stepped through by the page
// and handed back to the game by key and tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumek {

struct LobbySettingOption {
  std::string value;
  std::string label;  // the text shown
  std::string help;
};

struct LobbySettingEntry {
  std::string key;  // handed back to the game's change call
  std::string label;
  std::string help;  // the row's second line
  std::vector<LobbySettingOption> options;
  int32_t current = 0;             // index of the chosen option, as the game reports it
  int32_t tag = 0;                 // handed back unchanged
  const int32_t* owner = nullptr;  // pointing at 1: only the session's host may change it
};

// True for an entry that only the host may change.
inline bool lobby_setting_host_owned(const LobbySettingEntry& e) { return e.owner && *e.owner == 1; }

struct GameSettingsPageState {
  int32_t page = 0;
  int32_t page_count = 1;
  std::string page_label;
  std::string message;  // the page's status line
  std::vector<LobbySettingEntry> entries;
};

void menu_game_settings_init(void* state);
void menu_game_settings_destroy(void* state);
// Four entries a page: the count, the clamped page and its label.
void menu_game_settings_page_label(GameSettingsPageState& state);
// The same over a count of entries held elsewhere.
void menu_game_settings_page_label(GameSettingsPageState& state, size_t entry_count);
void menu_lobby_setting_free(LobbySettingEntry& entry);

}  // namespace lumek
