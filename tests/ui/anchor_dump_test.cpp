// The developer dump reads KESTRELGRIND_DEV_ANCHORS once per process; this
// binary runs with it set to 1, so the second submitted frame is printed.
#include <gtest/gtest.h>

#include <string>

#include "src/ui/anchors.h"

namespace {

TEST(AnchorDump, PrintsTheNamedFrameOnce) {
  std::vector<AnchorScreen> screens;
  std::string error;
  ASSERT_TRUE(load_anchors_text(screens, "(screen menu (states 1) (sprite 5 right))", "t", error));
  SpriteQuad a;
  a.texture_ref = 0x10005;
  a.position[0] = 100;
  a.position[1] = 50;
  a.size[0] = 20;
  a.size[1] = 10;
  a.layer = 257;
  SpriteQuad b;
  b.texture_ref = 12;
  b.size[0] = b.size[1] = 4;
  b.flags = 0x10000000;
  b.view = 2;
  std::vector<SpriteQuad> list = {a, b};
  Renderer renderer;
  EXPECT_EQ(anchor_dump_frame(), 1);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) anchor_dump(&screens[0], &renderer, list);
  anchor_dump(nullptr, &renderer, list);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "anchors: screen menu, 2 quads\n"
            "anchors: id 5 slot 65541 at 100 50 size 20 10 layer 0x101 view -1 right mid 110 55\n"
            "anchors: id -1 slot 12 at 0 0 size 4 4 layer 0x0 view 2 centre full mid 2 2\n");
}

}  // namespace
