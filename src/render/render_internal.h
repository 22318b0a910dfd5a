// Device state and internal entry points shared by the renderer's sources.
#pragma once
// Vulkan create-info records are written as {sType} with the rest zeroed.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "src/render/render.h"

// Vulkan entry points, bound from the loader at start.
#define DUSK_VK_GLOBAL_FUNCS(X) X(vkCreateInstance)
#define DUSK_VK_INSTANCE_FUNCS(X)                                                                                      \
  X(vkDestroyInstance)                                                                                                 \
  X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceProperties) X(vkGetPhysicalDeviceProperties2) X(                  \
      vkGetPhysicalDeviceQueueFamilyProperties) X(vkGetPhysicalDeviceSurfaceSupportKHR) X(vkGetPhysicalDeviceFeatures) \
      X(vkGetPhysicalDeviceFormatProperties) X(vkGetPhysicalDeviceMemoryProperties) X(                                 \
          vkGetPhysicalDeviceSurfaceCapabilitiesKHR) X(vkGetPhysicalDeviceSurfaceFormatsKHR)                           \
          X(vkGetPhysicalDeviceSurfacePresentModesKHR) X(vkDestroySurfaceKHR) X(vkCreateDevice) X(vkDestroyDevice) X(  \
              vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkQueueWaitIdle) X(vkQueueSubmit) X(vkQueuePresentKHR)           \
              X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkAllocateCommandBuffers) X(vkFreeCommandBuffers) X(    \
                  vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkResetCommandBuffer) X(vkCreateFence)                 \
                  X(vkDestroyFence) X(vkWaitForFences) X(vkResetFences) X(vkCreateSemaphore) X(vkDestroySemaphore) X(  \
                      vkCreateQueryPool) X(vkDestroyQueryPool) X(vkGetQueryPoolResults) X(vkCmdResetQueryPool)         \
                      X(vkCmdCopyQueryPoolResults)                                                                     \
                      X(vkCmdWriteTimestamp) X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements) X(  \
                          vkAllocateMemory) X(vkFreeMemory) X(vkBindBufferMemory) X(vkMapMemory) X(vkUnmapMemory)      \
                          X(vkCreateImage) X(vkDestroyImage) X(vkGetImageMemoryRequirements) X(vkBindImageMemory) X(   \
                              vkCreateImageView) X(vkDestroyImageView) X(vkCreateSampler) X(vkDestroySampler)          \
                              X(vkCreateRenderPass) X(vkDestroyRenderPass) X(vkCreateFramebuffer) X(                   \
                                  vkDestroyFramebuffer) X(vkCreateShaderModule) X(vkDestroyShaderModule)               \
                                  X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout) X(                    \
                                      vkCreatePipelineLayout) X(vkDestroyPipelineLayout) X(vkCreateDescriptorPool)     \
                                      X(vkDestroyDescriptorPool) X(vkResetDescriptorPool) X(vkAllocateDescriptorSets)  \
                                          X(vkUpdateDescriptorSets) X(vkCreateGraphicsPipelines) X(vkDestroyPipeline)  \
                                              X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR) X(                      \
                                                  vkGetSwapchainImagesKHR) X(vkAcquireNextImageKHR)                    \
                                                  X(vkCmdPipelineBarrier) X(vkCmdCopyBuffer) X(vkCmdCopyBufferToImage) \
                                                      X(vkCmdCopyImageToBuffer) X(vkCmdCopyImage) X(vkCmdBlitImage)    \
                                                          X(vkCmdClearColorImage) X(vkCmdBeginRenderPass)              \
                                                              X(vkCmdEndRenderPass) X(vkCmdBindPipeline)               \
                                                                  X(vkCmdBindDescriptorSets) X(vkCmdBindVertexBuffers) \
                                                                      X(vkCmdBindIndexBuffer) X(vkCmdPushConstants)    \
                                                                          X(vkCmdSetViewport) X(vkCmdSetScissor)       \
                                                                              X(vkCmdDraw) X(vkCmdDrawIndexed)   \
                                                                                  X(vkEnumerateDeviceExtensionProperties) \
                                                                                      X(vkGetPhysicalDeviceFeatures2)     \
                                                                                          X(vkCmdDrawMultiIndexedEXT)     \
                                                                                              X(vkCmdDrawMultiEXT)

