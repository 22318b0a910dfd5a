/*
 * Converts one sound-effect bank into a WAV per cue plus a text table describing them. The bank is
 * checked and its entry count bounded first; then each cue is located, decoded and written on a
 * worker, which hands back a CueOutcome instead of printing. The calling thread takes the outcomes
 * in cue order, appends the forms, prints the complaints and keeps the counts, so none of these
 * need a lock. Damaged cues are counted and passed over, while a failed write ends the bank before
 * its table and manifest form exist.
 */
#include "tools/extract/audio/se_banks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/audio/audio_cook.h"
#include "tools/extract/audio/audio_jobs.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/extract_source.h"

namespace {

// The columns are bank, cue, name and whether the caller loops the sound. The name becomes part of
// the WAV's file name, so changing one renames the output. Cues without a row are still converted:
// bank 0 cue 2 becomes "02.wav".
constexpr SeCueName CUE_NAMES[] = {
    {0, 0, "battle_intro_first", false},
    {0, 1, "battle_intro_second", false},
    {0, 3, "menu_cursor_vertical", false},
    {0, 4, "menu_cursor_horizontal", false},
    {0, 5, "menu_accept", false},
    {0, 8, "menu_cancel", false},
    {0, 9, "page_switch", false},
    {0, 12, "message_box", false},
    {0, 13, "pause", false},
    {0, 14, "press_start", false},
    {0, 16, "text_tick", false},
    {0, 18, "text_tick_alt", false},
    {0, 19, "event_page_next", false},
    {0, 20, "event_text_done", false},
    {0, 21, "name_entry_backspace", false},
    {0, 23, "carousel_turn", false},
    {0, 24, "town_map_cursor", false},
    {0, 25, "shop_arrive", false},
    {0, 26, "shop_leave", false},
    {0, 27, "purchase", false},
    {0, 28, "hangar_wheel_turn", false},
    {0, 29, "garage_part_fit", false},
    {0, 41, "garage_strip", false},
    {0, 42, "hangar_message_close", false},
    {0, 43, "day_advance", false},
    {0, 44, "panel_slide_in", false},
    {0, 47, "ending_shot", false},
    {1, 0, "roller_run_start_ai", false},
    {1, 1, "roller_drive_loop_ai", true},
    {1, 2, "footstep_biped_ai", false},
    {1, 3, "footstep_multileg_ai", false},
    {1, 4, "hover_start_ai", false},
    {1, 5, "hover_loop_ai", true},
    {1, 6, "jump_ai", false},
    {1, 7, "dodge_ground_ai", false},
    {1, 8, "landing_biped", false},
    {1, 9, "landing_multileg", false},
    {1, 10, "landing_roller", false},
    {1, 12, "cockpit_hum", false},
    {1, 14, "heavy_cannon_hit", false},
    {1, 15, "missile_explosion", false},
    {1, 16, "explosion_large", false},
    {1, 17, "surface_splash", false},
    {1, 18, "beam_hit", false},
    {1, 19, "money_tick", false},
    {1, 20, "kurogane_ambience_a", false},
    {1, 21, "kurogane_ambience_b", false},
    {1, 23, "kurogane_ambience_c", false},
    {1, 24, "aokawa_room_overhead_loop", true},
    {1, 25, "aokawa_room_point_loop", true},
    {1, 26, "tideway_ambience_a", false},
    {1, 27, "tideway_ambience_b", false},
    {1, 28, "tideway_ambience_c", false},
    {1, 29, "tideway_ambience_loop", true},
    {1, 30, "prop_fire_loop", true},
    {1, 31, "red_lotus_fire_ai", false},
    {1, 32, "grenade_launch_ai", false},
    {1, 33, "back_cannon_fire_ai", false},
    {1, 35, "back_heavy_cannon_fire_ai", false},
    {1, 36, "gatling_fire_ai", false},
    {1, 37, "railgun_fire_ai", false},
    {1, 38, "melee_hit_ai", false},
    {1, 40, "pile_bunker_ai", false},
    {1, 42, "blade_swing_ai", false},
    {1, 43, "punch_swing_ai", false},
    {1, 45, "radio_bark", false},
    {1, 46, "bullet_hit", false},
    {1, 47, "supply_craft_engine_loop", true},
    {2, 0, "gun_fire_ai", false},
    {2, 1, "laser_beam_ai", false},
    {2, 2, "missile_launch_ai", false},
    {3, 0, "roller_run_start", false},
    {3, 1, "roller_drive_loop", true},
    {3, 2, "footstep_biped", false},
    {3, 3, "footstep_multileg", false},
    {3, 4, "hover_start", false},
    {3, 5, "hover_loop", true},
    {3, 6, "jump", false},
    {3, 7, "dodge_ground", false},
    {3, 8, "landing_biped_player", false},
    {3, 9, "landing_multileg_player", false},
    {3, 10, "landing_roller_player", false},
    {3, 11, "lock_complete", false},
    {3, 12, "camo_on", false},
    {3, 13, "camo_break", false},
    {3, 14, "turn_start", false},
    {3, 15, "turn_stop", false},
    {3, 16, "camo_off", false},
    {3, 17, "landing_surface_a", false},
    {3, 18, "landing_surface_b", false},
    {3, 19, "dodge_air", false},
    {3, 20, "dive", false},
    {3, 21, "weapon_open", false},
    {3, 22, "fall_start", false},
    {3, 23, "red_lotus_fire", false},
    {3, 24, "grenade_launch", false},
    {3, 25, "back_cannon_fire", false},
    {3, 27, "back_heavy_cannon_fire", false},
    {3, 28, "gatling_fire", false},
    {3, 29, "railgun_fire", false},
    {3, 30, "melee_hit", false},
    {3, 31, "drill_spin", false},
    {3, 33, "pile_bunker", false},
    {3, 35, "blade_swing", false},
    {3, 36, "punch_swing", false},
    {3, 37, "weapon_broken_alarm", false},
    {3, 38, "item_pickup", false},
    {3, 39, "low_armour_alarm", false},
    {3, 42, "lock_warning", false},
    {3, 44, "gun_fire", false},
    {3, 45, "shell_casing_a", false},
    {3, 46, "shell_casing_b", false},
    {3, 47, "laser_beam", false},
    {3, 48, "missile_launch", false},
    {3, 49, "gate_motor", false},
    {3, 50, "gate_open", false},
};

// IMA ADPCM step sizes, indexed 0 to 88; the decoder clamps its index to this range before each
// lookup.
constexpr int32_t STEPS[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                               25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                               88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                               307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                               1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                               3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                               12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Index change by a nibble's low three bits: small differences shrink the step by one place, large
// ones grow it by up to 8.
constexpr int32_t INDEX_STEP[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The totals are printed as int, so they stop at the largest int32_t.
constexpr uint32_t COUNT_CAP = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

void add_capped(uint32_t& counter, uint64_t n) {
  // The sum is made in 64 bits, so it can't wrap before the cap applies: 5 plus 4294967295 ends as
  // 2147483647.
  counter = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{counter} + n, COUNT_CAP));
}

// What one cue came to, taken in cue order on the walking thread.
struct CueOutcome {
  // UNREAD is the default, so the early returns in convert_cue need to set only the text.
  enum Kind { WRITTEN, UNREAD, WRITE_FAILED } kind = UNREAD;
  std::string text;  // the form, the unread line, or the path that failed
};

// A read-only view shared by all the jobs. `bytes` is borrowed from write_se_banks and must
// outlive them; `count` is the header's claim and may exceed the entries really present.
struct Bank {
  const uint8_t* bytes;
  uint64_t size;
  uint32_t count;
  std::string name;
  int32_t index;
  std::string root;
};

// A 12-byte header comes before 16-byte entries, so entry 3 starts at 60.
uint64_t entry_at(uint64_t k) { return 12 + 16 * k; }
bool entry_inside(const Bank& b, uint64_t k) { return entry_at(k) + 16 <= b.size; }

// Runs on a worker, so it must only read the bank; its one side effect is the WAV, whose name
// starts with the cue number and so is not shared with another job. The caller must pass a cue
// whose whole entry lies in the bank.
CueOutcome convert_cue(const Bank& b, uint32_t k) {
  CueOutcome out;
  const uint64_t e = entry_at(k);
  const uint64_t start = cook_audio_u32(b.bytes, b.size, e + 12);
  uint64_t end = b.size;
  // The entries give no length, so a cue runs to the next one's start: starts of 1000 and 5000
  // give 4000 bytes. The last cue, or one whose successor doesn't start later, runs to the end of
  // the bank.
  if (uint64_t{k} + 1 < b.count && entry_inside(b, uint64_t{k} + 1)) {
    const uint64_t next = cook_audio_u32(b.bytes, b.size, entry_at(uint64_t{k} + 1) + 12);
    if (next > start) end = next;
  }
  end = std::min(end, b.size);  // a span is read only where the bank has bytes
  // A start past the bank gives 0 here instead of a wrapped difference, and the length test below
  // then stops before memcmp touches those bytes.
  const uint64_t span = end > start ? end - start : 0;
  char line[256];
  if (span < 12 || std::memcmp(b.bytes + start, "RIFF", 4) != 0) {
    std::snprintf(line, sizeof line, "audio: %s cue %u has no RIFF", b.name.c_str(), k);
    out.text = line;
    return out;
  }
  const uint8_t* s = b.bytes + start;
  const std::vector<RiffChunk> chunks = cook_audio_riff_chunks(s, span);
  const auto fmt = cook_audio_find_chunk(chunks, "fmt ");
  const auto data = cook_audio_find_chunk(chunks, "data");
  const auto fact = cook_audio_find_chunk(chunks, "fact");
  // The chunk walk lists chunks whose data overruns the span, so this check is what keeps the
  // decoder inside the cue. The sum is 64-bit and can't wrap.
  if (!fmt || !data || data->offset + data->size > span) {
    std::snprintf(line, sizeof line, "audio: %s cue %u has no fmt or data", b.name.c_str(), k);
    out.text = line;
    return out;
  }
  // Chunk offsets count from the cue's own RIFF, hence the added start. A field past the end of
  // the bank reads as 0, and a 0 in any of these four fails the format test.
  const uint64_t f = start + fmt->offset;
  const uint32_t tag = cook_audio_u16(b.bytes, b.size, f);
  const uint32_t channels = cook_audio_u16(b.bytes, b.size, f + 2);
  const uint32_t rate = cook_audio_u32(b.bytes, b.size, f + 4);
  const uint32_t align = cook_audio_u16(b.bytes, b.size, f + 12);
  // A rate of 0 would leave the cue's seconds and its playback undefined.
  if (tag != 0x69 || (channels != 1 && channels != 2) || align != 36 * channels || rate == 0) {
    std::snprintf(line, sizeof line, "audio: %s cue %u: format 0x%x, %d channels, not Xbox IMA", b.name.c_str(), k, tag,
                  static_cast<int>(channels));
    out.text = line;
    return out;
  }
  // Each whole block holds 64 frames: 7200 stereo bytes at 72 a block are 100 blocks, or 6400
  // frames. Bytes of a partial last block are dropped.
  uint64_t frames = uint64_t{data->size / align} * 64;
  uint32_t fact_value = 0;
  if (fact) {
    fact_value = cook_audio_u32(b.bytes, b.size, start + fact->offset);
    // The fact chunk can only shorten the sound: 6390 trims the 6400 above, while 7000 changes
    // nothing.
    frames = std::min<uint64_t>(frames, fact_value);
  }
  const std::vector<int16_t> samples =
      cook_audio_decode_xbox_ima(s + data->offset, data->size, static_cast<int32_t>(channels), frames);
  const SeCueName* row = cook_audio_cue_name(b.index, k);
  char file[160];
  // Bank 0 cue 5 becomes "05_menu_accept.wav"; the two digits keep a folder listing in cue order
  // up to 99.
  std::snprintf(file, sizeof file, "%02u%s%s.wav", k, row ? "_" : "", row ? row->name : "");
  const std::string rel = "audio/se/" + b.name + "/" + file;
  // The bank's folder must exist by now; write_se_banks makes it before any job starts. Only `rel`
  // goes into the table, so the output root stays out of it.
  if (!write_wav(b.root + "/" + rel, static_cast<int32_t>(rate), static_cast<int32_t>(channels), samples)) {
    out.kind = CueOutcome::WRITE_FAILED;
    out.text = rel;
    return out;
  }
  const uint32_t riff_size = cook_audio_u32(b.bytes, b.size, start + 4);
  // Records how the header counts its size. For a span of 5000, a field of 5000 is "span", 4992 is
  // "standard" since RIFF leaves out the first 8 bytes, and anything else is "other".
  const char* riff_word = riff_size == span ? "span" : uint64_t{riff_size} + 8 == span ? "standard" : "other";
  std::string t = "\n  (cue (index " + std::to_string(k) + ")";
  if (row) t += " (name " + lsexp::sexp_quote_string(row->name) + ")";
  t += " (file " + lsexp::sexp_quote_string(rel) + ") (rate " + std::to_string(rate) + ") (channels " +
       std::to_string(channels) + ") (frames " + std::to_string(frames) + ") (seconds " +
       cook_audio_seconds_text(frames, rate) + ")\n    ";
  // These two entry bytes are read without a bounds check, which relies on only whole entries
  // being visited.
  t += "(is3d " + std::to_string(b.bytes[e]) + ") (voices " + std::to_string(b.bytes[e + 2]) +
       ") (format xbox-ima-adpcm) (disc-bytes " + std::to_string(data->size) + ") (riff-size " + riff_word + ")";
  if (fact) t += " (fact " + std::to_string(fact_value) + ")";
  if (row && row->looped_by_caller) t += " (looped-by-caller)";
  t += " " + cook_audio_levels_text(cook_audio_measure_levels(samples)) + ")";
  out.kind = CueOutcome::WRITTEN;
  out.text = std::move(t);
  return out;
}

}  // namespace

