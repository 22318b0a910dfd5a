// The dealer the town map sends the player to. Least form, for the shops
// to grow in place: only the choice the map makes; the dealer screen that
// reads it is not built yet.
#pragma once
#include <cstdint>

// Writes the front end's dealer choice for a town-map spot: spot 7 is
// dealer 0, spot 6 dealer 1, any other spot dealer 2.
void shop_pick_dealer(int32_t& dealer_choice, int32_t spot);
