// The World reset between fights: every part a fight leaves behind gets the
// value a freshly constructed World holds, and everything that outlives
// fights stays: the progress, the tournaments in progress, the seats' button
// records, the random index, the versus tallies and the table links.
#pragma once

struct World;

// Step 0, no BattleData (the World's share of it let go), and the fighters,
// combat, battle phase, HUDs, lock warnings, AI, stage and battle state as
// constructed; the versus record too but for its wins and losses.
void reset_world(World& w);
