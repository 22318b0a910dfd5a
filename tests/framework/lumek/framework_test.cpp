/*
 * Exercises the framework object from creation to destruction, without a window or real devices.
 * The tests start it on a temporary data root and then change the context directly, so that they
 * can check how ensure_defaults(), the player calls, update() and start_game() repair or refuse a
 * given state. Several operations exist both on Framework and on its context, and the two differ
 * in how they treat bad input. The callback test walks one framework through local, client and
 * host roles, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "framework/lumek/framework.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

class FrameworkTest : public lumek_test::DataRoot {
 protected:
  FrameworkConfig config() const {
    FrameworkConfig c;
    c.data_root = root_.string();
    return c;
  }
};

}  // namespace

TEST(FrameworkFlags, Normalisation) {
  struct Case {
    uint8_t in[4];
    uint8_t out[4];
  } cases[] = {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 1, 0}, {1, 0, 1, 0}}, {{0, 0, 0, 2}, {0, 0, 0, 0}},
               {{0, 0, 0, 1}, {1, 0, 0, 1}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}, {{0, 1, 0, 0}, {1, 1, 0, 0}}};
  // A flag counts only when it is exactly 1, so a 2 becomes 0. Any set flag among the last three
  // switches on the first: {0, 0, 1, 0} becomes {1, 0, 1, 0}, while the first may stand alone.
  for (const Case& c : cases) {
    FrameworkConfig cfg;
    std::copy(c.in, c.in + 4, cfg.feature_flags);
    lumek_normalise_feature_flags(cfg);
    // The casts to int make the message show numbers; a uint8_t would be streamed as a character.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cfg.feature_flags[i], c.out[i]) << int(c.in[0]) << int(c.in[3]);
  }
}

TEST_F(FrameworkTest, StartAndShutdownTwiceInOneProcess) {
  // The second round would expose state that the first left behind in the process.
  for (int round = 0; round < 2; ++round) {
    Framework fw;
    EXPECT_FALSE(fw.has_context());
    lumek_destroy(fw);  // nothing to do
    lumek_create(fw);
    ASSERT_TRUE(fw.start(config()));
    EXPECT_TRUE(fw.context().running);
    EXPECT_TRUE(fw.context().user_profiles.empty());
    EXPECT_TRUE(fw.context().session.local_players.empty());
    EXPECT_TRUE(exists("binds_profiles"));  // folders made at start
    EXPECT_FALSE(exists("binds_profiles/default.lisp"));
    EXPECT_EQ(fw.config().data_root, root_.string());
    fw.shutdown();
    fw.shutdown();
    EXPECT_TRUE(fw.context().user_profiles.empty());  // still readable after shutdown
    Framework other = std::move(fw);
    // Looking at the moved-from handle is intended: the move hands the context over, so only the
    // new handle has one to destroy.
    EXPECT_FALSE(fw.has_context());
    lumek_destroy(other);
    EXPECT_FALSE(other.has_context());
  }
}

TEST_F(FrameworkTest, EnsureDefaultsMakesThePlayerModelWhole) {
  Framework fw;
  lumek_create(fw);
  fw.start(config());
  FrameworkContext& ctx = fw.context();
  int changed = 0;
  ctx.player_hooks.user_data = &changed;
  // The hook gets the address of the local counter as user data, so each notice adds one to
  // changed.
  ctx.player_hooks.players_changed = [](void* u, SessionState&) { ++*static_cast<int*>(u); };
  // No such player exists, so the defaults must bring the selection back to 0.
  ctx.session.selected_player = 5;
  ctx.ensure_defaults();
  ASSERT_EQ(ctx.user_profiles.size(), 1u);
  EXPECT_EQ(ctx.user_profiles[0].name, "DefaultProfile");
  ASSERT_EQ(ctx.binds_profiles.size(), 1u);
  EXPECT_EQ(ctx.binds_profiles[0].name, "DefaultBinds");
  ASSERT_EQ(ctx.input_settings_profiles.size(), 1u);
  EXPECT_EQ(ctx.input_settings_profiles[0].name, "DefaultInputSettings");
  EXPECT_TRUE(exists("binds_profiles/default.lisp"));
  // The name must split into exactly three words: the third is not empty and a fourth read fails.
  std::istringstream words(ctx.session.display_name);
  std::string a, b, n, extra;
  words >> a >> b >> n;
  EXPECT_FALSE(n.empty());
  EXPECT_FALSE(words >> extra);
  EXPECT_NE(a, b);
  EXPECT_EQ(ctx.session.local_session.net_protocol, "lumek-sync-1");
  EXPECT_EQ(ctx.session.local_session.session_phase, "lobby");
  ASSERT_EQ(ctx.devices.size(), 2u);  // keyboard and mouse; SDL is not up
  ASSERT_EQ(ctx.session.local_players.size(), 1u);
  const LocalPlayer& p = ctx.session.local_players[0];
  EXPECT_EQ(p.user_profile_id, ctx.user_profiles[0].id);
  EXPECT_EQ(p.binds_profile_id, ctx.binds_profiles[0].id);
  EXPECT_EQ(p.input_settings_profile_id, ctx.input_settings_profiles[0].id);
  // The mouse is detected too, but the first player is given the keyboard alone.
  EXPECT_EQ(p.devices, (std::vector<DeviceRef>{lumek_make_device_ref(DEVICE_KEYBOARD, 0)}));
  EXPECT_EQ(ctx.session.selected_player, 0);
  // Creating the player and filling in its profiles and devices in one pass causes a single
  // notice.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(ctx.user_profiles[0].last_binds_profile, p.binds_profile_id);
  ASSERT_EQ(ctx.player_views.size(), 1u);
  EXPECT_TRUE(ctx.player_views[0].has_user_profile);

  // A second pass over a complete model must change nothing: same name, same counts, no notice.
  std::string name = ctx.session.display_name;
  ctx.ensure_defaults();
  EXPECT_EQ(ctx.session.display_name, name);
  EXPECT_EQ(ctx.user_profiles.size(), 1u);
  EXPECT_EQ(ctx.session.local_players.size(), 1u);
  EXPECT_EQ(changed, 1);  // nothing the hook hears of changed
  // Writing straight into the player list notifies nobody. The next ensure_defaults() notices the
  // difference, calls the hook and rebuilds the views.
  ctx.session.local_players[0].devices.push_back(lumek_make_device_ref(DEVICE_MOUSE, 0));
  ctx.ensure_defaults();
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(ctx.player_views[0].devices.size(), 2u);

  // A deleted binds profile is repaired before the ready check.
  ctx.session.local_players[0].binds_profile_id = 4242;
  std::string error;
  // No profile has the id 4242, yet the check succeeds and raises no toast, because the dangling
  // id is mended first.
  EXPECT_TRUE(ctx.check_players_ready(error));
  EXPECT_EQ(error, "Ready");
  EXPECT_TRUE(ctx.toasts.empty());
}

TEST(DisplayName, SecondAdjectiveRule) {
  // Equal first and second draws must still give two different adjectives. Draws 0 and 0 give
  // Brave and Bright; at the top end, 63 and 63 come back round to Brave, the word that a first
  // draw of 0 gives.
  EXPECT_EQ(lumek_display_name_from_draws(0, 0, 0), "Brave Bright Anchor");
  EXPECT_EQ(lumek_display_name_from_draws(63, 63, 63), "Magic Brave Tower");
  EXPECT_EQ(lumek_display_name_from_draws(5, 2, 17), "Clever Bouncy Hat");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::istringstream w(lumek_random_display_name());
    std::string a, b, n;
    w >> a >> b >> n;
    EXPECT_NE(a, b);
    seen.insert(a);
  }
  // The bound is loose on purpose: it only has to show that the draws vary, without failing by
  // chance.
  EXPECT_GT(seen.size(), 5u);
}

TEST_F(FrameworkTest, LocalPlayers) {
  Framework fw;
  lumek_create(fw);
  fw.start(config());
  FrameworkContext& ctx = fw.context();
  // Framework refuses to remove the last player silently, while the same call on the context also
  // raises a toast.
  EXPECT_FALSE(fw.remove_local_player(0));
  EXPECT_TRUE(ctx.toasts.empty());
  ctx.remove_local_player(0);
  ASSERT_EQ(ctx.toasts.size(), 1u);
  EXPECT_EQ(ctx.toasts[0].text, "At least one local player is required");

  EXPECT_EQ(fw.add_local_player(), 1);
  EXPECT_EQ(fw.add_local_player(), 2);
  EXPECT_EQ(ctx.session.selected_player, 2);
  // A new player gets the keyboard only.
  EXPECT_EQ(ctx.session.local_players[1].devices, (std::vector<DeviceRef>{lumek_make_device_ref(0, 0)}));
  // Players behind the removed one move down, so the selected player 2 becomes player 1 and the
  // selection follows it.
  EXPECT_TRUE(fw.remove_local_player(1));
  EXPECT_EQ(ctx.session.selected_player, 1);
  EXPECT_FALSE(fw.select_local_player(2));
  EXPECT_TRUE(fw.select_local_player(0));
  // The context call clamps to the last player, here 9 to 1, where the Framework call above
  // returns false for an index out of range.
  EXPECT_EQ(ctx.select_local_player(9), 1);

  while (ctx.session.local_players.size() < 32) fw.add_local_player();
  ctx.toasts.clear();
  // At the limit of 32 no player is added; the result is 31, the index of the last existing one,
  // so callers cannot take a valid index as proof of a new player.
  EXPECT_EQ(fw.add_local_player(), 31);
  EXPECT_EQ(ctx.session.local_players.size(), 32u);
  EXPECT_EQ(ctx.toasts.back().text, "Local player limit reached");

  EXPECT_FALSE(fw.set_player_binds_profile(0, 77));
  BindsProfile extra;
  extra.id = 55555555;
  extra.name = "Extra";
  EXPECT_TRUE(fw.store_binds_profile(extra));
  // The id is accepted only once the profile is stored, as the refusal of 77 shows. The choice is
  // also remembered in the player's user profile.
  EXPECT_TRUE(fw.set_player_binds_profile(0, 55555555));
  EXPECT_EQ(ctx.user_profiles[0].last_binds_profile, 55555555);
  EXPECT_EQ(lumek_slot_binds_profile(ctx, 0)->name, "Extra");

  ctx.user_profiles[0].name = "Ann";
  ctx.rebuild_player_views();
  EXPECT_EQ(lumek_local_player_name(ctx, 0), "Player 1: Ann");
  // No rebuild follows this change, yet the label loses the name, so the label follows the profile
  // itself and not the cached view.
  ctx.user_profiles[0].name.clear();
  EXPECT_EQ(lumek_local_player_name(ctx, 0), "Player 1: ");
  // Labels count from 1, so index -1 reads as 0 and index 40 as 41. An index without a player gets
  // no colon or name.
  EXPECT_EQ(lumek_local_player_name(ctx, -1), "Player 0");
  EXPECT_EQ(lumek_local_player_name(ctx, 40), "Player 41");
  EXPECT_EQ(lumek_device_name(lumek_make_device_ref(DEVICE_GAMEPAD, 3)), "Gamepad 3");
  EXPECT_EQ(lumek_device_name(lumek_make_device_ref(DEVICE_MOUSE, 0)), "Mouse");
  EXPECT_EQ(lumek_device_name(lumek_make_device_ref(DEVICE_KEYBOARD, 0)), "Keyboard");

  DeviceRef mouse = lumek_make_device_ref(DEVICE_MOUSE, 0);
  fw.toggle_player_device(0, mouse);
  EXPECT_TRUE(ctx.player_has_device(0, mouse));
  fw.toggle_player_device(0, mouse);
  EXPECT_FALSE(ctx.player_has_device(0, mouse));

  // Pads: only player 0 receives one, and only while it holds none.
  ctx.give_pad_to_first_player(7);
  ctx.give_pad_to_first_player(8);
  EXPECT_TRUE(ctx.player_has_device(0, lumek_make_device_ref(DEVICE_GAMEPAD, 7)));
  EXPECT_FALSE(ctx.player_has_device(0, lumek_make_device_ref(DEVICE_GAMEPAD, 8)));
  EXPECT_FALSE(ctx.player_has_device(1, lumek_make_device_ref(DEVICE_GAMEPAD, 8)));
  ctx.drop_pad_from_players(7);
  EXPECT_FALSE(ctx.player_has_device(0, lumek_make_device_ref(DEVICE_GAMEPAD, 7)));
}

TEST_F(FrameworkTest, UpdateAndToasts) {
  Framework fw;
  lumek_create(fw);
  fw.start(config());
  fw.update(0.5f);
  // A negative step is kept as the frame time but not added to the total, which stays at 0.5.
  fw.update(-1.0f);
  EXPECT_EQ(fw.context().frame_dt, -1.0f);
  EXPECT_DOUBLE_EQ(fw.context().total_time, 0.5);
  fw.show_toast("", 0);
  EXPECT_TRUE(fw.context().toasts.empty());
  // A kind outside the known range falls back to 0.
  fw.show_toast("hi", 7);
  ASSERT_EQ(fw.context().toasts.size(), 1u);
  EXPECT_EQ(fw.context().toasts[0].kind, 0);
  // With "hi" that makes eleven toasts for eight places, so the oldest three, "hi", "t0" and "t1",
  // are pushed out.
  for (int i = 0; i < 10; ++i) fw.show_toast("t" + std::to_string(i), 3);
  EXPECT_EQ(fw.context().toasts.size(), 8u);
  EXPECT_EQ(fw.context().toasts.front().text, "t2");
  fw.update(2.0f);  // kind 3 lasts 2.4 s
  EXPECT_EQ(fw.context().toasts.size(), 8u);
  // The steps add up: 2.0 + 0.5 = 2.5 seconds, which is past the 2.4 second lifetime.
  fw.update(0.5f);
  EXPECT_TRUE(fw.context().toasts.empty());
}

TEST_F(FrameworkTest, CallbacksAndStartGame) {
  Framework fw;
  lumek_create(fw);
  fw.start(config());
  FrameworkContext& ctx = fw.context();
  std::string error;
  EXPECT_FALSE(start_game(fw, error));
  EXPECT_EQ(error, "Cannot start game: no start callback registered");
  EXPECT_EQ(ctx.session.status_text, error);

  // Static variables can be used by a lambda without captures, which is what lets it serve as a
  // plain function pointer.
  static int plain_calls = 0;
  static uint64_t user_seen = 0;
  // The start sequence's pages registered their item actions first.
  const uint32_t base = static_cast<uint32_t>(ctx.callbacks.size());
  EXPECT_GT(base, 0u);
  uint32_t plain = lumek_register_callback(ctx.callbacks, [](void*, uint32_t) { ++plain_calls; });
  // Ids are positions counted from 1, so with base entries present the next id is base + 1. That
  // leaves 0 free to mean no callback.
  EXPECT_EQ(plain, base + 1);
  EXPECT_EQ(lumek_register_callback(ctx.callbacks, nullptr), 0u);
  fw.set_main_menu_callbacks(plain, 0);
  EXPECT_FALSE(start_game(fw, error));  // plain entries are not start actions
  EXPECT_EQ(plain_calls, 0);
  lumek_invoke_callback(ctx.callbacks, nullptr, plain, 0);
  // Id 0 and an id past the end are ignored, so only the valid call above raises the count.
  lumek_invoke_callback(ctx.callbacks, nullptr, 0, 0);
  lumek_invoke_callback(ctx.callbacks, nullptr, base + 9, 0);
  EXPECT_EQ(plain_calls, 1);

  uint32_t user = fw.register_callback([](uint64_t u, uint32_t) { user_seen = u; }, 77);
  EXPECT_EQ(user, base + 2);
  fw.set_main_menu_callbacks(user, 0);
  EXPECT_TRUE(start_game(fw, error));
  EXPECT_EQ(error, "Starting local game");
  EXPECT_EQ(user_seen, 77u);

  // Being in a session without hosting makes this a client. It is refused until both an endpoint
  // and the phase "in_game" are set below.
  ctx.session.in_session = true;
  EXPECT_FALSE(start_game(fw, error));
  EXPECT_EQ(error, "Waiting For Host To Start");
  ctx.session.local_session.realtime_endpoint = "127.0.0.1:1";
  ctx.session.local_session.session_phase = "in_game";
  ctx.session.local_players.clear();  // a client skips the player check
  EXPECT_TRUE(start_game(fw, error));
  EXPECT_EQ(error, "Entering hosted game");
  ctx.session.hosting = true;
  // Put back to the lobby to show that a host does not wait for the phase but sets it itself when
  // it starts.
  ctx.session.local_session.session_phase = "lobby";
  EXPECT_TRUE(start_game(fw, error));
  EXPECT_EQ(error, "Starting hosted game");
  EXPECT_EQ(ctx.session.local_session.session_phase, "in_game");
}
