// Music mode of PC CONFIG: the MUSIC page (the song playing, a song to pick
// and play, how the fights choose their songs) and the SONGS page (the
// playlist the fights play, its order and twelve songs). During a fight the
// playlist is edited in the jukebox's copy, which the fight plays from and
// which reaches the game record when the fight ends. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "src/settings/pcconfig_screen.h"

void pcconfig_enter_music_mode(FrontEnd& fe, Ui& ui, bool from_sound);
// Each runner tick: the playing row, and a picked row when none is.
void pcconfig_sync_music_rows(FrontEnd& fe, Ui& ui);
void pcconfig_return_to_sound(FrontEnd& fe, Ui& ui);
// True when the fight's music can be chosen now; else the reason in why.
bool pcconfig_music_reason(FrontEnd& fe, std::string* why);
void pcconfig_fill_music_item(FrontEnd& fe, int32_t page, int32_t row, PcConfigItem& out);
bool pcconfig_change_music_item(FrontEnd& fe, Ui& ui, int32_t page, int32_t row, int32_t step);
bool pcconfig_accept_music_item(FrontEnd& fe, Ui& ui, int32_t page, int32_t row);
std::string pcconfig_music_help(FrontEnd& fe, int32_t page);
