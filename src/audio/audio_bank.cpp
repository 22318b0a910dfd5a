// Sound banks: the bank files, cue plays and the game side of every voice.
#include <SDL2/SDL.h>

#include <cmath>
#include <optional>

#include "framework/lsexp/sexp_fields.h"
#include "platform/fs.h"
#include "src/audio/audio.h"
#include "src/audio/audio_internal.h"

using namespace lsexp;

// With -600 mB the power is 10^-0.3, a gain of about 0.5. At -9999 itself the power still runs and
// gives about 0.00001; one step lower is true silence.
float audio_millibel_gain(int32_t mb) {
  if (mb < -9999) return 0.0f;
  return static_cast<float>(std::pow(10.0, mb / 2000.0));
}

// `out` is written only on success, so a caller's default survives a missing or malformed atom.
bool audio_int_atom(SexpRef atom, long& out) {
  if (!sexp_is_valid(atom) || sexp_kind(atom) != SEXP_ATOM) return false;
  SexpBase0Int v = sexp_base0_int(sexp_text(atom));
  if (!v.whole || !v.in_range) return false;
  out = static_cast<long>(v.value);
  return true;
}

bool audio_int_value(SexpRef list, std::string_view key, long& out) {
  return audio_int_atom(sexp_find_arg(list, key, 0), out);
}

bool audio_float_value(SexpRef list, std::string_view key, float& out) {
  std::optional<float> v = sexp_node_float(sexp_find_arg(list, key, 0));
  if (!v || !std::isfinite(*v)) return false;
  out = *v;
  return true;
}

bool audio_load_sexp(const std::string& path, SexpDocument& doc) {
  std::string error;
  // Reset first, so that storage left from an earlier load can't pass for this file's parse in the
  // check below.
  doc = SexpDocument{};
  if (sexp_load_file(path, doc, error)) return true;
  // A file that opened leaves its parse behind.
  if (doc.storage) SDL_Log("audio: %s doesn't parse", path.c_str());
  return false;
}

