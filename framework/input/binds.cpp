/*
 * Keeps the binds of a profile, edits lists of profiles and checks binds against the registered
 * actions. Each profile has three bind vectors, which are the source, and six hash maps derived
 * from them that answer lookups by device input or by action. Adding appends to a vector and its
 * two maps, while removing erases from the vector and rebuilds all six. Code that writes to the
 * vectors directly must call rebuild_indexes before it uses a lookup.
 */
#include <cmath>
#include <utility>

#include "framework/input/binds.h"

namespace lumek {
namespace {

// The tolerance is absolute: 0.5 and 0.5000005 count as equal, 0.5 and 0.50001 do not.
bool near(float a, float b) { return std::fabs(a - b) <= 1e-6f; }

template <class T>
const std::vector<T>& lookup(const std::unordered_map<int32_t, std::vector<T>>& map, int32_t key) {
  // A shared empty vector lets a miss return a reference as well, without adding the key to the
  // map. A reference to a found entry lasts only until the profile's lookups are rebuilt.
  static const std::vector<T> empty;
  auto it = map.find(key);
  return it == map.end() ? empty : it->second;
}

template <class Map>
void reset(Map& m) {
  m.clear();
  m.max_load_factor(1.0f);
}

// Erases the first bind that `same` matches and rebuilds the profile's lookups.
template <class T, class Same>
bool remove_first(BindsProfile& p, std::vector<T>& binds, Same same) {
  for (auto it = binds.begin(); it != binds.end(); ++it)
    if (same(*it)) {
      // The erase invalidates the iterator, so the function must return without going round the
      // loop again.
      binds.erase(it);
      p.rebuild_indexes();
      return true;
    }
  return false;
}

}  // namespace

bool binds_equal(const Axis1DBind& a, const Axis1DBind& b) {
  return a.device_axis == b.device_axis && a.action == b.action && near(a.scale, b.scale) &&
         near(a.deadzone, b.deadzone);
}

bool binds_equal(const Axis2DBind& a, const Axis2DBind& b) {
  return a.device_stick == b.device_stick && a.action == b.action && near(a.scale_x, b.scale_x) &&
         near(a.scale_y, b.scale_y) && near(a.deadzone, b.deadzone);
}

// Vector and maps are appended in the same order as rebuild_indexes would fill them, so a lookup
// gives the same sequence after either. A refused duplicate changes nothing.
bool BindsProfile::add_button_bind(const ButtonBind& bind) {
  for (const ButtonBind& b : button_binds)
    if (b == bind) return false;
  button_binds.push_back(bind);
  by_device_button[bind.device_button].push_back(bind.action);
  by_button_action[bind.action].push_back(bind);
  return true;
}

bool BindsProfile::add_axis1d_bind(const Axis1DBind& bind) {
  // Scale and deadzone are part of the comparison, so one axis may drive one action twice with
  // different scales.
  for (const Axis1DBind& b : analog_1d_binds)
    if (binds_equal(b, bind)) return false;
  analog_1d_binds.push_back(bind);
  by_device_axis[bind.device_axis].push_back(bind);
  by_axis1d_action[bind.action].push_back(bind);
  return true;
}

bool BindsProfile::add_axis2d_bind(const Axis2DBind& bind) {
  for (const Axis2DBind& b : analog_2d_binds)
    if (binds_equal(b, bind)) return false;
  analog_2d_binds.push_back(bind);
  by_device_stick[bind.device_stick].push_back(bind);
  by_axis2d_action[bind.action].push_back(bind);
  return true;
}

bool BindsProfile::remove_button_bind(const ButtonBind& bind) {
  return remove_first(*this, button_binds, [&](const ButtonBind& b) { return b == bind; });
}

bool BindsProfile::remove_axis1d_bind(const Axis1DBind& bind) {
  return remove_first(*this, analog_1d_binds, [&](const Axis1DBind& b) { return binds_equal(b, bind); });
}

bool BindsProfile::remove_axis2d_bind(const Axis2DBind& bind) {
  return remove_first(*this, analog_2d_binds, [&](const Axis2DBind& b) { return binds_equal(b, bind); });
}

const std::vector<ButtonBind>& BindsProfile::buttons_for_action(int32_t action) const {
  return lookup(by_button_action, action);
}
const std::vector<Axis1DBind>& BindsProfile::axis1d_for_action(int32_t action) const {
  return lookup(by_axis1d_action, action);
}
const std::vector<Axis2DBind>& BindsProfile::axis2d_for_action(int32_t action) const {
  return lookup(by_axis2d_action, action);
}
const std::vector<int32_t>& BindsProfile::actions_for_device_button(int32_t code) const {
  return lookup(by_device_button, code);
}
const std::vector<Axis1DBind>& BindsProfile::axis1d_for_device_axis(int32_t code) const {
  return lookup(by_device_axis, code);
}
const std::vector<Axis2DBind>& BindsProfile::axis2d_for_device_stick(int32_t code) const {
  return lookup(by_device_stick, code);
}

void BindsProfile::rebuild_indexes() {
  // All maps are emptied first, or the loops below would append every bind a second time.
  reset(by_device_button);
  reset(by_device_axis);
  reset(by_device_stick);
  reset(by_button_action);
  reset(by_axis1d_action);
  reset(by_axis2d_action);
  for (const ButtonBind& b : button_binds) {
    by_device_button[b.device_button].push_back(b.action);
    by_button_action[b.action].push_back(b);
  }
  for (const Axis1DBind& b : analog_1d_binds) {
    by_device_axis[b.device_axis].push_back(b);
    by_axis1d_action[b.action].push_back(b);
  }
  for (const Axis2DBind& b : analog_2d_binds) {
    by_device_stick[b.device_stick].push_back(b);
    by_axis2d_action[b.action].push_back(b);
  }
}

bool binds_add_button(BindsProfile& p, int32_t device_button, int32_t action) {
  return p.add_button_bind(ButtonBind{device_button, action});
}
bool binds_add_axis1d(BindsProfile& p, int32_t device_axis, int32_t action) {
  // Full scale and no deadzone. If the same pair exists with scale 0.5, this bind is no duplicate
  // and is added beside it.
  return p.add_axis1d_bind(Axis1DBind{device_axis, action, 1.0f, 0.0f});
}
bool binds_add_axis2d(BindsProfile& p, int32_t device_stick, int32_t action) {
  return p.add_axis2d_bind(Axis2DBind{device_stick, action, 1.0f, 1.0f, 0.0f});
}

// Turns a position into a bind and removes that by value. Where a list holds equal binds, the
// first of them goes, whichever position was asked for. A kind other than button or 1D is taken as
// 2D.
bool binds_remove_bind_at(BindsProfile& p, int32_t kind, int32_t n) {
  if (n < 0) return false;
  size_t i = static_cast<size_t>(n);
  if (kind == INPUT_BUTTON) {
    if (i >= p.button_binds.size()) return false;
    // Passed as a copy, so that the argument does not refer into the vector being erased from.
    return p.remove_button_bind(ButtonBind(p.button_binds[i]));
  }
  if (kind == INPUT_ANALOG_1D) {
    if (i >= p.analog_1d_binds.size()) return false;
    return p.remove_axis1d_bind(Axis1DBind(p.analog_1d_binds[i]));
  }
  if (i >= p.analog_2d_binds.size()) return false;
  return p.remove_axis2d_bind(Axis2DBind(p.analog_2d_binds[i]));
}

// The new bind goes to the end of its list, not to position n, and an axis bind starts with
// default scale and deadzone. A negative n only adds. The result is that of the add alone: with
// binds A and B, replacing A by a bind equal to B removes A and returns false.
bool binds_replace_bind(BindsProfile& p, int32_t kind, int32_t n, int32_t device_input, int32_t action) {
  if (n >= 0) binds_remove_bind_at(p, kind, n);
  if (kind == INPUT_BUTTON) return binds_add_button(p, device_input, action);
  if (kind == INPUT_ANALOG_1D) return binds_add_axis1d(p, device_input, action);
  return binds_add_axis2d(p, device_input, action);
}

void binds_clear_action(BindsProfile& p, int32_t kind, int32_t action) {
  if (kind == INPUT_BUTTON) {
    // Matches are copied out first, because each removal erases from the vector that the loop
    // walks over.
    std::vector<ButtonBind> hit;
    for (const ButtonBind& b : p.button_binds)
      if (b.action == action) hit.push_back(b);
    for (const ButtonBind& b : hit) p.remove_button_bind(b);
  } else if (kind == INPUT_ANALOG_1D) {
    std::vector<Axis1DBind> hit;
    for (const Axis1DBind& b : p.analog_1d_binds)
      if (b.action == action) hit.push_back(b);
    for (const Axis1DBind& b : hit) p.remove_axis1d_bind(b);
  } else {
    std::vector<Axis2DBind> hit;
    for (const Axis2DBind& b : p.analog_2d_binds)
      if (b.action == action) hit.push_back(b);
    for (const Axis2DBind& b : hit) p.remove_axis2d_bind(b);
  }
}

void binds_clear_profile(BindsProfile& p) {
  // Only the id and name survive; starting from a fresh profile empties the vectors and the
  // lookups together.
  BindsProfile fresh;
  fresh.id = p.id;
  fresh.name = std::move(p.name);
  p = std::move(fresh);
}

// The pointer goes into the list and may dangle once a profile is added or removed.
BindsProfile* binds_find_profile(std::vector<BindsProfile>& list, int32_t id) {
  for (BindsProfile& p : list)
    if (p.id == id) return &p;
  return nullptr;
}

const BindsProfile* binds_find_profile(const std::vector<BindsProfile>& list, int32_t id) {
  for (const BindsProfile& p : list)
    if (p.id == id) return &p;
  return nullptr;
}

BindsProfile* binds_find_profile_by_name(std::vector<BindsProfile>& list, std::string_view name) {
  for (BindsProfile& p : list)
    if (p.name == name) return &p;
  return nullptr;
}

bool binds_add_profile(std::vector<BindsProfile>& list, BindsProfile profile) {
  // Ids start at 1, so the -1 that marks a player without a profile can never match a stored one.
  if (profile.id <= 0 || profile.name.empty()) return false;
  if (binds_find_profile(list, profile.id) || binds_find_profile_by_name(list, profile.name)) return false;
  // The lookups are derived again here, so a caller may fill in just the bind vectors.
  profile.rebuild_indexes();
  list.push_back(std::move(profile));
  return true;
}

// Replaces the profile with the same id in its place, or appends a new one. Keeping or changing
// its own name is fine, but a name held under another id is refused and the list stays as it was.
bool binds_upsert_profile(std::vector<BindsProfile>& list, BindsProfile profile) {
  if (profile.id <= 0 || profile.name.empty()) return false;
  for (const BindsProfile& p : list)
    if (p.id != profile.id && p.name == profile.name) return false;
  profile.rebuild_indexes();
  if (BindsProfile* same = binds_find_profile(list, profile.id)) {
    *same = std::move(profile);
    return true;
  }
  list.push_back(std::move(profile));
  return true;
}

// ---- Validation -----------------------------------------------------------

void BindDiagnostics::add(std::vector<BindDiagnostic>& list, int32_t kind, int32_t profile_id, int32_t source,
                          int32_t target, std::string_view message) {
  BindDiagnostic d;
  d.kind = kind;
  d.profile_id = profile_id;
  d.source = source;
  d.target = target;
  // For example "removed missing action bind: source 5 target 9", where source is the device input
  // and target the action.
  d.text = std::string(message) + ": source " + std::to_string(source) + " target " + std::to_string(target);
  list.push_back(std::move(d));
}

// Copies the binds that pass into a new profile and swaps it in at the end, so survivors keep
// their order and the lookups are built by the adds. Kinds 0, 1 and 2 report a missing action for
// button, 1D and 2D binds, and 3, 4 and 5 a duplicate in the same order.
std::vector<BindDiagnostic> validate_binds(BindsProfile& profile, const ActionRegistry& registry) {
  std::vector<BindDiagnostic> out;
  BindsProfile clean;
  clean.id = profile.id;
  clean.name = profile.name;
  for (const ButtonBind& b : profile.button_binds) {
    // The registry is asked first: a bind to an unknown action that is listed twice gives two
    // missing reports and no duplicate one.
    if (!registry.has_button_action(b.action))
      BindDiagnostics::add(out, 0, profile.id, b.device_button, b.action, "removed missing action bind");
    else if (!clean.add_button_bind(b))
      BindDiagnostics::add(out, 3, profile.id, b.device_button, b.action, "removed duplicate button bind");
  }
  for (const Axis1DBind& b : profile.analog_1d_binds) {
    if (!registry.has_axis1d_action(b.action))
      BindDiagnostics::add(out, 1, profile.id, b.device_axis, b.action, "removed missing 1d axis bind");
    else if (!clean.add_axis1d_bind(b))
      BindDiagnostics::add(out, 4, profile.id, b.device_axis, b.action, "removed duplicate 1d axis bind");
  }
  for (const Axis2DBind& b : profile.analog_2d_binds) {
    if (!registry.has_axis2d_action(b.action))
      BindDiagnostics::add(out, 2, profile.id, b.device_stick, b.action, "removed missing 2d axis bind");
    else if (!clean.add_axis2d_bind(b))
      BindDiagnostics::add(out, 5, profile.id, b.device_stick, b.action, "removed duplicate 2d axis bind");
  }
  profile = std::move(clean);
  return out;
}

std::vector<BindDiagnostic> validate_binds_profiles(std::vector<BindsProfile>& profiles,
                                                    const ActionRegistry& registry) {
  std::vector<BindDiagnostic> out;
  for (BindsProfile& p : profiles) {
    std::vector<BindDiagnostic> d = validate_binds(p, registry);
    // Reports follow the order of the profiles, and the profile_id in each tells them apart.
    for (BindDiagnostic& x : d) out.push_back(std::move(x));
  }
  return out;
}

}  // namespace lumek
