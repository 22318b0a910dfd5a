/*
 * Paints the area select screen from the AreaSelectScreen record. One factor, 0 for the area
 * choice and 1 for the command menu, places both halves, and between those ends both are drawn.
 * Drawing also stores hit rectangles in the record for the cursor and accept handling, so a
 * rectangle is only as fresh as the last draw that wrote it. The picture exchange takes its key
 * frames from an address-to-value map: layout tables are flattened into words, tracks are gathered
 * through pointer words, then evaluated at a time in 60 Hz frames.
 */
#include "src/story/town_area_draw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

#include "src/frontend/frontend.h"
#include "src/story/story.h"
#include "src/story/town_area_select.h"
#include "src/story/town_hub_internal.h"
#include "src/story/town_text.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

const std::string kAreaJob = "job";
// A key into the area_select value map, not a pointer: eight image words of four bytes each start
// here.
constexpr uint32_t kTabAddress = 0x1DAB28;
constexpr uint32_t kAreaHelp = 0x1DAAFC;
constexpr uint32_t kCommandHelp = 0x1DAB0C;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kAreaText = 0xFFF0F0F0u, kGrey = 0xFF404040u, kMark = 0xFF808080u;
constexpr uint32_t kAreaMapTint = 0xFF6DFFF1u;
// The picture exchange's four sprites: position, scale and opacity tracks.
constexpr uint32_t kTrackSets[4][3] = {{0x1DABD8, 0x1DABDC, 0x1DABE0},
                                       {0x1DAC78, 0x1DAC7C, 0x1DAC80},
                                       {0x1DACB4, 0x1DACB8, 0x1DACBC},
                                       {0x1DACF0, 0x1DACF4, 0x1DACF8}};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A whole hexadecimal number of 1..8 digits.
bool read_hex(std::string_view s, uint32_t& out) {
  // Eight hex digits fit 32 bits, so the length test rules out overflow. The end pointer test
  // refuses trailing characters: "12G" fails, although out has by then been set to 0x12.
  if (s.empty() || s.size() > 8) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out, 16);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "name" or "name+hex": a table's address, or "D_" and hex digits; 0 else.
uint32_t word_address(std::string_view s, const std::map<std::string, uint32_t, std::less<>>& names) {
  uint32_t offset = 0;
  const size_t plus = s.find('+');
  if (plus != std::string_view::npos) {
    // A bad offset voids the whole word instead of falling back to the bare name.
    if (!read_hex(s.substr(plus + 1), offset)) return 0;
    s = s.substr(0, plus);
  }
  if (s.empty()) return 0;
  // Table names win over the D_ form. With no such table, "D_1DAB28+8" gives 0x1DAB30.
  if (auto it = names.find(s); it != names.end()) return it->second + offset;
  uint32_t base = 0;
  if (starts_with(s, "D_") && read_hex(s.substr(2), base)) return base + offset;
  return 0;
}

int32_t job_int(Ui& ui, const char* table, int32_t i) { return ui_table_int(ui, kAreaJob, table, i, -1); }

float frames_since(const Ui& ui, int32_t start) {
  // Subtracting unsigned and reading the result as signed keeps the count right when the counter
  // wraps: counter 5 with start -2 gives 7.
  return static_cast<float>(static_cast<int32_t>(ui.frame_counter - static_cast<uint32_t>(start)));
}

void draw_image(Ui& ui, int32_t image, float x, float y, uint32_t code, uint32_t colour = kWhite, uint32_t flags = 0,
                float opacity = 1) {
  ui_draw_sprite(ui, image, x, y, code, colour, flags, opacity);
}

void draw_centred(Ui& ui, int32_t image, float x, float y, uint32_t code, uint32_t colour = kWhite, uint32_t flags = 0,
                  float opacity = 1) {
  ui_draw_sprite(ui, image, x, y, code, colour, flags | kUiCentred, opacity);
}

