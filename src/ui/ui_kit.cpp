/*
 * Carries UI drawing from screens to the renderer, along with the images, packs, sound and fades
 * it relies on. Ui::load must come first, since it fills the tables that later lookups use. Draw
 * requests become quads in ui.sprites, and ui_submit_frame then resolves their textures, lays them
 * out by the anchor screen and hands them over. Packs opened on the way are noted in screen_packs
 * until release_screen_packs drops them.
 */
#include "src/ui/ui_kit.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/lsexp/sexp.h"
#include "platform/fs.h"
#include "src/app/options.h"
#include "src/app/perf.h"
#include "src/audio/audio.h"
#include "src/packs/pack_library.h"
#include "src/render/render.h"
#include "src/ui/talk_draw.h"
#include "src/ui/anchor_quads.h"
#include "src/ui/ui.h"

namespace {

constexpr uint8_t kUiPerfSlot = 4;
constexpr int32_t kStartSets[] = {1684, 1685, 1636, 1637};

bool image_in_table(const Ui& ui, int32_t image) {
  return image >= 0 && static_cast<size_t>(image) < ui.images.images.size();
}

}  // namespace

// The clamp rules out a division by zero and keeps the result at 1 or more: cadence 60 gives 1, 30
// gives 2, and 0 counts as 1 and gives 60.
int32_t ui_frames_per_update(int32_t cadence) { return 60 / std::clamp(cadence, 1, 60); }

// A triangle wave from 1 down to 0 and back, with a period of about 80 frames at any cadence. At
// cadence 60, p is 80 and d runs 0 to 80: d = 0 gives 1, 40 gives 0 and 80 gives 1.
float ui_pulse_wave(const Ui& ui) {
  float p = 80.0f / static_cast<float>(ui_frames_per_update(ui.cadence));
  uint32_t n = static_cast<uint32_t>(p) + 1;
  uint32_t d = (ui.frame_counter - ui.blink_base) % n;
  return std::fabs(2.0f * static_cast<float>(d) / p - 1.0f);
}

bool load_ui_images(Ui& ui, const std::string& data_folder, PackLibrary& packs, std::string& error) {
  ui.data_folder = data_folder;
  ui.packs = &packs;
  // emplace keeps the first entry for a name, so core wins over the plan's packs, and an earlier
  // plan pack over a later one.
  ui.file_packs.clear();
  for (const PackEntry& e : packs.core.entries) {
    std::string_view name = packs.core.string_at(e.name);
    if (!name.empty()) ui.file_packs.emplace(std::string(name), "core");
  }
  for (const PlanPack& p : packs.plan.packs)
    for (const PlanItem& item : p.items)
      if (!item.name.empty()) ui.file_packs.emplace(item.name, p.name);
  lsexp::SexpDocument doc;
  // Needs file_packs and packs set above, because the read finds its pack through them.
  if (!ui_read_packed_file(ui, "ui/images.sexp", doc, error)) return false;
  for (size_t i = 0, n = lsexp::sexp_doc_size(doc); i < n; ++i) {
    lsexp::SexpRef form = lsexp::sexp_doc_form(doc, i);
    if (!lsexp::sexp_atom_is(lsexp::sexp_head(form), "image")) continue;
    int32_t id = talk_arg_int(lsexp::sexp_find(form, "id"), 0);
    if (id < 0 || id > kTalkMaxImageId) continue;
    // Ids may come in any order or with gaps; a skipped id keeps an empty name, which
    // ui_submit_frame reports if the image is drawn.
    if (ui.image_files.size() < static_cast<size_t>(id) + 1) ui.image_files.resize(static_cast<size_t>(id) + 1);
    std::string file = "ui/images/";
    if (auto f = lsexp::sexp_find_text(form, "file")) file += *f;
    ui.image_files[static_cast<size_t>(id)] = file;
  }
  return talk_load_font_atlas(ui.font, data_folder, error);
}

