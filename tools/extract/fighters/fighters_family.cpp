/*
 * Gathers the tables a fighter is put together from and writes them as S-expression text to
 * tables/fighter_assets.sexp. Most of the data is read at fixed addresses in the xbe image, while
 * the leg attachments and weapon muzzles come from assets whose ids are looked up first. The
 * append functions add their forms to one text buffer in file order, and the sink that owns it
 * passes the text to the open file, in part during the weapon blocks and finally at the closing
 * spill. The manifest form is added only after the file has been written and closed without error.
 */
#include "tools/extract/fighters/fighters_family.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "framework/lsexp/sexp_fields.h"
#include "tools/extract/fighters/model_text.h"
#include "tools/extract/fighters/weapon_blocks.h"
#include "tools/extract/source/extract_source.h"
#include "tools/extract/text/cp932_text.h"

namespace {

// Relative to the output root; the manifest form records it in this shape, without the root.
constexpr const char* FILE_PATH = "tables/fighter_assets.sexp";
constexpr uint32_t LEG_CLASSES = 21;

// A run of count 32-bit words at address, written as one form. open brings the opening parenthesis
// and close the matching one, so the two have to stay balanced in each row.
struct IdList {
  const char* open;
  uint32_t address;
  uint32_t count;
  bool hex;
  const char* close;
};

// Several lists lie back to back in the image, which helps to check a count: arm-a-motions has 42
// words, 21 leg classes by 2 arm motion classes, or 0xA8 bytes, and 0x2590A8 + 0xA8 is 0x259150,
// where arm-b-motions begins.
constexpr IdList ID_LISTS[] = {
    {"(body-models", 0x25AB88, 7, false, ")  ; body_model_assets, by body class\n"},
    {"(body-sticker-models", 0x25ABA4, 7, false, ")  ; body_sticker_model_assets\n"},
    {"(leg-models", 0x25ABC0, 21, false, ")  ; leg_model_assets, by leg class\n"},
    {"(arm-a-models", 0x25ACA0, 34, false, ")  ; D_0025ACA0, by arm class\n"},
    {"(arm-b-models", 0x25AC18, 34, false, ")  ; D_0025AC18\n"},
    {"(back-a-models", 0x25AE38, 37, false, ")  ; D_0025AE38.., by back class\n"},
    {"(back-b-models", 0x25AED0, 37, false, ")  ; D_0025AED0..\n"},
    {"(arm-a-blocks", 0x25AD28, 34, false, ")  ; D_0025AD28 weapon blocks\n"},
    {"(arm-b-blocks", 0x25ADB0, 34, false, ")  ; D_0025ADB0\n"},
    {"(back-a-blocks", 0x25AF68, 37, false, ")  ; back_wfb_assets_mount2, by back class\n"},
    {"(back-b-blocks", 0x25B000, 37, false, ")  ; back_wfb_assets_mount3\n"},
    {"(leg-graphs", 0x2415D0, 21, true, ")  ; D_002415D0, by leg class\n"},
    {"(arm-a-graphs", 0x2416B0, 34, true, ")  ; D_002416B0, by arm class\n"},
    {"(arm-b-graphs", 0x241628, 34, true, ")  ; D_00241628\n"},
    {"(leg-motions", 0x259218, 21, false, ")  ; vt_leg_root_curve_table, 37 slots\n"},
    {"(body-motions", 0x2591F8, 7, false, ")  ; body_motion_assets, 7 slots\n"},
    {"(arm-a-motions", 0x2590A8, 42, false, ")  ; D_002590A8 [leg class][arm motion class], 37 slots\n"},
    {"(arm-b-motions", 0x259150, 42, false, ")  ; D_00259150\n"},
    {"(arm-motion-class", 0x22F2B0, 34, false, ")  ; vt_arm_motion_class_table\n"},
};

constexpr uint32_t PAINT_TABLE = 0x25AAE0;  // 21 x 8: +0 the address of 57 ids
constexpr uint32_t PAINT_IDS = 57;
constexpr uint32_t MOTION_TIMING = 0x22F3E0;  // [leg 0x250 apart][slot 16]
// Equals MOTION_SLOTS records of 16 bytes: 37 * 16 = 592 = 0x250, so one leg's records end where
// the next leg's begin.
constexpr uint32_t MOTION_TIMING_LEG = 0x250;
constexpr uint32_t MOTION_SLOTS = 37;
constexpr uint32_t LEG_RADIUS = 0x22F338;
constexpr uint32_t LEG_ROOT_MOTION = 0x232470;
constexpr uint32_t LEG_ATTACHMENT_ASSETS = 0x259270;
constexpr size_t ATTACHMENT_RECORDS = 14;
// Seven 32-bit words: three floats, an integer selector, three floats.
constexpr size_t ATTACHMENT_RECORD = 28;
constexpr uint32_t MUZZLE_CAP = 64;

// Rows of stride bytes whose first word is the address of the row's name.
struct ClassTable {
  const char* open;
  uint32_t address;
  uint32_t rows;
  uint32_t stride;
  bool byte_class;  // the class is the byte at +4, else the signed word at +8
};

// Each open after the first starts by closing the form before it, so the rows can't be reordered
// without moving that parenthesis. append_class_tables closes the last one.
constexpr ClassTable CLASS_TABLES[] = {
    {"(body-classes  ; vt_body_table +0x04, by body record\n", 0x1B5B88, 16, 64, true},
    {")\n(leg-classes  ; vt_leg_table +0x08 geometry\n", 0x1B5F88, 43, 192, false},
    {")\n(arm-classes  ; vt_arm_table +0x08 geometry\n", 0x1BAE48, 76, 200, false},
    {")\n(back-classes  ; vt_back_table +0x08 geometry, -1 none\n", 0x1BE9A8, 69, 200, false},
};

constexpr uint32_t BUILDS = 0x19F920;
constexpr uint32_t BUILD_ROWS = 1190;
constexpr uint32_t BUILD_ROW = 60;

void append_float(std::string& out, const XbeImage& xbe, uint32_t address) {
  cook_model_append_float(out, xbe.read_f32(address));
}

// The cast brings back the sign: a stored 0xFFFF is written as -1, not 65535.
void append_s16(std::string& out, const XbeImage& xbe, uint32_t address) {
  cook_model_append_int(out, static_cast<int16_t>(xbe.read_u16(address)));
}

void append_part_paints(std::string& out, const XbeImage& xbe) {
  out += "(part-paints  ; part_color_assets: ids by colour (under 0x39), by leg class\n";
  for (uint32_t i = 0; i < LEG_CLASSES; ++i) {
    // Entries are 8 bytes apart and only the first word is used. An address of 0 means the leg has
    // no list, and its form then holds the leg number alone.
    const uint32_t list = xbe.read_u32(PAINT_TABLE + 8 * i);
    out += "  (leg ";
    cook_model_append_int(out, i);
    if (list != 0) out += cook_model_int_list(xbe, list, PAINT_IDS);
    out += ")\n";
  }
  out += ")\n";
}

void append_motion_timing(std::string& out, const XbeImage& xbe) {
  out +=
      "(motion-timing  ; vt_motion_timing_records [leg class][slot]: enabled phase-a phase-b phase-end, "
      "ticks\n";
  for (uint32_t i = 0; i < LEG_CLASSES; ++i) {
    out += "  (leg ";
    cook_model_append_int(out, i);
    for (uint32_t s = 0; s < MOTION_SLOTS; ++s) {
      // Leg 2, slot 3 is at 0x22F3E0 + 2 * 0x250 + 3 * 16 = 0x22F8B0. The first word of a record
      // is written as an integer and the next three as floats.
      const uint32_t at = MOTION_TIMING + MOTION_TIMING_LEG * i + 16 * s;
      out += "\n    (";
      cook_model_append_int(out, xbe.read_s32(at));
      for (uint32_t k = 1; k <= 3; ++k) {
        out += ' ';
        append_float(out, xbe, at + 4 * k);
      }
      out += ')';
    }
    out += ")\n";
  }
  out += ")\n";
}

// Writes only the rows, one pair of floats 8 bytes apart per leg class; the caller writes the
// form's opening and closing text around them.
void append_float_pairs(std::string& out, const XbeImage& xbe, uint32_t address) {
  for (uint32_t i = 0; i < LEG_CLASSES; ++i) {
    out += "  (";
    cook_model_append_int(out, i);
    out += ' ';
    append_float(out, xbe, address + 8 * i);
    out += ' ';
    append_float(out, xbe, address + 8 * i + 4);
    out += ")\n";
  }
}

void append_leg_attachments(std::string& out, const ExtractSource& source) {
  out +=
      "(leg-attachments  ; vt_leg_attachment_table: (leg n asset (a.x a.y a.z selector b.x b.y b.z) x 14), "
      "port frame\n";
  for (uint32_t i = 0; i < LEG_CLASSES; ++i) {
    const int32_t asset = source.xbe.read_s32(LEG_ATTACHMENT_ASSETS + 4 * i);
    const std::vector<uint8_t> bytes = import_read_asset(source, asset);
    out += "  (leg ";
    cook_model_append_int(out, i);
    out += ' ';
    cook_model_append_int(out, asset);
    // All 14 records need 14 * 28 = 392 bytes. With fewer, the leg keeps its number and asset id
    // but gets no records at all, so a reader never meets a partial set. This check also keeps the
    // reads below inside the bytes, which is why their results aren't tested.
    if (bytes.size() >= ATTACHMENT_RECORDS * ATTACHMENT_RECORD) {
      for (size_t r = 0; r < ATTACHMENT_RECORDS; ++r) {
        const size_t at = r * ATTACHMENT_RECORD;
        out += "\n    (";
        for (size_t k = 0; k < 7; ++k) {
          if (k > 0) out += ' ';
          uint32_t word = 0;
          model_read_u32(bytes, at + 4 * k, word);
          // The fourth word is the selector, an integer; read as a float it would come out as a
          // meaningless number.
          if (k == 3) {
            cook_model_append_int(out, static_cast<int32_t>(word));
          } else {
            float v = 0;
            model_read_f32(bytes, at + 4 * k, v);
            cook_model_append_float(out, v);
          }
        }
        out += ')';
      }
    }
    out += ")\n";
  }
  out += ")\n";
}

void append_weapon_muzzles(std::string& out, const ExtractSource& source) {
  out += "(weapon-muzzles  ; weapon blocks' attach stream 0: (asset (x y z node) ...), port frame\n";
  for (int32_t id : cook_model_block_ids(source)) {
    const std::vector<uint8_t> bytes = import_read_asset(source, id);
    uint32_t version = 0, h = 0, n = 0, o = 0;
    // A block whose first word can't be read or is 0 is left out altogether, unlike one without
    // points, which still gets a form holding its id.
    if (!model_read_u32(bytes, 0, version) || version == 0) continue;
    model_read_u32(bytes, 4, h);
    // h is an offset taken from the asset itself, so the sums are made in 64 bits: in 32 bits a
    // large h would wrap round to a small offset and pass as a valid one.
    model_read_u32(bytes, uint64_t{h} + 4, n);
    model_read_u32(bytes, uint64_t{h} + 16, o);
    out += "  (";
    cook_model_append_int(out, id);
    // o counts from h, not from the start of the asset. The cap limits the points to 64 whatever
    // count the asset gives.
    if (n != 0 && o != 0) cook_model_append_points(bytes, uint64_t{h} + o, std::min(n, MUZZLE_CAP), false, out);
    out += ")\n";
  }
  out += ")\n";
}

void append_class_tables(std::string& out, const XbeImage& xbe) {
  for (const ClassTable& t : CLASS_TABLES) {
    out += t.open;
    for (uint32_t r = 0; r < t.rows; ++r) {
      const uint32_t row = t.address + t.stride * r;
      out += "  (";
      cook_model_append_int(out, r);
      out += ' ';
      // The byte is read unsigned and the word signed, so the word form can carry the -1 that
      // stands for no class.
      cook_model_append_int(out, t.byte_class ? int64_t{xbe.read_u8(row + 4)} : int64_t{xbe.read_s32(row + 8)});
      out += ' ';
      out += cook_model_name_text(xbe, xbe.read_u32(row));
      out += ")\n";
    }
  }
  out += ")\n";
}

void append_builds(std::string& out, const XbeImage& xbe) {
  out += "(builds  ; rumble_vantoor_loadouts: (row body leg (weapons a b c d) colour sticker name)\n";
  // Offsets within the 60-byte row: 16-bit values at +2 and +6, the four weapons at +10, +14, +18
  // and +22, two more values at +30 and +32, and the name's address in the last word at +56.
  for (uint32_t r = 0; r < BUILD_ROWS; ++r) {
    const uint32_t row = BUILDS + BUILD_ROW * r;
    out += "  (";
    cook_model_append_int(out, r);
    out += ' ';
    append_s16(out, xbe, row + 2);
    out += ' ';
    append_s16(out, xbe, row + 6);
    out += " (weapons";
    for (uint32_t k = 0; k < 4; ++k) {
      out += ' ';
      append_s16(out, xbe, row + 10 + 4 * k);
    }
    out += ") ";
    append_s16(out, xbe, row + 30);
    out += ' ';
    append_s16(out, xbe, row + 32);
    out += ' ';
    out += cook_model_name_text(xbe, xbe.read_u32(row + 56));
    out += ")\n";
  }
  out += ")\n";
}

// Every piece of the file in order; the weapon blocks may spill to the file.
void append_fighter_assets(ModelTextSink& sink, const ExtractSource& source) {
  const XbeImage& xbe = source.xbe;
  std::string& out = sink.text();
  out +=
      ";; fighter_assets: the asset ids and tables a fighter is assembled from (fighter_assets_load\n"
      ";; 0x817E3, actor_part_batches_build 0x78185). Weapon slots: 0 arm A, 1 arm B, 2 back A, 3 back B.\n";
  for (const IdList& l : ID_LISTS) {
    out += l.open;
    out += l.hex ? cook_model_hex_list(xbe, l.address, l.count) : cook_model_int_list(xbe, l.address, l.count);
    out += l.close;
  }
  append_part_paints(out, xbe);
  append_motion_timing(out, xbe);
  out += "(leg-radius  ; D_0022F338 [leg class]: two floats, actor_init reads the second\n";
  append_float_pairs(out, xbe, LEG_RADIUS);
  out += ")\n(leg-root-motion  ; vt_geometry_response_table [leg class]: walk run, 0 none\n";
  append_float_pairs(out, xbe, LEG_ROOT_MOTION);
  out += ")\n";
  append_leg_attachments(out, source);
  append_weapon_muzzles(out, source);
  write_weapon_blocks(source, sink);
  // The text is fetched from the sink again here, since the weapon blocks may have spilled what it
  // held before.
  append_class_tables(sink.text(), xbe);
  append_builds(sink.text(), xbe);
}

}  // namespace

