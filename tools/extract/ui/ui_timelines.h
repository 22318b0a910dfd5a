// The two sprite-player timelines of the console executable (the level
// meters), each written as ui/timelines/<name>.sexp: the header's counts,
// the seven parts with their render registry sprite ids, and every frame's
// commands (place, play, stop, event, background, or a raw command).
//
// Console records (little-endian, read through XbeImage):
//   header (24 bytes)  +0 s32 define count, +4 s16 f_04, +6 and +8 s16
//                      stage, +0xA u16 fps, +0xC s32 frame count, +0x14
//                      frame table address
//   part (12 bytes)    +0 sprite rectangle address, +4 s32 render handle,
//                      +8 s32 depth; 7 of them
//   frame (8 bytes)    +0 s16 command count, +4 command list address
//   command (8 bytes)  +0 s32 kind, +4 data address
//   place (68 bytes)   +0 character, +4 depth, +8 u8 move, +12 4 f32
//                      matrix, +28 x, +32 y, +36 4 f32 colour, +52 4 f32
//                      colour add
// Values are written as stored; only sprite addresses become sprite ids.
// Setup worker thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class XbeImage;
struct ExtractSource;
struct ExtractOutput;
struct FamilyManifest;

inline constexpr uint32_t UI_RENDER_REGISTRY = 0x276598;
inline constexpr int32_t UI_RENDER_REGISTRY_ROWS = 3763;
inline constexpr uint32_t UI_RENDER_REGISTRY_ROW = 8;
inline constexpr int32_t UI_TIMELINE_PARTS = 7;

struct UiTimelineDef {
  const char* name;
  uint32_t header;
  uint32_t parts;
};
inline constexpr UiTimelineDef UI_TIMELINES[] = {
    {"level_meter_a", 0x404350, 0x400048},
    {"level_meter_b", 0x408670, 0x404368},
};

// Rectangle address -> render registry id; a later id wins an address.
std::map<uint32_t, int32_t> ui_registry_rect_ids(const XbeImage& xbe);
// " a b c d": four floats at address, each "%.9g" after a blank.
std::string cook_ui_float4_text(const XbeImage& xbe, uint32_t address);
// The whole text of one timeline file.
std::string write_ui_timeline(const XbeImage& xbe, const std::string& name, uint32_t header, uint32_t parts,
                              const std::map<uint32_t, int32_t>& rect_ids);
// Writes both files ("ui: can't write ui/timelines/NAME.sexp" and false at
// the first that fails), one manifest form each, then "ui: 2 sprite player
// timelines".
bool cook_ui_timelines(const ExtractSource& source, const ExtractOutput& output, FamilyManifest& manifest);
