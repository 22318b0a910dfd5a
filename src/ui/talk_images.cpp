/*
 * Fills an ImageRegistry from three s-expression files, then serves draws and texture requests
 * from it. talk_load_portraits reads the image table, the portrait tables and the texture sets in
 * that order and stops at the first failure, which leaves the earlier parts filled in.
 * talk_draw_image looks up an image by id and appends a sprite, and talk_request_texture_set maps
 * the files of a set to texture slots.
 */
#include "src/ui/talk_images.h"

#include <cstdio>

#include "framework/lsexp/sexp_fields.h"

using namespace lsexp;

namespace {

bool load_image_table(ImageRegistry& r, const std::string& path, std::string& error) {
  SexpDocument doc;
  if (!sexp_load_file(path, doc, error)) return false;
  for (size_t f = 0; f < sexp_doc_size(doc); ++f) {
    SexpRef form = sexp_doc_form(doc, f);
    if (!sexp_atom_is(sexp_head(form), "image")) continue;
    const int32_t id = sexp_find_int(form, "id").value_or(-1);
    if (id < 0) continue;
    // The id sizes the vector below, so the limit also bounds how much memory one bad entry can
    // claim.
    if (id > kTalkMaxImageId) {
      std::fprintf(stderr, "talk: %s: image id %d out of range, skipped\n", path.c_str(), id);
      continue;
    }
    // Ids may come in any order: the vector grows and keeps what is there. A repeated id
    // overwrites the earlier entry.
    if (r.images.size() < static_cast<size_t>(id) + 1) r.images.resize(static_cast<size_t>(id) + 1);
    UiImage& m = r.images[static_cast<size_t>(id)];
    // Without a slot the image stays in the table, but talk_draw_image skips it.
    m.slot = sexp_find_int(form, "slot").value_or(-1);
    m.asset = sexp_find_int(form, "asset").value_or(-1);
    SexpRef rect = sexp_find(form, "rect");
    m.x0 = static_cast<float>(talk_arg_int(rect, 0));
    m.y0 = static_cast<float>(talk_arg_int(rect, 1));
    m.x1 = static_cast<float>(talk_arg_int(rect, 2));
    m.y1 = static_cast<float>(talk_arg_int(rect, 3));
    SexpRef sheet = sexp_find(form, "sheet");
    m.sheet_width = static_cast<float>(talk_arg_int(sheet, 0));
    m.sheet_height = static_cast<float>(talk_arg_int(sheet, 1));
  }
  return true;
}

PortraitSprite sprite_row(SexpRef row) {
  PortraitSprite s;
  s.base = sexp_find_int(row, "base").value_or(-1);
  s.overlay = sexp_find_int(row, "overlay").value_or(-1);
  SexpRef phase = sexp_find(row, "phase");
  SexpRef offsets = sexp_find(row, "phase_offset");
  for (int i = 0; i < 3; ++i) {
    s.phase[i] = talk_arg_int(phase, i);
    // The offsets are one flat list of x, y pairs: phase 2 reads arguments 4 and 5.
    s.phase_offset[i][0] = talk_arg_int(offsets, 2 * i);
    s.phase_offset[i][1] = talk_arg_int(offsets, 2 * i + 1);
  }
  SexpRef overlay = sexp_find(row, "overlay_offset");
  s.overlay_offset[0] = talk_arg_int(overlay, 0);
  s.overlay_offset[1] = talk_arg_int(overlay, 1);
  return s;
}

PortraitActor actor_row(SexpRef row) {
  PortraitActor a;
  a.texture = sexp_find_int(row, "texture").value_or(-1);
  SexpRef ex = sexp_find(row, "expression");
  for (int e = 0; e < kTalkExpressions; ++e) a.expression[e] = talk_arg_int(ex, e);
  return a;
}

bool load_portrait_tables(ImageRegistry& r, const std::string& path, std::string& error) {
  SexpDocument doc;
  if (!sexp_load_file(path, doc, error)) return false;
  for (size_t f = 0; f < sexp_doc_size(doc); ++f) {
    SexpRef form = sexp_doc_form(doc, f);
    if (!sexp_is_list(form) || !sexp_atom_is(sexp_head(form), "table")) continue;
    const std::string_view name = sexp_text(sexp_child(form, 1));
    // Child 0 is the word table and child 1 its name, so the contents begin at child 2.
    for (SexpRef c = sexp_child(form, 2); sexp_is_valid(c); c = sexp_next(c)) {
      if (!sexp_is_list(c)) continue;
      SexpRef head = sexp_head(c);
      if (name == "portrait_bias_table" && sexp_atom_is(head, "values")) {
        for (int i = 0; i < kTalkActors; ++i) r.bias[i] = talk_arg_int(c, i);
      } else if (name == "portrait_sprite_table" && sexp_atom_is(head, "row")) {
        // Rows are appended in file order, and their position is their number.
        r.portrait_sprites.push_back(sprite_row(c));
      } else if (name == "portrait_actor_table" && sexp_atom_is(head, "row")) {
        r.actors.push_back(actor_row(c));
      }
    }
  }
  // The counts must match exactly. As rows are appended, loading twice into the same registry
  // fails here too.
  if (r.actors.size() != static_cast<size_t>(kTalkActors) ||
      r.portrait_sprites.size() != static_cast<size_t>(kTalkPortraitSprites)) {
    error = "portraits.sexp: expected 28 actors and 180 portrait sprites";
    return false;
  }
  return true;
}

bool load_texture_sets(ImageRegistry& r, const std::string& data_folder, std::string& error) {
  const std::string path = data_folder + "/manifest.sexp";
  SexpDocument doc;
  if (!sexp_load_file(path, doc, error)) return false;
  for (size_t f = 0; f < sexp_doc_size(doc); ++f) {
    SexpRef form = sexp_doc_form(doc, f);
    if (!sexp_atom_is(sexp_head(form), "texture-set")) continue;
    TextureSetEntry set;
    const int32_t number = sexp_find_int(form, "asset").value_or(-1);
    set.first_slot = talk_arg_int(sexp_find(form, "slots"), 0);
    const std::string folder = data_folder + "/" + std::string(sexp_text(sexp_find_arg(form, "dir", 0)));
    for (SexpRef c = sexp_child(form, 1); sexp_is_valid(c); c = sexp_next(c)) {
      if (!sexp_is_list(c) || !sexp_atom_is(sexp_head(c), "texture")) continue;
      const std::optional<int32_t> index = sexp_find_int(c, "index");
      // Index 0 is valid, so a missing index is told apart by the optional rather than by a
      // default.
      if (!index || *index < 0) continue;
      if (*index > kTalkMaxTextureIndex) {
        std::fprintf(stderr, "talk: %s: texture index %d out of range, skipped\n", path.c_str(), *index);
        continue;
      }
      // The position in files is the texture index, which talk_request_texture_set adds to the
      // first slot; indices the manifest leaves out still take up a place.
      if (set.files.size() < static_cast<size_t>(*index) + 1) set.files.resize(static_cast<size_t>(*index) + 1);
      set.files[static_cast<size_t>(*index)] = folder + "/" + std::string(sexp_text(sexp_find_arg(c, "file", 0)));
    }
    // A later set with the same asset number replaces the earlier one.
    r.texture_sets[number] = std::move(set);
  }
  return true;
}

}  // namespace

