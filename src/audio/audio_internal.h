// The audio engine's state and what the engine's sources share (the clock,
// gains and the table readers). audio.h includes this after the records it
// needs (AudioStartOptions, AudioListener, ReverbPreset), so include audio.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/lsexp/sexp.h"

struct _SDL_AudioStream;
struct SDL_Thread;
struct PlatformPlayback;
class IAudioPlayback;
struct Audio;

inline constexpr uint32_t AUDIO_RING_SIZE = 8192;
inline constexpr uint32_t AUDIO_RETIRED_SIZE = 16;
inline constexpr uint32_t AUDIO_STREAM_FRAMES = 131072;
inline constexpr int AUDIO_TAILS = 32;
inline constexpr int AUDIO_BLOCK = 256;

struct AudioDeviceEvent {
  uint8_t added = 0;
  uint32_t id = 0;
};

struct NamedReverbPreset {
  std::string name;
  ReverbPreset preset;
};

struct ReverbAllpass {
  std::vector<float> buffer;
  int32_t length = 0;
  int32_t index = 0;
};

struct ReverbComb {
  std::vector<float> buffer;
  int32_t length = 0;
  int32_t index = 0;
  float feedback = 0;
  float damping_coefficient = 1;
  float damping_state = 0;
};

struct ReverbState {
  ReverbPreset preset;
  uint8_t enabled = 0;
  float input_gain = 0;
  float input_coefficient = 1;
  float input_state = 0;
  std::vector<float> pre_delay;
  int32_t write_index = 0;
  int32_t early_taps[8] = {};
  float early_gain = 0;
  int32_t late_delay = 1;
  float late_gain = 0;
  float allpass_coefficient = 0;
  ReverbAllpass allpasses[4];
  ReverbComb combs[8];
  // Stretches of samples go through SSE2 where the target has it; tests
  // clear it to check the one-sample-at-a-time path gives the same output.
  uint8_t wide = 1;
  std::vector<float> scratch;  // the wide path's working rows, sized at init
};

struct MixVoice {
  uint8_t active = 0;
  uint8_t loop = 0;
  uint32_t paused_mark = 0;
  double play_position = 0;
  int32_t pitch = 0;
  Vec3 position{};
  int32_t serial = 0;
  float gain_left = 0, gain_right = 0, send = 0;
  uint8_t gains_set = 0;
  float lowpass_coefficient = 1;
  float lowpass_state = 0;
  // The mixer's last step and low-pass coefficient with what they were
  // worked out from, so a block whose pitch and cutoff stay skips pow and exp.
  double step = 0, step_ratio = -1, lowpass_cutoff = -1;
  int32_t step_pitch = 0;
  // A 3D voice's pan and distance gains before the bank gain, and its
  // cutoff, with the voice and listener places they came from.
  float placed_key[12] = {};
  float placed_left = 0, placed_right = 0;
  double placed_cutoff = 0;
  uint8_t placed_set = 0;
};

struct CueVoice {
  int32_t serial = 0;
  uint8_t active = 0;
  uint8_t loop = 0;
  int32_t paused_mark = 0;
  int32_t pitch = 0;
  Vec3 position{};
  uint64_t start_time = 0;
};

struct Cue {
  std::string name;
  uint8_t is3d = 0;
  uint8_t has_wave = 0;
  int32_t voice_in_turn = 0;
  std::vector<int16_t> samples;
  // A stereo cue's frames / 32768 (/ 65536 for a 3D cue, whose runs use
  // half the sum of the sides; exact in floats), four floats a frame: the
  // frames' left and right, then after all of them each frame's next left
  // and right less these (exact too: whole numbers below 2^17 over a power
  // of two; 0 at the last frame). The mixer's wide path blends from these,
  // skipping a conversion, a scale and the difference per sample; two rows
  // of 8 bytes a frame load two lanes' sides as one vector.
  std::vector<float> scaled;
  int32_t channels = 1;
  int32_t frames = 0;
  double rate_ratio = 1.0;
  std::vector<MixVoice> mixer_voices;
  std::vector<CueVoice> voices;
  // Written by the mixer when a play ends by itself, read by the game side.
  std::unique_ptr<std::atomic<int32_t>[]> finished_serials;
};

