// The HUD table readers on parsed documents, for the loaders and the fuzz
// harness.
#pragma once
#include <string>
#include <vector>

#include "framework/lsexp/sexp.h"
#include "src/battle/barks.h"
#include "src/battle/hud_tables.h"

enum class HudSpeakerFile { identities, pilots, chips, reaction_profiles };

struct HudSpeakerSource {
  const char* file;
  const char* head;
  HudSpeakerFile which;
};
inline constexpr HudSpeakerSource kHudSpeakerFiles[4] = {
    {"tables/identities.sexp", "identity", HudSpeakerFile::identities},
    {"tables/pilots.sexp", "pilot", HudSpeakerFile::pilots},
    {"tables/chips.sexp", "chip", HudSpeakerFile::chips},
    {"tables/reaction_profiles.sexp", "reaction_profile", HudSpeakerFile::reaction_profiles},
};

// The "table" forms of a layout document, appended in file order.
void hud_layout_forms(const lsexp::SexpDocument& doc, std::vector<std::string>& names,
                      std::vector<HudLayoutTable>& tables);
// The table fields from the joined layout tables (the first name wins).
void hud_apply_layouts(HudTables& hud, const std::vector<std::string>& names,
                       const std::vector<HudLayoutTable>& tables);
// hud_read_forms_by_id on a parsed document; `file` names it in the skip line.
void hud_index_forms(const lsexp::SexpDocument& doc, const std::string& file, const std::string& head,
                     std::vector<lsexp::SexpRef>& refs);
// Appends one entry per ref to the lists of the speaker file.
void hud_apply_speakers(HudTables& hud, HudSpeakerFile file, const std::vector<lsexp::SexpRef>& refs);
// The forms of tables/barks.sexp into a cleared table, marked loaded.
void hud_read_barks(BarksTable& barks, const lsexp::SexpDocument& doc);
