/*
 * Keeps the local players, their profiles and devices, and the views made from them in step.
 * session.local_players is the source, and rebuild_player_views copies it, with the user profiles,
 * into player_views, which the slot functions at the end read. Adding, removing or reassigning
 * first calls ensure_defaults, which fills gaps and compares the model with a stored stamp, so
 * that the players_changed hook runs there only after a change. The edit then rebuilds the views
 * itself and leaves the stamp to the next ensure_defaults. Chosen binds and input settings are
 * also saved in the user's profile.
 */
#include <algorithm>
#include <mutex>
#include <random>

#include "framework/lumek/framework.h"

namespace lumek {
namespace {

// Both word tables need all 64 entries: the draws run from 0 to 63 and the collision step wraps at
// 64. A missing word would leave a null pointer at the end.
const char* const kAdjectives[64] = {
    "Brave", "Bright", "Bouncy", "Calm",    "Cheery", "Clever", "Cozy",   "Curious", "Daring", "Dizzy",  "Dreamy",
    "Fancy", "Fuzzy",  "Gentle", "Golden",  "Happy",  "Jolly",  "Kind",   "Lucky",   "Merry",  "Mighty", "Nimble",
    "Odd",   "Peppy",  "Plucky", "Quick",   "Quiet",  "Rapid",  "Round",  "Shiny",   "Sleepy", "Snappy", "Soft",
    "Sunny", "Tiny",   "Toasty", "Wavy",    "Wild",   "Witty",  "Wobbly", "Zesty",   "Bold",   "Chilly", "Dapper",
    "Eager", "Feisty", "Frosty", "Glowing", "Humble", "Jumpy",  "Loopy",  "Misty",   "Nifty",  "Proud",  "Rusty",
    "Silly", "Swift",  "Tidy",   "Velvet",  "Warm",   "Wise",   "Zippy",  "Lunar",   "Magic"};
const char* const kNouns[64] = {
    "Anchor", "Apple",  "Beacon",  "Bridge", "Bucket",   "Button",  "Candle", "Canyon", "Castle", "Cloud",  "Comet",
    "Cookie", "Drum",   "Feather", "Garden", "Gear",     "Harbor",  "Hat",    "Hill",   "Kettle", "Key",    "Lantern",
    "Lemon",  "Marble", "Meadow",  "Moon",   "Mushroom", "Noodle",  "Pebble", "Penny",  "Pickle", "Pillow", "Planet",
    "Puddle", "Ribbon", "River",   "Rocket", "Rope",     "Shell",   "Spoon",  "Star",   "Stone",  "Tunnel", "Umbrella",
    "Vault",  "Wagon",  "Walnut",  "Window", "Wizard",   "Yarn",    "Zipper", "Bell",   "Branch", "Cup",    "Door",
    "Flute",  "Hammer", "Island",  "Jacket", "Ladder",   "Pumpkin", "Sail",   "Torch",  "Tower"};

// Returns the first match or null. The pointer goes into the vector, so it must not be kept while
// the list may grow or shrink.
template <class T>
T* find_by_id(std::vector<T>& list, int32_t id) {
  for (T& x : list)
    if (x.id == id) return &x;
  return nullptr;
}

bool is_gamepad(DeviceRef r) { return lumek_device_ref_kind(r) == DEVICE_GAMEPAD; }

}  // namespace

// All three draws must lie in 0 to 63. If both adjectives are the same, the second moves on by
// one, wrapping at the end: 0, 0, 0 gives "Brave Bright Anchor", and 63 twice pairs "Magic" with
// "Brave".
std::string lumek_display_name_from_draws(int a, int b, int n) {
  if (b == a) b = (a + 1) % 64;
  return std::string(kAdjectives[a]) + " " + kAdjectives[b] + " " + kNouns[n];
}

std::string lumek_random_display_name() {
  static std::mt19937 gen{std::random_device{}()};
  // The generator is shared by all callers and changes with each draw, so the lock is held until
  // the three draws are done.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  std::uniform_int_distribution<int> pick(0, 63);
  // Separate statements fix the order of the draws; as arguments of one call they could be
  // evaluated in any order.
  int a = pick(gen);
  int b = pick(gen);
  int n = pick(gen);
  return lumek_display_name_from_draws(a, b, n);
}

// Creates the profile if the list is empty. The reference points into binds_profiles and does not
// survive the list growing, so callers here read the id at once.
BindsProfile& FrameworkContext::default_binds_profile() {
  if (binds_profiles.empty()) binds_profiles.push_back(binds_create_default_profile());
  return binds_profiles.front();
}

// Each step fills only what is empty, so repeated calls change nothing further. Profiles and
// devices come before the players because fill_player_profiles picks from those lists.
void FrameworkContext::ensure_defaults() {
  if (user_profiles.empty()) user_profiles.push_back(profile_make_default_user());
  default_binds_profile();
  if (input_settings_profiles.empty()) input_settings_profiles.push_back(profile_make_default_input_settings());
  if (session.display_name.empty()) session.display_name = lumek_random_display_name();
  if (session.local_session.net_protocol.empty()) session.local_session.net_protocol = session_protocol_tag();
  if (session.local_session.session_phase.empty()) session.local_session.session_phase = "lobby";
  if (devices.empty()) lumek_detect_input_sources(*this);
  if (session.local_players.empty()) session.local_players.push_back(LocalPlayer{});
  // Only the player at index 0 counts as first and is given a gamepad by default.
  for (size_t i = 0; i < session.local_players.size(); ++i) fill_player_profiles(session.local_players[i], i == 0);
  int32_t last = static_cast<int32_t>(session.local_players.size()) - 1;
  // Pulls the selection back into range after the list has changed: 3 with two players becomes 1.
  session.selected_player = std::clamp(session.selected_player, 0, std::max(last, 0));
  if (!player_model_changed()) return;
  // The hook runs before the views and the stamp are made, so whatever it changes in the session
  // is included in both and is not taken for a new change on the next call.
  if (player_hooks.players_changed) player_hooks.players_changed(player_hooks.user_data, session);
  rebuild_player_views();
  stamp_player_model();
}

namespace {

// The order counts as well, so a reordered list is reported as changed. Only ids are compared:
// editing the contents of a binds or input settings profile does not count.
template <class T>
bool same_ids(const std::vector<int32_t>& ids, const std::vector<T>& list) {
  if (ids.size() != list.size()) return false;
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] != list[i].id) return false;
  return true;
}