bool Ui::load(Renderer& r, PackLibrary& library, Audio* a, const Options& options, std::string& error) {
  renderer = &r;
  audio = a;
  // A second load starts from empty tables rather than appending to them.
  image_files.clear();
  game_text_tried = false;
  told.clear();
  font = FontAtlas{};
  images = ImageRegistry{};
  anchor_screens.clear();
  // current_screen is looked up in anchor_screens, so it must not outlive the clearing of that
  // table. Null also makes set_screen search again for an unchanged state.
  current_screen = overlay_screen = pointer.screen = nullptr;
  if (!load_ui_images(*this, options.data_dir, library, error)) return false;
  if (!talk_load_portraits(images, data_folder, error)) return false;
  std::string path;
  if (const char* env = std::getenv("KESTRELGRIND_DEV_ANCHOR_FILE")) {
    path = env;
  } else {
    ui_base_path(&path, "assets");
    path += "/ui/anchors.sexp";
  }
  std::string anchors_error;
  // Unlike the images, font and portraits above, anchors that fail to load are only reported and
  // the load goes on.
  if (!load_anchors(anchor_screens, path, anchors_error))
    std::fprintf(stderr, "ui: anchors: %s\n", anchors_error.c_str());
  for (int32_t set : kStartSets) use_texture_set(set, -1);
  return true;
}

bool Ui::use_texture_set(int32_t set, int32_t first) {
  if (talk_request_texture_set(sprite_files, images, set, first)) return true;
  ui_tell_once(*this, "ui: no texture set " + std::to_string(set));
  return false;
}

void Ui::clear_draw_list() {
  sprites.clear();
  arena.clear();
  arena_used = false;
}

void Ui::set_screen(int32_t s) {
  // A state without a found screen does not return early, so the lookup is tried again.
  if (s == state && current_screen) return;
  state = s;
  // No quads are passed here; ui_submit_frame repeats the lookup with the frame's own.
  current_screen = ui_find_anchor_screen(anchor_screens, state, nullptr);
  pointer.screen = current_screen;
  if (renderer) pointer.fit = renderer->view_fit(-1);
}

void ui_sprite_draw(SpriteDraw& out, const Ui& ui, int32_t image) {
  out = SpriteDraw{};
  if (!image_in_table(ui, image)) return;
  const UiImage& im = ui.images.images[static_cast<size_t>(image)];
  // Only the size is taken from the table, since each image number has its own file: x0 = 100 and
  // x1 = 164 give a source width of 64.
  float w = im.x1 - im.x0, h = im.y1 - im.y0;
  // The base keeps image numbers apart from sprite file numbers, and ui_submit_frame subtracts it
  // again.
  out.sprite = kUiImageBase + image;
  out.src[2] = w;
  out.src[3] = h;
  out.src_size[0] = w;
  out.src_size[1] = h;
}

namespace {

constexpr uint32_t kUiWaveFlags = kUiPulse | kUiSoftPulse | kUiBlink;

// The opacity of a quad with one of kUiWaveFlags at pulse wave t.
inline float wave_opacity(uint32_t flags, float t) {
  // Soft pulse is tested before blink, and plain pulse is what remains. Soft pulse stays within
  // 0.3 to 1; blink is off while the wave is below one half.
  if (flags & kUiSoftPulse) return 0.7f * t + 0.3f;
  if (flags & kUiBlink) return t < 0.5f ? 0.0f : 1.0f;
  return t;
}

}  // namespace

