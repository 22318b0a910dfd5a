// A scripted game transport and room service for the session tests: every
// call is recorded, every answer is set by the test.
#pragma once

#include <string>
#include <vector>

#include "framework/lumek/context.h"
#include "framework/sessions/sessions.h"

namespace lumek_test {

// The game's transport behind the four session hooks.
struct FakeTransport {
  // The three results are copied out at the time of the call, so a test can change them between
  // calls.
  lumek::TransportResult host_result{true, "", "10.0.0.5:7777"};
  lumek::JoinResult join_result{true, false, ""};
  lumek::TransportResult kick_result{true, "", ""};
  // The records grow by one entry per call, whether the scripted answer is a success or not.
  std::vector<uint32_t> host_ports;
  std::vector<std::string> joins;  // "host:port" as dialled
  std::vector<std::string> kicks;  // member ids
  int leaves = 0;
  // What the local descriptor held when the transport was asked to host.
  lumek::SessionDescriptor descriptor_at_host;

  // The returned hooks carry this object's address. The fake must therefore outlive them and stay
  // where it is, and hooks taken from one fake go on recording into that one even after it is
  // copied.
  lumek::SessionHooks hooks() {
    lumek::SessionHooks h;
    const uint64_t self = reinterpret_cast<uint64_t>(this);
    // The lambdas capture nothing and find their fake through the user argument alone.
    h.host = [](lumek::TransportResult& out, uint64_t user, lumek::SessionState& s, uint32_t port) {
      auto* t = reinterpret_cast<FakeTransport*>(user);
      t->host_ports.push_back(port);
      // A copy taken during the call, so later changes to the session state do not alter what the
      // test sees.
      t->descriptor_at_host = s.local_session;
      out = t->host_result;
    };
    h.host_user_data = self;
    h.join = [](lumek::JoinResult& out, uint64_t user, lumek::SessionState&, const std::string& host, uint16_t port) {
      auto* t = reinterpret_cast<FakeTransport*>(user);
      t->joins.push_back(host + ":" + std::to_string(port));
      out = t->join_result;
    };
    h.join_user_data = self;
    h.leave = [](lumek::TransportResult& out, uint64_t user, lumek::SessionState&) {
      ++reinterpret_cast<FakeTransport*>(user)->leaves;
      // Leaving has no scripted result: it succeeds each time and only the count is kept.
      out.ok = true;
    };
    h.leave_user_data = self;
    h.kick = [](lumek::TransportResult& out, uint64_t user, lumek::SessionState&, const lumek::RoomMember& m) {
      auto* t = reinterpret_cast<FakeTransport*>(user);
      t->kicks.push_back(m.member_id);
      out = t->kick_result;
    };
    h.kick_user_data = self;
    return h;
  }
};

// A room server held in memory: one room per code.
class FakeRoomService : public lumek::IMatchmaking {
 public:
  bool create_room(const std::string& url, const lumek::RoomInfo& room, lumek::RoomCreated& out,
                   std::string& error) override {
    calls.push_back("create " + url);
    // Stored before the refusal check, so a test can look at the room offered even when creation
    // fails.
    published = room;
    if (!create_ok) {
      error = create_error;
      return false;
    }
    out = created;
    lumek::RoomInfo listed = room;
    // The listed copy takes the scripted code, so get_room finds it under ROOM1 by default, while
    // published keeps the code the caller passed in. Creating twice without changing created lists
    // two rooms with one code, and get_room then returns the first.
    listed.room_code = created.room_code;
    rooms.push_back(listed);
    return true;
  }
  // Success depends on join_ok alone: the code is not looked up and no member is added to the
  // room.
  bool join_room(const std::string&, const std::string& code, const std::string& name, const std::string& token,
                 std::string& member_id, std::string& error) override {
    calls.push_back("join " + code + " " + name + " " + token);
    if (!join_ok) {
      error = join_error;
      return false;
    }
    member_id = joined_member_id;
    return true;
  }
  // Hands back attempt as the test left it, whatever the code, so a test that needs a room in it
  // has to fill one in.
  bool begin_join_attempt(const std::string&, const std::string& code, const std::string&, lumek::JoinAttempt& out,
                          std::string& error) override {
    calls.push_back("attempt " + code);
    if (!attempt_ok) {
      error = attempt_error;
      return false;
    }
    out = attempt;
    return true;
  }
  // The room stays in the list after a successful leave, even when the host's secret is given.
  bool leave_room(const std::string&, const std::string& code, const std::string& member, const std::string& secret,
                  std::string& error) override {
    calls.push_back("leave " + code + " " + member + " " + secret);
    if (!leave_ok) {
      error = leave_error;
      return false;
    }
    return true;
  }
  // The secret comes before the member here, and in the record too: "remove ROOM1 host-secret m2"
  // against "leave ROOM1 m2 host-secret".
  bool remove_member(const std::string&, const std::string& code, const std::string& secret, const std::string& member,
                     std::string& error) override {
    calls.push_back("remove " + code + " " + secret + " " + member);
    if (!remove_ok) {
      error = remove_error;
      return false;
    }
    // An unknown code or member still succeeds and changes nothing. The player count of the room
    // is not adjusted.
    for (lumek::RoomInfo& r : rooms)
      if (r.room_code == code)
        std::erase_if(r.members, [&](const lumek::RoomMember& m) { return m.member_id == member; });
    return true;
  }
  bool send_heartbeat(const std::string&, const std::string& code, const std::string&, const std::string&,
                      const std::string&, const lumek::RoomInfo* room, std::string& error) override {
    // The word room is added only when the heartbeat carries a description, which lets tests tell
    // the two kinds apart.
    calls.push_back(std::string("heartbeat ") + code + (room ? " room" : ""));
    if (room) heartbeat_phase = room->session.session_phase;
    // There is no ok flag for this call; a non-empty error text is what makes it fail.
    if (!heartbeat_error.empty()) {
      error = heartbeat_error;
      return false;
    }
    return true;
  }
  // This one also has no flag: it fails when no listed room has the code, leaving out alone and
  // giving get_error, which is empty unless set.
  bool get_room(const std::string&, const std::string& code, lumek::RoomInfo& out, std::string& error) override {
    calls.push_back("get " + code);
    for (const lumek::RoomInfo& r : rooms)
      if (r.room_code == code) {
        out = r;
        return true;
      }
    error = get_error;
    return false;
  }
  bool list_rooms(const std::string& url, std::vector<lumek::RoomInfo>& out, std::string& error) override {
    calls.push_back("list " + url);
    if (!list_ok) {
      error = list_error;
      return false;
    }
    // Replaces what the caller had in out; it does not append.
    out = rooms;
    return true;
  }