// The result is added to a column index in area_ids, so it must stay 0 or 1.
int32_t area_night(const FrontEnd& fe, const AreaSelectScreen& r, int32_t a) {
  const int32_t t = town_area_tournament(r, a);
  if (a < 0 || a > 2 || t < 0) return 0;
  return story_tournament_row(fe.story_tables, t).night == 1 ? 1 : 0;
}

std::string area_row_text(const std::vector<std::string>& rows, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < rows.size() ? rows[static_cast<size_t>(i)] : std::string();
}

void draw_right_glyphs(Ui& ui, const GlyphText& g, float right, float y, uint32_t code) {
  ui.draw_glyphs(g, right - static_cast<float>(ui.glyphs_width(g)), y, static_cast<int32_t>(code) - 256, 18, 18, kAreaText,
                 40, 0);
}

void draw_area_choice(FrontEnd& fe, Ui& ui, AreaSelectScreen& r, float c, float h) {
  const World& w = *fe.world;
  const int32_t f = r.shown_area, g = r.from_area;
  draw_image(ui, 850, 316 + h, 219, 259);
  draw_image(ui, 852, 21 - h, 97, 260);
  // A row of area_ids has four images: two for the main picture, chosen by area_night, then the
  // one drawn at (41, 250) and the side image.
  const int32_t side = job_int(ui, "area_ids", 4 * f + 3);
  r.picture_moving = town_draw_area_picture(ui, job_int(ui, "area_ids", 4 * f + area_night(fe, r, f)),
                                            job_int(ui, "area_ids", 4 * g + area_night(fe, r, g)), r.area_change_frame,
                                            71, 115, 3, std::trunc(-h));
  const float sw = static_cast<float>(ui.sprite_width(side)), sh = static_cast<float>(ui.sprite_height(side));
  if (r.picture_moving) {
    // Cross-fades the texts and side images of both areas over 21 frames: at frame 7 the new ones
    // have opacity 1/3 and the old ones 2/3.
    const float i = frames_since(ui, r.area_change_frame) / 21;
    draw_image(ui, job_int(ui, "area_ids", 4 * f + 2), 41, 250, 261, kWhite, 0, i);
    draw_image(ui, side, 316, 111, 258, kWhite, 0, i);
    draw_image(ui, job_int(ui, "area_ids", 4 * g + 2), 41, 250, 262, kWhite, 0, 1 - i);
    draw_image(ui, job_int(ui, "area_ids", 4 * g + 3), 316, 111, 258, kWhite, 0, 1 - i);
  } else if (c > 0 && c < 1) {
    for (int32_t i = 0; i < 10; ++i) {
      // Ten copies form a trail, copy i running i frames ahead. Three frames into the opening
      // slide, copy 0 has s = 0.375 and x = 206.5, while copy 5 has s = 1 and already rests at 24.
      float s = (frames_since(ui, r.slide_start) + static_cast<float>(i)) * 0.125f;
      if (r.slide == 2) s = 1 - s;
      const float x = s < 0 ? 316 : std::clamp(316 - 292 * std::min(1.0f, s), 24.0f, 316.0f);
      // The copies furthest ahead are the most solid: opacity is 0 for copy 0, 0.5 for copy 1 and
      // about 0.998 for copy 9.
      draw_centred(ui, side, sw / 2 + x, sh / 2 + 111, 258, kWhite, 0, 1 - std::pow(0.5f, static_cast<float>(i)));
    }
  } else {
    draw_image(ui, job_int(ui, "area_ids", 4 * f + 2), 41, 250, 261);
    // This call places the centre, so half the size is added to put the top left corner at (316,
    // 111), where the exchange branch draws it.
    draw_centred(ui, side, 316 + sw / 2, sh / 2 + 111, 258);
  }
  const int32_t status = story_slot_status(w.story, fe.story_tables, static_cast<uint32_t>(f));
  const int32_t t = town_area_tournament(r, f);
  if (status == 1) {
    draw_image(ui, 843, 71 - h, 115, 262);
    draw_image(ui, 862, 71 - h, 115, 261, kWhite, 0, 0.5f);
  } else if (status >= 2 && status <= 5 && f >= 0 && f <= 2 && t >= 0) {
    // The texts leave to the right while the pictures leave to the left, so h is added here and
    // subtracted there.
    const float x = std::trunc(575 + h);
    draw_right_glyphs(ui, town_name_glyphs(ui, area_row_text(fe.roster_tables.tournament_names, t)), x, 235, 258);
    draw_right_glyphs(
        ui, town_name_glyphs(ui, area_row_text(fe.roster_tables.rule_names, story_tournament_rule(fe.story_tables, t))), x,
        271, 258);
    const TournamentRule& rule = story_rule_row(fe.story_tables, story_tournament_rule(fe.story_tables, t));
    ui.draw_money(rule.entry_fee, 552 + h, 308, 258, 9, kAreaText);
    // Tournaments 52 to 54 do not get the won mark even when they have been won.
    if (story_tournament_won(w.story, static_cast<uint32_t>(t)) && (t < 52 || t > 54))
      draw_image(ui, 842, 127 - h, 243 - h, 4);
  }
  const float l = std::min(1.0f, frames_since(ui, r.intro_start) / 24);
  const float l2 = std::min(1.0f, frames_since(ui, r.intro_start) / 23);
  // The four items fly in over 24 frames from the offsets in e: item 0 goes from -520 to 50, item
  // 1 from -378 to 152. Opening the command menu sends them back, so item 0 is at -235 when c is
  // 0.5.
  const float m[4] = {570 * l - 520, 530 * l - 378, 490 * l - 236, 450 * l - 94};
  const float e[4] = {-520, -378, -236, -94};
  for (int32_t k = 0; k < kAreaItems; ++k) {
    const float x = m[k] + (e[k] - m[k]) * c;
    const int32_t plain = town_area_tab_value(ui, 4 + k);
    draw_image(ui, plain, x, 371, 258);
    // The rectangle follows the moving item, so the mouse test matches what is on screen.
    ui_sprite_rect(r.area_rects[k], ui, plain, x, 371, false);
    if (k == r.area) draw_image(ui, town_area_tab_value(ui, k), x, 371, 259, kWhite, kUiPulse);
  }
  draw_image(ui, 857, 450 * l2 - 450, 385, 257);
}

