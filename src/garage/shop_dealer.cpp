#include "src/garage/shop_dealer.h"

void shop_pick_dealer(int32_t& dealer_choice, int32_t spot) { dealer_choice = spot == 7 ? 0 : spot == 6 ? 1 : 2; }
