// Loader probe, renderer start-up (instance, surface, device, queue, command
// and synchronisation objects) and orderly shutdown.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/message_box.h"
#include "src/app/perf.h"
#include "src/render/render_internal.h"

namespace rvk {
// Defines one function pointer for each listed name. They are null until bind_loader fills the
// global ones and bind_instance the rest, so no Vulkan call may come earlier.
#define DUSK_VK_DEFINE(name) PFN_##name name = nullptr;
DUSK_VK_GLOBAL_FUNCS(DUSK_VK_DEFINE)
DUSK_VK_INSTANCE_FUNCS(DUSK_VK_DEFINE)
#undef DUSK_VK_DEFINE
}  // namespace rvk

namespace {

// The system loader's name on this platform.
constexpr const char* kLoaderLibrary = "libvulkan.so.1";

// Set by bind_loader and used again by bind_instance, which therefore has to run second.
PFN_vkGetInstanceProcAddr g_get_proc = nullptr;
// Opened at most once and never unloaded, since the bound pointers may lead into it.
void* g_loader = nullptr;

// Bound again at every start: SDL unloads its Vulkan library when video quits.
bool bind_loader() {
  g_get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  // SDL gives no address when it hasn't loaded a Vulkan library itself; the system loader is then
  // opened directly.
  if (!g_get_proc) {
    if (!g_loader) g_loader = SDL_LoadObject(kLoaderLibrary);
    if (g_loader) {
      g_get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_LoadFunction(g_loader, "vkGetInstanceProcAddr"));
    }
  }
  if (!g_get_proc) {
    SDL_SetError("the Vulkan loader has no vkGetInstanceProcAddr");
    return false;
  }
// With a null instance only the global functions can be looked up, vkCreateInstance among them.
#define DUSK_VK_LOAD(name) name = reinterpret_cast<PFN_##name>(g_get_proc(VK_NULL_HANDLE, #name));
  DUSK_VK_GLOBAL_FUNCS(DUSK_VK_LOAD)
#undef DUSK_VK_LOAD
  return vkCreateInstance != nullptr;
}

// A function the loader doesn't know leaves its pointer null. That is why start_steps tests the
// optional ones before calling them.
void bind_instance(VkInstance inst) {
#define DUSK_VK_LOAD(name) name = reinterpret_cast<PFN_##name>(g_get_proc(inst, #name));
  DUSK_VK_INSTANCE_FUNCS(DUSK_VK_LOAD)
#undef DUSK_VK_LOAD
}

// Leaves the reason in SDL's error text, where Renderer::start picks it up. The "%s" keeps percent
// signs in `text` from being read as formats.
bool fail_plain(const char* text) {
  SDL_SetError("%s", text);
  return false;
}

}  // namespace

// Loads the library and lets it go at once. True shows only that it can be loaded, not that a
// usable device exists.
bool render_probe_loader_library(const char* library) {
  void* h = SDL_LoadObject(library);
  if (h) {
    SDL_UnloadObject(h);
    return true;
  }
  char detail[256];
  std::snprintf(detail, sizeof detail, "this computer has no Vulkan driver (%s is missing)", library);
  render_show_no_driver(detail, nullptr);
  return false;
}

bool render_probe_vulkan_loader() { return render_probe_loader_library(kLoaderLibrary); }

// `detail` is placed in the middle of a sentence and a full stop is added, so pass it without one.
void render_show_no_driver(const char* detail, SDL_Window* parent) {
  std::fprintf(stderr, "vulkan: %s\n", detail);
  SDL_Log("vulkan: %s", detail);
  std::string text = "Duskmantle draws with Vulkan, and it couldn't start here: ";
  text += detail;
  text +=
      ".\n\nVulkan comes with your graphics card's driver. Install the latest driver from the card's maker (NVIDIA, "
      "AMD or Intel), then start Duskmantle again.";
  platform_show_error_box("Duskmantle", text.c_str(), parent);
}

