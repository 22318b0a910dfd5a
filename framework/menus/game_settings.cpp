/*
 * Builds and tears down the settings page's state in storage supplied by the caller, and works out
 * its paging.
 */
#include "framework/menus/game_settings.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace lumek {

void menu_game_settings_init(void* state) { new (state) GameSettingsPageState(); }

void menu_game_settings_destroy(void* state) {
  auto* s = static_cast<GameSettingsPageState*>(state);
  for (LobbySettingEntry& e : s->entries) menu_lobby_setting_free(e);
  // Only the destructor runs; the memory stays with whoever provided it.
  s->~GameSettingsPageState();
}

void menu_game_settings_page_label(GameSettingsPageState& state) {
  menu_game_settings_page_label(state, state.entries.size());
}

void menu_game_settings_page_label(GameSettingsPageState& state, size_t entry_count) {
  // The cap leaves room for the + 3 that rounds up. Nine entries give (9 + 3) / 4 = 3 pages, and
  // page index 5 is pulled back to 2.
  const int32_t n = static_cast<int32_t>(std::min<size_t>(entry_count, INT32_MAX - 3));
  state.page_count = std::max(1, (n + 3) / 4);
  state.page = std::clamp(state.page, 0, state.page_count - 1);
  state.page_label = "Page " + std::to_string(state.page + 1) + " / " + std::to_string(state.page_count);
}

void menu_lobby_setting_free(LobbySettingEntry& entry) {
  std::vector<LobbySettingOption>().swap(entry.options);
  std::string().swap(entry.key);
  std::string().swap(entry.label);
  std::string().swap(entry.help);
}

}  // namespace lumek
