// Our BC1, BC3 and BC7 blocks sampled as textures by Mesa's software Vulkan
// device: a compute shader fetches every texel of the compressed image.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "src/cook/bc1.h"
#include "src/cook/bc7.h"
#include "tests/cook/bc_test_util.h"

namespace {

// A failed ASSERT returns from the enclosing function, so this works only in functions returning
// void.
#define VK_OK(x) ASSERT_EQ((x), VK_SUCCESS) << #x

// Owns the instance and device and destroys them in reverse order of creation, the device first.
// Handles stay null until created, so an open_gpu that stops halfway is still cleaned up. Pass it
// by reference, since a copy would destroy the same handles again.
struct Gpu {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice phys = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t family = 0;
  ~Gpu() {
    if (device) vkDestroyDevice(device, nullptr);
    if (instance) vkDestroyInstance(instance, nullptr);
  }
  // `bits` has one bit per memory type the resource accepts, and `want` lists properties that must
  // all be present. With bits 0b110 and want 0, type 1 is chosen.
  uint32_t memory_type(uint32_t bits, VkMemoryPropertyFlags want) const {
    VkPhysicalDeviceMemoryProperties mp;
    vkGetPhysicalDeviceMemoryProperties(phys, &mp);
    for (uint32_t i = 0; i < mp.memoryTypeCount; ++i)
      if ((bits & (1u << i)) && (mp.memoryTypes[i].propertyFlags & want) == want) return i;
    return 0;
  }
};

// A failed assertion in here returns only to the caller, which would carry on. `ok` therefore
// starts false and turns true on the last line, and the test asserts it.
void open_gpu(Gpu& g, bool& ok) {
  ok = false;
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo ici{};
  ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  ici.pApplicationInfo = &app;
  VK_OK(vkCreateInstance(&ici, nullptr, &g.instance));
  uint32_t n = 0;
  vkEnumeratePhysicalDevices(g.instance, &n, nullptr);
  ASSERT_GT(n, 0u);
  std::vector<VkPhysicalDevice> devs(n);
  vkEnumeratePhysicalDevices(g.instance, &n, devs.data());
  // The first device is the fallback. A device reporting itself as a CPU, as a software
  // implementation does, replaces it.
  g.phys = devs[0];
  for (VkPhysicalDevice d : devs) {
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(d, &p);
    if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) g.phys = d;
  }
  uint32_t qn = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(g.phys, &qn, nullptr);
  std::vector<VkQueueFamilyProperties> qf(qn);
  vkGetPhysicalDeviceQueueFamilyProperties(g.phys, &qn, qf.data());
  for (uint32_t i = 0; i < qn; ++i)
    if (qf[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
      g.family = i;
      break;
    }
  // Vulkan reads this through a pointer during vkCreateDevice, so it has to stay alive until that
  // call.
  const float prio = 1.0f;
  VkDeviceQueueCreateInfo qci{};
  qci.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  qci.queueFamilyIndex = g.family;
  qci.queueCount = 1;
  qci.pQueuePriorities = &prio;
  VkPhysicalDeviceFeatures features{};
  // BC formats rely on this feature, which must be requested when the device is made. A device
  // without it makes vkCreateDevice fail, and the test then stops there.
  features.textureCompressionBC = VK_TRUE;
  VkDeviceCreateInfo dci{};
  dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  dci.pEnabledFeatures = &features;
  VK_OK(vkCreateDevice(g.phys, &dci, nullptr, &g.device));
  vkGetDeviceQueue(g.device, g.family, 0, &g.queue);
  ok = true;
}

// Holds plain handles with no destructor; sample destroys both of its buffers at its end.
struct Buffer {
  VkBuffer buf = VK_NULL_HANDLE;
  VkDeviceMemory mem = VK_NULL_HANDLE;
};

void make_buffer(const Gpu& g, VkDeviceSize size, VkBufferUsageFlags usage, Buffer& b) {
  VkBufferCreateInfo bci{};
  bci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  bci.size = size;
  bci.usage = usage;
  vkCreateBuffer(g.device, &bci, nullptr, &b.buf);
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(g.device, b.buf, &req);
  VkMemoryAllocateInfo mai{};
  mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  // The driver's required size can exceed the requested one because of alignment, so the
  // allocation uses `req.size`.
  mai.allocationSize = req.size;
  // Host-visible memory can be mapped, and coherent memory needs no explicit flush after writing
  // or invalidate before reading, which is why sample makes neither call.
  mai.memoryTypeIndex =
      g.memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  vkAllocateMemory(g.device, &mai, nullptr, &b.mem);
  vkBindBufferMemory(g.device, b.buf, b.mem, 0);
}

// Samples `blocks` as a w x h texture of `format`; RGBA bytes out.
void sample(const Gpu& g, VkFormat format, int w, int h, const std::vector<uint8_t>& blocks,
            std::vector<uint8_t>& rgba) {
  // The compiled compute shader comes from a file named by the environment. A missing variable or
  // an empty file fails the test here, before any Vulkan object is made.
  const char* spv_path = std::getenv("DUSK_BC_SHADER");
  ASSERT_NE(spv_path, nullptr);
  std::ifstream in(spv_path, std::ios::binary);
  const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(code.empty());
  VkDevice dev = g.device;

  Buffer staging, out;
  make_buffer(g, blocks.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, staging);
  // The shader's result is four 32-bit floats per texel, 16 bytes: a 32 x 20 picture needs 10240.
  make_buffer(g, static_cast<VkDeviceSize>(w) * h * 16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, out);
  void* p = nullptr;
  vkMapMemory(dev, staging.mem, 0, blocks.size(), 0, &p);
  std::memcpy(p, blocks.data(), blocks.size());
  vkUnmapMemory(dev, staging.mem);

  VkImageCreateInfo ic{};

  ic.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ic.imageType = VK_IMAGE_TYPE_2D;
  ic.format = format;
  // The extent counts texels, not blocks, even for a compressed format.
  ic.extent = {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1};
  ic.mipLevels = 1;
  ic.arrayLayers = 1;
  ic.samples = VK_SAMPLE_COUNT_1_BIT;
  // Optimal tiling has a layout private to the driver, so the blocks cannot be written through a
  // mapping and go through the staging buffer instead.
  ic.tiling = VK_IMAGE_TILING_OPTIMAL;
  ic.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  VkImage image;
  VK_OK(vkCreateImage(dev, &ic, nullptr, &image));
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(dev, image, &req);
  VkMemoryAllocateInfo mai{};
  mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  mai.allocationSize = req.size;
  // The host never maps the image, so any memory type the image accepts will do.
  mai.memoryTypeIndex = g.memory_type(req.memoryTypeBits, 0);
  VkDeviceMemory image_mem;
  VK_OK(vkAllocateMemory(dev, &mai, nullptr, &image_mem));
  // Memory must be bound before a view of the image can be created.
  vkBindImageMemory(dev, image, image_mem, 0);
  VkImageViewCreateInfo vci{};
  vci.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vci.image = image;
  vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vci.format = format;
  vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageView view;
  VK_OK(vkCreateImageView(dev, &vci, nullptr, &view));
  VkSamplerCreateInfo sci{};
  sci.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  // Nearest filtering returns single decoded texels. Linear filtering could blend neighbours and
  // hide or create differences.
  sci.magFilter = sci.minFilter = VK_FILTER_NEAREST;
  VkSampler sampler;
  VK_OK(vkCreateSampler(dev, &sci, nullptr, &sampler));

  // Binding 0 is the texture and binding 1 the output buffer. These numbers must agree with the
  // shader's declarations and with the descriptor writes below.
  VkDescriptorSetLayoutBinding binds[2] = {
      {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}};
  VkDescriptorSetLayoutCreateInfo dl{};
  dl.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  dl.bindingCount = 2;
  dl.pBindings = binds;
  VkDescriptorSetLayout dsl;
  VK_OK(vkCreateDescriptorSetLayout(dev, &dl, nullptr, &dsl));
  // Eight bytes hold the two 32-bit integers, width and height, pushed just before the dispatch.
  VkPushConstantRange pcr{VK_SHADER_STAGE_COMPUTE_BIT, 0, 8};
  VkPipelineLayoutCreateInfo plc{};
  plc.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  plc.setLayoutCount = 1;
  plc.pSetLayouts = &dsl;
  plc.pushConstantRangeCount = 1;
  plc.pPushConstantRanges = &pcr;
  VkPipelineLayout layout;
  VK_OK(vkCreatePipelineLayout(dev, &plc, nullptr, &layout));
  VkShaderModuleCreateInfo smc{};
  smc.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // The size is in bytes although the code pointer is to 32-bit words, and it must be a multiple
  // of four.
  smc.codeSize = code.size();
  smc.pCode = reinterpret_cast<const uint32_t*>(code.data());
  VkShaderModule module;
  VK_OK(vkCreateShaderModule(dev, &smc, nullptr, &module));
  VkComputePipelineCreateInfo cpc{};
  cpc.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  cpc.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
               nullptr,
               0,
               VK_SHADER_STAGE_COMPUTE_BIT,
               module,
               "main",
               nullptr};
  cpc.layout = layout;
  VkPipeline pipeline;
  VK_OK(vkCreateComputePipelines(dev, VK_NULL_HANDLE, 1, &cpc, nullptr, &pipeline));

