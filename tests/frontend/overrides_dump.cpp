// Reads each argument as the developer overrides would and prints one line
// per text for overrides_model.py: the number list, then what each override
// stores from it, each on a fresh game.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "src/frontend/frontend.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"
#include "tests/fixtures/start_tables.h"

namespace {

// Every variable set below is listed here, because overridden() clears the whole list before
// setting one. A new override missing from it could leak in from the caller's environment and
// change another section's result.
const char* const kVars[] = {"KESTRELGRIND_DEV_WON",     "KESTRELGRIND_DEV_MONEY", "KESTRELGRIND_DEV_DAY",
                             "KESTRELGRIND_DEV_BEATEN",  "KESTRELGRIND_DEV_CARRY", "KESTRELGRIND_DEV_SONGS",
                             "KESTRELGRIND_DEV_PAD_LOST"};

// The front end points into the world this struct owns, so a Game must stay alive while its story
// is read.
struct Game {
  std::unique_ptr<World> world = std::make_unique<World>();
  FrontEnd fe;
  Ui ui;
  Game() {
    fe.world = world.get();
    fe.story_tables = fixtures::sample_story_tables();
    fe.roster_tables = fixtures::sample_roster_tables();
  }
};

// A fresh game with only `var` set to `text`, through the load overrides.
std::unique_ptr<Game> overridden(const char* var, const char* text) {
  for (const char* v : kVars) unsetenv(v);
  setenv(var, text, 1);
  auto g = std::make_unique<Game>();
  // The variable has to be set during this call and is removed right after, so the next game
  // starts without it.
  frontend_apply_dev_overrides(g->fe);
  unsetenv(var);
  return g;
}

}  // namespace

// Each argument gives one line of sections split by "|", starting with "= list" and the parsed
// numbers. The order and spacing are what the reading script has to match.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* text = argv[i];
    std::string out = "= list";
    for (int32_t v : frontend_parse_int_list(text)) out += " " + std::to_string(v);

    out += "|won";
    auto g = overridden("KESTRELGRIND_DEV_WON", text);
    // Prints the indices of the set flags, not their values: flags 0 and 3 give "|won 0 3".
    for (int k = 0; k < 56; ++k)
      if (g->world->story.tournament_won[k]) out += " " + std::to_string(k);
    // The temporary game lives to the end of the full statement, long enough for the number to be
    // copied into the text.
    out += "|money " + std::to_string(overridden("KESTRELGRIND_DEV_MONEY", text)->world->story.money);
    out += "|day " + std::to_string(overridden("KESTRELGRIND_DEV_DAY", text)->world->story.day);
    out += "|beaten " + std::to_string(overridden("KESTRELGRIND_DEV_BEATEN", text)->world->story.beaten ? 1 : 0);

    g = overridden("KESTRELGRIND_DEV_CARRY", text);
    // Refers into the current game, so it must not be used once g is replaced below.
    const auto& c = g->world->story.carry;
    out += "|carry " + std::to_string(c.carry_valid);
    // Without a valid carry the section is just "|carry 0", with no durability or broken flags.
    if (c.carry_valid) {
      out += " " + std::to_string(c.carry_durability);
      for (int k = 0; k < 4; ++k) out += " " + std::to_string(c.carry_broken[k] ? 1 : 0);
    }

    // The pad check reads its two switches on its first call.
    setenv("KESTRELGRIND_DEV_SONGS", text, 1);
    setenv("KESTRELGRIND_DEV_PAD_LOST", text, 1);
    // These two are read by the pad check, not the load overrides, so a plain new game is used and
    // both stay set until the check has run.
    g = std::make_unique<Game>();
    frontend_check_pads(g->fe, g->ui);
    unsetenv("KESTRELGRIND_DEV_SONGS");
    unsetenv("KESTRELGRIND_DEV_PAD_LOST");
    int songs = 0;
    for (uint8_t s : g->world->story.songs) songs += s;
    out += "|songs " + std::to_string(songs) + "|pad_lost " + std::to_string(g->fe.pad_watch.forced_tick);

    TalkChainRequest r;
    if (frontend_parse_talk_chain(text, r)) {
      out += "|chain " + std::to_string(r.from) + " " + std::to_string(r.to) + " " + std::to_string(r.won_first) + " " +
             std::to_string(r.won_last) + " " + std::to_string(r.done_first) + " " + std::to_string(r.done_last);
    } else {
      out += "|chain none";
    }
    std::printf("%s\n", out.c_str());
  }
  return 0;
}