template <class T>
void copy_ids(std::vector<int32_t>& ids, const std::vector<T>& list) {
  ids.clear();
  for (const T& x : list) ids.push_back(x.id);
}

}  // namespace

// Compares in place, without copies: this runs on every action query.
bool FrameworkContext::player_model_changed() const {
  const PlayerModelStamp& s = player_model_stamp;
  // Until the first stamp is made this reports a change. User profiles are compared as whole
  // records, so a rename is noticed, while the other two lists are compared by id only.
  return !s.made || s.hook != player_hooks.players_changed || s.hook_user_data != player_hooks.user_data ||
         s.devices != devices || s.players != session.local_players || s.selected_player != session.selected_player ||
         s.user_profiles != user_profiles || !same_ids(s.binds_profile_ids, binds_profiles) ||
         !same_ids(s.input_settings_profile_ids, input_settings_profiles);
}

// Has to record exactly what player_model_changed compares. A field compared but not stamped would
// look changed on each call, and the hook would run each time.
void FrameworkContext::stamp_player_model() {
  PlayerModelStamp& s = player_model_stamp;
  s.made = true;
  s.hook = player_hooks.players_changed;
  s.hook_user_data = player_hooks.user_data;
  s.devices = devices;
  s.players = session.local_players;
  s.selected_player = session.selected_player;
  s.user_profiles = user_profiles;
  copy_ids(s.binds_profile_ids, binds_profiles);
  copy_ids(s.input_settings_profile_ids, input_settings_profiles);
}

