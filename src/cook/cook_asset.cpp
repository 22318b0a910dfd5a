/*
 * Loads one picture, picks its block format and encodes it; only the load can fail, and without a
 * record the format choice gets a null format and zero sizes.
 */
#include "src/cook/cook_texture.h"
#include "src/cook/pack_plan.h"

bool cook_asset(const std::string& path, const PlanTexture* texture, bool mips, CookedTexture& result,
                std::string& error) {
  CookPicture picture;
  if (!cook_load_picture(path, picture, error)) return false;
  std::string_view format;
  if (texture) format = texture->format;
  const int32_t chosen = cook_choose_format(picture, texture ? &format : nullptr, texture ? texture->width : 0,
                                            texture ? texture->height : 0);
  cook_encode_picture(picture, chosen, mips, result);
  return true;
}
