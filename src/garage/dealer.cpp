// The dealer screen's phases: set-up, welcome, main menu, the maker's talk,
// the machine menu, the purchase and the closing fades.
#include "src/garage/dealer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/frontend/frontend.h"
#include "src/garage/garage.h"
#include "src/garage/model_stand.h"
#include "src/input/pad_model.h"
#include "src/story/story.h"
#include "src/world/world.h"

namespace {

constexpr const char* kDealerFile = "dealer";
constexpr uint32_t kHelpColour = 0xFFF2E8E8u;
constexpr UiRect kGarageAccept{279, 210, 343, 258, -1};
// The first rectangle steps one garage back and the second one forward; the accept area lies
// between them.
constexpr UiRect kGarageArrows[2] = {{190, 205, 279, 262, -1}, {343, 205, 450, 262, -1}};

// Set-up leads to the opening and then to the welcome, or straight to a menu when returning. The
// main menu branches to the maker's talk, the machine menu or the closing. A purchase runs through
// the check, the garage choice and a message to the question, and back to messages.
enum DealerPhase : int32_t {
  kSetUp = 0,
  kDealerOpening = 1,
  kWelcome = 2,
  kMainMenu = 3,
  kToMaker = 4,
  kMakerTalk = 5,
  kMachineMenu = 6,
  kBuyCheck = 7,
  kGarageChoice = 8,
  kMessage = 9,
  kQuestion = 10,
  kClosing = 11,
  kFadeOut = 12,
  kDealerDone = 13,
};

std::vector<std::string> strings(Ui& ui, const char* table, int32_t n) {
  std::vector<std::string> out;
  ui_table_strings(out, ui, kDealerFile, table, n, 0);
  return out;
}

void set_ticker(Ui& ui, TextTicker& t, const std::string& text) {
  ui_ticker_set(ui, t, 280, 45, text, 280, 45, 622, 63);
}

void set_help_line(Ui& ui, DealerScreen& d, int32_t ticker, int32_t line) {
  const std::vector<std::string> lines = strings(ui, "dealer_menu_help_lines", 5);
  // A line missing from the table clears the ticker instead of leaving the previous text in it.
  set_ticker(ui, d.help[ticker], line >= 0 && static_cast<size_t>(line) < lines.size() ? lines[line] : "");
}

void machine_help(Ui& ui, DealerScreen& d) {
  d.machine_cursor = 0;
  const std::vector<std::string> lines = strings(ui, "dealer_machine_help_lines", 3);
  // The help tickers are shared out by index: 0 to 4 for the main menu, 5 to 7 for the machine
  // menu and 8 for the garage choice.
  for (int32_t i = 0; i < 3; ++i) set_ticker(ui, d.help[5 + i], static_cast<size_t>(i) < lines.size() ? lines[i] : "");
}

// Leaving with code 0 first plays the closing, which starts its own fade. Any other code fades out
// at once.
void exit_with(Ui& ui, FrontEnd& fe, DealerScreen& d, int32_t code) {
  d.exit_code = code;
  if (code != 0) {
    // Half the cadence: at 60 the fade takes 30 updates. fade_out_phase counts the same number
    // down, so both must be set together.
    d.countdown = static_cast<int32_t>(static_cast<float>(ui.cadence) * 0.5f);
    ui.fade_out(static_cast<float>(d.countdown), 0);
    fe.screen.phase = kFadeOut;
  } else {
    fe.screen.phase = kClosing;
  }
}

// Must run before leaving for a screen that returns here, because set_up reads these values back
// when came_from is 22 or 36.
void save_place(FrontEnd& fe, const DealerScreen& d) {
  fe.dealer_saved_cursor = d.cursor;
  fe.dealer_saved_offer = d.shown;
  fe.dealer_saved_fade = d.picture_fade;
}

const BuildRow& offer_row(FrontEnd& fe, const DealerScreen& d, int32_t n) {
  return shop_dealer_preset(fe.parts, n >= 0 && n < 3 ? d.offer_machine[n] : -1);
}

void read_offers(FrontEnd& fe, Ui& ui) {
  // The offers are kept in the front end and read once. After a failed read the list is still
  // empty, so the next set-up tries again.
  if (!fe.dealer_offers.empty()) return;
  lsexp::SexpDocument doc;
  std::string error;
  if (!ui_read_packed_file(ui, "tables/shop_stock.sexp", doc, error)) {
    std::fprintf(stderr, "dealer: %s\n", error.c_str());
    return;
  }
  shop_dealer_read_offers(doc, fe.dealer_offers);
}

// Answers -1 for an index outside the table, so a short table gives no sprite number instead of a
// read past its end.
int32_t number_or(const std::vector<double>& v, int64_t i) {
  return i >= 0 && static_cast<size_t>(i) < v.size() ? static_cast<int32_t>(v[static_cast<size_t>(i)]) : -1;
}

void todays_offers(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  const int32_t day = fe.world ? fe.world->story.day : 0;
  const int32_t id = story_day_schedule_row(fe.story_tables, static_cast<uint32_t>(day)).dealer[d.place];
  const DealerOffers offers = shop_dealer_day_offers(fe.dealer_offers, id);
  std::vector<double> legs;
  ui_table_values(legs, ui, kDealerFile, "dealer_leg_buttons", 134);
  BuildRow rows[3];
  for (int32_t k = 0; k < 3; ++k) {
    const DealerOffer& o = offers.offer[k];
    d.offer_machine[k] = o.machine;
    int64_t b = 0;
    if (!fe.parts.vantoors.empty()) {
      const int32_t l = shop_dealer_preset(fe.parts, o.machine).leg;
      // The table starts with lit and plain pairs by leg: leg 3 reads entries 6 and 7, and legs
      // below 1 use the first pair.
      b = l < 1 ? 0 : 2 * int64_t{l};
    }
    // Shifted by one because button 0 opens the maker's talk and button 4 leaves; the three offers
    // lie between them.
    d.button_lit[k + 1] = number_or(legs, b);
    d.button_plain[k + 1] = number_or(legs, b + 1);
    // The pictures follow from entry 86, 16 for each place: place 1 with picture 3 reads entry
    // 105. Three places end at 134, the number of values asked for.
    d.offer_picture[k] = number_or(legs, 86 + 16 * int64_t{d.place} + o.picture);
    rows[k] = shop_dealer_preset(fe.parts, o.machine);
  }
  garage_stand_set_extras(fe.stand, rows, 3);
  d.button_lit[0] = ui_table_int(ui, kDealerFile, "dealer_menu_buttons", 0, 1209);
  d.button_plain[0] = ui_table_int(ui, kDealerFile, "dealer_menu_buttons_plain", 0, 1208);
  d.button_lit[4] = ui_table_int(ui, kDealerFile, "dealer_machine_button_slots", 5, 1211);
  d.button_plain[4] = ui_table_int(ui, kDealerFile, "dealer_machine_button_slots", 6, 1210);
}

void set_up(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  // Clamped before anything else because the place indexes the day's schedule and the screen's
  // tables and chooses the box style.
  d.place = std::clamp(fe.dealer, 0, 2);
  d.money = fe.world ? fe.world->story.money : 0;
  ui.use_texture_set(1680, -1);
  ui.use_texture_set(1645, -1);
  const LayoutTable* rows = ui_find_table(ui, kDealerFile, "dealer_screen_rows");
  if (rows && rows->numbers.size() >= 13)
    ui.use_texture_set(static_cast<int32_t>(rows->numbers[static_cast<size_t>(1 + d.place)]), -1);
  ui_timeline_open(ui, d.timeline, "level_meter_a");
  garage_stand_load_layout(ui, fe.stand, kStandDealer);
  // The offers must be read before todays_offers looks up the day's three among them.
  read_offers(fe, ui);
  todays_offers(fe, ui, d);
  // open_box indexes these nine boxes, so their order in the table is fixed by the numbers used in
  // the message and question phases.
  for (int32_t i = 0; i < 9; ++i) {
    MessageBox box;
    ui_message_box_from_table(box, ui, kDealerFile, "dealer_boxes", i);
    box.style = d.place + 1;
    frontend_assign_message_box(d.boxes[i], box);
  }
  d.picture_fade = 1.0f;
  d.strip = 0;
  d.strip_scroll = 0;
  d.counter = 0;
  // A return restores the cursor, the offer and full fades, so the opening animation of the menu
  // is not played again. Other arrivals start with both fades at 0.
  if (d.came_from == 22 || d.came_from == 36) {
    d.cursor = std::clamp(fe.dealer_saved_cursor, 0, 4);
    d.shown = fe.dealer_saved_offer;
    d.picture_fade = fe.dealer_saved_fade;
    d.menu_fade = d.screen_fade = 1.0f;
    std::fill(std::begin(d.trail), std::end(d.trail), 0.0f);
  } else {
    d.shown = -1;
    d.cursor = 0;
    d.menu_fade = d.screen_fade = 0;
    std::fill(std::begin(d.trail), std::end(d.trail), 1.0f);
  }
  d.cursor_last = d.cursor;
  for (int32_t i = 0; i < 5; ++i) set_help_line(ui, d, i, i);
  frontend_play_state_music(fe, ui, 34);
  ui_music_ticker_start(ui, d.music, 0, 419, 23);
  d.countdown = static_cast<int32_t>(static_cast<float>(ui.cadence) * 0.5f);
  ui.fade_in(static_cast<float>(d.countdown));
  if (d.came_from == 41) ui_play_sound(ui, 0, 25);
  fe.screen.phase = kDealerOpening;
}

void button_rects(Ui& ui, UiRect (&rects)[5], const DealerScreen& d) {
  std::vector<double> at;
  ui_table_values(at, ui, kDealerFile, "dealer_menu_button_x", 10);
  // The table holds x and y in turn: button 3 reads entries 6 and 7. The rectangles come from the
  // plain sprites, so lighting a button does not change the area it answers to.
  for (int32_t k = 0; k < 5; ++k)
    ui_sprite_rect(rects[k], ui, d.button_plain[k], static_cast<float>(at[2 * k]), static_cast<float>(at[2 * k + 1]),
                   false);
}

void main_menu(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  d.cursor_before = d.cursor;
  UiRect rects[5];
  button_rects(ui, rects, d);
  // The two fades run one after the other: the screen takes about 20 updates, then the menu about
  // 40.
  if (d.screen_fade < 1)
    d.screen_fade = std::min(1.0f, d.screen_fade + 0.05f);
  else if (d.menu_fade < 1)
    d.menu_fade = std::min(1.0f, d.menu_fade + 0.025f);
  // The cursor may move only when both fades are complete.
  const bool live = d.screen_fade >= 1 && d.menu_fade >= 1;
  if (live) {
    const int32_t old = d.cursor;
    frontend_menu_step_cursor(ui, d.cursor, 0, 5, 23, 0, 3, rects);
    if (d.cursor != old) {
      d.picture_fade = 0;
      d.cursor_last = old;
      if (d.cursor >= 1 && d.cursor <= 3) {
        // The three offers share help ticker 1. It is set again only on arrival from button 0 or
        // 4, so moving between offers does not restart its text.
        if (old == 0 || old == 4) set_help_line(ui, d, 1, 1);
      } else {
        set_help_line(ui, d, d.cursor, d.cursor);
      }
    }
  }
  // Undoes, one step per update, the ten steps to_maker counted up.
  if (d.profile_step > 0) --d.profile_step;
  shop_dealer_draw(fe, ui, d, true);
  if (!live) {
    // The sprite is strongest when the screen has faded in and the menu has not begun, then falls
    // with the menu: a menu fade of 0.5 gives alpha 127.
    const float alpha = (1 - d.menu_fade) * d.screen_fade * 255.0f;
    ui_draw_sprite(ui, 1216, 115, 178, 260, static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu, 0, 1);
  }
  const bool on_offer = d.cursor >= 1 && d.cursor <= 3;
  ui.draw_ticker(d.help[on_offer ? 1 : d.cursor], kHelpColour, 257);
  // Buttons 1 to 3 become offers 0 to 2, and -1 stands for none. The stand picks its machine
  // before the phases run, so it follows on the next update.
  d.shown = on_offer ? d.cursor - 1 : -1;
  const bool accept = frontend_menu_accept(ui, &rects[d.cursor]);
  const bool cancel = !accept && frontend_menu_cancel(ui);
  if (!accept && !cancel) return;
  // During the fades an accept or cancel only completes them; it chooses nothing.
  if (!live) {
    d.menu_fade = d.screen_fade = 1.0f;
    return;
  }
  if (accept) {
    if (d.cursor == 4) {
      ui_play_sound(ui, 0, 26);
      exit_with(ui, fe, d, 0);
    } else if (on_offer) {
      ui_play_sound(ui, 0, 5);
      machine_help(ui, d);
      fe.screen.phase = kMachineMenu;
    } else {
      ui_play_sound(ui, 0, 5);
      fe.screen.phase = kToMaker;
    }
  } else if (d.cursor != 4) {
    // Cancel moves to the leave button but does not leave; that still takes an accept there.
    ui_play_sound(ui, 0, 4);
    d.picture_fade = 0;
    d.cursor_last = d.cursor;
    d.cursor = 4;
    set_help_line(ui, d, 4, 4);
  }
}

void to_maker(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  shop_dealer_draw(fe, ui, d, true);
  // Ten updates pass before the talk starts. The counter stays at 10 during the talk and runs down
  // again in the main menu.
  if (d.profile_step < 10) {
    ++d.profile_step;
    return;
  }
  // The maker numbers lie at entries 7 to 9, one per place, hence the test for at least ten
  // values. Without them maker 0 is used.
  const LayoutTable* rows = ui_find_table(ui, kDealerFile, "dealer_screen_rows");
  const int32_t maker =
      rows && rows->numbers.size() >= 10 ? static_cast<int32_t>(rows->numbers[static_cast<size_t>(7 + d.place)]) : 0;
  // The phase changes even when the talk does not start. talking then stays 0, nothing is stepped,
  // and cancel still leads back.
  d.talking = ui_talk_start(ui, d.talk, d.runner, shop_dealer_maker_talk(maker)) ? 1 : 0;
  fe.screen.phase = kMakerTalk;
}

void maker_talk(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  shop_dealer_draw(fe, ui, d, false);
  ui_draw_framed_icon(ui, 414, 317, 259, 3134, 16);
  if (d.talking) ui_talk_step(ui, d.view, d.talk, d.runner);
  if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    d.talking = 0;
    fe.screen.phase = kMainMenu;
  }
}

