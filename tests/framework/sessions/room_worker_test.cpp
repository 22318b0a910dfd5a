/*
 * Drives the room request worker over HTTP against a scripted server in the same process. A test
 * posts requests into a handle, the worker's own thread runs them one after another in posting
 * order, and results wait in the handle until a take for that kind of request empties them out.
 * Posting hands back no result, so the tests poll the takes and match answers by the id they
 * posted. A handle has to be started before posts have an effect, and a stop ends its intake.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/sessions/room_server.h"
#include "tests/framework/sessions/scripted_server.h"

using namespace lumek;
using lumek_test::ScriptedServer;

namespace {

// Polls a take until it returns something or two seconds pass.
template <typename Take>
auto wait_for(Take take) {
  // A take removes what it returns, so the first non-empty batch ends the loop. After 400 tries of
  // 5 ms the result is still empty, which is why callers assert the size before indexing.
  auto got = take();
  for (int k = 0; k < 400 && got.empty(); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    got = take();
  }
  return got;
}

TEST(RoomWorker, RunsInOrderAndKeepsIds) {
  ScriptedServer server;
  server.answer(200, R"({"rooms":[]})");
  RoomRequestWorker w;
  room_worker_start(w);
  room_worker_post_list_rooms(w, {7, server.url()});
  room_worker_post_list_rooms(w, {8, server.url()});
  // Posted last on purpose: once its result is there, both lists are done too and can be taken
  // without polling. The code goes out in upper case, and the empty string and missing room leave
  // no keys in the body.
  room_worker_post_heartbeat(w, {9, server.url(), "abcd", "m1", "Ann", "", std::nullopt});
  const auto beats = wait_for([&] { return room_worker_take_heartbeats(w); });
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_EQ(beats[0].id, 9u);
  EXPECT_TRUE(beats[0].ok);
  EXPECT_FALSE(beats[0].room_ok);  // the follow-up found no "room"
  const auto lists = room_worker_take_room_lists(w);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].id, 7u);
  EXPECT_EQ(lists[1].id, 8u);
  EXPECT_TRUE(room_worker_take_room_lists(w).empty());
  const std::vector<std::string> want = {"GET /rooms ", "GET /rooms ",
                                         R"(POST /rooms/ABCD/heartbeat {"display_name":"Ann","member_id":"m1"})",
                                         "GET /rooms/ABCD "};
  EXPECT_EQ(server.seen(), want);
  room_worker_destroy(w);
  room_worker_destroy(w);  // a second destroy finds an empty handle
  EXPECT_EQ(w.shared, nullptr);
}

// A handle without a thread must let post, take, stop and destroy return at once.
TEST(RoomWorker, EmptyHandleDoesNothing) {
  RoomRequestWorker w;
  room_worker_post_get_room(w, {1, "http://127.0.0.1:1", "A"});
  EXPECT_TRUE(room_worker_take_room_lookups(w).empty());
  room_worker_stop(w);
  room_worker_destroy(w);
}

TEST(RoomWorker, FollowUpsAndFailures) {
  ScriptedServer server;
  RoomRequestWorker w;
  room_worker_start(w);
  // A create that succeeds with a lookup that fails: ok beside the lookup's message.
  server.answer(200, R"({"room_code":"ABCD","host_secret":"s","member_id":"m1"})");
  room_worker_post_create_room(w, {1, server.url(), RoomInfo{}});
  auto created = wait_for([&] { return room_worker_take_created_rooms(w); });
  ASSERT_EQ(created.size(), 1u);
  EXPECT_TRUE(created[0].ok);
  EXPECT_EQ(created[0].created.host_secret, "s");
  EXPECT_FALSE(created[0].room_ok);
  // Empties the server's record, so the comparison at the end begins with the join.
  server.seen();
  // A failed join makes no lookup; a kick keeps its name either way.
  server.answer(500, "");
  room_worker_post_join_room(w, {2, server.url(), "ABCD", "Bo", ""});
  room_worker_post_remove_member(w, {3, server.url(), "ABCD", "s", "m2", "Bo"});
  // A reply of the wrong shape fails the operation; the thread goes on.
  room_worker_post_get_room(w, {4, "http://127.0.0.1:1", "A"});
  const auto joins = wait_for([&] { return room_worker_take_joins(w); });
  const auto kicks = wait_for([&] { return room_worker_take_removals(w); });
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_FALSE(joins[0].ok);
  EXPECT_FALSE(joins[0].room_ok);
  EXPECT_EQ(joins[0].error, "Room server request failed (500)");
  ASSERT_EQ(kicks.size(), 1u);
  EXPECT_FALSE(kicks[0].ok);
  EXPECT_EQ(kicks[0].display_name, "Bo");
  const auto lookups = wait_for([&] { return room_worker_take_room_lookups(w); });
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].error, "Failed to reach room server");
  // The answer may change here because the join, kick and lookup have been collected. The expected
  // error names an array, so it comes from member_id and not from the number in room_code.
  server.answer(200, R"({"room":{"room_code":7}, "member_id":["x"]})");
  room_worker_post_join_room(w, {5, server.url(), "ABCD", "Bo", ""});
  const auto typed = wait_for([&] { return room_worker_take_joins(w); });
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_FALSE(typed[0].ok);
  EXPECT_EQ(typed[0].error, "[json.exception.type_error.302] type must be string, but is array");
  const std::vector<std::string> want = {"POST /rooms/ABCD/join {\"display_name\":\"Bo\"}",
                                         "POST /rooms/ABCD/remove_member {\"host_secret\":\"s\",\"member_id\":\"m2\"}",
                                         "POST /rooms/ABCD/join {\"display_name\":\"Bo\"}"};
  EXPECT_EQ(server.seen(), want);
  room_worker_destroy(w);
}

TEST(RoomWorker, StopFinishesTheRunningRequestOnly) {
  ScriptedServer server;
  // The server records a request before it sleeps, so the count reaches 1 while the worker still
  // has 300 ms to wait. The next posts and the stop fall into that gap.
  server.delay_ms = 300;
  RoomRequestWorker w;
  room_worker_start(w);
  room_worker_post_leave_room(w, {1, server.url(), "A", "m1", ""});
  // Wait until the worker is inside the first request.
  for (int k = 0; k < 400 && server.seen_count() == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(server.seen_count(), 1u);
  for (uint64_t id = 2; id <= 4; ++id) room_worker_post_leave_room(w, {id, server.url(), "A", "m1", ""});
  room_worker_stop(w);
  room_worker_post_leave_room(w, {5, server.url(), "A", "m1", ""});
  // Taken without polling: stop returns after the running request has finished. Ids 2 to 4 were
  // queued and are dropped, and id 5 came after the stop.
  const auto leaves = room_worker_take_leaves(w);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].id, 1u);
  EXPECT_TRUE(leaves[0].ok);
  EXPECT_EQ(server.seen_count(), 1u);
  room_worker_destroy(w);
}

}  // namespace