// Gives one player valid profile ids and, if it has no devices, default ones. Ids that still name
// an existing profile are left alone.
void FrameworkContext::fill_player_profiles(LocalPlayer& player, bool first) {
  if (user_profiles.empty()) user_profiles.push_back(profile_make_default_user());
  const int32_t first_binds = default_binds_profile().id;
  if (input_settings_profiles.empty()) input_settings_profiles.push_back(profile_make_default_input_settings());

  // From here on the id names an existing profile, which is why p is used below without a null
  // check.
  if (!find_by_id(user_profiles, player.user_profile_id)) player.user_profile_id = user_profiles.front().id;
  UserProfile* p = find_by_id(user_profiles, player.user_profile_id);

  // The player's own choice comes first, then the one the user last had, then the first in the
  // list. If profile 7 is gone and the user last used 3, the player gets 3 as long as it exists.
  if (!binds_find_profile(binds_profiles, player.binds_profile_id))
    player.binds_profile_id =
        binds_find_profile(binds_profiles, p->last_binds_profile) ? p->last_binds_profile : first_binds;
  if (!find_by_id(input_settings_profiles, player.input_settings_profile_id))
    player.input_settings_profile_id = find_by_id(input_settings_profiles, p->last_input_settings_profile_id)
                                           ? p->last_input_settings_profile_id
                                           : input_settings_profiles.front().id;

  // Defaults are given only to an empty list: the first keyboard found, and for the first player
  // the first gamepad as well. A player whose devices have all been taken away gets them again on
  // the next ensure_defaults.
  if (player.devices.empty()) {
    for (DeviceRef d : devices)
      if (lumek_device_ref_kind(d) == DEVICE_KEYBOARD) {
        player.devices.push_back(d);
        break;
      }
    if (first)
      for (DeviceRef d : devices)
        if (is_gamepad(d)) {
          player.devices.push_back(d);
          break;
        }
  }

  // Saves only when an id differs, since ensure_defaults runs often and would otherwise write the
  // profile on each call.
  if (p->last_binds_profile != player.binds_profile_id ||
      p->last_input_settings_profile_id != player.input_settings_profile_id) {
    p->last_binds_profile = player.binds_profile_id;
    p->last_input_settings_profile_id = player.input_settings_profile_id;
    profile_save_user_profile(*p);
  }
}

// Builds the list anew in player order, so view i belongs to player i. Pointers handed out by
// lumek_slot_user_profile are no longer valid after this.
void FrameworkContext::rebuild_player_views() {
  player_views.clear();
  for (const LocalPlayer& lp : session.local_players) {
    LocalPlayerView v;
    if (UserProfile* u = find_by_id(user_profiles, lp.user_profile_id)) {
      v.has_user_profile = true;
      // A copy, so later edits of the context's record show here only after another rebuild.
      v.user_profile = *u;
      v.user_profile_id = u->id;
    }
    v.binds_profile_id = lp.binds_profile_id;
    v.input_settings_profile_id = lp.input_settings_profile_id;
    v.devices = lp.devices;
    player_views.push_back(std::move(v));
  }
}

int32_t FrameworkContext::add_local_player() {
  ensure_defaults();
  auto& players = session.local_players;
  if (players.size() >= kMaxLocalPlayers) {
    menu_toast(*this, "Local player limit reached");
    // At the limit the index of the last player is returned, so the caller gets a usable index but
    // no new player.
    return static_cast<int32_t>(players.size()) - 1;
  }
  players.push_back(LocalPlayer{});
  int32_t index = static_cast<int32_t>(players.size()) - 1;
  session.selected_player = index;
  // Passed as not first, so the new player is given a keyboard if there is one, but no gamepad.
  fill_player_profiles(players.back(), false);
  rebuild_player_views();
  return index;
}

void FrameworkContext::remove_local_player(int32_t i) {
  ensure_defaults();
  auto& players = session.local_players;
  // Checked before the index, so with a single player the notice appears whatever index was
  // passed.
  if (players.size() < 2) {
    menu_toast(*this, "At least one local player is required");
    return;
  }
  if (i < 0 || static_cast<size_t>(i) >= players.size()) return;
  players.erase(players.begin() + i);
  // The selection goes to the player who moved into the freed place, or to the new last one:
  // removing index 2 of three selects 1, removing index 0 selects 0.
  session.selected_player = std::clamp(i, 0, static_cast<int32_t>(players.size()) - 1);
  rebuild_player_views();
}

// An index out of range is clamped, not refused: 9 with two players selects 1. The views are not
// rebuilt here; the next ensure_defaults notices the new selection through the stamp.
int32_t FrameworkContext::select_local_player(int32_t i) {
  if (session.local_players.empty()) return session.selected_player = 0;
  return session.selected_player = std::clamp(i, 0, static_cast<int32_t>(session.local_players.size()) - 1);
}

// Null for an index out of range. The pointer is good only until a player is added or removed.
LocalPlayer* FrameworkContext::local_player(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= session.local_players.size()) return nullptr;
  return &session.local_players[static_cast<size_t>(i)];
}