namespace rvk {
#define DUSK_VK_DECLARE(name) extern PFN_##name name;
DUSK_VK_GLOBAL_FUNCS(DUSK_VK_DECLARE)
DUSK_VK_INSTANCE_FUNCS(DUSK_VK_DECLARE)
#undef DUSK_VK_DECLARE
}  // namespace rvk
using namespace rvk;

struct GpuBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  uint64_t size = 0;
  void* mapped = nullptr;
};

struct GpuImage {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkImageView sample_view = VK_NULL_HANDLE;
  uint32_t format = 0;
  uint32_t width = 0, height = 0;
  uint32_t mip_levels = 1;
};

struct PendingUpdate {
  VkBuffer dst_buffer = VK_NULL_HANDLE;
  VkImage dst_image = VK_NULL_HANDLE;
  uint32_t width = 0, height = 0;
  uint64_t src_offset = 0;
  uint64_t dst_offset = 0;
  uint64_t size = 0;
};

// The bytes of one vertex of the mesh layouts.
constexpr uint32_t kMeshVertexBytes = 36;

// Free ranges of a pool of `units`, taken first fit; a range given back
// merges with free neighbours, so freeing never splits the pool further.
struct RangePool {
  std::map<uint32_t, uint32_t> free;  // start -> length, in units
  void reset(uint32_t units);
  bool take(uint32_t n, uint32_t* start);
  void give(uint32_t start, uint32_t n);
};

// Vertices of small indexed meshes share one buffer, and a copy of their
// indices another, so items drawing different meshes keep one binding and
// select theirs by vertex offset and first index (rebinding a vertex buffer
// makes the software device flush its vertex state), and a run of them can
// be one multi-draw. Vertex ranges are whole vertices, index ranges whole
// 16-bit indices.
struct MeshPool {
  GpuBuffer buffer;
  RangePool ranges;
};
constexpr uint64_t kMeshPoolBytes = uint64_t{kMeshVertexBytes} << 17;  // 4.5 MiB
constexpr uint64_t kMeshPoolLargest = kMeshPoolBytes / 16;             // larger meshes get their own buffer
constexpr uint64_t kIndexPoolBytes = uint64_t{1} << 20;
constexpr uint64_t kIndexPoolLargest = kIndexPoolBytes / 16;

struct MeshEntry {
  // A pooled mesh's vertex buffer is the pool's (its memory stays null: the
  // pool owns it) and its size the mesh's own bytes, at vertex_offset. Its
  // own index buffer stays for draws past its indices; the pool's copy
  // starts at index_offset.
  GpuBuffer vertex;
  GpuBuffer index;
  uint64_t vertex_offset = 0, index_offset = 0;
  uint64_t index_bytes = 0;  // of the pool's copy
  bool pooled = false;
};

// Which render pass a pipeline is made for.
enum class PipelinePass : uint8_t {
  scene = 0,   // the scene pass (and the late and overlay passes, compatible with it)
  screen = 1,  // the full-screen passes
};

struct PipelineKey {
  DrawProgram program = DrawProgram::mesh;
  BlendMode blend = BlendMode::opaque;
  uint8_t depth_test = 0, depth_write = 0;
  CullMode cull = CullMode::none;
  StencilMode stencil = StencilMode::off;
  PipelinePass pass = PipelinePass::scene;
  uint8_t rows = 0;  // 1: the vertex shader reads the item's block by instance index
  uint64_t packed() const {
    return uint64_t{static_cast<uint8_t>(program)} | (uint64_t{static_cast<uint8_t>(blend)} << 8) |
           (uint64_t{depth_test} << 12) | (uint64_t{depth_write} << 13) | (uint64_t{static_cast<uint8_t>(cull)} << 16) |
           (uint64_t{static_cast<uint8_t>(stencil)} << 20) | (uint64_t{static_cast<uint8_t>(pass)} << 24) |
           (uint64_t{rows} << 28);
  }
};

