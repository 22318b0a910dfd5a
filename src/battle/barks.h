// Battle barks: the short talk lines fighters say during a fight. Each HUD
// step looks at the bark requests the World raised (one bit per kind 0..34),
// keeps or drops each by the rules and chances of tables/barks.sexp, picks at
// most one speaker and kind, maps the kind through the speaker's reaction
// profile to the script "bark_%x" of scripts/bark.sexp and runs it at 30 Hz
// through the talk runner. Battle events of kind 3 start the area rankers'
// defeat lines at once. The chances come from a generator of the HUD's own
// (never the World's), so barks cannot change a fight.
#pragma once
#include <cstdint>
#include <string>

#include "framework/lsexp/sexp.h"
#include "src/battle/hud_tables.h"

struct HudState;
struct PackFile;
struct TalkView;
struct Ui;
struct World;

inline constexpr uint32_t kBarkTag = 1;                  // a chosen bark
inline constexpr uint32_t kBarkTagRanker = 0x80000001u;  // ranker-defeat barks and measuring

struct BarksTable {
  uint8_t loaded = 0;
  int32_t speaker_rule[kHudBarkKinds] = {};  // 1 humans only, 2 fixed opponents only, else anyone
  float chance_human[kHudBarkKinds] = {};
  float chance_fixed_opponent[kHudBarkKinds] = {};
  float chance_ai[kHudBarkKinds] = {};
  uint32_t ranker_defeat_scripts[3] = {};  // by area 0..2
};

// Clears the table and reads tables/barks.sexp from the core pack; false
// with the reader's text + " (run kg_extract --only scenes)".
bool load_barks_table(BarksTable& barks, PackFile& core, std::string& error);
// Values 1..35 of a chance row by strtof; missing ones 0.
void hud_read_bark_chances(lsexp::SexpRef form, float (&out)[kHudBarkKinds]);
// The length of bark script `id` in 60 Hz steps (twice its 30 Hz runner
// steps); 0 for id 0 or a script that does not load ("hud: %s" told).
int32_t hud_measure_bark(Ui& ui, uint32_t id);
// The bark step, last of hud_step.
void hud_step_barks(HudState& hud, Ui& ui, const World& world);
// Loads and starts "bark_%x"; false ("hud: %s" told) leaves a running bark.
bool hud_start_bark(HudState& hud, Ui& ui, uint32_t id, uint32_t tag);
// The reaction profile of fighter `slot`: its pilot's for a computer fighter,
// its chip's for a human one (0 when there is none).
int32_t hud_bark_profile(const std::vector<int32_t>& chip_bark_profiles, const World& world, int32_t slot);
// Appends the bark's draw items to the Ui's sprite list, in order.
void hud_draw_bark(HudState& hud, Ui& ui);
// Empties the view's four texts.
void hud_free_bark_view(TalkView& view);