// The pointer leads into the static table, so it stays valid and is not to be freed; null means
// the cue has no name.
const SeCueName* cook_audio_cue_name(int32_t bank, uint32_t cue) {
  for (const SeCueName& r : CUE_NAMES)
    if (r.bank == bank && static_cast<uint32_t>(r.cue) == cue) return &r;
  return nullptr;
}

// Decodes block by block. Every block restarts each channel from its own header, so no state
// passes between blocks and an error in one can't spread to the next. A channel count other than 1
// or 2 gives an empty result.
std::vector<int16_t> cook_audio_decode_xbox_ima(const uint8_t* data, uint64_t size, int32_t channels,
                                                uint64_t frame_limit) {
  std::vector<int16_t> out;
  if (channels < 1 || channels > 2) return out;
  const uint64_t c_count = static_cast<uint64_t>(channels);
  const uint64_t block = 36 * c_count;
  // The limit is rounded up to whole blocks: 100 frames need 2 blocks, which decode to 128 and are
  // trimmed at the end. The data's size still caps the number of blocks.
  const uint64_t blocks = std::min(size / block, (frame_limit + 63) / 64);
  out.resize(blocks * 64 * c_count);
  int16_t* o = out.data();
  for (uint64_t bl = 0; bl < blocks; ++bl) {
    const uint8_t* p = data + bl * block;
    int16_t* frame0 = o + bl * 64 * c_count;
    for (uint64_t c = 0; c < c_count; ++c) {
      // Each channel has a 4-byte header: the starting sample as signed little-endian 16 bits,
      // then the step index. The index comes from the data, so it is capped at 88 before it
      // reaches STEPS.
      int32_t pred = static_cast<int16_t>(p[4 * c] | (p[4 * c + 1] << 8));
      int32_t index = std::min<int32_t>(p[4 * c + 2], 88);
      int16_t* w = frame0 + c;
      // The header's sample is itself frame 0, which is why 63 nibbles complete the 64 frames and
      // the last nibble of the block goes unused.
      w[0] = static_cast<int16_t>(pred);
      for (uint32_t n = 0; n < 63; ++n) {
        // After the headers the channels take turns in 4-byte words of 8 nibbles, low nibble
        // first. For stereo, channel 1, n = 10: 4 * (2 + 1 + 2) + 1 = byte 21, low half.
        const uint8_t byte = p[4 * (c_count + c + c_count * (n / 8)) + (n % 8) / 2];
        const int32_t v = (n & 1) ? byte >> 4 : byte & 0x0F;
        // Works with the step from before the index update below. At index 0 the step is 7, so
        // nibble 5 gives (11 * 7) >> 3 = 9; nibble 13 has the sign bit set and gives -9. Either
        // moves the index to 4, where the step is 11.
        const int32_t diff = (((v & 7) * 2 + 1) * STEPS[index]) >> 3;
        pred = (v & 8) ? pred - diff : pred + diff;
        // Clamping the running value, not just the stored sample, matters because the next
        // difference builds on it.
        pred = std::clamp(pred, -32768, 32767);
        index = std::clamp(index + INDEX_STEP[v & 7], 0, 88);
        w[(n + 1) * c_count] = static_cast<int16_t>(pred);
      }
    }
  }
  if (out.size() > frame_limit * c_count) out.resize(frame_limit * c_count);
  return out;
}

