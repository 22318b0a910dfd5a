/*
 * Presents the outcome of a story fight and settles the story's money. town_result_update walks
 * the phases: set_up fixes the settlement, header and trophy, counting raises the numbers one
 * after another and then rolls the money, and town_result_finish puts everything at its end value
 * before the menu opens. ResultScreen carries the state between updates, with count_time placing
 * the parts of the panel and trophy_time the trophy. town_result_enter must reset it first, and
 * town_result_leave books the fight only when the cursor stood on the second item.
 */
#include "src/story/town_result.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/story/story.h"
#include "src/story/town_text.h"
#include "src/ui/layouts.h"
#include "src/ui/menu_anims.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

// kTrophy runs before kCounting although its number is the highest; that number is what lets the
// >= kFadeIn test at the end of town_result_update include it.
enum ResultPhase : int32_t {
  kDelay = 0,
  kSetUp = 1,
  kFadeInSetUp = 2,
  kFadeIn = 3,
  kCounting = 4,
  kMenu = 5,
  kFadeOut = 6,
  kDone = 7,
  kTrophy = 8,
};

constexpr int32_t kFromReplay = 5;
constexpr float kCountEnd = 3600;
constexpr int64_t kMoneyMax = 99999999;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kPanelLayer = 0x103;
constexpr uint32_t kNumberLayer = 260;
constexpr int32_t kBackdropFight = 2;
constexpr uint32_t kHelpText = 0x249840;

const char* const kFile = "result";

// The tilts go to rotation[0] and the roll to rotation[2]. start[0] is 0 in each row, and
// town_result_trophy_pose relies on that by scaling end[0] alone.
struct Pose {
  float start[3], end[3];
  float start_tilt, end_tilt, end_roll;
};
constexpr Pose kPoses[3] = {
    {{0, -2.0f, -3.0f}, {4.6f, 0.1f, 3.6f}, -0.39f, -0.4f, 0.11f},
    {{0, -0.6f, -3.0f}, {4.3f, 0.6f, 2.3f}, -0.25f, -0.33f, 0.07f},
    {{0, -0.8f, -4.0f}, {3.2f, 0.2f, -0.7f}, -0.33f, -0.33f, 0.07f},
};

// Adds in 64 bits so the sum cannot overflow before it is clamped: 500 with a settlement of -800
// gives 0, and the upper end stops at 99999999.
int64_t settled_money(const BattleResult& result, int32_t settlement) {
  return std::clamp(int64_t{result.money_before} + settlement, int64_t{0}, kMoneyMax);
}

int32_t digits(int64_t v) {
  int32_t n = 1;
  for (v = v < 0 ? -v : v; v >= 10; v /= 10) ++n;
  return n;
}

void copy_counters(ResultScreen& r, const BattleResult& result) {
  r.kills = result.kills;
  r.duration = result.steps;
  r.prize = static_cast<uint32_t>(result.prize);
  for (int i = 0; i < 4; ++i) r.weapon_repair[i] = static_cast<uint32_t>(result.weapon_repair[i]);
  r.frame_repair = static_cast<uint32_t>(result.frame_repair);
  r.repairs = static_cast<uint32_t>(result.repairs);
}

// Rows 0 and 3 keep their 0, since town_result_draw puts no number on them. Row 10 reads the live
// story money, which is why it rolls while roll_money works.
void refresh_rows(ResultScreen& r, const World& w) {
  r.rows[1] = w.battle_state.result.money_before;
  r.rows[2] = r.prize;
  for (int i = 0; i < 4; ++i) r.rows[4 + i] = r.weapon_repair[i];
  r.rows[8] = r.frame_repair;
  r.rows[9] = r.repairs;
  r.rows[10] = w.story.money;
}

