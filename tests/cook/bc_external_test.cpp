// Our blocks decoded by decoders nobody here wrote: Pillow's DDS reader
// (Debian's python3-pil, so the system interpreter).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "src/cook/bc1.h"
#include "src/cook/bc7.h"
#include "src/cook/bc7_tables.h"
#include "tests/cook/bc_test_util.h"

namespace {

// Appends `v` low byte first whatever the host's byte order, as DDS fields are little-endian: 124
// goes out as 7C 00 00 00.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A one-level DDS file around `blocks`.
void write_dds(const std::string& path, int w, int h, const char* fourcc, const std::vector<uint8_t>& blocks) {
  std::string s = "DDS ";
  // The size field leaves out the four magic bytes: seven words, eleven reserved words, a 32-byte
  // pixel format and five closing words make 28 + 44 + 32 + 20 = 124.
  put32(s, 124);
  put32(s, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
  // DDS stores height ahead of width, so swapping these two lines would transpose the picture's
  // dimensions.
  put32(s, static_cast<uint32_t>(h));
  put32(s, static_cast<uint32_t>(w));
  put32(s, static_cast<uint32_t>(blocks.size()));
  put32(s, 0);
  put32(s, 1);
  for (int i = 0; i < 11; ++i) put32(s, 0);
  put32(s, 32);
  put32(s, 0x4);
  s.append(fourcc, 4);
  for (int i = 0; i < 5; ++i) put32(s, 0);
  put32(s, 0x1000);
  for (int i = 0; i < 4; ++i) put32(s, 0);
  // The five-word extension belongs in the file only under the DX10 code. For DXT1 and DXT5 a
  // reader expects the blocks right after the first 128 bytes.
  if (std::strcmp(fourcc, "DX10") == 0) {
    put32(s, 98);  // BC7_UNORM
    put32(s, 3);
    put32(s, 0);
    put32(s, 1);
    put32(s, 0);
  }
  s.append(reinterpret_cast<const char*>(blocks.data()), blocks.size());
  // The stream is a temporary, so it is flushed and closed by the end of this statement, before
  // any reader opens the file.
  std::ofstream(path, std::ios::binary) << s;
}

struct Encoded {
  std::vector<uint8_t> blocks;
  std::vector<uint8_t> decoded;  // by our decoders
};

// Runs each block through `enc` and then `dec`, keeping both the compressed bytes and our decoding
// of them. `enc` takes the destination first, while `dec` takes the source first. Blocks are
// visited row by row, one at a time, which lets a stateful `enc` count its calls.
template <typename Enc, typename Dec>
Encoded encode(const TestPicture& pic, size_t block_size, Enc enc, Dec dec) {
  Encoded e;
  e.decoded.resize(pic.rgba.size());
  // Partial blocks count as whole ones: a width of 6 gives (6 + 3) / 4 = 2 blocks.
  const int bw = (pic.width + 3) / 4, bh = (pic.height + 3) / 4;
  e.blocks.resize(static_cast<size_t>(bw) * bh * block_size);
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      uint8_t block[64], out[64];
      picture_block(pic, bx, by, block);
      uint8_t* b = e.blocks.data() + (static_cast<size_t>(by) * bw + bx) * block_size;
      enc(b, block);
      dec(b, out);
      // Pixels that picture_block repeated past the right or bottom edge are dropped here, so
      // `decoded` keeps the picture's exact size.
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
          if (bx * 4 + i < pic.width && by * 4 + j < pic.height)
            std::memcpy(e.decoded.data() + ((static_cast<size_t>(by) * 4 + j) * pic.width + bx * 4 + i) * 4,
                        out + 4 * (4 * j + i), 4);
    }
  return e;
}

}  // namespace