struct SpritePipeline {
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPipeline scene_pipeline = VK_NULL_HANDLE;
  VkPipeline screen_pipeline = VK_NULL_HANDLE;
  // The same for untextured sprites, which need no texture read.
  VkPipeline scene_plain = VK_NULL_HANDLE, screen_plain = VK_NULL_HANDLE;
  // And for untextured sprites of one colour a corner: the colour flat.
  VkPipeline scene_flat = VK_NULL_HANDLE, screen_flat = VK_NULL_HANDLE;
  VkRenderPass pass = VK_NULL_HANDLE;
  GpuBuffer vertices;
};

struct SpriteEntry {
  SpriteQuad quad;
  int32_t texture;
  int32_t texture_width;
  int32_t texture_height;
};

struct SpriteBatch {
  int32_t cls;
  int32_t view;
  uint8_t stretch;
  uint8_t placement;
  int32_t texture;
  uint8_t free_position;
  int32_t first;
  int32_t count;
  // Every vertex of every quad in the batch has the same finite colour.
  uint8_t one_colour = 0;
};

struct SpriteLayer {
  SpritePipeline pipeline;
  std::vector<SpriteEntry> sprites;
  std::vector<SpriteBatch> batches;
  std::vector<size_t> order;  // the sprites' drawing order, kept between frames
  RenderRect hud_rects[4];
  RenderRect screen_rects[4];
  int32_t view_count = 0;
  uint8_t failed = 0;
};