void draw_command_menu(FrontEnd& fe, Ui& ui, AreaSelectScreen& r, float c) {
  const int32_t t = town_area_tournament(r, r.area);
  const int32_t rule = t >= 0 ? story_tournament_rule(fe.story_tables, t) : -1;
  for (int32_t j = 0; j < kAreaCommands; ++j) {
    // The last command appears only once the menu has fully arrived.
    if (j == 5 && c < 1) continue;
    uint32_t colour = kWhite;
    // These two tests mirror the refusals in command_menu of town_area_select.cpp. Change them
    // together, or a grey command would be accepted or a white one refused.
    if (j == 0 && (rule == 25 || !r.entry_allowed)) colour = kGrey;
    if (j == 1 && !(t >= 0 && (rule == 0 || rule == 4 || rule == 25))) colour = kGrey;
    const float x =
        static_cast<float>(job_int(ui, "job_item_positions", 2 * j)) - static_cast<float>(2 * j + 292) * (1 - c);
    const float y = static_cast<float>(job_int(ui, "job_item_positions", 2 * j + 1));
    const int32_t plain = job_int(ui, "job_item_sprites", 2 * j);
    draw_image(ui, plain, x, y, 258, colour);
    ui_sprite_rect(r.command_rects[j], ui, plain, x, y, false);
    // The highlight waits until the slide has finished and its state is cleared.
    if (c >= 1 && r.slide == 0 && j == r.command)
      draw_image(ui, job_int(ui, "job_item_sprites", 2 * j + 1), x, y, 259, colour, kUiPulse);
  }
  // At c = 1 draw_area_choice is no longer called, so the side image is drawn here, at the x of 24
  // where its slide ended.
  if (c >= 1) {
    draw_image(ui, job_int(ui, "area_ids", 4 * r.area + 3), 24, 111, 258);
    draw_image(ui, 857, 0, 385, 257);
  }
  if (r.area < 0 || r.area > 2) return;
  const int32_t a = r.area;
  const float n = frames_since(ui, r.menu_start);
  draw_image(ui, 903, 263 + 292 * (1 - c), 96, 3, kWhite, 0, std::min(1.0f, 0.05f * n + 0.5f));
  auto overlay = [&](int32_t k, float opacity) {
    // A negative table entry means no overlay at this step.
    const int32_t image = job_int(ui, "job_map_overlays", 4 * a + k);
    if (image >= 0) draw_image(ui, image, 234, 73, 4, kAreaMapTint, 1, opacity);
  };
  if (n <= 9) {
    overlay(0, std::min(1.0f, 0.1f * n));
  } else {
    // After the first overlay has faded in, each one hands over to the next in ten frames. At n =
    // 25, k is 1 and u is 0.5, so overlays 1 and 2 are both half visible; from n = 40 overlay 3
    // stays at full opacity.
    const int32_t k = n < 20 ? 0 : n < 30 ? 1 : 2;
    const float u = std::min(1.0f, (n - static_cast<float>(10 * k) - 10) * 0.1f);
    overlay(k, 1 - u);
    overlay(k + 1, u);
  }
  for (int32_t k = 0; k < town_gate_count(a); ++k)
    draw_image(ui, 897, static_cast<float>(job_int(ui, "job_route_mark_points", 6 * a + 2 * k + 8)) + 292 * (1 - c),
               static_cast<float>(job_int(ui, "job_route_mark_points", 6 * a + 2 * k + 9)), 257, kMark);
}

}  // namespace