// Moves the first counter short of its target; false when all are there.
bool count_one(ResultScreen& r, const BattleResult& result, const Ui& ui) {
  uint32_t* counters[7] = {
      &r.prize,        &r.weapon_repair[0], &r.weapon_repair[1], &r.weapon_repair[2], &r.weapon_repair[3],
      &r.frame_repair, &r.repairs};
  const int32_t targets[7] = {result.prize,
                              result.weapon_repair[0],
                              result.weapon_repair[1],
                              result.weapon_repair[2],
                              result.weapon_repair[3],
                              result.frame_repair,
                              result.repairs};
  const double half = ui.cadence * 0.5;
  for (int i = 0; i < 7; ++i) {
    const uint32_t v = static_cast<uint32_t>(targets[i]);
    uint32_t& c = *counters[i];
    if (c == v) continue;
    // The rise is the target divided by half the cadence, at least 1 and at most the target. At a
    // cadence of 60, a prize of 10000 rises by 333 for 30 updates and the 31st adds the last 10.
    const uint32_t rise = std::max<uint32_t>(1, std::min<uint32_t>(v, static_cast<uint32_t>(v / half)));
    c = c > v || v - c < rise ? v : c + rise;
    return true;
  }
  return false;
}

// One update of the money roll; true once the money is at its target.
bool roll_money(World& w, const ResultScreen& r, const Ui& ui) {
  const int64_t target = settled_money(w.battle_state.result, r.settlement);
  int64_t money = w.story.money;
  // The update that reaches the target still returns false; the next call returns true and lets
  // counting open the menu.
  if (money == target) return true;
  const int64_t s = r.settlement;
  const double h = ui.cadence * 0.5;
  // A settlement no larger than half the cadence moves in one step, a larger one in equal parts:
  // -9000 at a cadence of 60 moves -300 per update.
  int64_t d = std::llabs(s) <= h ? s : static_cast<int64_t>(static_cast<double>(s) / h);
  // A settlement of 0 with the money elsewhere would never arrive.
  if (d == 0) d = target - money;
  money += d;
  // The limit follows the direction of the settlement, so the last step stops on the target
  // instead of passing it.
  money = s < 0 ? std::max(target, money) : std::min(target, money);
  w.story.money = static_cast<int32_t>(money);
  return false;
}

// A fight without a return gets header 0. Otherwise the kills choose, on a different scale once
// the boss is destroyed: 25 kills give 3 without the boss and 5 with it. No kills and no boss give
// -1, no caption.
void pick_header(ResultScreen& r, const BattleResult& result, bool& look_up) {
  const int32_t k = result.kills;
  look_up = false;
  if (!result.returned) {
    r.header = 0;
    look_up = result.boss_destroyed == 1;
  } else if (!result.boss_destroyed) {
    r.header = k >= 20 ? 3 : k >= 5 ? 2 : k >= 1 ? 1 : -1;
  } else {
    r.header = k >= 40 ? 6 : k >= 20 ? 5 : 4;
    look_up = true;
  }
  // With bit 0 set no trophy is looked up, whatever was decided above; the header is not affected.
  if (result.tournament_won_before & 1) look_up = false;
}

void set_up(TownResultLinks& l, Ui& ui) {
  ResultScreen& r = l.screen;
  World& w = *l.world;
  const BattleResult& result = w.battle_state.result;
  r.cursor = 0;
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1664, -1);
  r.count_time = 0;
  // Taken before counting changes the story's money and then kept, because the roll,
  // town_result_finish and the booking at the leave all have to use the same amount.
  r.settlement = story_fight_settlement(result, w.story);
  r.trophy_time = 180;
  bool look_up = false;
  pick_header(r, result, look_up);
  r.trophy = -1;
  if (look_up) r.trophy = town_trophy_of_tournament(ui, w.story.lineup[story_slot_of_area(w.story.area_selected)]);
  // The environment variable replaces the trophy of whatever fight was fought. atoi gives 0 for
  // text without a number; an id above 7 still goes through the trophy phase, but draw_trophy
  // draws nothing for it.
  if (const char* dev = std::getenv("KESTRELGRIND_DEV_TROPHY")) r.trophy = std::atoi(dev);
  r.spin = 0;
  l.fight_request = kBackdropFight;
  ui_ticker_set_text(ui, r.help, town_game_text(ui, kHelpText));
  std::printf("result: %s prize %d repairs %d settlement %d money %d\n", result.returned ? "returned" : "destroyed",
              result.prize, result.repairs, r.settlement, w.story.money);
  std::fflush(stdout);
}