struct RenderDevice {
  float picture_offset[2] = {0, 0};
  SDL_Window* window = nullptr;
  VkInstance instance = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkCommandBuffer frame_cmd = VK_NULL_HANDLE;
  // The blit into the swapchain image, recorded after the acquire when the
  // frame's passes were submitted before it (submit_before_acquire).
  VkCommandBuffer blit_cmd = VK_NULL_HANDLE;
  VkFence frame_fence = VK_NULL_HANDLE;
  VkSemaphore image_acquired = VK_NULL_HANDLE;
  std::vector<VkSemaphore> render_done;
  VkQueryPool timestamps = VK_NULL_HANDLE;
  float timestamp_period = 1.0f;
  uint64_t timestamp_mask = 0;
  bool timestamps_pending = false;
  // On a device that takes a top-of-pipe timestamp only once the work binned
  // before it in the same pass is done, a segment's closing timestamp is
  // written inside its last pass (pass_timestamps: the queries still to write
  // there this frame; timestamps_written: those already written). Tests clear
  // it to compare with one bottom-of-pipe timestamp a segment.
  bool timestamps_in_pass = false;
  // On a device whose query read waits for the whole device to be idle, the
  // frame's command buffer ends by copying the timestamps into
  // timestamp_results, read at the start of the next frame instead of the
  // query pool (timestamps_copied: the last frame recorded that copy).
  bool copy_timestamps = false, timestamps_copied = false;
  GpuBuffer timestamp_results;
  uint32_t pass_timestamps = 0, timestamps_written = 0;
  uint64_t ubo_alignment = 256;
  float max_anisotropy = 0;
  VideoSettings video;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  uint32_t swapchain_format = 0;
  uint32_t swapchain_width = 0, swapchain_height = 0;
  uint32_t present_mode = VK_PRESENT_MODE_FIFO_KHR;
  std::vector<VkImage> swapchain_images;
  bool swapchain_dirty = true;
  uint32_t depth_format = 0;
  // The colour targets' format, fixed with the first passes: the swapchain's
  // byte order when it is B8G8R8A8_UNORM, so the frame's last step copies
  // bytes rather than converting each pixel (the pictures are the same).
  uint32_t target_format = VK_FORMAT_R8G8B8A8_UNORM;
  GpuImage scene_color, scene_depth, half_color, quarter_color, post_color, final_color, post_color2;
  VkFramebuffer fb_post2_screen = VK_NULL_HANDLE, fb_post2_late = VK_NULL_HANDLE;
  VkRenderPass scene_pass = VK_NULL_HANDLE, screen_pass = VK_NULL_HANDLE;
  VkFramebuffer fb_scene = VK_NULL_HANDLE, fb_half = VK_NULL_HANDLE, fb_quarter = VK_NULL_HANDLE,
                fb_post = VK_NULL_HANDLE, fb_final = VK_NULL_HANDLE;
  VkRenderPass late_pass = VK_NULL_HANDLE;
  VkFramebuffer fb_post_late = VK_NULL_HANDLE;
  GpuImage scene_snapshot, grab_image;
  VkRenderPass resume_pass = VK_NULL_HANDLE;
  VkFramebuffer fb_resume = VK_NULL_HANDLE;
  GpuImage wave_map, color_curve;
  GpuBuffer lookup_staging;
  VkDescriptorSetLayout frame_set_layout = VK_NULL_HANDLE, draw_set_layout = VK_NULL_HANDLE,
                        texture_set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
  VkDescriptorSet frame_set = VK_NULL_HANDLE, draw_set = VK_NULL_HANDLE;
  GpuBuffer frame_uniforms, draw_uniforms, draw_storage, instance_vertices, screen_quads;
  std::map<std::string, VkShaderModule> shader_modules;
  std::map<uint64_t, VkPipeline> pipelines;
  std::map<int, VkSampler> samplers;
  std::map<std::array<int32_t, 8>, VkDescriptorSet> texture_sets;
  std::vector<uint32_t> item_offsets;
  std::vector<VkPipeline> item_pipelines;
  std::vector<VkDescriptorSet> item_sets;
  GpuBuffer update_stream;
  int32_t update_half = 0;
  uint64_t update_used = 0;
  std::vector<PendingUpdate> pending_updates;
  VkCommandBuffer upload_cmd = VK_NULL_HANDLE;
  GpuBuffer staging_ring;
  uint64_t staging_used = 0;
  std::vector<GpuBuffer> retired_staging;
  uint64_t retired_bytes = 0;
  std::vector<MeshEntry> meshes;
  MeshPool mesh_pool, index_pool;
  // The device draws runs of draws in one command (VK_EXT_multi_draw) and
  // gives shaders the draw's index in such a run.
  bool multi_draw = false;
  // Where this frame's row table starts in draw_uniforms, in 16-byte rows:
  // entry k holds item k's block row; items reading rows draw with first
  // instance rows_table + k. rows_ready: the table fits this frame.
  uint32_t rows_table = 0;
  bool rows_ready = false;
  // Multi-draws the last frame recorded (for tests), and the draws of one.
  uint32_t multi_draws = 0;
  std::vector<VkMultiDrawIndexedInfoEXT> run_infos;
  std::vector<VkMultiDrawInfoEXT> piece_infos;
  // Small indexed meshes whose indices stay within their vertices go into
  // the pool; tests clear it to compare with one buffer a mesh.
  bool pool_meshes = true;
  std::vector<GpuImage> textures;
  std::vector<int32_t> free_mesh_ids, free_texture_ids;
  std::vector<MeshEntry> retired_meshes;
  std::vector<GpuImage> retired_textures;
  std::vector<int32_t> mesh_groups, texture_groups;
  int32_t upload_group = 0;
  int32_t grab_texture_id = -1;
  bool scene_grab_on = false;
  GpuBuffer depth_probe_buffer;
  float probe_x = -1, probe_y = -1;
  bool probe_pending = false;
  float probe_result = 0;
  SpriteLayer* sprite_layer = nullptr;
  // Screen passes whose output would equal their input (white tint, identity
  // levels) become copies or are skipped; tests clear it to compare the paths.
  bool fold_passes = true;
  // Items whose program reads its block by instance index are bound only
  // where their texture set or push constants change, and untextured sprites
  // skip the texture read; tests clear it to compare with binding per item.
  bool fast_draws = true;
  // On the software device, untextured sprite batches whose quads each have
  // one colour at every corner draw with the colour flat (the same bits);
  // tests clear it to compare with the interpolated colour.
  // flat_sprite_batches: the batches the last prepared sprites drew that way
  // (for tests).
  bool flat_sprites = false;
  uint32_t flat_sprite_batches = 0;
  // On the software device with 64-bit integers, items reading rows read
  // them 64 bits a component, two rows a load (the same bits, a quarter of
  // the lane-by-lane loads; blocks then start on 32 bytes); tests clear it
  // to compare with the float rows.
  bool wide_rows = false;
  // On the software device the passes up to the blit go to the queue before
  // the swapchain image is acquired (the acquire waits for the window system
  // to take the last picture); the blit follows in a second submit that waits
  // for the image. Tests clear it to compare with one submit after the
  // acquire.
  bool submit_before_acquire = false;
  // The picture the last frame presented and captures read: final_color,
  // post_color when the colour-curve pass was skipped, or scene_color when
  // nothing was drawn onto post_color.
  GpuImage* presented = nullptr;
  // The last frame presented scene_color: the copy into post_color waits
  // until a frame reads that picture.
  bool post_behind = false;
  // The wave rows and colour curve texels the lookup images hold, once made.
  bool lookup_held = false;
  uint8_t held_wave[64] = {}, held_curve[768] = {};
  // A views grab not yet made, and its blit corners in the scene and the grab.
  bool grab_pending = false;
  int32_t grab_src[4] = {}, grab_dst[4] = {};
  // Not part of the frame state: the renderer that owns this device.
  Renderer* owner = nullptr;
};

