// Writes the story dump of a fresh game to KESTRELGRIND_STORY_DUMP as the
// front end does at shutdown: exit 0 when the dump reports success, else 1.
#include <memory>

#include "src/frontend/frontend.h"
#include "src/world/world.h"

int main() {
  auto world = std::make_unique<World>();
  FrontEnd fe;
  fe.world = world.get();
  fe.current = 0x28;
  fe.previous = 0x2;
  return frontend_write_story_dump(fe) ? 0 : 1;
}
