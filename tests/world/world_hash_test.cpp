// The part hashes: a fresh World's values re-derived by a Python model from
// the constructor's values, widening by field type, gaps left out, and the
// rumble contexts chained.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "src/world/world.h"
#include "src/world/world_hash.h"
#include "tests/fixtures/run_command.h"

namespace {

std::string hex(uint64_t h) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string hash_lines(const World& w) {
  std::string out;
  uint64_t h = kWorldHashBasis;
  world_hash_story(h, w.story);
  out += "story " + hex(h) + "\n";
  h = kWorldHashBasis;
  world_hash_garages(h, w.garages);
  out += "garages " + hex(h) + "\n";
  h = kWorldHashBasis;
  world_hash_profile(h, w.profile);
  out += "profile " + hex(h) + "\n";
  h = kWorldHashBasis;
  for (const RumbleContext& r : w.rumble) world_hash_rumble(h, r);
  out += "rumble " + hex(h) + "\n";
  h = kWorldHashBasis;
  world_hash_rumble(h, w.rumble[3]);
  out += "rumble_restarted " + hex(h) + "\n";
  h = kWorldHashBasis;
  for (const PlayerButtons& b : w.player_buttons) world_hash_player_buttons(h, b);
  out += "player_buttons " + hex(h) + "\n";
  h = kWorldHashBasis;
  world_hash_slot_detail(h, w.battle_state.slots[0].build);
  out += "slot_detail " + hex(h) + "\n";
  return out;
}

std::string model_lines(const char* args) {
  return fixtures::checked_output(fixtures::python_script("tests/world/world_hash_model.py") + " " + args);
}

}  // namespace

TEST(WorldHash, AFreshWorldMatchesThePythonModel) {
  auto w = std::make_unique<World>();
  EXPECT_EQ(hash_lines(*w), model_lines(""));
}

// A signed byte of 0x7F in place of -1 and an unsigned 255 both change the
// hashes exactly as the model widens them.
TEST(WorldHash, WideningFollowsTheFieldType) {
  auto w = std::make_unique<World>();
  w->garages.items[0].garage = 0x7F;
  w->story.songs[0] = 255;
  std::string edited = hash_lines(*w);
  EXPECT_EQ(edited, model_lines("--edited"));
  EXPECT_NE(edited, hash_lines(World{}));
}

TEST(WorldHash, GapBytesAreNeverFolded) {
  auto w = std::make_unique<World>();
  std::string fresh = hash_lines(*w);
  w->story.gap_aa3 = 0x5A;
  w->story.carry.gap_01[1] = 1;
  w->garages.gap_end = 9;
  w->profile.music.gap_181[2] = 3;
  w->rumble[1].gap_end[0] = 7;
  w->rumble[2].roster[4].gap_5a[1] = 8;
  w->rumble[2].roster[4].name[42] = 'x';  // past the 40 folded name bytes
  w->rumble[0].roster[0].pilot.pad[0] = 1;
  w->battle_state.slots[0].gap_b4[0] = 2;
  EXPECT_EQ(hash_lines(*w), fresh);
  w->rumble[2].roster[4].name[39] = 'x';
  EXPECT_NE(hash_lines(*w), fresh);
}

TEST(WorldHash, RumbleContextsChainFromOneStart) {
  auto w = std::make_unique<World>();
  uint64_t chained = kWorldHashBasis;
  for (const RumbleContext& r : w->rumble) world_hash_rumble(chained, r);
  uint64_t restarted = kWorldHashBasis;
  world_hash_rumble(restarted, w->rumble[3]);
  EXPECT_NE(chained, restarted);
}