struct SoundBank {
  uint8_t loaded = 0;
  uint8_t muted = 0;
  std::string name;
  float volume = 1.0f;
  std::vector<Cue> cues;
};

// What a command asks of the mixer; the fields each kind reads are noted.
enum class AudioCommandKind : uint8_t {
  bank = 0,            // slot takes bank (null: out of service); the old one retires
  start = 1,           // slot, cue, voice: start it with loop = value, serial, position = numbers
  stop_voice = 2,      // slot, cue, voice: stop it
  stop_cue = 3,        // slot, cue: stop every voice
  stop_all = 4,        // stop every voice of every bank
  pitch = 5,           // slot, cue, voice: pitch = value
  position = 6,        // slot, cue, voice (-1: all): position = numbers
  pause_sounds = 7,    // value 0 pause, 1 resume, 2 toggle every voice
  effects_level = 8,   // effects level = value
  volumes = 9,         // master, music and effects volumes = numbers
  listener = 10,       // mixer listener = listener
  reverb = 11,         // reverb preset = preset
  music_start = 12,    // stream slot: mix generation serial at gain numbers[0], fade-in numbers[1] s
  music_stop = 13,     // stream slot: fade out over numbers[0] s
  music_release = 14,  // stream slot: stop mixing before it reopens
  music_gain = 15,     // stream slot: gain = numbers[0] at once
  pause_music = 16,    // stream slot: value 0 pause, 1 resume, else toggle
};

struct AudioCommand {
  AudioCommandKind kind = AudioCommandKind::bank;  // kinds past pause_music are ignored
  int32_t slot = 0;
  int32_t cue = 0;
  int32_t voice = 0;
  int32_t value = 0;
  int32_t serial = 0;
  float numbers[3] = {0, 0, 0};
  SoundBank* bank = nullptr;
  AudioListener listener;
  ReverbPreset preset;
};

struct ReleaseTail {
  const Cue* wave = nullptr;
  double play_position = 0;
  double step = 1.0;
  uint8_t loop = 0;
  float gain_left = 0, gain_right = 0;
  float send = 0;
  float level = 0;
};

struct MixerState {
  MixerState();
  SoundBank* banks[AUDIO_BANK_SLOTS] = {};
  ReleaseTail tails[AUDIO_TAILS];
  AudioListener listener;
  ReverbState reverb;
  int32_t effects_level = 225;
  float master_volume = 1.0f, music_volume = 1.0f, effects_volume = 1.0f;
  float send[AUDIO_BLOCK] = {};
  // Voices go four at a time through SSE2 where the target has it; tests
  // clear it to check the scalar path gives the same samples.
  uint8_t wide_mix = 1;
  // Those runs truncate positions with SSE4.1 where the processor has it
  // (looked up once, when the mixer is made); tests clear it to check the
  // SSE2 runs give the same samples.
  uint8_t round_positions = 0;
  // Pairs of full groups of a 3D cue go through AVX as eight lanes where the
  // processor has it (looked up when the mixer is made); tests clear it to
  // check the SSE runs give the same samples.
  uint8_t pair_avx = 0;
};

struct MusicStream {
  std::FILE* file = nullptr;
  int64_t data_start = 0;
  int64_t data_end = 0;
  int64_t read_offset = 0;
  int32_t block_align = 4;
  uint8_t loop = 0;
  uint8_t flushed = 0;
  int32_t generation = 0;
  _SDL_AudioStream* conversion = nullptr;
  std::vector<float> ring;
  std::atomic<uint64_t> frames_written{0};
  std::atomic<uint64_t> frames_read{0};
  std::atomic<int32_t> generation_seen{0};
  std::atomic<uint8_t> more_to_come{0};
  std::atomic<int32_t> playing_generation{0};
  std::atomic<uint64_t> frames_played{0};
  int32_t mixing_generation = 0;
  uint8_t mixing = 0;
  float current_gain = 0;
  float target_gain = 0;
  float gain_step = 1;
  uint8_t stopping = 0;
  uint8_t paused = 0;
  int32_t track = -1;
  uint64_t stop_serial = 0;
};

