/*
 * Passes the app's name to SDL2 as hints, with null taken as empty, and packs the linked SDL's
 * version into one number: 2, 3, 4 gives 2003004.
 */
#include "platform/app.h"

#include <SDL.h>

#include <string>

bool platform_set_app_metadata(const char* name, const char* version, const char* identifier) {
  // Kept for the process's lifetime, as SDL3 keeps its metadata.
  static std::string kept[3];
  kept[0] = name ? name : "";
  kept[1] = version ? version : "";
  kept[2] = identifier ? identifier : "";
  SDL_SetHint(SDL_HINT_APP_NAME, kept[0].c_str());
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kept[0].c_str());
  return true;
}

int platform_sdl_version() {
  SDL_version v;
  SDL_GetVersion(&v);
  return v.major * 1000000 + v.minor * 1000 + v.patch;
}
