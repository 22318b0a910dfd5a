/*
 * Moves binds profiles between memory and one s-expression text file. Text is parsed into a
 * document, each profile form becomes a BindsProfile, and validation against an action registry
 * then runs over the list; the writer emits the same form the reader takes. The functions at the
 * end work on the default path and share the process-wide registry. There the file is handled as a
 * whole: saving one profile reads all of them, replaces or adds that one and writes the lot, so a
 * save stops when the read reports failure.
 */
#include <unordered_set>
#include <utility>

#include "framework/core/paths.h"
#include "framework/core/safe_file.h"
#include "framework/input/binds.h"
#include "framework/lsexp/sexp.h"
#include "framework/lsexp/sexp_fields.h"
#include "framework/settings/settings.h"

namespace lumek {
namespace {

using namespace lsexp;

constexpr std::string_view kRoot = "binds_profiles";

// The second key is an alternative spelling accepted on reading: (lumek_action 7) gives the same
// bind as (action 7), and when both are present the first key wins. The writer puts out only the
// first spelling, so saving converts the file.
std::optional<int32_t> int_or(SexpRef list, std::string_view key, std::string_view fallback) {
  std::optional<int32_t> v = sexp_find_int(list, key);
  if (!v) v = sexp_find_int(list, fallback);
  return v;
}

// Each (bind ...) element of the keyed list, in order.
template <class F>
void for_each_bind(SexpRef profile, std::string_view key, F&& f) {
  SexpRef list = sexp_find(profile, key);
  if (!sexp_is_list(list)) return;
  uint32_t n = sexp_child_count(list);
  // Child 0 is the list's own head, so elements start at 1.
  for (uint32_t i = 1; i < n; ++i) {
    SexpRef b = sexp_child(list, i);
    if (sexp_is_list(b) && sexp_atom_is(sexp_head(b), "bind")) f(b);
  }
}

BindsProfile read_profile(SexpRef p) {
  BindsProfile out;
  // Without an id the profile keeps -1, and without a name an empty one; parse_binds_profiles
  // drops either case.
  if (auto id = sexp_find_int(p, "id")) out.id = *id;
  if (auto name = sexp_find_text(p, "name")) out.name = std::string(*name);
  for_each_bind(p, "button_binds", [&](SexpRef b) {
    auto code = sexp_find_int(b, "device_button");
    auto action = int_or(b, "action", "lumek_action");
    if (code && action) out.add_button_bind(ButtonBind{*code, *action});
  });
  for_each_bind(p, "analog_1d_binds", [&](SexpRef b) {
    auto code = sexp_find_int(b, "device_axis");
    auto action = int_or(b, "axis_1d", "lumek_analog");
    // Skips this one bind and goes on with the next; no message is recorded for it.
    if (!code || !action) return;
    out.add_axis1d_bind(Axis1DBind{*code, *action, sexp_find_float(b, "scale").value_or(1.0f),
                                   sexp_find_float(b, "deadzone").value_or(0.0f)});
  });
  for_each_bind(p, "analog_2d_binds", [&](SexpRef b) {
    auto code = sexp_find_int(b, "device_stick");
    auto action = int_or(b, "axis_2d", "lumek_stick");
    if (!code || !action) return;
    out.add_axis2d_bind(Axis2DBind{*code, *action, sexp_find_float(b, "scale_x").value_or(1.0f),
                                   sexp_find_float(b, "scale_y").value_or(1.0f),
                                   sexp_find_float(b, "deadzone").value_or(0.0f)});
  });
  return out;
}

// NaN compares unequal to its default and so is written.
void write_opt(std::string& out, std::string_view key, float value, float def) {
  // A default is left out because read_profile puts it back: scale 1 writes nothing, scale 0.5
  // writes its key and value.
  if (value == def) return;
  out += " (";
  out += key;
  out += ' ';
  out += lumek_format_float(value);
  out += ')';
}

}  // namespace

// Bad syntax or a missing root fails the whole text, while a profile without a usable id or name
// costs only itself: it becomes a message and the loop goes on, ending with ok true.
BindsLoadResult parse_binds_profiles(std::string_view text, std::string_view root) {
  BindsLoadResult r;
  SexpDocument doc = sexp_parse(text);
  if (!doc.ok) {
    for (const SexpError& e : doc.errors)
      r.messages.push_back({e.message, static_cast<int32_t>(e.line), static_cast<int32_t>(e.column)});
    return r;
  }
  SexpRef top = sexp_doc_find_form(doc, root);
  if (!sexp_is_valid(top)) {
    r.messages.push_back({"missing input profiles root form", 1, 1});
    return r;
  }
  uint32_t n = sexp_child_count(top);
  for (uint32_t i = 1; i < n; ++i) {
    SexpRef p = sexp_child(top, i);
    if (!sexp_is_list(p) || !sexp_atom_is(sexp_head(p), "profile")) continue;
    BindsProfile profile = read_profile(p);
    if (profile.id > 0 && !profile.name.empty())
      r.profiles.push_back(std::move(profile));
    else
      r.messages.push_back({"skipped profile with missing id or name", 1, 1});
  }
  r.ok = true;
  return r;
}

BindsLoadResult read_binds_profiles_file(const std::string& path, std::string_view root) {
  std::optional<std::string> text = sexp_read_text_file(path);
  // No text yields success with no profiles, so a caller sees an empty list rather than an error.
  // The optional cannot tell a missing file from an unreadable one; binds_read_all asks for the
  // state instead.
  if (!text) {
    BindsLoadResult r;
    r.ok = true;
    return r;
  }
  return parse_binds_profiles(*text, root);
}

BindsLoadResult load_binds_profiles(const std::string& path, const ActionRegistry& registry, std::string_view root) {
  BindsLoadResult r = read_binds_profiles_file(path, root);
  if (r.ok) r.diagnostics = validate_binds_profiles(r.profiles, registry);
  return r;
}

BindsLoadResult parse_and_validate_binds_profiles(std::string_view text, const ActionRegistry& registry,
                                                  std::string_view root) {
  BindsLoadResult r = parse_binds_profiles(text, root);
  if (r.ok) r.diagnostics = validate_binds_profiles(r.profiles, registry);
  return r;
}

// Replaces what out held. The keys match what read_profile looks up, so a change here needs its
// counterpart there. Empty bind lists are still written.
bool write_binds_profiles(const std::vector<BindsProfile>& profiles, std::string_view root, std::string& out) {
  out.clear();
  out += '(';
  out += root;
  out += '\n';
  for (const BindsProfile& p : profiles) {
    out += "  (profile\n";
    out += "    (id " + std::to_string(p.id) + ")\n";
    // Quoted because a name may hold spaces, quotes or parentheses, which would otherwise break up
    // the form.
    out += "    (name " + sexp_quote_string(p.name) + ")\n";
    out += "    (button_binds\n";
    for (const ButtonBind& b : p.button_binds)
      out += "      (bind (device_button " + std::to_string(b.device_button) + ") (action " + std::to_string(b.action) +
             "))\n";
    out += "    )\n";
    out += "    (analog_1d_binds\n";
    for (const Axis1DBind& b : p.analog_1d_binds) {
      out +=
          "      (bind (device_axis " + std::to_string(b.device_axis) + ") (axis_1d " + std::to_string(b.action) + ")";
      write_opt(out, "scale", b.scale, 1.0f);
      write_opt(out, "deadzone", b.deadzone, 0.0f);
      out += ")\n";
    }
    out += "    )\n";
    out += "    (analog_2d_binds\n";
    for (const Axis2DBind& b : p.analog_2d_binds) {
      out += "      (bind (device_stick " + std::to_string(b.device_stick) + ") (axis_2d " + std::to_string(b.action) +
             ")";
      write_opt(out, "scale_x", b.scale_x, 1.0f);
      write_opt(out, "scale_y", b.scale_y, 1.0f);
      write_opt(out, "deadzone", b.deadzone, 0.0f);
      out += ")\n";
    }
    out += "    )\n";
    out += "  )\n";
  }
  out += ")\n";
  return true;
}

bool save_binds_profiles_file(const std::string& path, const std::vector<BindsProfile>& profiles,
                              std::string_view root) {
  std::string text;
  write_binds_profiles(profiles, root, text);
  return lumek_write_file_safely(path, text, "binds");
}

std::string binds_file_path() { return lumek_data_path("binds_profiles/default.lisp").string(); }

namespace {

// binds_load_all into out; false when the file is there but cannot be read,
// which a save must not take for an empty file.
bool binds_read_all(std::vector<BindsProfile>& out) {
  const std::string path = binds_file_path();
  std::string text;
  const SexpFileState state = sexp_read_text_file_state(path, text);
  if (state == SexpFileState::unreadable) return false;
  if (state == SexpFileState::missing) return true;
  BindsLoadResult r = parse_and_validate_binds_profiles(text, binds_action_registry(), kRoot);
  if (!r.ok) return true;
  // Diagnostics count as a sign that validation altered the profiles, so the stored copy is
  // brought in line at once. The save comes before the move below, which takes the profiles out of
  // r.
  if (!r.diagnostics.empty()) save_binds_profiles_file(path, r.profiles, kRoot);
  out = std::move(r.profiles);
  return true;
}

}  // namespace

std::vector<BindsProfile> binds_load_all() {
  std::vector<BindsProfile> out;
  binds_read_all(out);
  return out;
}

BindsProfile binds_load_profile(int32_t id) {
  std::vector<BindsProfile> all = binds_load_all();
  if (const BindsProfile* p = binds_find_profile(all, id)) return *p;
  // An unknown id gives a default profile, recognisable by id -1.
  return BindsProfile{};
}

bool binds_save_profile(const BindsProfile& profile) {
  // The same test the parser applies, so nothing is saved that the next read would skip.
  if (profile.id <= 0 || profile.name.empty()) return false;
  std::vector<BindsProfile> all;
  // Stopping here keeps an unreadable file from being replaced by one that holds just this
  // profile.
  if (!binds_read_all(all)) return false;
  if (!binds_upsert_profile(all, profile)) return false;
  return save_binds_profiles_file(binds_file_path(), all, kRoot);
}

int32_t binds_new_profile_id() {
  std::unordered_set<int32_t> used;
  for (const BindsProfile& p : binds_load_all()) used.insert(p.id);
  return lumek_draw_new_id(IdKind::binds_profile, used);
}

BindsProfile binds_create_default_profile() {
  BindsProfile p;
  p.id = binds_new_profile_id();
  p.name = "DefaultBinds";
  binds_save_profile(p);
  return p;
}

std::vector<BindsProfile> binds_adopt_actions(const ActionRegistry& registry) {
  ActionRegistry& global = binds_action_registry();
  // Must happen before the load, which validates against the global registry. The address test
  // skips a pointless copy onto itself.
  if (&registry != &global) global = registry;
  std::vector<BindsProfile> profiles = binds_load_all();
  if (!validate_binds_profiles(profiles, global).empty()) save_binds_profiles_file(binds_file_path(), profiles, kRoot);
  return profiles;
}

}  // namespace lumek