struct WaveInfo {
  int32_t format_tag = 0;
  int32_t channels = 0;
  int32_t sample_rate = 0;
  int32_t bits_per_sample = 0;
  int32_t block_align = 0;
  int64_t data_offset = 0;
  int64_t data_length = 0;
};

struct AudioCallbackStats {
  std::atomic<uint64_t> callbacks{0};
  std::atomic<uint64_t> frames_delivered{0};
  std::atomic<uint64_t> first_callback_time{0};
  std::atomic<uint64_t> last_callback_time{0};
  std::atomic<uint64_t> mean_interval{0};
  std::atomic<uint64_t> largest_interval{0};
  std::atomic<uint64_t> largest_duration{0};
  std::atomic<uint64_t> largest_slow_duration{0};
  std::atomic<int32_t> late_callbacks{0};
  std::atomic<int32_t> bad_blocks{0};
  std::atomic<uint8_t> in_callback{0};
  std::atomic<uint8_t> raise_priority{0};
  std::atomic<int32_t> priority_result{0};
  std::atomic<uint64_t> priority_time{0};
};

struct AudioDeviceName {
  uint32_t id = 0;
  std::string name;
};

// The engine's state; Audio (audio.h) adds the operations.
struct AudioState {
  std::string data_root;
  AudioStartOptions options;
  int16_t volume_curve[256] = {};
  SoundBank* bank_slots[AUDIO_BANK_SLOTS] = {};
  std::vector<std::unique_ptr<SoundBank>> owned_banks;
  uint32_t music_level = 255;
  float music_scale = 1.0f;
  float master_volume = 1.0f, music_volume = 1.0f, effects_volume = 1.0f;
  AudioListener listener;
  uint8_t pinned = 0;
  Vec3 pinned_position{};
  std::vector<std::string> music_tracks;
  std::vector<NamedReverbPreset> reverb_presets;
  int32_t music_slot = -1;
  int32_t stream_generation = 0;
  uint64_t stop_serial = 0;
  uint8_t trace = 0;
  int64_t trace_step = -1;
  uint64_t starts = 0, start_cuts = 0, refused = 0, stopped_while_sounding = 0;
  std::atomic<uint64_t> ring_full{0};
  MusicStream streams[AUDIO_STREAMS];
  // Command ring: one producer (game thread), one drain at a time (mixer lock).
  std::unique_ptr<AudioCommand[]> ring;
  // Entries last written whole by post, which may hold any listener and
  // preset; the others were built in place by post_begin's callers, which
  // set only the header and numbers, so theirs are still the defaults.
  std::unique_ptr<uint8_t[]> ring_copied;
  std::atomic<uint64_t> ring_write{0};
  std::atomic<uint64_t> ring_read{0};
  SoundBank* retired[AUDIO_RETIRED_SIZE] = {};
  std::atomic<uint64_t> retired_write{0};
  std::atomic<uint64_t> retired_read{0};
  std::mutex mixer_lock;
  std::atomic<uint32_t> voices_mixed{0};
  std::mutex stream_lock;
  SDL_Thread* reader = nullptr;
  std::atomic<uint8_t> reader_stop{0};
  IAudioPlayback* playback = nullptr;  // the device layer, SDL2's unless a test gives its own
  PlatformPlayback* output = nullptr;
  uint32_t device_id = 0;
  uint8_t device_mode = 0;
  AudioCallbackStats stats;
  std::mutex event_lock;
  std::vector<AudioDeviceEvent> device_events;
  std::string device_name;
  std::string lost_device_name;
  double lost_time = 0;
  uint32_t returned_device_id = 0;
  std::vector<AudioDeviceName> device_names;
  std::string default_device_name;
  double open_time = 0, next_try_time = 0, last_watch_time = 0, last_default_check = 0, last_health_time = 0,
         asks_stopped_since = -1;
  int32_t misses = 0, opens = 0, not_on_default = 0;
  uint8_t named_device = 0, asking = 0, wait_warned = 0, second_logged = 0;
  // Values at the last health line.
  uint64_t health_callbacks = 0, health_frames = 0, health_starts = 0, health_cuts = 0, health_refused = 0,
           health_stopped = 0, health_ring_full = 0;
  uint8_t health_logged = 0;
  std::atomic<float> peak{0.0f};
  MixerState mixer;
};