  // Calls in the order they came, refused ones included. An empty argument leaves its blank
  // behind, so joining ROOM1 as Bo without a token is recorded as "join ROOM1 Bo " with a trailing
  // space.
  std::vector<std::string> calls;
  // Tests may fill this directly; create_room appends to it and remove_member edits it.
  std::vector<lumek::RoomInfo> rooms;
  lumek::RoomInfo published;
  // Clearing a flag makes its call fail with the matching error text below, which is empty until
  // the test sets it.
  bool create_ok = true, join_ok = true, attempt_ok = true, leave_ok = true, remove_ok = true, list_ok = true;
  std::string create_error, join_error, attempt_error, leave_error, get_error, heartbeat_error, remove_error,
      list_error;
  std::string heartbeat_phase;  // of the last room a heartbeat carried
  // The answer to each successful create_room, not one generated per room.
  lumek::RoomCreated created{"ROOM1", "host-secret", "host-member"};
  lumek::JoinAttempt attempt;
  std::string joined_member_id = "client-member";
};

// A listed room reachable on one LAN candidate.
inline lumek::RoomInfo make_room(const std::string& code, const std::string& endpoint = "192.168.1.9:4000") {
  lumek::RoomInfo r;
  r.room_code = code;
  r.session_name = "Night Shift";
  r.host_name = "Hoster";
  r.max_players = 4;
  // Matches the single host member added below; a test that adds members has to raise it itself.
  r.current_players = 1;
  r.session.session_phase = "lobby";
  r.session.connection_candidates.push_back({1, 100, endpoint, "Direct UDP", ""});
  r.members.push_back({"host-member", "Hoster", "", 0, true});
  return r;
}

// A negative kind takes toasts of every kind. The texts keep the order in which the context holds
// them.
inline std::vector<std::string> toast_texts(const lumek::FrameworkContext& ctx, int32_t kind = -1) {
  std::vector<std::string> out;
  for (const lumek::MenuToast& t : ctx.toasts)
    if (kind < 0 || t.kind == kind) out.push_back(t.text);
  return out;
}

}  // namespace lumek_test