void draw_trophy(TownResultLinks& l, Ui& ui) {
  ResultScreen& r = l.screen;
  if (r.trophy < 0 || r.trophy > 7) return;
  const float g = r.trophy_time;
  if (g < 0) r.spin += 0.02f;
  float position[3], rotation[3];
  town_result_trophy_pose(r.trophy, g, position, rotation);
  std::vector<double> models;
  ui_table_values(models, ui, kFile, "battle_trophy_model_slots", 8);
  r.trophies.calls = l.trophy_scene;
  if (models.size() == 8)
    town_trophy_draw(ui, r.trophies, static_cast<int32_t>(models[static_cast<size_t>(r.trophy)]), position, rotation,
                     r.spin, kTrophyLateLayer);
  if (const SpriteSlot* caption = ui_table_sprite(ui, kFile, "result_trophy_captions", r.trophy)) {
    // The caption comes in from the right, rests, and goes out to the left: g 160 gives 300, 150
    // down to 0 gives 0, and -10 gives -300.
    const float dx = std::clamp(g >= 150 ? (g - 150) * 30 : g < 0 ? 30 * g : 0.0f, -640.0f, 640.0f);
    SpriteSlot moved = *caption;
    ui_draw_entry_moved(ui, moved, dx, 0);
  }
  // The veil has alpha 160 until g falls below 0, 80 at -50 and none at -100. The test also keeps
  // the value positive, as converting a negative float to unsigned is undefined.
  if (g > -100) {
    SpriteDraw d;
    ui_sprite_draw(d, ui, kUiVeilImage);
    d.pos[0] = d.pos[1] = -32;
    d.scale[0] = 22;
    d.scale[1] = 17;
    d.layer = 0x101;
    const auto alpha = static_cast<uint32_t>(std::min(g / 100 + 1, 1.0f) * 160);
    d.colour = alpha << 24;
    d.flags = 0x10000004;
    ui_submit_sprite(ui, d);
  }
}

void counting(TownResultLinks& l, Ui& ui, float step) {
  ResultScreen& r = l.screen;
  World& w = *l.world;
  const bool accept = l.menu_accept(ui, nullptr);
  if (accept || l.menu_cancel(ui)) {
    ui_play_sound(ui, 0, accept ? 5 : 8);
    town_result_finish(w, r);
    l.phase = kMenu;
    return;
  }
  if (r.count_time < kCountEnd) r.count_time = std::min(r.count_time + step, kCountEnd);
  r.trophy_time -= step;
  refresh_rows(r, w);
  // The last row starts to open at 130 and is full at 140, so no number moves before the whole
  // list is out.
  if (r.count_time < 140) return;
  if (count_one(r, w.battle_state.result, ui)) return;
  if (roll_money(w, r, ui)) {
    town_result_finish(w, r);
    l.phase = kMenu;
  }
}

void menu(TownResultLinks& l, Ui& ui) {
  ResultScreen& r = l.screen;
  UiRect rects[2];
  for (int i = 0; i < 2; ++i) {
    if (const SpriteSlot* s = ui_table_sprite(ui, kFile, "result_menu_sprites", i))
      ui_sprite_rect(rects[i], ui, s->sprite, s->x, s->y, (s->flags & kUiCentred) != 0);
  }
  // The wheel is asked only when the first call left the cursor alone, which keeps it to one move
  // per update.
  if (l.menu_step_cursor(ui, r.cursor, 0, 2, 0x17, 0, 4, rects) == 0) l.menu_wheel_step(ui, r.cursor, 0, 2, true, 0, 4);
  if (l.menu_accept(ui, &rects[r.cursor == 1 ? 1 : 0])) {
    ui_play_sound(ui, 0, 5);
    r.fade_time = static_cast<float>(ui.cadence * 0.5);
    ui.fade_out(r.fade_time, 0);
    l.phase = kFadeOut;
  } else if (l.menu_cancel(ui) && r.cursor != 1) {
    // Cancel does not leave the screen; it moves the cursor to going on, which then still needs an
    // accept.
    r.cursor = 1;
    ui_play_sound(ui, 0, 8);
  }
}

}  // namespace

void town_result_trophy_pose(int32_t trophy, float g, float position[3], float rotation[3]) {
  // Ids 0 to 3 share the first pose, 4 has the second and higher ids the third. Trophy 4 at g -15
  // is half way, at 2.15, 0, -0.35.
  const Pose& p = kPoses[trophy <= 3 ? 0 : trophy == 4 ? 1 : 2];
  const float u = g >= 0 ? 0.0f : std::min(g / -30.0f, 1.0f);
  position[0] = u * p.end[0];
  position[1] = p.start[1] + (p.end[1] - p.start[1]) * u;
  position[2] = p.start[2] + (p.end[2] - p.start[2]) * u;
  rotation[0] = p.start_tilt + (p.end_tilt - p.start_tilt) * u;
  rotation[1] = 0;
  rotation[2] = u * p.end_roll;
}

