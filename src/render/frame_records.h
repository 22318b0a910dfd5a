// The per-frame records through which the game describes what to draw: the
// draw items with their bytes, the frame description, the 2D sprite quads and
// the view fit they are placed by. Plain data with no Vulkan, so the UI kit
// fills them without the renderer's header; the renderer only reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// How a texture slot samples outside [0, 1]; values above 2 clamp as well.
enum class TextureAddress : uint8_t {
  clamp = 0,            // clamp to edge
  repeat = 1,           // wrap around
  mirrored_repeat = 2,  // wrap, mirroring every other repeat
};

enum class TextureFilter : uint8_t {
  linear_mipmapped = 0,  // linear with mipmaps, anisotropy per the settings
  nearest = 1,           // nearest texel, no mipmaps
};

// Textures a slot may name besides the uploaded ones (ids from 1) and the
// white texture (0): the renderer's own images.
enum : int32_t {
  kTextureWhite = 0,            // one white texel
  kTextureSceneColour = -2,     // the scene drawn so far (read by the screen passes)
  kTextureSceneSnapshot = -3,   // the copy an item's snapshot_before made
  kTextureGrab = -4,            // the last grab of the views or the scene
  kTextureHalfColour = -10,     // the scene at half size (blur chain)
  kTextureQuarterColour = -11,  // the scene at quarter size (blur chain)
  kTextureSceneDepth = -12,     // scene depth, always sampled nearest
  kTextureWaveMap = -13,        // the heat-haze wave rows of this frame
  kTextureColourCurve = -14,    // the levels lookup of this frame
  kTexturePostColour = -15,     // the composited picture
  kTexturePostColour2 = -16,    // the overlay pass's copy of the picture
};

struct TextureSlot {
  int32_t texture = kTextureWhite;  // uploaded id, or one of the kTexture names above
  TextureAddress address_u = TextureAddress::clamp;
  TextureAddress address_v = TextureAddress::clamp;
  TextureFilter filter = TextureFilter::linear_mipmapped;
};

// Bound as the four combined image samplers (bindings 0..3) of the item's texture set.
struct TextureSetKey {
  TextureSlot slots[4];
};

// A draw item's row of the program table (pipelines.cpp): its shaders, vertex
// layout and specialisation constants. Stored as a byte; 24 rows.
enum class DrawProgram : uint8_t {
  mesh = 0,             // ff_mesh: the lit, textured mesh
  fog_mesh = 1,         // the mesh with per-vertex fog
  point = 2,            // point-lit mesh, constants (0, 0)
  point_01 = 3,         // point-lit mesh, constants (0, 1)
  point_10 = 4,         // point-lit mesh, constants (1, 0)
  point_11 = 5,         // point-lit mesh, constants (1, 1)
  bump = 6,             // bump-mapped mesh
  reflect = 7,          // environment-reflecting mesh
  sea_bump = 8,         // the sea's bump-mapped surface
  multi_matrix = 9,     // mesh with a matrix per instance word (layout 1)
  multi_shadow = 10,    // shadow volumes of a layout 1 mesh; no colour shader
  depth_only = 11,      // the mesh with no colour shader
  shadow_quad = 12,     // the full-screen shadow quad in FrameParams::shadow_colour; no mesh
  particles = 13,       // instanced quads from FrameArena::instances; no mesh
  multi_optical = 14,   // layout 1 mesh blended by its optical shader
  rainbow = 15,         // the rainbow effect mesh
  effect_opt = 16,      // the effect-option mesh
  cockpit_uv = 17,      // the cockpit mesh with scrolled texture coordinates
  blur = 18,            // screen pass: the half and quarter blur steps
  depth_of_field = 19,  // screen pass: the composite with depth of field
  dof_haze = 20,        // screen pass: the composite with depth of field and heat haze
  screen = 21,          // screen pass: the composite without depth of field
  gamma = 22,           // screen pass: the colour curve (levels)
  post = 23,            // screen pass: brightness and antialias
};
inline constexpr int kDrawProgramCount = 24;

enum class BlendMode : uint8_t {
  opaque = 0,         // no blending
  alpha = 1,          // source alpha, one minus source alpha
  additive = 2,       // source alpha, one
  no_colour = 3,      // colour writes off: depth or stencil only
  premultiplied = 4,  // one, one minus source alpha
};

// Any other value draws both faces.
enum class CullMode : uint8_t {
  none = 0,   // both faces
  back = 1,   // cull back faces
  front = 2,  // cull front faces
};

enum class StencilMode : uint8_t {
  off = 0,              // no stencil test
  clear = 1,            // writes zero where drawn
  volume_front_in = 2,  // front faces increment, back faces decrement (wrapping)
  volume_back_in = 3,   // front faces decrement, back faces increment (wrapping)
  inside_volume = 4,    // draws only where the stencil is at least 1, writing 1
};

