/*
 * Keeps named sounds loaded as SDL_mixer chunks and plays them on a pool of up to 64 channels. The
 * state hangs off the context: a map from name to chunk, the channel list, and a parallel list of
 * the chunk last started on each channel. Starting opens the audio device and has to come first,
 * since loading and playing give up while no mixer is open. Stopping frees the chunks and drops
 * the whole state.
 */
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "framework/core/paths.h"
#include "framework/lumek/framework.h"

namespace lumek {
namespace {

constexpr int kTrackCount = 64;

bool is_sound_file(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  // Lower-casing lets "CLICK.WAV" match; the unsigned char parameter keeps tolower defined for
  // bytes above 127.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".wav" || ext == ".ogg";
}

// Loads every sound directly in the folder under prefix + stem, in listing order.
void load_sounds_folder(FrameworkContext& ctx, const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec) || !is_sound_file(it->path())) continue;
    // "click.wav" under "base:" becomes "base:click". Since the extension is dropped, click.wav
    // and click.ogg share a name and the one listed later wins.
    lumek_load_ui_sound(ctx, prefix + it->path().stem().string(), it->path().string());
  }
}

}  // namespace

bool lumek_start_ui_sounds(FrameworkContext& ctx) {
  if (!ctx.ui_sounds) ctx.ui_sounds = std::make_unique<UiSounds>();
  UiSounds& s = *ctx.ui_sounds;
  // The flags only say which decoders are ready: 0 means no OGG, and WAV needs none.
  Mix_Init(MIX_INIT_OGG);
  if (s.mixer) return true;  // the open mixer and its pool are kept
  if (Mix_OpenAudioDevice(48000, AUDIO_F32SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE) != 0) return false;
  s.mixer = true;
  int made = Mix_AllocateChannels(kTrackCount);
  for (int k = static_cast<int>(s.tracks.size()); k < std::min(made, kTrackCount); ++k) {
    s.tracks.push_back(k);
    s.track_audio.push_back(nullptr);
  }
  return static_cast<int>(s.tracks.size()) == kTrackCount;
}

void lumek_stop_ui_sounds(FrameworkContext& ctx) {
  if (!ctx.ui_sounds) return;
  UiSounds& s = *ctx.ui_sounds;
  // Channels are halted before their chunks are freed, and the chunks go before the device closes.
  if (s.mixer)
    for (int track : s.tracks) Mix_HaltChannel(track);
  for (auto& [name, chunk] : s.sounds) Mix_FreeChunk(chunk);
  s.sounds.clear();
  if (s.mixer) {
    Mix_CloseAudio();
    Mix_Quit();
  }
  ctx.ui_sounds.reset();
}

bool lumek_load_ui_sound(FrameworkContext& ctx, const std::string& name, const std::string& path) {
  if (!ctx.ui_sounds || !ctx.ui_sounds->mixer) return false;
  // The new file is loaded before the old entry is touched, so a failed load keeps the sound
  // already under that name.
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (!chunk) return false;
  UiSounds& s = *ctx.ui_sounds;
  auto it = s.sounds.find(name);
  if (it != s.sounds.end()) {
    Mix_Chunk* old = it->second;
    for (Mix_Chunk*& set : s.track_audio)
      if (set == old) set = nullptr;
    Mix_FreeChunk(old);  // halts any track still playing it
    it->second = chunk;
  } else {
    s.sounds.emplace(name, chunk);
  }
  return true;
}

void lumek_load_builtin_ui_sounds(FrameworkContext& ctx) {
  if (!ctx.ui_sounds) return;
  load_sounds_folder(ctx, lumek_assets_path("sounds"), "base:");
}

void lumek_load_ui_sounds(FrameworkContext& ctx, const std::string& mods_root) {
  std::filesystem::path root = mods_root;
  // An empty argument falls back to the mod state's root, then to the data folder's mods path.
  if (root.empty()) {
    const ModsState* mods = mod_state(ctx);
    if (mods && !mods->root.empty())
      root = mods->root;
    else
      root = lumek_data_mods_path("");
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return;
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code dec;
    if (!it->is_directory(dec)) continue;
    load_sounds_folder(ctx, it->path() / "sounds", it->path().filename().string() + ":");
  }
}

// Settings are clamped to 0..1 and volume is capped at 128, which means full. With master 0.5,
// effects 0.5 and volume 64 the gain is 0.5 * 64 * 0.5 / 128 = 0.125.
float lumek_ui_sound_gain(float master, float effects, uint32_t volume) {
  master = std::clamp(master, 0.0f, 1.0f);
  effects = std::clamp(effects, 0.0f, 1.0f);
  float gain = master * static_cast<float>(std::min<uint32_t>(volume, 128)) * effects / 128.0f;
  return std::clamp(gain, 0.0f, 1.0f);
}

void lumek_play_ui_sound(FrameworkContext& ctx, const std::string& name, int32_t loops, uint32_t volume) {
  if (!ctx.ui_sounds || !ctx.ui_sounds->mixer) return;
  UiSounds& s = *ctx.ui_sounds;
  auto found = s.sounds.find(name);
  if (found == s.sounds.end() || s.tracks.empty()) return;
  // The list size stands for "no free channel"; if it survives the search, the first channel is
  // cut off and reused.
  size_t pick = s.tracks.size();
  for (size_t i = 0; i < s.tracks.size(); ++i)
    if (!Mix_Playing(s.tracks[i])) {
      pick = i;
      break;
    }
  if (pick == s.tracks.size()) {
    pick = 0;
    Mix_HaltChannel(s.tracks[0]);
  }
  int channel = s.tracks[pick];
  s.track_audio[pick] = found->second;
  float gain = lumek_ui_sound_gain(ctx.master_volume, ctx.sfx_volume, volume);
  // SDL2_mixer's channel volume has 129 steps, so the gain is rounded to one of them.
  Mix_Volume(channel, static_cast<int>(lroundf(gain * MIX_MAX_VOLUME)));
  // The count goes to SDL_mixer unchanged: 0 plays once, -1 repeats until halted.
  Mix_PlayChannel(channel, found->second, loops);
}

}  // namespace lumek