int64_t AreaValue::integer() const {
  // NaN and infinities must be caught here, because converting them to an integer is undefined.
  if (!std::isfinite(number)) return 0;
  const double t = std::trunc(number);
  // The limits keep the double inside the int64_t range before the cast. Beyond them the word is
  // all ones or 0, so 1e19 reads as -1 unflagged and 4294967295 flagged.
  const uint64_t bits = t >= 9.2e18 ? UINT64_MAX : t <= -9.2e18 ? 0 : static_cast<uint64_t>(static_cast<int64_t>(t));
  const uint32_t word = static_cast<uint32_t>(bits);
  return flagged ? static_cast<int64_t>(word) : static_cast<int64_t>(static_cast<int32_t>(word));
}

AreaValueMap town_area_values_from_tables(const std::vector<LayoutTable>& tables) {
  std::map<std::string, uint32_t, std::less<>> names;
  // All names are collected before any word is resolved, since a table may refer to one that comes
  // later. For a repeated name the first address stays.
  for (const LayoutTable& t : tables) names.emplace(t.name, static_cast<uint32_t>(t.va));
  AreaValueMap map;
  for (const LayoutTable& t : tables) {
    uint32_t at = static_cast<uint32_t>(t.va);
    auto put = [&](double v, bool flagged) {
      map[at] = AreaValue{v, flagged};
      // Each value takes four bytes, so the order and number of put calls fix the addresses. A
      // sprite row covers 28 bytes, and leaving one field out would shift all that follow it in
      // the table.
      at += 4;
    };
    if (t.layout == "SpriteSlot") {
      for (const SpriteSlot& s : t.sprite_slots) {
        put(s.sprite, false);
        put(s.x, false);
        put(s.y, false);
        put(s.blend, false);
        put(s.color, true);
        put(s.z, false);
        put(s.flags, true);
      }
    } else if (starts_with(t.layout, "Words_")) {
      // The flat strings are used only when there are no rows. A word that does not resolve is
      // still stored as 0, which keeps the later addresses in place.
      if (t.row_strings.empty())
        for (const std::string& s : t.strings) put(word_address(s, names), false);
      for (const std::vector<std::string>& row : t.row_strings)
        for (const std::string& s : row) put(word_address(s, names), false);
    } else if (t.layout == "int" || t.layout == "float") {
      for (double v : t.numbers) put(v, false);
    }
  }
  return map;
}

