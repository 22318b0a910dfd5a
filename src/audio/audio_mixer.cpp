// The mixer: voices, release tails, reverb and streams into float stereo at
// 48 kHz; the volume curve, 3D gain and the listener.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/audio/audio.h"
#include "src/audio/audio_internal.h"

using namespace lsexp;

namespace {

constexpr double kPi = 3.14159265358979323846;

Vec3 normalised(Vec3 v) {
  float l = mat4_vec3_length(v);
  if (l <= 1e-6f) return v;
  return {v.x / l, v.y / l, v.z / l};
}

inline float sample_at(const Cue& c, int32_t i, int32_t next, double t, int ch) {
  const int16_t* s = c.samples.data();
  int n = c.channels;
  float a = s[static_cast<size_t>(i) * n + ch];
  float b = s[static_cast<size_t>(next) * n + ch];
  return static_cast<float>(((b - a) * t + a) / 32768.0);
}

inline void interpolate(const Cue& c, double p, bool loop, float& left, float& right) {
  int32_t i = static_cast<int32_t>(p);
  double t = p - i;
  int32_t next = i + 1 < c.frames ? i + 1 : (loop ? 0 : i);
  left = sample_at(c, i, next, t, 0);
  right = c.channels == 2 ? sample_at(c, i, next, t, 1) : left;
}

float bank_gain(const Audio* e, const SoundBank& b) {
  int level = static_cast<int>(static_cast<float>(e->mixer.effects_level) * b.volume) % 256;
  if (level < 0) level += 256;
  return audio_millibel_gain(e->volume_curve[level]);
}

void mix_voice(Audio* e, Cue& cue, int vi, float G, float* out, int n) {
  MixVoice& v = cue.mixer_voices[static_cast<size_t>(vi)];
  MixerState& m = e->mixer;
  float tl, tr, ts, coefficient;
  if (cue.is3d) {
    Vec3 d;
    mat4_vec3_sub(&d, v.position, m.listener.position);
    float dist = mat4_vec3_length(d);
    float pan = 0, front = 1;
    if (dist > 0.0001f) {
      pan = mat4_vec3_dot(d, m.listener.right) / dist;
      front = mat4_vec3_dot(d, m.listener.forward) / dist;
    }
    float pv = 0.9f * pan;
    float D = audio_distance_gain(m.listener.position, v.position);
    tl = std::sqrt(1 - pv) * D * G;
    tr = std::sqrt(1 + pv) * D * G;
    ts = G;
    double f = front >= 0 ? 20000.0 : 20000.0 + 15000.0 * front;
    coefficient = static_cast<float>(1.0 - std::exp(-2.0 * kPi * f / AUDIO_RATE));
  } else {
    tl = tr = static_cast<float>(std::pow(10.0, -0.25)) * G;
    ts = 0;
    coefficient = 1;
  }
  v.lowpass_coefficient = coefficient;
  if (!v.gains_set) {
    v.gain_left = tl;
    v.gain_right = tr;
    v.send = ts;
    v.gains_set = 1;
  }
  float gl = v.gain_left, gr = v.gain_right, gs = v.send;
  float dl = (tl - gl) / n, dr = (tr - gr) / n, ds = (ts - gs) / n;
  double step = std::pow(2.0, v.pitch / 4096.0) * cue.rate_ratio;
  for (int j = 0; j < n && v.active; ++j) {
    gl += dl;
    gr += dr;
    gs += ds;
    float l, r;
    interpolate(cue, v.play_position, v.loop, l, r);
    if (cue.is3d) {
      float mono = cue.channels == 2 ? (l + r) * 0.5f : l;
      v.lowpass_state += (mono - v.lowpass_state) * coefficient;
      l = r = v.lowpass_state;
      m.send[j] += gs * mono;
    }
    out[2 * j] += l * gl;
    out[2 * j + 1] += r * gr;
    v.play_position += step;
    if (v.play_position >= cue.frames) {
      if (v.loop) {
        v.play_position = std::fmod(v.play_position, static_cast<double>(cue.frames));
      } else {
        v.active = 0;
        cue.finished_serials[vi].store(v.serial, std::memory_order_relaxed);
      }
    }
  }
  v.gain_left = tl;
  v.gain_right = tr;
  v.send = ts;
}

void mix_tails(Audio* e, float* out, int n) {
  for (ReleaseTail& t : e->mixer.tails) {
    if (!t.wave) continue;
    const Cue& c = *t.wave;
    for (int j = 0; j < n && t.level > 0; ++j) {
      float l, r;
      interpolate(c, t.play_position, t.loop, l, r);
      out[2 * j] += t.level * t.gain_left * l;
      out[2 * j + 1] += t.level * t.gain_right * r;
      e->mixer.send[j] += (l + r) * t.level * t.send * 0.5f;
      t.level -= 1.0f / 192.0f;
      t.play_position += t.step;
      if (t.play_position >= c.frames) {
        if (t.loop)
          t.play_position = std::fmod(t.play_position, static_cast<double>(c.frames));
        else
          t.level = 0;
      }
    }
    if (t.level <= 0) t.wave = nullptr;
  }
}

void mix_streams(Audio* e, float* tmp, int n) {
  for (MusicStream& s : e->streams) {
    if (!s.mixing || s.paused) continue;
    uint64_t r = s.frames_read.load(std::memory_order_relaxed);
    uint64_t w = s.frames_written.load(std::memory_order_acquire);
    int k = static_cast<int>(std::min<uint64_t>(w - r, static_cast<uint64_t>(n)));
    for (int i = 0; i < k; ++i) {
      if (s.current_gain < s.target_gain)
        s.current_gain = std::min(s.current_gain + s.gain_step, s.target_gain);
      else if (s.current_gain > s.target_gain)
        s.current_gain = std::max(s.current_gain - s.gain_step, s.target_gain);
      size_t at = static_cast<size_t>((r + static_cast<uint64_t>(i)) % AUDIO_STREAM_FRAMES) * 2;
      tmp[2 * i] += s.current_gain * s.ring[at];
      tmp[2 * i + 1] += s.current_gain * s.ring[at + 1];
    }
    s.frames_read.store(r + static_cast<uint64_t>(k), std::memory_order_release);
    s.frames_played.fetch_add(static_cast<uint64_t>(k));
    if ((k < n && !s.more_to_come.load(std::memory_order_acquire)) || (s.stopping && s.current_gain <= 0)) {
      s.mixing = 0;
      int32_t g = s.mixing_generation;
      s.playing_generation.compare_exchange_strong(g, 0);
    }
  }
}

}  // namespace