// Anything that is not a list reads as 0, so callers can pass the result of a search without
// testing it first.
int talk_arg_int(SexpRef list, int i) {
  if (i < 0 || !sexp_is_list(list)) return 0;
  return talk_atom_int(sexp_arg(list, static_cast<uint32_t>(i)));
}

bool talk_load_portraits(ImageRegistry& registry, const std::string& data_folder, std::string& error) {
  return load_image_table(registry, data_folder + "/ui/images.sexp", error) &&
         load_portrait_tables(registry, data_folder + "/ui/layouts/portraits.sexp", error) &&
         load_texture_sets(registry, data_folder, error);
}

// A negative first_slot means the set's own first slot from the manifest. With first slot 100 and
// three files, slots 100 to 102 are requested, replacing earlier requests for them. An unknown set
// returns false and leaves the requests alone.
bool talk_request_texture_set(TextureRequests& requests, const ImageRegistry& registry, int set, int first_slot) {
  auto it = registry.texture_sets.find(set);
  if (it == registry.texture_sets.end()) return false;
  const int first = first_slot < 0 ? it->second.first_slot : first_slot;
  for (size_t i = 0; i < it->second.files.size(); ++i) {
    requests[static_cast<int>(static_cast<uint32_t>(first) + static_cast<uint32_t>(i))] = it->second.files[i];
  }
  return true;
}

// Draws the image unscaled at x, y; an id outside the table or an image without a slot adds
// nothing to the list.
void talk_draw_image(std::vector<SpriteItem>& draw, const ImageRegistry& registry, int image, float x, float y,
                     int layer, uint32_t color, float opacity, int bias) {
  if (image < 0 || static_cast<size_t>(image) >= registry.images.size()) return;
  const UiImage& m = registry.images[static_cast<size_t>(image)];
  if (m.slot < 0) return;
  SpriteItem item = talk_sprite_item();
  // The bias picks another texture with the same source rectangle: slot 40 with bias 3 draws from
  // 43. The sum is unsigned, so it wraps instead of overflowing.
  item.texture_ref = static_cast<int32_t>(static_cast<uint32_t>(m.slot) + static_cast<uint32_t>(bias));
  item.uv0[0] = m.x0;
  item.uv0[1] = m.y0;
  item.uv1[0] = m.x1;
  item.uv1[1] = m.y1;
  item.uv_size[0] = m.sheet_width;
  item.uv_size[1] = m.sheet_height;
  item.position[0] = x;
  item.position[1] = y;
  // The size on screen is that of the source rectangle: x0 10 and x1 74 give a width of 64.
  item.size[0] = m.x1 - m.x0;
  item.size[1] = m.y1 - m.y0;
  item.colour = color;
  item.opacity = opacity;
  item.layer = static_cast<uint32_t>(layer);
  talk_draw_list_push(draw, item);
}
