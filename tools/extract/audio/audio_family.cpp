/*
 * Drives the audio extraction in a fixed order: effect banks, the DSP note, the reverb and volume
 * tables, then music and movies. Banks and the DSP note are filtered by the wanted assets, and a
 * run limited to chosen assets ends after them. The reverb and volume texts are built in memory
 * from the executable image, written as whole files, and only then named in the manifest. The
 * first step that reports failure ends the run, leaving the files and forms already made.
 */
#include "tools/extract/audio/audio_family.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/audio/audio_cook.h"
#include "tools/extract/audio/se_banks.h"
#include "tools/extract/audio_streams/movie_import.h"
#include "tools/extract/audio_streams/music_import.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/extract_source.h"

namespace {

struct BankAsset {
  int32_t asset;
  int32_t bank;
};
// The order here is the order of conversion, and so of the manifest forms; it follows the bank
// number, not the asset number.
constexpr BankAsset BANK_ASSETS[] = {{1923, 0}, {1920, 1}, {1921, 2}, {1922, 3}};

// Ties the enter address found in the executable's stage table to the names written out for it.
struct StageAmbience {
  uint32_t address;
  const char* enter;
  const char* preset;
};
constexpr uint32_t AOKAWA_AMBIENCE = 0x73B8E;
// Each preset name must be one that reverb_text also writes as a reverb-preset form, or a stage
// would refer to a preset the file doesn't define.
constexpr StageAmbience STAGE_AMBIENCES[] = {
    {0x736BF, "city_ambience_enter", "city"},
    {AOKAWA_AMBIENCE, "aokawa_ambience_enter", "city"},
    {0x74020, "tide_ambience_enter", "tideway"},
    {0x742A8, "stage_ambience_enter_67", "city"},
};

// The values stand in the field order of ExtractReverbPreset, so reordering that struct would
// silently shift them.
constexpr ExtractReverbPreset TIDEWAY = {-1000, -2500, 0.0f, 1.49f, 0.21f,  -2780,
                                         0.3f,  -2014, 0.1f, 27.0f, 100.0f, 5000.0f};
// -10000 millibels is -100 dB, set for room, reflections and reverb alike, which leaves no audible
// effect.
constexpr ExtractReverbPreset OFF = {-10000, -10000, 0.0f, 1.0f, 1.0f, -10000, 0.0f, -10000, 0.0f, 0.0f, 0.0f, 5000.0f};

std::string g9(float v) {
  char buf[48];
  // Nine significant digits are enough to read any float back exactly; 0.21f comes out as
  // 0.209999993.
  std::snprintf(buf, sizeof buf, "%.9g", double(v));
  return buf;
}

// The reverb file's text; false after the line for an unknown ambience.
bool reverb_text(const XbeImage& xbe, std::string& text) {
  text = ";; I3DL2 listener reverb per stage: written by kg_extract (tools/extract/audio), see docs/audio-assets.md\n";
  text += cook_audio_reverb_preset_text(
      "city",
      "reverb_city 0x22E8A0 (city_ambience_enter 0x736BF and stage_ambience_enter_67 0x742A8 build the same values in "
      "code)",
      cook_audio_read_reverb_preset(xbe, 0x22E8A0));
  text += cook_audio_reverb_preset_text("room", "reverb_room 0x22E8D0", cook_audio_read_reverb_preset(xbe, 0x22E8D0));
  text +=
      cook_audio_reverb_preset_text("room-2", "reverb_room_2 0x22E900", cook_audio_read_reverb_preset(xbe, 0x22E900));
  text += cook_audio_reverb_preset_text("tideway", "built in code, tide_ambience_enter 0x74020", TIDEWAY);
  text += cook_audio_reverb_preset_text("off", "built in code by every stage exit (city_ambience_exit 0x73AD0)", OFF);
  // The stage table holds one 4-byte address per selector: selector 3 is read at 0x22E840 + 12 =
  // 0x22E84C.
  for (int32_t s = 0; s < STAGE_SELECTORS; ++s) {
    const uint32_t enter = xbe.read_u32(STAGE_AMBIENCE_ADDRESS + 4 * uint32_t(s));
    const StageAmbience* row = nullptr;
    for (const StageAmbience& a : STAGE_AMBIENCES)
      if (a.address == enter) row = &a;
    // An unknown address fails the whole text instead of leaving a selector out. The caller writes
    // the file only after true, so the half-built text never reaches the disk.
    if (row == nullptr) {
      std::fprintf(stderr, "audio: stage selector %d enters at 0x%x, not a known ambience\n", static_cast<int>(s),
                   enter);
      return false;
    }
    text += "(stage-reverb (selector " + std::to_string(s) + ") (enter " + row->enter + ") (preset " + row->preset +
            ") (exit off)";
    // The stage-reverb form is still open here, so the area overrides land inside it; the
    // parenthesis added below closes it for both cases.
    if (row->address == AOKAWA_AMBIENCE)
      text += "\n  (area 0 room) (area 3 room) (area 2 room-2) (area 4 room-2) (area 1 city)";
    text += ")\n";
  }
  return true;
}

std::string volume_text(const XbeImage& xbe) {
  std::string text =
      ";; volume levels 0..255 to millibels: the short[256] at 0x410318 (volume_millibels 0xDD2D0), written by "
      "kg_extract (tools/extract/audio), see docs/audio-assets.md\n(volume-millibels";
  for (uint32_t i = 0; i < 256; ++i) {
    if (i % 16 == 0) text += "\n ";
    // The image is read as unsigned 16-bit words, and the cast restores the sign: 0xD8F0 is
    // written as -10000, not 55536.
    text += " " + std::to_string(static_cast<int16_t>(xbe.read_u16(VOLUME_TABLE_ADDRESS + 2 * i)));
  }
  return text + ")\n";
}

}  // namespace

