// The framework's input model: registered actions, device input codes and
// their names, binds profiles with their lookups, validation against the
// registered actions, and the binds profiles file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumek {

// ---- Actions --------------------------------------------------------------

struct ActionDef {
  int32_t id = 0;
  std::string label;
  std::string category;
  int32_t flags = 0;
};

// Button, 1-D and 2-D actions live in three separate lists, so a lookup for one kind does not see
// an id registered for another. The registry is plain copyable data: binds_adopt_actions assigns a
// whole registry over the process-wide one, which replaces all three lists at once.
class ActionRegistry {
 public:
  bool add_button_action(int32_t id, std::string label, std::string category, int32_t flags);
  bool add_axis1d_action(int32_t id, std::string label, std::string category, int32_t flags);
  bool add_axis2d_action(int32_t id, std::string label, std::string category, int32_t flags);

  // These hand out the registry's own vectors, not copies. A later registration or an assignment
  // to the registry can reallocate them, so don't keep references to elements across either.
  const std::vector<ActionDef>& button_actions() const { return buttons_; }
  const std::vector<ActionDef>& axis1d_actions() const { return axis1d_; }
  const std::vector<ActionDef>& axis2d_actions() const { return axis2d_; }

  bool has_button_action(int32_t id) const { return find_button_action(id) != nullptr; }
  bool has_axis1d_action(int32_t id) const { return find_axis1d_action(id) != nullptr; }
  bool has_axis2d_action(int32_t id) const { return find_axis2d_action(id) != nullptr; }
  const ActionDef* find_button_action(int32_t id) const { return find(buttons_, id); }
  const ActionDef* find_axis1d_action(int32_t id) const { return find(axis1d_, id); }
  const ActionDef* find_axis2d_action(int32_t id) const { return find(axis2d_, id); }

  static bool add_action(std::vector<ActionDef>& list, int32_t id, std::string label, std::string category,
                         int32_t flags);

 private:
  static const ActionDef* find(const std::vector<ActionDef>& list, int32_t id);
  std::vector<ActionDef> buttons_, axis1d_, axis2d_;
};

// Returned mutable because binds_adopt_actions overwrites it. binds_load_all checks profiles
// against whatever it holds at that moment, so the actions have to be in place before the first
// load.
ActionRegistry& binds_action_registry();

// ---- Device inputs --------------------------------------------------------

enum DeviceKind : int32_t { DEVICE_KEYBOARD = 0, DEVICE_MOUSE = 1, DEVICE_GAMEPAD = 2 };
enum InputKind : int32_t { INPUT_BUTTON = 0, INPUT_ANALOG_1D = 1, INPUT_ANALOG_2D = 2 };

// Catalogue numbers (0..131) or explicit codes: bit 29 set, kind in bits
// 26-28, device number in 16-25 (0x3FF: any), SDL code in the low bits.
using DeviceButton = int32_t;
using DeviceAxis = int32_t;
using DeviceStick = int32_t;

// Catalogue numbers stop at 131 and never reach this bit, so one int32_t can hold either form and
// the bit tells them apart.
inline constexpr int32_t kDeviceExplicitBit = 0x20000000;
inline constexpr int32_t kAnyDevice = 0x3FF;
// Has to equal the number of rows build_catalogue makes, because device_button_name checks its
// argument against this and then indexes the rows directly.
inline constexpr int32_t kDeviceButtonCount = 132;

struct DeviceButtonRow {
  int32_t kind;
  int32_t code;
};

// The name points to text kept for the life of the process, so entries can be copied without
// owning it.
struct DeviceInputEntry {
  int32_t number;
  const char* name;
};

