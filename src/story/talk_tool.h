// The talk tool (--talk NAME): runs one talk script alone, headless into a
// PNG capture or in a window of its own, drawing each frame on the CPU into
// a TalkCanvas composited from the pictures the texture requests name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/ui/talk_draw.h"
#include "src/ui/talk_images.h"

struct Options;

struct TalkPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // RGBA; empty when the picture did not load
};

struct TalkCanvas {
  int32_t width = 640;
  int32_t height = 480;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480 * 4, 0);  // RGBA, rows top down
  std::map<std::string, TalkPicture> images;                             // pictures loaded so far, by path
};

// Clears to background (0xAARRGGBB, alpha ignored), sorts the list and
// composites every item.
void talk_canvas_render(TalkCanvas& canvas, const TextureRequests& requests, std::vector<SpriteItem>& draw,
                        uint32_t background);
// The canvas enlarged `scale` times (below 2: 1) as a PNG.
bool talk_canvas_save_png(const TalkCanvas& canvas, const std::string& path, int scale, std::string& error);

int talk_run_tool(const Options& options);
