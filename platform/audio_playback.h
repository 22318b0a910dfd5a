// SDL3-style audio device services over SDL2's callback devices: stable ids for
// playback device names, a device whose callback pushes data, and a
// conversion-stream format change.
#pragma once

#include <SDL2/SDL_audio.h>
#include <SDL2/SDL_events.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr Uint32 PLATFORM_AUDIO_DEFAULT = 0xFFFFFFFFu;

struct PlatformPlaybackSink;
struct PlatformPlayback;

// (user, sink, additional bytes, total bytes); data goes in with platform_playback_put.
using PlatformPlaybackFn = void (*)(void* user, PlatformPlaybackSink* sink, int additional, int total);

std::vector<Uint32> platform_audio_playback_devices();
std::string platform_audio_device_name(Uint32 id);
Uint32 platform_audio_event_device_id(const SDL_AudioDeviceEvent& e, const PlatformPlayback* open);

PlatformPlayback* platform_playback_open(Uint32 id, int freq, int channels, PlatformPlaybackFn fn, void* user);
bool platform_playback_put(PlatformPlaybackSink* sink, const void* data, int bytes);
bool platform_playback_resume(PlatformPlayback* p);
void platform_playback_close(PlatformPlayback* p);
Uint32 platform_playback_device(const PlatformPlayback* p);
SDL_AudioDeviceID platform_playback_handle(const PlatformPlayback* p);
bool platform_playback_format(const PlatformPlayback* p, SDL_AudioSpec* out, int* sample_frames);
float platform_playback_gain(const PlatformPlayback* p);

bool platform_audio_stream_set_format(SDL_AudioStream** s, SDL_AudioFormat sf, Uint8 sch, int srate,
                                      SDL_AudioFormat df, Uint8 dch, int drate);
