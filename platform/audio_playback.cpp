/*
 * Turns SDL2's index-based playback devices into ones with lasting ids. Device names go into a
 * locked, append-only registry, and a name's position there gives its id for listing, hot-plug
 * events and opening. An open device is a heap record that SDL hands back to the callback, which
 * wraps SDL's buffer in a sink; the client fills that through platform_playback_put and the rest
 * is silenced. Devices open paused, play after resume and are freed by close.
 */
#include "platform/audio_playback.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>

namespace {

// Name -> id registry; ids start at 2 and are never reused.
struct Registry {
  std::mutex lock;
  std::vector<std::string> names;  // id = index + 2
};

Registry& registry() {
  // Never freed, so it outlives static destructors and any thread still using it.
  static Registry* r = new Registry();
  return *r;
}

// Finds the name or appends it: the first gets id 2, the next 3. Devices that share a name share
// an id.
Uint32 registry_id(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (size_t i = 0; i < r.names.size(); ++i)
    if (r.names[i] == name) return static_cast<Uint32>(i + 2);
  r.names.push_back(name);
  return static_cast<Uint32>(r.names.size() + 1);
}

std::string registry_name(Uint32 id) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  // Ids below 2 are refused first, since the unsigned subtraction would wrap.
  // PLATFORM_AUDIO_DEFAULT falls out as too large.
  if (id < 2 || id - 2 >= r.names.size()) return {};
  return r.names[id - 2];
}

}  // namespace

// Lives on the callback's stack, so it is valid only during that call; used stays within 0..len.
struct PlatformPlaybackSink {
  Uint8* data;
  int len;
  int used;
};

namespace {

struct SdlPlayback : PlatformPlayback {
  SDL_AudioDeviceID dev = 0;
  Uint32 id = PLATFORM_AUDIO_DEFAULT;
  SDL_AudioSpec have{};
  PlatformPlaybackFn fn = nullptr;
  void* user = nullptr;
};

// An unchecked cast: p must come from this layer's open.
const SdlPlayback* sdl(const PlatformPlayback* p) { return static_cast<const SdlPlayback*>(p); }

}  // namespace

namespace {

void SDLCALL playback_callback(void* user, Uint8* stream, int len) {
  auto* p = static_cast<SdlPlayback*>(user);
  PlatformPlaybackSink sink{stream, len, 0};
  p->fn(p->user, &sink, len, len);
  // Zero bytes are silence in float samples. SDL2 doesn't clear the buffer first, so an unfilled
  // tail would be noise.
  if (sink.used < len) std::memset(stream + sink.used, 0, static_cast<size_t>(len - sink.used));
}

class SdlLayer : public IAudioPlayback {
 public:
  std::vector<Uint32> devices() override {
    std::vector<Uint32> ids;
    // Gives -1 when SDL can't list the devices; the loop then doesn't run.
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      if (name) ids.push_back(registry_id(name));
    }
    return ids;
  }

  std::string device_name(Uint32 id) override {
    if (id == PLATFORM_AUDIO_DEFAULT) {
      char* name = nullptr;
      SDL_AudioSpec fmt;
      if (SDL_GetDefaultAudioInfo(&name, &fmt, 0) != 0 || !name) return {};
      std::string s = name;
      SDL_free(name);
      return s;
    }
    return registry_name(id);
  }

  Uint32 event_device_id(const SDL_AudioDeviceEvent& e, const PlatformPlayback* current) override {
    // An added event carries a device index, a removed one the SDL id of an opened device, so a
    // removal can only be matched against the current stream.
    if (e.type == SDL_AUDIODEVICEADDED) {
      const char* name = SDL_GetAudioDeviceName(static_cast<int>(e.which), e.iscapture);
      return name ? registry_id(name) : 0;
    }
    if (e.type == SDL_AUDIODEVICEREMOVED && current && e.which == sdl(current)->dev) return sdl(current)->id;
    return 0;
  }

