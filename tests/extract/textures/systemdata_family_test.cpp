// The system pictures family: TGAs of both origins, depths and an ID field,
// BMPs from ImageMagick, the refused kinds, the upper-case extension, a name
// without one, the name clash and the oversized headers; every written PNG
// read back by Pillow.
#include "tools/extract/textures/systemdata_family.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/extract/models/writer_test_tools.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/texture_game.h"
#include "tools/extract/driver/extract_driver.h"

namespace systemdata_family_test {

namespace fs = std::filesystem;

// The two sides differ, so a picture with width and height swapped can't pass, and W is not a
// multiple of 4, so a 24-bit BMP row of 15 bytes is padded to 16. The expected forms below spell
// these sides out as "(size 5 3)" and must change with them.
constexpr int W = 5, H = 3;

// Every pixel different, alpha included.
std::vector<uint8_t> source_rgba() {
  std::vector<uint8_t> p(W * H * 4);
  // The sum is cut to a byte: the first pixel is 17, 46, 75 with alpha 204, and the second pixel's
  // alpha, 320, becomes 64. The varied alpha shows whether a converter kept it or filled in 255.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(17 + i * 29 + (i % 4 == 3 ? 100 : 0));
  return p;
}

// What a source without alpha must convert to. The pixels come in by value, so the caller's own
// copy keeps its alpha.
std::vector<uint8_t> opaque(std::vector<uint8_t> p) {
  for (size_t i = 3; i < p.size(); i += 4) p[i] = 255;
  return p;
}

// Builds a TGA by hand. The width argument goes into the header only and the height is capped at H
// for the pixels, so a huge picture is a header with huge sides followed by the same 15 pixels.
std::vector<uint8_t> tga(uint8_t type, uint8_t depth, bool top_down, uint8_t id_length, uint32_t width = W,
                         uint32_t height = H) {
  std::vector<uint8_t> b(18 + id_length, 0x77);  // colour-map fields and the ID: noise
  b[0] = id_length;
  b[2] = type;
  // Sides are stored low byte first: 32768 becomes 0x00, 0x80.
  b[12] = uint8_t(width), b[13] = uint8_t(width >> 8), b[14] = uint8_t(height), b[15] = uint8_t(height >> 8);
  b[16] = depth;
  // Bit 0x20 says that the first stored row is the top one. The low four bits, meant for the alpha
  // depth, stay 0 even at 32 bits, and b32.tga is still expected to keep its alpha.
  b[17] = top_down ? 0x20 : 0x00;
  const std::vector<uint8_t> p = source_rgba();
  for (uint32_t r = 0; r < std::min<uint32_t>(height, H); ++r) {
    // Bottom-up files store the last row first: with H = 3, file row 0 is picture row 2.
    const uint32_t row = top_down ? r : H - 1 - r;
    for (uint32_t x = 0; x < W; ++x) {
      const uint8_t* px = &p[(row * W + x) * 4];
      // TGA stores blue, green, red, then alpha.
      b.insert(b.end(), {px[2], px[1], px[0]});
      if (depth == 32) b.push_back(px[3]);
      // At depth 16 each pixel still takes 4 bytes where the header calls for 2, so the file is
      // long enough and its refusal can't come from missing data.
      if (depth == 16) b.push_back(0);
    }
  }
  return b;
}

// A file that can't be opened comes back as an empty vector, with no error of its own.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ImageMagick's picture of the source RGBA, with its options before the output.
std::vector<uint8_t> magick(const std::string& dir, const std::string& options, const std::string& output) {
  const std::string raw = dir + "/source.rgba";
  {
    const std::vector<uint8_t> p = source_rgba();
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before ImageMagick reads them.
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
  }
  int status = 0;
  writer_tests::run("convert -size " + std::to_string(W) + "x" + std::to_string(H) + " -depth 8 rgba:" + raw + " " +
                        options + " '" + dir + "/" + output + "' 2>&1",
                    &status);
  EXPECT_EQ(status, 0) << output;
  return read_file(dir + "/" + output);
}

// The RGBA bytes Pillow reads from a picture, as hex. A PNG must be RGBA
// already; another file is widened to it.
std::string pillow_rgba(const std::string& path, bool png) {
  // Prints "width height hex". A PNG in another mode is not widened: its hex part stays empty, so
  // the comparison fails instead of hiding the wrong mode.
  return writer_tests::run(writer_tests::python() +
                           " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                           "im = im if sys.argv[2] == '1' or im.mode == 'RGBA' else im.convert('RGBA'); "
                           "print(im.size[0], im.size[1], im.tobytes().hex() if im.mode == 'RGBA' else '')\" '" +
                           path + "' " + (png ? "1" : "0"));
}

// Must match the Python print above to the letter, spaces and final newline included; the source
// picture starts "5 3 112e4bcc".
std::string hex_of(int w, int h, const std::vector<uint8_t>& p) {
  std::string s = std::to_string(w) + " " + std::to_string(h) + " ";
  char two[3];
  for (uint8_t v : p) {
    std::snprintf(two, sizeof two, "%02x", v);
    s += two;
  }
  return s + "\n";
}

// A 14-byte file header and a 40-byte info header with no pixels after them. A negative height,
// which means rows from the top down, keeps its bit pattern through the cast.
std::vector<uint8_t> bmp_header(int32_t width, int32_t height) {
  std::vector<uint8_t> b(54, 0);
  b[0] = 'B', b[1] = 'M';
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  put(2, 54), put(10, 54), put(14, 40), put(18, uint32_t(width)), put(22, uint32_t(height));
  b[26] = 1, b[28] = 32;
  return b;
}

// A 12-byte core header cut inside its bit count: SDL's memory reader still
// hands over the low byte, so the file states its sides at that depth.
std::vector<uint8_t> cut_core_bmp(uint16_t width, uint16_t height, uint8_t bits) {
  // The file header and core header together need 14 + 12 = 26 bytes. At 25, the low byte of the
  // bit count at offset 24 is the last one present.
  std::vector<uint8_t> b(25, 0);
  b[0] = 'B', b[1] = 'M', b[14] = 12;
  b[18] = uint8_t(width), b[19] = uint8_t(width >> 8), b[20] = uint8_t(height), b[21] = uint8_t(height >> 8);
  b[22] = 1, b[24] = bits;
  return b;
}

// An entry with empty rgba is looked up in the work folder under the same name, so it must be a
// file that magick wrote there.
struct Written {
  std::string file;           // in Media/systemdata
  std::vector<uint8_t> rgba;  // empty: as Pillow reads the file
};

TEST(SystemdataFamily, ConvertsEachPictureOrSaysWhy) {
  const fixtures::DataFolder work("extract_pictures_systemdata_work");
  const std::vector<uint8_t> rgba = source_rgba();
  fixtures::TextureGamePlan plan;
  plan.texture_sets = 1;
  auto& files = plan.system_pictures;
  files["a24.tga"] = tga(2, 24, false, 0);
  files["b32.tga"] = tga(2, 32, true, 5);
  files["c24.tga"] = magick(work.root, "-alpha off -type TrueColor -compress None -orient TopLeft", "c24.tga");
  files["d32.tga"] = magick(work.root, "-type TrueColorAlpha -compress None -orient BottomLeft", "d32.tga");
  // Checks that ImageMagick obeyed the orientation options, so that both row orders are really
  // tested on files from another writer.
  ASSERT_EQ(files["c24.tga"][17] & 0x20, 0x20);
  ASSERT_EQ(files["d32.tga"][17] & 0x20, 0);
  files["e24.bmp"] = magick(work.root, "-alpha off -type TrueColor", "BMP3:e24.bmp");
  files["f32.bmp"] = magick(work.root, "-type TrueColorAlpha -define bmp:format=bmp4", "f32.bmp");
  // These copies must follow the lines that fill e24.bmp and a24.tga. The two g files would both
  // become g.png, and the BMP is the one expected to win.
  files["noext"] = files["e24.bmp"];
  files["g.bmp"] = files["e24.bmp"];
  files["g.tga"] = files["a24.tga"];
  files["rle.tga"] = magick(work.root, "-type TrueColor -compress RLE", "rle.tga");
  files["pal.tga"] = magick(work.root, "-type Palette -compress None", "pal.tga");
  files["x16.tga"] = tga(2, 16, false, 0);
  files["UP.TGA"] = files["a24.tga"];
  // One byte short: 18 + 5 x 3 x 3 is 63 bytes and this holds 62.
  files["short.tga"] = std::vector<uint8_t>(files["a24.tga"].begin(), files["a24.tga"].end() - 1);
  files["tiny.tga"] = {1, 2, 3};
  // 18 + 32768 x 32768 x 4 is 18 in 32 bits.
  files["huge.tga"] = tga(2, 32, true, 0, 32768, 32768);
  // The stated pixels need 30000 x 30000 x 4 = 3,600,000,000 bytes, which fits 32 unsigned bits
  // but not signed ones; the file has 54 bytes.
  files["huge.bmp"] = bmp_header(30000, -30000);
  // 25 bytes, short of a whole header, that SDL would still clear 12 MB for.
  files["cut.bmp"] = cut_core_bmp(2000, 2000, 24);
  // Type 10 is run-length true colour and type 1 is colour-mapped. Had ImageMagick written another
  // type, the refusals below would test the wrong thing.
  ASSERT_EQ(files["rle.tga"][2], 10);
  ASSERT_EQ(files["pal.tga"][2], 1);

  // UP.TGA is in neither this list nor the refused one, since its message is the loader's own; it
  // is checked apart, further down.
  const std::vector<Written> written = {
      {"a24.tga", opaque(rgba)}, {"b32.tga", rgba}, {"c24.tga", {}},         {"d32.tga", {}},
      {"e24.bmp", opaque(rgba)}, {"f32.bmp", rgba}, {"g.bmp", opaque(rgba)}, {"noext", opaque(rgba)},
  };
  const std::string tga_refusal = ": not an uncompressed true-colour TGA\n";
  const std::map<std::string, std::string> refused = {
      {"rle.tga", tga_refusal},
      {"pal.tga", tga_refusal},
      {"x16.tga", tga_refusal},
      {"short.tga", tga_refusal},
      {"tiny.tga", tga_refusal},
      {"huge.tga", tga_refusal},
      {"huge.bmp", ": the BMP states more pixels than its file holds\n"},
      {"cut.bmp", ": the BMP states more pixels than its file holds\n"},
      {"g.tga", ": its picture name is taken by g.bmp\n"},
  };

  const fixtures::SyntheticGame game = fixtures::texture_game(plan);
  const fixtures::DataFolder disc("extract_pictures_systemdata_disc");
  ExtractSource source;
  std::string error;
  ASSERT_TRUE(fixtures::open_texture_game(game, disc.root, source, error)) << error;

  const fixtures::DataFolder out("extract_pictures_systemdata");
  ExtractOutput output;
  output.root = out.root;
  FamilyManifest manifest;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The family succeeds although ten of the files are refused: a refusal costs a log line, not the
  // run.
  const bool ok = write_systemdata_family(source, output, manifest);
  const std::string stdout_text = testing::internal::GetCapturedStdout();
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ok);
  EXPECT_EQ(stdout_text, "systemdata: " + std::to_string(written.size()) + " pictures\n");