namespace {

// A missing key and an empty string both come back as "", so callers treat them alike.
std::string text_value(SexpRef list, std::string_view key) { return sexp_find_string(list, key).value_or(""); }

// Sizes the game side, the mixer side and the finish reports together, since one voice index is
// used for all three. It replaces the arrays outright, so it has to run before the mixer is given
// the bank; load_bank posts it only after read_bank returns.
void set_voices(Cue& cue, int n) {
  cue.voices.assign(static_cast<size_t>(n), CueVoice{});
  cue.mixer_voices.assign(static_cast<size_t>(n), MixVoice{});
  cue.finished_serials.reset(new std::atomic<int32_t>[static_cast<size_t>(n)]);
  for (int i = 0; i < n; ++i) cue.finished_serials[i].store(0, std::memory_order_relaxed);
  cue.voice_in_turn = 0;
}

// Any list not headed "cue" is searched child by child, so cue forms may sit at any depth. The
// children of a cue form are not searched for more cues.
void read_cue_form(Audio* e, SoundBank& bank, SexpRef form) {
  if (!sexp_is_list(form)) return;
  if (!sexp_atom_is(sexp_head(form), "cue")) {
    uint32_t n = sexp_child_count(form);
    for (uint32_t i = 0; i < n; ++i) read_cue_form(e, bank, sexp_child(form, i));
    return;
  }
  long index;
  if (!audio_int_value(form, "index", index) || index < 0 || index > 4096) return;
  // The table grows to the highest index seen, at most 4097 entries, and skipped rows stay as
  // default cues until read_bank completes them. The reference below is taken after the resize
  // because growing can move the cues.
  if (static_cast<size_t>(index) >= bank.cues.size()) bank.cues.resize(static_cast<size_t>(index) + 1);
  Cue& cue = bank.cues[static_cast<size_t>(index)];
  cue.name = text_value(form, "name");
  long is3d = 0;
  cue.is3d = audio_int_value(form, "is3d", is3d) && is3d != 0;
  long voices = 1;
  // A value that parsed but is too small, such as 0 or -3, is already in `voices` by now, so it is
  // set back to 1 along with the missing case.
  if (!audio_int_value(form, "voices", voices) || voices < 2) voices = 1;
  if (voices > 4096) voices = 4096;
  set_voices(cue, static_cast<int>(voices));
  // A later form with the same index reuses the entry, so the old wave is dropped even when the
  // new form names no file.
  cue.samples.clear();
  cue.scaled.clear();
  cue.has_wave = 0;
  cue.frames = 0;
  cue.channels = 1;
  cue.rate_ratio = 1.0;
  std::string file = text_value(form, "file");
  // The cue stays in the table without a wave: it can still be played and takes its turns, but its
  // voices never become active.
  if (file.empty()) return;
  WaveInfo info{};
  if (!audio_read_wave(e->data_root + "/" + file, cue.samples, info)) {
    cue.samples.clear();
    SDL_Log("audio: %s cue %d: can't read %s", bank.name.c_str(), static_cast<int>(index), file.c_str());
    platform_log_read_cause(e->data_root + "/" + file, "not a WAV file it can play");
    return;
  }
  cue.channels = info.channels;
  // Samples are interleaved, so 10 samples in stereo make 5 frames.
  cue.frames = static_cast<int32_t>(cue.samples.size() / static_cast<size_t>(info.channels));
  if (cue.channels == 2) {  // only stereo runs read them
    const size_t frames = static_cast<size_t>(cue.frames);
    cue.scaled.assign(4 * frames, 0.0f);
    const float unit = cue.is3d ? 1.0f / 65536.0f : 1.0f / 32768.0f;  // 3D runs want half the sum of the sides
    auto at = [&](size_t i) { return cue.samples[i] * unit; };
    float* sides = cue.scaled.data();
    // The differences start after all the sides: 3 frames take 12 floats, sides in 0 to 5 and
    // differences in 6 to 11. In a 2D cue, a left sample of 16384 followed by 24576 stores 0.5 as
    // the side and 0.25 as the difference. The last frame has no successor and keeps the 0 from
    // assign.
    float* next = sides + 2 * frames;
    for (size_t i = 0; i < frames; ++i) {
      sides[2 * i] = at(2 * i), sides[2 * i + 1] = at(2 * i + 1);
      if (i + 1 < frames)
        next[2 * i] = at(2 * i + 2) - sides[2 * i], next[2 * i + 1] = at(2 * i + 3) - sides[2 * i + 1];
    }
  }
  // The cue plays at its own rate ("rate", else the wave's) against the output rate.
  long rate = 0;
  if (!audio_int_value(form, "rate", rate) || rate < 2) rate = info.sample_rate;
  // A ratio of 2 moves through two wave frames for each output frame.
  cue.rate_ratio = static_cast<double>(rate) / AUDIO_RATE;
  cue.has_wave = cue.frames > 0;
}

const char* cue_label(const Cue* cue) { return cue && !cue->name.empty() ? cue->name.c_str() : "?"; }

// The mixer reports the serial of the play that ended. If a voice was restarted as serial 8, a
// report for 7 doesn't match, so the new play still counts as sounding.
bool voice_sounding(const Cue& cue, int v) {
  return cue.voices[static_cast<size_t>(v)].active &&
         cue.finished_serials[v].load(std::memory_order_relaxed) != cue.voices[static_cast<size_t>(v)].serial;
}

// The game side of a stop; true when the voice was still sounding.
bool stop_game_voice(Cue& cue, int v) {
  // Read before `active` is cleared, or the answer would always be false.
  bool sounding = voice_sounding(cue, v);
  CueVoice& cv = cue.voices[static_cast<size_t>(v)];
  cv.active = 0;
  cv.paused_mark = 0;
  return sounding;
}

void trace_voice(const Audio* e, const char* verb, int slot, int row, int voice, const char* extra) {
  if (!e->trace) return;
  const Cue* cue = e->cue_at(slot, row);
  int count = cue ? static_cast<int>(cue->voices.size()) : 0;
  char where[64] = "";
  if (cue && cue->is3d && voice >= 0 && voice < count) {
    Vec3 d;
    mat4_vec3_sub(&d, cue->voices[static_cast<size_t>(voice)].position, e->listener.position);
    std::snprintf(where, sizeof where, " 3d %.1f units away", mat4_vec3_length(d));
  }
  // The slot prints in decimal and the row in hex, so slot 2, row 31 reads 2/0x1F.
  SDL_Log("sound step %lld %s %d/0x%X %s voice %d/%d%s%s%s", static_cast<long long>(e->trace_step), verb, slot,
          static_cast<unsigned>(row), cue_label(cue), voice, count, where, extra ? " " : "", extra ? extra : "");
}

// A refused play, counted and traced with its reason; out of the play's way.
[[gnu::cold, gnu::noinline]] int32_t refuse_play(Audio* e, int32_t slot, int32_t row, const Cue* cue,
                                                 const char* reason) {
  // Refusals count even when the trace is off.
  e->refused += 1;
  if (e->trace)
    SDL_Log("sound step %lld %s %d/0x%X %s voice %d/%d%s%s%s", static_cast<long long>(e->trace_step), "refused", slot,
            static_cast<unsigned>(row), cue_label(cue), -1, cue ? static_cast<int>(cue->voices.size()) : 0, "", " ",
            reason);
  return -1;
}

// About how loud the voice in turn still is when a traced play cuts it: its
// distance gain, faded by how far through the wave it has got.
[[gnu::cold, gnu::noinline]] double cut_level(const Audio* e, const Cue& cue, const CueVoice& voice, uint64_t now) {
  double estimate = cue.is3d ? audio_distance_gain(e->listener.position, voice.position) : 1.0;
  // Guards the division and the fmod below against a cue with no frames.
  if (cue.frames <= 0) return 0;
  // Elapsed time in wave frames: seconds times the output rate, the cue's ratio and the pitch
  // factor. 4096 pitch units make an octave, so a pitch of 4096 doubles the speed and -4096 halves
  // it.
  double elapsed = static_cast<double>(now - voice.start_time) * 1e-9 * AUDIO_RATE * cue.rate_ratio *
                   std::pow(2.0, static_cast<int16_t>(voice.pitch) / 4096.0);
  if (voice.loop) elapsed = std::fmod(elapsed, cue.frames);
  // A voice halfway through its wave with a distance gain of 0.8 is put at 0.4. A one-shot past
  // its end gives 0, not a negative level.
  return estimate * std::max(0.0, 1.0 - elapsed / cue.frames);
}

[[gnu::cold, gnu::noinline]] void trace_start(const Audio* e, int32_t slot, int32_t row, int v, const Cue& cue,
                                              bool still, double estimate) {
  if (!cue.has_wave) {
    trace_voice(e, still ? "start-cut" : "start", slot, row, v, "(no wave)");
  } else if (still) {
    char extra[96];
    // The floor keeps log10 away from zero; an estimate of 0.4 prints as about -8 dB.
    double db = estimate <= 1e-6 ? -120.0 : 20.0 * std::log10(estimate);
    std::snprintf(extra, sizeof extra, "(the voice in turn cut while still at about %.0f dB)", db);
    trace_voice(e, "start-cut", slot, row, v, extra);
  } else {
    trace_voice(e, "start", slot, row, v, nullptr);
  }
}

}  // namespace

