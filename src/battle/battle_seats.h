// Which fighter a seat drives.
#pragma once

struct World;

// Index 0..5 of the active fighter whose seat is `seat`, -1 when none.
int battle_fighter_of_seat(const World& world, int seat);