  // Forms and log lines come in the listing's order.
  std::string forms, lines;
  for (const std::string& name : disc_list_files(source.disc, "Media/systemdata")) {
    if (const auto it = refused.find(name); it != refused.end())
      lines += "systemdata: can't convert " + name + it->second;
    for (const Written& w : written) {
      if (w.file != name) continue;
      // For a name without a dot, rfind gives npos and substr keeps the whole name, so "noext"
      // becomes noext.png.
      const std::string base = name.substr(0, name.rfind('.'));
      forms += "(picture (source \"Media/systemdata/" + name + "\") (size 5 3) (file \"textures/systemdata/" + base +
               ".png\"))\n";
    }
  }
  std::string got_forms;
  for (const std::string& f : manifest.forms) got_forms += f + "\n";
  EXPECT_EQ(got_forms, forms);
  // The upper-case extension went to the BMP loader, which said why in its own words.
  const std::string up = "systemdata: can't convert UP.TGA: ";
  const size_t at = stderr_text.find(up);
  ASSERT_NE(at, std::string::npos) << stderr_text;
  const size_t end = stderr_text.find('\n', at);
  EXPECT_GT(end, at + up.size());
  // With the UP.TGA line cut out, the rest of the log can be compared exactly, whatever words the
  // loader used.
  std::string other_lines = stderr_text;
  other_lines.erase(at, end + 1 - at);
  EXPECT_EQ(other_lines, lines);