bool Audio::read_bank(const std::string& name, SoundBank& bank) {
  std::string path = data_root + "/audio/se/" + name + ".sexp";
  // Set before the forms are read, because read_cue_form logs unreadable waves under this name.
  bank.name = name;
  bank.cues.clear();
  SexpDocument doc;
  if (!audio_load_sexp(path, doc)) {
    SDL_Log("audio: no bank %s", path.c_str());
    return false;
  }
  for (size_t i = 0; i < sexp_doc_size(doc); ++i) read_cue_form(this, bank, sexp_doc_form(doc, i));
  int waves = 0;
  for (Cue& c : bank.cues) {
    // Rows the file skipped never went through set_voices. One voice each keeps the turn index and
    // the finish reports valid for every row.
    if (!c.finished_serials) set_voices(c, 1);
    if (c.has_wave) waves += 1;
  }
  SDL_Log("audio: bank %s, %d cues, %d waves", name.c_str(), static_cast<int>(bank.cues.size()), waves);
  return true;
}

// A bank already in any slot counts as success, and the slot and volume asked for are then
// ignored. A different bank in the wanted slot is not replaced: it must be unloaded first.
bool Audio::load_bank(int32_t slot, const std::string& name, float volume) {
  if (slot < 0 || slot >= AUDIO_BANK_SLOTS) return false;
  for (SoundBank* b : bank_slots)
    if (b && b->name == name) return true;
  if (bank_slots[slot]) return false;
  free_retired_banks();
  auto bank = std::make_unique<SoundBank>();
  if (!read_bank(name, *bank)) return false;
  bank->loaded = 1;
  bank->volume = volume;
  // The raw pointer goes to the slot and the command before ownership moves to owned_banks. Moving
  // the unique_ptr doesn't move the bank, so both pointers stay good.
  bank_slots[slot] = bank.get();
  AudioCommand c;
  c.kind = AudioCommandKind::bank;
  c.slot = slot;
  c.bank = bank.get();
  owned_banks.push_back(std::move(bank));
  post(c);
  return true;
}