void town_result_finish(World& w, ResultScreen& r) {
  const BattleResult& result = w.battle_state.result;
  copy_counters(r, result);
  // The menu opens only after this function has run, so on the way back from the replay the money
  // is already settled and must stay as it is.
  if (r.came_from != kFromReplay) w.story.money = static_cast<int32_t>(settled_money(result, r.settlement));
  r.count_time = kCountEnd;
}

void town_result_enter(FrontEnd& fe, Ui&) {
  TownResultLinks l = frontend_town_result_links(fe);
  l.screen = ResultScreen{};
  // Has to follow the reset above, which would otherwise put came_from back to 0.
  l.screen.came_from = l.previous;
}

void town_result_draw_menu(Ui& ui, ResultScreen& r) {
  for (int i = 0; i < 2; ++i) {
    if (const SpriteSlot* s = ui_table_sprite(ui, kFile, "result_menu_sprites", i)) ui.draw_sprite_entry(*s);
    if (r.cursor != i) continue;
    if (const SpriteSlot* lit = ui_table_sprite(ui, kFile, "result_menu_sprites_2", i)) ui.draw_sprite_entry(*lit);
  }
}

void town_result_draw(FrontEnd& fe, Ui& ui, ResultScreen& r) {
  const World& w = *frontend_town_result_links(fe).world;
  const float c = r.count_time;
  ui_draw_sprite(ui, 2279, 0, 0, 0x102, kWhite, 0, 1.0f);
  ui_draw_sprite(ui, 2258, 376, 0, 0x102, kWhite, 0, 1.0f);
  ui.draw_ticker(r.help, 0xFFF0F0F0u, 0x107);
  const LayoutTable* rows = ui_find_table(ui, kFile, "result_header_sprites");
  const int32_t count = rows ? static_cast<int32_t>(rows->sprite_slots.size()) : 0;
  for (int32_t i = 0; i <= 10 && i < count; ++i) {
    // Each row opens 10 after the one before, so the first closed row ends the loop. At c 55 rows
    // 0 and 1 are full, row 2 is half open and row 3 waits for 60.
    if (c < 30 + 10 * i) break;
    const float o = std::clamp((c - 30 - 10 * i) / 10, 0.0f, 1.0f);
    const SpriteSlot& row = rows->sprite_slots[static_cast<size_t>(i)];
    ui_draw_slot_scaled(ui, row, i == 0 ? o : 1, o);
    if (i == 2 && w.battle_state.result.rental == 1 && count > 13) {
      const bool stepping = w.battle_state.live == 1 && w.battle_phase == 1;
      const int32_t b = stepping ? (w.battle_state.steps / 60) % 2 : static_cast<int32_t>((ui.frame_counter / 60) & 1);
      ui_draw_slot_scaled(ui, rows->sprite_slots[static_cast<size_t>(12 + b)], 1, o);
    }
    if (i == 0 || i == 3) continue;
    const int64_t v = r.rows[i];
    uint32_t colour = kWhite;
    int32_t sign = -1;
    if (i == 2) {
      sign = 3749;
      if (v != 0) colour = 0xFF84FF00u;
    } else if (i >= 4 && i <= 9 && v != 0) {
      sign = 3748;
      colour = 0xFFFF0000u;
    }
    // Eleven units per digit, and three digits' worth more, keep the sign left of the number:
    // 12345 puts it at 312 - 88 = 224.
    if (sign >= 0)
      ui_draw_sprite(ui, sign, static_cast<float>(312 - 11 * (digits(v) + 3)), row.y, kPanelLayer, colour, 0, 1.0f);
    ui.draw_number_at(76, v, 312, row.y, kNumberLayer, colour, 9, 1, 3);
  }
  if (r.header >= 0) {
    std::vector<double> headers;
    ui_table_values(headers, ui, kFile, "battle_result_sprites", 7);
    if (static_cast<size_t>(r.header) < headers.size()) {
      const float x = c < 30 ? 357 + 30 * (30 - c) : 357;
      ui_draw_sprite(ui, static_cast<int32_t>(headers[static_cast<size_t>(r.header)]), x, 249, kPanelLayer, kWhite, 0,
                     1.0f);
    }
  }
  // At c 0 this line stands 300 to the right and the next one 600; they slide home by c 10 and c
  // 20.
  const float s = c < 10 ? 30 * (10 - c) : 0;
  ui_draw_sprite(ui, 2278, 336 + s, 311, kPanelLayer, kWhite, 0, 1.0f);
  ui.draw_number_at(88, r.kills, 578 + s, 295, kNumberLayer, kWhite, 4, 1, 4);
  const float s2 = c < 20 ? 30 * (20 - c) : 0;
  ui_draw_sprite(ui, 2268, 336 + s2, 336, kPanelLayer, kWhite, 0, 1.0f);
  town_draw_frames_clock(ui, r.duration, 487 + s2, 334, kNumberLayer, kWhite, 2);
  ui_draw_day_counter(ui, w, 264);
  ui_draw_money_counter(ui, w, 264);
}