// Device (game thread).
bool audio_open_device(Audio* engine, uint32_t device_id);
void audio_close_device(Audio* engine);
std::string audio_device_name(const Audio* engine, uint32_t device_id);
double audio_now_seconds();
// Tests replace the watchdog's clock; null restores the real one.
void audio_set_clock(double (*clock)());
void audio_device_watchdog(Audio* engine);
void audio_remember_device_name(Audio* engine, uint32_t id, const std::string& name);
// The SDL event watch's work, for one device event (added or removed).
void audio_queue_device_event(Audio* engine, bool added, uint32_t id);

// Mixer thread.
uint64_t audio_drain_commands(Audio* engine);
// The game thread's side of a full ring at entry `w`: drained under the
// mixer lock and counted; false when it is still full.
bool audio_ring_drain_full(Audio* engine, uint64_t w);
void audio_mix(Audio* engine, float* out, int32_t frames);
// Each frame's gain of a stream over k frames: a step towards the target a
// frame, stopping there. Returns how many leading frames ramp (0 when all
// are the last gain); wide picks the vector path, which gives the same gains.
int audio_stream_gains(MusicStream& stream, float* gain, int k, bool wide);
// The device callback's block loop: mixes `bytes` into `put`'s sink.
void audio_callback_block(Audio* engine, void* sink, int bytes);
float audio_distance_gain(Vec3 listener_position, Vec3 sound_position);
void audio_track_voice(Audio* engine, const Cue& cue, MixVoice& voice);

// Reader thread.
void audio_start_reader(Audio* engine);
void audio_refill_streams(Audio* engine);

// Reverb (mixer thread).
void audio_reverb_init(ReverbState& reverb);
void audio_reverb_set_preset(ReverbState& reverb, const ReverbPreset& preset);
void audio_reverb_process(ReverbState& reverb, const float* send, float* out, int32_t n);

// Wave files.
bool audio_parse_wave(std::FILE* file, WaveInfo& info);
bool audio_read_wave(const std::string& path, std::vector<int16_t>& samples, WaveInfo& info);

uint64_t audio_ticks_ns();
// 10^(mB / 2000), 0 below -9999 mB.
float audio_millibel_gain(int32_t mb);
// An integer atom: strtol with base prefixes over the whole text (lsexp's
// sexp_base0_int, whole and in range); false for anything else.
bool audio_int_atom(lsexp::SexpRef atom, long& out);
// Value 0 of the child list `key` of `list` (sexp_find_arg) read by
// audio_int_atom; false when it is missing or no integer.
bool audio_int_value(lsexp::SexpRef list, std::string_view key, long& out);
// Value 0 of `key` as a finite number (sexp_node_float); "nan", "inf" and
// values past the float range are malformed.
bool audio_float_value(lsexp::SexpRef list, std::string_view key, float& out);
// Parses a data file (sexp_load_file); false when it doesn't open, or (with
// the "doesn't parse" line logged) when the text doesn't parse.
bool audio_load_sexp(const std::string& path, lsexp::SexpDocument& doc);