// Memory, buffers, images, one-shot commands, staging and the update stream.
constexpr uint64_t kStagingRingSize = 0x2000000;
constexpr uint64_t kRetiredFlushBytes = 0x4000000;
constexpr uint64_t kUpdateStreamSize = 0x800000;
constexpr uint64_t kUpdateHalf = 0x400000;

bool render_check(VkResult r, const char* step);
uint32_t render_find_memory_type(RenderDevice* d, uint32_t mask, VkMemoryPropertyFlags required);
bool render_create_buffer(RenderDevice* d, uint64_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags props,
                          GpuBuffer* out);
bool render_create_mapped_buffer(RenderDevice* d, uint64_t size, VkBufferUsageFlags usage, GpuBuffer* out);
void render_destroy_buffer(RenderDevice* d, GpuBuffer* b);
bool render_create_image(RenderDevice* d, uint32_t w, uint32_t h, uint32_t mips, VkFormat format,
                         VkImageUsageFlags usage, VkImageAspectFlags aspect, GpuImage* out);
void render_destroy_image(RenderDevice* d, GpuImage* img);
// Writes the timestamps asked for by pass_timestamps at the top of the pipe,
// inside the pass being recorded, just before it ends.
void render_pass_timestamps(RenderDevice* d, VkCommandBuffer cmd);
void render_image_barrier(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                          VkImageLayout to, uint32_t levels);
VkCommandBuffer render_begin_one_shot(RenderDevice* d);
bool render_end_one_shot(RenderDevice* d, VkCommandBuffer cmd);
VkCommandBuffer render_upload_cmd(RenderDevice* d);
bool render_stage_upload(RenderDevice* d, const void* src, uint64_t len, VkBuffer* out_buffer, uint64_t* out_offset);
void render_retire_staging(RenderDevice* d, GpuBuffer* b);
bool render_flush_uploads(RenderDevice* d);
bool render_create_update_stream(RenderDevice* d);
void render_destroy_update_stream(RenderDevice* d);
bool render_queue_buffer_update(RenderDevice* d, VkBuffer dst, const void* bytes, uint64_t len,
                                uint64_t dst_offset = 0);
bool render_queue_image_update(RenderDevice* d, const GpuImage& dst, const void* pixels);
// Drops the updates to buffer at dst_offset (a mesh's start), or to image.
void render_drop_pending_updates(RenderDevice* d, VkBuffer buffer, VkImage image, uint64_t dst_offset = 0);
void render_record_pending_updates(RenderDevice* d, VkCommandBuffer cmd);