// Builds a mask of the low `valid_bits` bits: 8 gives 255, and 0 gives 0 for a queue without
// timestamps.
uint64_t render_timestamp_mask(uint32_t valid_bits) {
  // Never shift by 64: software devices report all 64 bits valid.
  if (valid_bits >= 64) return ~uint64_t{0};
  return valid_bits == 0 ? 0 : (uint64_t{1} << valid_bits) - 1;
}

// Picks the device with the best score: 4 for a name containing `preferred`, 3 for discrete, 2 for
// integrated, 1 for the rest. An integrated device listed before a discrete one loses 2 to 3,
// unless it is the preferred one. A preferred name that matches nothing just falls back to the
// types. Both outputs are -1 when nothing qualifies.
bool render_choose_device(const std::vector<RenderDeviceCandidate>& devices, const char* preferred, int* device,
                          int* family) {
  int best = 0;
  *device = -1;
  *family = -1;
  bool want = preferred && preferred[0];
  for (size_t i = 0; i < devices.size(); ++i) {
    const auto& c = devices[i];
    for (size_t f = 0; f < c.family_graphics.size() && f < c.family_present.size(); ++f) {
      // One family must both draw and present, because only a single queue is created.
      if (!c.family_graphics[f] || !c.family_present[f]) continue;
      int score;
      if (want && c.name.find(preferred) != std::string::npos)
        score = 4;
      else if (c.device_type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)
        score = 3;
      else if (c.device_type == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU)
        score = 2;
      else
        score = 1;
      // Strictly greater, so the earlier device wins a tie.
      if (score > best) {
        best = score;
        *device = static_cast<int>(i);
        *family = static_cast<int>(f);
      }
      break;  // each device contributes its first qualifying family
    }
  }
  return *device >= 0;
}

