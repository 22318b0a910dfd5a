#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/sessions/room_server.h"

// Any reply text the room server may send: reading it as a room and as each
// operation's reply never throws or crashes, and a refused reply leaves its
// record as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumek;
  const std::string text(reinterpret_cast<const char*>(data), size);
  normalize_room_code(text);
  if (room_code_path_segment(text).find_first_of("/?#.") != std::string::npos) std::abort();
  RoomServerAddress address;
  std::string error;
  parse_server_url(text, address, error);

  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  RoomInfo room;
  room.room_code = "kept";
  if (!read_room_info(value, room) && room.room_code != "kept") std::abort();
  RoomCreated created;
  read_create_reply(value, created, error);
  std::string member;
  read_join_reply(value, member, error);
  JoinAttempt attempt;
  read_join_attempt_reply(value, attempt, error);
  RoomInfo found;
  read_get_room_reply(value, found, error);
  std::vector<RoomInfo> rooms;
  read_list_reply(value, rooms, error);
  RoomServerCapabilities caps;
  read_health_reply(value, caps, error);
  // What was read writes out again as a description.
  try {
    (void)write_room_description(room).dump();
  } catch (const nlohmann::json::exception&) {
    // A text that is not UTF-8 is refused by the writer; the client reports it.
  }
  return 0;
}
