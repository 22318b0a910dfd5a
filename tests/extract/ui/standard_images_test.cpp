// The standard images' TGA and BMP decoder, checked against ImageMagick's
// reading of the same files, its refusals (the sizes that would wrap in 32
// bits, palettes past the file, sides of 0), and the step over a disc with
// one picture missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/family_run.h"
#include "tests/fixtures/run_command.h"
#include "tests/fixtures/ui_game.h"
#include "tools/extract/png_writer/png_writer.h"
#include "tools/extract/ui/standard_images.h"

namespace standard_images_test {

using Bytes = std::vector<uint8_t>;

void le(Bytes& b, size_t at, uint32_t v, int n) {
  for (int k = 0; k < n; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// Stored pixel (x, y) of a test picture, as (blue, green, red, alpha).
uint8_t channel(int x, int y, int c) { return static_cast<uint8_t>(x * 40 + y * 70 + c * 50 + 7); }

// A TGA of type 2 with the rows as stored bottom-up or (descriptor 0x20)
// top-down; two bytes of image ID before the pixels.
Bytes tga(int w, int h, int bits, bool top_down, uint8_t type = 2) {
  Bytes b(18 + 2);
  b[0] = 2;
  b[2] = type;
  le(b, 12, static_cast<uint32_t>(w), 2);
  le(b, 14, static_cast<uint32_t>(h), 2);
  b[16] = static_cast<uint8_t>(bits);
  b[17] = top_down ? 0x20 : 0;
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bits / 8; ++c) b.push_back(channel(x, top_down ? row : h - 1 - row, c));
  return b;
}

// An uncompressed BMP with a 40-byte info header, rows bottom-up and padded
// to four bytes; 8 bits use a palette of 256 entries (index = x + 3y).
Bytes bmp(int w, int h, int bits) {
  const uint32_t palette = bits == 8 ? 1024 : 0;
  Bytes b(54 + palette);
  b[0] = 'B';
  b[1] = 'M';
  const size_t row = (static_cast<size_t>(bits) * static_cast<size_t>(w) / 8 + 3) / 4 * 4;
  le(b, 2, static_cast<uint32_t>(b.size() + row * static_cast<size_t>(h)), 4);
  le(b, 10, 54 + palette, 4);
  le(b, 14, 40, 4);
  le(b, 18, static_cast<uint32_t>(w), 4);
  le(b, 22, static_cast<uint32_t>(h), 4);
  le(b, 26, 1, 2);
  le(b, 28, static_cast<uint32_t>(bits), 2);
  for (uint32_t i = 0; i < palette / 4; ++i)
    for (int c = 0; c < 3; ++c)
      b[54 + 4 * i + static_cast<uint32_t>(c)] = static_cast<uint8_t>(i * 9 + static_cast<uint32_t>(c) * 80);
  for (int r = 0; r < h; ++r) {
    const int y = h - 1 - r;
    Bytes line;
    for (int x = 0; x < w; ++x) {
      if (bits == 8)
        line.push_back(static_cast<uint8_t>(x + 3 * y));
      else
        for (int c = 0; c < bits / 8; ++c) line.push_back(channel(x, y, c));
    }
    line.resize(row, 0xEE);
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

struct StandardImages : ::testing::Test {
  fixtures::DataFolder work{"extract_ui_standard"};
  std::string save(const std::string& name, const Bytes& b) {
    const std::string path = work.root + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  }
};

TEST_F(StandardImages, DecodesAsImageMagickReads) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"a24.tga", tga(3, 2, 24, false)}, {"b24.tga", tga(3, 2, 24, true)}, {"c32.tga", tga(5, 3, 32, false)},
      {"d32.tga", tga(2, 4, 32, true)},  {"e8.bmp", bmp(5, 3, 8)},         {"f24.bmp", bmp(3, 2, 24)},
      {"g32.bmp", bmp(4, 3, 32)},
  };
  for (const auto& c : cases) {
    UiStandardPicture p;
    ASSERT_TRUE(ui_decode_standard_image(c.name, c.bytes, p)) << c.name;
    const std::string ours = work.root + "/" + c.name + ".png";
    ASSERT_TRUE(cook_texture_write_png(ours, p.width, p.height, p.pixels));
    // Only the 32-bit TGAs carry an alpha ImageMagick reads: it takes a 32-bit
    // BMP's fourth byte as unused, and where the format has none its 6.9.11
    // readers give some pixels an alpha that varies from run to run (by its
    // environment and processor count). There the colours must agree, and
    // the alpha here is opaque but for the 32-bit BMP's, which it keeps.
    const std::string name = c.name;
    const bool colours_only = name != "c32.tga" && name != "d32.tga";
    if (colours_only && name != "g32.bmp")
      for (size_t i = 3; i < p.pixels.size(); i += 4) ASSERT_EQ(p.pixels[i], 255) << c.name << " pixel " << i / 4;
    const std::string theirs = work.root + "/" + c.name + ".magick.png";
    // ImageMagick keeps a bottom-up TGA's rows as stored and marks the orientation.
    fixtures::checked_output("convert '" + save(c.name, c.bytes) + "' -auto-orient" +
                             (colours_only ? " -alpha off" : "") + " 'PNG32:" + theirs + "'");
    std::string ours_cmp = ours;
    if (colours_only) {
      ours_cmp = ours + ".rgb.png";
      fixtures::checked_output("convert '" + ours + "' -alpha off 'PNG32:" + ours_cmp + "'");
    }
    EXPECT_EQ(fixtures::image_differing_pixels(theirs, ours_cmp), 0) << c.name;
  }
}

TEST_F(StandardImages, RowOrderAlphaAndPadding) {
  UiStandardPicture p;
  // Bottom-up: the first stored row is the last output row.
  ASSERT_TRUE(ui_decode_standard_image("x.tga", tga(3, 2, 24, false), p));
  EXPECT_EQ(p.pixels[0], channel(0, 0, 2));
  EXPECT_EQ(p.pixels[3], 255);
  const Bytes t = tga(3, 2, 24, true);
  ASSERT_TRUE(ui_decode_standard_image("x.tga", t, p));
  EXPECT_EQ(p.pixels[(3 + 0) * 4], t[20 + 9 + 2]);  // TGA rows are 9 bytes: no padding
  ASSERT_TRUE(ui_decode_standard_image("x.bmp", bmp(4, 3, 32), p));
  EXPECT_EQ(p.pixels[3], channel(0, 0, 3));  // a 32-bit BMP keeps its alpha
  const Bytes b = bmp(3, 2, 24);
  ASSERT_TRUE(ui_decode_standard_image("x.bmp", b, p));
  EXPECT_EQ(b.size(), 54u + 2 * 12);   // 9-byte rows padded to 12
  EXPECT_EQ(p.pixels[2], b[54 + 12]);  // row 0 is stored second
  // ".TGA" is no TGA: read as a BMP, which it is not.
  EXPECT_FALSE(ui_decode_standard_image("x.TGA", tga(3, 2, 24, false), p));
}

TEST_F(StandardImages, RefusesWhatItCantReadSoundly) {
  Bytes wide = bmp(1, 1, 32);
  le(wide, 18, 0x40000000, 4);  // 32 x 2^30 / 8: a row of 2^32 bytes, 0 in 32 bits
  le(wide, 22, 16, 4);
  Bytes tall = bmp(1, 1, 24);
  le(tall, 22, 0x7FFFFFFF, 4);
  Bytes far_palette = bmp(2, 2, 8);
  le(far_palette, 14, 0xFFFFFF00, 4);  // the palette starts past the file
  Bytes late_entry = bmp(2, 1, 8);
  late_entry.resize(54 + 8 + 4);  // two entries, then the pixels
  le(late_entry, 10, 54 + 8, 4);
  late_entry[54 + 8] = 0;
  late_entry[54 + 8 + 1] = 2;  // entry 2 lies in the pixels' bytes: still in the file
  Bytes past_entry = late_entry;
  past_entry[54 + 8 + 1] = 3;  // entry 3 ends past the file
  Bytes zero_width = bmp(2, 2, 24);
  le(zero_width, 18, 0, 4);
  Bytes negative_height = bmp(2, 2, 24);
  le(negative_height, 22, static_cast<uint32_t>(-2), 4);
  Bytes compressed = bmp(2, 2, 24);
  le(compressed, 30, 1, 4);
  Bytes short_tga = tga(3, 2, 24, false);
  short_tga.pop_back();
  const struct {
    const char* name;
    Bytes bytes;
    bool ok;
  } cases[] = {
      {"wide.bmp", wide, false},
      {"tall.bmp", tall, false},
      {"far_palette.bmp", far_palette, false},
      {"late_entry.bmp", late_entry, true},
      {"past_entry.bmp", past_entry, false},
      {"zero_width.bmp", zero_width, false},
      {"negative.bmp", negative_height, false},
      {"compressed.bmp", compressed, false},
      {"bits16.bmp", bmp(2, 2, 16), false},
      {"rle.tga", tga(2, 2, 24, false, 10), false},
      {"index.tga", tga(2, 2, 8, false), false},
      {"empty.tga", tga(0, 2, 24, false), false},
      {"short.tga", short_tga, false},
      {"tiny.bmp", Bytes(53, 0), false},
  };
  for (const auto& c : cases) {
    UiStandardPicture p;
    EXPECT_EQ(ui_decode_standard_image(c.name, c.bytes, p), c.ok) << c.name;
  }
}

TEST_F(StandardImages, TheStepGoesOnPastAMissingPicture) {
  fixtures::UiGame g;
  for (const UiStandardImageDef& d : UI_STANDARD_IMAGES) {
    const std::string name = d.file;
    if (name == "wave02.bmp") continue;
    g.files["Media/systemdata/" + name] = name.ends_with(".tga") ? tga(4, 2, 32, false) : bmp(3, 5, 24);
  }
  ExtractSource source;
  std::string error, doc;
  ASSERT_TRUE(fixtures::open_ui_game(g, work.root + "/game", source, error)) << error;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(cook_ui_standard_images(source, work.root + "/out", doc));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: can't read Media/systemdata/wave02.bmp\n");
  EXPECT_EQ(fixtures::lines_of(doc).size(), 7u);
  EXPECT_EQ(
      fixtures::lines_of(doc)[0],
      "(standard-image (file \"standard/bump_light.png\") (source \"Media/systemdata/bump_light.tga\") (size 4 2) "
      "(use \"shaders_init: the bump light texture\"))");
  EXPECT_NE(doc.find("(file \"standard/yurayuraTest.png\") (source \"Media/systemdata/yurayuraTest.bmp\") (size 3 5)"),
            std::string::npos);
  EXPECT_EQ(tree(work.root + "/out/ui/images/standard").size(), 7u);
  // A PNG that can't be saved ends the step.
  std::filesystem::create_directories(work.root + "/out2/ui/images/standard/muteki01.png");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cook_ui_standard_images(source, work.root + "/out2", doc));
  testing::internal::GetCapturedStderr();
}

}  // namespace standard_images_test