namespace {

// Runs the start-up steps in dependency order and returns at the first failure without freeing
// anything. The handles made so far stay in `d`, where Renderer::stop finds them.
bool start_steps(Renderer* r, RenderDevice* d, SDL_Window* window) {
  if (!bind_loader()) return false;
  // Instance.
  unsigned ext_count = 0;
  // Asked twice: first for the count, then to fill a list of that size.
  if (!SDL_Vulkan_GetInstanceExtensions(window, &ext_count, nullptr)) return false;
  std::vector<const char*> exts(ext_count);
  if (!SDL_Vulkan_GetInstanceExtensions(window, &ext_count, exts.data())) return false;
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Duskmantle";
  app.apiVersion = VK_MAKE_API_VERSION(0, 1, 1, 0);
  const char* layer = "VK_LAYER_KHRONOS_validation";
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  ici.enabledExtensionCount = ext_count;
  ici.ppEnabledExtensionNames = exts.data();
  // Setting the variable to any value, even an empty one, asks for the layer; instance creation
  // fails if the layer isn't installed.
  if (std::getenv("KESTRELGRIND_VK_VALIDATION")) {
    ici.enabledLayerCount = 1;
    ici.ppEnabledLayerNames = &layer;
  }
  if (!render_check(vkCreateInstance(&ici, nullptr, &d->instance), "create instance")) return false;
  // The calls below go through pointers that need the live instance, so this has to come directly
  // after its creation.
  bind_instance(d->instance);
  // Surface.
  if (!SDL_Vulkan_CreateSurface(window, d->instance, &d->surface)) return false;
  // Device and queue family.
  const char* preferred = std::getenv("KESTRELGRIND_VK_DEVICE");
  uint32_t n = 0;
  vkEnumeratePhysicalDevices(d->instance, &n, nullptr);
  std::vector<VkPhysicalDevice> pds(n);
  if (n) vkEnumeratePhysicalDevices(d->instance, &n, pds.data());
  std::vector<RenderDeviceCandidate> cands(n);
  std::vector<std::vector<VkQueueFamilyProperties>> families(n);
  for (uint32_t i = 0; i < n; ++i) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(pds[i], &props);
    cands[i].name = props.deviceName;
    cands[i].device_type = props.deviceType;
    uint32_t fc = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(pds[i], &fc, nullptr);
    families[i].resize(fc);
    vkGetPhysicalDeviceQueueFamilyProperties(pds[i], &fc, families[i].data());
    for (uint32_t f = 0; f < fc; ++f) {
      VkBool32 present = VK_FALSE;
      // Presenting is judged against the real surface, which is why the surface is made before a
      // device is chosen.
      vkGetPhysicalDeviceSurfaceSupportKHR(pds[i], f, d->surface, &present);
      cands[i].family_graphics.push_back((families[i][f].queueFlags & VK_QUEUE_GRAPHICS_BIT) ? 1 : 0);
      cands[i].family_present.push_back(present ? 1 : 0);
    }
  }
  int di = -1, fi = -1;
  if (!render_choose_device(cands, preferred, &di, &fi)) {
    return fail_plain("no Vulkan device that can draw to the window");
  }
  // `cands`, `pds` and `families` share one index, so `di` fits all three.
  d->physical_device = pds[di];
  d->queue_family = static_cast<uint32_t>(fi);
  // GPU description.
  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(d->physical_device, &props);
  std::string desc = props.deviceName;
  // The driver properties structure is core only from Vulkan 1.2. Older devices get just the
  // driver number in the text, and the driver-dependent switches below aren't touched.
  if (props.apiVersion < VK_MAKE_API_VERSION(0, 1, 2, 0)) {
    desc += ", driver " + std::to_string(props.driverVersion);
  } else {
    VkPhysicalDeviceDriverProperties drv{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    VkPhysicalDeviceProperties2 p2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    p2.pNext = &drv;
    vkGetPhysicalDeviceProperties2(d->physical_device, &p2);
    // lavapipe bins a top-of-pipe timestamp into the pass it is written in
    // and takes it as each tile finishes; at the bottom of the pipe it
    // flushes first and rasterises a pass of its own for the query.
    d->timestamps_in_pass = drv.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
    // Its query read waits for the device to be idle, a round trip through
    // the queue thread at the start of every frame.
    d->copy_timestamps = drv.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
    // Its plane equations give a colour with zero slopes back bit for bit,
    // so one-colour sprites may take it flat; other devices' interpolation
    // need not.
    d->flat_sprites = drv.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
    // It loads storage rows at a per-vertex index lane by lane, a component
    // at a time: 64-bit components halve those loads.
    d->wide_rows = drv.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
    // Its acquire waits on the window system taking the last picture while
    // the queue sits idle: the passes before the blit can run meanwhile.
    d->submit_before_acquire = drv.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
    desc += ", ";
    desc += drv.driverName;
    desc += " ";
    desc += drv.driverInfo;
  }
  char ver[64];
  // Unpacks the version: major from bit 22, minor from bit 12, patch in the low 12 bits. 4198400
  // is 4194304 + 4096 and prints as 1.1.0.
  std::snprintf(ver, sizeof ver, ", Vulkan %u.%u.%u", (props.apiVersion >> 22) & 0x7F, (props.apiVersion >> 12) & 0x3FF,
                props.apiVersion & 0xFFF);
  desc += ver;
  r->gpu_description = desc;
  SDL_Log("render: Vulkan device %s", desc.c_str());
  // Limits.
  d->ubo_alignment = props.limits.minUniformBufferOffsetAlignment;
  // Keeps the alignment usable as a divisor.
  if (d->ubo_alignment == 0) d->ubo_alignment = 1;
  d->timestamp_period = props.limits.timestampPeriod;
  // Read from the chosen family; zero means no timestamps, so the mask is 0 and no query pool is
  // made further down.
  uint32_t bits = families[di][fi].timestampValidBits;
  d->timestamp_mask = render_timestamp_mask(bits);
  // Features.
  VkPhysicalDeviceFeatures feats;
  vkGetPhysicalDeviceFeatures(d->physical_device, &feats);
  // Checked before the device is made, since a feature that isn't supported can't be enabled.
  if (!feats.textureCompressionBC) return fail_plain("the Vulkan device can't sample BC-compressed textures");
  VkPhysicalDeviceFeatures enable{};
  enable.textureCompressionBC = VK_TRUE;
  // The driver check alone isn't enough: the 64-bit loads also need shaderInt64, which is enabled
  // only when they will be used.
  d->wide_rows = d->wide_rows && feats.shaderInt64;
  enable.shaderInt64 = d->wide_rows ? VK_TRUE : VK_FALSE;
  // Optional, unlike BC: without it max_anisotropy keeps its initial value.
  if (feats.samplerAnisotropy) {
    enable.samplerAnisotropy = VK_TRUE;
    d->max_anisotropy = props.limits.maxSamplerAnisotropy;
  }
  // Logical device.
  float prio = 1.0f;
  VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  qi.queueFamilyIndex = d->queue_family;
  qi.queueCount = 1;
  qi.pQueuePriorities = &prio;
  // Runs of items become one multi-draw where the device offers it with the
  // draw index in shaders; without them items reading rows are bound one by one.
  uint32_t ext_n = 0;
  vkEnumerateDeviceExtensionProperties(d->physical_device, nullptr, &ext_n, nullptr);
  std::vector<VkExtensionProperties> dev_exts(ext_n);
  if (ext_n) vkEnumerateDeviceExtensionProperties(d->physical_device, nullptr, &ext_n, dev_exts.data());
  bool has_multi = false;
  for (const auto& e : dev_exts) has_multi |= std::strcmp(e.extensionName, VK_EXT_MULTI_DRAW_EXTENSION_NAME) == 0;
  VkPhysicalDeviceMultiDrawFeaturesEXT multi{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTI_DRAW_FEATURES_EXT};
  VkPhysicalDeviceShaderDrawParametersFeatures params{
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_DRAW_PARAMETERS_FEATURES};
  // The function pointers are tested because binding may have left them null. The query chain runs
  // from f2 to params to multi, and both features must be there before multi_draw is set.
  if (has_multi && vkGetPhysicalDeviceFeatures2 && vkCmdDrawMultiIndexedEXT) {
    params.pNext = &multi;
    VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    f2.pNext = &params;
    vkGetPhysicalDeviceFeatures2(d->physical_device, &f2);
    d->multi_draw = multi.multiDraw && params.shaderDrawParameters;
  }
  const char* dev_ext[2] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME, VK_EXT_MULTI_DRAW_EXTENSION_NAME};
  VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  if (d->multi_draw) {
    // The query filled these structures with everything the device supports. Starting afresh asks
    // for the one needed feature of each, and the chain is then linked again for vkCreateDevice.
    multi = VkPhysicalDeviceMultiDrawFeaturesEXT{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MULTI_DRAW_FEATURES_EXT};
    multi.multiDraw = VK_TRUE;
    params =
        VkPhysicalDeviceShaderDrawParametersFeatures{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_DRAW_PARAMETERS_FEATURES};
    params.shaderDrawParameters = VK_TRUE;
    params.pNext = &multi;
    dci.pNext = &params;
  }
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qi;
  // The swapchain extension comes first in the array, so a count of 1 leaves out multi-draw.
  dci.enabledExtensionCount = d->multi_draw ? 2 : 1;
  dci.ppEnabledExtensionNames = dev_ext;
  dci.pEnabledFeatures = &enable;
  if (!render_check(vkCreateDevice(d->physical_device, &dci, nullptr, &d->device), "create device")) return false;
  vkGetDeviceQueue(d->device, d->queue_family, 0, &d->queue);
  VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Lets each command buffer be reset and recorded again on its own.
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pci.queueFamilyIndex = d->queue_family;
  if (!render_check(vkCreateCommandPool(d->device, &pci, nullptr, &d->command_pool), "command pool")) return false;
  if (bits > 0) {
    VkQueryPoolCreateInfo qpi{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    qpi.queryType = VK_QUERY_TYPE_TIMESTAMP;
    qpi.queryCount = 6;
    // A failure leaves the renderer without GPU timings.
    render_check(vkCreateQueryPool(d->device, &qpi, nullptr, &d->timestamps), "query pool");
  }
  VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cai.commandPool = d->command_pool;
  cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  cai.commandBufferCount = 1;
  if (!render_check(vkAllocateCommandBuffers(d->device, &cai, &d->frame_cmd), "command buffer")) return false;
  if (!render_check(vkAllocateCommandBuffers(d->device, &cai, &d->blit_cmd), "command buffer")) return false;
  VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  // Created signalled, so a wait before the first submit returns at once instead of hanging.
  fci.flags = VK_FENCE_CREATE_SIGNALED_BIT;
  if (!render_check(vkCreateFence(d->device, &fci, nullptr, &d->frame_fence), "fence")) return false;
  VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  if (!render_check(vkCreateSemaphore(d->device, &sci, nullptr, &d->image_acquired), "semaphore")) return false;
  if (!render_create_layouts(d)) return false;
  const uint8_t white[4] = {255, 255, 255, 255};
  // The white texel has to become texture 0, so this must stay the first texture upload; any other
  // id counts as a failure.
  if (render_upload_mipmapped_rgba(d, 1, 1, white) != 0) return false;
  if (!render_create_screen_resources(d)) return false;
  if (!render_create_update_stream(d)) return false;
  return rebuild_swapchain(d, r);
}

}  // namespace