void Audio::unload_bank(int32_t slot) {
  if (slot < 0 || slot >= AUDIO_BANK_SLOTS || !bank_slots[slot]) return;
  // The game side loses the bank at once, while the command, whose bank is left null, takes it
  // from the mixer later. The bank stays in owned_banks here because the mixer may use it until it
  // drains that command.
  bank_slots[slot] = nullptr;
  AudioCommand c;
  c.kind = AudioCommandKind::bank;
  c.slot = slot;
  post(c);
}

// Muting posts nothing to the mixer. It makes play_cue refuse and pitch and position changes do
// nothing, while stops still go through.
void Audio::mute_bank(int32_t slot, bool muted) {
  if (slot < 0 || slot >= AUDIO_BANK_SLOTS || !bank_slots[slot]) return;
  bank_slots[slot]->muted = muted;
}

bool Audio::cue_is_3d(int32_t slot, int32_t row) const {
  const Cue* c = cue_at(slot, row);
  return c && c->is3d;
}

// Returns the voice used, or -1 when refused. Flag 1 loops, flag 2 says the sound is placed and
// must match the cue's kind, and flag 4 refuses to cut a voice that is still sounding.
int32_t Audio::play_cue(int32_t slot, int32_t row, int32_t flags, const Vec3* position) {
  Cue* cue = cue_at(slot, row);
  if (!cue) return refuse_play(this, slot, row, cue, "(no such bank or cue)");
  if (bank_slots[slot]->muted) return refuse_play(this, slot, row, cue, "(bank muted)");
  if (((flags & 2) != 0) != (cue->is3d != 0))
    return refuse_play(this, slot, row, cue, cue->is3d ? "(3D cue, no place)" : "(2D cue, placed)");
  int count = static_cast<int>(cue->voices.size());
  int v = cue->voice_in_turn;
  // Voices are taken in rotation, with 3 of them 0, 1, 2, 0, whether or not a later one is free.
  // The turn moves on before the flag 4 test, so a refused play uses it up too.
  cue->voice_in_turn = v + 1 < count ? v + 1 : 0;  // v lies in [0, count)
  CueVoice& voice = cue->voices[static_cast<size_t>(v)];
  // A pinned place overrides the caller's, even when the caller gave none.
  if ((flags & 2) && pinned) position = &pinned_position;
  // A paused voice doesn't count as still playing, so it can be taken over without a cut being
  // counted or flag 4 refusing.
  bool still = voice_sounding(*cue, v) && voice.paused_mark == 0;
  // The start time feeds only the trace's level estimate, and the trace is
  // set once at start: untraced, a cue costs no clock read.
  const uint64_t now = trace ? audio_ticks_ns() : 0;
  // Worked out before the voice's position, loop and start time are overwritten, since it
  // describes the old play.
  const double estimate = trace && still ? cut_level(this, *cue, voice, now) : 0;
  if ((flags & 2) && position) {
    // An all-zero place means none was given: the voice keeps the position from its last play or
    // move.
    if (!(position->x == 0 && position->y == 0 && position->z == 0)) voice.position = *position;
  }
  if (still && (flags & 4)) {
    refused += 1;
    trace_voice(this, "refused", slot, row, v, "(flag 4: still playing)");
    return -1;
  }
  starts += 1;
  if (still) start_cuts += 1;
  // A new serial for each play tells the mixer's finish report for this one from those of earlier
  // plays on the same voice.
  voice.serial += 1;
  voice.active = cue->has_wave;
  voice.loop = (flags & 1) != 0;
  voice.paused_mark = 0;
  voice.start_time = now;
  if (AudioCommand* c = post_begin()) {
    c->kind = AudioCommandKind::start;
    c->slot = slot;
    c->cue = row;
    c->voice = v;
    c->value = voice.loop;
    c->serial = voice.serial;
    c->numbers[0] = voice.position.x;
    c->numbers[1] = voice.position.y;
    c->numbers[2] = voice.position.z;
    post_end();
  }
  if (trace) trace_start(this, slot, row, v, *cue, still, estimate);
  return v;
}