SpriteQuad ui_build_quad(const Ui& ui, const SpriteDraw& d) {
  SpriteQuad q;
  q.shader_value = 0;
  q.shader_pair[0] = q.shader_pair[1] = 0;
  q.alpha_left = q.alpha_right = 1;
  q.placement = 0;
  q.view = ui.view_index;
  q.texture_ref = d.sprite;
  q.uv0[0] = std::trunc(d.src[0]);
  q.uv0[1] = std::trunc(d.src[1]);
  q.uv1[0] = std::trunc(d.src[2]);
  q.uv1[1] = std::trunc(d.src[3]);
  // The half extents use the raw source, while the quad's size uses the truncated one. A source
  // from 0 to 10.5 at scale 2 gives a half width of 10.5 but a width of 20.
  float hw = (d.src[2] - d.src[0]) * d.scale[0] * 0.5f, hh = (d.src[3] - d.src[1]) * d.scale[1] * 0.5f;
  q.uv_size[0] = d.src_size[0];
  q.uv_size[1] = d.src_size[1];
  q.position[0] = d.pos[0];
  q.position[1] = d.pos[1];
  if (d.flags & kUiCentred) {
    // The two ways differ when only part of an image is drawn: showing 32 of 64 pixels at scale 1
    // shifts by 16 by source, else by 32. kUiCentreBySource without kUiCentred shifts nothing
    // here.
    if (d.flags & kUiCentreBySource) {
      q.position[0] -= hw;
      q.position[1] -= hh;
    } else {
      q.position[0] -= d.src_size[0] * d.scale[0] * 0.5f;
      q.position[1] -= d.src_size[1] * d.scale[1] * 0.5f;
    }
  }
  q.size[0] = (q.uv1[0] - q.uv0[0]) * d.scale[0];
  q.size[1] = (q.uv1[1] - q.uv0[1]) * d.scale[1];
  q.pivot[0] = hw + d.pivot[0];
  q.pivot[1] = hh + d.pivot[1];
  q.angle = d.angle;
  q.colour = d.colour;
  q.layer = d.layer;
  q.flags = d.flags;
  // The wave flags outrank the others, so a quad both pulsing and hidden still pulses; the
  // request's own opacity counts only when none of these flags is set.
  if (d.flags & kUiWaveFlags) {
    q.opacity = wave_opacity(d.flags, ui_pulse_wave(ui));
  } else if (d.flags & kUiHidden) {
    q.opacity = 0;
  } else if (d.flags & kUiOpaque) {
    q.opacity = 1;
  } else {
    q.opacity = d.opacity;
  }
  if (ui.overlay) {
    q.flags |= kUiOverlay;
    // Layer 260 (0x104) becomes 0x7104, while layers from 0x1000 up, such as the fade's 0x7FFF,
    // keep their number.
    if (q.layer < 0x1000) q.layer += 0x7000;
  }
  return q;
}

void ui_submit_sprite(Ui& ui, const SpriteDraw& d) {
  if (d.sprite == kUiNoSprite) return;
  SpriteQuad q = ui_build_quad(ui, d);
  talk_draw_list_push(ui.sprites, q);
}

void ui_submit_sprite_clipped(Ui& ui, const SpriteDraw& d, float x0, float y0, float x1, float y1) {
  if (d.sprite == kUiNoSprite) return;
  SpriteQuad q = ui_build_quad(ui, d);
  // An empty or reversed clip rectangle means the whole 640 by 480 screen, not nothing.
  if (x0 >= x1 || y0 >= y1) {
    x0 = 0;
    y0 = 0;
    x1 = 640;
    y1 = 480;
  }
  // The cuts below are divided by the scale to turn screen units into source pixels, so a scale of
  // 0 must not get through.
  float sx = d.scale[0] != 0 ? d.scale[0] : 1.0f, sy = d.scale[1] != 0 ? d.scale[1] : 1.0f;
  float& x = q.position[0];
  float& y = q.position[1];
  float& w = q.size[0];
  float& h = q.size[1];
  if (x < x0) {
    // At scale 2 with x = 90 and x0 = 100, the cut is 10: the source starts 5 pixels later, and
    // the quad is 10 narrower.
    float cut = x0 - x;
    q.uv0[0] += cut / sx;
    w -= cut;
    x = x0;
  }
  if (y < y0) {
    float cut = y0 - y;
    q.uv0[1] += cut / sy;
    h -= cut;
    y = y0;
  }
  // Must follow the left and top cuts, as it works from the position and size they leave.
  if (x + w > x1) {
    float excess = x + w - x1;
    q.uv1[0] -= excess / sx;
    w = x1 - x;
  }
  if (y + h > y1) {
    float excess = y + h - y1;
    q.uv1[1] -= excess / sy;
    h = y1 - y;
  }
  // Also drops quads wholly outside: x = 700 against x1 = 640 leaves w = -60.
  if (w <= 0 || h <= 0) return;
  talk_draw_list_push(ui.sprites, q);
}