  // The pool has room for exactly the one set allocated below; a second set would need larger
  // counts.
  VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1},
                                   {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}};
  VkDescriptorPoolCreateInfo dpc{};
  dpc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  dpc.maxSets = 1;
  dpc.poolSizeCount = 2;
  dpc.pPoolSizes = sizes;
  VkDescriptorPool pool;
  VK_OK(vkCreateDescriptorPool(dev, &dpc, nullptr, &pool));
  VkDescriptorSetAllocateInfo dsa{};
  dsa.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  dsa.descriptorPool = pool;
  dsa.descriptorSetCount = 1;
  dsa.pSetLayouts = &dsl;
  VkDescriptorSet set;
  VK_OK(vkAllocateDescriptorSets(dev, &dsa, &set));
  // This names the layout the image will have when the shader runs, not its present one. The
  // second barrier below moves it there.
  VkDescriptorImageInfo dii{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkDescriptorBufferInfo dbi{out.buf, 0, VK_WHOLE_SIZE};
  VkWriteDescriptorSet writes[2] = {};
  writes[0] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,    nullptr, set,     0,      0, 1,
               VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &dii,    nullptr, nullptr};
  writes[1] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, set,  1,      0, 1,
               VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,      nullptr, &dbi, nullptr};
  // The set has to be filled before it is bound in the command buffer, since updating it
  // afterwards would invalidate the recording.
  vkUpdateDescriptorSets(dev, 2, writes, 0, nullptr);

  VkCommandPoolCreateInfo cpi{};

  cpi.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // Command buffers can be submitted only to queues of the family their pool was made for, so this
  // matches the family of `g.queue`.
  cpi.queueFamilyIndex = g.family;
  VkCommandPool cmd_pool;
  VK_OK(vkCreateCommandPool(dev, &cpi, nullptr, &cmd_pool));
  VkCommandBufferAllocateInfo cba{};
  cba.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  cba.commandPool = cmd_pool;
  cba.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  cba.commandBufferCount = 1;
  VkCommandBuffer cmd;
  VK_OK(vkAllocateCommandBuffers(dev, &cba, &cmd));
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  vkBeginCommandBuffer(cmd, &begin);
  // One barrier structure serves both layout changes; only the layouts and access masks are
  // altered in between.
  VkImageMemoryBarrier bar{};
  bar.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  bar.srcQueueFamilyIndex = bar.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  bar.image = image;
  bar.subresourceRange = vci.subresourceRange;
  // The image was created in the undefined layout and its old contents may be discarded, because
  // the copy overwrites every texel. Nothing earlier has written it, so the source access mask
  // stays zero.
  bar.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  bar.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  bar.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                       nullptr, 1, &bar);
  // Row length and image height stay zero, which means tightly packed data, just as the test lays
  // out its blocks row by row.
  VkBufferImageCopy copy{};
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = ic.extent;
  vkCmdCopyBufferToImage(cmd, staging.buf, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  // The shader must wait for the copy to finish and see its writes, and the image must leave the
  // transfer layout before it can be sampled.
  bar.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  bar.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  bar.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  bar.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0,
                       nullptr, 1, &bar);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
  const int32_t size[2] = {w, h};
  vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, 8, size);
  // Starts one workgroup per 4 x 4 block, rounding up: 32 x 20 texels give 8 x 5 groups.
  vkCmdDispatch(cmd, static_cast<uint32_t>((w + 3) / 4), static_cast<uint32_t>((h + 3) / 4), 1);
  // Makes the shader's writes visible to the host. Waiting for the queue alone shows that the work
  // has finished, not that its writes can be read through a mapping.
  VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT};
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr, 0,
                       nullptr);
  vkEndCommandBuffer(cmd);
  VkSubmitInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &cmd;
  VK_OK(vkQueueSubmit(g.queue, 1, &si, VK_NULL_HANDLE));
  // No fence is used; an idle queue means the results can be read and every object below
  // destroyed.
  VK_OK(vkQueueWaitIdle(g.queue));

  vkMapMemory(dev, out.mem, 0, VK_WHOLE_SIZE, 0, &p);
  const float* f = static_cast<const float*>(p);
  rgba.resize(static_cast<size_t>(w) * h * 4);
  // Rounding matters, as a byte divided by 255 and multiplied back may land just below the
  // integer. Truncation would then turn 128 into 127 and break the exact BC7 comparison.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(std::lround(f[i] * 255.0f));
  vkUnmapMemory(dev, out.mem);

  // Destroying the two pools also frees the command buffer and descriptor set taken from them, so
  // neither is released by itself.
  vkDestroyCommandPool(dev, cmd_pool, nullptr);
  vkDestroyDescriptorPool(dev, pool, nullptr);
  vkDestroyPipeline(dev, pipeline, nullptr);
  vkDestroyShaderModule(dev, module, nullptr);
  vkDestroyPipelineLayout(dev, layout, nullptr);
  vkDestroyDescriptorSetLayout(dev, dsl, nullptr);
  vkDestroySampler(dev, sampler, nullptr);
  // The view goes before its image, and the image before the memory bound to it.
  vkDestroyImageView(dev, view, nullptr);
  vkDestroyImage(dev, image, nullptr);
  vkFreeMemory(dev, image_mem, nullptr);
  for (Buffer* b : {&staging, &out}) {
    vkDestroyBuffer(dev, b->buf, nullptr);
    vkFreeMemory(dev, b->mem, nullptr);
  }
}

}  // namespace

