// Saves. Least form: the new-game pilot profile, which the fight record
// writes in place of the player's typed names; the save image, the slots
// and the new-game reset come with the saves.
#pragma once

struct PilotProfile;
struct PlayerButtons;

// The new-game profile: the default pilot name, zero records, the default
// playlist and button configuration.
void save_default_profile(PilotProfile& profile);

// The control flags of a seat's button configuration: bit 0 for the
// standard control scheme (control 0), bit 1 for the normal view change.
int save_seat_control_flags(const PlayerButtons& buttons);
