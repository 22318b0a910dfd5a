// Least form of the world: reads the scripted pad lines and the random table.
#include "src/world/world.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "src/packs/pack_file.h"

namespace {
std::vector<int32_t>& random_table() {
  static std::vector<int32_t> table;
  return table;
}
}  // namespace

void RumbleContext::init() {
  for (RosterEntry& e : roster) {
    e = RosterEntry{};
    e.ticket.opponent = 0;
    e.ticket.role = 0;
  }
}

World::World() {
  for (RumbleContext& r : rumble) r.init();
}

bool sim_read_input_script(InputScript& script, const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "can't read " + path;
    return false;
  }
  script = InputScript{};
  std::string text;
  int line_no = 0;
  while (std::getline(in, text)) {
    ++line_no;
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream fields(text);
    InputScriptLine l;
    unsigned buttons = 0;
    if (!(fields >> l.steps >> l.lx >> l.ly >> l.rx >> l.ry >> std::hex >> buttons) || l.steps < 0 ||
        buttons > 0xFFFF) {
      error = path + ":" + std::to_string(line_no) + ": want steps lx ly rx ry buttons";
      return false;
    }
    l.buttons = static_cast<uint16_t>(buttons);
    script.lines.push_back(l);
  }
  return true;
}

int64_t sim_input_script_length(const InputScript& script) {
  int64_t n = 0;
  for (const auto& l : script.lines) n += l.steps;
  return n;
}

void sim_input_script_pad(PadState& out, InputScript& script) {
  out = PadState{};
  while (script.line < script.lines.size() && script.step >= script.lines[script.line].steps) {
    ++script.line;
    script.step = 0;
  }
  if (script.line >= script.lines.size()) {
    out.end = 1;
    return;
  }
  const InputScriptLine& l = script.lines[script.line];
  out.buttons = l.buttons;
  out.sticks[0] = l.lx;
  out.sticks[1] = l.ly;
  out.sticks[2] = l.rx;
  out.sticks[3] = l.ry;
  out.connected = 1;
  ++script.step;
}

bool sim_load_random_table(const PackFile& core, std::string& error) {
  lsexp::SexpDocument doc;
  std::string read_error;
  if (!core.read_sexp_table("tables/rand_table.sexp", doc, read_error)) {
    error = "rand_table.sexp: no rand-table (kg_extract --only stage-props)";
    return false;
  }
  const lsexp::SexpRef form = lsexp::sexp_doc_find_form(doc, "rand-table");
  if (!lsexp::sexp_is_valid(form)) {
    error = "rand_table.sexp: no rand-table (kg_extract --only stage-props)";
    return false;
  }
  std::vector<int32_t> values;
  for (uint32_t n = 1; n < lsexp::sexp_child_count(form); ++n) {
    std::string text(lsexp::sexp_text(lsexp::sexp_child(form, n)));
    values.push_back(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0)));
  }
  if (values.size() != static_cast<size_t>(kRandomTableSize)) {
    error = "rand_table.sexp: not 0x7FF values";
    return false;
  }
  random_table() = std::move(values);
  return true;
}

const std::vector<int32_t>& sim_random_table() { return random_table(); }
