// The Vulkan renderer: device, swapchain and offscreen targets, pipelines,
// meshes and textures behind integer ids. The per-frame records through which
// the game describes what to draw are in frame_records.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/render/frame_records.h"

struct SDL_Window;
struct RenderDevice;

struct VideoSettings {
  bool vsync = true;
  int32_t render_scale = 100;
  bool fit_43 = false;
  int32_t anisotropy = 0;
  bool soft_focus = true;
  bool antialias = false;
  int32_t brightness = 100;
  int32_t flashes = 100;
  int32_t camera_shake = 100;
  int32_t fov = 82;
  int32_t hud_width = 100;
  int32_t hud_size = 100;
};

struct ScissorRect {
  int32_t x, y;
  uint32_t width, height;
};

struct RenderMemoryStats {
  int32_t live_meshes;
  int32_t live_textures;
  uint64_t mesh_bytes;
  uint64_t texture_bytes;
  int32_t handles;
};

struct Renderer {
  RenderDevice* device = nullptr;
  int32_t target_width = 0;
  int32_t target_height = 0;
  VideoSettings video;
  int32_t picture_offset[2] = {0, 0};
  std::string gpu_description;
  // Set by draw_frame when it drew the frame but could not write the capture
  // file: a fault of the path or the disk, not of the renderer.
  bool capture_write_failed = false;

  bool start(SDL_Window* window, std::string* error);
  void stop();
  void apply_settings(const VideoSettings& v);

  bool draw_frame(const FrameParams& params, const FrameArena& arena, const std::string& capture_path);
  float probe_depth(float x, float y);

  void set_sprites(const std::vector<SpriteQuad>& quads, const std::vector<TextureRef>& refs);
  void add_sprites(const std::vector<SpriteQuad>& quads, const std::vector<TextureRef>& refs);
  void set_views(const RenderRect* hud_rects, const RenderRect* screen_rects, int32_t count);
  int32_t view_count() const;
  RenderRect view_rect(int32_t i) const;
  ViewFit view_fit(int32_t i) const;
  float view_aspect(const RenderRect& rect) const;

  void set_upload_group(int32_t tag);
  void release_group(int32_t tag);
  int32_t upload_mesh(const std::vector<uint8_t>& vertices, const std::vector<uint8_t>& indices);
  bool update_mesh(int32_t id, const std::vector<uint8_t>& vertices);
  int32_t upload_bc_texture(uint8_t code, int32_t width, int32_t height, int32_t levels, const uint8_t* data,
                            uint64_t length);
  int32_t upload_rgba_texture(int32_t width, int32_t height, const uint8_t* pixels);
  bool update_rgba_texture(int32_t id, const uint8_t* pixels, size_t length);
  // Gives one texture back (destroyed once no frame in flight uses it).
  void release_texture(int32_t id);

  int32_t grab_texture();
  void set_scene_grab(bool on);
};

// Loader probe: true when the Vulkan loader library loads; otherwise shows the
// no-driver message and returns false.
bool render_probe_vulkan_loader();
// The same probe against a named library (the probe uses the system loader).
bool render_probe_loader_library(const char* library);
void render_show_no_driver(const char* detail, SDL_Window* parent);

RenderMemoryStats render_memory_stats(const Renderer& r);

// Pure layout rules, shared by the frame code and its tests.
void render_target_size(int window_w, int window_h, int render_scale, int* out_w, int* out_h);
const char* render_present_mode_name(uint32_t mode);
// Present mode from the v-sync switch and the modes the surface offers.
uint32_t render_choose_present_mode(bool vsync, const uint32_t* modes, size_t count);
// Index of the surface format to use among (format, colour space) pairs.
size_t render_choose_surface_format(const uint32_t* formats, size_t count);
// Lowest memory type in the mask with every required flag, else 0.
uint32_t render_find_memory_type_in(const uint32_t* type_flags, uint32_t type_count, uint32_t mask, uint32_t required);

struct RenderDeviceCandidate {
  std::string name;
  uint32_t device_type;                  // VkPhysicalDeviceType
  std::vector<uint8_t> family_graphics;  // per family: has the graphics bit
  std::vector<uint8_t> family_present;   // per family: presents to the surface
};
// Chosen (device, family), or false when no pair qualifies.
bool render_choose_device(const std::vector<RenderDeviceCandidate>& devices, const char* preferred, int* device,
                          int* family);
// Mask of the valid bits of a queue family's timestamps.
uint64_t render_timestamp_mask(uint32_t valid_bits);
ScissorRect render_safe_scissor(bool fit_43, const FrameParams& params, uint32_t width, uint32_t height);
// View fit against an output size, with the views' screen rectangles.
ViewFit render_view_fit(int32_t target_w, int32_t target_h, bool fit_43, int32_t hud_width, const RenderRect* rect);
// Draw class of a sprite layer: which pass draws it, in which frame.
enum : int {
  kSpriteClassScene = 0,        // layers 0..8: in the scene pass, before the items
  kSpriteClassScreen = 12,      // other layers: over the picture, before the late items
  kSpriteClassSafeArea = 14,    // layers 4096..32766: after the late items, in the safe area
  kSpriteClassFullScreen = 15,  // layer 32767: after the late items, over the whole screen
};
// Draw class of a sprite layer code (one of the kSpriteClass names).
int render_sprite_class(uint32_t layer);
