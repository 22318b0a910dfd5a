/*
 * Fills and works the ten cheat rows straight on the game's story and garage records. The row
 * number ties it together: it picks the text in kCheats, the value shown by
 * pcconfig_fill_cheat_item and the case that acts. Rows 0 and 6 to 8 are rules moved by
 * pcconfig_change_cheat, rows 1 to 5 are actions run by pcconfig_apply_cheat, and row 9 only
 * reports. Both changing functions update story.cheated, which nothing here clears again.
 */
#include "src/settings/pcconfig_cheats.h"

#include <cstdio>

#include "src/garage/parts_catalog.h"
#include "src/story/music.h"
#include "src/story/story.h"
#include "src/story/story_rumble.h"
#include "src/world/world.h"

namespace {

constexpr int32_t kMoneyAdded = 100000;  // shown as 1,000,000 NY: screens show ten times the stored money
constexpr int32_t kGarageCount = 10;
// One bit a garage, bits 0 to 9: (1 << 10) - 1 = 1023.
constexpr uint32_t kAllGarages = (1u << kGarageCount) - 1;
constexpr int32_t kColours = 57, kStickers = 206;
constexpr int32_t kPaintColour = 6, kPaintSticker = 7;

// Price divisors in the order left and right walk them. The closing 0 is shown as FREE, so it
// stands after 200 to keep prices falling to the right.
const int32_t kTuneSteps[] = {1, 10, 20, 100, 200, 0};
const int32_t kShopSteps[] = {1, 2, 4};
const int32_t kWonSteps[] = {1, 2, 5, 10};

struct CheatText {
  const char* label;
  const char* help;
};
// Indexed by row, so the order has to match the case numbers in the fill, change and apply
// switches.
const CheatText kCheats[kPcCheatRows] = {
    {"INFINITE MONEY", "ON: the money stays at 999,999,990 NY whatever you buy."},
    {"ADD MONEY", "Press for 1,000,000 NY more, as often as you like."},
    {"UNLOCK ALL MUSIC", "Own every song, for the playlists and the fights."},
    {"PAINTS AND STICKERS", "Own every paint and sticker the shops sell."},
    {"ALL GARAGES", "Open all ten garages without paying for them."},
    {"SKIP DAY", "Go on to the next day, as a night in the garage does."},
    {"TUNE PRICES", "Tune Works's tuning prices divided. RETAIL is the original's; FREE costs nothing."},
    {"SHOP PRICES", "The shops' prices divided, buying and selling alike. RETAIL is the original's."},
    {"MONEY WON", "A fight's prize multiplied. x1 is the original's."},
    {"THIS GAME", "CHEATED once a cheat or a rule other than the original's is used. The save and bug reports say so."},
};

std::string divisor_text(int32_t d) {
  if (d == 1) return "RETAIL";
  if (d <= 0) return "FREE";
  return "1/" + std::to_string(d);
}

// "1,000,000": groups of three digits.
std::string with_commas(int64_t n) {
  // A comma goes in where the digits still to come are a multiple of three: 1000000 has seven
  // digits, so before index 1 (six left) and index 4 (three left).
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

int32_t owned_songs(const StoryProgress& story) {
  int32_t n = 0;
  for (int32_t i = 0; i < kMusicOwnableRows; ++i) n += story.songs[i] != 0;
  return n;
}

int32_t unlocked_garages(const Garages& g) {
  int32_t n = 0;
  for (int32_t i = 0; i < kGarageCount; ++i) n += (g.unlocked >> i) & 1;
  return n;
}

// A catalogue colour or sticker the game doesn't own yet.
bool paint_missing(const PcCheatGame& game) {
  // Without a catalogue nothing counts as missing and the row reads ALL OWNED.
  // pcconfig_apply_cheat relies on this test before its loops use game.parts.
  if (!game.parts) return false;
  const Garages& g = game.world->garages;
  for (int32_t i = 0; i < kColours; ++i)
    if (game.parts->paint(kPaintColour, i) && !(g.colors_owned[i] & 1)) return true;
  for (int32_t i = 0; i < kStickers; ++i)
    if (game.parts->paint(kPaintSticker, i) && !(g.stickers_owned[i] & 1)) return true;
  return false;
}

// Infinite money counts as full whatever the amount, which greys ADD MONEY and makes accepting it
// do nothing.
bool money_full(const StoryProgress& story) { return story.infinite_money || story.money > kMoneyCap - 1; }

// The place of value in steps (other values at place 0) moved by step; false
// past either end.
template <size_t N, class T>
bool step_rule(const int32_t (&steps)[N], T& value, int32_t step) {
  // With the tune steps, 20 is at place 2, so a step of 1 gives 100. From FREE at place 5 another
  // step right is refused, and value stays as it was.
  int32_t place = 0;
  for (int32_t i = 0; i < int32_t(N); ++i)
    if (steps[i] == value) place = i;
  const int32_t to = place + step;
  if (to < 0 || to >= int32_t(N)) return false;
  value = static_cast<T>(steps[to]);
  return true;
}

}  // namespace

void pcconfig_fill_cheat_item(const PcCheatGame& game, int32_t row, PcConfigItem& it) {
  pcconfig_reset_item(it);
  if (!game.world || row < 0 || row >= kPcCheatRows) return;
  const StoryProgress& story = game.world->story;
  it.label = kCheats[row].label;
  it.help = kCheats[row].help;
  // The same four rows pcconfig_change_cheat has cases for, so the two lists must change together.
  it.adjustable = row == 0 || (row >= 6 && row <= 8);
  switch (row) {
    case 0:
      it.value = story.infinite_money ? "ON" : "OFF";
      break;
    case 1:
      it.value = "+" + with_commas(int64_t(kMoneyAdded) * 10) + " NY";
      it.greyed = money_full(story);
      break;
    case 2:
      it.value = std::to_string(owned_songs(story)) + "/" + std::to_string(kMusicOwnableRows);
      break;
    case 3:
      it.value = paint_missing(game) ? "UNLOCK" : "ALL OWNED";
      break;
    case 4:
      it.value = std::to_string(unlocked_garages(game.world->garages)) + "/10";
      break;
    case 5:
      // The stored day counts from 0 and wraps after 60: day 0 shows TO DAY 2, and day 59 shows TO
      // DAY 1.
      it.value = "TO DAY " + std::to_string((story.day + 1) % 60 + 1);
      break;
    case 6:
      it.value = divisor_text(story.tune_divisor);
      break;
    case 7:
      it.value = divisor_text(story.shop_divisor);
      break;
    case 8:
      it.value = "x" + std::to_string(story.money_won);
      break;
    default:
      it.value = story.cheated ? "CHEATED" : "RETAIL";
      it.greyed = true;
      break;
  }
  return;
}

PcConfigItem pcconfig_build_cheat_item(const PcCheatGame& game, int32_t row) {
  PcConfigItem it;
  pcconfig_fill_cheat_item(game, row, it);
  return it;
}

bool pcconfig_change_cheat(const PcCheatGame& game, int32_t row, int32_t step) {
  // A zero step would still flip infinite money, and step_rule would report a change though
  // nothing moved.
  if (!game.world || step == 0) return false;
  StoryProgress& story = game.world->story;
  switch (row) {
    case 0:
      story.infinite_money = !story.infinite_money;
      break;
    case 6:
      if (!step_rule(kTuneSteps, story.tune_divisor, step)) return false;
      break;
    case 7:
      if (!step_rule(kShopSteps, story.shop_divisor, step)) return false;
      break;
    case 8:
      if (!step_rule(kWonSteps, story.money_won, step)) return false;
      break;
    default:
      return false;
  }
  const bool off_retail = story.tune_divisor != 1 || story.shop_divisor != 1 || story.money_won != 1;
  // The condition groups as (cheated or off_retail), so the mark stays once set, even when each
  // rule is back at RETAIL. Infinite money alone sets it too.
  story.cheated = story.cheated || off_retail ? 1 : story.infinite_money;
  // The money is lifted to the cap at once and stays there when infinite money is later turned
  // off.
  if (story.infinite_money) story.money = kMoneyCap;
  std::printf("cheats: %s\n", pcconfig_rules_text(story).c_str());
  return true;
}

bool pcconfig_apply_cheat(const PcCheatGame& game, int32_t row) {
  if (!game.world) return false;
  World& w = *game.world;
  StoryProgress& story = w.story;
  switch (row) {
    case 1:
      if (money_full(story)) return false;
      story_add_money(story, kMoneyAdded);
      break;
    case 2:
      if (owned_songs(story) == kMusicOwnableRows) return false;
      // Only zero entries are written, so a song holding another non-zero value keeps it.
      for (int32_t i = 0; i < kMusicOwnableRows; ++i)
        if (story.songs[i] == 0) story.songs[i] = 1;
      break;
    case 3:
      if (!paint_missing(game)) return false;
      // Ownership is bit 0 of each entry; or-ing it in leaves the entry's other bits alone.
      for (int32_t i = 0; i < kColours; ++i)
        if (game.parts->paint(kPaintColour, i)) w.garages.colors_owned[i] |= 1;
      for (int32_t i = 0; i < kStickers; ++i)
        if (game.parts->paint(kPaintSticker, i)) w.garages.stickers_owned[i] |= 1;
      break;
    case 4:
      if ((w.garages.unlocked & kAllGarages) == kAllGarages) return false;
      w.garages.unlocked = kAllGarages;
      break;
    case 5:
      // The night's work without the night: shuffle, next day, its line-up.
      if (!game.tables || !game.roster) return false;
      if (game.jukebox) music_jukebox_shuffle(*game.jukebox, w.profile.music);
      story_advance_day(story, *game.tables, 0);
      // Must follow story_advance_day, because it is handed story.day as the day to build for.
      story_build_lineup(w, *game.tables, *game.roster, story.day);
      break;
    default:
      return false;
  }
  // Reached only when a case went through; the refusals above return first and leave the game
  // unmarked.
  story.cheated = 1;
  std::printf("cheats: %s used; money %d, day %d\n", kCheats[row].label, story.money, story.day);
  return true;
}

std::string pcconfig_rules_text(const StoryProgress& s) {
  // The single word needs every rule at its retail value and no mark. Otherwise all rules are
  // listed, as in "cheated, tune 1/10, shop RETAIL, money won x1".
  if (!s.cheated && s.tune_divisor == 1 && s.shop_divisor == 1 && s.money_won == 1 && !s.infinite_money)
    return "retail";
  std::string t = s.cheated ? "cheated" : "retail";
  if (s.infinite_money) t += ", infinite money";
  t += ", tune " + divisor_text(s.tune_divisor) + ", shop " + divisor_text(s.shop_divisor) + ", money won x" +
       std::to_string(s.money_won);
  return t;
}
