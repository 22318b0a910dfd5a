/*
 * Cuts each render registry sprite out of its decoded texture, saves it as a PNG and writes an
 * index of them all. cook_ui_images_on works in passes over one vector of Row: it resolves rows to
 * an asset and texture, decodes each needed set once, crops and saves, then builds the index text
 * in id order. Decoding and cropping may run on workers, each job writing only its own slot of the
 * shared data. Each pass depends on the one before being complete, so their order can't change.
 */
#include "tools/extract/ui/ui_images.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "framework/lsexp/sexp_fields.h"
#include "src/cook/pack_cook.h"
#include "tools/extract/driver/extract_driver.h"
#include "tools/extract/png_writer/png_writer.h"
#include "tools/extract/source/asset_walk.h"
#include "tools/extract/source/extract_source.h"
#include "tools/extract/source/extract_workers.h"
#include "tools/extract/textures/texture_set.h"
#include "tools/extract/ui/standard_images.h"
#include "tools/extract/ui/ui_timelines.h"

namespace {

constexpr int32_t PORTRAIT_SPRITE_IDS = 5;  // base, three phases, overlay
constexpr int32_t PORTRAIT_EXPRESSIONS = 9;
constexpr int32_t SLOT_PORTRAIT_A = 445, SLOT_PORTRAIT_B = 446;
constexpr int32_t SLOT_JACKET_A = 475, SLOT_JACKET_B = 477;
constexpr int32_t SLOT_PAINT = 515;
constexpr uint8_t OPAQUE_ALPHA = 128;
constexpr size_t RENDER_COLOURS = 3000, RENDER_COLOURS_LARGE = 200, RENDER_OPAQUE_LARGE = 100000;
// A rectangle edge beyond any sheet; keeps lround inside its range.
constexpr double EDGE_LIMIT = 1e9;

const char* const NO_SET = "no actor's portrait names it";
const char* const NO_TEXTURE = "texture missing from its set";
const char* const EMPTY_RECT = "empty rectangle";

// Nine significant digits are enough to read back the same float: 0.1f prints as 0.100000001.
std::string g9(float f) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(f));
  return b;
}

// Rounds to the nearest pixel, halves away from zero, so 12.5 gives 13. NaN is the one value
// unequal to itself and becomes 0; infinities are clamped to the limit.
long edge(float f) {
  if (!(f == f)) return 0;
  return std::lround(std::clamp(static_cast<double>(f), -EDGE_LIMIT, EDGE_LIMIT));
}

// A texture-set asset covering registry slots, in ascending asset order.
struct SheetSet {
  int32_t asset;
  // 64 bits, so that first + count can't overflow when a slot is matched.
  int64_t first, count;
};

std::vector<SheetSet> sheet_sets(const ExtractSource& source) {
  std::vector<SheetSet> sets;
  for (size_t a = 0; a < source.assets.size(); ++a) {
    const AssetEntry& e = source.assets[a];
    if (e.kind != ASSET_KIND_TEXTURE_SET || e.params.size() != 2) continue;
    // Slots above UI_LAST_SHEET_SLOT are resolved through the portrait map instead, so a set
    // starting there is left out.
    if (e.params[0] <= UI_LAST_SHEET_SLOT && e.params[1] > 0)
      sets.push_back({static_cast<int32_t>(a), e.params[0], e.params[1]});
  }
  return sets;
}

