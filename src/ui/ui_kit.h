// The UI kit's screen context: the Ui record of a run, its loading, sprite
// requests and their quads, draw flags and the screen fade, texture sets and
// the texture resolve, the pack lookup for UI files, the frame submit and the
// small sound and music calls.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/render/frame_records.h"
#include "src/ui/talk_images.h"
#include "src/ui/talk_text.h"
#include "src/ui/anchors.h"
#include "src/ui/glyph_text.h"
#include "src/ui/layouts.h"
#include "src/ui/menu_anims.h"
#include "src/ui/numbers.h"
#include "src/ui/pointer.h"
#include "src/ui/timelines.h"
#include "src/world/pad.h"

namespace lsexp {
struct SexpDocument;
}
struct PackLibrary;
struct PackFile;
struct Audio;
struct Options;

inline constexpr int32_t kUiImageBase = 0x10000;  // sprite id of image 0
inline constexpr int32_t kUiNoSprite = -2;
inline constexpr int32_t kUiMovieSprite = 549;
inline constexpr int32_t kUiVeilImage = 3708;

// Draw flags of a request.
enum : uint32_t {
  kUiCentreBySource = 0x4,
  kUiCentred = 0x8,
  kUiPulse = 0x20,
  kUiHidden = 0x100,
  kUiOpaque = 0x200,
  kUiSoftPulse = 0x2000,
  kUiBlink = 0x4000,
  kUiWholeWindow = 0x10000000,
  kUiOverlay = 0x20000000,
};

struct SpriteDraw {
  int32_t sprite = kUiNoSprite;
  float src[4] = {0, 0, 0, 0};
  float src_size[2] = {1, 1};
  float pos[2] = {0, 0};
  float scale[2] = {1, 1};
  float pivot[2] = {0, 0};
  float angle = 0;
  uint32_t layer = 257;
  uint32_t colour = 0xFFFFFFFFu;
  float opacity = 1.0f;
  uint32_t flags = kUiCentreBySource;
};

struct Ui {
  std::string data_folder;
  PackLibrary* packs = nullptr;
  std::map<std::string, std::string> file_packs;  // file name -> pack name
  std::vector<std::string> screen_packs;          // opened on demand, closed at state leave
  std::vector<std::string> image_files;           // by image number: "ui/images/" + file
  bool game_text_tried = false;                   // text/strings.sexp looked for since the load
  FontAtlas font;
  ImageRegistry images;                             // image and texture-set tables, portraits
  TextureRequests sprite_files;                     // texture-set sprite number -> texture path
  std::map<std::string, TextureRef> texture_cache;  // every name resolved, failures too
  std::vector<TextureRef> textures;                 // by sprite id, refilled every frame
  TextureRef movie_picture;
  TextureRef second_picture;  // second override of sprite 549
  const void* movie_picture_source = nullptr;
  Renderer* renderer = nullptr;
  Audio* audio = nullptr;
  std::vector<SpriteQuad> sprites;  // this tick's draw list, in request order
  std::vector<SpriteQuad> output;   // built by the anchors at submit
  std::vector<AnchorScreen> anchor_screens;
  const AnchorScreen* current_screen = nullptr;
  int32_t state = -1;
  uint32_t frame_counter = 0;  // 60 Hz frames
  uint32_t last_activity = 0;  // the frame counter at the last handled input (the idle timer)
  uint32_t blink_base = 0;
  int32_t cadence = 60;
  PadState pad;  // the menu pad (seat 1)
  PadState pads[4];
  uint32_t extra_bits = 0;
  int32_t pad_count = 1;
  UiPointer pointer;
  uint32_t fade_state = 0;  // 0 idle, 1 fading out, 2 held, 3 fading in
  float fade_remaining = 0;
  float fade_total = 1.0f;
  uint32_t fade_colour = 0;
  uint32_t backdrop_colour = 0xFF000000u;
  FrameArena arena;  // a screen's extra 3D draw items
  bool arena_used = false;
  int32_t picture_offset[2] = {0, 0};  // screen adjust
  int32_t view_index = -1;
  bool overlay = false;
  const AnchorScreen* overlay_screen = nullptr;
  // Layout files by name, read on first use; a file that failed stays empty.
  std::map<std::string, std::vector<LayoutTable>> layout_cache;
  std::map<std::string, Timeline> timeline_cache;  // only timelines that were read
  // Failure lines told since the load: screens ask every frame, and a
  // missing table, picture or file is told once.
  std::set<std::string> told;