  PlatformPlayback* open(Uint32 id, int freq, int channels, PlatformPlaybackFn fn, void* user) override {
    std::string name;
    if (id != PLATFORM_AUDIO_DEFAULT) {
      name = registry_name(id);
      // An unknown id must stop here: an empty name would open the default device below.
      if (name.empty()) {
        SDL_SetError("no playback device with id %u", id);
        return nullptr;
      }
    }
    auto* p = new SdlPlayback();
    p->id = id;
    p->fn = fn;
    p->user = user;
    SDL_AudioSpec want{};
    want.freq = freq;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = playback_callback;
    want.userdata = p;
    // With no changes allowed, SDL converts as needed and the callback gets the requested format.
    // The record is filled in beforehand because the callback reads it.
    p->dev = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &p->have, 0);
    if (p->dev == 0) {
      delete p;
      return nullptr;
    }
    return p;
  }

  bool resume(PlatformPlayback* p) override {
    if (!p) return false;
    SDL_PauseAudioDevice(sdl(p)->dev, 0);
    return true;
  }

  void close(PlatformPlayback* p) override {
    if (!p) return;
    // SDL waits here for a running callback, which is why the record can be deleted only
    // afterwards.
    SDL_CloseAudioDevice(sdl(p)->dev);
    delete p;
  }

  Uint32 device(const PlatformPlayback* p) override { return p ? sdl(p)->id : 0; }

  bool format(const PlatformPlayback* stream, SDL_AudioSpec* out, int* sample_frames) override {
    if (!stream) return false;
    const SdlPlayback* p = sdl(stream);
    // The opened spec repeats what was requested, so the device's own format is looked up by name,
    // with this spec as the fallback.
    SDL_AudioSpec fmt = p->have;
    bool got = false;
    if (p->id == PLATFORM_AUDIO_DEFAULT) {
      char* name = nullptr;
      got = SDL_GetDefaultAudioInfo(&name, &fmt, 0) == 0;
      if (name) SDL_free(name);
    } else {
      std::string name = registry_name(p->id);
      int n = SDL_GetNumAudioDevices(0);
      for (int i = 0; i < n && !got; ++i) {
        const char* s = SDL_GetAudioDeviceName(i, 0);
        if (s && name == s) got = SDL_GetAudioDeviceSpec(i, 0, &fmt) == 0;
      }
    }
    if (!got || fmt.freq <= 0 || fmt.channels == 0) fmt = p->have;
    if (out) *out = fmt;
    if (sample_frames) *sample_frames = p->have.samples;
    return true;
  }

  float gain(const PlatformPlayback*) override { return 1.0f; }
};

}  // namespace

IAudioPlayback& platform_sdl_playback() {
  static SdlLayer* layer = new SdlLayer();
  return *layer;
}

// Copies what fits even when it returns false: with len 8192 and used 8000, 400 bytes put in 192,
// fill the buffer and give false.
bool platform_playback_put(PlatformPlaybackSink* sink, const void* data, int bytes) {
  if (!sink || bytes < 0) return false;
  int room = sink->len - sink->used;
  int n = bytes < room ? bytes : room;
  if (n > 0) std::memcpy(sink->data + sink->used, data, static_cast<size_t>(n));
  sink->used += n;
  return n == bytes;
}

SDL_AudioDeviceID platform_playback_handle(const PlatformPlayback* p) { return p ? sdl(p)->dev : 0; }

bool platform_audio_stream_set_format(SDL_AudioStream** s, SDL_AudioFormat sf, Uint8 sch, int srate, SDL_AudioFormat df,
                                      Uint8 dch, int drate) {
  // Audio still queued in the old stream is lost. *s must be null or a live stream on entry, and
  // is null after a failure.
  if (*s) SDL_FreeAudioStream(*s);
  *s = SDL_NewAudioStream(sf, sch, srate, df, dch, drate);
  return *s != nullptr;
}
