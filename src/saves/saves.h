// Saves. Least form: the new-game values of the World's progress parts
// (the pilot profile, which the fight record writes in place of the
// player's typed names, the garages, the tournament contexts and the
// story's reset), the seat buttons and the saves folder. The save image,
// its text, the slots and the save menus come with the saves; the
// developer's slot load does nothing until then.
#pragma once
#include <string>

struct PilotProfile;
struct PlayerButtons;
struct Garages;
struct RumbleContext;
struct World;
struct StoryTables;
struct FrontEnd;
struct Ui;

// A new game's progress: the story reset from its tables, empty garages,
// the default profile, four empty tournament contexts and seat 0's buttons
// from the profile. The day, the money and the game options are the
// caller's.
void save_new_game_state(World& world, const StoryTables& tables);
void save_default_garages(Garages& garages);
void save_default_rumble(RumbleContext& context);
// The profile's button configuration into seat 0..3; other seats nothing.
void save_apply_seat_buttons(World& world, int seat);

// The user's preference folder of the product followed by "saves"; empty
// when SDL gives no preference folder.
std::string save_folder_path();

// Once a tick: the developer's start-up slot load. Does nothing yet.
void save_dev_load_slot(FrontEnd& fe, Ui& ui);

// The new-game profile: the default pilot name, zero records, the default
// playlist and button configuration.
void save_default_profile(PilotProfile& profile);

// The control flags of a seat's button configuration: bit 0 for the
// standard control scheme (control 0), bit 1 for the normal view change.
int save_seat_control_flags(const PlayerButtons& buttons);
