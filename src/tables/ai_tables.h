// The AI's tuning rows (tables/ai.sexp), the weapons' behaviours, the
// opponent and pilot rows the AI reads, and the stage's route graph.
#pragma once
#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "src/world/battle_data.h"

struct PackLibrary;

// Fills the tables, the route graph of `stage` last; false with the error
// text at the first failure.
bool tables_load_ai(AiTables& ai, const PackFile& core, PackLibrary& packs, int stage, std::string& error);
// The same, the weapons' behaviours taken from `weapons` (the weapon tables
// already loaded from the same core pack) rather than from a second walk
// of the weapon tables.
bool tables_load_ai(AiTables& ai, const PackFile& core, PackLibrary& packs, int stage, std::string& error,
                    const WeaponTables& weapons);
// One behaviour per "weapon" row of "tables/" + file.
bool tables_load_weapon_behaviour(std::vector<WeaponBehaviour>& out, const PackFile& core, const std::string& file,
                                  std::string& error);
// Appends the nodes of the stage pack's route graph.
bool tables_load_route_graphs(std::vector<RouteNode>& routes, PackLibrary& packs, int stage, std::string& error);
// Empties the list first; for a node list of the caller's own. The AI's
// graph goes through the form below, which keeps its hops.
bool tables_reload_route_graphs(std::vector<RouteNode>& routes, PackLibrary& packs, int stage, std::string& error);
// Reloads the AI's route graph and recomputes route_hops from the new nodes
// (also when the load fails part way, so they never index stale nodes).
bool tables_reload_route_graphs(AiTables& ai, PackLibrary& packs, int stage, std::string& error);
