// The command ring from the game thread to the mixer, and the ring that hands
// retired banks back to the game thread.
#include <algorithm>

#include "src/audio/audio.h"
#include "src/audio/audio_internal.h"

namespace {

// Finds the cue a command names, or gives null when the slot is out of range or empty, or the
// index lies outside the bank. The indices are checked against whatever bank fills the slot when
// the command is applied, not when it was posted.
Cue* mixer_cue(Audio* e, const AudioCommand& c) {
  if (c.slot < 0 || c.slot >= AUDIO_BANK_SLOTS) return nullptr;
  SoundBank* b = e->mixer.banks[c.slot];
  if (!b || c.cue < 0 || c.cue >= static_cast<int32_t>(b->cues.size())) return nullptr;
  return &b->cues[static_cast<size_t>(c.cue)];
}

// Clears paused_mark along with active, because pause_sounds resumes any voice whose mark is set
// and would bring a stopped one back. audio_track_voice gets the voice first, while its state is
// still that of the sound being cut.
void stop_mix_voice(Audio* e, Cue& cue, MixVoice& v) {
  if (v.active) audio_track_voice(e, cue, v);
  v.active = 0;
  v.paused_mark = 0;
}

void apply(Audio* e, const AudioCommand& c) {
  MixerState& m = e->mixer;
  switch (c.kind) {
    case AudioCommandKind::bank: {
      if (c.slot < 0 || c.slot >= AUDIO_BANK_SLOTS) return;
      SoundBank* old = m.banks[c.slot];
      if (old) {
        // Tails that point at a cue of the outgoing bank are cut loose before the bank is handed
        // over, since free_retired_banks destroys those cues and the pointers would dangle.
        for (ReleaseTail& t : m.tails) {
          if (!t.wave) continue;
          for (const Cue& q : old->cues)
            if (t.wave == &q) t.wave = nullptr;
        }
        uint64_t w = e->retired_write.load(std::memory_order_relaxed);
        if (w - e->retired_read.load(std::memory_order_acquire) < AUDIO_RETIRED_SIZE) {
          e->retired[w % AUDIO_RETIRED_SIZE] = old;
          e->retired_write.store(w + 1, std::memory_order_release);
        }
      }
      m.banks[c.slot] = c.bank;
      return;
    }
    case AudioCommandKind::start: {
      Cue* q = mixer_cue(e, c);
      if (!q || c.voice < 0 || c.voice >= static_cast<int32_t>(q->mixer_voices.size())) return;
      MixVoice& v = q->mixer_voices[static_cast<size_t>(c.voice)];
      if (v.active) audio_track_voice(e, *q, v);
      v.active = q->has_wave;
      v.loop = c.value != 0;
      v.paused_mark = 0;
      v.play_position = 0;
      v.gains_set = 0;
      v.serial = c.serial;
      v.position = {c.numbers[0], c.numbers[1], c.numbers[2]};
      return;
    }
    case AudioCommandKind::stop_voice: {
      Cue* q = mixer_cue(e, c);
      if (!q || c.voice < 0 || c.voice >= static_cast<int32_t>(q->mixer_voices.size())) return;
      stop_mix_voice(e, *q, q->mixer_voices[static_cast<size_t>(c.voice)]);
      return;
    }
    case AudioCommandKind::stop_cue: {
      Cue* q = mixer_cue(e, c);
      if (!q) return;
      for (MixVoice& v : q->mixer_voices) stop_mix_voice(e, *q, v);
      return;
    }
    case AudioCommandKind::stop_all:
      for (SoundBank* b : m.banks) {
        if (!b) continue;
        for (Cue& q : b->cues)
          for (MixVoice& v : q.mixer_voices) stop_mix_voice(e, q, v);
      }
      return;
    case AudioCommandKind::pitch: {
      Cue* q = mixer_cue(e, c);
      if (!q || c.voice < 0 || c.voice >= static_cast<int32_t>(q->mixer_voices.size())) return;
      q->mixer_voices[static_cast<size_t>(c.voice)].pitch = c.value;
      return;
    }
    case AudioCommandKind::position: {
      Cue* q = mixer_cue(e, c);
      if (!q) return;
      Vec3 p{c.numbers[0], c.numbers[1], c.numbers[2]};
      // A negative voice moves every voice of the cue; start, stop_voice and pitch ignore such a
      // command instead.
      if (c.voice < 0) {
        for (MixVoice& v : q->mixer_voices) v.position = p;
      } else if (c.voice < static_cast<int32_t>(q->mixer_voices.size())) {
        q->mixer_voices[static_cast<size_t>(c.voice)].position = p;
      }
      return;
    }
    case AudioCommandKind::pause_sounds:
      if (c.value < 0 || c.value > 2) return;
      for (SoundBank* b : m.banks) {
        if (!b) continue;
        for (Cue& q : b->cues)
          for (MixVoice& v : q.mixer_voices) {
            // Value 0 pauses, 1 resumes and 2 flips each voice by its own state, so with 2 a
            // paused voice resumes while a playing one pauses.
            bool paused = v.paused_mark != 0;
            bool pause = c.value == 0 || (c.value == 2 && !paused);
            bool resume = c.value == 1 || (c.value == 2 && paused);
            if (resume && paused) {
              v.paused_mark = 0;
              v.active = 1;
            } else if (pause && v.active && !paused) {
              // The added one keeps 0 free to mean not paused: a voice that plays once gets 1 and
              // a looping one 2.
              v.paused_mark = v.loop + 1u;
            }
          }
      }
      return;
    case AudioCommandKind::effects_level:
      m.effects_level = c.value;
      return;
    case AudioCommandKind::volumes:
      m.master_volume = c.numbers[0];
      m.music_volume = c.numbers[1];
      m.effects_volume = c.numbers[2];
      return;
    case AudioCommandKind::listener:
      m.listener = c.listener;
      return;
    case AudioCommandKind::reverb:
      audio_reverb_set_preset(m.reverb, c.preset);
      return;
    case AudioCommandKind::music_start: {
      if (c.slot < 0 || c.slot >= AUDIO_STREAMS) return;
      MusicStream& s = e->streams[c.slot];
      // Drops what the slot's last track left in the ring by moving the read count up to the write
      // count. This must come before generation_seen is stored below, as that store lets
      // audio_refill_streams write the new track's frames.
      s.frames_read.store(s.frames_written.load(std::memory_order_acquire), std::memory_order_release);
      s.frames_played.store(0);
      s.target_gain = c.numbers[0];
      s.current_gain = c.numbers[1] > 0 ? 0.0f : c.numbers[0];
      // A gain of 0.8 with a fade of 2 seconds gives a step of 0.8 / (2 * AUDIO_RATE), so 2
      // seconds' worth of frames climb from 0 to 0.8. Without a fade the gain starts at its
      // target.
      s.gain_step = c.numbers[1] > 0 ? c.numbers[0] / (c.numbers[1] * AUDIO_RATE) : 1.0f;
      s.stopping = 0;
      s.paused = 0;
      s.mixing = 1;
      s.mixing_generation = c.serial;
      s.generation_seen.store(c.serial, std::memory_order_release);
      return;
    }
    case AudioCommandKind::music_stop: {
      if (c.slot < 0 || c.slot >= AUDIO_STREAMS) return;
      MusicStream& s = e->streams[c.slot];
      if (!s.mixing) return;
      // The fade starts from the gain reached so far, so stopping during a fade-in doesn't jump.
      // The floors keep the step above zero for a silent stream and avoid dividing by zero: a fade
      // of 0 becomes 0.004 seconds.
      s.gain_step = std::max(s.current_gain, 0.0001f) / (std::max(c.numbers[0], 0.004f) * AUDIO_RATE);
      s.target_gain = 0;
      s.stopping = 1;
      return;
    }
    case AudioCommandKind::music_release: {
      if (c.slot < 0 || c.slot >= AUDIO_STREAMS) return;
      MusicStream& s = e->streams[c.slot];
      s.mixing = 0;
      int32_t g = s.mixing_generation;
      // Clears the slot only if it still belongs to the generation the mixer had. open_stream may
      // store the next generation before its release command is applied; the exchange then fails
      // and the new track stays marked as playing.
      s.playing_generation.compare_exchange_strong(g, 0);
      return;
    }
    case AudioCommandKind::music_gain: {
      if (c.slot < 0 || c.slot >= AUDIO_STREAMS) return;
      MusicStream& s = e->streams[c.slot];
      s.current_gain = s.target_gain = c.numbers[0];
      s.gain_step = 1;
      return;
    }
    case AudioCommandKind::pause_music: {
      if (c.slot < 0 || c.slot >= AUDIO_STREAMS) return;
      MusicStream& s = e->streams[c.slot];
      if (c.value == 0)
        s.paused = 1;
      else if (c.value == 1)
        s.paused = 0;
      else
        s.paused = !s.paused;
      return;
    }
    default:
      return;
  }
}

}  // namespace

