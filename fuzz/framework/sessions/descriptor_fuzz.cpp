/*
 * Sends arbitrary text through the host and port splitter, then reads it as JSON into a session
 * descriptor. A descriptor that reads must survive writing, dumping and rereading unchanged.
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/sessions/sessions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumek;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string host;
  uint16_t port = 0;
  split_host_port(text, host, port);

  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  SessionDescriptor d;
  if (!session_descriptor_from_json(value, d)) return 0;
  RoomInfo room;
  room.session = d;
  pick_direct_candidate(room);
  session_check_compatibility(d, SessionDescriptor{});

  // The first written form is the baseline, not the input, which may spell the same descriptor
  // differently.
  const nlohmann::json once = session_descriptor_to_json(d);
  SessionDescriptor back;
  if (!session_descriptor_from_json(nlohmann::json::parse(once.dump()), back)) std::abort();
  if (session_descriptor_to_json(back) != once) std::abort();
  if (!session_descriptor_equal(d, back)) std::abort();
  return 0;
}