const char* device_button_name(int32_t number);
// Catalogue lookup; null for a number outside the table.
const DeviceButtonRow* device_button_table_find(int32_t number);
const char* binds_device_input_name(int32_t kind, int32_t number);
const char* binds_input_kind_name(int32_t kind);
const std::vector<DeviceInputEntry>& binds_device_inputs_by_kind(int32_t kind);
DeviceButton binds_make_device_button(int32_t kind, int32_t device, int32_t code);
DeviceAxis binds_make_device_axis(int32_t kind, int32_t device, int32_t axis);
// Two axes share the 16 code bits, eight each, so an axis number above 255 loses its high bits.
DeviceStick binds_make_device_stick(int32_t kind, int32_t device, int32_t x_axis, int32_t y_axis);

// ---- Binds profiles -------------------------------------------------------

struct ButtonBind {
  int32_t device_button = 0;
  int32_t action = 0;
  // Exact comparison is enough here since both fields are integers; the analog binds carry floats
  // and go through binds_equal.
  friend bool operator==(const ButtonBind&, const ButtonBind&) = default;
};

// read_profile fills this by position, so the field order matters. The defaults 1 and 0 also
// appear in read_profile and in write_binds_profiles, which leaves out values equal to them;
// change them together.
struct Axis1DBind {
  int32_t device_axis = 0;
  int32_t action = 0;
  float scale = 1.0f;
  float deadzone = 0.0f;
};

// Also filled by position in read_profile: stick, action, scale_x, scale_y, deadzone. Swapping two
// floats would still compile and silently exchange their values.
struct Axis2DBind {
  int32_t device_stick = 0;
  int32_t action = 0;
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  float deadzone = 0.0f;
};

// Scales and dead zones compare within 1e-6.
bool binds_equal(const Axis1DBind& a, const Axis1DBind& b);
bool binds_equal(const Axis2DBind& a, const Axis2DBind& b);

// The three bind lists are what the profiles file stores; the six maps serve lookups and are not
// written. The lists are public, so a direct write to one leaves the maps as they were.
struct BindsProfile {
  // -1 marks a profile without an id: the parser skips it and binds_save_profile refuses it, as
  // both want an id above 0.
  int32_t id = -1;
  std::string name;
  std::vector<ButtonBind> button_binds;
  std::vector<Axis1DBind> analog_1d_binds;
  std::vector<Axis2DBind> analog_2d_binds;

  bool add_button_bind(const ButtonBind& bind);
  bool add_axis1d_bind(const Axis1DBind& bind);
  bool add_axis2d_bind(const Axis2DBind& bind);
  bool remove_button_bind(const ButtonBind& bind);
  bool remove_axis1d_bind(const Axis1DBind& bind);
  bool remove_axis2d_bind(const Axis2DBind& bind);

  const std::vector<ButtonBind>& buttons() const { return button_binds; }
  const std::vector<Axis1DBind>& axis1d_binds() const { return analog_1d_binds; }
  const std::vector<Axis2DBind>& axis2d_binds() const { return analog_2d_binds; }

  const std::vector<ButtonBind>& buttons_for_action(int32_t action) const;
  const std::vector<Axis1DBind>& axis1d_for_action(int32_t action) const;
  const std::vector<Axis2DBind>& axis2d_for_action(int32_t action) const;
  const std::vector<int32_t>& actions_for_device_button(int32_t code) const;
  const std::vector<Axis1DBind>& axis1d_for_device_axis(int32_t code) const;
  const std::vector<Axis2DBind>& axis2d_for_device_stick(int32_t code) const;

  void rebuild_indexes();

  // Keyed by device code or by action. The values are copies rather than pointers into the lists,
  // so growth of a list cannot leave them dangling.
  std::unordered_map<int32_t, std::vector<int32_t>> by_device_button;
  std::unordered_map<int32_t, std::vector<Axis1DBind>> by_device_axis;
  std::unordered_map<int32_t, std::vector<Axis2DBind>> by_device_stick;
  std::unordered_map<int32_t, std::vector<ButtonBind>> by_button_action;
  std::unordered_map<int32_t, std::vector<Axis1DBind>> by_axis1d_action;
  std::unordered_map<int32_t, std::vector<Axis2DBind>> by_axis2d_action;
};