// `device` is set before the steps run, so a failed start leaves a partly built device behind:
// call stop after a failure too. `error` may be null. The device keeps a pointer to this object,
// which must therefore stay where it is.
bool Renderer::start(SDL_Window* window, std::string* error) {
  RenderDevice* d = new RenderDevice();
  d->video = video;
  d->owner = this;
  d->window = window;
  device = d;
  // Clears old text, so that a message from earlier SDL calls isn't reported as the cause.
  SDL_ClearError();
  if (start_steps(this, d, window)) return true;
  // Copied at once, as showing the error box may change SDL's error text.
  std::string text = SDL_GetError();
  if (error) *error = text;
  render_show_no_driver(text.c_str(), window);
  return false;
}

// Copes with a start that stopped at any step by testing handles before destroying them. A second
// call returns at the top, because `device` is nulled at the end.
void Renderer::stop() {
  RenderDevice* d = device;
  if (!d) return;
  run_perf_final_report();
  if (d->device) {
    // Pending uploads go out first, then the wait lets the GPU finish, since nothing it still uses
    // may be destroyed.
    render_flush_uploads(d);
    vkDeviceWaitIdle(d->device);
    for (auto& m : d->meshes) render_free_mesh_storage(d, &m);
    for (auto& t : d->textures) render_destroy_image(d, &t);
    render_destroy_retired(d);
    render_destroy_buffer(d, &d->mesh_pool.buffer);
    render_destroy_buffer(d, &d->index_pool.buffer);
    render_destroy_sprite_layer(d);
    render_destroy_update_stream(d);
    render_destroy_buffer(d, &d->staging_ring);
    render_destroy_targets(d);
    render_destroy_pipeline_objects(d);
    if (d->swapchain) vkDestroySwapchainKHR(d->device, d->swapchain, nullptr);
    if (d->image_acquired) vkDestroySemaphore(d->device, d->image_acquired, nullptr);
    for (VkSemaphore s : d->render_done) vkDestroySemaphore(d->device, s, nullptr);
    if (d->timestamps) vkDestroyQueryPool(d->device, d->timestamps, nullptr);
    if (d->frame_fence) vkDestroyFence(d->device, d->frame_fence, nullptr);
    // Destroying the pool also frees frame_cmd and blit_cmd, so they have no calls of their own.
    if (d->command_pool) vkDestroyCommandPool(d->device, d->command_pool, nullptr);
    vkDestroyDevice(d->device, nullptr);
  }
  // Outside the block above, because the surface and instance exist before the device and may be
  // all that a failed start made. The surface belongs to the instance and has to go first.
  if (d->surface) vkDestroySurfaceKHR(d->instance, d->surface, nullptr);
  if (d->instance) vkDestroyInstance(d->instance, nullptr);
  delete d->sprite_layer;
  delete d;
  device = nullptr;
}
