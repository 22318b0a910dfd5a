// Swapchain, offscreen render targets, the three render passes, their
// framebuffers, and how new video settings reach the renderer.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>

#include "src/app/perf.h"
#include "src/render/render_internal.h"

void render_target_size(int window_w, int window_h, int render_scale, int* out_w, int* out_h) {
  int ww = std::max(window_w, 1), wh = std::max(window_h, 1);
  int s = std::clamp(render_scale, 25, 400);
  auto one = [s](int win, int minimum) {
    int64_t prod = int64_t{win} * s;
    int v = prod >= 819300 ? 8192 : static_cast<int>(prod / 100);
    return std::max(v, std::min(win, minimum));
  };
  *out_w = one(ww, 320);
  *out_h = one(wh, 240);
}

const char* render_present_mode_name(uint32_t mode) {
  switch (mode) {
    case 0:
      return "immediate";
    case 1:
      return "mailbox";
    case 2:
      return "fifo (v-sync)";
    default:
      return "other";
  }
}

uint32_t render_choose_present_mode(bool vsync, const uint32_t* modes, size_t count) {
  if (vsync) return VK_PRESENT_MODE_FIFO_KHR;
  bool mailbox = false, immediate = false;
  for (size_t i = 0; i < count; ++i) {
    if (modes[i] == VK_PRESENT_MODE_MAILBOX_KHR) mailbox = true;
    if (modes[i] == VK_PRESENT_MODE_IMMEDIATE_KHR) immediate = true;
  }
  if (mailbox) return VK_PRESENT_MODE_MAILBOX_KHR;
  if (immediate) return VK_PRESENT_MODE_IMMEDIATE_KHR;
  return VK_PRESENT_MODE_FIFO_KHR;
}

size_t render_choose_surface_format(const uint32_t* formats, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (formats[i] == VK_FORMAT_B8G8R8A8_UNORM || formats[i] == VK_FORMAT_R8G8B8A8_UNORM) return i;
  }
  return 0;
}