bool Audio::find_cue(const std::string& name, int32_t& slot, int32_t& row) const {
  // Cues without a name hold an empty one, so an empty search would match the first of them.
  if (name.empty()) return false;
  // The lowest slot wins, then the lowest row, when several cues share a name.
  for (int s = 0; s < AUDIO_BANK_SLOTS; ++s) {
    if (!bank_slots[s]) continue;
    const auto& cues = bank_slots[s]->cues;
    for (size_t r = 0; r < cues.size(); ++r)
      if (cues[r].name == name) {
        slot = s;
        row = static_cast<int32_t>(r);
        return true;
      }
  }
  return false;
}

int32_t Audio::play_cue_by_name(const std::string& name, int32_t flags, const Vec3* position) {
  int32_t slot, row;
  // An unknown name returns before play_cue, so it is neither counted nor traced as refused.
  if (!find_cue(name, slot, row)) return -1;
  return play_cue(slot, row, flags, position);
}

void Audio::stop_cue(int32_t slot, int32_t row) {
  Cue* cue = cue_at(slot, row);
  if (!cue) return;
  for (int v = 0; v < static_cast<int>(cue->voices.size()); ++v) {
    if (stop_game_voice(*cue, v)) {
      trace_voice(this, "stop", slot, row, v, nullptr);
      stopped_while_sounding += 1;
    }
  }
  // Posted even when no voice was sounding on the game side; only the count and the trace depend
  // on that.
  if (AudioCommand* c = post_begin()) {
    c->kind = AudioCommandKind::stop_cue;
    c->slot = slot;
    c->cue = row;
    c->voice = -1;
    post_end();
  }
}

void Audio::stop_voice(int32_t slot, int32_t row, int32_t voice) {
  Cue* cue = cue_at(slot, row);
  if (!cue || voice < 0 || voice >= static_cast<int32_t>(cue->voices.size())) return;
  if (stop_game_voice(*cue, voice)) {
    trace_voice(this, "stop", slot, row, voice, nullptr);
    stopped_while_sounding += 1;
  }
  if (AudioCommand* c = post_begin()) {
    c->kind = AudioCommandKind::stop_voice;
    c->slot = slot;
    c->cue = row;
    c->voice = voice;
    post_end();
  }
}