void machine_menu(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  UiRect rects[3];
  for (int32_t i = 0; i < 3; ++i) {
    SpriteSlot slot;
    ui_table_slot(slot, ui, kDealerFile, "dealer_machine_menu_sprites", i);
    ui_sprite_rect(rects[i], ui, slot.sprite, slot.x, slot.y, false);
  }
  const int32_t old = d.machine_cursor;
  frontend_menu_step_cursor(ui, d.machine_cursor, 0, 3, 23, 0, 4, rects);
  // The text is set only when the cursor has moved; setting it on every update would keep starting
  // the ticker afresh.
  if (d.machine_cursor != old) {
    const std::vector<std::string> lines = strings(ui, "dealer_machine_help_lines", 3);
    const size_t c = static_cast<size_t>(d.machine_cursor);
    set_ticker(ui, d.help[5 + c], c < lines.size() ? lines[c] : "");
  }
  shop_dealer_draw_machine_menu(ui, d);
  shop_dealer_draw(fe, ui, d, false);
  ui.draw_ticker(d.help[5 + d.machine_cursor], kHelpColour, 257);
  if (frontend_menu_accept(ui, &rects[d.machine_cursor])) {
    ui_play_sound(ui, 0, 5);
    // Entry 1 buys, 2 goes back and 0 leaves to show the machine's details.
    if (d.machine_cursor == 1) {
      fe.screen.phase = kBuyCheck;
    } else if (d.machine_cursor == 2) {
      fe.screen.phase = kMainMenu;
    } else {
      // The place is saved and the machine copied into the front end before the exit, since this
      // screen's own record is not what the next one is given.
      save_place(fe, d);
      shop_dealer_spec_machine(fe, d, d.shown);
      exit_with(ui, fe, d, 1);
    }
  } else if (frontend_menu_cancel(ui) && d.machine_cursor != 2) {
    // As in the main menu, cancel only moves to the way out, and an accept there goes back.
    d.machine_cursor = 2;
    ui_play_sound(ui, 0, 3);
  }
}