  for (const Written& w : written) {
    const std::string base = w.file.substr(0, w.file.rfind('.'));
    // Both ways of getting the expected text give the same format, so one comparison covers sides,
    // mode and pixels.
    const std::string expected = w.rgba.empty() ? pillow_rgba(work.path(w.file), false) : hex_of(W, H, w.rgba);
    EXPECT_EQ(pillow_rgba(out.path("textures/systemdata/" + base + ".png"), true), expected) << w.file;
  }
  EXPECT_FALSE(fs::exists(out.path("textures/systemdata/UP.png")));
  EXPECT_FALSE(fs::exists(out.path("textures/systemdata/rle.png")));
}

// Two ways to end with no picture: first a disc whose single system picture is a one-byte TGA,
// then a disc planned with none. Both must return false, leave the manifest without forms and
// still print the count of 0.
TEST(SystemdataFamily, NoPictureFailsTheFamily) {
  fixtures::TextureGamePlan plan;
  plan.texture_sets = 1;
  plan.system_pictures["bad.tga"] = {0};
  const fixtures::DataFolder disc("extract_pictures_systemdata_bad");
  ExtractSource source;
  std::string error;
  ASSERT_TRUE(fixtures::open_texture_game(fixtures::texture_game(plan), disc.root, source, error)) << error;
  for (bool with_folder : {true, false}) {
    if (!with_folder) {
      plan.system_pictures.clear();
      // The second game is built in a subfolder, apart from the first one's files, and the same
      // source is opened again on it.
      ASSERT_TRUE(fixtures::open_texture_game(fixtures::texture_game(plan), disc.root + "/none", source, error));
    }
    const fixtures::DataFolder out("extract_pictures_systemdata_none");
    ExtractOutput output;
    output.root = out.root;
    FamilyManifest manifest;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(write_systemdata_family(source, output, manifest));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "systemdata: 0 pictures\n");
    EXPECT_TRUE(manifest.forms.empty());
  }
}

}  // namespace systemdata_family_test
