/*
 * Checks the plain records behind sessions and mods: default values, number-to-name tables,
 * release helpers, JSON reading and writing, comparison, and the choice of an address to dial. A
 * SessionDescriptor sits at the centre: it is written to JSON, read back with defaults for bad
 * input, then compared for compatibility or equality. Its connection candidates feed the last
 * group, where a room's list is collected, ordered and narrowed to one host and port. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  EXPECT_EQ(d.content_revision, 1u);
  EXPECT_TRUE(d.allow_live_mod_reload);
  EXPECT_TRUE(d.connection_candidates.empty());
  EXPECT_TRUE(d.game_config.is_object());
  EXPECT_TRUE(d.game_config.empty());
  EXPECT_EQ(s.room.max_players, 1);

  // room_info_init must also reset a record that was already in use: the 0 becomes 1 and the old
  // member is dropped, matching a fresh RoomInfo.
  RoomInfo r;
  r.max_players = 0;
  r.members.push_back({"m", "n", "c", 3, true});
  room_info_init(r);
  EXPECT_EQ(r.max_players, 1);
  EXPECT_TRUE(r.members.empty());
}

TEST(SessionRecords, Names) {
  // The last named state checked is 10, "failed"; 11 lies past it and reads as "idle".
  EXPECT_STREQ(session_join_state_name(11), "idle");
  EXPECT_STREQ(session_join_state_name(9), "connected");
  EXPECT_STREQ(session_join_state_name(1), "resolving_room");
  // An unknown kind falls back to kind 1, not to the zero value, which is "loopback". The
  // authority mode differs: its unknown values read as 0, "player_host".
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
  // The rooms are filled unevenly, with nested candidates and JSON in one and a bare code in
  // another, and the vector itself has to end up empty, not just its elements.
  room_infos_free(rooms);
  EXPECT_TRUE(rooms.empty());

  SessionDescriptor d;
  d.required_mod_ids = {"a"};
  d.realtime_endpoint = "x:1";
  session_descriptor_free(d);
  EXPECT_TRUE(d.required_mod_ids.empty());
  EXPECT_TRUE(d.realtime_endpoint.empty());
  // A released descriptor holds a null game_config, unlike a newly built one, whose game_config is
  // an empty object. Code that reuses a released descriptor can't count on is_object().
  EXPECT_TRUE(d.game_config.is_null());
}

TEST(ModRecords, FolderRecordAndRelease) {
  // The record is built from the folder path alone: the manifest path is that path plus
  // "/manifest.json", and a mod starts enabled but not required.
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

using nlohmann::json;

TEST(SessionTexts, NamesAndParsing) {
  EXPECT_STREQ(session_compatibility_name(0), "Compatible");
  EXPECT_STREQ(session_compatibility_name(3), "Wrong network protocol");
  EXPECT_STREQ(session_compatibility_name(4), "Unknown");
  EXPECT_STREQ(session_join_state_name(0), "idle");
  EXPECT_STREQ(session_join_state_name(10), "failed");
  EXPECT_EQ(parse_candidate_kind("relay"), 4u);
  EXPECT_EQ(parse_candidate_kind("loopback"), 0u);
  EXPECT_EQ(parse_candidate_kind("Relay"), 1u);  // case matters: falls back to lan_direct
  EXPECT_EQ(parse_candidate_kind(""), 1u);
  EXPECT_EQ(parse_authority_mode("dedicated_server"), 1u);
  // Matching is exact here too, and a name that isn't recognised gives 0, player_host.
  EXPECT_EQ(parse_authority_mode("Dedicated_Server"), 0u);
  EXPECT_STREQ(session_protocol_tag(), "lumek-sync-1");
}

TEST(SessionDescriptorJson, WritesElevenMembersWithNormalisedIds) {
  SessionDescriptor d;
  // 7 is no known mode, so it is written as "player_host" and reads back as 0.
  d.authority_mode = 7;
  // Ids are written sorted, without repeats or blanks: b, a, a and "" become ["a","b"].
  d.required_mod_ids = {"b", "a", "a", ""};
  // Kind 9 is written as "lan_direct". The three empty strings are left out, so this candidate has
  // just kind and priority in the JSON, while the next one has all five members.
  d.connection_candidates.push_back({9, 5, "", "", ""});
  d.connection_candidates.push_back({2, 10, "h:1", "Public", "tok"});
  d.game_config = json::array({1, 2});  // not an object: written as an empty one
  const json o = session_descriptor_to_json(d);
  EXPECT_EQ(o.size(), 11u);
  EXPECT_EQ(o["net_protocol"], "lumek-sync-1");
  EXPECT_EQ(o["session_phase"], "lobby");
  EXPECT_EQ(o["authority_mode"], "player_host");
  EXPECT_EQ(o["required_mod_ids"], json::array({"a", "b"}));
  EXPECT_EQ(o["content_revision"], 1);
  EXPECT_EQ(o["allow_live_mod_reload"], true);
  EXPECT_EQ(o["game_config"], json::object());
  ASSERT_EQ(o["connection_candidates"].size(), 2u);
  EXPECT_EQ(o["connection_candidates"][0], json::parse(R"({"kind":"lan_direct","priority":5})"));
  EXPECT_EQ(o["connection_candidates"][1],
            json::parse(R"({"kind":"public_direct","priority":10,"endpoint":"h:1","label":"Public","token":"tok"})"));

  SessionDescriptor back;
  ASSERT_TRUE(session_descriptor_from_json(o, back));
  // Writing normalises some fields, so the expected descriptor is brought into line before
  // comparing: the array config becomes {}, kind 9 becomes 1 and mode 7 becomes 0. The mod ids
  // need no such change, because equality ignores their order, repeats and blanks.
  d.game_config = json::object();
  d.connection_candidates[0].kind = 1;
  d.authority_mode = 0;
  d.net_protocol = "lumek-sync-1";
  EXPECT_TRUE(session_descriptor_equal(back, d)) << o.dump();
}

TEST(SessionDescriptorJson, ReadsWithDefaultsAndFallbacks) {
  struct Case {
    const char* text;
    const char* phase;
  };
  // in_game counts only as a real boolean and only when session_phase is absent: 1 is ignored, and
  // an explicit "lobby" wins over true. An empty session_phase that is present is kept, not
  // replaced by the default.
  const Case phases[] = {
      {R"({})", "lobby"},
      {R"({"in_game":true})", "in_game"},
      {R"({"in_game":1})", "lobby"},
      {R"({"in_game":true,"session_phase":"lobby"})", "lobby"},
      {R"({"session_phase":""})", ""},
  };
  for (const Case& c : phases) {
    SessionDescriptor d;
    ASSERT_TRUE(session_descriptor_from_json(json::parse(c.text), d)) << c.text;
    EXPECT_EQ(d.session_phase, c.phase) << c.text;
  }

  SessionDescriptor d;
  ASSERT_TRUE(session_descriptor_from_json(json::object(), d));
  EXPECT_EQ(d.net_protocol, "lumek-sync-1");
  EXPECT_EQ(d.content_revision, 1u);
  EXPECT_TRUE(d.allow_live_mod_reload);

  // An empty protocol reads as the tag, as it is written; the revision is
  // unsigned on the wire and keeps its top bit.
  ASSERT_TRUE(session_descriptor_from_json(
      json::parse(R"({"net_protocol": "", "content_revision": 18446744073709551615})"), d));
  EXPECT_EQ(d.net_protocol, "lumek-sync-1");
  EXPECT_EQ(d.content_revision, UINT64_MAX);
  EXPECT_EQ(session_descriptor_to_json(d)["content_revision"].get<uint64_t>(), UINT64_MAX);
  EXPECT_EQ(d.game_config, json::object());

  // The same descriptor is read into again, so values left from the previous parse, such as the
  // huge revision, must be overwritten.
  ASSERT_TRUE(session_descriptor_from_json(json::parse(R"({
      "required_mod_ids": ["b", "", "a", "b", 7],
      "content_revision": 12.9,
      "authority_mode": "DEDICATED_SERVER",
      "connection_candidates": [{}, 3, {"kind": "relay", "priority": 4, "token": "t"}],
      "game_config": {"laps": 3}})"),
                                           d));
  // The blank, the second "b" and the number 7 are dropped, and the rest is sorted.
  EXPECT_EQ(d.required_mod_ids, (std::vector<std::string>{"a", "b"}));
  // A fractional revision is cut, not rounded: 12.9 gives 12.
  EXPECT_EQ(d.content_revision, 12u);
  EXPECT_EQ(d.authority_mode, 0u);
  // The empty object still counts as a candidate with kind 1 and priority 100, but the bare 3 is
  // skipped, so the relay lands at index 1.
  ASSERT_EQ(d.connection_candidates.size(), 2u);
  EXPECT_EQ(d.connection_candidates[0].kind, 1u);
  EXPECT_EQ(d.connection_candidates[0].priority, 100);
  EXPECT_EQ(d.connection_candidates[1].kind, 4u);
  EXPECT_EQ(d.connection_candidates[1].token, "t");
  EXPECT_EQ(d.game_config["laps"], 3);

  // Members of the wrong type read as their defaults instead of throwing.
  ASSERT_TRUE(session_descriptor_from_json(
      json::parse(R"({"game_version": 5, "priority": "x", "required_mod_ids": "a", "game_config": [1],
                      "connection_candidates": [{"kind": 2, "priority": "high"}], "content_revision": -4})"),
      d));
  EXPECT_EQ(d.game_version, "");
  EXPECT_TRUE(d.required_mod_ids.empty());
  EXPECT_EQ(d.game_config, json::object());
  ASSERT_EQ(d.connection_candidates.size(), 1u);
  // A kind is read by name only. The number 2 doesn't become public_direct but falls back to
  // lan_direct.
  EXPECT_EQ(d.connection_candidates[0].kind, 1u);
  EXPECT_EQ(d.connection_candidates[0].priority, 100);
  // -4 becomes 0 instead of wrapping to a huge unsigned value; a missing revision would read as 1.
  EXPECT_EQ(d.content_revision, 0u);

  // Not an object: refused, the descriptor kept.
  d.game_version = "keep";
  EXPECT_FALSE(session_descriptor_from_json(json::array(), d));
  EXPECT_FALSE(session_descriptor_from_json(json("text"), d));
  EXPECT_EQ(d.game_version, "keep");
}

TEST(SessionDescriptorCompare, Compatibility) {
  struct Case {
    std::string room_version, local_version, room_protocol, local_protocol, room_hash, local_hash;
    std::vector<std::string> room_ids, local_ids;
    SessionCompatibility want;
  };
  using C = SessionCompatibility;
  // A blank version on one side doesn't count as a mismatch. When version and protocol both
  // differ, the version is reported. A differing hash and a missing mod id give the same result,
  // needs_content_reload, and extra local mods do no harm.
  const Case cases[] = {
      {"1.0", "", "", "", "", "", {}, {}, C::compatible},
      {"1.0", "1.1", "p", "q", "", "", {}, {}, C::wrong_game_version},
      {"", "", "p", "q", "", "", {}, {}, C::wrong_network_protocol},
      {"", "", "", "", "h1", "h2", {}, {}, C::needs_content_reload},
      {"", "", "", "", "", "", {"a"}, {"a", "a", ""}, C::compatible},
      {"", "", "", "", "", "", {}, {"x", "y"}, C::compatible},
      {"", "", "", "", "", "", {"a", "b"}, {"a"}, C::needs_content_reload},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SessionDescriptor room, local;
    room.game_version = c.room_version;
    local.game_version = c.local_version;
    room.net_protocol = c.room_protocol;
    local.net_protocol = c.local_protocol;
    room.mod_hash = c.room_hash;
    local.mod_hash = c.local_hash;
    room.required_mod_ids = c.room_ids;
    local.required_mod_ids = c.local_ids;
    // Argument order matters: the room's ids must be found among the local ones. Case 5, where the
    // room asks for nothing and the local side has x and y, would fail if the two were swapped.
    EXPECT_EQ(session_check_compatibility(room, local), c.want) << "case " << i;
  }
}

TEST(SessionDescriptorCompare, Equality) {
  SessionDescriptor a, b;
  a.required_mod_ids = {"b", "a"};
  b.required_mod_ids = {"a", "b", "a"};
  a.game_config["speed"] = 2;
  // The JSON library compares an integer and a float by value, so 2 equals 2.0.
  b.game_config["speed"] = 2.0;
  EXPECT_TRUE(session_descriptor_equal(a, b));
  b.connection_candidates.push_back({1, 100, "h:1", "", ""});
  EXPECT_FALSE(session_descriptor_equal(a, b));
  // The two candidates differ in the token alone, which is enough to make the lists unequal.
  a.connection_candidates.push_back({1, 100, "h:1", "", "t"});
  EXPECT_FALSE(candidates_equal(a.connection_candidates, b.connection_candidates));
  a.connection_candidates[0].token.clear();
  EXPECT_TRUE(session_descriptor_equal(a, b));
  b.game_config["speed"] = 3;
  EXPECT_FALSE(session_descriptor_equal(a, b));
}

TEST(ConnectionCandidates, SplitHostPort) {
  struct Case {
    const char* endpoint;
    bool ok;
    const char* host;
    uint16_t port;
  };
  // The split is at the last colon, so "::1:7777" gives host "::1", and brackets stay in the host.
  // Port parsing accepts leading spaces and stops at trailing text, but the number must be 1 to
  // 65535. When host or port text is missing, the host stays empty; when the port is merely bad,
  // the host is already filled in.
  const Case cases[] = {
      {"play.example:7777", true, "play.example", 7777},
      {"::1:7777", true, "::1", 7777},
      {"[::1]:7777", true, "[::1]", 7777},
      {"h:65535", true, "h", 65535},
      {"h:1", true, "h", 1},
      {"h:7777x", true, "h", 7777},
      {"h: 42", true, "h", 42},
      {"h", false, "", 0},
      {"h:", false, "", 0},
      {":7777", false, "", 0},
      {"h:0", false, "h", 0},
      {"h:65536", false, "h", 0},
      {"h:-1", false, "h", 0},
      {"h:x", false, "h", 0},
      {"h:99999999999", false, "h", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    uint16_t port = 0;
    EXPECT_EQ(split_host_port(c.endpoint, host, port), c.ok) << c.endpoint;
    EXPECT_EQ(host, c.host) << c.endpoint;
    // After a failure the port isn't checked, so callers shouldn't read it unless the split
    // succeeded.
    if (c.ok) {
      EXPECT_EQ(port, c.port) << c.endpoint;
    }
  }
}

TEST(ConnectionCandidates, OrderAndDirectTarget) {
  // The samples fit kind plus 3: 0 gives 3 and 5 gives 8. Unknown kind 9 gives 4, the same as
  // lan_direct, 1 + 3.
  EXPECT_EQ(candidate_join_state(0), 3u);
  EXPECT_EQ(candidate_join_state(5), 8u);
  EXPECT_EQ(candidate_join_state(9), 4u);

  RoomInfo room;
  EXPECT_TRUE(collect_connection_candidates(room).empty());
  EXPECT_FALSE(pick_direct_candidate(room));

  // With no listed candidates, the room's endpoint alone is turned into one LAN candidate with the
  // default priority of 100.
  room.session.realtime_endpoint = "10.0.0.2:5000";
  auto list = collect_connection_candidates(room);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].kind, 1u);
  EXPECT_EQ(list[0].priority, 100);
  EXPECT_EQ(list[0].label, "Direct UDP");
  auto target = pick_direct_candidate(room);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->host, "10.0.0.2");
  EXPECT_EQ(target->port, 5000);

  // A listed relay suppresses the made-up candidate, and is never dialled.
  room.session.connection_candidates.push_back({4, 1, "relay:9", "Relay", ""});
  EXPECT_EQ(collect_connection_candidates(room).size(), 1u);
  EXPECT_FALSE(pick_direct_candidate(room));

  room.session.connection_candidates = {
      {3, 50, "", "NAT", ""}, {2, 10, "no-port", "Public", ""}, {1, 10, "192.168.0.4:6000", "LAN", "tok"}};
  // Lower priority numbers come first. Public and LAN tie at 10 and keep their listed order, and
  // NAT at 50 goes last.
  list = collect_connection_candidates(room);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].label, "Public");
  EXPECT_EQ(list[1].label, "LAN");
  EXPECT_EQ(list[2].label, "NAT");
  // Public is tried first but "no-port" can't be split into host and port, so the pick moves on to
  // LAN. The result carries the whole candidate, token included, beside the parsed address.
  target = pick_direct_candidate(room);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->candidate.label, "LAN");
  EXPECT_EQ(target->candidate.token, "tok");
  EXPECT_EQ(target->port, 6000);
}

}  // namespace
