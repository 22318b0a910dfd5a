// Pad calibration on the INPUT page: left and right choose a connected
// gamepad, accept opens a page that measures its sticks at rest and at their
// edges and its triggers, and stores the 16-number calibration game input
// applies to that pad (kestrelgrind.input.calibration.<pad>). Y or Delete
// forgets it. While open the page replaces the screen's rows and takes all
// input. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "src/input/calibration.h"
#include "src/settings/pcconfig_screen.h"

union SDL_Event;

// "PAD n" for the chosen of the connected gamepads, "NO PAD" with none.
std::string pcconfig_pad_item_text(FrontEnd& fe);
bool pcconfig_choose_pad(FrontEnd& fe, int32_t step);
void pcconfig_start_calibration(FrontEnd& fe, Ui& ui);
// Every runner tick while calibrating, in place of everything else.
void pcconfig_calibration_step(FrontEnd& fe, Ui& ui);
// SDL's six axes of the gamepad; false when it is not open or not connected.
bool pcconfig_read_pad_axes(int32_t pad, int32_t out[6]);
// The record from the measured rest, edges and trigger travel.
PadCalibration pcconfig_make_calibration(const PcConfigScreen& s);
std::string pcconfig_calibration_help(FrontEnd& fe);
void pcconfig_draw_calibration(FrontEnd& fe, Ui& ui);
// Delete forgets the pad's calibration as Y does.
bool pcconfig_reset_calibration_event(FrontEnd& fe, Ui& ui, const SDL_Event& event);
