/*
 * Turns sprite player timelines from the executable into text files, one for each row of
 * UI_TIMELINES. cook_ui_timelines first inverts the render registry into a map from rectangle
 * address to id, then has write_ui_timeline build each file in memory from the header, the part
 * table and the frames. Each frame leads to a list of commands, and each command to a data record
 * that command_text prints by kind. A manifest form is added once its file is written.
 */
#include "tools/extract/ui/ui_timelines.h"

#include <cstdio>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/extract_source.h"

namespace {

constexpr uint32_t HEADER_DEFINE_COUNT = 0x00, HEADER_F_04 = 0x04, HEADER_STAGE_A = 0x06, HEADER_STAGE_B = 0x08,
                   HEADER_FPS = 0x0A, HEADER_FRAME_COUNT = 0x0C, HEADER_FRAMES = 0x14;
constexpr uint32_t PART_SIZE = 12, FRAME_SIZE = 8, COMMAND_SIZE = 8;
constexpr int32_t COMMAND_PLACE = 1, COMMAND_CONTROL = 4, COMMAND_BACKGROUND = 7;
constexpr int32_t CONTROL_PLAY = 6, CONTROL_STOP = 7;

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

// Reads the halfword unsigned and casts it, so a stored 0xFFFF prints as -1.
std::string s16(const XbeImage& x, uint32_t a) { return std::to_string(static_cast<int16_t>(x.read_u16(a))); }
std::string s32(const XbeImage& x, uint32_t a) { return std::to_string(x.read_s32(a)); }

std::string place_text(const XbeImage& x, uint32_t d) {
  return "(place (character " + s32(x, d) + ") (depth " + s32(x, d + 4) + ") (move " +
         std::to_string(x.read_u8(d + 8)) + ") (matrix" + cook_ui_float4_text(x, d + 12) + ") (x " + s32(x, d + 28) +
         ") (y " + s32(x, d + 32) + ") (color" + cook_ui_float4_text(x, d + 36) + ") (color-add" +
         cook_ui_float4_text(x, d + 52) + "))";
}

// The kind decides how the data address is read: as a place record, as one control value (6 is
// play, 7 is stop, and 3, say, gives "(event 3)"), or as four colour bytes. For other kinds the
// address itself is written and nothing is read from it.
std::string command_text(const XbeImage& x, int32_t kind, uint32_t data) {
  if (kind == COMMAND_PLACE) return place_text(x, data);
  if (kind == COMMAND_CONTROL) {
    const int32_t v = x.read_s32(data);
    if (v == CONTROL_PLAY) return "(play)";
    if (v == CONTROL_STOP) return "(stop)";
    return "(event " + std::to_string(v) + ")";
  }
  if (kind == COMMAND_BACKGROUND) {
    // Joins the bytes with the first one highest, the reverse of read_u32: 11 22 33 44 gives
    // 0x11223344. The casts come before the shifts so that a first byte of 0x80 or more doesn't
    // shift into the sign of an int.
    const uint32_t v = uint32_t{x.read_u8(data)} << 24 | uint32_t{x.read_u8(data + 1)} << 16 |
                       uint32_t{x.read_u8(data + 2)} << 8 | x.read_u8(data + 3);
    return "(background " + hex(v) + ")";
  }
  return "(command " + std::to_string(kind) + " " + hex(data) + ")";
}

}  // namespace

// Reads the first word of every registry row; row 2, for example, lies at 0x276598 + 16 =
// 0x2765A8. Plain assignment is what lets a later row replace an earlier one: if rows 5 and 9 hold
// the same address, the map gives 9.
std::map<uint32_t, int32_t> ui_registry_rect_ids(const XbeImage& xbe) {
  std::map<uint32_t, int32_t> ids;
  for (int32_t id = 0; id < UI_RENDER_REGISTRY_ROWS; ++id)
    ids[xbe.read_u32(UI_RENDER_REGISTRY + UI_RENDER_REGISTRY_ROW * static_cast<uint32_t>(id))] = id;
  return ids;
}

