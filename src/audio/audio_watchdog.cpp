// The device watchdog: hot-plug events, callback health, reopening with
// growing waits, and the engine's audio log.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/audio_playback.h"
#include "src/audio/audio.h"
#include "src/audio/audio_internal.h"

namespace {

// Rounds to the nearest millisecond for times that aren't negative: 0.0126 seconds gives 13.
int ms(double seconds) { return static_cast<int>(seconds * 1000 + 0.5); }

const char* priority_word(int32_t result) { return result >= 1 ? "raised" : result == -1 ? "ordinary" : "?"; }

std::string remembered_name(const Audio* e, uint32_t id) {
  for (const AudioDeviceName& d : e->device_names)
    if (d.id == id) return d.name;
  return {};
}

void health_line(Audio* e, double c) {
  AudioCallbackStats& s = e->stats;
  // The first line has no earlier one to measure from and takes 10 seconds as its span, which also
  // keeps the divisions below from meeting zero.
  double elapsed = e->health_logged ? c - e->last_health_time : 10.0;
  if (elapsed <= 0) elapsed = 10.0;
  uint64_t calls = s.callbacks.load(std::memory_order_relaxed);
  uint64_t frames = s.frames_delivered.load(std::memory_order_relaxed);
  // A count lower than the remembered one has started over, so all of it is new: 5000 before and
  // 300 now gives 300, where the unsigned difference would be enormous.
  uint64_t dc = calls < e->health_callbacks ? calls : calls - e->health_callbacks;
  uint64_t df = frames - e->health_frames;
  // Reading and clearing in one step gives each line the peaks since the one before, without
  // losing a peak recorded between a read and a separate reset.
  uint64_t gap = s.largest_interval.exchange(0);
  uint64_t ask = s.largest_duration.exchange(0);
  int32_t late = s.late_callbacks.exchange(0);
  uint64_t ring_full = e->ring_full.load(std::memory_order_relaxed);
  SDL_Log(
      "audio: health asks/s=%.0f frames/s=%.0f gap<=%dms ask<=%.1fms late=%u voices=%d starts=%llu cut=%llu "
      "refused=%llu stopped=%llu ring-full=%llu nan=%u on=\"%s\" default=\"%s\" opens=%d priority=%s",
      static_cast<double>(dc) / elapsed, static_cast<double>(df) / elapsed, ms(static_cast<double>(gap) * 1e-9),
      static_cast<double>(ask) * 1e-6, static_cast<unsigned>(late),
      static_cast<int>(e->voices_mixed.load(std::memory_order_relaxed)),
      static_cast<unsigned long long>(e->starts - e->health_starts),
      static_cast<unsigned long long>(e->start_cuts - e->health_cuts),
      static_cast<unsigned long long>(e->refused - e->health_refused),
      static_cast<unsigned long long>(e->stopped_while_sounding - e->health_stopped),
      static_cast<unsigned long long>(ring_full - e->health_ring_full),
      static_cast<unsigned>(s.bad_blocks.load(std::memory_order_relaxed)), e->device_name.c_str(),
      e->default_device_name.c_str(), e->opens, priority_word(s.priority_result.load(std::memory_order_relaxed)));
  e->health_callbacks = calls;
  e->health_frames = frames;
  e->health_starts = e->starts;
  e->health_cuts = e->start_cuts;
  e->health_refused = e->refused;
  e->health_stopped = e->stopped_while_sounding;
  e->health_ring_full = ring_full;
  e->health_logged = 1;
}

bool playback_device_named(Audio* e, const std::string& name) {
  for (uint32_t id : e->playback->devices())
    if (e->playback->device_name(id) == name) return true;
  return false;
}

}  // namespace

void audio_remember_device_name(Audio* e, uint32_t id, const std::string& name) {
  for (AudioDeviceName& d : e->device_names)
    if (d.id == id) {
      d.name = name;
      return;
    }
  // At most 64 devices are remembered; once the list is full, known ids can still be renamed but
  // new ones are dropped.
  if (e->device_names.size() < 64) e->device_names.push_back({id, name});
}

