// The player-facing error box. Tests and headless runs switch it off so that
// failure paths never block on a dialog.
#pragma once

struct SDL_Window;

// Shows an error message box (SDL's simple message box of the error kind)
// unless boxes are disabled; returns whether a box was shown.
bool platform_show_error_box(const char* title, const char* text, SDL_Window* parent);

// Turns the box on or off for the whole process (on by default; the
// environment variable KESTRELGRIND_NO_ERROR_BOX, when set, starts it off).
void platform_set_error_box_enabled(bool on);
bool platform_error_box_enabled();

// How many boxes were asked for since start, shown or not (for tests).
int platform_error_box_requests();
