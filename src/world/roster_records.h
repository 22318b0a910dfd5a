// The roster's build and pilot records. The World's rumble entrants hold
// them and the roster tables load them, so they live at the bottom with the
// simulation. Plain little-endian layouts: the front end copies them into
// the World byte for byte. Default-made records are all zero.
#pragma once
#include <cstdint>
#include <type_traits>

// One part of a build: a row of the matching part table (-1 none) and its
// tune (-99..99).
struct BuildPart {
  int16_t id = 0;
  int8_t tune = 0;
  uint8_t pad = 0;
};

// A complete machine build (54 bytes); the town screens make the same
// layout from a garage.
struct BuildRecord {
  int16_t unused_00 = 0;  // kept, never interpreted
  BuildPart body;
  BuildPart leg;
  BuildPart arm_a;
  BuildPart arm_b;
  BuildPart back_a;
  BuildPart back_b;
  BuildPart chip;
  int16_t color = 0;        // a colour row
  int16_t sticker = 0;      // a sticker row
  int16_t option[10] = {};  // rows of the option table
};

// One pilot (28 bytes).
struct PilotRecord {
  int16_t identity = 0;          // row of the identities
  int16_t vantoor_identity = 0;  // identity row of the pilot's machine
  int16_t team = 0;              // -1 none
  int16_t unused_06 = 0;         // kept, never interpreted
  // The destruction value over the pilot's level.
  int32_t base = 0;
  int32_t at_mid = 0;
  int32_t at_max = 0;
  uint8_t mid = 0;
  int8_t negative = 0;
  int16_t reaction = 0;   // the pilot's battle-bark profile row
  int16_t unused_1a = 0;  // kept
  uint8_t pad[2] = {};
};

static_assert(sizeof(BuildRecord) == 54 && alignof(BuildRecord) == 2);
static_assert(sizeof(PilotRecord) == 28);
static_assert(std::has_unique_object_representations_v<BuildRecord>);
static_assert(std::has_unique_object_representations_v<PilotRecord>);