std::string cook_ui_float4_text(const XbeImage& xbe, uint32_t address) {
  std::string t;
  for (uint32_t k = 0; k < 4; ++k) {
    char b[32];
    // Nine significant digits are enough to read back the same 32-bit float.
    std::snprintf(b, sizeof b, " %.9g", static_cast<double>(xbe.read_f32(address + 4 * k)));
    t += b;
  }
  return t;
}

std::string write_ui_timeline(const XbeImage& x, const std::string& name, uint32_t header, uint32_t parts,
                              const std::map<uint32_t, int32_t>& rect_ids) {
  std::string t = ";; " + name +
                  ": a sprite player timeline (kg_extract ui family, docs/ui-assets.md). Frames play 60 / fps "
                  "ticks apart;\n"
                  ";; a place command puts a part at its depth with a 2x2 matrix (scale and rotation), a position "
                  "in 640x480 pixels and a colour multiplier;\n"
                  ";; move 1 keeps the slot's part and 0 replaces it; frame 0's command count less one is the slot "
                  "count.\n";
  const int32_t frame_count = x.read_s32(header + HEADER_FRAME_COUNT);
  t += "(timeline " + name + " (va " + hex(header) + ")\n  (stage " + s16(x, header + HEADER_STAGE_A) + " " +
       s16(x, header + HEADER_STAGE_B) + ") (fps " + std::to_string(x.read_u16(header + HEADER_FPS)) +
       ") (frame-count " + std::to_string(frame_count) + ") (define-count " + s32(x, header + HEADER_DEFINE_COUNT) +
       ") (f_04 " + s16(x, header + HEADER_F_04) + ")\n";
  t += "  (parts";
  for (int32_t j = 0; j < UI_TIMELINE_PARTS; ++j) {
    const uint32_t p = parts + PART_SIZE * static_cast<uint32_t>(j);
    auto it = rect_ids.find(x.read_u32(p));
    // An address that the registry lacks is written as sprite -1 and the part is kept, so part
    // numbers still match the rows of the table.
    t += "\n   (part " + std::to_string(j) + " (sprite " + std::to_string(it == rect_ids.end() ? -1 : it->second) +
         ") (render-handle " + s32(x, p + 4) + ") (depth " + s32(x, p + 8) + "))";
  }
  t += ")";
  const uint32_t frames = x.read_u32(header + HEADER_FRAMES);
  // The count is signed, so zero or a negative value writes no frames.
  for (int32_t i = 0; i < frame_count; ++i) {
    const uint32_t f = frames + FRAME_SIZE * static_cast<uint32_t>(i);
    t += "\n  (frame " + std::to_string(i);
    // Signed as well: a frame with a count of zero or less is written as an empty form, which
    // keeps the numbers of the frames after it.
    const int32_t commands = static_cast<int16_t>(x.read_u16(f));
    const uint32_t list = x.read_u32(f + 4);
    for (int32_t c = 0; c < commands; ++c) {
      const uint32_t cmd = list + COMMAND_SIZE * static_cast<uint32_t>(c);
      t += "\n   " + command_text(x, x.read_s32(cmd), x.read_u32(cmd + 4));
    }
    t += ")";
  }
  return t + ")\n";
}

// Builds the rectangle map once for all timelines. When a write fails, files and manifest forms
// from earlier rows stay in place.
bool cook_ui_timelines(const ExtractSource& source, const ExtractOutput& output, FamilyManifest& manifest) {
  const std::map<uint32_t, int32_t> rect_ids = ui_registry_rect_ids(source.xbe);
  for (const UiTimelineDef& d : UI_TIMELINES) {
    const std::string path = std::string("ui/timelines/") + d.name + ".sexp";
    if (!extract_write_text_file(output.root, path,
                                 write_ui_timeline(source.xbe, d.name, d.header, d.parts, rect_ids))) {
      std::fprintf(stderr, "ui: can't write %s\n", path.c_str());
      return false;
    }
    manifest.forms.push_back(std::string("(ui-timeline (name ") + d.name + ") (xbe " + hex(d.header) + ") (file " +
                             lsexp::sexp_quote_string(path) + "))");
  }
  std::printf("ui: %zu sprite player timelines\n", std::size(UI_TIMELINES));
  return true;
}