// Sprite id -> the portrait set of the first actor whose portraits name it.
std::map<int32_t, int32_t> portrait_map(const XbeImage& x) {
  std::map<int32_t, int32_t> map;
  for (int32_t a = 0; a < UI_PORTRAIT_ACTOR_ROWS; ++a) {
    const uint32_t row = UI_PORTRAIT_ACTORS + UI_PORTRAIT_ACTOR_ROW * static_cast<uint32_t>(a);
    // An actor row starts with its texture set's asset index, followed by nine 4-byte expression
    // entries; expression 3 is at offset 16.
    const int32_t set = x.read_s32(row);
    for (int32_t k = 0; k < PORTRAIT_EXPRESSIONS; ++k) {
      const uint32_t e = x.read_u32(row + 4 + 4 * static_cast<uint32_t>(k));
      // Read as unsigned, so a negative entry becomes a huge number and the same test skips it.
      if (e >= static_cast<uint32_t>(UI_PORTRAIT_SPRITE_ROWS)) continue;
      for (int32_t m = 0; m < PORTRAIT_SPRITE_IDS; ++m) {
        const int32_t id = x.read_s32(UI_PORTRAIT_SPRITES + UI_PORTRAIT_SPRITE_ROW * e + 4 * static_cast<uint32_t>(m));
        // emplace keeps an existing key, which is what makes the first actor win. Negative ids
        // name no sprite.
        if (id >= 0) map.emplace(id, set);
      }
    }
  }
  return map;
}

// Filled in stages: the resolve pass sets slot, rect and either unresolved or the asset and
// texture; the crop pass sets the edges and dir; the job sets art and saved. A non-null unresolved
// means that no image is made, though the row still gets its form in the index.
struct Row {
  int32_t slot = 0;
  // Left, top, right and bottom edges in sheet pixels, then the two numbers written as the sheet
  // field.
  float rect[6] = {};
  const char* unresolved = nullptr;
  int32_t asset = -1, texture = 0;
  long left = 0, top = 0, right = 0, bottom = 0;
  std::string dir;  // below ui/images
  // Filled by the crop job.
  bool saved = false;
  const char* art = "";
};

// Known slots decide first, and the pixels are looked at only for the rest. Those count as a
// render with 3000 distinct opaque colours, or with 200 if at least 100000 pixels are opaque. A
// fully opaque 400 x 300 picture with 250 colours is a render; at 300 x 300 it has only 90000
// opaque pixels and is flat.
const char* art_kind(int32_t slot, const std::vector<uint8_t>& px) {
  if (slot >= UI_FIRST_PORTRAIT_SLOT || slot == SLOT_PORTRAIT_A || slot == SLOT_PORTRAIT_B) return "portrait";
  if (slot == SLOT_JACKET_A || slot == SLOT_JACKET_B) return "jacket";
  if (slot == SLOT_PAINT) return "paint";
  std::vector<uint32_t> colours;
  colours.reserve(px.size() / 4);
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    if (px[i + 3] >= OPAQUE_ALPHA) colours.push_back(uint32_t{px[i]} << 16 | uint32_t{px[i + 1]} << 8 | px[i + 2]);
  const size_t opaque = colours.size();
  // std::unique drops only neighbouring duplicates, so the colours have to be sorted before they
  // are counted.
  std::sort(colours.begin(), colours.end());
  const size_t distinct = static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
  return distinct >= RENDER_COLOURS || (distinct >= RENDER_COLOURS_LARGE && opaque >= RENDER_OPAQUE_LARGE) ? "render"
                                                                                                           : "flat";
}

// Expects edges already clamped to the texture and a non-empty rectangle, because the row copies
// below aren't checked.
void crop_and_save(Row& r, int32_t id, const DecodedTexture& tex, const std::string& root, std::atomic<bool>& failed) {
  if (failed.load()) return;  // the call ends at the first failed save
  const size_t w = static_cast<size_t>(r.right - r.left), h = static_cast<size_t>(r.bottom - r.top);
  std::vector<uint8_t> px(w * h * 4);
  for (size_t y = 0; y < h; ++y) {
    // Byte offset of the row's first pixel: in a texture 256 wide with left 16 and top 2, output
    // row 1 starts at (3 * 256 + 16) * 4 = 3136.
    const size_t from =
        ((static_cast<size_t>(r.top) + y) * static_cast<size_t>(tex.width) + static_cast<size_t>(r.left)) * 4;
    std::copy_n(tex.pixels.data() + from, w * 4, px.data() + y * w * 4);
  }
  // Set before the save on purpose: a row whose save failed has a non-empty art, while a row
  // skipped because of the flag keeps the empty one. The index loop tells the two apart by this.
  r.art = art_kind(r.slot, px);
  const std::string path = root + "/ui/images/" + r.dir + "/" + std::to_string(id) + ".png";
  r.saved = cook_texture_write_png(path, static_cast<int32_t>(w), static_cast<int32_t>(h), px);
  if (!r.saved) failed.store(true);
}

