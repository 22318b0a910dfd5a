// The console game's event scripts, found in its executable.
//
// A script is an array of 52-byte commands (thirteen little-endian words,
// w0 the operation) ended by an end command. Nothing lists where arrays
// begin, so they are found by scanning for runs of well-formed commands:
// the talk states' arrays fill the section EVENTSEG; biographies, barks and
// the "maker" group lie in fixed ranges of .data. Each array also collects
// the places of the executable that hold its address ("used-by").
//
// Pure functions of the loaded image; the scans may use worker threads but
// give the same result as one thread, in the same order. The reference
// scan's helpers may end after it returns: one that starts late finds every
// range taken and touches nothing but the scan's own shared record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/extract/source/xbe_image.h"

enum EventOp : uint32_t {
  EVENT_OP_TEXT = 1,
  EVENT_OP_WAIT = 2,
  EVENT_OP_SPRITE = 3,
  EVENT_OP_PORTRAIT = 4,
  EVENT_OP_DELAY = 5,
  EVENT_OP_PAGE_WAIT = 10,
  EVENT_OP_END = 13,
};

inline constexpr uint32_t EVENT_COMMAND_SIZE = 52;
inline constexpr int32_t TALK_STATES = 110;
inline constexpr uint32_t FLOAT_ONE_BITS = 0x3F800000;  // sprites and portraits end in two 1.0 words

struct EventCommand {
  std::array<uint32_t, 13> w{};
};

struct EventScript {
  std::string name;    // "talk_%02x" of the state, else "<family>_%06x" of the address
  std::string family;  // "talk", "bio", "bark" or "maker"
  uint32_t address = 0;
  int32_t state = -1;                  // talk state, -1 for the other families
  std::vector<EventCommand> commands;  // up to and including the end command
  std::vector<std::string>
      used_by;  // (code 0x..), (data 0x..), (reaction-profile r w name), (music n), (dealer-talk n)
};

struct TalkStateArray {
  int32_t state;
  uint32_t address;
};
// The talk states 0x30 to 0x9D with their arrays, ascending by state.
extern const std::array<TalkStateArray, TALK_STATES> TALK_STATE_ARRAYS;

// The .data ranges of the other families, [start, end).
inline constexpr uint32_t BIO_ARRAYS_START = 0x1DE230, BIO_ARRAYS_END = 0x1EFC9C;
inline constexpr uint32_t BARK_ARRAYS_START = 0x291260, BARK_ARRAYS_END = 0x400024;
inline constexpr uint32_t MAKER_ARRAYS_START = 0x40E180, MAKER_ARRAYS_END = 0x40E68C;
// Tables whose words name arrays, for the used-by texts.
inline constexpr uint32_t REACTION_PROFILES_ADDRESS = 0x1B3520;  // 67 records of 140 bytes
inline constexpr uint32_t REACTION_PROFILE_SIZE = 140;
inline constexpr uint32_t REACTION_PROFILE_WORDS = 35;
inline constexpr uint32_t MUSIC_RECORDS_ADDRESS = 0x1EFCC8;  // 81 records of 428 bytes
inline constexpr uint32_t MUSIC_RECORD_SIZE = 428;
inline constexpr uint32_t MUSIC_BIO_WORD = 416;
inline constexpr uint32_t DEALER_TALK_ADDRESS = 0x1FDCA8;  // 3 words
// The name of word w of a reaction-profile record ("boss-defeated", ...).
const char* cook_script_reaction_word_name(uint32_t word);

// Splits the executable's event commands: the 110 talk scripts in state
// order, then biographies, barks and "maker" arrays by address, each with
// its used-by texts. Clears out first. Errors: "the XBE has no EVENTSEG or
// .data section", "no command array at 0x%x for state 0x%x", "EVENTSEG
// holds N arrays, not 110"; out then holds what was appended.
bool extract_event_scripts(const XbeImage& xbe, std::vector<EventScript>& out, std::string& error, int32_t threads = 1);
// The same arrays without the used-by pass (every used_by left empty), for
// callers that read only the commands: the pass is a scan of the whole
// executable. With threads above 1, .data's arrays are split on a thread of
// their own beside EVENTSEG's.
bool cook_find_event_scripts(const XbeImage& xbe, std::vector<EventScript>& out, std::string& error,
                             int32_t threads = 1);
// The used-by pass alone: appends to each script's used_by the places that
// hold its address (extract_event_scripts is the two in turn).
void cook_script_add_used_by(const XbeImage& xbe, std::vector<EventScript>& out, int32_t threads = 1);
// Appends every array found in [start, end) of the section (raw: the
// section's bytes in the file, raw_size of them or fewer when the file ends
// first), named "<family>_%06x".
void cook_script_scan_arrays(const XbeSection& section, const uint8_t* raw, size_t raw_size, uint32_t start,
                             uint32_t end, const std::string& family, std::vector<EventScript>& out);

// ---- address references ----

// One place that holds a target's address.
struct AddressRef {
  uint32_t place = 0;   // virtual address of the word (in code: of the operand)
  int32_t target = 0;   // the value of the map entry it matched
  bool code = false;    // found in .text, at any byte offset
  int16_t before = -1;  // code: the byte before the operand, -1 at offset 0
};
// Walks the sections in header order: EVENTSEG, .rdata and .data as data
// (aligned words), .text as code (every byte offset); others and sections of
// fewer than 4 stored bytes are skipped. Each 32-bit value found in targets
// gives a reference, in section then offset order. Splits each section by
// offset ranges over up to `threads` threads (1: the caller's), fewer when
// there is too little to test to repay starting them; the result is the
// same for any count.
std::vector<AddressRef> cook_scan_address_refs(const XbeImage& xbe,
                                               const std::unordered_map<uint32_t, int32_t>& targets, int32_t threads);
// The first section named exactly name, or null.
const XbeSection* cook_find_section(const XbeImage& xbe, const char* name);
// The section's stored bytes: raw_size of them, or fewer when the file ends.
const uint8_t* cook_section_bytes(const XbeImage& xbe, const XbeSection& section, size_t& size);