void render_fill_pass_dependencies(VkSubpassDependency* deps) {
  deps[0] = {};
  deps[0].srcSubpass = VK_SUBPASS_EXTERNAL;
  deps[0].dstSubpass = 0;
  deps[0].srcStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                         VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
  deps[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
  deps[0].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  // Depth reads too: the resume pass loads depth after its layout transition,
  // and every pass keeps the same dependencies so pipelines stay compatible.
  deps[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                          VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  deps[1] = {};
  deps[1].srcSubpass = 0;
  deps[1].dstSubpass = VK_SUBPASS_EXTERNAL;
  deps[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
  deps[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
  deps[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  deps[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT;
}

namespace {

struct AttachmentSpec {
  VkAttachmentLoadOp load;
  VkAttachmentStoreOp store;
  VkAttachmentLoadOp stencil_load;
  VkAttachmentStoreOp stencil_store;
  VkImageLayout from, to;
};

// Shared by the offscreen passes, the resume pass and the sprite pass.
bool make_pass(RenderDevice* d, const AttachmentSpec* colour, const AttachmentSpec* depth, VkFormat depth_format,
               VkRenderPass* out, const char* step) {
  VkAttachmentDescription att[2] = {};
  att[0].format = static_cast<VkFormat>(d->target_format);
  att[0].samples = VK_SAMPLE_COUNT_1_BIT;
  att[0].loadOp = colour->load;
  att[0].storeOp = colour->store;
  att[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  att[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  att[0].initialLayout = colour->from;
  att[0].finalLayout = colour->to;
  if (depth) {
    att[1].format = depth_format;
    att[1].samples = VK_SAMPLE_COUNT_1_BIT;
    att[1].loadOp = depth->load;
    att[1].storeOp = depth->store;
    att[1].stencilLoadOp = depth->stencil_load;
    att[1].stencilStoreOp = depth->stencil_store;
    att[1].initialLayout = depth->from;
    att[1].finalLayout = depth->to;
  }
  VkAttachmentReference cref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkAttachmentReference dref{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
  VkSubpassDescription sub{};
  sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  sub.colorAttachmentCount = 1;
  sub.pColorAttachments = &cref;
  sub.pDepthStencilAttachment = depth ? &dref : nullptr;
  VkSubpassDependency deps[2];
  render_fill_pass_dependencies(deps);
  VkRenderPassCreateInfo ci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  ci.attachmentCount = depth ? 2 : 1;
  ci.pAttachments = att;
  ci.subpassCount = 1;
  ci.pSubpasses = &sub;
  ci.dependencyCount = 2;
  ci.pDependencies = deps;
  return render_check(vkCreateRenderPass(d->device, &ci, nullptr, out), step);
}

}  // namespace

bool render_make_resume_pass(RenderDevice* d) {
  AttachmentSpec c{VK_ATTACHMENT_LOAD_OP_LOAD,
                   VK_ATTACHMENT_STORE_OP_STORE,
                   VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                   VK_ATTACHMENT_STORE_OP_DONT_CARE,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  AttachmentSpec z{VK_ATTACHMENT_LOAD_OP_LOAD,
                   VK_ATTACHMENT_STORE_OP_STORE,
                   VK_ATTACHMENT_LOAD_OP_LOAD,
                   VK_ATTACHMENT_STORE_OP_STORE,
                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
  return make_pass(d, &c, &z, static_cast<VkFormat>(d->depth_format), &d->resume_pass, "create resume pass");
}

bool render_make_sprite_pass(RenderDevice* d, VkRenderPass* out) {
  AttachmentSpec c{VK_ATTACHMENT_LOAD_OP_LOAD,
                   VK_ATTACHMENT_STORE_OP_STORE,
                   VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                   VK_ATTACHMENT_STORE_OP_DONT_CARE,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  return make_pass(d, &c, nullptr, VK_FORMAT_UNDEFINED, out, "sprite pass");
}

bool render_make_framebuffer(RenderDevice* d, VkRenderPass pass, const GpuImage& colour, const GpuImage* depth,
                             VkFramebuffer* out) {
  VkImageView views[2] = {colour.view, depth ? depth->view : VK_NULL_HANDLE};
  VkFramebufferCreateInfo ci{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  ci.renderPass = pass;
  ci.attachmentCount = depth ? 2 : 1;
  ci.pAttachments = views;
  ci.width = colour.width;
  ci.height = colour.height;
  ci.layers = 1;
  return render_check(vkCreateFramebuffer(d->device, &ci, nullptr, out), "create framebuffer");
}

void render_destroy_targets(RenderDevice* d) {
  VkFramebuffer* fbs[] = {&d->fb_scene, &d->fb_half,      &d->fb_quarter,      &d->fb_post,
                          &d->fb_final, &d->fb_post_late, &d->fb_post2_screen, &d->fb_post2_late};
  for (VkFramebuffer* f : fbs) {
    if (*f) vkDestroyFramebuffer(d->device, *f, nullptr);
    *f = VK_NULL_HANDLE;
  }
  GpuImage* imgs[] = {&d->scene_color, &d->scene_depth, &d->half_color, &d->quarter_color,
                      &d->post_color,  &d->final_color, &d->post_color2};
  for (GpuImage* i : imgs) render_destroy_image(d, i);
  d->post_behind = false;
  render_destroy_resume(d);
}

bool rebuild_swapchain(RenderDevice* d, Renderer* r) {
  int ww = 0, wh = 0;
  SDL_Vulkan_GetDrawableSize(d->window, &ww, &wh);
  ww = std::max(ww, 1);
  wh = std::max(wh, 1);
  int tw, th;
  render_target_size(ww, wh, d->video.render_scale, &tw, &th);
  if (!d->swapchain_dirty && d->scene_color.image && d->scene_color.width == static_cast<uint32_t>(tw) &&
      d->scene_color.height == static_cast<uint32_t>(th)) {
    return true;
  }
  vkDeviceWaitIdle(d->device);
  uint32_t fc = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(d->physical_device, d->surface, &fc, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(fc);
  if (fc) vkGetPhysicalDeviceSurfaceFormatsKHR(d->physical_device, d->surface, &fc, formats.data());
  if (fc == 0) {
    SDL_SetError("no Vulkan surface formats");
    return false;
  }
  std::vector<uint32_t> fmt_codes(fc);
  for (uint32_t i = 0; i < fc; ++i) fmt_codes[i] = formats[i].format;
  VkSurfaceFormatKHR sf = formats[render_choose_surface_format(fmt_codes.data(), fc)];
  if (!d->scene_pass) {
    d->target_format = sf.format == VK_FORMAT_B8G8R8A8_UNORM ? VK_FORMAT_B8G8R8A8_UNORM : VK_FORMAT_R8G8B8A8_UNORM;
    VkFormatProperties fp;
    vkGetPhysicalDeviceFormatProperties(d->physical_device, VK_FORMAT_D24_UNORM_S8_UINT, &fp);
    VkFormatFeatureFlags need = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    d->depth_format =
        (fp.optimalTilingFeatures & need) == need ? VK_FORMAT_D24_UNORM_S8_UINT : VK_FORMAT_D32_SFLOAT_S8_UINT;
    VkFormat df = static_cast<VkFormat>(d->depth_format);
    AttachmentSpec sc{VK_ATTACHMENT_LOAD_OP_CLEAR,     VK_ATTACHMENT_STORE_OP_STORE,
                      VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_IMAGE_LAYOUT_UNDEFINED,       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    AttachmentSpec sz{VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                      VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_IMAGE_LAYOUT_UNDEFINED,   VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
    if (!make_pass(d, &sc, &sz, df, &d->scene_pass, "create scene pass")) return false;
    AttachmentSpec lc{VK_ATTACHMENT_LOAD_OP_LOAD,
                      VK_ATTACHMENT_STORE_OP_STORE,
                      VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                      VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    AttachmentSpec lz{VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_IMAGE_LAYOUT_UNDEFINED,   VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
    if (!make_pass(d, &lc, &lz, df, &d->late_pass, "create late pass")) return false;
    AttachmentSpec pc{VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_STORE,
                      VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_IMAGE_LAYOUT_UNDEFINED,       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    if (!make_pass(d, &pc, nullptr, df, &d->screen_pass, "create screen pass")) return false;
  }
  VkSurfaceCapabilitiesKHR caps;
  if (!render_check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d->physical_device, d->surface, &caps),
                    "surface capabilities")) {
    return false;
  }
  VkExtent2D extent = caps.currentExtent;
  if (extent.width == 0xFFFFFFFFu) extent = {static_cast<uint32_t>(ww), static_cast<uint32_t>(wh)};
  if (extent.width == 0 || extent.height == 0) return false;
  uint32_t pc = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(d->physical_device, d->surface, &pc, nullptr);
  std::vector<VkPresentModeKHR> modes(pc);
  if (pc) vkGetPhysicalDeviceSurfacePresentModesKHR(d->physical_device, d->surface, &pc, modes.data());
  std::vector<uint32_t> mode_codes(modes.begin(), modes.end());
  d->present_mode = render_choose_present_mode(d->video.vsync, mode_codes.data(), mode_codes.size());
  uint32_t count = caps.minImageCount + 1;
  if (caps.maxImageCount != 0) count = std::min(count, caps.maxImageCount);
  VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  ci.surface = d->surface;
  ci.minImageCount = count;
  ci.imageFormat = sf.format;
  ci.imageColorSpace = sf.colorSpace;
  ci.imageExtent = extent;
  ci.imageArrayLayers = 1;
  ci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ci.preTransform = caps.currentTransform;
  VkCompositeAlphaFlagsKHR ca = caps.supportedCompositeAlpha;
  ci.compositeAlpha = (ca & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)           ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                      : (ca & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR)        ? VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR
                      : (ca & VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR) ? VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR
                                                                         : VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  ci.presentMode = static_cast<VkPresentModeKHR>(d->present_mode);
  ci.clipped = VK_TRUE;
  ci.oldSwapchain = d->swapchain;
  VkSwapchainKHR sc = VK_NULL_HANDLE;
  if (!render_check(vkCreateSwapchainKHR(d->device, &ci, nullptr, &sc), "create swapchain")) return false;
  if (d->swapchain) vkDestroySwapchainKHR(d->device, d->swapchain, nullptr);
  d->swapchain = sc;
  d->swapchain_format = sf.format;
  d->swapchain_width = extent.width;
  d->swapchain_height = extent.height;
  uint32_t ic = 0;
  vkGetSwapchainImagesKHR(d->device, sc, &ic, nullptr);
  d->swapchain_images.resize(ic);
  vkGetSwapchainImagesKHR(d->device, sc, &ic, d->swapchain_images.data());
  while (d->render_done.size() < ic) {
    VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore s;
    if (!render_check(vkCreateSemaphore(d->device, &si, nullptr, &s), "semaphore")) return false;
    d->render_done.push_back(s);
  }
  d->swapchain_dirty = false;
  render_destroy_targets(d);
  const VkImageUsageFlags col = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  const VkFormat cf = static_cast<VkFormat>(d->target_format);
  const uint32_t w = static_cast<uint32_t>(tw), h = static_cast<uint32_t>(th);
  VkFormat df = static_cast<VkFormat>(d->depth_format);
  if (!render_create_image(d, w, h, 1, cf, col | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                           &d->scene_color) ||
      !render_create_image(
          d, w, h, 1, df,
          VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
          VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &d->scene_depth) ||
      !render_create_image(d, std::max(1u, w / 2), std::max(1u, h / 2), 1, cf, col, VK_IMAGE_ASPECT_COLOR_BIT,
                           &d->half_color) ||
      !render_create_image(d, std::max(1u, w / 4), std::max(1u, h / 4), 1, cf, col, VK_IMAGE_ASPECT_COLOR_BIT,
                           &d->quarter_color) ||
      !render_create_image(d, w, h, 1, cf, col | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                           VK_IMAGE_ASPECT_COLOR_BIT, &d->post_color) ||
      !render_create_image(d, w, h, 1, cf, col | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                           &d->final_color) ||
      !render_create_image(d, w, h, 1, cf, col, VK_IMAGE_ASPECT_COLOR_BIT, &d->post_color2)) {
    return false;
  }
  VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vi.image = d->scene_depth.image;
  vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vi.format = df;
  vi.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
  if (!render_check(vkCreateImageView(d->device, &vi, nullptr, &d->scene_depth.sample_view), "depth view")) {
    return false;
  }
  if (!render_make_framebuffer(d, d->scene_pass, d->scene_color, &d->scene_depth, &d->fb_scene) ||
      !render_make_framebuffer(d, d->screen_pass, d->half_color, nullptr, &d->fb_half) ||
      !render_make_framebuffer(d, d->screen_pass, d->quarter_color, nullptr, &d->fb_quarter) ||
      !render_make_framebuffer(d, d->screen_pass, d->post_color, nullptr, &d->fb_post) ||
      !render_make_framebuffer(d, d->screen_pass, d->final_color, nullptr, &d->fb_final) ||
      !render_make_framebuffer(d, d->late_pass, d->post_color, &d->scene_depth, &d->fb_post_late) ||
      !render_make_framebuffer(d, d->screen_pass, d->post_color2, nullptr, &d->fb_post2_screen) ||
      !render_make_framebuffer(d, d->late_pass, d->post_color2, &d->scene_depth, &d->fb_post2_late) ||
      !render_create_resume_pass(d)) {
    return false;
  }
  if (!render_rebuild_descriptor_sets(d)) return false;
  r->target_width = tw;
  r->target_height = th;
  run_perf_note_swapchain(1, render_present_mode_name(d->present_mode), static_cast<int>(ic),
                          static_cast<int>(extent.width), static_cast<int>(extent.height), tw, th);
  return true;
}

void Renderer::apply_settings(const VideoSettings& v) {
  VideoSettings old = video;
  video = v;
  RenderDevice* d = device;
  if (!d) return;
  old = d->video;
  d->video = v;
  if (v.vsync != old.vsync || v.render_scale != old.render_scale) d->swapchain_dirty = true;
  if (v.anisotropy != old.anisotropy && d->device) {
    vkDeviceWaitIdle(d->device);
    for (auto& [code, s] : d->samplers) {
      if (s) vkDestroySampler(d->device, s, nullptr);
    }
    d->samplers.clear();
    render_rebuild_descriptor_sets(d);
  }
}
