// What the fight set-up and the step call in the tables and the story,
// declared here so the simulation includes and links nothing above its
// layer; each is defined by its own subsystem, and whatever runs the world
// links the definitions through dusk_world_rules (src/story).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/world/battle_lineup.h"

struct AiTables;
struct BattleData;
struct PackFile;
struct OpponentTicket;
struct PackLibrary;
struct RosterEntry;
struct RosterTables;
struct StageProps;
struct StoryProgress;
struct StoryTables;
struct World;

// ---- tables ----
bool tables_load_battle_assets(BattleData& data, PackLibrary& packs, int stage, const BattleLineup& lineup,
                               std::string& error, const std::vector<BuildParts>& entrants);
bool tables_load_ai(AiTables& ai, const PackFile& core, PackLibrary& packs, int stage, std::string& error);
int32_t tables_day_tournament(const StageProps& props, int selector, int day);
// The loadout row of opponent row `row` (row 0 when outside the table).
int32_t tables_opponent_loadout(const RosterTables& roster, int32_t row);
// The number of loadout rows: build ids 0..n-1 name them, n the player's own.
int32_t tables_loadout_count(const RosterTables& roster);
// RosterTables::part_price: a part's price at a tune (0 for a row outside
// its table).
int32_t tables_part_price(const RosterTables& roster, int32_t kind, int32_t id, int32_t tune);
// A tournament's fixed opponent, then its pools' primaries (pools outside
// the pool table skipped); nothing for a tournament outside the table.
void tables_tournament_candidates(const StoryTables& story, int32_t tournament, std::vector<int32_t>& out);

// ---- story ----
int32_t story_slot_tournament(const StoryProgress& story, const StoryTables& tables, uint32_t day, uint32_t slot);
bool story_tournament_won(const StoryProgress& story, uint32_t tournament);
void story_rumble_enter(World& world, const StoryTables& tables, const RosterTables& roster, uint32_t k,
                        int32_t tournament);
bool story_rumble_draw_ticket(World& world, uint32_t k, OpponentTicket& ticket, int32_t& queue);
void story_rumble_fill_roster(World& world, const RosterTables& roster, uint32_t k, uint32_t slot,
                              const OpponentTicket& ticket, int32_t queue);
void story_rumble_queue_fixed(World& world, const StoryTables& tables, uint32_t k);
void story_rumble_return_ticket(World& world, const StoryTables& tables, const RosterTables& roster, uint32_t k,
                                const RosterEntry& entry, bool beaten, bool queue_fixed);
// story_mark_beaten at the ticket's place (its words from the role on).
void story_mark_ticket_beaten(StoryProgress& story, const OpponentTicket& ticket);