// Each value is preceded by a space, so the result can follow a form's opening word directly, and
// a count of 0 gives an empty string.
std::string cook_model_int_list(const XbeImage& xbe, uint32_t address, uint32_t count) {
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    out += ' ';
    cook_model_append_int(out, xbe.read_s32(address + 4 * i));
  }
  return out;
}

std::string cook_model_hex_list(const XbeImage& xbe, uint32_t address, uint32_t count) {
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    out += ' ';
    cook_model_append_hex(out, xbe.read_u32(address + 4 * i));
  }
  return out;
}

std::string cook_model_name_text(const XbeImage& xbe, uint32_t address) {
  // A null address gives a quoted empty string and not nothing, so the row keeps the same number
  // of fields.
  if (address == 0) return "\"\"";
  return lsexp::sexp_quote_string(cook_text_cp932_or_raw(xbe.read_string(address)));
}

bool write_fighters_family(const ExtractSource& source, ExtractOutput& output, FamilyManifest& manifest) {
  std::error_code ec;
  std::filesystem::create_directories(output.root + "/tables", ec);  // a failure shows as the failed open
  std::FILE* file = std::fopen((output.root + "/" + FILE_PATH).c_str(), "wb");
  bool ok = file != nullptr;
  if (ok) {
    ModelTextSink sink(file);
    append_fighter_assets(sink, source);
    ok = sink.spill();
    // fclose stands first in the condition so that the file is closed even when the spill failed.
    // Its result counts too, because buffered bytes may not be written until the close.
    ok = std::fclose(file) == 0 && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "fighters: can't write %s\n", FILE_PATH);
    return false;
  }
  // The addresses are repeated here as text: the first and third ID_LISTS rows, PAINT_TABLE and
  // BUILDS. A change to one of those has to be made here as well.
  manifest.forms.push_back("(table (name fighter-assets) (file " + lsexp::sexp_quote_string(FILE_PATH) +
                           ") (xbe body_model_assets 0x25ab88 leg_model_assets 0x25abc0 part_color_assets 0x25aae0 "
                           "rumble_vantoor_loadouts 0x19f920))");
  std::printf("fighters: written\n");
  return true;
}