const AreaValueMap& town_area_values(Ui& ui) {
  // Built once for the run from the file the Ui has loaded.
  static const std::unique_ptr<const AreaValueMap> map =
      std::make_unique<const AreaValueMap>(town_area_values_from_tables(ui.layout_file("area_select")));
  // The map comes from the Ui of the first call; a different Ui passed later gets the same map.
  return *map;
}

AreaValue town_area_value(const AreaValueMap& map, uint32_t address) {
  auto it = map.find(address);
  // An absent address reads as 0, which town_area_track takes as a null pointer.
  return it == map.end() ? AreaValue{} : it->second;
}

AreaValue town_area_value(Ui& ui, uint32_t address) { return town_area_value(town_area_values(ui), address); }

AreaTrack town_area_track(const AreaValueMap& map, uint32_t address, int32_t n, bool as_float) {
  AreaTrack track;
  // AreaKey holds two values, so a larger n would write past its end.
  n = std::clamp(n, 1, 2);
  // The given address holds a pointer word, and the keys start where that word points. A zero
  // pointer gives an empty track, for which town_draw_keyed_sprite has defaults.
  uint32_t p = static_cast<uint32_t>(town_area_value(map, address).integer());
  if (p == 0) return track;
  for (int32_t k = 0; k < kAreaTrackKeys; ++k) {
    AreaKey key;
    key.time = static_cast<int32_t>(town_area_value(map, p).integer());
    for (int32_t i = 0; i < n; ++i) {
      const AreaValue v = town_area_value(map, p + 4u * static_cast<uint32_t>(i + 1));
      // Without as_float, fractions are dropped and the value wraps to 32 bits.
      key.v[i] = as_float ? static_cast<float>(v.number) : static_cast<float>(v.integer());
    }
    track.keys.push_back(key);
    // The end key is stored before the loop stops, because town_area_track_at recognises the end
    // by it.
    if (key.time < 0) break;
    // A key is its time and n values: 12 bytes for n = 2, 8 for n = 1.
    p += 4u * static_cast<uint32_t>(n + 1);
  }
  return track;
}

AreaTrack town_area_track(Ui& ui, uint32_t address, int32_t n, bool as_float) {
  return town_area_track(town_area_values(ui), address, n, as_float);
}

int32_t town_area_tab_value(Ui& ui, int32_t n) {
  // The unsigned cast keeps a negative n in range: -1 becomes 7.
  const uint32_t k = static_cast<uint32_t>(n) % 8u;
  return static_cast<int32_t>(town_area_value(ui, kTabAddress + 4 * k).integer());
}

AreaTrackPoint town_area_track_at(const AreaTrack& track, float t) {
  AreaTrackPoint out;
  // Finds the first key that is later than t or ends the track, then blends from the key before
  // it. With keys 0:10, 10:30 and an end key, t = 5 gives 20, and t = 10 gives 30 with ended set.
  const std::vector<AreaKey>& k = track.keys;
  size_t n = 0;
  while (n < k.size() && !(k[n].time < 0 || static_cast<float>(k[n].time) > t)) ++n;
  if (n == k.size()) {
    // Every key passed without an end key: the track rests on the last.
    out.v[0] = k.back().v[0];
    out.v[1] = k.back().v[1];
    out.ended = true;
    return out;
  }
  const AreaKey& next = k[n];
  const AreaKey& prev = k[n == 0 ? 0 : n - 1];
  // Stops on the end key, keeping the values of the key before it. A first key at time 0 also
  // lands here when t is negative.
  if (next.time <= 0) {
    out.v[0] = prev.v[0];
    out.v[1] = prev.v[1];
    out.ended = true;
    return out;
  }
  // If t lies before the first key, prev and next are the same key. The division then gives minus
  // infinity, which the clamp turns into 0, so the first key's values hold.
  const float f =
      std::clamp((t - static_cast<float>(prev.time)) / static_cast<float>(next.time - prev.time), 0.0f, 1.0f);
  for (int i = 0; i < 2; ++i) out.v[i] = prev.v[i] + (next.v[i] - prev.v[i]) * f;
  return out;
}