void closing(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  shop_dealer_draw(fe, ui, d, false);
  ui_draw_sprite(ui, 1215, 160, 174, 260, 0xFFFFFFFFu, 0, 1);
  // Reverses the opening within 61 updates: the menu fades in about 40, then the screen in about
  // 20. The counter must be 0 on entry, which the welcome phase sees to.
  if (d.counter < 61) {
    ++d.counter;
    if (d.menu_fade > 0)
      d.menu_fade = std::max(0.0f, d.menu_fade - 0.025f);
    else
      d.screen_fade = std::max(0.0f, d.screen_fade - 0.05f);
    return;
  }
  d.counter = 0;
  d.countdown = static_cast<int32_t>(static_cast<float>(ui.cadence) * 0.5f);
  ui.fade_out(static_cast<float>(d.countdown), 0);
  fe.screen.phase = kFadeOut;
}

void fade_out_phase(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  shop_dealer_draw(fe, ui, d, false);
  // Keeps on screen what was showing when the exit was chosen: the parting sprite for code 0, the
  // machine menu for code 1.
  if (d.exit_code == 0) ui_draw_sprite(ui, 1215, 160, 174, 260, 0xFFFFFFFFu, 0, 1);
  if (d.exit_code == 1) shop_dealer_draw_machine_menu(ui, d);
  // A countdown of 30 returns 30 times and finishes on the 31st update. The front end's exit code
  // is set only then, so it is not seen while the picture is still fading.
  if (d.countdown-- > 0) return;
  d.music.active = 0;
  ui_stop_music(ui);
  fe.exit_code = d.exit_code;
  fe.screen.phase = kDealerDone;
}

}  // namespace