// Takes quads that are already built and changes only their order and, for the wave flags, their
// opacity. The source must not lie inside ui.sprites, because the insert may move that storage.
void ui_submit_quads(Ui& ui, const SpriteQuad* quads, size_t count) {
  const size_t base = ui.sprites.size();
  ui.sprites.insert(ui.sprites.end(), quads, quads + count);
  SpriteQuad* q = ui.sprites.data() + base;
  bool have_wave = false;
  float t = 0;
  for (size_t i = 0; i < count; ++i) {
    // The order is the index in the whole list: after 10 earlier quads, the first new one gets 10.
    q[i].order = static_cast<int32_t>(base + i);
    const uint32_t f = q[i].flags;
    if (!(f & kUiWaveFlags)) continue;
    // Worked out at the first quad that needs it and shared by the rest of the batch.
    if (!have_wave) t = ui_pulse_wave(ui), have_wave = true;
    q[i].opacity = wave_opacity(f, t);
  }
}

void Ui::draw_sprite_entry(const SpriteSlot& slot) {
  if (!image_in_table(*this, slot.sprite)) return;
  SpriteDraw d;
  ui_sprite_draw(d, *this, slot.sprite);
  d.pos[0] = slot.x;
  d.pos[1] = slot.y;
  // In a slot, blend holds the layer, and z below holds the opacity.
  d.layer = static_cast<uint32_t>(slot.blend);
  d.colour = slot.color;
  d.opacity = slot.z;
  d.flags = slot.flags | kUiCentreBySource;
  ui_submit_sprite(*this, d);
}

// The array must end with an entry whose sprite is negative, since nothing else stops the loop.
void ui_draw_sprite_list(Ui& ui, const SpriteSlot* first) {
  if (!first) return;
  for (const SpriteSlot* s = first; s->sprite >= 0; ++s) ui.draw_sprite_entry(*s);
}

int32_t Ui::sprite_width(int32_t image) const {
  if (!image_in_table(*this, image)) return 0;
  const UiImage& im = images.images[static_cast<size_t>(image)];
  return static_cast<int32_t>(im.x1 - im.x0);
}

int32_t Ui::sprite_height(int32_t image) const {
  if (!image_in_table(*this, image)) return 0;
  const UiImage& im = images.images[static_cast<size_t>(image)];
  return static_cast<int32_t>(im.y1 - im.y0);
}

void ui_sprite_rect(UiRect& out, const Ui& ui, int32_t image, float x, float y, bool centred) {
  float w = static_cast<float>(ui.sprite_width(image)), h = static_cast<float>(ui.sprite_height(image));
  if (centred) {
    x -= w / 2;
    y -= h / 2;
  }
  out = UiRect{x, y, x + w, y + h, image};
}

void ui_play_sound(Ui& ui, int32_t bank, int32_t cue) {
  if (bank < 0 || cue < 0 || !ui.audio) return;
  ui.audio->play_cue(bank, cue, 0, nullptr);
}

void Ui::play_music(int32_t track, bool looped) {
  if (audio) audio->play_music(track, looped, 1.0f, 0);
}

void ui_stop_music(Ui& ui) {
  if (ui.audio) ui.audio->stop_music(0);
}

int32_t Ui::current_music() const { return audio ? audio->current_track() : -1; }

// fade_state runs 0 idle, 1 fading out, 2 fully covered, 3 fading in, and back to 0. A fade out
// starts only from 0 and a fade in only from 2; otherwise the call returns false and changes
// nothing.
bool Ui::fade_out(float frames, uint32_t colour) {
  if (fade_state != 0) return false;
  // A length of 0 still needs a nonzero divisor; the first draw_fade then computes 1 - 0 / 1 and
  // is fully covered at once.
  fade_total = frames == 0 ? 1.0f : frames;
  fade_remaining = frames;
  fade_colour = colour;
  fade_state = 1;
  return true;
}

bool Ui::fade_in(float frames) {
  if (fade_state != 2) return false;
  fade_total = frames == 0 ? 1.0f : frames;
  fade_remaining = frames;
  fade_state = 3;
  return true;
}