bool town_draw_keyed_sprite(Ui& ui, float time, int32_t image, const AreaTrackSet& set, float x, uint32_t code, float y,
                            float dx) {
  AreaTrackPoint pos, scale, opacity;
  // With no position track, x and y are the top left corner and are turned into a centre. A track
  // gives the centre itself, and then x and y are ignored and only dx shifts the sprite.
  if (set.position.keys.empty()) {
    pos.v[0] = x + static_cast<float>(ui.sprite_width(image)) / 2;
    pos.v[1] = y + static_cast<float>(ui.sprite_height(image)) / 2;
    pos.ended = true;
  } else {
    pos = town_area_track_at(set.position, time);
  }
  if (set.scale.keys.empty()) {
    scale.v[0] = scale.v[1] = 1;
    scale.ended = true;
  } else {
    scale = town_area_track_at(set.scale, time);
  }
  if (set.opacity.keys.empty()) {
    opacity.v[0] = 1;
    opacity.ended = true;
  } else {
    opacity = town_area_track_at(set.opacity, time);
  }
  // A negative image draws nothing, but the tracks still decide the return value.
  if (image >= 0) {
    SpriteDraw d;
    ui_sprite_draw(d, ui, image);
    d.pos[0] = pos.v[0] + dx;
    d.pos[1] = pos.v[1];
    d.scale[0] = scale.v[0];
    d.scale[1] = scale.v[1];
    d.opacity = opacity.v[0];
    d.layer = code;
    d.flags |= kUiCentred;
    ui_submit_sprite(ui, d);
  }
  return pos.ended && scale.ended && opacity.ended;
}

bool town_draw_area_picture(Ui& ui, int32_t new_image, int32_t old_image, int32_t start, float x, float y,
                            uint32_t code, float dx) {
  // A start of -1 means no exchange has begun, so the new picture is simply shown at rest.
  if (start == -1) {
    draw_image(ui, new_image, x + dx, y, code);
    return false;
  }
  // Converts counted frames to the 60 Hz frames of the keys: at a cadence of 30, ten frames make
  // time 20. The lower bound of 1 avoids dividing by zero.
  const float time = 60.0f / static_cast<float>(std::max(1, ui.cadence)) * frames_since(ui, start);
  const int32_t images[4] = {old_image, new_image, 862, 862};
  bool ended = true;
  for (int i = 0; i < 4; ++i) {
    AreaTrackSet set{town_area_track(ui, kTrackSets[i][0], 2, false), town_area_track(ui, kTrackSets[i][1], 2, true),
                     town_area_track(ui, kTrackSets[i][2], 1, true)};
    // The draw call stands left of && so that it runs for all four sprites; the other way round,
    // the first unfinished one would stop the rest from being drawn.
    ended = town_draw_keyed_sprite(ui, time, images[i], set, x, code + static_cast<uint32_t>(i), y, dx) && ended;
  }
  return !ended;
}

GlyphText town_name_glyphs(Ui& ui, const std::string& text) {
  GlyphText g;
  ui_text_to_glyphs(g, ui, text);
  while (!g.empty() && g.back() == -1) g.pop_back();
  // Leaves at most 20 glyphs and exactly one closing -1, whatever ending the conversion gave.
  if (g.size() > 20) g.resize(20);
  g.push_back(-1);
  return g;
}

uint32_t town_area_help_text(int32_t n) { return kAreaHelp + 4 * static_cast<uint32_t>(n); }
uint32_t town_command_help_text(int32_t n) { return kCommandHelp + 4 * static_cast<uint32_t>(n); }

void town_area_select_reset_help(Ui& ui, AreaSelectScreen& r, int32_t n) {
  if (n < 0 || n > 10) return;
  ui_ticker_set_text(ui, r.help[n], town_game_text(ui, town_area_help_text(n)));
}

