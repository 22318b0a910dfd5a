// The process-wide fight record: the header a story or test fight writes
// when it starts (line-up, weapon links, the scrubbed start snapshot part by
// part), completed at each put-out with a STEP block from the fight's
// recorder (inputs and hash samples), so a report or crash file can carry
// the fight for a replay on the same build.
//
// One mutex guards begin, stop, the recorder's appends and the copy: the
// hang watchdog copies from its own thread while the main thread records.
// The crash flush takes no lock and allocates nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct FightRecorder;
struct BattleLineup;
struct StepInput;
struct World;

// Rebuilds the header from the recorder's start snapshot and arms the
// record; a recorder without a snapshot or BattleData leaves it disarmed.
void fightrec_begin(FightRecorder& recorder, const BattleLineup& lineup);
void fightrec_stop();
// Keeps the input of the step about to run, so a crash inside it still
// carries that input.
void fightrec_note_step(const StepInput& input);
// A new recording in `recorder`: arms it, makes `snapshot` its start
// snapshot and empties its inputs and hashes (capacity kept), under the
// record's lock, so a watchdog copy never sees the lists half cleared. The
// previous snapshot is released after the lock.
void fightrec_restart(FightRecorder& recorder, std::shared_ptr<World> snapshot);
// The recorder's append, taken under the record's lock.
void fightrec_append(FightRecorder& recorder, const StepInput& input, uint64_t battle_hash);
// The whole record, or empty. The report screen passes the live World; the
// watchdog passes none and gets an empty record while the lock is held.
std::vector<uint8_t> fightrec_copy_for_report(const World* live);
// Writes the record through `write`; for crash handlers.
using FightrecWrite = void (*)(void* context, const void* bytes, size_t length);
void fightrec_flush_crash(void* context, FightrecWrite write);
// "KGFIGHZ1", the plain length, one LZ4 block of the record with its inputs
// laid out in XOR-delta planes; empty when compression fails.
std::vector<uint8_t> fightrec_pack_lz4(const std::vector<uint8_t>& record);