int32_t shop_dealer_table_int(Ui& ui, const std::string& name, int32_t n) {
  return ui_table_int(ui, kDealerFile, name, n, -1);
}

int32_t shop_dealer_offer_price(FrontEnd& fe, const DealerScreen& d, int32_t n) {
  if (n < 0 || n > 2) return 0;
  // Without a world the divisor is 1.
  return shop_dealer_machine_price(fe.parts, d.offer_machine[n], fe.world ? fe.world->story.shop_divisor : 1);
}

void shop_dealer_spec_machine(FrontEnd& fe, const DealerScreen& d, int32_t n) {
  const BuildRow& row = offer_row(fe, d, n);
  fe.spec_build = row;
  // Filled with -1 first, so a name shorter than eight glyphs leaves none of the previous
  // machine's behind.
  std::fill(std::begin(fe.spec_name), std::end(fe.spec_name), int16_t{-1});
  for (size_t i = 0; i < row.name.glyphs.size() && i < 8; ++i) fe.spec_name[i] = row.name.glyphs[i];
  std::fill(std::begin(fe.spec_chip_name), std::end(fe.spec_chip_name), int16_t{-1});
  // A build without a chip, or a chip without a row, leaves the chip name entirely -1. The copy
  // also stops at the first -1 in the row's glyphs.
  if (const PartName* chip = row.chip >= 0 ? fe.parts.row(kPartChip, row.chip) : nullptr)
    for (size_t i = 0; i < chip->glyphs.size() && i < 8 && chip->glyphs[i] != -1; ++i)
      fe.spec_chip_name[i] = chip->glyphs[i];
}

