/*
 * Finds the first active fighter that carries a given seat number, else -1.
 */
#include "src/battle/battle_seats.h"

#include "src/world/world.h"

int battle_fighter_of_seat(const World& world, int seat) {
  for (int i = 0; i < kFighterCount; ++i)
    if (world.fighters[i].active == 1 && world.fighters[i].seat == seat) return i;
  return -1;
}