// Both draws the fade and advances it, so it belongs once in each update. At cadence 30 a fade out
// of 4 frames has 4, 2 and 0 left on successive draws, giving opacity 0, 0.5 and 1.
void Ui::draw_fade() {
  float a = -1;
  if (fade_state == 1) {
    a = 1 - fade_remaining / fade_total;
    if (fade_remaining <= 0) fade_state = 2;
  } else if (fade_state == 2) {
    a = 1;
  } else if (fade_state == 3) {
    a = fade_remaining / fade_total;
    if (fade_remaining <= 0) fade_state = 0;
  }
  if (a >= 0 && image_in_table(*this, kUiVeilImage)) {
    SpriteDraw d;
    ui_sprite_draw(d, *this, kUiVeilImage);
    d.pos[0] = d.pos[1] = -32;
    d.scale[0] = 22;
    d.scale[1] = 17;
    d.layer = 0x7FFF;
    d.flags = kUiWholeWindow | kUiCentreBySource;
    // The remainder can pass below zero: 3 frames at cadence 30 go 3, 1, -1, which makes a = 1.33.
    // Without the limit, the alpha would overflow its byte.
    d.colour = (static_cast<uint32_t>(std::min(a, 1.0f) * 255.0f) << 24) | (fade_colour & 0xFFFFFFu);
    ui_submit_sprite(*this, d);
  }
  if (fade_remaining > 0) fade_remaining -= static_cast<float>(ui_frames_per_update(cadence));
}

PackFile* Ui::pack_for_file(const std::string& name) {
  auto it = file_packs.find(name);
  if (it == file_packs.end() || !packs) {
    ui_tell_once(*this, "ui: no pack holds " + name);
    return nullptr;
  }
  std::string error;
  PackFile* p = packs->get(it->second, error);
  if (!p) {
    ui_tell_once(*this, "ui: " + error);
    return nullptr;
  }
  // Core is left out of the list, so release_screen_packs does not drop it; other packs are listed
  // once each.
  if (it->second != "core" && std::find(screen_packs.begin(), screen_packs.end(), it->second) == screen_packs.end())
    screen_packs.push_back(it->second);
  return p;
}

bool ui_read_packed_file(Ui& ui, const std::string& name, lsexp::SexpDocument& doc, std::string& error) {
  PackFile* p = ui.pack_for_file(name);
  if (!p) {
    error = "no pack holds " + name;
    return false;
  }
  return p->read_sexp_table(name, doc, error);
}

void ui_tell_once(Ui& ui, const std::string& line) {
  // The exact text is the key, so a repeated line stays silent until Ui::load clears the set.
  if (ui.told.insert(line).second) platform_report(line);
}

bool ui_read_packed_file_told(Ui& ui, const std::string& name, lsexp::SexpDocument& doc) {
  PackFile* p = ui.pack_for_file(name);  // tells its own failure
  if (!p) return false;
  std::string error;
  if (p->read_sexp_table(name, doc, error)) return true;
  ui_tell_once(ui, "ui: " + error);
  return false;
}

// Textures resolved earlier remain in texture_cache and need no pack to be found again.
void Ui::release_screen_packs() {
  if (packs)
    for (const std::string& name : screen_packs) packs->drop(name);
  screen_packs.clear();
}

TextureRef ui_resolve_texture(Ui& ui, const std::string& name) {
  auto it = ui.texture_cache.find(name);
  if (it != ui.texture_cache.end()) return it->second;
  TextureRef ref;
  if (PackFile* p = ui.pack_for_file(name)) {
    if (const PackEntry* e = p->find_named(PACK_TEXTURE, name)) {
      uint8_t code = e->kind_word0 == 1 ? 0 : e->kind_word0 == 2 ? 1 : 2;
      if (ui.renderer)
        ref.texture = ui.renderer->upload_bc_texture(code, e->kind_word1, e->kind_word2, e->kind_word3,
                                                     p->entry_data(*e), e->data_size);
      ref.width = e->kind_word1;
      ref.height = e->kind_word2;
    } else {
      ui_tell_once(ui, "ui: no texture " + name + " in its pack");
    }
  }
  // Failures are cached too, so a name that did not resolve is not looked up again on later
  // frames.
  ui.texture_cache.emplace(name, ref);
  return ref;
}

