/*
 * Moves blocking room server calls off the caller's thread. A post function puts its request in a
 * queue, the worker thread takes requests one at a time in posting order, calls the matchmaking
 * interface and appends the outcome to the result list for that kind, and a take function later
 * empties that list. Queue, stop flag and result lists live in one RoomWorkerShared and are
 * touched under its mutex, while the server calls run without it. Start has to come first: without
 * shared state a post does nothing and a take returns an empty vector.
 */
#include <utility>

#include "framework/sessions/room_server.h"

namespace lumek {

namespace {

// Runs `op` and turns an error thrown inside it into a failed operation with
// the error's message, so no reply can end the thread.
template <typename Op>
bool guarded(Op&& op, std::string& error) {
  try {
    return op();
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// The follow-up lookup shares the first operation's error text.
bool follow_up(IMatchmaking& m, const std::string& url, const std::string& code, RoomInfo& room, std::string& error) {
  // Guarded apart from the call it follows, so an error thrown here fails just the lookup and
  // leaves the first operation's ok standing.
  return guarded([&] { return m.get_room(url, code, room, error); }, error);
}

// The member pointer picks the list, and Result ties its element type to the value. The stop flag
// is not checked, so a call under way when stop is requested still leaves its result.
template <typename Result>
void deliver(RoomWorkerShared& w, std::vector<Result> RoomWorkerShared::*list, Result result) {
  std::lock_guard<std::mutex> lock(w.mutex);
  (w.*list).push_back(std::move(result));
}

// Each case copies the request's id into its result, so the caller can match the two, and delivers
// one result whether the call succeeded or failed. The std::get calls stand outside guarded and
// throw on a mismatch, so a kind must be posted with the record type read here.
void run(RoomWorkerShared& w, RoomRequest& r) {
  IMatchmaking& m = w.matchmaking;
  switch (r.kind) {
    case RoomRequestKind::heartbeat: {
      auto& q = std::get<RoomHeartbeatRequest>(r.record);
      RoomHeartbeatResult out;
      out.id = q.id;
      out.ok = guarded(
          [&] {
            return m.send_heartbeat(q.server_url, q.room_code, q.member_id, q.display_name, q.host_secret,
                                    q.room ? &*q.room : nullptr, out.error);
          },
          out.error);
      // When the heartbeat succeeds but the lookup fails, ok is true, room_ok is false and error
      // holds the lookup's text. After a failed heartbeat the lookup is skipped, which keeps the
      // heartbeat's error.
      if (out.ok) out.room_ok = follow_up(m, q.server_url, q.room_code, out.room, out.error);
      deliver(w, &RoomWorkerShared::heartbeats, std::move(out));
      break;
    }
    case RoomRequestKind::list_rooms: {
      auto& q = std::get<RoomListRequest>(r.record);
      RoomListResult out;
      out.id = q.id;
      out.ok = guarded([&] { return m.list_rooms(q.server_url, out.rooms, out.error); }, out.error);
      deliver(w, &RoomWorkerShared::room_lists, std::move(out));
      break;
    }
    case RoomRequestKind::get_room: {
      auto& q = std::get<RoomLookupRequest>(r.record);
      RoomLookupResult out;
      out.id = q.id;
      out.ok = follow_up(m, q.server_url, q.room_code, out.room, out.error);
      deliver(w, &RoomWorkerShared::room_lookups, std::move(out));
      break;
    }
    case RoomRequestKind::create_room: {
      auto& q = std::get<RoomCreateRequest>(r.record);
      RoomCreateResult out;
      out.id = q.id;
      out.ok = guarded([&] { return m.create_room(q.server_url, q.room, out.created, out.error); }, out.error);
      // The code of the new room is known from the server's reply, not from the request.
      if (out.ok) out.room_ok = follow_up(m, q.server_url, out.created.room_code, out.room, out.error);
      deliver(w, &RoomWorkerShared::created_rooms, std::move(out));
      break;
    }
    case RoomRequestKind::join_attempt: {
      auto& q = std::get<RoomJoinAttemptRequest>(r.record);
      RoomJoinAttemptResult out;
      out.id = q.id;
      out.ok = guarded(
          [&] { return m.begin_join_attempt(q.server_url, q.room_code, q.display_name, out.attempt, out.error); },
          out.error);
      deliver(w, &RoomWorkerShared::join_attempts, std::move(out));
      break;
    }
    case RoomRequestKind::join_room: {
      auto& q = std::get<RoomJoinRequest>(r.record);
      RoomJoinResult out;
      out.id = q.id;
      out.ok = guarded(
          [&] {
            return m.join_room(q.server_url, q.room_code, q.display_name, q.join_token, out.member_id, out.error);
          },
          out.error);
      if (out.ok) out.room_ok = follow_up(m, q.server_url, q.room_code, out.room, out.error);
      deliver(w, &RoomWorkerShared::joins, std::move(out));
      break;
    }
    case RoomRequestKind::leave_room: {
      auto& q = std::get<RoomLeaveRequest>(r.record);
      RoomLeaveResult out;
      out.id = q.id;
      out.ok = guarded([&] { return m.leave_room(q.server_url, q.room_code, q.member_id, q.host_secret, out.error); },
                       out.error);
      deliver(w, &RoomWorkerShared::leaves, std::move(out));
      break;
    }
    case RoomRequestKind::remove_member: {
      auto& q = std::get<RoomKickRequest>(r.record);
      RoomKickResult out;
      out.id = q.id;
      out.display_name = q.display_name;
      out.ok = guarded(
          [&] { return m.remove_member(q.server_url, q.room_code, q.host_secret, q.member_id, out.error); }, out.error);
      if (out.ok) out.room_ok = follow_up(m, q.server_url, q.room_code, out.room, out.error);
      deliver(w, &RoomWorkerShared::removals, std::move(out));
      break;
    }
  }
}

void room_worker_main(RoomWorkerShared& w) {
  for (;;) {
    RoomRequest r;
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      // The predicate covers spurious wake-ups as well as a post that arrived before the wait
      // began.
      w.wake.wait(lock, [&] { return w.stop || !w.queue.empty(); });
      // Stop wins over queued work, so waiting requests are not run.
      if (w.stop) return;
      r = std::move(w.queue.front());
      w.queue.pop_front();
    }
    run(w, r);
  }
}

// Once stop is set the request is dropped silently and no result will follow, so a caller must not
// wait for one.
template <typename Record>
void post(RoomRequestWorker& worker, RoomRequestKind kind, Record record) {
  if (!worker.shared) return;
  RoomWorkerShared& w = *worker.shared;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.stop) return;
    RoomRequest& r = w.queue.emplace_back();
    r.kind = kind;
    r.record.emplace<Record>(std::move(record));
  }
  w.wake.notify_one();
}

// Swaps the list for an empty one under the lock, so a result is handed out once, in order of
// completion. It does not wait for a running call, and it still works between stop and destroy.
template <typename Result>
std::vector<Result> take(RoomRequestWorker& worker, std::vector<Result> RoomWorkerShared::*list) {
  if (!worker.shared) return {};
  std::lock_guard<std::mutex> lock(worker.shared->mutex);
  return std::exchange((*worker.shared).*list, {});
}

}  // namespace