// Swapchain, targets and passes.
bool rebuild_swapchain(RenderDevice* d, Renderer* r);
void render_fill_pass_dependencies(VkSubpassDependency* deps);
bool render_make_framebuffer(RenderDevice* d, VkRenderPass pass, const GpuImage& colour, const GpuImage* depth,
                             VkFramebuffer* out);
void render_destroy_targets(RenderDevice* d);
bool render_make_resume_pass(RenderDevice* d);
bool render_make_sprite_pass(RenderDevice* d, VkRenderPass* out);

// Shaders, layouts and pipelines.
VkShaderModule get_shader_module(RenderDevice* d, const std::string& name);
bool render_create_layouts(RenderDevice* d);
bool render_rebuild_descriptor_sets(RenderDevice* d);
VkPipeline render_get_pipeline(RenderDevice* d, const PipelineKey& key);
// Whether the item's program has a vertex shader that reads the item's block
// from the storage view of draw_uniforms at its first instance (in 16-byte rows).
bool render_program_reads_rows(DrawProgram program);
bool build_sprite_pipeline(RenderDevice* d, SpritePipeline* sp);
void render_destroy_pipeline_objects(RenderDevice* d);

// Capture, snapshot and grabs.
// The last presented frame to a PNG file at path; false with SDL's error set.
// write_failed is set when the frame was read back but the file could not
// be written (the error then reads "can't write <path>: ...").
bool capture_frame_png(RenderDevice* d, const char* path, bool* write_failed);
bool render_create_resume_pass(RenderDevice* d);
void render_destroy_resume(RenderDevice* d);
void render_snapshot_scene(RenderDevice* d, VkCommandBuffer cmd);
void render_blit_region(RenderDevice* d, VkCommandBuffer cmd, const GpuImage& dst, const RenderRect& src,
                        const RenderRect& dst_rect);
// The views grab: its corners are worked out at the composite, and the blit
// waits while nothing reads it (read_now: this frame's overlay, late items or
// sprites do). render_flush_views_grab makes a waiting blit, from the scene
// the composite saw, before anything overwrites it or reads the grab.
void render_blit_views_to_grab(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p, bool read_now);
void render_flush_views_grab(RenderDevice* d, VkCommandBuffer cmd);
// Whether the frame's overlay or late items or its sprites read the grab;
// *scene: whether the scene items (or sprites) do.
bool render_frame_reads_grab(const RenderDevice* d, const FrameArena& arena, bool* scene);
void render_copy_scene_grab(RenderDevice* d, VkCommandBuffer cmd);
// Whether render_copy_scene_grab copies this frame (it reads post_color).
bool render_scene_grab_active(const RenderDevice* d);
// Pure: the source and destination corners of a region blit.
void render_blit_corners(bool fit_43, uint32_t tw, uint32_t th, uint32_t dw, uint32_t dh, const RenderRect& src,
                         const RenderRect& dst, int32_t out_src[4], int32_t out_dst[4]);
// Pure: the box the views grab blit copies, false for the full screen.
bool render_views_grab_box(const FrameParams& p, RenderRect* box);

// Screen passes.
bool render_create_screen_resources(RenderDevice* d);
void render_update_lookup_images(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p);
void render_wave_row_values(float phase, uint8_t out[64]);
// With *skip_copy set, a composite that would be a plain copy is left out
// and *skip_copy stays true (the scene is then the picture); otherwise it is
// cleared.
void render_composite(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p, uint64_t* cursor, bool post,
                      bool grab_read, bool* skip_copy);
void render_copy_scene_to_post(RenderDevice* d, VkCommandBuffer cmd);
// Whether an item or sprite of the frame samples post_color.
bool render_frame_reads_post(const RenderDevice* d, const FrameArena& arena);
// Whether the 2D pass draws onto post_color (once the scene's sprite pass
// has built the batches).
bool render_screen_sprites_drawn(const RenderDevice* d);
bool render_post_needed(const RenderDevice* d);
// True when the colour curve of p maps every level to itself.
bool render_levels_identity(const FrameParams& p);
void render_post_pass(RenderDevice* d, VkCommandBuffer cmd, uint64_t* cursor);
void render_gamma_pass(RenderDevice* d, VkCommandBuffer cmd, uint64_t* cursor);
void render_draw_shadow_quad(RenderDevice* d, VkCommandBuffer cmd, const DrawItem& item);
float render_post_brightness_factor(int32_t brightness);
float render_round_255(float x);

