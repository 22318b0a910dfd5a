// The readers the table harness drives and the files each reads, shared with
// the seed maker so both agree on the order of the parts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class CookTableKind { Manifest, UiImages, StageScene, FighterAssets, Collision, Plan, PcArt };

struct CookTableReader {
  CookTableKind kind;
  const char* name;
  std::vector<std::string> files;
};

inline const CookTableReader kCookTableReaders[] = {
    {CookTableKind::Manifest, "manifest", {"manifest.sexp"}},
    {CookTableKind::UiImages, "ui_images", {"ui/images.sexp"}},
    {CookTableKind::StageScene, "stage_scene", {"tables/stage_scene.sexp"}},
    {CookTableKind::FighterAssets, "fighter_assets", {"tables/vt_graphs.sexp", "tables/fighter_assets.sexp"}},
    {CookTableKind::Collision, "collision", {"collision/0501.sexp"}},
    {CookTableKind::Plan,
     "plan",
     {"manifest.sexp", "ui/images.sexp", "tables/stage_scene.sexp", "tables/vt_graphs.sexp",
      "tables/fighter_assets.sexp"}},
    {CookTableKind::PcArt, "pc_art", {"ui/images.sexp"}},
};
inline constexpr size_t kCookTableReaderCount = sizeof kCookTableReaders / sizeof kCookTableReaders[0];