void shop_dealer_buy_check(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  d.garage_cursor = d.garage_before = 0;
  // A slide of 8 means at rest, so the garage choice takes input from its first update.
  d.slide = 8;
  // Null when no offer is shown or the catalogue has no machines; shop_dealer_check receives it in
  // that form.
  const BuildRow* row =
      d.shown >= 0 && d.shown < 3 && !fe.parts.vantoors.empty() ? &offer_row(fe, d, d.shown) : nullptr;
  const DealerCheck check =
      fe.world ? shop_dealer_check(fe.parts, fe.world->garages, row, d.money, shop_dealer_offer_price(fe, d, d.shown))
               : DealerCheck{};
  // The answer for each garage is kept here, and the garage choice relies on it instead of
  // checking again.
  for (int32_t g = 0; g < 10; ++g) d.usable[g] = check.usable[g] ? 1 : 0;
  const std::vector<std::string> first = strings(ui, "dealer_screen_rows", 1);
  set_ticker(ui, d.help[8], first.empty() ? "" : first[0]);
  // This phase lasts one update but must still draw, or the picture would be missing for a frame.
  shop_dealer_draw_machine_menu(ui, d);
  shop_dealer_draw(fe, ui, d, false);
  // A negative box means there is nothing to report, so the garage choice opens. Otherwise the
  // message explains and later returns to the main menu.
  if (check.box < 0) {
    fe.screen.phase = kGarageChoice;
    return;
  }
  d.open_box = check.box;
  ui_message_box_reset(d.boxes[d.open_box]);
  fe.screen.phase = kMessage;
}