// Encodes five pictures in three formats, decodes every block with our own decoders, and compares
// that with what the Vulkan device samples from the same bytes. One device serves all fifteen
// rounds, while sample builds and destroys everything else each time.
TEST(BcVulkan, MesaSamplesOurBlocks) {
  bc_init_bc1(0);
  bc_init_bc7();
  Gpu g;
  bool ok = false;
  open_gpu(g, ok);
  ASSERT_TRUE(ok);
  Bc7Params params;
  for (const char* kind : {"gradient", "noise", "edges", "alpha_ramp", "smooth"}) {
    const TestPicture pic = make_test_picture(kind, 32, 20, 4);
    // These follow from the 32 x 20 picture: 32 / 4 = 8 and 20 / 4 = 5. Change them together with
    // the size above and the row width of 32 in the copy below.
    const int bw = 8, bh = 5;
    for (int fmt = 0; fmt < 3; ++fmt) {
      // A BC1 block takes 8 bytes, a BC3 or BC7 block 16. `fmt` counts in that order throughout
      // this loop.
      const size_t bs = fmt == 0 ? 8 : 16;
      std::vector<uint8_t> blocks(bw * bh * bs), ours(pic.rgba.size()), theirs;
      for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
          uint8_t src[64], dec[64];
          picture_block(pic, bx, by, src);
          uint8_t* b = blocks.data() + (by * bw + bx) * bs;
          if (fmt == 0) {
            bc_encode_bc1(10, b, src, false, false, nullptr);
            bc1_decode_block(b, dec, true, 0);
          } else if (fmt == 1) {
            bc_encode_bc3(10, b, src);
            bc3_decode_block(b, dec, 0);
          } else {
            bc_encode_bc7(b, src, params);
            test_bc7_decode(b, dec);
          }
          // Both sides are whole multiples of 4, so full 16-byte rows are copied without clipping.
          // Block (1, 1) starts at byte ((4 * 32) + 4) * 4 = 528.
          for (int j = 0; j < 4; ++j) std::memcpy(&ours[((by * 4 + j) * 32 + bx * 4) * 4], dec + 16 * j, 16);
        }
      const VkFormat vf = fmt == 0   ? VK_FORMAT_BC1_RGBA_UNORM_BLOCK
                          : fmt == 1 ? VK_FORMAT_BC3_UNORM_BLOCK
                                     : VK_FORMAT_BC7_UNORM_BLOCK;
      sample(g, vf, 32, 20, blocks, theirs);
      // An assertion failing inside sample returns only from sample. `theirs` is then still empty
      // if the readback was not reached, and this check stops the test instead of reading past its
      // end.
      ASSERT_EQ(theirs.size(), ours.size());
      // BC7 is exact; BC1 and BC3 interpolation may round one step apart.
      const int tol = fmt == 2 ? 0 : 1;
      int worst = 0;
      // The bytes are promoted to int before subtracting, so 3 - 5 gives -2 and not a wrapped
      // value. Alpha is compared along with colour.
      for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
      // EXPECT lets the remaining formats and pictures run after a mismatch, and the message names
      // the pair that failed.
      EXPECT_LE(worst, tol) << kind << " format " << fmt;
    }
  }
}