uint64_t audio_drain_commands(Audio* e) {
  uint64_t r = e->ring_read.load(std::memory_order_relaxed);
  while (r != e->ring_write.load(std::memory_order_acquire)) {
    // The command is copied out before ring_read moves, because post may reuse the place once the
    // new count is visible. ring_write is loaded again each turn, so commands posted during the
    // drain are applied too.
    AudioCommand c = e->ring[r % AUDIO_RING_SIZE];
    r += 1;
    e->ring_read.store(r, std::memory_order_release);
    apply(e, c);
  }
  return r;
}

namespace {

// Room for entry `w`: a full ring is drained on the game thread first. False
// when it is still full.
bool ring_room(Audio* e, uint64_t w) {
  return w - e->ring_read.load(std::memory_order_acquire) <= AUDIO_RING_SIZE - 1 || audio_ring_drain_full(e, w);
}

}  // namespace

// Takes mixer_lock itself, so the caller must not already hold it. ring_full counts how often this
// was needed, and the health line in the log reports the growth.
bool audio_ring_drain_full(Audio* e, uint64_t w) {
  {
    std::lock_guard<std::mutex> g(e->mixer_lock);
    audio_drain_commands(e);
  }
  e->ring_full.fetch_add(1, std::memory_order_relaxed);
  return w - e->ring_read.load(std::memory_order_acquire) <= AUDIO_RING_SIZE - 1;
}

void Audio::post(const AudioCommand& command) {
  const uint64_t w = ring_write.load(std::memory_order_relaxed);
  if (!ring_room(this, w)) return;
  ring[w % AUDIO_RING_SIZE] = command;
  ring_copied[w % AUDIO_RING_SIZE] = 1;
  ring_write.store(w + 1, std::memory_order_release);
}

void Audio::free_retired_banks() {
  uint64_t r = retired_read.load(std::memory_order_relaxed);
  while (r != retired_write.load(std::memory_order_acquire)) {
    SoundBank* b = retired[r % AUDIO_RETIRED_SIZE];
    r += 1;
    retired_read.store(r, std::memory_order_release);
    // owned_banks holds the owning pointer, so erasing the entry is what destroys the bank. It
    // happens here rather than in the mixer's command handling, which only passes the bare pointer
    // back.
    owned_banks.erase(std::remove_if(owned_banks.begin(), owned_banks.end(),
                                     [b](const std::unique_ptr<SoundBank>& p) { return p.get() == b; }),
                      owned_banks.end());
  }
}
