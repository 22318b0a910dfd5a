// The game's audio engine: sound-bank cues and 3D voices, release tails, a
// reverb and three streamed WAV slots, mixed on SDL's audio thread from a
// command ring that the game thread fills.
//
// Threads: the game thread calls every Audio operation and Audio::update; SDL's
// audio thread runs the callback (drain + mix under the mixer lock); the
// "audio reader" thread refills the stream rings under the stream lock; SDL's
// event watch queues device hot-plug events under the event lock.
//
// This header is the engine's manual: the records callers pass, then the
// operations. The engine's state (AudioState) and what the engine's own files
// share live in audio_internal.h. Out-of-range slots, rows and voices make an
// operation do nothing or return -1 or false; nothing here throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "src/render/mat4.h"  // Vec3, the presentation layers' shared vector

inline constexpr uint32_t AUDIO_DEFAULT_DEVICE = 0xFFFFFFFFu;  // the system's default playback device
inline constexpr int AUDIO_RATE = 48000;                       // output frames a second
inline constexpr int AUDIO_BANK_SLOTS = 8;                     // sound-bank slots 0..7
inline constexpr int AUDIO_STREAMS = 3;                        // stream slots: music 0 and 1, movie 2
inline constexpr int AUDIO_MOVIE_SLOT = 2;                     // the stream slot of a movie's sound
inline constexpr int AUDIO_MUSIC_TRACKS = 202;                 // rows of the music table

struct AudioStartOptions {
  uint8_t open_device = 0;
  uint8_t start_reader = 0;
};

struct AudioListener {
  Vec3 position{0.0f, 0.01f, 0.0f};
  Vec3 forward{0.0f, 0.0f, 1.0f};
  Vec3 up{0.0f, 1.0f, 0.0f};
  Vec3 right{1.0f, 0.0f, 0.0f};
};

struct ReverbPreset {
  int32_t room = -10000;
  int32_t room_hf = 0;
  float room_rolloff = 0.0f;
  float decay_time = 1.0f;
  float decay_hf_ratio = 0.5f;
  int32_t reflections = -10000;
  float reflections_delay = 0.02f;
  int32_t reverb = -10000;
  float reverb_delay = 0.04f;
  float diffusion = 100.0f;
  float density = 100.0f;
  float hf_reference = 5000.0f;
};

// Creation and shutdown. audio_start returns null when SDL's audio won't
// start; `options` switches the output device and the reader thread on, and
// `playback` is the device layer (null: SDL2's; tests pass a fake one).
struct Audio;
void audio_destroy(Audio* engine);
struct AudioDeleter {
  void operator()(Audio* engine) const { audio_destroy(engine); }
};
using AudioPtr = std::unique_ptr<Audio, AudioDeleter>;
class IAudioPlayback;
AudioPtr audio_start(const std::string& data_root, const AudioStartOptions* options,
                     IAudioPlayback* playback = nullptr);

// The engine's state and the records it is made of; they need the records
// above, so they come in here.
#include "src/audio/audio_internal.h"

// The engine. Every operation runs on the game thread.
struct Audio : AudioState {
  // Once a frame: frees banks the mixer let go and runs the device watchdog.
  void update();
  // The largest output sample magnitude since the last call.
  float take_peak();

  // Banks, cues and voices. load_bank reads "<data root>/audio/se/<name>.sexp"
  // into a free slot (true when that name is in any slot already); play_cue
  // returns the voice it took or -1 when refused. Flags: bit 0 loop, bit 1 a
  // 3D play at `position`, bit 2 refuse while the voice in turn still sounds.
  // Pitch is 4096 per octave.
  bool load_bank(int32_t slot, const std::string& name, float volume);
  void unload_bank(int32_t slot);
  void mute_bank(int32_t slot, bool muted);
  int32_t play_cue(int32_t slot, int32_t row, int32_t flags, const Vec3* position);
  int32_t play_cue_by_name(const std::string& name, int32_t flags, const Vec3* position);
  bool cue_is_3d(int32_t slot, int32_t row) const;
  void stop_cue(int32_t slot, int32_t row);
  void stop_voice(int32_t slot, int32_t row, int32_t voice);
  void stop_all_cues();
  void set_voice_pitch(int32_t slot, int32_t row, int32_t voice, int32_t pitch);
  void set_voice_position(int32_t slot, int32_t row, int32_t voice, Vec3 position);
  void pin_sound_position(const Vec3* position);
  void pause_sounds(int32_t mode);
  void set_sfx_level(int32_t level);
  void set_trace_step(int64_t step);