void shop_dealer_garage_choice(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  // A new step waits until the slide is back at 8, eight updates after the last. Accept and cancel
  // below are read during a slide too, and the cursor already names the new garage.
  if (d.slide == 8) {
    d.garage_before = d.garage_cursor;
    int step = frontend_menu_step_cursor(ui, d.garage_cursor, 0, 10, 23, 0, 4, nullptr);
    if (step == 0) step = frontend_menu_wheel_step(ui, d.garage_cursor, 0, 10, true, 0, 4);
    if (step != 0) {
      d.slide = 0;
    } else if (ui.pointer.pressed) {
      const int32_t arrow = ui.pointer.pick_rect(kGarageArrows, 2);
      if (arrow >= 0) {
        // Adding 9 steps back by one within ten garages: from 0 it gives 9, from 4 it gives 3.
        d.garage_cursor = (d.garage_cursor + (arrow == 0 ? 9 : 1)) % 10;
        ui_play_sound(ui, 0, 4);
        ui.blink_base = ui.frame_counter;
        ui.pointer.pressed = 0;
        d.slide = 0;
      }
    }
  } else {
    ++d.slide;
  }
  shop_dealer_draw(fe, ui, d, false);
  shop_dealer_draw_garages(fe, ui, d, true);
  ui_draw_framed_icon(ui, 336, 263, 261, 3133, 23);
  ui.draw_ticker(d.help[8], kHelpColour, 257);
  if (frontend_menu_accept(ui, &kGarageAccept)) {
    ui_play_sound(ui, 0, 5);
    const int32_t g = d.garage_cursor;
    if (d.usable[g] && fe.world) {
      World& w = *fe.world;
      // The price is taken from the screen's copy of the money first, then written to the story,
      // so both agree before the machine is stored.
      d.money = shop_dealer_money_after(d.money, shop_dealer_offer_price(fe, d, d.shown));
      w.story.money = d.money;
      ui_play_sound(ui, 0, 27);
      shop_dealer_store_machine(fe.parts, w.garages, offer_row(fe, d, d.shown), g);
      // Remembered because the question may select this garage and the last message looks for its
      // chip.
      d.received = g;
      d.open_box = 5;
    } else {
      // A refusal is explained by its cause: box 4 for a locked garage, box 3 for any other
      // reason. Both return to the garage choice.
      const int32_t status = fe.world ? garage_status(fe.parts, fe.world->garages, g) : 0;
      d.open_box = (status & kGarageLocked) ? 4 : 3;
    }
    ui_message_box_reset(d.boxes[d.open_box]);
    fe.screen.phase = kMessage;
  } else if (frontend_menu_cancel(ui)) {
    ui_play_sound(ui, 0, 8);
    fe.screen.phase = kMachineMenu;
  }
}

