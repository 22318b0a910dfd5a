// Shader modules, descriptor layouts and pool, the shared uniform buffers,
// the program table with its lazily built pipelines, and the sprite pipeline.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "src/app/perf.h"
#include "src/render/render_internal.h"
#include "src/ui/ui.h"

namespace {

// Vertex input of a program.
enum VertexLayout : uint8_t {
  kLayoutMesh = 0,           // 36-byte mesh vertices, triangle list
  kLayoutMeshInstanced = 1,  // mesh vertices plus a float per instance
  kLayoutScreenQuad = 2,     // 48-byte screen-pass vertices, triangle strip
  kLayoutScreen = 3,         // 28-byte screen vertices with colour, triangle strip
  kLayoutNone = 4,           // the vertex shader makes its own vertices
};

// Two rows may name the same shader files and still give different pipelines, because spec0 and
// spec1 reach both stages as specialization constants 0 and 1.
struct ProgramDesc {
  const char* vert;
  const char* frag;  // null: depth or stencil only
  VertexLayout layout;
  uint8_t spec0, spec1;
};

// The vertex shader that reads the block of `vert` by instance index, where
// there is one; the program then draws its items with one binding per run.
const char* rows_vertex_shader(int program) {
  // Both cases use ff_mesh.vert in the table, so one rows shader serves them. A program added here
  // needs a rows shader whose outputs fit the fragment shader of its table row.
  switch (static_cast<DrawProgram>(program)) {
    case DrawProgram::mesh:
    case DrawProgram::depth_only:
      return "ff_mesh_rows.vert";
    default:
      // Null makes render_program_reads_rows answer false and sends render_get_pipeline back to
      // the table's own vertex shader.
      return nullptr;
  }
}

// One row per DrawProgram, in its order.
const ProgramDesc kPrograms[kDrawProgramCount] = {
    {"ff_mesh.vert", "ff_mesh.frag", kLayoutMesh, 0, 0},
    {"fog.vert", "ff_mesh.frag", kLayoutMesh, 0, 0},
    {"point.vert", "point.frag", kLayoutMesh, 0, 0},
    {"point.vert", "point.frag", kLayoutMesh, 0, 1},
    {"point.vert", "point.frag", kLayoutMesh, 1, 0},
    {"point.vert", "point.frag", kLayoutMesh, 1, 1},
    {"bump.vert", "bump.frag", kLayoutMesh, 0, 0},
    {"reflect.vert", "reflect.frag", kLayoutMesh, 0, 0},
    {"seabump.vert", "seabump.frag", kLayoutMesh, 0, 0},
    {"multi_matrix_pl.vert", "multi_matrix_pl.frag", kLayoutMeshInstanced, 0, 0},
    {"multi_shadow.vert", nullptr, kLayoutMeshInstanced, 0, 0},
    {"ff_mesh.vert", nullptr, kLayoutMesh, 0, 0},
    {"screen_ff.vert", "screen_ff.frag", kLayoutScreen, 1, 0},
    {"particle.vert", "premultiplied.frag", kLayoutNone, 0, 0},
    {"multi_optical.vert", "blend.frag", kLayoutMeshInstanced, 0, 0},
    {"rainbow.vert", "rainbow.frag", kLayoutMesh, 0, 0},
    {"effopt.vert", "effopt.frag", kLayoutMesh, 0, 0},
    {"cockpit_uv.vert", "ff_mesh.frag", kLayoutMesh, 0, 0},
    {"screen_quad.vert", "blur.frag", kLayoutScreenQuad, 0, 0},
    {"screen_quad.vert", "dof.frag", kLayoutScreenQuad, 1, 0},
    {"screen_quad.vert", "dofblur.frag", kLayoutScreenQuad, 1, 1},
    {"screen_ff.vert", "screen_ff.frag", kLayoutScreen, 0, 0},
    {"screen_ff.vert", "gamma.frag", kLayoutScreen, 0, 0},
    {"screen_ff.vert", "post.frag", kLayoutScreen, 0, 0},
};

// Appends to b and a without clearing them, so the caller passes empty vectors. The strides and
// offsets here must match the structs that fill the buffers, as a mismatch compiles and only shows
// as garbled vertices.
void vertex_layout(VertexLayout layout, std::vector<VkVertexInputBindingDescription>* b,
                   std::vector<VkVertexInputAttributeDescription>* a, VkPrimitiveTopology* topo) {
  *topo = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  switch (layout) {
    case kLayoutMesh:
    case kLayoutMeshInstanced:
      b->push_back({0, kMeshVertexBytes, VK_VERTEX_INPUT_RATE_VERTEX});
      // The attributes pack without gaps: 12 bytes at 0, 12 at 12, 4 at 24 and 8 at 28, which ends
      // at byte 36.
      a->push_back({0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0});
      a->push_back({1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12});
      a->push_back({2, 0, VK_FORMAT_R8G8B8A8_UNORM, 24});
      a->push_back({3, 0, VK_FORMAT_R32G32_SFLOAT, 28});
      if (layout == kLayoutMeshInstanced) {
        // The extra float comes from a second buffer at binding 1 and advances once per instance,
        // so a draw with this layout needs both bindings bound.
        b->push_back({1, 4, VK_VERTEX_INPUT_RATE_INSTANCE});
        a->push_back({4, 1, VK_FORMAT_R32_SFLOAT, 0});
      }
      break;
    case kLayoutScreenQuad:
      b->push_back({0, 48, VK_VERTEX_INPUT_RATE_VERTEX});
      a->push_back({0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0});
      // Locations 1 to 4 follow the 16-byte position. The last one, i = 3, starts at 16 + 24 = 40
      // and ends at 48, the stride.
      for (uint32_t i = 0; i < 4; ++i) a->push_back({1 + i, 0, VK_FORMAT_R32G32_SFLOAT, 16 + 8 * i});
      *topo = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
      break;
    case kLayoutScreen:
      b->push_back({0, 28, VK_VERTEX_INPUT_RATE_VERTEX});
      a->push_back({0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0});
      // Location 1 is left out so that colour and texture coordinates keep locations 2 and 3, as
      // in the mesh layout. The sizes add up to 16 + 4 + 8 = 28.
      a->push_back({2, 0, VK_FORMAT_R8G8B8A8_UNORM, 16});
      a->push_back({3, 0, VK_FORMAT_R32G32_SFLOAT, 20});
      *topo = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
      break;
    // kLayoutNone leaves both lists empty and keeps the triangle list set at the top.
    default:
      break;
  }
}

// Viewport and scissor are set while recording, so one pipeline serves targets of different sizes,
// and each command buffer must set both before it draws.
VkPipelineDynamicStateCreateInfo dynamic_viewport_scissor() {
  // Static because the returned struct keeps a pointer to this array after the function has ended.
  static const VkDynamicState states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  ds.dynamicStateCount = 2;
  ds.pDynamicStates = states;
  return ds;
}

}  // namespace

