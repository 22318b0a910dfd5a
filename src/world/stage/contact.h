// The fighter contact step: after the motion step has set a fighter's
// velocities, it applies gravity and the speed limits, moves the fighter and
// resolves every contact with the stage (grid walls and floors, the ground
// height, the props' shapes, the supply craft and crates). The fighter is a
// body sphere of its radius standing on its feet, plus, in the air, an upper
// sphere whose top is at its head height. It leaves the new position, the
// on_ground flag and the contact word (collision_grid.h's flags and surface
// words with the bits below); fighters run in slot order and see the props
// and crates as earlier fighters left them.
#pragma once
#include <cstdint>

#include "src/world/fixed_math.h"

struct BattleCollision;
struct BattleData;
struct ContactBody;
struct Fighter;
struct PreparedShape;
struct StagePart;

enum : uint32_t {
  kContactProp = 0x20000,    // a prop's shape pushed the body
  kContactCraft = 0x80000,   // the supply craft touched the body
  kContactCrate = 0x100000,  // a supply crate was collected
};

struct SupplyContact {
  uint32_t flags = 0;
  int32_t kinds[3] = {-1, -1, -1};
  FixedVec3 positions[3];
};

// Moves the fighter for the step; returns the new feet height. shapes, when
// given, holds a PreparedShape for each of the stage's props (indexed as
// they are), made as the tests need them; the answers are the same.
int32_t fighter_contact_step(Fighter& f, const BattleData& data, StagePart& stage, PreparedShape* shapes = nullptr);
// The solid props against one body; touched doors start opening.
uint32_t world_props_push_body(StagePart& stage, const BattleCollision& grid, ContactBody& body,
                               PreparedShape* shapes = nullptr);
// Whether P0..P1 passes through a solid prop's shape.
bool world_props_segment_blocked(const StagePart& stage, const FixedVec3& p0, const FixedVec3& p1,
                                 PreparedShape* shapes = nullptr);
// Moves the body off the supply craft and, when alive, collects the crates
// it touches.
SupplyContact world_supply_contact(StagePart& stage, ContactBody& body, Fixed prev_centre_y, Fixed radius,
                                   uint8_t alive);