// The sets sort the users and drop repeats, so the text doesn't depend on the order in which they
// were recorded. A sprite without users adds nothing.
std::string usage_part(const UiUsage::Pairs* users) {
  if (users == nullptr || users->empty()) return "";
  std::set<std::string> screens;
  std::set<std::pair<std::string, std::string>> pairs(users->begin(), users->end());
  for (const auto& p : *users) screens.insert(p.first);
  std::string t = "\n  (screens";
  for (const std::string& s : screens) t += " " + s;
  t += ") (used-by";
  for (const auto& [screen, source] : pairs) t += " (" + screen + " " + source + ")";
  return t + ")";
}

struct SetStats {
  int32_t images = 0, min_id = 0, max_id = 0;
};

}  // namespace

std::string cook_ui_image_set_name(const ExtractSource& source, int32_t asset) {
  const AssetEntry& e = source.assets[static_cast<size_t>(asset)];
  // Assets in one archive share its name and so may share a folder. Their files still don't
  // collide, because each is named by its sprite id.
  if (e.archive >= 0 && static_cast<size_t>(e.archive) < source.archive_names.size())
    return source.archive_names[static_cast<size_t>(e.archive)];
  std::string stem = import_path_stem(e.disc_path);
  // The length test keeps at least one character: a_tex becomes a, but a stem of just _tex stays
  // whole.
  if (stem.size() >= 5 && stem.compare(stem.size() - 4, 4, "_tex") == 0) stem.resize(stem.size() - 4);
  return stem;
}

bool cook_ui_images(const ExtractSource& source, const std::string& root, const UiUsage& usage,
                    FamilyManifest& manifest) {
  return cook_ui_images_on(source, root, usage, manifest, cook_worker_count(0));
}