int32_t Ui::image_texture(int32_t image) {
  if (image < 0 || static_cast<size_t>(image) >= image_files.size() || !renderer) return -1;
  return ui_resolve_texture(*this, image_files[static_cast<size_t>(image)]).texture;
}

int32_t Ui::pointer_pick(const UiRect* rects, int32_t n) const {
  // A pointer at rest picks nothing, even when it lies over a rectangle.
  if (!pointer.moved && !pointer.pressed) return -1;
  return pointer.pick_rect(rects, n);
}

namespace {

void store_texture(std::vector<TextureRef>& table, size_t id, const TextureRef& ref) {
  if (table.size() < id + 1) table.resize(id + 1);
  table[id] = ref;
}

}  // namespace

void ui_submit_frame(Ui& ui) {
  PerfScope perf(kUiPerfSlot, run_perf_now());
  // Blanks last frame's entries but keeps the table's length, so a number not stored again below
  // has no texture.
  std::fill(ui.textures.begin(), ui.textures.end(), TextureRef{});
  const std::string prefix = ui.data_folder + "/";
  for (const auto& [number, path] : ui.sprite_files) {
    if (number < 0 || number > 0xFFFF) continue;
    // Packs are searched by names relative to the data folder, so that prefix is cut off; other
    // paths are used as they stand.
    std::string name = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    store_texture(ui.textures, static_cast<size_t>(number), ui_resolve_texture(ui, name));
  }
  for (const SpriteQuad& q : ui.sprites) {
    if (q.texture_ref < kUiImageBase) continue;
    size_t image = static_cast<size_t>(q.texture_ref - kUiImageBase);
    if (image >= ui.image_files.size()) continue;
    if (ui.image_files[image].empty()) {
      // A gap in ui/images.sexp's ids: no file to look for, and one line that
      // says which image, where "no pack holds" would name nothing.
      ui_tell_once(ui, "ui: no image " + std::to_string(image) + " in ui/images.sexp");
      store_texture(ui.textures, static_cast<size_t>(q.texture_ref), TextureRef{});
      continue;
    }
    store_texture(ui.textures, static_cast<size_t>(q.texture_ref), ui_resolve_texture(ui, ui.image_files[image]));
  }
  // Both pictures share one slot, and the movie picture wins when both are present.
  if (ui.movie_picture.texture >= 0)
    store_texture(ui.textures, kUiMovieSprite, ui.movie_picture);
  else if (ui.second_picture.texture >= 0)
    store_texture(ui.textures, kUiMovieSprite, ui.second_picture);
  // Repeated after the frame's quads are complete, because the choice of screen may depend on
  // them. The pointer and the anchor layout below must use this same screen.
  ui.current_screen = ui_find_anchor_screen(ui.anchor_screens, ui.state, &ui.sprites);
  ui.pointer.screen = ui.current_screen;
  anchor_dump(ui.current_screen, ui.renderer, ui.sprites);
  build_anchor_quads(ui.current_screen, ui.renderer, ui.sprites, ui.output, ui.overlay_screen);
  if (ui.renderer) {
    ui.renderer->picture_offset[0] = ui.picture_offset[0];
    ui.renderer->picture_offset[1] = ui.picture_offset[1];
  }
  if (ui.picture_offset[0] != 0 || ui.picture_offset[1] != 0) {
    for (SpriteQuad& q : ui.output) {
      // Whole-window quads, such as the fade veil, and layers of class 15 stay put while the rest
      // of the picture shifts.
      if (talk_draw_layer_class(static_cast<int>(q.layer)) == 15 || (q.flags & kUiWholeWindow)) continue;
      q.position[0] += static_cast<float>(ui.picture_offset[0]);
      q.position[1] += static_cast<float>(ui.picture_offset[1]);
    }
  }
  if (ui.renderer) ui.renderer->set_sprites(ui.output, ui.textures);
}
