#include <gtest/gtest.h>

#include "framework/mods/mods.h"
#include "framework/sessions/sessions.h"

using namespace lumek;

namespace {

TEST(SessionRecords, InitialValues) {
  SessionState s;
  EXPECT_EQ(s.host_address, "127.0.0.1");
  EXPECT_EQ(s.port, 35355u);
  EXPECT_EQ(s.max_players, 8);
  EXPECT_STREQ(session_join_state_name(s.join_state), "idle");
  const SessionDescriptor& d = s.local_session;
  EXPECT_EQ(d.session_phase, "lobby");
  EXPECT_STREQ(authority_mode_name(d.authority_mode), "player_host");
  EXPECT_EQ(d.content_revision, 1);
  EXPECT_TRUE(d.allow_live_mod_reload);
  EXPECT_TRUE(d.connection_candidates.empty());
  EXPECT_TRUE(d.game_config.is_object());
  EXPECT_TRUE(d.game_config.empty());
  EXPECT_EQ(s.room.max_players, 1);

  RoomInfo r;
  r.max_players = 0;
  r.members.push_back({"m", "n", "c", 3, true});
  room_info_init(r);
  EXPECT_EQ(r.max_players, 1);
  EXPECT_TRUE(r.members.empty());
}

TEST(SessionRecords, Names) {
  EXPECT_STREQ(session_join_state_name(11), "idle");
  EXPECT_STREQ(session_join_state_name(9), "connected");
  EXPECT_STREQ(session_join_state_name(1), "resolving_room");
  EXPECT_STREQ(candidate_kind_name(9), "lan_direct");
  EXPECT_STREQ(candidate_kind_name(5), "steam");
  EXPECT_STREQ(candidate_kind_name(0), "loopback");
  EXPECT_STREQ(authority_mode_name(1), "dedicated_server");
  EXPECT_STREQ(authority_mode_name(7), "player_host");
}

TEST(SessionRecords, Release) {
  std::vector<RoomInfo> rooms(3);
  rooms[1].session.connection_candidates.push_back({1, 100, "a:1", "Direct UDP", "t"});
  rooms[1].session.game_config["mode"] = 2;
  rooms[2].room_code = "ABCD";
  room_infos_free(rooms);
  EXPECT_TRUE(rooms.empty());

  SessionDescriptor d;
  d.required_mod_ids = {"a"};
  d.realtime_endpoint = "x:1";
  session_descriptor_free(d);
  EXPECT_TRUE(d.required_mod_ids.empty());
  EXPECT_TRUE(d.realtime_endpoint.empty());
  EXPECT_TRUE(d.game_config.is_null());
}

TEST(ModRecords, FolderRecordAndRelease) {
  ModRecord r = mod_record_for_folder("mods/cool");
  EXPECT_EQ(r.manifest_path, "mods/cool/manifest.json");
  EXPECT_TRUE(r.enabled);
  EXPECT_FALSE(r.required);
  ModsState s;
  s.root = "mods";
  s.mods.push_back(r);
  s.mod_ids.insert("cool");
  mods_state_free(s);
  EXPECT_TRUE(s.mods.empty());
  EXPECT_TRUE(s.mod_ids.empty());
  EXPECT_TRUE(s.root.empty());
}

}  // namespace
