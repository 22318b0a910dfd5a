/*
 * Forwards the handle's session calls to the session functions, with the owned context as first
 * argument, and hands back their results and error text unchanged. The context is dereferenced
 * without a test, so lumek_create must have filled the handle first.
 */
#include "framework/lumek/framework.h"
#include "framework/lumek/session_upkeep.h"

namespace lumek {

bool Framework::host_room(uint16_t port, std::string& error) { return session_host_room(*ctx_, port, error); }

bool Framework::host_direct(uint16_t port, std::string& error) { return session_host_direct(*ctx_, port, error); }

bool Framework::join_direct(const std::string& host, uint16_t port, std::string& error) {
  return session_join_direct(*ctx_, host, port, error);
}

// Of the report, only the message goes on to the session code.
bool Framework::on_host_connected(const TransportResult& report) {
  return session_on_host_connected(*ctx_, report.message);
}

bool Framework::on_host_unreachable(const TransportResult& report) {
  return session_on_host_unreachable(*ctx_, report.message);
}

bool Framework::join_room_by_code(const std::string& code, std::string& error) {
  return session_join_room_by_code(*ctx_, code, error);
}

bool Framework::leave_session(std::string& error) { return session_leave(*ctx_, error); }

void Framework::on_remote_players(const std::vector<RoomMember>& players, bool announce) {
  session_on_remote_players(*ctx_, players, announce);
}

}  // namespace lumek
