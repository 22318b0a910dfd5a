// SDL3-style audio device services over SDL2's callback devices: stable ids for
// playback device names, a device whose callback pushes data, and a
// conversion-stream format change. The audio engine reaches the devices
// through IAudioPlayback, so that tests can drive a fake layer in place of
// SDL2's (platform_sdl_playback).
#pragma once

#include <SDL2/SDL_audio.h>
#include <SDL2/SDL_events.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr Uint32 PLATFORM_AUDIO_DEFAULT = 0xFFFFFFFFu;

struct PlatformPlaybackSink;

// An open playback device; each layer derives its own and reads only those it
// opened.
struct PlatformPlayback {
  virtual ~PlatformPlayback() = default;
};

// (user, sink, additional bytes, total bytes); data goes in with platform_playback_put.
using PlatformPlaybackFn = void (*)(void* user, PlatformPlaybackSink* sink, int additional, int total);

// Copies data into the device's buffer; false when it doesn't all fit.
bool platform_playback_put(PlatformPlaybackSink* sink, const void* data, int bytes);
// The SDL2 device behind a stream that platform_sdl_playback opened.
SDL_AudioDeviceID platform_playback_handle(const PlatformPlayback* p);

// The device services the audio engine uses, on the game thread (the open
// device's callback runs on the layer's audio thread). Device ids are stable
// for a name; PLATFORM_AUDIO_DEFAULT stands for the system default.
class IAudioPlayback {
 public:
  virtual ~IAudioPlayback() = default;
  // The present playback devices; empty when the layer can't list them.
  virtual std::vector<Uint32> devices() = 0;
  // A device's name (the default's current name for PLATFORM_AUDIO_DEFAULT);
  // empty when unknown.
  virtual std::string device_name(Uint32 id) = 0;
  // The id an SDL hot-plug event names; 0 when none.
  virtual Uint32 event_device_id(const SDL_AudioDeviceEvent& e, const PlatformPlayback* current) = 0;
  // Opens a paused float stereo device that calls `fn`; null (with SDL's
  // error text set) when it doesn't open.
  virtual PlatformPlayback* open(Uint32 id, int freq, int channels, PlatformPlaybackFn fn, void* user) = 0;
  virtual bool resume(PlatformPlayback* p) = 0;
  // Closes and frees the device, waiting for a running callback.
  virtual void close(PlatformPlayback* p) = 0;
  // The id of the device the stream plays on.
  virtual Uint32 device(const PlatformPlayback* p) = 0;
  // The device's format and buffer frames; false when there is no device.
  virtual bool format(const PlatformPlayback* p, SDL_AudioSpec* out, int* sample_frames) = 0;
  virtual float gain(const PlatformPlayback* p) = 0;
};

// SDL2's layer over the calls above; lives for the whole process.
IAudioPlayback& platform_sdl_playback();

bool platform_audio_stream_set_format(SDL_AudioStream** s, SDL_AudioFormat sf, Uint8 sch, int srate, SDL_AudioFormat df,
                                      Uint8 dch, int drate);