// kind: 0 button, 1 1-D, anything else 2-D.
bool binds_add_button(BindsProfile& p, int32_t device_button, int32_t action);
bool binds_add_axis1d(BindsProfile& p, int32_t device_axis, int32_t action);
bool binds_add_axis2d(BindsProfile& p, int32_t device_stick, int32_t action);
bool binds_remove_bind_at(BindsProfile& p, int32_t kind, int32_t n);
bool binds_replace_bind(BindsProfile& p, int32_t kind, int32_t n, int32_t device_input, int32_t action);
void binds_clear_action(BindsProfile& p, int32_t kind, int32_t action);
void binds_clear_profile(BindsProfile& p);

BindsProfile* binds_find_profile(std::vector<BindsProfile>& list, int32_t id);
const BindsProfile* binds_find_profile(const std::vector<BindsProfile>& list, int32_t id);
BindsProfile* binds_find_profile_by_name(std::vector<BindsProfile>& list, std::string_view name);
bool binds_add_profile(std::vector<BindsProfile>& list, BindsProfile profile);
bool binds_upsert_profile(std::vector<BindsProfile>& list, BindsProfile profile);

// ---- Validation -----------------------------------------------------------

struct BindDiagnostic {
  int32_t kind = 0;  // 0..2 missing button/1-D/2-D action, 3..5 duplicates
  int32_t profile_id = 0;
  int32_t source = 0;
  int32_t target = 0;
  std::string text;
};

struct BindDiagnostics {
  static void add(std::vector<BindDiagnostic>& list, int32_t kind, int32_t profile_id, int32_t source, int32_t target,
                  std::string_view message);
};

std::vector<BindDiagnostic> validate_binds(BindsProfile& profile, const ActionRegistry& registry);
// Takes the profiles mutable. The loading code reads a non-empty result as a sign that they may
// now differ from the file, and saves them.
std::vector<BindDiagnostic> validate_binds_profiles(std::vector<BindsProfile>& profiles,
                                                    const ActionRegistry& registry);

// ---- Binds profiles file --------------------------------------------------

struct BindsLoadMessage {
  std::string text;
  // Taken from the parser for syntax errors; messages about a missing root or a skipped profile
  // use 1, 1.
  int32_t line = 0;
  int32_t column = 0;
};

// ok false means no profiles were taken from the text. ok true can still come with messages, one
// for each skipped profile, and with no profiles at all.
struct BindsLoadResult {
  bool ok = false;
  std::vector<BindsProfile> profiles;
  std::vector<BindDiagnostic> diagnostics;
  std::vector<BindsLoadMessage> messages;
};

BindsLoadResult parse_binds_profiles(std::string_view text, std::string_view root);
BindsLoadResult read_binds_profiles_file(const std::string& path, std::string_view root);
BindsLoadResult load_binds_profiles(const std::string& path, const ActionRegistry& registry, std::string_view root);
BindsLoadResult parse_and_validate_binds_profiles(std::string_view text, const ActionRegistry& registry,
                                                  std::string_view root);
bool write_binds_profiles(const std::vector<BindsProfile>& profiles, std::string_view root, std::string& out);
bool save_binds_profiles_file(const std::string& path, const std::vector<BindsProfile>& profiles,
                              std::string_view root);

std::string binds_file_path();
// Not a pure read: when validation reports something, the file is saved again.
std::vector<BindsProfile> binds_load_all();
BindsProfile binds_load_profile(int32_t id);
bool binds_save_profile(const BindsProfile& profile);
int32_t binds_new_profile_id();
BindsProfile binds_create_default_profile();
// Makes registry the process-wide one, then reads every profile, writes the
// file back when checking them against it changed any, and returns them.
std::vector<BindsProfile> binds_adopt_actions(const ActionRegistry& registry);

}  // namespace lumek