// One draw of the frame. The pipeline is chosen by (program, blend,
// depth_test, depth_write, cull, stencil); the rest says what it draws.
struct DrawItem {
  DrawProgram program = DrawProgram::mesh;
  int32_t mesh = -1;   // mesh id from upload_mesh; -1 none (shadow_quad and particles ignore it)
  uint32_t first = 0;  // first index of the mesh draw; first instance for particles
  uint32_t count = 0;  // index count; instance count for particles; 0 draws nothing
  BlendMode blend = BlendMode::opaque;
  uint8_t depth_test = 0;   // 1: depth test on (less or equal)
  uint8_t depth_write = 0;  // 1: depth writes on
  CullMode cull = CullMode::none;
  StencilMode stencil = StencilMode::off;
  uint32_t push_constants[4] = {};  // pushed to both stages at offset 0; their meaning is the program's
  TextureSetKey texture_set;        // the item's four textures and samplers
  uint32_t data_offset = 0;         // the item's uniform bytes in FrameArena::data
  uint32_t data_size = 0;           // their length (0 none); the program sees at most 2048
  uint8_t late = 0;                 // 1: drawn in the late pass, after the post pass
  uint8_t overlay = 0;              // 1: drawn over the composited picture, before the post pass
  uint8_t snapshot_before = 0;      // 1: copy the scene so far into kTextureSceneSnapshot first
};

struct FrameArena {
  std::vector<DrawItem> items;
  std::vector<uint8_t> data;
  std::vector<uint8_t> instances;  // 48-byte records of the particles items
  // Appends at the next multiple of 16 (zero gap) and returns that offset.
  uint32_t push(const void* bytes, size_t length) {
    const size_t offset = (data.size() + 15) / 16 * 16;
    data.resize(offset + length, 0);
    if (length) std::memcpy(data.data() + offset, bytes, length);
    return static_cast<uint32_t>(offset);
  }
  void clear() {
    items.clear();
    data.clear();
    instances.clear();
  }
};

struct FrameView {
  float rect[4] = {0, 0, 640, 480};
  uint32_t first_item = 0;
  uint32_t item_count = 0;
};

struct FrameParams {
  float fog_colour[4] = {0, 0, 0, 0};
  float fog_start = 0;
  float fog_end = 1.0f;
  float fog_density = 0;
  float fog_mode = 0;
  float clear_colour[4] = {0, 0, 0, 1};
  float view_rect[4] = {0, 0, 640, 480};
  int32_t view_count = 0;
  FrameView views[4];
  uint8_t clip_to_safe_area = 0;
  float picture_offset[2] = {0, 0};
  uint32_t shadow_colour = 0;
  uint8_t depth_of_field = 0;
  uint8_t heat_haze = 0;
  uint32_t tint = 0xFFFFFFFFu;
  float focus = 1.0f;
  float haze_params[2] = {1.0f, 0};
  float wave_phase = 0;
  uint8_t levels_red[256];
  uint8_t levels_green[256];
  uint8_t levels_blue[256];
  FrameParams() {
    for (int i = 0; i < 256; ++i) levels_red[i] = levels_green[i] = levels_blue[i] = static_cast<uint8_t>(i);
  }
};

struct SpriteQuad {
  int32_t texture_ref = -1;
  float uv0[2] = {0, 0};
  float uv1[2] = {1, 1};
  float uv_size[2] = {1, 1};
  float position[2] = {0, 0};
  float size[2] = {0, 0};
  uint32_t colour = 0xFFFFFFFFu;
  float opacity = 1.0f;
  uint32_t layer = 0;
  int32_t order = 0;
  float pivot[2] = {0, 0};
  float angle = 0;
  uint32_t flags = 0;
  int32_t view = -1;
  uint8_t placement = 0;
  float shader_value = 0;
  float shader_pair[2] = {0, 0};
  float alpha_left = 1.0f;
  float alpha_right = 1.0f;
};

enum : uint32_t {
  kSpriteNoTexture = 0x1,
  kSpriteRealSize = 0x2,
  kSpriteFreePosition = 0x10,
  kSpriteMirrorU = 0x400,
  kSpriteMirrorV = 0x800,
  kSpriteStretch = 0x10000000,
};

struct TextureRef {
  int32_t texture = -1;
  int32_t width = 1;
  int32_t height = 1;
};

// How a view maps the 640 x 480 picture into the render target, and a view
// rectangle in target pixels: the UI kit fits its quads by them.
struct ViewFit {
  float scale;
  float offset_x, offset_y;
  float widen;
  float shift;
  float hud_shift;
};

struct RenderRect {
  float x, y, w, h;
};
