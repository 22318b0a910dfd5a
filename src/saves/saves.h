// Saves: the save image of one slot with its base image, capture and
// restore, the new-game values of the World's progress parts (the pilot
// profile, which the fight record writes in place of the player's typed
// names, the garages, the tournament contexts and the story's reset), the
// seat buttons, the save text and the slot files in the saves folder.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/lsexp/sexp.h"

#include "src/world/garages.h"
#include "src/world/profile.h"
#include "src/world/rumble.h"
#include "src/world/story_progress.h"

struct World;
struct StoryTables;

// The console game's own options block (the State keeps it after the
// World), as the save slots store it.
struct GameOptions {
  int32_t music_volume = 255;
  int32_t se_volume = 225;
  int32_t screen_shift[2] = {0, 0};  // x, y
  int32_t vibration = 0;
  int32_t flag_31 = 0;
};
static_assert(sizeof(GameOptions) == 24);

// One save slot in the console game's save block layout. A constructed
// image is the base image every read starts from: the story's, garages' and
// options' starting values, a profile of zeros with the stated defaults,
// four empty tournament contexts, valid 0 and written 0.
struct SaveImage {
  uint8_t valid = 0;
  int64_t written = 0;  // seconds since 1970 UTC
  StoryProgress story;
  Garages garages;
  PilotProfile profile;
  RumbleContext rumble[4];
  GameOptions options;

  SaveImage();
};
static_assert(sizeof(SaveImage) == 0x7E00);

// The story fields a save holds, from one story part to the other; the rest
// of `to` stays as it is.
void save_copy_story(const StoryProgress& from, StoryProgress& to);
// Valid 1 at `written`: the saved story fields over the base image's story,
// garages, profile, contexts and options whole.
void save_capture_image(SaveImage& image, const World& world, const GameOptions& options, int64_t written);
// The saved story fields, garages, profile and contexts back into the World
// (its other story fields stay), the options into `options`.
void save_restore_image(const SaveImage& image, World& world, GameOptions& options);

// The save text of an image: one form per section, the four tournament
// contexts last (a queue or roster entry is written only where it differs
// from an empty one). Never fails.
std::string save_format_text(const SaveImage& image);
std::string save_format_ticket(const OpponentTicket& ticket);
// Each starts on a new line of its own; i is the queue's or entry's number.
std::string save_format_queue(const TicketQueue& queue, int i);
std::string save_format_roster(const RosterEntry& entry, int i);

// The longest roster name a save holds, in bytes.
inline constexpr size_t kRosterNameMax = 39;

// Parses save text into `image`: true with valid 1 when every section was
// there once or more (a repeated form is read again, the later copy wins).
// False with the first fault in `error` (the caller's text is replaced):
// text that does not parse leaves the image as it was; a content fault
// leaves the base image overwritten by what was read before it (valid 0).
bool save_read_text(std::string_view text, SaveImage& image, std::string& error);

// The readers of the tournament block. Each records its message in `error`
// only while none is recorded, as the field readers of lsexp do, and returns
// false on the first fault.
//
// One (rumble k ...) form into context k; sets bit k of `rumble_seen`, so a
// context read twice still counts once.
bool read_tournament_state(lsexp::SexpRef form, SaveImage& image, uint32_t& rumble_seen, std::string& error);
// A (queue i ...) element: its counters and its tickets in order. The
// tickets read must match the count held to 0..72, the tickets a queue has;
// the count itself is kept as written.
bool save_read_queue(lsexp::SexpRef form, TicketQueue& queue, std::string& error);
bool read_ticket(lsexp::SexpRef form, OpponentTicket& ticket, std::string& error);
bool read_roster_entry(lsexp::SexpRef form, RosterEntry& entry, std::string& error);

// The folder of the slot files, fixed once the front end has loaded.
struct SaveStore {
  std::string folder;
};

inline constexpr int kSaveLoaded = 0;
inline constexpr int kSaveNoFile = 1;
inline constexpr int kSaveUnreadable = 2;

// <folder>/slot<n>.sexp
std::string save_slot_path(const SaveStore& store, int slot);
// 0 loaded, 1 no file (the error left as it was), 2 unreadable (the error
// set: "can't open " and the path, or the path, ": " and the reader's
// message); the image holds the base image unless it loaded.
int save_load_slot(const SaveStore& store, int slot, SaveImage& image, std::string& error);
// Counts the save in the pilot's records (held at 9999), then writes the
// World's progress and `options` as slot n, stamped with the time now, over
// a synced temporary and a rename: the slot holds its old or its new text,
// never part of one. On failure the slot and the count are as they were, no
// temporary is left and `error` holds "can't write " and the slot path.
bool save_write_slot(const SaveStore& store, int slot, World& world, const GameOptions& options, std::string& error);
// The valid image written last (the lower index on equal times) of the n
// images; -1 when none is valid.
int save_newest_slot(const SaveImage* images, int n);

// A new game's progress: the story reset from its tables, empty garages,
// the default profile, four empty tournament contexts and seat 0's buttons
// from the profile. The day, the money and the game options are the
// caller's.
void save_new_game_state(World& world, const StoryTables& tables);
void save_default_garages(Garages& garages);
void save_default_rumble(RumbleContext& context);
// The profile's button configuration into seat 0..3; other seats nothing.
void save_apply_seat_buttons(World& world, int seat);

// The per-user folder of the product followed by "saves"; "saves" beside
// the working folder when there is no per-user folder.
std::string save_folder_path();

// The new-game profile: the default pilot name, zero records, the default
// playlist and button configuration.
void save_default_profile(PilotProfile& profile);