float audio_distance_gain(Vec3 a, Vec3 b) {
  Vec3 d;
  mat4_vec3_sub(&d, b, a);
  float h = mat4_vec3_length(d) * 0.5f;
  if (h <= 1) return 1;
  return 1.0f / ((h - 1) * 0.1f + 1);
}

void audio_track_voice(Audio* e, const Cue& cue, MixVoice& v) {
  if (!v.gains_set || !cue.has_wave || v.paused_mark != 0) return;
  ReleaseTail* pick = nullptr;
  for (ReleaseTail& t : e->mixer.tails)
    if (!t.wave) {
      pick = &t;
      break;
    }
  if (!pick) {
    pick = &e->mixer.tails[0];
    for (ReleaseTail& t : e->mixer.tails)
      if (t.level < pick->level) pick = &t;
  }
  pick->wave = &cue;
  pick->play_position = v.play_position;
  pick->step = std::pow(2.0, v.pitch / 4096.0) * cue.rate_ratio;
  pick->loop = v.loop;
  pick->gain_left = v.gain_left;
  pick->gain_right = v.gain_right;
  pick->send = v.send;
  pick->level = 1;
}

void audio_mix(Audio* e, float* out, int32_t frames) {
  std::lock_guard<std::mutex> g(e->mixer_lock);
  audio_drain_commands(e);
  MixerState& m = e->mixer;
  float peak = 0;
  uint32_t voices = 0;
  float tmp[AUDIO_BLOCK * 2];
  bool bad = false;
  for (int32_t done = 0; done < frames;) {
    int n = std::min<int32_t>(frames - done, AUDIO_BLOCK);
    float* o = out + 2 * done;
    std::memset(o, 0, sizeof(float) * 2 * static_cast<size_t>(n));
    std::memset(m.send, 0, sizeof(float) * static_cast<size_t>(n));
    voices = 0;
    for (SoundBank* b : m.banks) {
      if (!b) continue;
      float G = bank_gain(e, *b);
      for (Cue& cue : b->cues)
        for (int vi = 0; vi < static_cast<int>(cue.mixer_voices.size()); ++vi) {
          MixVoice& v = cue.mixer_voices[static_cast<size_t>(vi)];
          if (v.active != 1 || v.paused_mark != 0) continue;
          mix_voice(e, cue, vi, G, o, n);
          voices += 1;
        }
    }
    mix_tails(e, o, n);
    if (m.reverb.enabled) audio_reverb_process(m.reverb, m.send, o, n);
    for (int i = 0; i < 2 * n; ++i) o[i] *= m.effects_volume;
    std::memset(tmp, 0, sizeof(float) * 2 * static_cast<size_t>(n));
    mix_streams(e, tmp, n);
    for (int i = 0; i < 2 * n; ++i) {
      float x = (o[i] + tmp[i] * m.music_volume) * m.master_volume;
      // A non-finite sample becomes silence here; the block still counts as bad.
      if (!std::isfinite(x)) {
        x = 0.0f;
        bad = true;
      }
      peak = std::max(peak, std::fabs(x));
      o[i] = std::clamp(x, -1.0f, 1.0f);
    }
    done += n;
  }
  if (bad) e->stats.bad_blocks.fetch_add(1, std::memory_order_relaxed);
  e->voices_mixed.store(voices, std::memory_order_relaxed);
  float old = e->peak.load(std::memory_order_relaxed);
  while (peak > old && !e->peak.compare_exchange_weak(old, peak)) {
  }
}