// Tells whether a key with rows set would get a rows shader for this program. It shares the lookup
// with render_get_pipeline, so the two can't disagree.
bool render_program_reads_rows(DrawProgram program) { return rows_vertex_shader(static_cast<int>(program)) != nullptr; }

// Loads a SPIR-V file once and hands out the cached module afterwards. The name includes the
// stage, so "fog.vert" is read from fog.vert.spv. The device owns the module and callers must not
// destroy it; null means that loading failed.
VkShaderModule get_shader_module(RenderDevice* d, const std::string& name) {
  auto it = d->shader_modules.find(name);
  if (it != d->shader_modules.end()) return it->second;
  std::string path;
  ui_base_path(&path, "shaders");
  path += "/" + name + ".spv";
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes;
  // A file that can't be opened leaves bytes empty, which the next test treats like an empty file.
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  VkShaderModule mod = VK_NULL_HANDLE;
  // SPIR-V is a stream of 32-bit words, so a length such as 1022 bytes can't be a whole module.
  if (bytes.empty() || bytes.size() % 4 != 0) {
    SDL_SetError("can't read the shader %s", path.c_str());
  } else {
    // Vulkan takes the code as uint32_t, so the bytes move into storage with that alignment.
    // codeSize stays in bytes, not words.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    ci.codeSize = bytes.size();
    ci.pCode = words.data();
    if (!render_check(vkCreateShaderModule(d->device, &ci, nullptr, &mod), "shader module")) mod = VK_NULL_HANDLE;
  }
  // A failure is stored as null too. Later calls for that name return null at once instead of
  // reading the file again, until render_destroy_pipeline_objects clears the cache.
  d->shader_modules[name] = mod;
  return mod;
}