TEST(BcExternal, PillowDecodesOurBlocks) {
  bc_init_bc1(0);
  bc_init_bc7();
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("dusk_bc_pillow_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::string exact_args, bc1_args;
  int n = 0;
  // Writes one numbered pair, compressed blocks and our own decoding, and adds both paths to
  // `args`. The leading space lets the list be glued straight onto the script's command line.
  auto save = [&](const TestPicture& pic, const char* fourcc, const Encoded& e, std::string& args) {
    const std::string base = dir + "/p" + std::to_string(n++);
    write_dds(base + ".dds", pic.width, pic.height, fourcc, e.blocks);
    std::ofstream(base + ".raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(e.decoded.data()), static_cast<std::streamsize>(e.decoded.size()));
    args += " " + base + ".dds " + base + ".raw";
  };
  Bc7Params params;
  for (const char* kind : {"gradient", "noise", "edges", "alpha_ramp", "smooth"}) {
    const TestPicture pic = make_test_picture(kind, 32, 24, 9);
    // BC1 and BC3 pairs share a list apart from BC7, because the script is run on them separately
    // with a different first argument.
    save(pic, "DXT1",
         encode(
             pic, 8, [](uint8_t* b, const uint8_t* s) { bc_encode_bc1(10, b, s, false, false, nullptr); },
             [](const uint8_t* b, uint8_t* o) { bc1_decode_block(b, o, true, 0); }),
         bc1_args);
    save(pic, "DXT5",
         encode(
             pic, 16, [](uint8_t* b, const uint8_t* s) { bc_encode_bc3(10, b, s); },
             [](const uint8_t* b, uint8_t* o) { bc3_decode_block(b, o, 0); }),
         bc1_args);
    save(pic, "DX10",
         encode(
             pic, 16, [&](uint8_t* b, const uint8_t* s) { bc_encode_bc7(b, s, params); },
             [](const uint8_t* b, uint8_t* o) { test_bc7_decode(b, o); }),
         exact_args);
  }
  // The optional refinements and roundings give blocks Pillow reads as we do.
  for (int variant = 0; variant < 3; ++variant) {
    // Each variant switches on one option and leaves the other two off, so a mismatch can be
    // traced to a single option.
    Bc7Params opt;
    opt.refine_level = variant == 0 ? 2 : 0;
    opt.mode6_table_rounding = variant == 1;
    opt.mode1_table_pbits = variant == 2;
    for (const char* kind : {"edges", "alpha_ramp", "smooth"}) {
      const TestPicture pic = make_test_picture(kind, 16, 16, 12);
      save(pic, "DX10",
           encode(
               pic, 16, [&](uint8_t* b, const uint8_t* s) { bc_encode_bc7(b, s, opt); },
               [](const uint8_t* b, uint8_t* o) { test_bc7_decode(b, o); }),
           exact_args);
    }
  }
  // Every mode, partition and anchor through the block writer: random descriptions.
  {
    // Only the dimensions matter here, as the encoder below ignores the source pixels. 64 x 8
    // blocks give one row for each of the 8 modes and one column for each of 64 partition numbers.
    TestPicture pic;
    pic.width = 64 * 4;
    pic.height = 8 * 4;
    pic.rgba.assign(static_cast<size_t>(pic.width) * pic.height * 4, 0);
    uint32_t s = 5;
    // The low eight bits are dropped because they repeat with short periods in a generator of this
    // kind. Asking for 0 bits gives 0 but still advances the state.
    auto rnd = [&](uint32_t bits) {
      s = s * 1664525u + 1013904223u;
      return (s >> 8) & ((1u << bits) - 1);
    };
    int k = 0;
    save(pic, "DX10",
         encode(
             pic, 16,
             [&](uint8_t* b, const uint8_t*) {
               Bc7BlockDesc d;
               // `k` follows the row-by-row order of encode: k = 130 gives mode 2 and column 2.
               d.mode = static_cast<uint32_t>(k / 64);
               const Bc7ModeInfo& m = bc7_modes[d.mode];
               // Modes with fewer partition bits wrap around: with 4 bits, column 17 becomes
               // partition 1, and with none it is 0.
               d.partition = static_cast<uint32_t>(k % 64) & ((1u << m.partition_bits) - 1);
               d.rotation = rnd(m.rotation_bits);
               d.index_selection = rnd(m.index_selection_bits);
               ++k;
               for (auto& sub : d.endpoints)
                 for (auto& e : sub) {
                   for (int c = 0; c < 3; ++c) e[c] = static_cast<uint8_t>(rnd(m.color_bits));
                   e[3] = static_cast<uint8_t>(m.alpha_bits ? rnd(m.alpha_bits) : 0);
                 }
               for (auto& sub : d.pbits)
                 for (auto& p : sub) p = static_cast<uint8_t>(rnd(1));
               // In mode 4 the selection bit swaps which index set serves colour and which serves
               // alpha, so the ranges drawn below must swap with it.
               const uint32_t cb = (d.mode == 4 && d.index_selection) ? m.index2_bits : m.index_bits;
               const uint32_t ab = (d.mode == 4 && d.index_selection) ? m.index_bits : m.index2_bits;
               for (int i = 0; i < 16; ++i) {
                 // Anchor texels get no special case, so their drawn index can have its top bit
                 // set when it reaches bc7_pack_block, although the stream stores one bit less for
                 // them.
                 d.color_indices[i] = static_cast<uint8_t>(rnd(cb));
                 d.alpha_indices[i] = static_cast<uint8_t>(ab ? rnd(ab) : 0);
               }
               bc7_pack_block(b, d);
             },
             [](const uint8_t* b, uint8_t* o) { test_bc7_decode(b, o); }),
         exact_args);
  }
  const std::string script = std::string(std::getenv("DUSK_SOURCE_DIR")) + "/tests/cook/bc_pillow_check.py";
  // EXPECT rather than ASSERT, so a BC7 mismatch still lets the BC1/BC3 run and the directory
  // removal below take place.
  EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " 0" + exact_args).c_str()), 0) << "BC7";
  EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " 1" + bc1_args).c_str()), 0) << "BC1/BC3";
  std::filesystem::remove_all(dir);
}