// With counts given, decodes is set once decoding ends, even if a later step fails, while images
// and unresolved are set only on success.
bool cook_ui_images_on(const ExtractSource& source, const std::string& root, const UiUsage& usage,
                       FamilyManifest& manifest, int32_t workers, UiImagesStats* counts) {
  const XbeImage& x = source.xbe;
  const std::vector<SheetSet> sheets = sheet_sets(source);
  const std::map<int32_t, int32_t> portraits = portrait_map(x);

  // Resolve every row to (asset, texture), without decoding.
  std::vector<Row> rows(UI_RENDER_REGISTRY_ROWS);
  std::map<int32_t, std::vector<DecodedTexture>> decoded;  // filled below, once per set
  for (int32_t id = 0; id < UI_RENDER_REGISTRY_ROWS; ++id) {
    Row& r = rows[static_cast<size_t>(id)];
    const uint32_t at = UI_RENDER_REGISTRY + UI_RENDER_REGISTRY_ROW * static_cast<uint32_t>(id);
    const uint32_t rect = x.read_u32(at);
    r.slot = x.read_s32(at + 4);
    // The registry row holds the address of the rectangle, not the rectangle itself.
    for (uint32_t k = 0; k < 6; ++k) r.rect[k] = x.read_f32(rect + 4 * k);
    bool found = false;
    if (r.slot <= UI_LAST_SHEET_SLOT) {
      // Takes the first match, so the lowest asset index wins if ranges overlap. A set with first
      // 100 and count 4 covers slots 100 to 103, and slot 102 is its texture 2.
      auto it = std::find_if(sheets.begin(), sheets.end(),
                             [&](const SheetSet& s) { return s.first <= r.slot && r.slot < s.first + s.count; });
      if (it != sheets.end()) {
        found = true;
        r.asset = it->asset;
        r.texture = static_cast<int32_t>(r.slot - it->first);
      }
    } else {
      // Looked up by sprite id, not slot: a portrait slot gives only the texture's place within a
      // set, and the actor tables say which set.
      auto it = portraits.find(id);
      if (it != portraits.end()) {
        found = true;
        r.asset = it->second;
        r.texture = r.slot - UI_FIRST_PORTRAIT_SLOT;
      }
    }
    if (!found)
      r.unresolved = NO_SET;
    else
      decoded.emplace(r.asset, std::vector<DecodedTexture>{});  // an actor's asset out of range reads as no bytes
  }

  // Each set read and decoded once; a broken one stays empty.
  std::atomic<int32_t> decodes{0};
  {
    // The code after this block reads the decoded sets, so it relies on the pool's destructor
    // having finished the queued jobs.
    std::optional<ExtractWorkers> pool;
    if (workers > 1) pool.emplace(workers, [] { SDL_TLSCleanup(); });
    for (auto& [asset, textures] : decoded) {
      // Each job writes to its own map value. The keys were all added earlier and map nodes don't
      // move, so the pointer stays valid without a lock.
      auto job = [&source, &decodes, a = asset, out = &textures] {
        decodes.fetch_add(1);
        // The cause is dropped here; a broken set shows up later as a missing texture on each row
        // that needs it.
        std::string why;
        *out = cook_texture_parse_set(import_read_asset(source, a), why);
      };
      if (pool)
        pool->add(job);
      else
        job();
    }
  }

  if (counts) counts->decodes = decodes.load();

  // Crop rectangles and folders, then the crops and saves on the workers.
  std::error_code ignored;
  std::set<std::string> dirs;
  std::atomic<bool> failed{false};
  {
    std::optional<ExtractWorkers> pool;
    if (workers > 1) pool.emplace(workers, [] { SDL_TLSCleanup(); });
    for (int32_t id = 0; id < UI_RENDER_REGISTRY_ROWS; ++id) {
      Row& r = rows[static_cast<size_t>(id)];
      if (r.unresolved != nullptr) continue;
      const std::vector<DecodedTexture>& textures = decoded[r.asset];
      if (r.texture < 0 || static_cast<size_t>(r.texture) >= textures.size()) {
        r.unresolved = NO_TEXTURE;
        continue;
      }
      const DecodedTexture& tex = textures[static_cast<size_t>(r.texture)];
      // Clamps the rectangle to the texture: edges -2, 0, 300, 64 on a 256 x 64 texture become 0,
      // 0, 256, 64.
      r.left = std::max(0L, edge(r.rect[0]));
      r.top = std::max(0L, edge(r.rect[1]));
      r.right = std::min(edge(r.rect[2]), static_cast<long>(tex.width));
      r.bottom = std::min(edge(r.rect[3]), static_cast<long>(tex.height));
      // Also catches reversed edges and rectangles wholly outside the texture. With edges held to
      // 1e9 either way, the difference fits even a 32-bit long.
      if (r.right - r.left <= 0 || r.bottom - r.top <= 0) {
        r.unresolved = EMPTY_RECT;
        continue;
      }
      const std::string set = cook_ui_image_set_name(source, r.asset);
      r.dir = r.slot >= UI_FIRST_PORTRAIT_SLOT ? "portraits/" + set : set;
      // Made on this thread before the job is queued, and once per folder, so no worker saves into
      // a folder that hasn't been attempted.
      if (dirs.insert(r.dir).second) std::filesystem::create_directories(root + "/ui/images/" + r.dir, ignored);
      // The row and texture outlive the pool, so references will do; id changes with the loop and
      // has to be copied.
      auto job = [&r, id, &tex, &root, &failed] { crop_and_save(r, id, tex, root, failed); };
      if (pool)
        pool->add(job);
      else
        job();
    }
  }

  std::string doc =
      ";; Every 2D image the original draws (kg_extract ui family, docs/ui-assets.md): render registry sprites by "
      "id, the texture sets they come from,\n"
      ";; then the standard images of Media/systemdata. set, asset and texture name the decoded texture, slot the "
      "registry's texture slot, rect the sheet pixels cropped;\n"
      ";; art is a guess from the slot and the pixels: render, flat, portrait, jacket or paint.\n";
  std::map<int32_t, SetStats> stats;
  int32_t images = 0, unresolved = 0;
  for (int32_t id = 0; id < UI_RENDER_REGISTRY_ROWS; ++id) {
    const Row& r = rows[static_cast<size_t>(id)];
    doc += "(image (id " + std::to_string(id) + ") (slot " + std::to_string(r.slot) + ") (rect " + g9(r.rect[0]) + " " +
           g9(r.rect[1]) + " " + g9(r.rect[2]) + " " + g9(r.rect[3]) + ") (sheet " + g9(r.rect[4]) + " " +
           g9(r.rect[5]) + ")";
    if (r.unresolved != nullptr) {
      doc += " (unresolved " + lsexp::sexp_quote_string(r.unresolved) + "))\n";
      ++unresolved;
      continue;
    }
    const std::string file = r.dir + "/" + std::to_string(id) + ".png";
    // The failed row has its art set, so the loop gets to it, reports it and returns false. If
    // several saves failed, the lowest id is the one named.
    if (!r.saved) {
      if (failed.load() && !r.art[0]) continue;  // skipped after an earlier id failed
      std::fprintf(stderr, "ui: can't write images/%s\n", file.c_str());
      return false;
    }
    SetStats& s = stats[r.asset];
    // Ids come in ascending order, so the first one seen is the minimum and the latest is the
    // maximum.
    if (s.images++ == 0) s.min_id = id;
    s.max_id = id;
    doc += "\n  (file " + lsexp::sexp_quote_string(file) + ") (size " + std::to_string(r.right - r.left) + " " +
           std::to_string(r.bottom - r.top) + ") (set " +
           lsexp::sexp_quote_string(cook_ui_image_set_name(source, r.asset)) + ") (asset " + std::to_string(r.asset) +
           ") (texture " + std::to_string(r.texture) + ") (art " + r.art + ")" +
           usage_part(usage.find_sprite_users(id)) + ")\n";
    ++images;
  }
  // Sets without a saved image have no entry here and get no form. The map puts the others in
  // ascending asset order.
  for (const auto& [asset, s] : stats) {
    const AssetEntry& e = source.assets[static_cast<size_t>(asset)];
    const std::string src = lsexp::sexp_quote_string(import_asset_source(source, asset));
    // Writes -1 for a slot parameter that the asset doesn't have.
    auto param = [&](size_t k) { return std::to_string(k < e.params.size() ? e.params[k] : -1); };
    doc += "(image-set (asset " + std::to_string(asset) + ") (set " +
           lsexp::sexp_quote_string(cook_ui_image_set_name(source, asset)) + ") (source " + src + ") (slots " +
           param(0) + " " + param(1) + ") (images " + std::to_string(s.images) + ") (ids " + std::to_string(s.min_id) +
           " " + std::to_string(s.max_id) + ")";
    if (const UiUsage::Pairs* loaders = usage.find_set_loaders(asset)) {
      doc += "\n  (loaded-by";
      for (const auto& [screen, function] : *loaders)
        doc += " (" + (screen.empty() ? "-" : screen) + " " + function + ")";
      doc += ")";
    }
    doc += ")\n";
    manifest.forms.push_back("(ui-image-set (asset " + std::to_string(asset) + ") (source " + src + ") (images " +
                             std::to_string(s.images) + "))");
  }
  if (!cook_ui_standard_images(source, root, doc)) return false;
  // Written after the images, so a failed PNG save returns before the index is replaced.
  if (!extract_write_text_file(root, "ui/images.sexp", doc)) {
    std::fprintf(stderr, "ui: can't write ui/images.sexp\n");
    return false;
  }
  if (counts) {
    counts->images = images;
    counts->unresolved = unresolved;
  }
  manifest.forms.push_back("(ui-images (index \"ui/images.sexp\") (sprites " + std::to_string(images) +
                           ") (unresolved " + std::to_string(unresolved) + "))");
  std::printf("ui: %d sprite images from %zu texture sets, %d registry rows unresolved\n", images, stats.size(),
              unresolved);
  return true;
}
