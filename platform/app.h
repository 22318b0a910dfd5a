// Application facilities SDL2 lacks or spells differently.
#pragma once

// SDL_HINT_APP_NAME and the audio device's app name; call before SDL_Init.
bool platform_set_app_metadata(const char* name, const char* version, const char* identifier);
// The linked SDL's version as major * 1000000 + minor * 1000 + patch.
int platform_sdl_version();