// Creates the set layouts, then the pipeline layout and pool, then the mapped buffers. It
// allocates no sets: render_rebuild_descriptor_sets does that and needs all of these first. On
// failure the objects made so far stay in the device, where render_destroy_pipeline_objects
// releases them.
bool render_create_layouts(RenderDevice* d) {
  VkDescriptorSetLayoutBinding frame_b{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                       VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  // Binding 2 is draw_uniforms again, as rows the instance index picks.
  VkDescriptorSetLayoutBinding draw_b[3] = {
      {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
       nullptr},
      {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
      {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr}};
  VkDescriptorSetLayoutBinding tex_b[4];
  // One sampler binding for each of the four slots of a TextureSetKey, visible to fragment shaders
  // only.
  for (uint32_t i = 0; i < 4; ++i) {
    tex_b[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  }
  VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  // All three layouts are attempted before the result is tested, so one failure doesn't stop the
  // later calls.
  bool ok = true;
  ci.bindingCount = 1;
  ci.pBindings = &frame_b;
  ok &= render_check(vkCreateDescriptorSetLayout(d->device, &ci, nullptr, &d->frame_set_layout), "set layout");
  ci.bindingCount = 3;
  ci.pBindings = draw_b;
  ok &= render_check(vkCreateDescriptorSetLayout(d->device, &ci, nullptr, &d->draw_set_layout), "set layout");
  ci.bindingCount = 4;
  ci.pBindings = tex_b;
  ok &= render_check(vkCreateDescriptorSetLayout(d->device, &ci, nullptr, &d->texture_set_layout), "set layout");
  if (!ok) return false;
  // The position in this array is the set number in the shaders: 0 frame, 1 draw, 2 textures. Code
  // that binds the three sets together must list them in the same order.
  VkDescriptorSetLayout sets[3] = {d->frame_set_layout, d->draw_set_layout, d->texture_set_layout};
  // Sixteen bytes, the four uint32_t values that the draws push. The stage flags of
  // vkCmdPushConstants must name both stages, as this range does.
  VkPushConstantRange pcr{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16};
  VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  pli.setLayoutCount = 3;
  pli.pSetLayouts = sets;
  pli.pushConstantRangeCount = 1;
  pli.pPushConstantRanges = &pcr;
  if (!render_check(vkCreatePipelineLayout(d->device, &pli, nullptr, &d->pipeline_layout), "pipeline layout")) {
    return false;
  }
  // At four samplers per texture set, 32768 samplers are enough for 8192 sets. The limit of 8200
  // sets below leaves 8 more, of which the frame and draw sets take two.
  VkDescriptorPoolSize sizes[4] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 4},
                                   {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 4},
                                   {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4},
                                   {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 32768}};
  VkDescriptorPoolCreateInfo dpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  dpi.maxSets = 8200;
  dpi.poolSizeCount = 4;
  dpi.pPoolSizes = sizes;
  if (!render_check(vkCreateDescriptorPool(d->device, &dpi, nullptr, &d->descriptor_pool), "descriptor pool")) {
    return false;
  }
  // draw_uniforms is 0x800000 + 2048 bytes: a dynamic offset of 0x800000 plus the 2048-byte window
  // of its descriptor ends exactly at the end of the buffer. It also needs storage usage, because
  // binding 2 reads it as rows.
  if (!render_create_mapped_buffer(d, 64, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, &d->frame_uniforms) ||
      !render_create_mapped_buffer(d, 0x800800, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                   &d->draw_uniforms) ||
      !render_create_mapped_buffer(d, 0x100000, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, &d->draw_storage) ||
      !render_create_mapped_buffer(d, 16, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, &d->instance_vertices)) {
    return false;
  }
  // Nothing writes the instanced programs' value at binding 1: zeros, not
  // what the new memory held (a NaN there would spoil their pixels).
  std::memset(d->instance_vertices.mapped, 0, 16);
  return true;
}

// Starts the descriptor sets afresh: resets the pool, then allocates and writes the frame and draw
// sets. Texture sets are not remade here, only forgotten. The GPU must have finished with the old
// sets, and every handle copied out of the device earlier becomes invalid.
bool render_rebuild_descriptor_sets(RenderDevice* d) {
  // Without a pool, before render_create_layouts or after the teardown, there is nothing to
  // rebuild.
  if (!d->descriptor_pool) return false;
  vkResetDescriptorPool(d->device, d->descriptor_pool, 0);
  // The reset has freed the sets behind these handles, so a cached entry would hand a dead set to
  // a later draw.
  d->texture_sets.clear();
  // Cleared first, so that a failed allocation below leaves null here instead of a freed set.
  d->frame_set = d->draw_set = VK_NULL_HANDLE;
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = d->descriptor_pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &d->frame_set_layout;
  if (!render_check(vkAllocateDescriptorSets(d->device, &ai, &d->frame_set), "frame set")) return false;
  ai.pSetLayouts = &d->draw_set_layout;
  if (!render_check(vkAllocateDescriptorSets(d->device, &ai, &d->draw_set), "draw set")) return false;
  // The draw buffer appears twice: as a 2048-byte window that the dynamic offset moves, and whole
  // for the rows. The window needs a fixed range, since a whole-size range allows no dynamic
  // offset but zero.
  VkDescriptorBufferInfo infos[4] = {{d->frame_uniforms.buffer, 0, 64},
                                     {d->draw_uniforms.buffer, 0, 2048},
                                     {d->draw_storage.buffer, 0, VK_WHOLE_SIZE},
                                     {d->draw_uniforms.buffer, 0, VK_WHOLE_SIZE}};
  // Zeroed, so the writes that set no dstBinding, the first two, go to binding 0 of their sets.
  VkWriteDescriptorSet w[4] = {};
  for (int i = 0; i < 4; ++i) {
    w[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w[i].descriptorCount = 1;
    w[i].pBufferInfo = &infos[i];
  }
  w[0].dstSet = d->frame_set;
  w[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  w[1].dstSet = d->draw_set;
  w[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
  w[2].dstSet = d->draw_set;
  w[2].dstBinding = 1;
  w[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  w[3].dstSet = d->draw_set;
  w[3].dstBinding = 2;
  w[3].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  vkUpdateDescriptorSets(d->device, 4, w, 0, nullptr);
  return true;
}

// Finds the pipeline for a key, or builds it on first use, which can stall that frame. Returns
// null for an unknown program, a missing shader or a failed creation, so callers must test the
// result before binding. The layout and both render passes must exist first.
VkPipeline render_get_pipeline(RenderDevice* d, const PipelineKey& key) {
  // The rows shader follows the device's switches: each choice gets
  // pipelines of its own, so tests may flip them between frames.
  const bool wide = key.rows && d->wide_rows, runs = key.rows && d->multi_draw;
  // Bits 29 and 30 hold the two switches, so key.packed() must leave them clear or different
  // pipelines would share an entry. Wide alone adds 0x20000000, both together add 0x60000000. Keys
  // without rows add nothing and ignore the switches.
  const uint64_t packed = key.packed() | (uint64_t{wide} << 29) | (uint64_t{runs} << 30);
  auto it = d->pipelines.find(packed);
  if (it != d->pipelines.end()) return it->second;
  const int program = static_cast<int>(key.program);
  // Guards the table lookup below. A program number past the end has no row in kPrograms.
  if (program >= kDrawProgramCount) return VK_NULL_HANDLE;
  // The time measured includes reading shader files on their first use. Only pipelines that get
  // built are counted, at the end.
  uint64_t t0 = run_perf_now();
  const ProgramDesc& pd = kPrograms[program];
  // Two switches give four rows shaders: plain, wide, runs and wide runs. All of them replace
  // ff_mesh.vert, so they have to agree on its interface with the fragment shader.
  const char* rows_vert = rows_vertex_shader(program);
  // With multi-draws the block row comes from the frame's row table.
  if (rows_vert && runs)
    rows_vert = wide ? "ff_mesh_runs_wide.vert" : "ff_mesh_runs.vert";
  else if (rows_vert && wide)
    rows_vert = "ff_mesh_rows_wide.vert";
  // A key that asks for rows from a program without a rows shader quietly gets the normal vertex
  // shader.
  VkShaderModule vs = get_shader_module(d, key.rows && rows_vert ? rows_vert : pd.vert);
  VkShaderModule fs = pd.frag ? get_shader_module(d, pd.frag) : VK_NULL_HANDLE;
  // A null fragment module is an error only when the table names one. Nothing is cached on this
  // path, but the next try is cheap because the shader cache remembers the failure.
  if (!vs || (pd.frag && !fs)) return VK_NULL_HANDLE;
  // The constants are widened to 32 bits, as the map entries read four bytes each: constant 0 at
  // byte 0 and constant 1 at byte 4. A shader that doesn't declare one of them is unaffected by
  // its entry.
  const uint32_t spec_data[2] = {pd.spec0, pd.spec1};
  VkSpecializationMapEntry entries[2] = {{0, 0, 4}, {1, 4, 4}};
  VkSpecializationInfo constants{2, entries, sizeof spec_data, spec_data};
  VkPipelineShaderStageCreateInfo stages[2] = {};
  stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vs;
  stages[0].pName = "main";
  stages[0].pSpecializationInfo = &constants;
  // Filled in even for programs without a fragment shader. Their stageCount is 1, so Vulkan
  // doesn't read this entry.
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = fs;
  stages[1].pName = "main";
  stages[1].pSpecializationInfo = &constants;
  // These vectors must outlive the create call, and vertex_layout must be done appending before
  // data() is taken, because growth can move the storage.
  std::vector<VkVertexInputBindingDescription> binds;
  std::vector<VkVertexInputAttributeDescription> attrs;
  VkPrimitiveTopology topo;
  vertex_layout(pd.layout, &binds, &attrs, &topo);
  VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vi.vertexBindingDescriptionCount = static_cast<uint32_t>(binds.size());
  vi.pVertexBindingDescriptions = binds.data();
  vi.vertexAttributeDescriptionCount = static_cast<uint32_t>(attrs.size());
  vi.pVertexAttributeDescriptions = attrs.data();
  VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  ia.topology = topo;
  VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // The counts are still required when viewport and scissor are dynamic; only the rectangles may
  // be left out.
  vp.viewportCount = 1;
  vp.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  rs.cullMode = key.cull == CullMode::back    ? VK_CULL_MODE_BACK_BIT
                : key.cull == CullMode::front ? VK_CULL_MODE_FRONT_BIT
                                              : VK_CULL_MODE_NONE;
  // Facing is judged after the viewport transform. A viewport of negative height, as the screen
  // passes and shadow quad use, mirrors y and so turns the winding round; change the two together.
  rs.frontFace = VK_FRONT_FACE_CLOCKWISE;
  rs.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineDepthStencilStateCreateInfo dss{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  dss.depthTestEnable = key.depth_test ? VK_TRUE : VK_FALSE;
  // With the depth test off Vulkan writes no depth either, so a key that wants depth written must
  // also set depth_test.
  dss.depthWriteEnable = key.depth_write ? VK_TRUE : VK_FALSE;
  // Equal depth passes, so the same geometry can be drawn again over its own depth.
  dss.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
  dss.stencilTestEnable = key.stencil != StencilMode::off ? VK_TRUE : VK_FALSE;
  // The starting state compares nothing and keeps the stored value. The cases below replace only
  // the fields they need, and a fragment that fails the depth test leaves the stencil as it was in
  // each mode.
  VkStencilOpState st{VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 0xff, 0xff, 0};
  dss.front = dss.back = st;
  switch (key.stencil) {
    // Writes zero wherever a fragment passes the depth test, or wherever one is drawn if that test
    // is off.
    case StencilMode::clear:
      dss.front.passOp = dss.back.passOp = VK_STENCIL_OP_ZERO;
      break;
    // Counts volume faces that pass the depth test. A surface between the front and back face sees
    // only the front one and ends at 1; a surface behind both ends at 1 - 1 = 0. Wrapping keeps
    // this independent of draw order: back face first gives 0, 255, 0, where clamping would give
    // 0, 0, 1.
    case StencilMode::volume_front_in:
      dss.front.passOp = VK_STENCIL_OP_INCREMENT_AND_WRAP;
      dss.back.passOp = VK_STENCIL_OP_DECREMENT_AND_WRAP;
      break;
    // The same count with the two faces exchanged.
    case StencilMode::volume_back_in:
      dss.front.passOp = VK_STENCIL_OP_DECREMENT_AND_WRAP;
      dss.back.passOp = VK_STENCIL_OP_INCREMENT_AND_WRAP;
      break;
    // Vulkan compares reference with stored value, so this passes where 1 <= stencil, that is, any
    // non-zero count. Replace then writes the reference: a count of 3 becomes 1, while 0 fails and
    // stays 0.
    case StencilMode::inside_volume:
      dss.front.compareOp = dss.back.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
      dss.front.reference = dss.back.reference = 1;
      dss.front.passOp = dss.back.passOp = VK_STENCIL_OP_REPLACE;
      break;
    default:
      break;
  }
  // Zeroed, so blending is off and the source overwrites the target unless one of the three modes
  // below turns it on.
  VkPipelineColorBlendAttachmentState cb{};
  // Without a fragment shader the colour a draw would write is undefined (on
  // the software device stale values that change from run to run), so those
  // programs write depth and stencil only, whatever their blend.
  cb.colorWriteMask =
      key.blend == BlendMode::no_colour || !pd.frag
          ? 0
          : (VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT);
  // Alpha is blended with the same factors as colour, so the target's alpha changes as well.
  auto set_blend = [&cb](VkBlendFactor src, VkBlendFactor dst) {
    cb.blendEnable = VK_TRUE;
    cb.srcColorBlendFactor = cb.srcAlphaBlendFactor = src;
    cb.dstColorBlendFactor = cb.dstAlphaBlendFactor = dst;
    cb.colorBlendOp = cb.alphaBlendOp = VK_BLEND_OP_ADD;
  };
  // For example, a source of 1.0 with alpha 0.25 over a target of 0.5 gives 0.25 + 0.375 = 0.625.
  // Additive keeps the whole target and gives 0.75. Premultiplied takes the source as already
  // scaled by its alpha.
  if (key.blend == BlendMode::alpha) set_blend(VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
  if (key.blend == BlendMode::additive) set_blend(VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE);
  if (key.blend == BlendMode::premultiplied) set_blend(VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
  VkPipelineColorBlendStateCreateInfo cbs{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  cbs.attachmentCount = 1;
  cbs.pAttachments = &cb;
  VkPipelineDynamicStateCreateInfo dyn = dynamic_viewport_scissor();
  VkGraphicsPipelineCreateInfo gi{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  gi.stageCount = pd.frag ? 2 : 1;
  gi.pStages = stages;
  gi.pVertexInputState = &vi;
  gi.pInputAssemblyState = &ia;
  gi.pViewportState = &vp;
  gi.pRasterizationState = &rs;
  gi.pMultisampleState = &ms;
  gi.pDepthStencilState = &dss;
  gi.pColorBlendState = &cbs;
  gi.pDynamicState = &dyn;
  gi.layout = d->pipeline_layout;
  // A pipeline works only in render passes compatible with the one named here, which is why the
  // pass is part of the key.
  gi.renderPass = key.pass == PipelinePass::screen ? d->screen_pass : d->scene_pass;
  VkPipeline p = VK_NULL_HANDLE;
  // A failed creation isn't cached, so the next request for this key tries again.
  if (!render_check(vkCreateGraphicsPipelines(d->device, VK_NULL_HANDLE, 1, &gi, nullptr, &p), "pipeline")) {
    return VK_NULL_HANDLE;
  }
  // The device's map owns the pipeline from here on, and render_destroy_pipeline_objects destroys
  // it.
  d->pipelines[packed] = p;
  run_perf_count_pipeline(run_perf_now() - t0);
  return p;
}

// Builds the six sprite pipelines, which differ only in shaders and render pass, then the sprite
// pass and the vertex buffer. It needs texture_set_layout and both render passes to exist. Any
// failure returns false with sp partly filled.
bool build_sprite_pipeline(RenderDevice* d, SpritePipeline* sp) {
  VkShaderModule vs = get_shader_module(d, "sprite.vert");
  VkShaderModule fs = get_shader_module(d, "sprite.frag");
  if (!vs || !fs) return false;
  VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  pli.setLayoutCount = 1;
  // Sprites use only the texture set, so it sits at set 0 here and at set 2 in the layout of the
  // program table. A set made for one can be bound with the other, at its own index.
  pli.pSetLayouts = &d->texture_set_layout;
  if (!render_check(vkCreatePipelineLayout(d->device, &pli, nullptr, &sp->layout), "sprite layout")) return false;
  VkPipelineShaderStageCreateInfo stages[2] = {};
  stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vs;
  stages[0].pName = "main";
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = fs;
  stages[1].pName = "main";
  VkVertexInputBindingDescription bind{0, 48, VK_VERTEX_INPUT_RATE_VERTEX};
  // The six attributes fill the 48-byte stride without gaps: 8 + 8 + 16 + 4 + 4 + 8. Code that
  // writes sprite vertices must keep this order.
  VkVertexInputAttributeDescription attrs[6] = {
      {0, 0, VK_FORMAT_R32G32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32_SFLOAT, 8}, {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
      {3, 0, VK_FORMAT_R32_SFLOAT, 32},   {4, 0, VK_FORMAT_R32_SFLOAT, 36},   {5, 0, VK_FORMAT_R32G32_SFLOAT, 40}};
  VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vi.vertexBindingDescriptionCount = 1;
  vi.pVertexBindingDescriptions = &bind;
  vi.vertexAttributeDescriptionCount = 6;
  vi.pVertexAttributeDescriptions = attrs;
  VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  vp.viewportCount = 1;
  vp.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  rs.cullMode = VK_CULL_MODE_NONE;
  rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  rs.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  // Left zeroed: no depth test, depth write or stencil, so sprites cover each other purely in the
  // order they are drawn.
  VkPipelineDepthStencilStateCreateInfo dss{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  VkPipelineColorBlendAttachmentState cb{};
  cb.blendEnable = VK_TRUE;
  // Premultiplied blending: the fragment shaders must output colour already multiplied by alpha.
  cb.srcColorBlendFactor = cb.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  cb.dstColorBlendFactor = cb.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  cb.colorBlendOp = cb.alphaBlendOp = VK_BLEND_OP_ADD;
  cb.colorWriteMask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  VkPipelineColorBlendStateCreateInfo cbs{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  cbs.attachmentCount = 1;
  cbs.pAttachments = &cb;
  VkPipelineDynamicStateCreateInfo dyn = dynamic_viewport_scissor();
  VkGraphicsPipelineCreateInfo gi{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  gi.stageCount = 2;
  gi.pStages = stages;
  gi.pVertexInputState = &vi;
  gi.pInputAssemblyState = &ia;
  gi.pViewportState = &vp;
  gi.pRasterizationState = &rs;
  gi.pMultisampleState = &ms;
  gi.pDepthStencilState = &dss;
  gi.pColorBlendState = &cbs;
  gi.pDynamicState = &dyn;
  gi.layout = sp->layout;
  // The remaining shaders are checked before the first pipeline is created, so a missing file
  // can't leave only some of the six built.
  VkShaderModule plain = get_shader_module(d, "sprite_plain.frag");
  VkShaderModule plain_vs = get_shader_module(d, "sprite_plain.vert");
  VkShaderModule flat = get_shader_module(d, "sprite_flat.frag");
  VkShaderModule flat_vs = get_shader_module(d, "sprite_flat.vert");
  if (!plain || !plain_vs || !flat || !flat_vs) return false;
  // Sampling, plain and flat, each for the scene pass and for the screen
  // passes.
  const struct {
    VkShaderModule vert, frag;
    VkRenderPass pass;
    VkPipeline* out;
  } made[6] = {
      {vs, fs, d->scene_pass, &sp->scene_pipeline},       {vs, fs, d->screen_pass, &sp->screen_pipeline},
      {plain_vs, plain, d->scene_pass, &sp->scene_plain}, {plain_vs, plain, d->screen_pass, &sp->screen_plain},
      {flat_vs, flat, d->scene_pass, &sp->scene_flat},    {flat_vs, flat, d->screen_pass, &sp->screen_flat},
  };
  // gi points at the stages array, so changing the modules in place is enough to vary each build.
  // The handle goes straight into sp through m.out.
  for (const auto& m : made) {
    stages[0].module = m.vert;
    stages[1].module = m.frag;
    gi.renderPass = m.pass;
    if (!render_check(vkCreateGraphicsPipelines(d->device, VK_NULL_HANDLE, 1, &gi, nullptr, m.out),
                      "sprite pipeline")) {
      return false;
    }
  }
  if (!render_make_sprite_pass(d, &sp->pass)) return false;
  // 0x480000 bytes hold 98304 vertices of 48 bytes, or 32768 triangles.
  return render_create_mapped_buffer(d, 0x480000, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, &sp->vertices);
}

// Releases what the functions above create, along with samplers, lookup images and render passes.
// The GPU must be done with all of it. Null handles are skipped and the handles and maps handled
// here are reset, so it also works after a setup that stopped halfway.
void render_destroy_pipeline_objects(RenderDevice* d) {
  for (auto& [k, p] : d->pipelines) {
    if (p) vkDestroyPipeline(d->device, p, nullptr);
  }
  d->pipelines.clear();
  for (auto& [k, s] : d->samplers) {
    if (s) vkDestroySampler(d->device, s, nullptr);
  }
  d->samplers.clear();
  for (auto& [k, m] : d->shader_modules) {
    // Null entries do occur here, as get_shader_module also stores failed loads.
    if (m) vkDestroyShaderModule(d->device, m, nullptr);
  }
  d->shader_modules.clear();
  render_destroy_buffer(d, &d->frame_uniforms);
  render_destroy_buffer(d, &d->draw_uniforms);
  render_destroy_buffer(d, &d->draw_storage);
  render_destroy_buffer(d, &d->instance_vertices);
  render_destroy_buffer(d, &d->screen_quads);
  render_destroy_buffer(d, &d->lookup_staging);
  render_destroy_buffer(d, &d->depth_probe_buffer);
  render_destroy_buffer(d, &d->timestamp_results);
  render_destroy_image(d, &d->wave_map);
  render_destroy_image(d, &d->color_curve);
  // Destroying the pool frees all sets allocated from it, so the cached texture sets need no
  // freeing of their own, only forgetting.
  if (d->descriptor_pool) vkDestroyDescriptorPool(d->device, d->descriptor_pool, nullptr);
  d->descriptor_pool = VK_NULL_HANDLE;
  d->texture_sets.clear();
  if (d->pipeline_layout) vkDestroyPipelineLayout(d->device, d->pipeline_layout, nullptr);
  d->pipeline_layout = VK_NULL_HANDLE;
  // Pointers to the device's fields, not copies of the handles, so that the loop can also set each
  // field to null.
  VkDescriptorSetLayout* layouts[] = {&d->frame_set_layout, &d->draw_set_layout, &d->texture_set_layout};
  for (auto* l : layouts) {
    if (*l) vkDestroyDescriptorSetLayout(d->device, *l, nullptr);
    *l = VK_NULL_HANDLE;
  }
  VkRenderPass* passes[] = {&d->scene_pass, &d->screen_pass, &d->late_pass, &d->resume_pass};
  for (auto* p : passes) {
    if (*p) vkDestroyRenderPass(d->device, *p, nullptr);
    *p = VK_NULL_HANDLE;
  }
}