void room_worker_start(RoomRequestWorker& worker) {
  auto shared = std::make_unique<RoomWorkerShared>();
  // The pointer stays valid when ownership moves to the worker below, because the state itself
  // keeps its address.
  RoomWorkerShared* w = shared.get();
  // When the thread cannot start its error propagates and the state goes with it.
  shared->thread = std::thread([w] { room_worker_main(*w); });
  worker.shared = std::move(shared);
}

// Blocks until the call in progress returns, since nothing interrupts it. The state is kept so
// that finished results can still be taken, and a second stop finds no thread to join.
void room_worker_stop(RoomRequestWorker& worker) {
  if (!worker.shared) return;
  RoomWorkerShared& w = *worker.shared;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    // Set under the mutex, because otherwise it could change between the worker's predicate check
    // and its sleep; the wake-up would be lost and the join would hang.
    w.stop = true;
    w.queue.clear();
  }
  w.wake.notify_all();
  if (w.thread.joinable()) w.thread.join();
}

// The thread must be joined before the state is released, as it works on it through a plain
// pointer. Results not yet taken are lost.
void room_worker_destroy(RoomRequestWorker& worker) {
  room_worker_stop(worker);
  worker.shared.reset();
}

void room_worker_post_heartbeat(RoomRequestWorker& w, RoomHeartbeatRequest r) {
  post(w, RoomRequestKind::heartbeat, std::move(r));
}
void room_worker_post_list_rooms(RoomRequestWorker& w, RoomListRequest r) {
  post(w, RoomRequestKind::list_rooms, std::move(r));
}
void room_worker_post_get_room(RoomRequestWorker& w, RoomLookupRequest r) {
  post(w, RoomRequestKind::get_room, std::move(r));
}
void room_worker_post_create_room(RoomRequestWorker& w, RoomCreateRequest r) {
  post(w, RoomRequestKind::create_room, std::move(r));
}
void room_worker_post_join_attempt(RoomRequestWorker& w, RoomJoinAttemptRequest r) {
  post(w, RoomRequestKind::join_attempt, std::move(r));
}
void room_worker_post_join_room(RoomRequestWorker& w, RoomJoinRequest r) {
  post(w, RoomRequestKind::join_room, std::move(r));
}
void room_worker_post_leave_room(RoomRequestWorker& w, RoomLeaveRequest r) {
  post(w, RoomRequestKind::leave_room, std::move(r));
}
void room_worker_post_remove_member(RoomRequestWorker& w, RoomKickRequest r) {
  post(w, RoomRequestKind::remove_member, std::move(r));
}

std::vector<RoomHeartbeatResult> room_worker_take_heartbeats(RoomRequestWorker& w) {
  return take(w, &RoomWorkerShared::heartbeats);
}
std::vector<RoomListResult> room_worker_take_room_lists(RoomRequestWorker& w) {
  return take(w, &RoomWorkerShared::room_lists);
}
std::vector<RoomLookupResult> room_worker_take_room_lookups(RoomRequestWorker& w) {
  return take(w, &RoomWorkerShared::room_lookups);
}
std::vector<RoomCreateResult> room_worker_take_created_rooms(RoomRequestWorker& w) {
  return take(w, &RoomWorkerShared::created_rooms);
}
std::vector<RoomJoinAttemptResult> room_worker_take_join_attempts(RoomRequestWorker& w) {
  return take(w, &RoomWorkerShared::join_attempts);
}
std::vector<RoomJoinResult> room_worker_take_joins(RoomRequestWorker& w) { return take(w, &RoomWorkerShared::joins); }
std::vector<RoomLeaveResult> room_worker_take_leaves(RoomRequestWorker& w) {
  return take(w, &RoomWorkerShared::leaves);
}
std::vector<RoomKickResult> room_worker_take_removals(RoomRequestWorker& w) {
  return take(w, &RoomWorkerShared::removals);
}

}  // namespace lumek
