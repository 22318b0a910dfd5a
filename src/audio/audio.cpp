// Engine start-up and shutdown, the output device, SDL's device event watch
// and the audio callback.
#include "src/audio/audio.h"

#include <SDL2/SDL.h>
#include <xmmintrin.h>
#include <pmmintrin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/audio_playback.h"
#include "platform/time.h"
#include "src/audio/audio_internal.h"

namespace {

// A replacement time source for audio_now_seconds; null means the platform's ticks.
double (*g_clock)() = nullptr;

void raise_max(std::atomic<uint64_t>& a, uint64_t v) {
  uint64_t old = a.load(std::memory_order_relaxed);
  // A failed exchange reloads old, so the loop ends once v is stored or another thread has stored
  // a value at least as large.
  while (v > old && !a.compare_exchange_weak(old, v, std::memory_order_relaxed)) {
  }
}

int SDLCALL device_event_watch(void* user, SDL_Event* event) {
  if (event->type != SDL_AUDIODEVICEADDED && event->type != SDL_AUDIODEVICEREMOVED) return 1;
  if (event->adevice.iscapture) return 1;
  auto* engine = static_cast<Audio*>(user);
  // The lock covers the use of engine->output as well as the queue, because audio_close_device
  // clears that pointer under the same lock before it closes the device.
  std::lock_guard<std::mutex> g(engine->event_lock);
  uint32_t id = engine->playback->event_device_id(event->adevice, engine->output);
  // At 256 waiting events new ones are dropped, so the queue stays bounded if it isn't emptied.
  if (engine->device_events.size() < 256)
    engine->device_events.push_back({static_cast<uint8_t>(event->type == SDL_AUDIODEVICEADDED), id});
  return 1;
}

void callback(void* user, PlatformPlaybackSink* sink, int additional, int /*total*/) {
  auto* engine = static_cast<Audio*>(user);
  AudioCallbackStats& s = engine->stats;
  uint64_t t0 = audio_ticks_ns();
  // These modes belong to the calling thread, so they are set here on the audio thread. Very small
  // values, as in a fading tail, then count as zero instead of slowing the mix.
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
  // The exchange makes this run once for each opened device: a thread can raise its own priority
  // here, and audio_open_device sets the request again.
  if (s.raise_priority.exchange(0) == 1) {
    int r = SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    s.priority_result.store(r == 0 ? 1 : -1, std::memory_order_relaxed);
    s.priority_time.store(audio_ticks_ns() - t0, std::memory_order_relaxed);
  }
  // Zero means no callback has run since the device was opened, so there is no interval to measure
  // yet.
  uint64_t old = s.last_callback_time.exchange(t0);
  if (old == 0) {
    s.first_callback_time.store(t0, std::memory_order_relaxed);
  } else if (t0 > old) {
    uint64_t interval = t0 - old;
    raise_max(s.largest_interval, interval);
    // The first interval becomes the mean. Later ones move it by a sixteenth: a mean of 10,000,000
    // and an interval of 12,000,000 give 10,125,000. An interval above twice the mean counts as
    // late and is kept out of the mean.
    uint64_t mean = s.mean_interval.load(std::memory_order_relaxed);
    if (mean == 0)
      s.mean_interval.store(interval, std::memory_order_relaxed);
    else if (interval > 2 * mean)
      s.late_callbacks.fetch_add(1, std::memory_order_relaxed);
    else
      s.mean_interval.store(mean + (interval >> 4) - (mean >> 4), std::memory_order_relaxed);
  }
  s.callbacks.fetch_add(1);
  s.in_callback.store(1, std::memory_order_relaxed);
  audio_callback_block(engine, sink, additional);
  uint64_t duration = audio_ticks_ns() - t0;
  raise_max(s.largest_duration, duration);
  // Durations are in nanoseconds, so this records only callbacks longer than 80 ms.
  if (duration > 80000000ull) raise_max(s.largest_slow_duration, duration);
  s.in_callback.store(0, std::memory_order_relaxed);
}

}  // namespace

uint64_t audio_ticks_ns() { return platform_ticks_ns(); }

double audio_now_seconds() {
  if (g_clock) return g_clock();
  return static_cast<double>(audio_ticks_ns()) * 1e-9;
}

void audio_set_clock(double (*clock)()) { g_clock = clock; }

void audio_callback_block(Audio* engine, void* sink, int bytes) {
  // The buffer is static and shared between calls, so two threads must not run this function at
  // the same time.
  static float buffer[1024 * 2];
  while (bytes > 0) {
    // A frame is two floats, 8 bytes, and a partial frame is rounded up: 10 bytes become 2 frames.
    // Larger requests are split, so 3000 frames are mixed as 1024, 1024 and 952.
    int frames = (bytes + 7) / 8;
    if (frames > 1024) frames = 1024;
    audio_mix(engine, buffer, frames);
    float check = 0.0f;
    // A finite sample times zero is zero, but infinity or NaN gives NaN, which stays in the sum.
    // One test after the loop therefore covers the block, and a single bad sample silences the
    // whole of it.
    for (int i = 0; i < frames * 2; ++i) check += buffer[i] * 0.0f;
    if (check != 0.0f || std::isnan(check)) {
      std::memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
      engine->stats.bad_blocks.fetch_add(1, std::memory_order_relaxed);
    }
    // With a null sink the block is still mixed and counted, just not delivered.
    if (sink) platform_playback_put(static_cast<PlatformPlaybackSink*>(sink), buffer, frames * 8);
    engine->stats.frames_delivered.fetch_add(static_cast<uint64_t>(frames));
    bytes -= frames * 8;
  }
}

