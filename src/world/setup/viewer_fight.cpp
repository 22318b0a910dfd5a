/*
 * Turns the command-line fight options into a placed battle. The entrant list is drawn up first,
 * from slot 0's build and the opponent texts, with "o" texts resolved through the AI tables; its
 * builds then decide which battle assets are loaded. Once those loads and checks pass, the World
 * is reset and each entrant goes through its roster entry and battle slot to placement and a
 * printed line. The stage props are set up by a separate call.
 */
#include "src/world/setup/viewer_fight.h"

#include <algorithm>
#include <memory>

#include "framework/lsexp/sexp_fields.h"
#include "src/packs/pack_library.h"
#include "src/world/setup/battle_state_step.h"
#include "src/world/setup/setup_calls.h"
#include "src/world/stage/stage_part.h"
#include "src/world/world.h"

namespace {

// viewer_entrants fills this by position in braces, so a change of field order must be made there
// too.
struct ViewerEntrant {
  int32_t build = 0;
  uint8_t computer = 0;
  // Stays -1 for a fighter that comes from a plain build id.
  int32_t opponent = -1;
  int32_t role = -1;
  int32_t level = 0;
  int32_t ai_profile = 4;
  int32_t team = -1;
  // Used only for a fighter that is not a computer one.
  int32_t seat = 0;
};

constexpr size_t kMostEntrants = 6;

// The entry list of the options; false with the message for an "o" text
// that names no opponent row.
bool viewer_entrants(const ViewerFightOptions& o, const AiTables& ai, std::vector<ViewerEntrant>& list,
                     std::string& error) {
  list.push_back({o.build, static_cast<uint8_t>(o.demo), -1, -1, o.ai_level, 4, -1, 0});
  for (const std::string& s : o.opponents) {
    // Slot 0 counts towards the six, so at most five opponents are taken; later texts are dropped
    // unchecked.
    if (list.size() >= kMostEntrants) break;
    if (s.empty() || s[0] != 'o') {
      list.push_back({world_viewer_number(s.c_str()), 1, -1, -1, o.ai_level, 4, -1, 0});
      continue;
    }
    // "o12" is row 12, while "12" without the letter is build 12.
    const int32_t k = world_viewer_number(s.c_str() + 1);
    if (k < 0 || static_cast<size_t>(k) >= ai.opponents.size()) {
      error = "--opponents: no opponent entry " + s;
      return false;
    }
    const AiOpponentEntry& row = ai.opponents[static_cast<size_t>(k)];
    // A pilot outside the team table gives team -1 rather than failing the fight.
    const int32_t team = row.pilot >= 0 && static_cast<size_t>(row.pilot) < ai.pilot_teams.size()
                             ? ai.pilot_teams[static_cast<size_t>(row.pilot)]
                             : -1;
    list.push_back({row.loadout, 1, k, 0, row.level, row.ai_profile, team, 0});
  }
  return true;
}

void clear_entrant(RosterEntry& e, const ViewerEntrant& v) {
  e = RosterEntry{};
  e.build = BuildRecord{};
  e.pilot = PilotRecord{};
  e.ticket = {0, 0, 0, -1, -1};
  e.player = static_cast<int16_t>(v.computer ? -1 : v.seat);
  e.ticket.opponent = v.opponent;
  e.ticket.role = v.role;
  e.pilot.team = static_cast<int16_t>(v.team);
  e.level = static_cast<int16_t>(v.level);
  e.ai_profile = static_cast<int16_t>(v.ai_profile);
}

// Fights at once from the placement point.
void skip_entry_walk(BattleSlot& s) {
  // Overwrites walk state in the slot, so it has to run after world_place_entrant; the fighter's
  // own position is left alone.
  s.timer = 0;
  s.target = {};
  s.target_facing = s.target_heading = 0;
  s.scene = 0;
  s.scene_phase = 1;
  s.scene_arg = 0;
  s.entry_wait = s.progress_a = s.progress_b = s.scene_wait = 0;
  std::fill(s.release, s.release + 6, 0);
  s.ai_hold = 0;
}

// 16.16 to float, for printing only: 98304 gives 1.5.
float units(int32_t v) { return static_cast<float>(v) * (1.0f / 65536.0f); }

void print_fighter(std::FILE* out, int i, const ViewerEntrant& e, const Fighter& f) {
  std::fprintf(out,
               "slot %d: build %d %s level %d profile %d team %d at %.2f %.2f %.2f, leg class %d radius %.3f turn "
               "%.3f deg\n",
               i, e.build, e.computer ? "AI" : "player", e.level, e.ai_profile, e.team, units(f.pos.x), units(f.pos.y),
               units(f.pos.z), f.leg_class, units(f.radius), world_viewer_turn_degrees(f.turn_rate));
}

}  // namespace

