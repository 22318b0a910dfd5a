/*
 * Builds the map from bark ids to script names by parsing a bark file and walking its top-level
 * script forms, then the used-by lists in each. Text in memory and a file on disk go through the
 * same walk, so both are indexed by the same rules. One static map serves the process: the first
 * caller's folder fills it under a once_flag, and the id list and the fill-only call use that same
 * accessor.
 */
#include "src/story/talk_barks.h"

#include <cstdio>
#include <mutex>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "platform/fs.h"
#include "src/ui/ui_kit.h"

using namespace lsexp;

namespace {

// The reaction profiles' table: most battle barks are named by its words.
constexpr uint32_t kReactionProfiles = 0x1B3520, kReactionProfileSize = 140;

void add_used_by(BarkIndex& index, SexpRef used_by, const std::string& name) {
  for (uint32_t i = 1; i < sexp_child_count(used_by); ++i) {
    const SexpRef member = sexp_child(used_by, i);
    if (!sexp_is_list(member)) continue;
    const auto number = [&](uint32_t k) {
      return static_cast<uint32_t>(sexp_base0_int(sexp_text(sexp_child(member, k))).value);
    };
    // Record 2, word 3 gives 0x1B3520 + 140 * 2 + 4 * 3 = 0x1B3644. Members of other shapes add
    // nothing.
    uint32_t id;
    if (sexp_child_count(member) == 2 && sexp_atom_is(sexp_head(member), "data"))
      id = number(1);
    else if (sexp_child_count(member) >= 3 && sexp_atom_is(sexp_head(member), "reaction-profile"))
      id = kReactionProfiles + kReactionProfileSize * number(1) + 4 * number(2);  // the word's own address
    else
      continue;
    // Ids from 0x80000000 up become negative keys, so they sort ahead of the others.
    index[static_cast<int32_t>(id)] = name;
  }
}

void add_forms(BarkIndex& index, const SexpDocument& doc) {
  for (size_t f = 0; f < sexp_doc_size(doc); ++f) {
    const SexpRef form = sexp_doc_form(doc, f);
    if (!sexp_is_list(form) || sexp_child_count(form) < 2 || !sexp_atom_is(sexp_head(form), "script")) continue;
    const std::string name(sexp_text(sexp_child(form, 1)));
    for (uint32_t i = 2; i < sexp_child_count(form); ++i) {
      const SexpRef e = sexp_child(form, i);
      if (sexp_is_list(e) && sexp_atom_is(sexp_head(e), "used-by")) add_used_by(index, e, name);
    }
  }
}

}  // namespace

void talk_add_bark_ids(BarkIndex& index, std::string_view text) { add_forms(index, sexp_parse(text)); }

bool talk_read_bark_index(BarkIndex& index, const std::string& data_folder, std::string& error) {
  SexpDocument doc;
  if (!sexp_load_file(data_folder + "/scripts/bark.sexp", doc, error)) return false;
  add_forms(index, doc);
  return true;
}

const BarkIndex& talk_bark_index(const std::string& data_folder) {
  static BarkIndex index;
  static std::once_flag tried;
  // A second thread waits here until the fill ends. A later call with another folder still gets
  // the first one's index.
  std::call_once(tried, [&] {
    std::string error;
    if (!talk_read_bark_index(index, data_folder, error)) {
      index.clear();
      platform_report("scene text: " + error);
    }
  });
  return index;
}

std::vector<int32_t> talk_bark_script_ids(const Ui& ui) {
  std::vector<int32_t> ids;
  for (const auto& [id, name] : talk_bark_index(ui.data_folder)) ids.push_back(id);
  return ids;
}

void talk_find_bark_script(const Ui& ui) { talk_bark_index(ui.data_folder); }