std::string audio_device_name(const Audio* engine, uint32_t device_id) {
  return engine->playback->device_name(device_id);
}

bool audio_open_device(Audio* engine, uint32_t device_id) {
  PlatformPlayback* p = engine->playback->open(device_id, AUDIO_RATE, 2, callback, engine);
  // A failed open returns before the engine's record of its device is changed.
  if (!p) return false;
  {
    std::lock_guard<std::mutex> g(engine->event_lock);
    engine->output = p;
  }
  engine->device_id = engine->playback->device(p);
  engine->named_device = device_id != AUDIO_DEFAULT_DEVICE;
  engine->device_name = audio_device_name(engine, engine->device_id);
  engine->open_time = audio_now_seconds();
  AudioCallbackStats& s = engine->stats;
  // The counters are cleared before the resume at the end, so the time spent without a device
  // isn't measured as a callback interval.
  s.callbacks = 0;
  s.first_callback_time = 0;
  s.last_callback_time = 0;
  s.mean_interval = 0;
  s.raise_priority = 1;
  engine->asking = 0;
  engine->wait_warned = 0;
  engine->asks_stopped_since = -1;
  engine->second_logged = 0;
  engine->not_on_default = 0;
  engine->opens += 1;
  engine->playback->resume(p);
  return true;
}

void audio_close_device(Audio* engine) {
  // The event watch reads the open device under the event lock on SDL's
  // threads: take it away from the watch before the record is freed.
  PlatformPlayback* p = nullptr;
  {
    std::lock_guard<std::mutex> g(engine->event_lock);
    p = engine->output;
    engine->output = nullptr;
  }
  // With no device open this step is skipped, and the id and name are still cleared.
  if (p) engine->playback->close(p);  // waits for a running callback
  engine->device_id = 0;
  engine->device_name.clear();
}

void audio_queue_device_event(Audio* engine, bool added, uint32_t id) {
  std::lock_guard<std::mutex> g(engine->event_lock);
  if (engine->device_events.size() < 256) engine->device_events.push_back({static_cast<uint8_t>(added), id});
}

MixerState::MixerState() {
  audio_reverb_init(reverb);
#if defined(__x86_64__) || defined(__i386__)
  // The processor is asked once, when the mixer is built; on other architectures the members keep
  // their defaults.
  round_positions = __builtin_cpu_supports("sse4.1") ? 1 : 0;
#endif
#if defined(__x86_64__)
  pair_avx = __builtin_cpu_supports("avx") ? 1 : 0;
#endif
}

AudioPtr audio_start(const std::string& data_root, const AudioStartOptions* options, IAudioPlayback* playback) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
    SDL_Log("audio: SDL audio: %s", SDL_GetError());
    return nullptr;
  }
  AudioPtr engine(new Audio());
  engine->playback = playback ? playback : &platform_sdl_playback();
  // The rings hold two floats a frame and get their full size before the reader is started below.
  for (auto& s : engine->streams) s.ring.assign(static_cast<size_t>(AUDIO_STREAM_FRAMES) * 2, 0.0f);
  engine->ring.reset(new AudioCommand[AUDIO_RING_SIZE]);
  // The parentheses zero the flags. post_begin resets a whole entry only when its flag is set, and
  // a new entry already holds a default command.
  engine->ring_copied.reset(new uint8_t[AUDIO_RING_SIZE]());
  engine->data_root = data_root;
  if (options) engine->options = *options;
  const char* trace = std::getenv("KESTRELGRIND_SOUND_TRACE");
  // Tracing is off when the variable is unset, empty or begins with "0".
  engine->trace = trace && trace[0] != '\0' && trace[0] != '0';
  engine->load_volume_curve();
  engine->load_music_table();
  engine->load_reverb_presets();
  audio_reverb_init(engine->mixer.reverb);
  audio_start_reader(engine.get());
  if (engine->options.open_device) {
    engine->device_mode = 1;
    // SDL keeps the raw engine pointer, so audio_destroy has to remove the watch with the same
    // function and pointer before the engine is deleted.
    SDL_AddEventWatch(device_event_watch, engine.get());
    const char* driver = SDL_GetCurrentAudioDriver();
    SDL_Log("audio: start driver=%s default=\"%s\"", driver ? driver : "none",
            audio_device_name(engine.get(), AUDIO_DEFAULT_DEVICE).c_str());
    audio_device_watchdog(engine.get());
  }
  return engine;
}

void audio_destroy(Audio* engine) {
  if (!engine) return;
  if (engine->device_mode == 1) {
    // The order matters: first the watch goes, then the device with its callback, then the reader,
    // and only then the engine they use. The SDL subsystem is released last, matching the start in
    // audio_start.
    SDL_DelEventWatch(device_event_watch, engine);
    audio_close_device(engine);
  }
  engine->stop_reader();
  delete engine;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::update() {
  // Retired banks are freed even when the engine runs without an output device.
  free_retired_banks();
  if (device_mode == 1) audio_device_watchdog(this);
}

// Reading and clearing in one exchange means a peak stored by the mixer in between can't be lost.
float Audio::take_peak() { return peak.exchange(0.0f); }