float world_viewer_turn_degrees(uint32_t turn_rate) {
  // The rate is read as signed, so 0xFF000000 is a turn of -1/256. For 0x01000000, 16777216 * 45 /
  // 8192 is 92160, printed as 1.406.
  const int64_t v = int64_t{static_cast<int32_t>(turn_rate)} * 45;  // 2^32 a turn: 45 / 2^13 is 360 / 2^32 in 16.16
  // Rounds halves away from zero, the same for both signs.
  const int64_t r = v >= 0 ? (v + 4096) >> 13 : -((4096 - v) >> 13);
  return units(static_cast<int32_t>(r));
}

int32_t world_viewer_number(const char* text) {
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  // The cap is one above INT32_MAX so that -2147483648 can still be reached; it also keeps v * 10
  // within 64 bits however long the text is.
  for (; *p >= '0' && *p <= '9'; ++p) v = std::min<int64_t>(v * 10 + (*p - '0'), int64_t{INT32_MAX} + 1);
  return static_cast<int32_t>(std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
}

bool world_setup_viewer_fight(World& w, const ViewerFightOptions& o, PackLibrary& packs, const BuildLoader& load_build,
                              std::string& error, std::FILE* out) {
  std::vector<ViewerEntrant> list;
  {
    // The entrants copy what they need from the AI tables, which are freed at the end of this
    // block, before the battle assets load.
    auto ai = std::make_unique<AiTables>();
    if (!tables_load_ai(*ai, packs.core, packs, o.stage, error)) return false;
    if (!viewer_entrants(o, *ai, list, error)) return false;
  }
  BattleLineup lineup;
  for (const ViewerEntrant& e : list) lineup.build_ids.push_back(e.build);
  // The dummy's build is loaded with the others but gets no entrant or slot here.
  if (o.dummy >= 0) lineup.build_ids.push_back(o.dummy);
  auto data = std::make_shared<BattleData>();
  if (!tables_load_battle_assets(*data, packs, o.stage, lineup, error, {})) {
    if (error.empty()) error = "no entry points";
    return false;
  }
  // A successful load may leave the text of a lookup it retried.
  if (data->entry_points.empty()) {
    error = "no entry points";
    return false;
  }
  // Slots take their builds from the entrant records: without any there is
  // nothing to place.
  if (data->entrants().empty()) {
    error = "no entrant records";
    return false;
  }
  // First write to the World: any check that should leave it unchanged on failure belongs above
  // this line.
  w.battle_data = data;
  w.story.area_selected = o.stage;
  w.battle_phase = o.demo ? 1 : 0;
  w.debug_weapon_reach = lsexp::sexp_float_to_fixed(o.ai_reach);  // NaN 0, saturated
  world_reset_battle_state(w, 6);
  RumbleContext& R = w.rumble[w.battle_state.rumble_slot];
  R.entrants = static_cast<int32_t>(list.size());
  const std::vector<EntrantBuild>& records = data->entrants();
  for (size_t i = 0; i < list.size(); ++i) {
    const ViewerEntrant& e = list[i];
    const int slot = static_cast<int>(i);
    // Slot 0 is never offered to the loader. A refusal here comes after the reset, with the
    // entrant count already set to the full list.
    if (slot >= 1 && load_build && !load_build(slot, e.build, error)) return false;
    clear_entrant(R.roster[i], e);
    BattleSlot& s = w.battle_state.slots[i];
    // A build id outside the records takes record 0, which the check above guarantees; build_id
    // still keeps the number asked for.
    s.build = e.build >= 0 && static_cast<size_t>(e.build) < records.size() ? records[static_cast<size_t>(e.build)]
                                                                            : records[0];
    s.build_id = e.build;
    // The roster entry and the slot's build are written before placement, and the line is printed
    // after it, to show the placed position.
    world_place_entrant(w, slot);
    if (!o.intro) skip_entry_walk(s);
    print_fighter(out, slot, e, w.fighters[i]);
  }
  return true;
}

void world_viewer_init_stage(World& w, const ViewerFightOptions& o, const StageProps* stage_tables) {
  StageSetup s;
  s.selector = o.stage;
  s.no_supplies = s.no_craft = s.crate_rule = s.doors_need_trigger = 0;
  // Without stage tables the tournament keeps StageSetup's default of 6.
  s.tournament = stage_tables ? tables_day_tournament(*stage_tables, o.stage, o.day) : s.tournament;
  s.no_crates = 0;
  world_init_stage(w.stage, stage_tables, s, w.random);
}
