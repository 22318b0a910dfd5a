// Hashes of a World for checking that two runs of a fight agree. The battle
// hash folds everything the fight's simulation decides; the world hash goes
// on over the progress parts. Both fold member values, never raw memory, and
// skip every address (the BattleData, weapon rows, scenery and table links),
// so a World and its replayed copy hash alike. The digest splits the same
// folds into 73 named parts for finding where two worlds part ways.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct World;

struct WorldDigestEntry {
  std::string name;
  uint64_t digest = 0;
};
using WorldDigest = std::vector<WorldDigestEntry>;

inline constexpr int kWorldDigestEntries = 73;

// No allocation and the same fold sequence for every World.
uint64_t fightrec_hash_battle(const World& w);
uint64_t fightrec_hash_world(const World& w);

// Appends the 73 entries to `out`.
void fightrec_digest_world(const World& w, WorldDigest& out);
// The names of the entries whose digests differ, space-separated.
std::string fightrec_diff_world_parts(const World& a, const World& b);
// One "part <step> <name> <digest>" line per entry on standard output.
void fightrec_dump_world_parts(const World& w);
// "hash <step> <world> <battle>" on standard output when `every` > 0 and
// the World's step is a multiple of it (the program's --hash N).
void fightrec_print_hash(const World& w, int32_t every);