  bool load(Renderer& renderer, PackLibrary& packs, Audio* audio, const Options& options, std::string& error);
  bool use_texture_set(int32_t set, int32_t first);
  void clear_draw_list();
  void set_screen(int32_t state);
  void draw_sprite_entry(const SpriteSlot& slot);
  int32_t sprite_width(int32_t image) const;
  int32_t sprite_height(int32_t image) const;
  void play_music(int32_t track, bool looped);
  int32_t current_music() const;
  bool fade_out(float frames, uint32_t colour);
  bool fade_in(float frames);
  void draw_fade();
  int32_t image_texture(int32_t image);
  PackFile* pack_for_file(const std::string& name);
  void release_screen_packs();
  int32_t pointer_pick(const UiRect* rects, int32_t n) const;
  const std::vector<LayoutTable>& layout_file(const std::string& name);
  // Glyph text, tickers and message boxes (glyph_text.cpp).
  void draw_glyphs(const GlyphText& text, float x, float y, int32_t layer_base, int32_t cell_w, int32_t cell_h,
                   uint32_t colour, int32_t max_count, uint32_t flags);
  int32_t glyphs_width(const GlyphText& text) const;
  void draw_ticker(TextTicker& ticker, uint32_t colour, uint32_t layer);
  void draw_message_box(MessageBox& box);
  void draw_message_box_ok(MessageBox& box);
  void draw_message_box_choice(MessageBox& box, bool second_chosen);
  // Numbers, money and garage plates (numbers.cpp).
  int32_t draw_number_at(uint32_t flags, int64_t value, float x, float y, uint32_t layer, uint32_t colour,
                         int32_t count, int32_t scale, int32_t number_font);
  void draw_digits(uint32_t flags, int64_t value, float right_x, float y, uint32_t layer, uint32_t colour,
                   int32_t count, int32_t number_font);
  void draw_money(int64_t value, float x, float y, uint32_t layer, int32_t count, uint32_t colour);
  void draw_garage_plate(const Garage& garage, int32_t start_frame, float y, uint32_t layer);
  void draw_selected_garage_plate(const World& world, int32_t start_frame, float y, uint32_t layer,
                                  bool from_right);
  // Menu animations and the item ring (menu_anims.cpp).
  void anim_start(UiAnim& anim, float scale_x, float scale_y, bool slide, int32_t from_x, int32_t from_y);
  bool draw_anim(UiAnim& anim, float x, float y, uint32_t layer);
  void draw_slide_in(UiSlide& slide, int32_t count, int32_t frames, uint32_t layer, float y, const int32_t* target_xs,
                     const int32_t* item_images);
  int32_t ring_pick(int32_t image) const;
  int32_t ring_step(int32_t& cursor, int32_t count, int32_t image);
  void draw_slot_centred(SpriteSlot& slot, float sx, float sy);
};

// 60 / cadence with the cadence held to 1..60: the 60 Hz frames one update
// of the state stands for. The cadence comes from the state table unchecked.
int32_t ui_frames_per_update(int32_t cadence);
// The pulse wave t (1 down to 0 and back) at the Ui's frame counter.
float ui_pulse_wave(const Ui& ui);

// Builds the Ui's least table-free parts of a load: the file-to-pack map and
// the image files of ui/images.sexp, then the glyph font.
bool load_ui_images(Ui& ui, const std::string& data_folder, PackLibrary& packs, std::string& error);

void ui_sprite_draw(SpriteDraw& out, const Ui& ui, int32_t image);
SpriteQuad ui_build_quad(const Ui& ui, const SpriteDraw& draw);
void ui_submit_sprite(Ui& ui, const SpriteDraw& draw);
void ui_submit_sprite_clipped(Ui& ui, const SpriteDraw& draw, float x0, float y0, float x1, float y1);
// Quads ui_build_quad made on an earlier frame of this Ui, appended as their
// requests would be now: the order numbers follow the list and pulsing or
// blinking ones take this frame's opacity. For screens that keep the quads
// of pieces whose look hasn't changed.
void ui_submit_quads(Ui& ui, const SpriteQuad* quads, size_t count);
void ui_draw_sprite_list(Ui& ui, const SpriteSlot* first);
void ui_sprite_rect(UiRect& out, const Ui& ui, int32_t image, float x, float y, bool centred);
void ui_play_sound(Ui& ui, int32_t bank, int32_t cue);
void ui_stop_music(Ui& ui);
TextureRef ui_resolve_texture(Ui& ui, const std::string& name);
bool ui_read_packed_file(Ui& ui, const std::string& name, lsexp::SexpDocument& doc, std::string& error);
// A failure line on standard error and in the run log, once a Ui load.
void ui_tell_once(Ui& ui, const std::string& line);
// ui_read_packed_file that tells a failure itself, as one "ui: " line.
bool ui_read_packed_file_told(Ui& ui, const std::string& name, lsexp::SexpDocument& doc);
void ui_submit_frame(Ui& ui);