ExtractReverbPreset cook_audio_read_reverb_preset(const XbeImage& xbe, uint32_t a) {
  ExtractReverbPreset p;
  p.room = xbe.read_s32(a);
  p.room_hf = xbe.read_s32(a + 4);
  p.room_rolloff = xbe.read_f32(a + 8);
  p.decay_time = xbe.read_f32(a + 12);
  p.decay_hf_ratio = xbe.read_f32(a + 16);
  p.reflections = xbe.read_s32(a + 20);
  p.reflections_delay = xbe.read_f32(a + 24);
  p.reverb = xbe.read_s32(a + 28);
  p.reverb_delay = xbe.read_f32(a + 32);
  p.diffusion = xbe.read_f32(a + 36);
  p.density = xbe.read_f32(a + 40);
  p.hf_reference = xbe.read_f32(a + 44);
  return p;
}

// The name goes in bare and must therefore be a single symbol, while the note is quoted because it
// may hold spaces and parentheses.
std::string cook_audio_reverb_preset_text(const std::string& name, const std::string& note,
                                          const ExtractReverbPreset& p) {
  return "(reverb-preset (name " + name + ") (source " + lsexp::sexp_quote_string(note) + ")\n" + "  (room " +
         std::to_string(p.room) + ") (room-hf " + std::to_string(p.room_hf) + ") (room-rolloff " + g9(p.room_rolloff) +
         ") (decay-time " + g9(p.decay_time) + ") (decay-hf-ratio " + g9(p.decay_hf_ratio) + ")\n" + "  (reflections " +
         std::to_string(p.reflections) + ") (reflections-delay " + g9(p.reflections_delay) + ") (reverb " +
         std::to_string(p.reverb) + ") (reverb-delay " + g9(p.reverb_delay) + ")\n" + "  (diffusion " +
         g9(p.diffusion) + ") (density " + g9(p.density) + ") (hf-reference " + g9(p.hf_reference) + "))\n";
}

bool write_audio_family_on(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest,
                           int32_t workers) {
  workers = std::max(workers, int32_t{1});
  std::error_code ec;
  // This overload reports through ec instead of throwing; if the folder couldn't be made, the
  // later writes into it fail and return false.
  std::filesystem::create_directories(output.root + "/audio/se", ec);
  SeCueCounts counts;
  ExtractProgress* progress = output.progress;
  for (const BankAsset& b : BANK_ASSETS) {
    if (progress) {
      progress->asked.fetch_add(1);
      // Skipping with continue, not break, lets `asked` still rise by one for each remaining bank
      // after a stop.
      if (progress->stop.load()) continue;
    }
    if (!extract_wants_asset(output, b.asset)) continue;
    // Cues that can't be read are only counted and leave this true; a false means a file couldn't
    // be written.
    if (!write_se_banks(source, output, b.asset, b.bank, manifest, counts, workers)) return false;
  }
  std::printf("audio: %d SE cues decoded, %d unread\n", static_cast<int>(counts.decoded),
              static_cast<int>(counts.unread));
  bool dsp = true;
  if (progress) {
    progress->asked.fetch_add(1);
    if (progress->stop.load()) dsp = false;
  }
  // The 1924 inside the form's text is AUDIO_DSP_ASSET spelled out, so the two have to change
  // together.
  if (dsp && extract_wants_asset(output, AUDIO_DSP_ASSET))
    manifest.forms.push_back("(dsp-image (asset 1924) (source " +
                             lsexp::sexp_quote_string(import_asset_source(source, AUDIO_DSP_ASSET)) +
                             ") (not-converted \"Xbox APU DSP microcode: I3DL2 reverb and crosstalk\") (replaced-by "
                             "\"audio/reverb.sexp\"))");
  // The tables below belong to the executable and have no asset number to select them by.
  if (!output.only_assets.empty()) return true;
  std::string reverb;
  // The left side runs first and fills `reverb`, so the order of the two calls matters.
  if (!reverb_text(source.xbe, reverb) || !cook_audio_write_file(output.root + "/audio/reverb.sexp", reverb))
    return false;
  char form[96];
  std::snprintf(form, sizeof form, "(reverb (table 0x%x) (file \"audio/reverb.sexp\"))", REVERB_TABLE_ADDRESS);
  manifest.forms.push_back(form);
  if (!cook_audio_write_file(output.root + "/audio/volume.sexp", volume_text(source.xbe))) return false;
  std::snprintf(form, sizeof form, "(volume (table 0x%x) (file \"audio/volume.sexp\"))", VOLUME_TABLE_ADDRESS);
  manifest.forms.push_back(form);
  if (!import_music(source, output, manifest, workers)) return false;
  return import_movies(source, output, manifest, workers);
}

bool write_audio_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  return write_audio_family_on(source, output, manifest, cook_worker_count(0));
}