// False means only that a file couldn't be written. An asset that isn't a bank adds one to the
// unread count and returns true, so the remaining banks still get their turn.
bool write_se_banks(const ExtractSource& source, ExtractOutput& output, int32_t asset, int32_t bank,
                    FamilyManifest& manifest, SeCueCounts& counts, int32_t workers) {
  const std::vector<uint8_t> bytes = import_read_asset(source, asset);
  const std::string name =
      static_cast<size_t>(asset) < source.assets.size() ? import_path_stem(source.assets[size_t(asset)].disc_path) : "";
  // b points into `bytes`, which lives until this function returns; the ordered run waits for its
  // jobs before that.
  Bank b{bytes.data(), bytes.size(), 0, name, bank, output.root};
  // The size test comes first, so an empty or short asset is never compared, and the subtraction
  // of 12 further down can't wrap.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "SE BIN  ", 8) != 0) {
    std::fprintf(stderr, "audio: asset %d is not an SE bank\n", static_cast<int>(asset));
    add_capped(counts.unread, 1);
    return true;
  }
  // Bytes came back, so the asset number is a row of the table.
  b.count = cook_audio_u32(b.bytes, b.size, 8);
  std::error_code ec;
  std::filesystem::create_directories(output.root + "/audio/se/" + b.name, ec);
  const std::string src = import_asset_source(source, asset);
  std::string text = ";; " + b.name + ".bin, SE bank " + std::to_string(bank) +
                     ": written by kg_extract (tools/extract/audio), see docs/audio-assets.md\n" + "(se-bank (name " +
                     lsexp::sexp_quote_string(b.name) + ") (bank " + std::to_string(bank) + ") (asset " +
                     std::to_string(asset) + ") (source " + lsexp::sexp_quote_string(src) + ") (volume 1) (cues " +
                     std::to_string(b.count) + ")";
  // Only cues whose entry lies inside the bank are visited; a count past
  // them is a damaged header, and the rest are unread without a line each.
  const uint64_t inside = (b.size - 12) / 16;
  const uint64_t visited = std::min<uint64_t>(b.count, inside);
  // The first lambda runs on workers and sees only b; the second runs on this thread, the only one
  // to touch `text` and `counts`.
  bool ok = audio_run_ordered(
      workers, visited, [&b](uint64_t k) { return convert_cue(b, static_cast<uint32_t>(k)); },
      [&](uint64_t, CueOutcome& o) {
        switch (o.kind) {
          case CueOutcome::UNREAD:
            std::fprintf(stderr, "%s\n", o.text.c_str());
            add_capped(counts.unread, 1);
            return true;
          case CueOutcome::WRITE_FAILED:
            std::fprintf(stderr, "audio: can't write %s\n", o.text.c_str());
            return false;
          case CueOutcome::WRITTEN:
            add_capped(counts.decoded, 1);
            text += o.text;
            return true;
        }
        return true;
      });
  if (!ok) return false;
  // With 50 cues claimed and room for 40 entries, the 10 never visited are added here.
  add_capped(counts.unread, b.count - visited);
  text += ")\n";
  const std::string table = "audio/se/" + b.name + ".sexp";
  if (!cook_audio_write_file(output.root + "/" + table, text)) return false;
  // The form is added only after the table is written, so the manifest doesn't name a table that
  // failed.
  manifest.forms.push_back("(se-bank (asset " + std::to_string(asset) + ") (source " + lsexp::sexp_quote_string(src) +
                           ") (bank " + std::to_string(bank) + ") (table " + lsexp::sexp_quote_string(table) +
                           ") (dir " + lsexp::sexp_quote_string("audio/se/" + b.name) + "))");
  return true;
}
