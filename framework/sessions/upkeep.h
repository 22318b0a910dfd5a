// The per-frame session upkeep and the immediate heartbeat.
#pragma once

namespace lumek {

struct FrameworkContext;

// One frame of upkeep: keeps an online room's heartbeat going once a second.
void session_tick(FrameworkContext& ctx);
// Sends the heartbeat at once (then one tick), so the room server learns of a
// change without waiting for the next second.
void session_heartbeat_now(FrameworkContext& ctx);
// The heartbeat through the game's matchmaking service, on this thread.
void session_heartbeat_sync(FrameworkContext& ctx);

}  // namespace lumek