void town_result_update(FrontEnd& fe, Ui& ui) {
  TownResultLinks l = frontend_town_result_links(fe);
  ResultScreen& r = l.screen;
  if (!l.world) return;
  World& w = *l.world;
  ui_timeline_draw(ui, r.meter);
  if (r.ticker_on) ui_music_ticker_draw(ui, r.music);
  const auto step = static_cast<float>(ui_frames_per_update(ui.cadence));
  // The counting phase does without this helper, because counting refreshes the rows itself before
  // it moves the counters.
  const auto panel = [&] {
    refresh_rows(r, w);
    town_result_draw(fe, ui, r);
  };
  switch (l.phase) {
    case kDelay:
      if (r.delay-- < 1) l.phase = kSetUp;
      return;
    case kSetUp:
      set_up(l, ui);
      l.phase = kFadeInSetUp;
      break;
    case kFadeInSetUp:
      ui_music_ticker_start(ui, r.music, 0, 419, 23);
      r.ticker_on = true;
      ui_timeline_open(ui, r.meter, "level_meter_a");
      r.fade_time = static_cast<float>(ui.cadence * 0.5);
      ui.fade_in(r.fade_time);
      if (r.came_from == kFromReplay) {
        copy_counters(r, w.battle_state.result);
        r.count_time = kCountEnd;
        // At -30 the trophy has reached its end pose, so its entrance does not play a second time.
        r.trophy_time = -30;
      }
      l.phase = kFadeIn;
      break;
    case kFadeIn:
      panel();
      r.fade_time -= step;
      if (r.fade_time < 0) {
        ui.play_music(4 - w.battle_state.result.returned, true);
        r.fade_time = 0;
        if (r.came_from == kFromReplay) {
          town_result_finish(w, r);
          l.phase = kMenu;
        } else {
          l.phase = r.trophy >= 0 ? kTrophy : kCounting;
        }
      }
      break;
    case kTrophy:
      panel();
      // count_time stands still in this phase, so the list does not start to open until the trophy
      // has had its time.
      r.trophy_time -= step;
      if (r.trophy_time < 0) l.phase = kCounting;
      break;
    case kCounting:
      counting(l, ui, step);
      town_result_draw(fe, ui, r);
      break;
    case kMenu:
      menu(l, ui);
      panel();
      town_result_draw_menu(ui, r);
      break;
    case kFadeOut:
      panel();
      town_result_draw_menu(ui, r);
      r.fade_time -= step;
      if (r.fade_time < 0) {
        ui_stop_music(ui);
        r.ticker_on = false;
        l.exit_code = r.cursor == 1 ? 1 : 0;
        l.phase = kDone;
      }
      break;
    default:
      panel();
      town_result_draw_menu(ui, r);
      break;
  }
  if (l.phase >= kFadeIn) draw_trophy(l, ui);
}

void town_result_leave(FrontEnd& fe, Ui& ui) {
  TownResultLinks l = frontend_town_result_links(fe);
  ui_stop_music(ui);
  l.end_fight = 1;
  town_trophy_release(ui, l.screen.trophies);
  // Leaving for the replay has the cursor at 0 and books nothing, which keeps the fight from being
  // booked again when the player comes back and goes on.
  if (l.screen.cursor == 1 && l.world) {
    World& w = *l.world;
    story_book_fight(w.battle_state.result, w.profile, w.story, l.screen.settlement);
  }
}