// Returns the context's own record, which can be edited, where lumek_slot_user_profile gives the
// view's copy. Null if the index or the profile id is unknown.
UserProfile* FrameworkContext::player_user_profile(int32_t i) {
  LocalPlayer* p = local_player(i);
  return p ? find_by_id(user_profiles, p->user_profile_id) : nullptr;
}
BindsProfile* FrameworkContext::player_binds_profile(int32_t i) {
  LocalPlayer* p = local_player(i);
  return p ? binds_find_profile(binds_profiles, p->binds_profile_id) : nullptr;
}
InputSettingsProfile* FrameworkContext::player_input_settings(int32_t i) {
  LocalPlayer* p = local_player(i);
  return p ? find_by_id(input_settings_profiles, p->input_settings_profile_id) : nullptr;
}

bool FrameworkContext::set_player_user_profile(int32_t i, int32_t id) {
  // Has to run before the pointers below are taken, because it can add to the lists they point
  // into.
  ensure_defaults();
  LocalPlayer* lp = local_player(i);
  UserProfile* u = find_by_id(user_profiles, id);
  if (!lp || !u) return false;
  lp->user_profile_id = id;
  // Changing the user also switches the binds and input settings to the ones that user last had,
  // or to the defaults if those no longer exist.
  lp->binds_profile_id =
      binds_find_profile(binds_profiles, u->last_binds_profile) ? u->last_binds_profile : default_binds_profile().id;
  if (input_settings_profiles.empty()) {
    input_settings_profiles.push_back(profile_make_default_input_settings());
    lp->input_settings_profile_id = input_settings_profiles.front().id;
  } else {
    lp->input_settings_profile_id = find_by_id(input_settings_profiles, u->last_input_settings_profile_id)
                                        ? u->last_input_settings_profile_id
                                        : input_settings_profiles.front().id;
  }
  // Differs only if a fallback was used; the replacement ids are then remembered in place of the
  // stale ones.
  if (u->last_binds_profile != lp->binds_profile_id ||
      u->last_input_settings_profile_id != lp->input_settings_profile_id) {
    u->last_binds_profile = lp->binds_profile_id;
    u->last_input_settings_profile_id = lp->input_settings_profile_id;
    profile_save_user_profile(*u);
  }
  rebuild_player_views();
  return true;
}

namespace {
// Carries the player's choice back to the user profile, so that assigning this user again brings
// the same binds and input settings with it. Nothing is saved when both ids already agree.
void remember_ids(FrameworkContext& ctx, LocalPlayer& lp) {
  UserProfile* u = find_by_id(ctx.user_profiles, lp.user_profile_id);
  if (u && (u->last_binds_profile != lp.binds_profile_id ||
            u->last_input_settings_profile_id != lp.input_settings_profile_id)) {
    u->last_binds_profile = lp.binds_profile_id;
    u->last_input_settings_profile_id = lp.input_settings_profile_id;
    profile_save_user_profile(*u);
  }
}
}  // namespace

bool FrameworkContext::set_player_binds_profile(int32_t i, int32_t id) {
  ensure_defaults();
  LocalPlayer* lp = local_player(i);
  // An unknown player or profile id is refused and leaves the player as it was.
  if (!lp || !binds_find_profile(binds_profiles, id)) return false;
  lp->binds_profile_id = id;
  remember_ids(*this, *lp);
  rebuild_player_views();
  return true;
}

bool FrameworkContext::set_player_input_settings(int32_t i, int32_t id) {
  ensure_defaults();
  LocalPlayer* lp = local_player(i);
  if (!lp || !find_by_id(input_settings_profiles, id)) return false;
  lp->input_settings_profile_id = id;
  remember_ids(*this, *lp);
  rebuild_player_views();
  return true;
}

// Adds the device if the player lacks it and removes it otherwise. Other players' lists are not
// touched, so one device can belong to several players.
void FrameworkContext::toggle_player_device(int32_t i, DeviceRef ref) {
  ensure_defaults();
  LocalPlayer* lp = local_player(i);
  if (!lp) return;
  auto it = std::find(lp->devices.begin(), lp->devices.end(), ref);
  if (it != lp->devices.end())
    lp->devices.erase(it);
  else
    lp->devices.push_back(ref);
  rebuild_player_views();
}

bool FrameworkContext::player_has_device(int32_t i, DeviceRef ref) {
  LocalPlayer* lp = local_player(i);
  return lp && std::find(lp->devices.begin(), lp->devices.end(), ref) != lp->devices.end();
}