void shop_dealer_message(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  // Boxes above 2 belong to the steps after the garage choice, so the garages stay in the picture
  // behind them.
  if (d.open_box > 2) shop_dealer_draw_garages(fe, ui, d, false);
  shop_dealer_draw(fe, ui, d, false);
  MessageBox& box = d.boxes[d.open_box];
  ui.draw_message_box_ok(box);
  if (!frontend_menu_accept(ui, nullptr)) return;
  ui_play_sound(ui, 0, 5);
  ui_message_box_reset(box);
  switch (d.open_box) {
    case 3:
    case 4:
      fe.screen.phase = kGarageChoice;
      break;
    case 5:
      // After the purchase box 5 leads to question 7, which starts on its second answer, so
      // accepting at once does not change the selected garage.
      d.open_box = 7;
      d.choice = 1;
      ui_message_box_reset(d.boxes[7]);
      fe.screen.phase = kQuestion;
      break;
    case 8:
      // Confirms the selection, then goes on to box 6 without leaving this phase.
      d.open_box = 6;
      ui_message_box_reset(d.boxes[6]);
      break;
    case 6: {
      save_place(fe, d);
      // The new machine's chip decides what follows: with a valid item slot the screen exits with
      // code 2 to name it, otherwise it goes back to the main menu.
      const int16_t slot = fe.world && d.received >= 0 && d.received < kGarageCount
                               ? fe.world->garages.garages[d.received].chip
                               : int16_t{-1};
      if (slot >= 0 && slot <= 254) {
        // The target is a view of the item's own name in the world, not a copy, so the item must
        // stay where it is while the name is being entered.
        frontend_set_name_target(fe, 2, std::span<int16_t>(fe.world->garages.items[slot].name));
        exit_with(ui, fe, d, 2);
      } else {
        fe.screen.phase = kMainMenu;
      }
      break;
    }
    default:
      fe.screen.phase = kMainMenu;
      break;
  }
}

void shop_dealer_question(FrontEnd& fe, Ui& ui, DealerScreen& d) {
  MessageBox& box = d.boxes[d.open_box];
  UiRect choices[2];
  ui_message_box_choice_rects(ui, box, choices);
  // The pointer areas are passed only once the box is done; until then the choice can be moved
  // without them.
  frontend_menu_step_cursor(ui, d.choice, 0, 2, 19, 0, 4, box.done ? choices : nullptr);
  shop_dealer_draw_garages(fe, ui, d, false);
  shop_dealer_draw(fe, ui, d, false);
  ui.draw_message_box_choice(box, d.choice == 1);
  if (frontend_menu_accept(ui, box.done ? &choices[d.choice] : nullptr)) {
    ui_play_sound(ui, 0, 5);
    ui_message_box_reset(box);
    if (d.choice == 0) {
      // Only the first answer makes the garage that received the machine the selected one. Both
      // answers end in box 6, this one by way of box 8.
      if (fe.world) fe.world->garages.selected = d.received;
      d.open_box = 8;
    } else {
      d.open_box = 6;
    }
    ui_message_box_reset(d.boxes[d.open_box]);
    fe.screen.phase = kMessage;
  } else if (frontend_menu_cancel(ui) && d.choice == 0) {
    // Cancel moves to the second answer and does not give it; the player still has to accept.
    d.choice = 1;
    ui_play_sound(ui, 0, 3);
  }
}

