/*
 * Keeps two records of the input hardware in step: ctx.pads maps an SDL instance id to its open
 * controller, and ctx.devices lists a reference for the keyboard, the mouse and each open pad.
 * Detection rebuilds both from nothing, while a refresh reopens the pads and leaves the other
 * entries alone. Pads enter through lumek_open_gamepad, which also offers them to a player, and
 * the handles are closed here too. The drawing code only reads the device list.
 */
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/lumek/framework.h"

namespace lumek {
namespace {

void erase_device(FrameworkContext& ctx, DeviceRef ref) {
  ctx.devices.erase(std::remove(ctx.devices.begin(), ctx.devices.end(), ref), ctx.devices.end());
}

// SDL2 enumerates by device index; the pad's number is its instance id.
void open_attached(FrameworkContext& ctx) {
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id >= 0) lumek_open_gamepad(ctx, id);
  }
}

// Opening needs a device index, which shifts as hardware comes and goes, so the stable instance id
// is looked up afresh; -1 means it is no longer attached.
int device_index_of(SDL_JoystickID id) {
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

}  // namespace

void lumek_detect_input_sources(FrameworkContext& ctx) {
  // The pads must go before reopening: an id still in ctx.pads is skipped by lumek_open_gamepad
  // and would get no entry in the cleared device list.
  lumek_close_all_gamepads(ctx);
  ctx.devices.clear();
  ctx.devices.push_back(lumek_make_device_ref(DEVICE_KEYBOARD, 0));
  ctx.devices.push_back(lumek_make_device_ref(DEVICE_MOUSE, 0));
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) open_attached(ctx);
  std::fprintf(stderr, "[input] Detected %zu input sources (%zu gamepads)\n", ctx.devices.size(), ctx.pads.size());
}

void lumek_open_gamepad(FrameworkContext& ctx, int32_t id) {
  int index = device_index_of(id);
  // An id that is already open stops here, so a repeated notice for one pad adds no second handle
  // or list entry.
  if (index < 0 || !SDL_IsGameController(index) || ctx.pads.count(id)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(index);
  if (!pad) {
    std::fprintf(stderr, "[input] Could not open gamecontroller %i: %s\n", id, SDL_GetError());
    return;
  }
  ctx.pads.max_load_factor(1.0f);
  ctx.pads.emplace(id, pad);
  ctx.devices.push_back(lumek_make_device_ref(DEVICE_GAMEPAD, id));
  ctx.give_pad_to_first_player(id);
  std::fprintf(stderr, "[input] Gamepad added and opened (device %d)\n", id);
}

void lumek_remove_gamepad(FrameworkContext& ctx, int32_t instance_id) {
  for (auto it = ctx.pads.begin(); it != ctx.pads.end(); ++it) {
    SDL_Joystick* joy = SDL_GameControllerGetJoystick(it->second);
    if (!joy || SDL_JoystickInstanceID(joy) != instance_id) continue;
    // Copied out because the erase below invalidates the iterator, and the clean-up after it still
    // needs the key.
    const int32_t number = it->first;
    std::fprintf(stderr, "[input] Gamepad removed (device %d, instance %d)\n", number, instance_id);
    SDL_GameControllerClose(it->second);
    ctx.pads.erase(it);
    ctx.drop_pad_from_players(number);
    erase_device(ctx, lumek_make_device_ref(DEVICE_GAMEPAD, number));
    return;
  }
}

// Leaves ctx.devices and the players untouched, so callers must bring those into line.
void lumek_close_all_gamepads(FrameworkContext& ctx) {
  for (auto& [number, pad] : ctx.pads) SDL_GameControllerClose(pad);
  ctx.pads.clear();
}

void lumek_refresh_input_sources(FrameworkContext& ctx) {
  std::vector<int32_t> before;
  for (const auto& entry : ctx.pads) before.push_back(entry.first);
  lumek_close_all_gamepads(ctx);
  ctx.devices.erase(std::remove_if(ctx.devices.begin(), ctx.devices.end(),
                                   [](DeviceRef r) { return lumek_device_ref_kind(r) == DEVICE_GAMEPAD; }),
                    ctx.devices.end());
  open_attached(ctx);
  // With pads 3 and 5 before and 5 and 7 after, only 3 is taken from its player.
  for (int32_t n : before)
    if (!ctx.pads.count(n)) ctx.drop_pad_from_players(n);
  // The offer made while opening came before vanished pads were dropped, so it is repeated now.
  for (const auto& entry : ctx.pads) ctx.give_pad_to_first_player(entry.first);
  if (before.size() != ctx.pads.size())
    std::fprintf(stderr, "[input] Input sources refreshed: %zu -> %zu gamepads\n", before.size(), ctx.pads.size());
}

void lumek_draw_input_devices(FrameworkContext& ctx, SDL_Renderer* renderer) {
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  constexpr uint32_t kPadBlue = 100u | 200u << 8 | 255u << 16 | 255u << 24;
  constexpr uint32_t kGreen = 100u | 255u << 8 | 100u << 16 | 255u << 24;
  std::string title = "Input Devices (" + std::to_string(ctx.devices.size()) + ")";
  lumek_draw_text(renderer, title.c_str(), 10, 10, kWhite);
  int32_t y = 33;
  for (DeviceRef ref : ctx.devices) {
    const std::string id = std::to_string(lumek_device_ref_number(ref));
    switch (lumek_device_ref_kind(ref)) {
      case DEVICE_GAMEPAD:
        lumek_draw_text(renderer, ("Gamepad (ID: " + id + ")").c_str(), 20, y, kPadBlue);
        break;
      case DEVICE_MOUSE:
        lumek_draw_text(renderer, ("Mouse (ID: " + id + ")").c_str(), 20, y, kGreen);
        break;
      case DEVICE_KEYBOARD:
        lumek_draw_text(renderer, ("Keyboard (ID: " + id + ")").c_str(), 20, y, kGreen);
        break;
      default:
        break;  // an unknown kind keeps its row empty
    }
    // Steps for unknown kinds too: the third entry is at 33 + 2 * 18 = 69.
    y += 18;
  }
}

}  // namespace lumek