void town_area_select_set_help(Ui& ui, AreaSelectScreen& r) {
  for (int32_t n = 0; n <= 10; ++n) town_area_select_reset_help(ui, r, n);
  std::string text;
  ui_game_text(text, ui, "str.17ace8");
  ui_ticker_set_text(ui, r.help[11], text);
  ui_game_text(text, ui, "str.17ac38");
  ui_ticker_set(ui, r.help[12], 0, 74, text, 0, 0, 640, 480);
}

float town_area_slide_factor(const Ui& ui, const AreaSelectScreen& r) {
  // A slide lasts eight frames and then holds its end value. It has to hold until the caller
  // clears slide and sets menu_open, or the screen would jump.
  const float s = std::min(1.0f, frames_since(ui, r.slide_start) * 0.125f);
  if (r.slide == 1) return s;
  if (r.slide == 2) return 1 - s;
  return r.menu_open == 1 ? 1.0f : 0.0f;
}

void town_area_select_draw(FrontEnd& fe, Ui& ui, AreaSelectScreen& r) {
  if (!fe.world) return;
  const float c = town_area_slide_factor(ui, r), h = 292 * c;
  town_hub::draw_counters(ui, *fe.world, 264);
  draw_image(ui, 840, 0, 0, 1);
  draw_image(ui, 876, 0, 0, 257);
  draw_image(ui, 841, 0, 376, 257);
  ui.draw_selected_garage_plate(*fe.world, r.plate_start, 335, 264, true);
  // Both calls run while c is strictly between 0 and 1, which is how the halves pass each other.
  if (c < 1) draw_area_choice(fe, ui, r, c, h);
  if (c > 0) draw_command_menu(fe, ui, r, c);
  int32_t line = r.area;
  if (r.info_view == 2)
    line = 12;
  else if (r.info_view == 1)
    line = 11;
  else if (c >= 1 && r.menu_open == 1)
    line = 4 + r.command;
  if (line >= 0 && line < kAreaHelpLines) ui.draw_ticker(r.help[line], kAreaText, 263);
}

void town_area_select_draw_gates(FrontEnd&, Ui& ui, AreaSelectScreen& r) {
  draw_image(ui, 857, 0, 385, 257);
  draw_image(ui, 892, 60, 159, 260);
  draw_image(ui, 3122, 167, 229, 261);
  draw_image(ui, 3134, 193, 231, 261);
  const int32_t a = r.area;
  if (a >= 0 && a <= 2) {
    const int32_t gates = town_gate_count(a);
    // Three gates stand at 81, 140 and 199, two at 111 and 170, so both rows have nearly the same
    // middle.
    const float x0 = a == 0 ? 81 : 111;
    for (int32_t i = 0; i < gates; ++i) {
      const float x = x0 + 59 * static_cast<float>(i);
      draw_image(ui, 893 + i, x, 193, 261, kMark);
      if (i == r.gate) draw_image(ui, 893 + i, x, 193, 262, 0xFFFFD300u, kUiPulse);
    }
    for (int32_t i = 0; i < gates; ++i) {
      const float x = std::trunc(static_cast<float>(job_int(ui, "job_gate_points", 6 * a + 2 * i)));
      const float y = std::trunc(static_cast<float>(job_int(ui, "job_gate_points", 6 * a + 2 * i + 1)));
      draw_centred(ui, 896, x, y, 257, kMark);
      // Stored for every gate, before the test that skips those not chosen, so the mouse can reach
      // them all.
      ui_sprite_rect(r.gate_rects[i], ui, 896, x, y, true);
      if (i != r.gate) continue;
      SpriteDraw d;
      ui_sprite_draw(d, ui, 912);
      d.pos[0] = x;
      d.pos[1] = y;
      d.layer = 259;
      d.colour = 0xFFFEB90Eu;
      d.angle = static_cast<float>(ui.frame_counter) * 0.1f;
      d.flags |= kUiCentred;
      ui_submit_sprite(ui, d);
      draw_centred(ui, 896, x, y, 258, 0xFFFFCD00u, kUiPulse);
    }
  }
  ui.draw_ticker(r.help[10], kAreaText, 263);
}