void shop_dealer_enter(FrontEnd& fe, Ui&) {
  DealerScreen& d = fe.screen.record<DealerScreen>();
  // Kept in the record because set_up and the opening phase decide by it how to start.
  d.came_from = fe.previous;
}

void shop_dealer_update(FrontEnd& fe, Ui& ui) {
  ScreenRecord& s = fe.screen;
  DealerScreen& d = s.record<DealerScreen>();
  // The stand's layout is loaded in set_up, so the stand is not updated before that phase has run.
  if (s.phase != kSetUp) {
    const int32_t p = s.phase;
    // The area for dragging the model starts further right while the machine menu or the garage
    // choice is open, and is empty during messages and questions.
    fe.stand.drag_rect = p == kMachineMenu || p == kGarageChoice ? UiRect{460, 96, 640, 330, -1}
                         : p == kMessage || p == kQuestion       ? UiRect{0, 0, 0, 0, -1}
                                                                 : UiRect{340, 96, 640, 330, -1};
    garage_stand_pick_extra(ui, fe.stand, d.shown);
    garage_stand_update(ui, fe.stand);
  }
  switch (s.phase) {
    case kSetUp:
      set_up(fe, ui, d);
      break;
    case kDealerOpening:
      if (d.came_from == 36) shop_dealer_draw_machine_menu(ui, d);
      shop_dealer_draw(fe, ui, d, false);
      if (d.countdown-- <= 0) {
        // A return from 36 goes straight to the machine menu, one from 22 to the main menu; any
        // other arrival is welcomed first.
        if (d.came_from == 36) {
          machine_help(ui, d);
          s.phase = kMachineMenu;
        } else {
          s.phase = d.came_from == 22 ? kMainMenu : kWelcome;
        }
      }
      break;
    case kWelcome:
      shop_dealer_draw(fe, ui, d, false);
      ui_draw_sprite(ui, 1216, 115, 178, 260, 0x00FFFFFFu, 0, 1);
      if (d.counter < 61) {
        ++d.counter;
      } else {
        // Set back to 0 because the closing counts with the same field.
        d.counter = 0;
        ui_play_sound(ui, 0, 44);
        s.phase = kMainMenu;
      }
      break;
    case kMainMenu:
      main_menu(fe, ui, d);
      break;
    case kToMaker:
      to_maker(fe, ui, d);
      break;
    case kMakerTalk:
      maker_talk(fe, ui, d);
      break;
    case kMachineMenu:
      machine_menu(fe, ui, d);
      break;
    case kBuyCheck:
      shop_dealer_buy_check(fe, ui, d);
      break;
    case kGarageChoice:
      shop_dealer_garage_choice(fe, ui, d);
      break;
    case kMessage:
      shop_dealer_message(fe, ui, d);
      break;
    case kQuestion:
      shop_dealer_question(fe, ui, d);
      break;
    case kClosing:
      closing(fe, ui, d);
      break;
    case kFadeOut:
      fade_out_phase(fe, ui, d);
      break;
    default:
      // After the fade has ended the screen is still drawn on each update for as long as it stays
      // current.
      shop_dealer_draw(fe, ui, d, false);
      break;
  }
  garage_stand_draw(ui, fe.stand);
  ui_timeline_draw(ui, d.timeline);
  ui_music_ticker_draw(ui, d.music);
}

void shop_dealer_leave(FrontEnd& fe, Ui& ui) {
  // Stopped here as well as at the end of the fade, so the music also ends when the screen is left
  // by another way.
  ui_stop_music(ui);
  fe.stand.clear();
  ui.backdrop_colour = 0xFF000000u;
}