void Audio::set_volumes(float master, float music, float effects) {
  master_volume = std::clamp(master, 0.0f, 1.0f);
  music_volume = std::clamp(music, 0.0f, 1.0f);
  effects_volume = std::clamp(effects, 0.0f, 1.0f);
  AudioCommand c;
  c.kind = AudioCommandKind::volumes;
  c.numbers[0] = master_volume;
  c.numbers[1] = music_volume;
  c.numbers[2] = effects_volume;
  post(c);
}

void Audio::set_listener(Vec3 position, Vec3 forward, Vec3 up) {
  Vec3 F = normalised(forward), U = normalised(up);
  // Right = up x forward, which gives the default listener's (1, 0, 0) for
  // forward +z and up +y, so panning keeps its side after the first call.
  Vec3 R;
  mat4_vec3_cross(&R, U, F);
  R = normalised(R);
  listener = {position, F, U, R};
  AudioCommand c;
  c.kind = AudioCommandKind::listener;
  c.listener = listener;
  post(c);
}

void Audio::load_volume_curve() {
  std::string path = data_root + "/audio/volume.sexp";
  int count = 0;
  SexpDocument doc;
  if (audio_load_sexp(path, doc)) {
    struct Walk {
      Audio* e;
      int& count;
      bool done = false;
      void form(SexpRef r) {
        if (done || !sexp_is_list(r) || sexp_child_count(r) == 0) return;
        if (sexp_atom_is(sexp_head(r), "volume-millibels")) {
          uint32_t n = sexp_child_count(r);
          for (uint32_t i = 1; i < n && count < 256; ++i) {
            SexpRef v = sexp_child(r, i);
            long x;
            if (!audio_int_atom(v, x)) break;
            e->volume_curve[count++] = static_cast<int16_t>(x);
          }
          if (count >= 256) done = true;
          return;
        }
        uint32_t n = sexp_child_count(r);
        for (uint32_t i = 0; i < n; ++i) form(sexp_child(r, i));
      }
    } walk{this, count};
    for (size_t i = 0; i < sexp_doc_size(doc); ++i) walk.form(sexp_doc_form(doc, i));
  }
  if (count != 256) {
    SDL_Log("audio: no %s, using an approximate volume curve", path.c_str());
    volume_curve[0] = -9600;
    for (int i = 1; i < 256; ++i)
      volume_curve[i] = static_cast<int16_t>(std::lround(std::max(-4845.0, 2280.0 * std::log10(i / 255.0))));
  }
}