void FrameworkContext::give_pad_to_first_player(int32_t number) {
  ensure_defaults();
  if (session.local_players.empty()) return;
  LocalPlayer& p0 = session.local_players.front();
  // The first player keeps a gamepad it already has, including one that ensure_defaults has just
  // handed out.
  if (std::any_of(p0.devices.begin(), p0.devices.end(), is_gamepad)) return;
  p0.devices.push_back(lumek_make_device_ref(DEVICE_GAMEPAD, number));
  rebuild_player_views();
}

// Does not call ensure_defaults, so no replacement device is handed out at this point. The views
// are rebuilt only if some player had the pad.
void FrameworkContext::drop_pad_from_players(int32_t number) {
  const DeviceRef ref = lumek_make_device_ref(DEVICE_GAMEPAD, number);
  bool changed = false;
  for (LocalPlayer& p : session.local_players) {
    auto end = std::remove(p.devices.begin(), p.devices.end(), ref);
    if (end != p.devices.end()) {
      p.devices.erase(end, p.devices.end());
      changed = true;
    }
  }
  if (changed) rebuild_player_views();
}

bool FrameworkContext::check_players_ready(std::string& error) {
  ensure_defaults();
  if (session.local_players.empty()) {
    error = "At least one local player is required";
    return false;
  }
  for (size_t i = 0; i < session.local_players.size(); ++i) {
    // Messages count players from 1, while the lookups use the index from 0.
    const std::string n = std::to_string(i + 1);
    const int32_t idx = static_cast<int32_t>(i);
    if (!player_user_profile(idx)) {
      error = "Player " + n + " needs a user profile";
      return false;
    }
    // Missing binds or input settings only raise a notice; a missing user profile stops the check
    // above.
    if (!player_binds_profile(idx)) menu_toast(*this, "Player " + n + " is missing a binds profile");
    if (!player_input_settings(idx)) menu_toast(*this, "Player " + n + " is missing an input settings profile");
  }
  if (player_hooks.players_changed) player_hooks.players_changed(player_hooks.user_data, session);
  // The validating hook has the last word and can supply the error text.
  if (player_hooks.validate_players && !player_hooks.validate_players(player_hooks.user_data, session, error))
    return false;
  // The string is set on success too, so callers must go by the return value, not by an empty
  // error.
  error = "Ready";
  return true;
}

std::string lumek_local_player_name(FrameworkContext& ctx, int32_t index) {
  // The sum is made in 64 bits so that the largest int32_t index does not overflow. Index 0 with a
  // profile named "Profile" gives "Player 1: Profile"; without a profile only "Player 1" is
  // returned.
  std::string out = "Player " + std::to_string(static_cast<int64_t>(index) + 1);
  if (const UserProfile* u = ctx.player_user_profile(index)) out += ": " + u->name;
  return out;
}

std::string lumek_device_name(DeviceRef ref) {
  switch (lumek_device_ref_kind(ref)) {
    case DEVICE_KEYBOARD:
      return "Keyboard";
    case DEVICE_MOUSE:
      return "Mouse";
    // Every kind other than keyboard and mouse is named as a gamepad with its number.
    default:
      return "Gamepad " + std::to_string(lumek_device_ref_number(ref));
  }
}

int32_t lumek_ensure_player_slot(FrameworkContext& ctx, int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < ctx.player_views.size()) return index;
  // An index without a view adds a player and returns its index, which need not be the one asked
  // for: index 7 with two players gives 2.
  return ctx.add_local_player();
}

void lumek_remove_player_slot(FrameworkContext& ctx, int32_t index) { ctx.remove_local_player(index); }

const UserProfile* lumek_slot_user_profile(FrameworkContext& ctx, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= ctx.player_views.size()) return nullptr;
  // The result points into player_views and is lost at the next rebuild, so callers should not
  // keep it.
  const LocalPlayerView& v = ctx.player_views[static_cast<size_t>(index)];
  return v.has_user_profile ? &v.user_profile : nullptr;
}

bool lumek_assign_user_profile(FrameworkContext& ctx, int32_t index, int32_t id) {
  return ctx.set_player_user_profile(index, id);
}

const BindsProfile* lumek_slot_binds_profile(FrameworkContext& ctx, int32_t index) {
  const UserProfile* u = lumek_slot_user_profile(ctx, index);
  // Reads the binds id from the view's copy of the user profile, not from the player; null if the
  // slot has no user or that binds profile is gone.
  return u ? binds_find_profile(ctx.binds_profiles, u->last_binds_profile) : nullptr;
}

}  // namespace lumek