// Draw items.
uint64_t render_prepare_items(RenderDevice* d, const FrameArena& arena);
// Whether the item is drawn by the program's vertex shader that reads rows.
bool render_item_reads_rows(const RenderDevice* d, const DrawItem& it);
void render_draw_scene_items(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p, const FrameArena& arena);
void render_draw_item_pass(RenderDevice* d, VkCommandBuffer cmd, const FrameParams& p, const FrameArena& arena,
                           bool late, bool into_post2);
VkViewport render_rect_viewport(bool fit_43, uint32_t w, uint32_t h, const float pic[2], const float rect[4]);
VkRect2D render_viewport_scissor(const VkViewport& v);

// Uploads and texture sets.
int32_t render_add_texture(RenderDevice* d, const GpuImage& img, int32_t tag);
int32_t render_upload_mipmapped_rgba(RenderDevice* d, int32_t w, int32_t h, const uint8_t* pixels);
bool render_write_rgba_texture(RenderDevice* d, const GpuImage& img, VkImageLayout old_layout, const uint8_t* pixels,
                               size_t length);
void render_release_mesh(RenderDevice* d, int32_t id);
// Gives a mesh's storage back: its pool range, or its own buffers.
void render_free_mesh_storage(RenderDevice* d, MeshEntry* m);
// Pure: whether a mesh of these vertex and 16-bit index bytes goes into the
// pool: indexed, small, and every index names one of its whole vertices.
bool render_mesh_poolable(const std::vector<uint8_t>& vertices, const std::vector<uint8_t>& indices);
void render_release_texture(RenderDevice* d, int32_t id);
void render_destroy_retired(RenderDevice* d);
VkSampler render_get_sampler(RenderDevice* d, TextureAddress au, TextureAddress av, TextureFilter filter);
VkDescriptorSet render_get_texture_set(RenderDevice* d, const TextureSetKey& key);
uint64_t render_bc_size(uint8_t code, int32_t w, int32_t h, int32_t levels);
std::vector<uint8_t> render_mip_chain(int32_t w, int32_t h, const uint8_t* pixels, std::vector<uint64_t>* offsets);

// Sprites.
// Which sprites a sprite pass draws, and into which target.
enum class SpritePass {
  scene = 0,        // the scene classes, inside the scene pass (also batches the frame's sprites)
  screen = 1,       // every other class over the picture, when there are no late items
  before_late = 2,  // kSpriteClassScreen, before the late items
  after_late = 3,   // the safe-area and full-screen classes, after the late items
};
void render_sprite_pass(RenderDevice* d, VkCommandBuffer cmd, SpritePass pass);
void render_destroy_sprite_layer(RenderDevice* d);
// Pure: the vertices of one sprite (six, or none when its alpha is 0).
struct SpriteVertex {
  float pos[2];
  float uv[2];
  float colour[4];
  float tex_switch;
  float value;
  float pair[2];
};
static_assert(sizeof(SpriteVertex) == 48, "sprite vertex layout");
// The sprites' drawing order: by class, layer and order, equal keys as they
// came. keyed: one sort of packed keys; cleared: the stable sort it replaced.
void render_sort_sprites(const std::vector<SpriteEntry>& sprites, bool keyed, std::vector<size_t>* idx);
// Sorts the sprites and writes their vertices and batches for this frame:
// CPU work done before the acquire, which waits on the window system.
void render_prepare_sprites(RenderDevice* d);
// *one_colour (when given): all six vertices carry the same finite colour.
int render_sprite_vertices(const SpriteEntry& e, const SpriteLayer& layer, bool fit_43, int32_t tw, int32_t th,
                           int32_t hud_width, SpriteVertex out[6], int32_t* batch_view, bool* one_colour = nullptr);
