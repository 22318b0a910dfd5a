/*
 * Hands callers the world and the battle links from State.
 */
#include "src/app/state.h"

World& state_world(State& state) { return state.world; }

BattleStateLinks state_battle_links(State& state) {
  return {state.world, state.battle_view, state.options.hash, state.options.safe_rect};
}
