// Optical camouflage: a camouflaged machine is drawn by its own pass, which
// samples the scene colour behind it. This module fills the camouflage
// fields of a fighter's float view from the World.
#pragma once

struct Fighter;
struct FighterView;
struct World;

// The camouflage fields of `view` from `fighter` of `world`: the state, the
// timer in steps, the camouflage point lifted by the state's sweep (x, y +
// lift, z) with size 5.0, and the strength: -1 for an inactive or retired
// fighter, 0.25 in a versus fight or for a computer opponent, otherwise the
// fighter's camouflage percentage / 100. Called by the snapshot conversion
// after the rest of the view is filled.
void scene_fighter_camo_view(const World& world, const Fighter& fighter, FighterView& view);