void Audio::stop_all_cues() {
  for (SoundBank* b : bank_slots) {
    if (!b) continue;
    for (Cue& cue : b->cues)
      for (int v = 0; v < static_cast<int>(cue.voices.size()); ++v)
        if (stop_game_voice(cue, v)) stopped_while_sounding += 1;
  }
  // One command covers the voices of every bank, and these stops are counted but not traced one by
  // one.
  AudioCommand c;
  c.kind = AudioCommandKind::stop_all;
  post(c);
}

void Audio::set_voice_pitch(int32_t slot, int32_t row, int32_t voice, int32_t pitch) {
  Cue* cue = cue_at(slot, row);
  if (!cue || voice < 0 || bank_slots[slot]->muted || voice >= static_cast<int32_t>(cue->voices.size())) return;
  // Keeps the low 16 bits as a signed number, so 0xF000 becomes -4096, an octave down. The pitch
  // stays on the voice, as play_cue doesn't reset it.
  int32_t p = static_cast<int16_t>(static_cast<uint16_t>(pitch & 0xFFFF));
  cue->voices[static_cast<size_t>(voice)].pitch = p;
  if (AudioCommand* c = post_begin()) {
    c->kind = AudioCommandKind::pitch;
    c->slot = slot;
    c->cue = row;
    c->voice = voice;
    c->value = p;
    post_end();
  }
}

void Audio::set_voice_position(int32_t slot, int32_t row, int32_t voice, Vec3 position) {
  Cue* cue = cue_at(slot, row);
  if (!cue || bank_slots[slot]->muted) return;
  // Only the upper bound is checked, because a negative voice means all of them. While a place is
  // pinned, moves are dropped.
  if (voice >= static_cast<int32_t>(cue->voices.size()) || pinned) return;
  if (voice < 0) {
    // The command marks all voices with exactly -1, so other negative values are folded into it.
    voice = -1;
    for (CueVoice& v : cue->voices) v.position = position;
  } else {
    cue->voices[static_cast<size_t>(voice)].position = position;
  }
  if (AudioCommand* c = post_begin()) {
    c->kind = AudioCommandKind::position;
    c->slot = slot;
    c->cue = row;
    c->voice = voice;
    c->numbers[0] = position.x;
    c->numbers[1] = position.y;
    c->numbers[2] = position.z;
    post_end();
  }
}

// Affects later placed plays and blocks moves, but doesn't shift voices already sounding. The
// place is copied, so the caller's vector needn't outlive the call.
void Audio::pin_sound_position(const Vec3* position) {
  pinned = position != nullptr;
  if (position) pinned_position = *position;
}

// Mode 0 pauses, 1 resumes and 2 toggles. The toggle works voice by voice, so a mix of paused and
// sounding voices swaps over instead of ending up all alike.
void Audio::pause_sounds(int32_t mode) {
  for (SoundBank* b : bank_slots) {
    if (!b) continue;
    for (Cue& cue : b->cues)
      for (int v = 0; v < static_cast<int>(cue.voices.size()); ++v) {
        CueVoice& cv = cue.voices[static_cast<size_t>(v)];
        if (mode == 1) {
          cv.paused_mark = 0;
        } else if (mode == 0) {
          // The mark is 1 for a one-shot and 2 for a loop, so nonzero always means paused. Voices
          // that have finished are left unmarked.
          if (cv.paused_mark == 0 && cv.active && voice_sounding(cue, v)) cv.paused_mark = cv.loop + 1;
        } else if (mode == 2) {
          if (cv.paused_mark != 0)
            cv.paused_mark = 0;
          else if (cv.active && voice_sounding(cue, v))
            cv.paused_mark = cv.loop + 1;
        }
      }
  }
  AudioCommand c;
  c.kind = AudioCommandKind::pause_sounds;
  c.value = mode;
  post(c);
}

void Audio::set_sfx_level(int32_t level) {
  AudioCommand c;
  c.kind = AudioCommandKind::effects_level;
  // Clamped to 0 to 255: -5 becomes 0 and 300 becomes 255.
  c.value = level < 0 ? 0 : level > 255 ? 255 : level;
  post(c);
}

void Audio::set_trace_step(int64_t step) { trace_step = step; }
