// What the saves' own files share beside saves.h: the save text's fixed
// lines and words, which the writer and both readers spell alike, and the
// two ways of reading it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "src/world/roster_records.h"

struct SaveImage;

// The comment line before each section, line break included; the title is
// the first line of the file, each of the others follows an empty line.
inline constexpr std::string_view kSaveTitleLine =
    ";; Kestrel Grind save (docs/saves.md): the fields of the original's save, by name.\n";
inline constexpr std::string_view kSaveStoryLine = ";; progress (src/story/story)\n";
inline constexpr std::string_view kSavePoolsLine =
    ";; (pool id primary alternate0..7): 0 not beaten, 1 beaten, -1 nobody there\n";
inline constexpr std::string_view kSaveRulesLine =
    ";; PC CONFIG's CHEATS (src/story/cheat_rules): tune-divisor 0 is free; a save without this form is retail\n";
inline constexpr std::string_view kSaveGaragesLine = ";; garages and what the player owns (src/world/game_state)\n";
inline constexpr std::string_view kSaveItemsLine =
    ";; inventory slots in use, by index; the garages' numbers point here\n";
inline constexpr std::string_view kSavePilotLine = ";; the pilot, records, music player, options and button config\n";
inline constexpr std::string_view kSaveRumbleLine =
    ";; today's RumbleContexts (the tournament is story's lineup): queues and rosters\n";

// The words of the value tables, by value.
inline constexpr std::string_view kSaveKinds[] = {"body", "leg", "arm", "back", "chip", "option"};
inline constexpr std::string_view kSaveSongStates[] = {"none", "bought", "heard"};
inline constexpr std::string_view kSaveControls[] = {"standard", "preferred"};
inline constexpr std::string_view kSaveViewChanges[] = {"normal", "reverse"};
inline constexpr std::string_view kSavePadButtons[] = {"a",     "b",    "x", "y", "left-trigger", "right-trigger",
                                                       "white", "black"};
inline constexpr std::string_view kSaveButtonKeys[] = {"arm-a",     "arm-b",      "back-a", "back-b",
                                                       "left-step", "right-step", "jump",   "camouflage"};
inline constexpr std::string_view kSaveRoles[] = {"alternate", "primary", "fixed"};

// A value read as 64 bits, stored in a field's width: its low bits.
template <typename T>
T save_low_bits(int64_t v) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(static_cast<uint64_t>(v)));
}

// A pilot's destruction-value list, as the save writes it: base, at-mid,
// at-max, then mid and negative in their fields' widths.
inline void save_set_destruction_values(PilotRecord& p, const int32_t (&value)[5]) {
  p.base = value[0];
  p.at_mid = value[1];
  p.at_max = value[2];
  p.mid = save_low_bits<uint8_t>(value[3]);
  p.negative = save_low_bits<int8_t>(value[4]);
}

// The written time of a save form's text: six numbers by
// "%d-%d-%dT%d:%d:%d" as a UTC date and time, 0 when it does not scan.
int64_t save_read_written_time(std::string_view text);

// The short way for a text in exactly the layout save_format_text writes
// (any values, any roster names): read straight from the bytes into the
// image, with no parse. True when it read the text, and the image then is
// what save_read_parsed gives; false for any other text, or one that would
// fail to read, with the image in no particular state.
bool save_read_layout(std::string_view text, SaveImage& image);

// The reader for any text: the parse, then the forms in whatever order and
// spelling they come. save_read_text's contract.
bool save_read_parsed(std::string_view text, SaveImage& image, std::string& error);

// save_read_text over a text the caller hands over: the parse keeps it
// rather than a copy (a slot text is some hundred kilobytes, read each
// scan). On a failure the image is in no particular state; the slot store
// resets it.
bool save_read_owned_text(std::string&& text, SaveImage& image, std::string& error);