// Each call handles plug events, then judges the open stream, then opens a device if none is open.
// The middle part puts its verdict into `reason`: left empty, the call ends there, and otherwise
// the device is closed and, if no wait is due, opened again in the same call.
void audio_device_watchdog(Audio* e) {
  AudioCallbackStats& s = e->stats;
  double c = audio_now_seconds();
  double q = e->last_watch_time;
  e->last_watch_time = c;

  std::vector<AudioDeviceEvent> events;
  {
    std::lock_guard<std::mutex> g(e->event_lock);
    // The list is swapped out so that the lock isn't held during the name lookups and logging
    // below.
    events.swap(e->device_events);
  }
  bool reopen = false;
  for (const AudioDeviceEvent& ev : events) {
    if (ev.added) {
      std::string name = audio_device_name(e, ev.id);
      audio_remember_device_name(e, ev.id, name);
      const char* suffix = "";
      if (!e->lost_device_name.empty() && e->lost_device_name == name) {
        suffix = " (the lost one back)";
        e->returned_device_id = ev.id;
      }
      SDL_Log("audio: device added id=%u name=\"%s\"%s", ev.id, name.c_str(), suffix);
      // With nothing open, a new device ends the current wait and is tried in this same call.
      if (!e->output) e->next_try_time = c;
    } else {
      // A device that has gone may no longer give its name, so the one remembered from earlier is
      // used first.
      std::string name = remembered_name(e, ev.id);
      if (name.empty()) name = audio_device_name(e, ev.id);
      bool id_ours = e->output && ev.id != 0 && ev.id == e->device_id;
      bool ours = e->output && (id_ours || (!name.empty() && name == e->device_name));
      if (id_ours) name = e->device_name;
      SDL_Log("audio: device removed id=%u name=\"%s\"%s", ev.id, name.empty() ? "?" : name.c_str(),
              ours ? " (ours)" : "");
      if (ours) {
        if (e->lost_device_name.empty()) {
          e->lost_device_name = name;
          e->lost_time = c;
          e->returned_device_id = 0;
        }
        // A match by name alone, on a stream that follows the default, only records the loss. The
        // checks further down then give SDL time to move the stream to another device before it is
        // reopened.
        if (id_ours || e->named_device) reopen = true;
      }
    }
  }

  if (e->output) {
    uint64_t h = s.last_callback_time.load(std::memory_order_relaxed);
    if (h != 0 && !e->asking) {
      e->asking = 1;
      e->misses = 0;
      e->lost_device_name.clear();
      e->returned_device_id = 0;
      e->device_name = audio_device_name(e, e->device_id);
      double first = static_cast<double>(s.first_callback_time.load(std::memory_order_relaxed)) * 1e-9;
      int32_t pr = s.priority_result.load(std::memory_order_relaxed);
      char pt[32] = "";
      if (pr >= 1) std::snprintf(pt, sizeof pt, "%dms", ms(static_cast<double>(s.priority_time.load()) * 1e-9));
      SDL_Log("audio: asking on=\"%s\" (%s) after=%dms priority=%s%s", e->device_name.c_str(),
              e->named_device ? "named" : "default", ms(first - e->open_time),
              pr >= 1    ? "raised in "
              : pr == -1 ? "ordinary (SDL couldn't raise it)"
                         : "?",
              pt);
    }
    if (!e->second_logged && c - e->open_time > 1) {
      e->second_logged = 1;
      SDL_Log("audio: a second on: %s, %d voices playing, gain %.2f master %.2f", h ? "asking" : "not asking yet",
              static_cast<int>(e->voices_mixed.load(std::memory_order_relaxed)),
              static_cast<double>(e->playback->gain(e->output)), static_cast<double>(e->master_volume));
    }
    uint64_t slow = s.largest_slow_duration.exchange(0);
    if (slow != 0)
      SDL_Log("audio: one ask took %dms (the mix made late: the machine busy, or a lock held)",
              ms(static_cast<double>(slow) * 1e-9));
    // If the watchdog itself hasn't run for over a second, the whole program may have been held
    // up. The silence then says little about the device, so this pass neither reports stopped asks
    // nor acts on time limits.
    bool stalled = q > 0 && c - q > 1;
    double silence = c - (h != 0 ? static_cast<double>(h) * 1e-9 : e->open_time);
    if (!stalled && e->asking) {
      if (silence > 0.25 && e->asks_stopped_since < 0) {
        // Holds the time of the last callback before the gap, with a negative value meaning no gap
        // is open. If callbacks stop at 10.0 and the latest is now at 11.2, the log says they are
        // back after 1200 ms.
        e->asks_stopped_since = c - silence;
        SDL_Log("audio: asks stopped on=\"%s\"", e->device_name.c_str());
      } else if (silence < 0.25 && e->asks_stopped_since >= 0) {
        SDL_Log("audio: asks back after %dms on=\"%s\"", ms(c - silence - e->asks_stopped_since),
                audio_device_name(e, e->device_id).c_str());
        e->asks_stopped_since = -1;
        e->wait_warned = 0;
      }
    }
    bool due = !stalled && c >= e->next_try_time;
    std::string reason;
    bool waiting = false;
    char buf[512];
    if (reopen) {
      reason = "our device went away (" + e->lost_device_name + ")";
    } else if (e->lost_device_name.empty()) {
      if (due && e->asking && silence > 3) {
        // A callback that is still running means the mix is slow, not the device, so it is left to
        // finish: no reason is set and no miss is counted.
        if (s.in_callback.load(std::memory_order_relaxed) == 1) {
          if (!e->wait_warned) {
            e->wait_warned = 1;
            SDL_Log("audio: one ask has taken %dms (the mix itself); waiting", ms(silence));
          }
          waiting = true;
        } else {
          std::snprintf(buf, sizeof buf, "the device stopped asking for sound (%dms)", ms(silence));
          reason = buf;
          e->misses += 1;
        }
      } else if (due && !e->asking && c - e->open_time > 2) {
        reason = "the new stream never asked for sound";
        e->misses += 1;
      } else if (c - e->last_default_check > 0.5) {
        e->last_default_check = c;
        std::string d = audio_device_name(e, AUDIO_DEFAULT_DEVICE);
        if (!d.empty() && d != e->default_device_name) {
          SDL_Log("audio: default now=\"%s\"", d.c_str());
          e->default_device_name = d;
        }
        e->device_name = audio_device_name(e, e->device_id);
        if (!d.empty() && d != e->device_name && playback_device_named(e, d)) {
          // Reopening takes three mismatched checks in a row, each at least half a second after
          // the last. A single match resets the count, so a short disagreement while the default
          // changes does nothing.
          int before = e->not_on_default;
          e->not_on_default += 1;
          if (before >= 2)
            reason = "not on the default (on=\"" + e->device_name + "\" default=\"" + e->default_device_name + "\")";
        } else {
          e->not_on_default = 0;
        }
      }
    } else {
      std::string current = audio_device_name(e, e->device_id);
      if (e->returned_device_id != 0) {
        reason = "the lost device came back";
      } else if (current.empty() || current == e->lost_device_name) {
        // The stream still has no new device. It gets more than 1.5 seconds, both from the loss
        // and from its own opening, before it is closed and opened again.
        if (due && c - e->lost_time > 1.5 && c - e->open_time > 1.5) {
          std::snprintf(buf, sizeof buf, "still on the lost device after %dms", ms(c - e->lost_time));
          reason = buf;
          e->misses += 1;
        }
      } else {
        SDL_Log("audio: moved by SDL to on=\"%s\"", current.c_str());
        e->device_name = current;
        e->lost_device_name.clear();
      }
    }
    (void)waiting;
    if (reason.empty()) {
      if (!e->health_logged || c - e->last_health_time >= 10) {
        health_line(e, c);
        e->last_health_time = c;
      }
      return;
    }
    SDL_Log("audio: %s; opening again (miss %d)", reason.c_str(), e->misses);
    audio_close_device(e);
    // The first miss is retried at once. After that the wait doubles: 0.5 seconds at 2 misses, 1
    // at 3, 2 at 4, up to 8 seconds from 6 on.
    e->next_try_time = e->misses < 2 ? c : c + std::min(0.25 * std::pow(2.0, std::min(e->misses - 1, 5)), 8.0);
  }

  if (!e->output && c >= e->next_try_time) {
    uint32_t id = AUDIO_DEFAULT_DEVICE;
    if (e->returned_device_id != 0) {
      id = e->returned_device_id;
      // Used for one try only, so if the returned device won't open, later tries go back to the
      // default or the list.
      e->returned_device_id = 0;
    } else if (e->misses >= 3 && e->misses % 2 == 0) {
      std::vector<uint32_t> list;
      for (uint32_t d : e->playback->devices())
        if (e->lost_device_name.empty() || audio_device_name(e, d) != e->lost_device_name) list.push_back(d);
      // From the fourth miss on, even counts try a listed device and odd ones the default. With
      // three devices in the list, misses 4, 6 and 8 pick entries 1, 2 and 0.
      if (!list.empty()) id = list[static_cast<size_t>((e->misses / 2 - 1) % static_cast<int>(list.size()))];
    }
    std::string label = id == AUDIO_DEFAULT_DEVICE ? "default" : "\"" + audio_device_name(e, id) + "\"";
    uint64_t t0 = audio_ticks_ns();
    bool ok = audio_open_device(e, id);
    int took = ms(static_cast<double>(audio_ticks_ns() - t0) * 1e-9);
    if (ok) {
      SDL_AudioSpec fmt{};
      int frames = 0;
      e->playback->format(e->output, &fmt, &frames);
      SDL_Log("audio: open %s as=%u on=\"%s\" device %d ch %d Hz %d frames, took %dms, opens=%d", label.c_str(),
              e->device_id, e->device_name.c_str(), static_cast<int>(fmt.channels), fmt.freq, frames, took, e->opens);
    } else {
      e->misses += 1;
      // The miss just counted is included, so a first failure waits 0.5 seconds and the fifth
      // reaches the limit of 8. Failures are logged up to the fifth and then every twentieth, to
      // keep a machine without sound from filling the log.
      double wait = std::min(0.25 * std::pow(2.0, std::min(e->misses, 5)), 8.0);
      e->next_try_time = c + wait;
      if (e->misses <= 5 || e->misses % 20 == 0)
        SDL_Log("audio: open %s no (%s), try %d, next in %dms", label.c_str(), SDL_GetError(), e->misses, ms(wait));
    }
  }
}
