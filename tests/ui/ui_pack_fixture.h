// A Ui over a core pack holding the given S-expression files, for the
// readers of layout, timeline and text files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "src/packs/pack_file.h"
#include "src/packs/pack_library.h"
#include "src/ui/ui_kit.h"
#include "tests/fixtures/data_folder.h"

namespace ui_test {

using Files = std::map<std::string, std::string>;  // file name -> text

// An image table of n images, each w x h.
inline void size_images(Ui& ui, size_t n, float w, float h) {
  ui.images.images.resize(n);
  for (UiImage& im : ui.images.images) {
    im.x1 = w;
    im.y1 = h;
  }
}

struct PackedUi {
  fixtures::DataFolder data{"ui_pack_fixture"};
  PackLibrary packs;
  Ui ui;
  // Every file goes into the core pack and the Ui's file-to-pack map; each
  // name of white_textures is one opaque white 4 x 4 BC1 block there too.
  explicit PackedUi(const Files& files, const std::vector<std::string>& white_textures = {}) {
    PackBuilder b;
    for (const auto& [name, text] : files) {
      b.add_entry(PACK_SEXP_TABLE, -1, name, std::vector<uint8_t>(text.begin(), text.end()));
      ui.file_packs[name] = "core";
    }
    for (const std::string& name : white_textures) {
      PackBuilderEntry& e = b.add_entry(PACK_TEXTURE, -1, name, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
      e.record.kind_word0 = 1;  // BC1
      e.record.kind_word1 = 4;
      e.record.kind_word2 = 4;
      e.record.kind_word3 = 1;
      ui.file_packs[name] = "core";
    }
    std::string path = data.root + "/core.pack", error;
    uint64_t size = 0;
    EXPECT_TRUE(b.write(path, data.root, 0, size, error)) << error;
    EXPECT_TRUE(load_pack_file(path, packs.core, error)) << error;
    packs.core.name = "core";
    ui.packs = &packs;
    ui.data_folder = data.root;
  }
};

}  // namespace ui_test