  // Music and movie sound: tracks of "<data root>/audio/music.sexp" stream
  // with fades in slots 0 and 1; a movie's WAV plays in slot 2, and its clock
  // is the seconds of it played.
  void play_music(int32_t track, bool looped, float volume, float fade);
  void stop_music(float fade);
  void set_music_level(int32_t level, float scale);
  void pause_music(int32_t mode);
  bool music_playing() const;
  int32_t current_track() const;
  bool play_movie_sound(const std::string& path);
  void stop_movie_sound();
  double movie_sound_seconds() const;

  // Mixer levels (0..1 each) and the 3D listener.
  void set_volumes(float master, float music, float effects);
  void set_listener(Vec3 position, Vec3 forward, Vec3 up);

  // Reverb: presets by name from "<data root>/audio/reverb.sexp".
  bool find_reverb_preset(const std::string& name, ReverbPreset& out) const;
  void set_reverb(const ReverbPreset& preset);

  // The engine's own steps, called by its files and the tests.
  // Posts one command for the mixer; when the ring is full the
  // game thread drains it under the mixer lock first (counted as ring-full).
  void post(const AudioCommand& command);
  // The same in two halves for a command built in place: post_begin gives
  // the next entry holding a default command (null when the ring is still
  // full: the command is dropped), post_end publishes it. Building on the
  // stack and copying makes the copy wait for the command's own stores.
  // Commands built in place set only the header and numbers; one with a
  // listener or preset goes through post.
  AudioCommand* post_begin();
  void post_end();
  void free_retired_banks();  // the game thread's side of the retired-bank ring
  bool read_bank(const std::string& name, SoundBank& bank);
  Cue* cue_at(int32_t slot, int32_t row);
  const Cue* cue_at(int32_t slot, int32_t row) const;
  // The first cue with that name; false when none.
  bool find_cue(const std::string& name, int32_t& slot, int32_t& row) const;
  bool open_stream(int32_t slot, const std::string& path, bool looped, float gain, float fade, int32_t track);
  void load_music_table();
  void stop_reader();
  void load_volume_curve();
  void load_reverb_presets();
};

// The per-cue steps inline: a busy fight step calls them dozens of times.
inline Cue* Audio::cue_at(int32_t slot, int32_t row) {
  if (slot < 0 || slot >= AUDIO_BANK_SLOTS || !bank_slots[slot]) return nullptr;
  SoundBank* b = bank_slots[slot];
  if (row < 0 || row >= static_cast<int32_t>(b->cues.size())) return nullptr;
  return &b->cues[static_cast<size_t>(row)];
}

inline const Cue* Audio::cue_at(int32_t slot, int32_t row) const { return const_cast<Audio*>(this)->cue_at(slot, row); }

inline AudioCommand* Audio::post_begin() {
  const uint64_t w = ring_write.load(std::memory_order_relaxed);
  if (w - ring_read.load(std::memory_order_acquire) > AUDIO_RING_SIZE - 1 && !audio_ring_drain_full(this, w))
    return nullptr;
  AudioCommand* c = &ring[w % AUDIO_RING_SIZE];
  if (ring_copied[w % AUDIO_RING_SIZE]) {
    *c = AudioCommand{};
    ring_copied[w % AUDIO_RING_SIZE] = 0;
  } else {
    // Only the header and numbers can differ from a default command: its
    // listener and preset, 96 of its 144 bytes, are left as they are.
    c->kind = AudioCommandKind::bank;
    c->slot = c->cue = c->voice = c->value = c->serial = 0;
    c->numbers[0] = c->numbers[1] = c->numbers[2] = 0;
    c->bank = nullptr;
  }
  return c;
}

inline void Audio::post_end() {
  ring_write.store(ring_write.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
