/*
 * Holds the interface tables as constant arrays and hands them out as spans through one function.
 * A row of kTables names its row layout by text, so the name must match an entry of kLayouts
 * exactly, including any suffix: MsgBox and MsgBox~1 are both 76 bytes and differ only in the kind
 * letter of lines. The other three arrays stand alone and are keyed by address, sprite id or asset
 * index. Nothing here checks these links, so an edit has to keep them right by hand.
 */
#include "tools/extract/ui/ui_catalogue.h"

namespace {

// clang-format off
const UiRowLayoutDef kLayouts[] = {
    {"SpriteSlot", 28, "sprite:r@0*1 x:f@4*1 y:f@8*1 blend:i@12*1 color:x@16*1 z:f@20*1 flags:x@24*1", nullptr},
    {"int", 4, "value:i@0*1", nullptr},
    {"float", 4, "value:f@0*1", nullptr},
    {"string", 4, "value:s@0*1", nullptr},
    {"MsgBox", 76, "lines:s@0*6 x:i@24*1 y:i@28*1 text_layer:i@32*1 size:i@36*1 step:i@40*1 color:x@44*1 style:i@48*1 "
                   "blend:i@52*1 cx:f@56*1 cy:f@60*1 sx:f@64*1 sy:f@68*1 done:b@72*1 pad_49:b@73*3", nullptr},
    {"pointer", 4, "value:p@0*1", nullptr},
    {"DealerScreenRows", 52, "help:s@0*1 texture_sets:i@4*3 resources:i@16*3 talks:p@28*3 top_panels:i@40*3", nullptr},
    {"char[256]", 256, "text:c@0*256", nullptr},
    {"HudRow", 28, "sprite:r@0*1 x:f@4*1 y:f@8*1 scale_x:f@12*1 scale_y:f@16*1 blend:i@20*1 color:x@24*1", nullptr},
    {"HudElemRow", 40, "sprite:r@0*1 x:f@4*1 y:f@8*1 scale_x:f@12*1 scale_y:f@16*1 blend:i@20*1 color:x@24*1 "
                       "world_x:f@28*1 world_y:f@32*1 world_yaw:f@36*1", nullptr},
    {"MsgBox~1", 76, "lines:p@0*6 x:i@24*1 y:i@28*1 text_layer:i@32*1 size:i@36*1 step:i@40*1 color:x@44*1 "
                     "style:i@48*1 blend:i@52*1 cx:f@56*1 cy:f@60*1 sx:f@64*1 sy:f@68*1 done:b@72*1 pad_49:b@73*3",
     nullptr},
    {"short", 2, "value:h@0*1", nullptr},
    {"NumberFontEntry", 4, "sprite:R@0*1 advance:H@2*1", nullptr},
    {"unsigned short", 2, "value:H@0*1", nullptr},
    {"PortraitActor", 40, "texture:i@0*1 expression:i@4*9", nullptr},
    {"PortraitSprite", 28, "base:r@0*1 phase:r@4*3 overlay:r@16*1 phase_offset:B@20*6 overlay_offset:B@26*2", nullptr},
    {"unsigned int", 4, "value:u@0*1", nullptr},
    {"WrenTalkItem", 12, "parent:h@0*1 state:h@2*1 label:s@4*1 pad_08:i@8*1", nullptr},
    {"char[40]", 40, "text:c@0*40", nullptr},
    {"char[68]", 68, "text:c@0*68", nullptr},
    {"TextureLoad", 8, "id:i@0*1 arg:i@4*1", nullptr},
    {"ScaleAlphaKey", 16, "scale_x:f@0*1 scale_y:f@4*1 alpha:f@8*1 time:i@12*1", nullptr},
    {"Words_pi", 8, nullptr, "pi"},
    {"Words_i2f2i2f2i2f2i5f2i2f2i2f2i2f2if3ifi", 152, nullptr, "iiffiiffiiffiiiiiffiiffiiffiiffifffifi"},
    {"Words_ipipi4f7", 60, nullptr, "ipipiiiifffffff"},
    {"Words_fi22p5i4", 128, nullptr, "fiiiiiiiiiiiiiiiiiiiiiisssssiiii"},
    {"Words_pi3fi2f2i11fp2i2fi2f2i2", 128, nullptr, "siiifiiffiiiiiiiiiiifspiifiiffii"},
    {"Words_fpi2f2i2f2i5", 60, nullptr, "fsiiffiiffiiiii"},
    {"Words_fpi2f2i2f2i11fpi2f2i2f2i", 128, nullptr, "fsiiffiiffiiiiiiiiiiifsiiffiiffi"},
    {"Words_fpi2f2i2f2i11fpi3fi2f2i", 128, nullptr, "fsiiffiiffiiiiiiiiiiifsiiifiiffi"},
    {"Words_fpi3fi2f2i11fpi3fi2f2i", 128, nullptr, "fsiiifiiffiiiiiiiiiiifsiiifiiffi"},
    {"Words_pi2f2i2f2i11fpi2f2i2f2i2", 128, nullptr, "siiffiiffiiiiiiiiiiifsiiffiiffii"},
    {"Words_fpi3fi2f2i2pi8fpi2f2i2f2i", 128, nullptr, "fpiiifiiffiipiiiiiiiifpiiffiiffi"},
    {"Words_pif3i2f2i11f", 84, nullptr, "pifffiiffiiiiiiiiiiif"},
    {"Words_pi2f2i2f2i11fipi3fi2f2i", 128, nullptr, "siiffiiffiiiiiiiiiiifipiiifiiffi"},
    {"Words_ifi13", 60, nullptr, "ifiiiiiiiiiiiii"},
    {"Words_pi10f3i", 60, nullptr, "piiiiiiiiiifffi"},
    {"Words_i9p16i26", 204, nullptr, "iiiiiiiiissssssssssssssssiiiiiiiiiiiiiiiiiiiiiiiiii"},
    {"Words_i4fi4p3i3", 60, nullptr, "iiiifiiiipppiii"},
    {"Words_fi2p3i3fififi", 60, nullptr, "fiipppiiifififi"},
    {"Words_fififi6pi3", 60, nullptr, "fififiiiiiipiii"},
    {"Words_pipipipipi11f6", 104, nullptr, "pipipipipiiiiiiiiiiiffffff"},
    {"Words_pi14", 60, nullptr, "siiiiiiiiiiiiii"},
    {"Words_pi3pi27", 128, nullptr, "piiipiiiiiiiiiiiiiiiiiiiiiiiiiii"},
    {"Words_pi31", 128, nullptr, "siiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},
    {"Words_pi31~1", 128, nullptr, "piiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},
    {"Words_pi9f3if4i2f5i2f4i", 128, nullptr, "piiiiiiiiifffiffffiifffffiiffffi"},
    {"Words_if5i2f3i2f3i", 68, nullptr, "ifffffiifffiifffi"},
    {"Words_i2p2i28", 128, nullptr, "iippiiiiiiiiiiiiiiiiiiiiiiiiiiii"},
};

// The rows known in full; the rest of the retail executable's tables are
// not carried.
const UiLayoutTableDef kTables[] = {
    {"adjust", "adjust_sprites", 0x1D6E00, "SpriteSlot", 6, "", "ui_e", "readers", "adjust_screen_draw", ""},
    {"adjust", "adjust_marker_sprites", 0x1D6EA8, "int", 5, "", "ui_e", "neighbour", "", ""},
    {"adjust", "adjust_boxes", 0x1D6EE8, "MsgBox", 1, "", "ui_e", "readers", "adjust_screen_step4 adjust_screen_step5", ""},
    {"adjust save", "D_00254DF8", 0x254DF8, "Words_i2p2i28", 1, "", "misc_b", "readers", "gamma_value_format save_checksum", ""},
    {"area_select job", "D_001DA200", 0x1DA200, "Words_i9p16i26", 12, "", "ui_e", "readers",
     "area_select_cursor_update area_select_screen_update job_menu_update", ""},
    {"battle", "battle_sprites", 0x203678, "SpriteSlot", 6, "", "ui_c", "readers", "battle_update", ""},
    {"font", "number_fonts", 0x27DB30, "NumberFontEntry", 66, "", "misc_e", "readers", "font_record", ""},
    {"font", "font_unicode_order", 0x27F030, "unsigned short", 2223, "", "misc_e", "neighbour", "", ""},
    {"hud", "hud_layout_1p", 0x203C78, "HudRow", 18, "", "ui_c", "readers", "hud_draw_durability_and_camo hud_draw_readout", ""},
    {"hud", "hud_weapon_layouts", 0x204260, "HudElemRow", 110, "5 22", "ui_c", "readers", "hud_draw_readout", ""},
    {"jp_tutorial", "jp_tutorial", 0x244728, "MsgBox", 73, "", "jp_tutorial", "file", "", ""},
    {"keep_vt", "D_001FFD10", 0x1FFD10, "char[256]", 1, "", "ui_b2", "readers", "keep_vt_blocks_short_set", ""},
    {"level_meter", "level_meter_textures", 0x408688, "TextureLoad", 2, "", "misc_f", "readers", "level_meter_textures_release", ""},
    {"model_viewer", "model_viewer_places", 0x241738, "float", 35, "7 5", "vt_attach", "readers",
     "model_viewer_build_slot model_viewer_offset", ""},
    {"model_viewer", "model_viewer_cameras", 0x242530, "float", 70, "7 10", "vt_attach", "readers", "model_viewer_camera_set", ""},
    {"name_entry", "name_entry_layout", 0x1F94E0, "Words_i2f2i2f2i2f2i5f2i2f2i2f2i2f2if3ifi", 3, "", "ui_a", "readers",
     "name_entry_screen_reset", "D_001F94E0"},
    {"pause", "pad_missing_boxes", 0x25B1D8, "MsgBox~1", 2, "", "misc_d", "readers",
     "pad_missing_message_set pause_leave pause_pad_missing_update", ""},
    {"pause", "pad_missing_text", 0x25B358, "char[68]", 1, "", "misc_d", "readers", "pad_missing_message_set", ""},
    {"wren_talk", "wren_talk_items", 0x1DE000, "WrenTalkItem", 35, "", "wren_talk", "readers",
     "wren_talk_leave wren_talk_menu_update wren_talk_page_count wren_talk_row wren_talk_task", ""},
    {"portraits", "portrait_actor_table", 0x1C42E8, "PortraitActor", 28, "", "portraits", "readers",
     "portrait_actor_expression portrait_actor_record", ""},
    {"portraits", "portrait_sprite_table", 0x1C4748, "PortraitSprite", 180, "", "portraits", "readers", "portrait_sprite_record", ""},
    {"portraits", "portrait_bias_table", 0x1D0D10, "int", 28, "", "portrait_bias", "readers", "portrait_slot_bias", ""},
    {"attract", "attract_next_areas", 0x1D6F34, "int", 8, "", "ui_e", "readers", "attract_demo_screen_destroy", "D_001D6F34"},
    {"scrap_yard", "scrap_yard_sell_garage_marks", 0x1DD444, "int", 11, "", "ui_e2", "readers", "scrap_yard_part_sell_draw",
     "D_001DD444"},
};

// Kept in ascending address order without duplicates, as UiCatalogue requires, so a new symbol
// goes in by address and not at the end: one at 0x500000 would belong between 0x408688 and
// 0x7A7870. The entry at 0x408688 is also the start of a table in kTables, and both give it the
// name level_meter_textures; a rename has to be made in both places.
const UiConsoleSymbol kSymbols[] = {
    {0xB4, "D_000000B4"},
    {0x1A32A, "garage_body_row_draw"},
    {0x408688, "level_meter_textures"},
    {0x7A7870, "menu_fog_color"},
    {0x9C6FD7, "D_009C6FD7"},
};

// The sprite id isn't a unique key: 857 has one row for area_select and another for job, each with
// its own drawing function. Code that stopped at the first match would lose the second screen, so
// a lookup has to go through all rows with the id. The rows stand in ascending id order, with
// equal ids side by side.
const UiSpriteCodeUse kSpriteCodeUses[] = {
    {857, "area_select", "area_select_draw"},
    {857, "job", "job_menu_draw"},
    {871, "garage", "garage_name_banner_draw"},
    {3761, "pause", "pause_screen_draw"},
};

// Keyed by asset index, not by sprite id, so these numbers can't be compared with those in
// kSpriteCodeUses. An asset may repeat: 1557 is listed once without a screen and once for
// model_viewer. An empty screen is a valid value meaning none, so code that prints the name has to
// handle it.
const UiSetLoaderUse kSetLoaderUses[] = {
    {1557, "", "battle_task_begin"},
    {1557, "model_viewer", "model_viewer_start"},
    {1566, "", "sprite_fx_enter"},
    {1683, "scrap_yard", "scrap_yard_screen_update"},
};
// clang-format on

}  // namespace

// The static is built on the first call, and the language makes that safe when several threads
// call at once. The reference stays good until the program ends, and so do the spans, because the
// arrays behind them have static storage.
const UiCatalogue& ui_builtin_catalogue() {
  // Each span takes its length from its array, so adding a row needs no count elsewhere. Inside
  // the rows, sizes must agree by hand. A word record's row_size is 4 times its letters: "pi"
  // gives 8. Non-empty dims multiply to count: "5 22" gives 110 for hud_weapon_layouts. Row size
  // times count gives a table's extent: portrait_actor_table has 28 rows of 40 bytes, 0x460 in
  // all, and 0x1C42E8 + 0x460 is 0x1C4748, where portrait_sprite_table begins.
  static const UiCatalogue catalogue{kLayouts, kTables, kSymbols, kSpriteCodeUses, kSetLoaderUses};
  return catalogue;
}
