// MPEG-1 video decoder and colour conversion.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/audio/mpeg/mpeg.h"
#include "src/audio/mpeg/mpeg_vlc.h"

namespace {

// These are the byte that follows the 00 00 01 prefix. The values from 0x01 to kStartSliceLast are
// slices, and the value itself tells the macroblock row, counted from 1.
constexpr int kStartPicture = 0x00;
constexpr int kStartSliceLast = 0xAF;
constexpr int kStartUserData = 0xB2;
constexpr int kStartSequence = 0xB3;
constexpr int kStartExtension = 0xB5;

constexpr int kPictureI = 1;
constexpr int kPictureP = 2;
constexpr int kPictureB = 3;

// Indexed directly by a 4-bit header field, so sixteen entries cover every value that can be read
// and no range check is needed.
const double kPixelAspect[16] = {1.0000, 1.0000, 0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                 0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015, 1.2015};

// Frames per second, also indexed by a 4-bit field. Index 3 gives 25, so each picture returned
// moves the decoder's clock on by 0.04 seconds.
const double kPictureRate[16] = {0.000,  23.976, 24.000, 25.000, 29.970, 30.000, 50.000, 59.940,
                                 60.000, 0.000,  0.000,  0.000,  0.000,  0.000,  0.000,  0.000};

// Maps a position in coded order to its row-major place in the 8x8 block: the third coded value,
// position 2, lands at 8, which is row 1, column 0. Quantiser matrices and coefficients both
// arrive in this order.
const uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Already in row-major order, so it is copied as it stands, while a matrix read from the stream
// goes through kZigZag.
const uint8_t kDefaultIntraMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                         19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                         22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                         26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// Macroblock type bits: 0x01 intra, 0x02 pattern, 0x04 motion backward,
// 0x08 motion forward, 0x10 quantiser.
const MpegCode kAddressIncrement[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"00011", 6},
    {"00010", 7},
    {"0000111", 8},
    {"0000110", 9},
    {"00001011", 10},
    {"00001010", 11},
    {"00001001", 12},
    {"00001000", 13},
    {"00000111", 14},
    {"00000110", 15},
    {"0000010111", 16},
    {"0000010110", 17},
    {"0000010101", 18},
    {"0000010100", 19},
    {"0000010011", 20},
    {"0000010010", 21},
    {"00000100011", 22},
    {"00000100010", 23},
    {"00000100001", 24},
    {"00000100000", 25},
    {"00000011111", 26},
    {"00000011110", 27},
    {"00000011101", 28},
    {"00000011100", 29},
    {"00000011011", 30},
    {"00000011010", 31},
    {"00000011001", 32},
    {"00000011000", 33},
    {"00000001111", 34},
    {"00000001000", 35},
};

// The values combine the type bits listed above: 0x11 is an intra macroblock that also carries a
// new quantiser scale.
const MpegCode kTypeI[] = {{"1", 0x01}, {"01", 0x11}};
// For example, "1" gives 0x0a, forward motion plus a block pattern, and "00010" gives 0x1a, the
// same with a new quantiser scale.
const MpegCode kTypeP[] = {{"1", 0x0a},     {"01", 0x02},    {"001", 0x08},   {"00011", 0x01},
                           {"00010", 0x1a}, {"00001", 0x12}, {"000001", 0x11}};
// Here both directions may be set: 0x0c is a prediction averaged from two references with no coded
// blocks, and 0x0e the same followed by a block pattern.
const MpegCode kTypeB[] = {{"10", 0x0c},     {"11", 0x0e},     {"010", 0x04},   {"011", 0x06},
                           {"0010", 0x08},   {"0011", 0x0a},   {"00011", 0x01}, {"00010", 0x1e},
                           {"000011", 0x1a}, {"000010", 0x16}, {"000001", 0x11}};

// Each value is a six-bit mask with the first luma block in bit 0x20 and the last chroma block in
// bit 0x01. So 60 means the four luma blocks only and 3 the two chroma blocks only. No code yields
// 0; a macroblock without coded blocks says so in its type.
const MpegCode kBlockPattern[] = {
    {"111", 60},       {"1101", 4},       {"1100", 8},       {"1011", 16},      {"1010", 32},      {"10011", 12},
    {"10010", 48},     {"10001", 20},     {"10000", 40},     {"01111", 28},     {"01110", 44},     {"01101", 52},
    {"01100", 56},     {"01011", 1},      {"01010", 61},     {"01001", 2},      {"01000", 62},     {"001111", 24},
    {"001110", 36},    {"001101", 3},     {"001100", 63},    {"0010111", 5},    {"0010110", 9},    {"0010101", 17},
    {"0010100", 33},   {"0010011", 6},    {"0010010", 10},   {"0010001", 18},   {"0010000", 34},   {"00011111", 7},
    {"00011110", 11},  {"00011101", 19},  {"00011100", 35},  {"00011011", 13},  {"00011010", 49},  {"00011001", 21},
    {"00011000", 41},  {"00010111", 14},  {"00010110", 50},  {"00010101", 22},  {"00010100", 42},  {"00010011", 15},
    {"00010010", 51},  {"00010001", 23},  {"00010000", 43},  {"00001111", 25},  {"00001110", 37},  {"00001101", 26},
    {"00001100", 38},  {"00001011", 29},  {"00001010", 45},  {"00001001", 53},  {"00001000", 57},  {"00000111", 30},
    {"00000110", 46},  {"00000101", 54},  {"00000100", 58},  {"000000111", 31}, {"000000110", 47}, {"000000101", 55},
    {"000000100", 59}, {"000000011", 27}, {"000000010", 39},
};

// Apart from the code for 0, the last bit of each code is the sign: "010" is 1 and "011" is -1.
// The value is a coarse step, which decode_motion_vector refines with r_size further bits.
const MpegCode kMotion[] = {
    {"00000011001", -16},
    {"00000011011", -15},
    {"00000011101", -14},
    {"00000011111", -13},
    {"00000100001", -12},
    {"00000100011", -11},
    {"0000010011", -10},
    {"0000010101", -9},
    {"0000010111", -8},
    {"00000111", -7},
    {"00001001", -6},
    {"00001011", -5},
    {"0000111", -4},
    {"00011", -3},
    {"0011", -2},
    {"011", -1},
    {"1", 0},
    {"010", 1},
    {"0010", 2},
    {"00010", 3},
    {"0000110", 4},
    {"00001010", 5},
    {"00001000", 6},
    {"00000110", 7},
    {"0000010110", 8},
    {"0000010100", 9},
    {"0000010010", 10},
    {"00000100010", 11},
    {"00000100000", 12},
    {"00000011110", 13},
    {"00000011100", 14},
    {"00000011010", 15},
    {"00000011000", 16},
};

// The value is the number of bits of the DC difference that follows the code, not the difference
// itself; 0 means that no bits follow.
const MpegCode kDcSizeLuma[] = {{"100", 0},  {"00", 1},    {"01", 2},     {"101", 3},    {"110", 4},
                                {"1110", 5}, {"11110", 6}, {"111110", 7}, {"1111110", 8}};
const MpegCode kDcSizeChroma[] = {{"00", 0},    {"01", 1},     {"10", 2},      {"110", 3},     {"1110", 4},
                                  {"11110", 5}, {"111110", 6}, {"1111110", 7}, {"11111110", 8}};

// Packs the run of zeros into the high byte and the level's magnitude into the low byte: RL(2, 1)
// is 0x0201. Decoding takes them apart with a shift by 8 and a mask of 0xff.
#define RL(run, level) (((run) << 8) | (level))
// Without the sign bit. "1" is run 0 level 1 as the first coefficient and
// the common prefix of end-of-block ("10") and run 0 level 1 ("11") later.
const MpegCode kCoeff[] = {
    {"1", RL(0, 1)},
    {"011", RL(1, 1)},
    {"0100", RL(0, 2)},
    {"0101", RL(2, 1)},
    {"00101", RL(0, 3)},
    {"00111", RL(3, 1)},
    {"00110", RL(4, 1)},
    {"000110", RL(1, 2)},
    {"000111", RL(5, 1)},
    {"000101", RL(6, 1)},
    {"000100", RL(7, 1)},
    {"0000110", RL(0, 4)},
    {"0000100", RL(2, 2)},
    {"0000111", RL(8, 1)},
    {"0000101", RL(9, 1)},
    {"000001", MPEG_COEFF_ESCAPE},
    {"00100110", RL(0, 5)},
    {"00100001", RL(0, 6)},
    {"00100101", RL(1, 3)},
    {"00100100", RL(3, 2)},
    {"00100111", RL(10, 1)},
    {"00100011", RL(11, 1)},
    {"00100010", RL(12, 1)},
    {"00100000", RL(13, 1)},
    {"0000001010", RL(0, 7)},
    {"0000001100", RL(1, 4)},
    {"0000001011", RL(2, 3)},
    {"0000001111", RL(4, 2)},
    {"0000001001", RL(5, 2)},
    {"0000001110", RL(14, 1)},
    {"0000001101", RL(15, 1)},
    {"0000001000", RL(16, 1)},
    {"000000011101", RL(0, 8)},
    {"000000011000", RL(0, 9)},
    {"000000010011", RL(0, 10)},
    {"000000010000", RL(0, 11)},
    {"000000011011", RL(1, 5)},
    {"000000010100", RL(2, 4)},
    {"000000011100", RL(3, 3)},
    {"000000010010", RL(4, 3)},
    {"000000011110", RL(6, 2)},
    {"000000010101", RL(7, 2)},
    {"000000010001", RL(8, 2)},
    {"000000011111", RL(17, 1)},
    {"000000011010", RL(18, 1)},
    {"000000011001", RL(19, 1)},
    {"000000010111", RL(20, 1)},
    {"000000010110", RL(21, 1)},
    {"0000000011010", RL(0, 12)},
    {"0000000011001", RL(0, 13)},
    {"0000000011000", RL(0, 14)},
    {"0000000010111", RL(0, 15)},
    {"0000000010110", RL(1, 6)},
    {"0000000010101", RL(1, 7)},
    {"0000000010100", RL(2, 5)},
    {"0000000010011", RL(3, 4)},
    {"0000000010010", RL(5, 3)},
    {"0000000010001", RL(9, 2)},
    {"0000000010000", RL(10, 2)},
    {"0000000011111", RL(22, 1)},
    {"0000000011110", RL(23, 1)},
    {"0000000011101", RL(24, 1)},
    {"0000000011100", RL(25, 1)},
    {"0000000011011", RL(26, 1)},
    {"00000000011111", RL(0, 16)},
    {"00000000011110", RL(0, 17)},
    {"00000000011101", RL(0, 18)},
    {"00000000011100", RL(0, 19)},
    {"00000000011011", RL(0, 20)},
    {"00000000011010", RL(0, 21)},
    {"00000000011001", RL(0, 22)},
    {"00000000011000", RL(0, 23)},
    {"00000000010111", RL(0, 24)},
    {"00000000010110", RL(0, 25)},
    {"00000000010101", RL(0, 26)},
    {"00000000010100", RL(0, 27)},
    {"00000000010011", RL(0, 28)},
    {"00000000010010", RL(0, 29)},
    {"00000000010001", RL(0, 30)},
    {"00000000010000", RL(0, 31)},
    {"000000000011000", RL(0, 32)},
    {"000000000010111", RL(0, 33)},
    {"000000000010110", RL(0, 34)},
    {"000000000010101", RL(0, 35)},
    {"000000000010100", RL(0, 36)},
    {"000000000010011", RL(0, 37)},
    {"000000000010010", RL(0, 38)},
    {"000000000010001", RL(0, 39)},
    {"000000000010000", RL(0, 40)},
    {"000000000011111", RL(1, 8)},
    {"000000000011110", RL(1, 9)},
    {"000000000011101", RL(1, 10)},
    {"000000000011100", RL(1, 11)},
    {"000000000011011", RL(1, 12)},
    {"000000000011010", RL(1, 13)},
    {"000000000011001", RL(1, 14)},
    {"0000000000010011", RL(1, 15)},
    {"0000000000010010", RL(1, 16)},
    {"0000000000010001", RL(1, 17)},
    {"0000000000010000", RL(1, 18)},
    {"0000000000010100", RL(6, 3)},
    {"0000000000011010", RL(11, 2)},
    {"0000000000011001", RL(12, 2)},
    {"0000000000011000", RL(13, 2)},
    {"0000000000010111", RL(14, 2)},
    {"0000000000010110", RL(15, 2)},
    {"0000000000010101", RL(16, 2)},
    {"0000000000011111", RL(27, 1)},
    {"0000000000011110", RL(28, 1)},
    {"0000000000011101", RL(29, 1)},
    {"0000000000011100", RL(30, 1)},
    {"0000000000011011", RL(31, 1)},
};
#undef RL

template <int N>
std::vector<MpegVlc> build(const MpegCode (&codes)[N]) {
  // Bit paths that no code uses read as MPEG_VLC_INVALID, which the macroblock and block decoding
  // tests for.
  return mpeg_build_vlc(codes, N, MPEG_VLC_INVALID);
}

// Coefficient codes with their sign resolved kCoeffPeekBits bits at once:
// the run, the signed level and the bits taken; level 0 is the end of the
// block, len 0 a code the general reader takes (longer, escape or none).
// The first coefficient of a non-intra block reads "1s" as level 1, the rest
// read "10" as the end of the block and "11s" as level 1.
constexpr int kCoeffPeekBits = 12;
// Codes longer than that start with seven zeros; the next ten bits resolve
// every one of them with its sign.
constexpr int kCoeffLongZeros = 7;
// This makes 17 bits: the longest code in kCoeff has 16, and the sign adds one.
constexpr int kCoeffLongBits = kCoeffLongZeros + 10;
// Readers must test len before level, because both an unresolved entry and the end of a block have
// level 0; only the latter has a non-zero len.
struct CoeffEntry {
  int16_t level;
  int8_t run;
  int8_t len;
};

// The entry of the code at the top of the `width` bits of `bits`.
CoeffEntry coeff_entry(const MpegVlc* tree, uint32_t bits, int width, bool first) {
  // Bit k counted from the top of the window, which is the order in which the stream delivers
  // them.
  auto bit = [bits, width](int k) { return static_cast<int>((bits >> (width - 1 - k)) & 1); };
  int index = 0, len = 0;
  MpegVlc st{0, 0};
  // A node is a pair of neighbouring entries, and the next bit picks one of them. A positive index
  // leads to the next pair; anything else marks a leaf, whose value is the decoded one.
  for (; len < width; len++) {
    st = tree[index + bit(len)];
    if (st.index <= 0) break;
    index = st.index;
  }
  // The first test catches a walk that used up the window without reaching a leaf. Escape and
  // invalid codes also get len 0, so that decode_block handles them on its other paths.
  if (len >= width || st.value == MPEG_COEFF_ESCAPE || st.value == MPEG_VLC_INVALID) return CoeffEntry{0, 0, 0};
  len++;  // the code's bits
  auto entry = [&](int at) {
    // The code itself fitted but its sign bit did not, so the entry stays unresolved rather than
    // guess the sign.
    if (at >= width) return CoeffEntry{0, 0, 0};
    int level = st.value & 0xff;
    return CoeffEntry{static_cast<int16_t>(bit(at) ? -level : level), static_cast<int8_t>(st.value >> 8),
                      static_cast<int8_t>(at + 1)};
  };
  // Value 0x0001 belongs to the code "1", the only one whose meaning depends on its place in the
  // block. Any other code is followed directly by its sign.
  if (first || st.value != 0x0001) return entry(len);
  if (len < width && bit(len) == 0) return CoeffEntry{0, 0, static_cast<int8_t>(len + 1)};
  // Past the first coefficient the code is "11", so the sign lies one bit further on: "110" is
  // level 1 and "111" is level -1, both with len 3.
  return entry(len + 1);
}

// Holds the trees and the tables derived from them. Each lookup keeps a raw pointer into its
// vector's storage, so the vectors must not be changed, nor the object copied, once the
// constructor has run.
struct Tables {
  std::vector<MpegVlc> t[MPEG_VLC_COUNT];
  MpegVlcLookup lookup[MPEG_VLC_COUNT];
  CoeffEntry coeff_first[1 << kCoeffPeekBits], coeff_rest[1 << kCoeffPeekBits];
  // Indexed with the whole 17-bit window. Its seven top bits are known to be zero, so the index
  // stays below 1024.
  CoeffEntry coeff_long[1 << (kCoeffLongBits - kCoeffLongZeros)];
  Tables() {
    t[MPEG_VLC_ADDRESS_INCREMENT] = build(kAddressIncrement);
    t[MPEG_VLC_TYPE_I] = build(kTypeI);
    t[MPEG_VLC_TYPE_P] = build(kTypeP);
    t[MPEG_VLC_TYPE_B] = build(kTypeB);
    t[MPEG_VLC_BLOCK_PATTERN] = build(kBlockPattern);
    t[MPEG_VLC_MOTION] = build(kMotion);
    t[MPEG_VLC_DC_SIZE_LUMA] = build(kDcSizeLuma);
    t[MPEG_VLC_DC_SIZE_CHROMA] = build(kDcSizeChroma);
    t[MPEG_VLC_COEFF] = build(kCoeff);
    // Runs after all the trees are complete, because the lookups store pointers into them.
    for (int i = 0; i < MPEG_VLC_COUNT; i++) mpeg_build_vlc_lookup(t[i].data(), lookup[i]);
    const MpegVlc* tree = t[MPEG_VLC_COEFF].data();
    for (uint32_t p = 0; p < (1u << kCoeffPeekBits); p++) {
      coeff_first[p] = coeff_entry(tree, p, kCoeffPeekBits, true);
      coeff_rest[p] = coeff_entry(tree, p, kCoeffPeekBits, false);
    }
    // None of these codes is "1", so first and rest read them alike.
    for (uint32_t p = 0; p < (1u << (kCoeffLongBits - kCoeffLongZeros)); p++)
      coeff_long[p] = coeff_entry(tree, p, kCoeffLongBits, false);
  }
};

// Built on the first call and shared by all decoders; the language makes concurrent first calls
// wait until construction is done.
const Tables& tables() {
  static const Tables instance;
  return instance;
}

// The bit reader's hot path: with eight bytes left past the read position
// one big-endian load holds every code, and each read is a shift. Short of
// them, MpegBuffer's own checked reads take over.
inline bool bits_at_hand(const MpegBuffer* b) { return (b->bit_index >> 3) + 8 <= b->length; }

// Returns the next 32 bits without moving the position; bits_at_hand must have held. Up to 7 bits
// of the first byte are already used, and dropping them still leaves at least 57 of the 64 loaded.
// At bit_index 13 the load starts at byte 1 and the shift drops 5 bits.
inline uint32_t peek32(const MpegBuffer* b) {
  uint64_t w;
  std::memcpy(&w, b->bytes + (b->bit_index >> 3), 8);
  w = __builtin_bswap64(w);
  return static_cast<uint32_t>((w << (b->bit_index & 7)) >> 32);
}

inline uint32_t get_bits(MpegBuffer* b, int n) {
  // Counts outside 1..32 go to the buffer's own read, since the shift by 32 - n below is meant for
  // 0 to 31.
  if (n <= 0 || n > 32 || !bits_at_hand(b)) return b->read(n);
  uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(peek32(b)) >> (32 - n));
  b->bit_index += static_cast<uint64_t>(n);
  return v;
}

inline void skip_bits(MpegBuffer* b, int n) {
  if (bits_at_hand(b) && n <= 32)
    b->bit_index += static_cast<uint64_t>(n);
  else
    b->skip(static_cast<uint64_t>(n));
}

// The lookup's hit inline; longer codes and the end of the data go through
// mpeg_read_vlc_fast.
inline int vlc(MpegBuffer* b, int which) {
  const MpegVlcLookup& t = tables().lookup[which];
  if (bits_at_hand(b)) {
    const MpegVlcEntry& e = t.entry[peek32(b) >> (32 - MPEG_VLC_PEEK_BITS)];
    // A node of 0 marks a complete code. Otherwise the position has not moved yet, so
    // mpeg_read_vlc_fast can start again from the first bit.
    if (e.node == 0) {
      b->bit_index += static_cast<uint64_t>(e.bits);
      return e.value;
    }
  }
  return mpeg_read_vlc_fast(b, t);
}

inline uint8_t clamp_byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

// Turns the code strings into a flat binary tree of entry pairs, with the root pair at 0 and 1.
// For "011" with value 2 as the first code, entry 0 points to a new pair at 2, entry 3 to a new
// pair at 4, and entry 5 becomes the leaf holding 2. The codes must be prefix-free: a code that
// begins another would have its leaf replaced by a link.
std::vector<MpegVlc> mpeg_build_vlc(const MpegCode* codes, int count, int invalid_value) {
  auto invalid = static_cast<int16_t>(invalid_value);
  std::vector<MpegVlc> t(2, MpegVlc{0, invalid});
  for (int c = 0; c < count; c++) {
    const char* bits = codes[c].bits;
    size_t n = std::strlen(bits);
    size_t base = 0;
    for (size_t i = 0; i < n; i++) {
      size_t e = base + static_cast<size_t>(bits[i] - '0');
      if (i + 1 == n) {
        t[e] = MpegVlc{0, static_cast<int16_t>(codes[c].value)};
      } else {
        // The root is never anyone's child, so index 0 can stand for both a leaf and an entry not
        // yet used.
        if (t[e].index <= 0) {
          // The size is taken and the entry written before the pushes: the size is the position
          // the new pair will get.
          t[e] = MpegVlc{static_cast<int16_t>(t.size()), 0};
          t.push_back(MpegVlc{0, invalid});
          t.push_back(MpegVlc{0, invalid});
        }
        // The base is looked up again by index because the pushes may have moved the vector's
        // storage.
        base = static_cast<size_t>(t[e].index);
      }
    }
  }
  return t;
}

// Points into the shared static tables, so the caller must not free it.
const MpegVlc* mpeg_vlc_table(int which) { return tables().t[which].data(); }

const MpegVlcLookup& mpeg_vlc_lookup(int which) { return tables().lookup[which]; }

// Walks the tree once for every possible pattern of MPEG_VLC_PEEK_BITS bits. All patterns that
// begin with the same short code get the same value and length, so a reader can peek a fixed width
// and then consume only the code's own bits.
void mpeg_build_vlc_lookup(const MpegVlc* tree, MpegVlcLookup& out) {
  out.tree = tree;
  for (int p = 0; p < (1 << MPEG_VLC_PEEK_BITS); p++) {
    int index = 0;
    // The bit count starts at the full width, which is right for a pattern that ends inside a
    // longer code; a leaf replaces the whole entry.
    MpegVlcEntry e{0, 0, MPEG_VLC_PEEK_BITS};
    for (int k = 0; k < MPEG_VLC_PEEK_BITS; k++) {
      MpegVlc st = tree[index + ((p >> (MPEG_VLC_PEEK_BITS - 1 - k)) & 1)];
      if (st.index <= 0) {
        e = MpegVlcEntry{st.value, 0, static_cast<int8_t>(k + 1)};
        break;
      }
      index = st.index;
      // Remembers the pair reached so far, from which mpeg_read_vlc_fast goes on when the pattern
      // is only the start of a code.
      e.node = static_cast<int16_t>(index);
    }
    out.entry[p] = e;
  }
}

// Takes the code from one 32-bit peek: first the lookup, then, for longer codes, the tree from the
// node where the lookup stopped. Near the end of the data the buffer's own bit-by-bit reader does
// the whole job.
int16_t mpeg_read_vlc_fast(MpegBuffer* b, const MpegVlcLookup& t) {
  if (!bits_at_hand(b)) return b->read_vlc(t.tree);
  uint32_t w = peek32(b);
  const MpegVlcEntry& e = t.entry[w >> (32 - MPEG_VLC_PEEK_BITS)];
  // Moves past a complete code, or past all the peeked bits if the code is longer.
  b->bit_index += static_cast<uint64_t>(e.bits);
  if (e.node == 0) return e.value;
  int index = e.node;
  for (int k = MPEG_VLC_PEEK_BITS; k < 32; k++) {
    MpegVlc st = t.tree[index + static_cast<int>((w >> (31 - k)) & 1)];
    if (st.index <= 0) {
      // k + 1 is the full length of the code; the peeked bits were already counted above.
      b->bit_index += static_cast<uint64_t>(k + 1 - MPEG_VLC_PEEK_BITS);
      return st.value;
    }
    index = st.index;
  }
  // Deeper than any code of the standard's tables: walk on with checked reads.
  b->bit_index += 32 - MPEG_VLC_PEEK_BITS;
  // Only the index matters here: it resumes the walk at the node reached after 32 bits.
  MpegVlc st{static_cast<int16_t>(index), 0};
  do {
    st = t.tree[st.index + static_cast<int>(b->read(1))];
  } while (st.index > 0);
  return st.value;
}

// Tries to read the sequence header at once. If the data is not there yet the decoder is still
// returned, and has_header tries again later.
MpegVideo* MpegVideo::create(MpegBuffer* buffer, bool destroy_buffer_when_done) {
  auto* v = new MpegVideo;
  v->buffer = buffer;
  v->destroy_buffer_when_done = destroy_buffer_when_done;
  v->start_code = buffer->find_start_code(kStartSequence);
  if (v->start_code != -1) v->decode_sequence_header();
  return v;
}

// Accepts null. The planes of the three frames all lie in the one frame_store allocation, so
// frames handed out by decode die with the decoder.
void MpegVideo::destroy(MpegVideo* self) {
  if (!self) return;
  if (self->destroy_buffer_when_done) MpegBuffer::destroy(self->buffer);
  std::free(self->frame_store);
  delete self;
}

bool MpegVideo::has_header() {
  if (has_sequence_header) return true;
  // A start code that was found but had too little data after it remains in start_code. It has
  // already been read from the buffer, so searching again would miss this header.
  if (start_code != kStartSequence) start_code = buffer->find_start_code(kStartSequence);
  if (start_code == -1) return false;
  return decode_sequence_header();
}

bool MpegVideo::decode_sequence_header() {
  // The fixed fields and the two matrix flags take 64 bits, and each optional matrix 64 bytes,
  // which makes 1088 bits. Asking for the largest size up front means the header is read in one go
  // or not touched at all.
  const uint64_t max_header_bits = 64 + 2 * 64 * 8;
  if (!buffer->has(max_header_bits)) return false;
  int w = static_cast<int>(buffer->read(12));
  int h = static_cast<int>(buffer->read(12));
  if (w <= 0 || h <= 0) {
    // Refused; look for the next sequence header on the next call.
    start_code = -1;
    return false;
  }
  width_value = w;
  height_value = h;
  pixel_aspect_value = kPixelAspect[buffer->read(4)];
  frame_rate_value = kPictureRate[buffer->read(4)];
  // Passes over 30 bits of fields that this decoder makes no use of.
  buffer->skip(18 + 1 + 10 + 1);
  if (buffer->read(1)) {
    // The stream sends the matrix in zigzag order; it is stored in row-major order like the
    // default one.
    for (int i = 0; i < 64; i++) intra_quant_matrix[kZigZag[i]] = static_cast<uint8_t>(buffer->read(8));
  } else {
    std::memcpy(intra_quant_matrix, kDefaultIntraMatrix, 64);
  }
  if (buffer->read(1)) {
    for (int i = 0; i < 64; i++) non_intra_quant_matrix[kZigZag[i]] = static_cast<uint8_t>(buffer->read(8));
  } else {
    std::memset(non_intra_quant_matrix, 16, 64);
  }
  // The scaled tables in decode_block were computed from the old matrices. A scale read from 5
  // bits is never -1, so this forces both to be rebuilt.
  scaled_for[0] = scaled_for[1] = -1;
  // Sizes are rounded up to whole macroblocks, because decoding writes 16x16 areas: a height of
  // 1080 gives 68 rows and a luma plane 1088 lines high.
  mb_width = (width_value + 15) >> 4;
  mb_height = (height_value + 15) >> 4;
  mb_count = mb_width * mb_height;
  luma_width = mb_width << 4;
  luma_height = mb_height << 4;
  chroma_width = mb_width << 3;
  chroma_height = mb_height << 3;

  size_t luma = static_cast<size_t>(luma_width) * static_cast<size_t>(luma_height);
  size_t chroma = static_cast<size_t>(chroma_width) * static_cast<size_t>(chroma_height);
  // One frame is luma plus two quarter-size chroma planes. At 352x240 that is 84480 + 2 * 21120 =
  // 126720 bytes, and the three frames take 380160.
  size_t one = luma + 2 * chroma;
  frame_store = static_cast<uint8_t*>(std::calloc(one * 3, 1));
  if (!frame_store) {
    start_code = -1;
    return false;
  }
  // The frames are only descriptors pointing into frame_store, which lets decode_picture rotate
  // them by copying structs. Their width and height are the display size, while the planes carry
  // the rounded size, which is also the stride.
  MpegFrame* frames[3] = {&frame_current, &frame_forward, &frame_backward};
  for (int i = 0; i < 3; i++) {
    uint8_t* base = frame_store + one * static_cast<size_t>(i);
    MpegFrame& f = *frames[i];
    f.width = static_cast<uint32_t>(width_value);
    f.height = static_cast<uint32_t>(height_value);
    f.y = MpegPlane{static_cast<uint32_t>(luma_width), static_cast<uint32_t>(luma_height), base};
    f.cr = MpegPlane{static_cast<uint32_t>(chroma_width), static_cast<uint32_t>(chroma_height), base + luma};
    f.cb = MpegPlane{static_cast<uint32_t>(chroma_width), static_cast<uint32_t>(chroma_height), base + luma + chroma};
  }
  has_sequence_header = true;
  // The header has been used up, so decode must search for a picture start next.
  start_code = -1;
  return true;
}

// The frame counter has to move along with the clock, since decode recomputes the time from it. At
// 25 frames per second, set_time(10) sets the counter to 250; the next frame is stamped 10.0 and
// the clock then moves to 251 / 25 = 10.04.
void MpegVideo::set_time(double seconds) {
  frames_decoded = static_cast<int32_t>(frame_rate_value * seconds);
  time_value = seconds;
}

void MpegVideo::rewind() {
  buffer->rewind();
  time_value = 0;
  frames_decoded = 0;
  has_reference_frame = false;
  start_code = -1;
}

MpegFrame* MpegVideo::decode() {
  if (!has_header()) return nullptr;
  MpegFrame* frame = nullptr;
  do {
    if (start_code != kStartPicture) {
      start_code = buffer->find_start_code(kStartPicture);
      if (start_code == -1) {
        // The last reference picture is due once the data is known to be over.
        if (has_reference_frame && !no_delay && buffer->has_ended()) {
          // Cleared so that the last reference picture is delivered once and the following call
          // returns null.
          has_reference_frame = false;
          frame = &frame_backward;
          break;
        }
        return nullptr;
      }
    }
    // The whole picture is held only once the next one's start is in reach.
    if (buffer->has_start_code(kStartPicture) == -1 && !buffer->has_ended()) return nullptr;
    buffer->discard_read_bytes();
    // Here continue jumps to the loop's condition; no frame is set yet, so the loop moves on to
    // the next picture start.
    if (!decode_picture()) continue;
    if (no_delay) {
      // The reference picture just decoded has been rotated into frame_backward, so it goes out
      // without waiting for the next one.
      frame = &frame_backward;
    } else if (picture_type == kPictureB) {
      frame = &frame_current;
    } else if (has_reference_frame) {
      // The previous reference picture: decode_picture moved it here when the new one came in.
      frame = &frame_forward;
    } else {
      has_reference_frame = true;
    }
  } while (!frame);
  // Stamped with the clock before it advances. The time comes from the count of frames returned,
  // not from a field in the picture header.
  frame->time = time_value;
  frames_decoded++;
  time_value = static_cast<double>(frames_decoded) / frame_rate_value;
  return frame;
}

// Reads the picture header, decodes the slices into frame_current and rotates the frames. Returns
// false for a picture type or motion range it cannot use, before any frame has been touched.
bool MpegVideo::decode_picture() {
  // The start code is spent. On an early return, this makes decode search for the next picture.
  start_code = -1;
  buffer->skip(10);
  picture_type = static_cast<int>(buffer->read(3));
  buffer->skip(16);
  if (picture_type < kPictureI || picture_type > kPictureB) return false;
  if (picture_type == kPictureP || picture_type == kPictureB) {
    motion_forward.full_px = buffer->read(1) != 0;
    int f_code = static_cast<int>(buffer->read(3));
    // A value of 0 would give an r_size of -1, which decode_motion_vector uses as a shift count.
    // The accepted values 1..7 give 0..6.
    if (f_code == 0) return false;
    motion_forward.r_size = f_code - 1;
  }
  if (picture_type == kPictureB) {
    motion_backward.full_px = buffer->read(1) != 0;
    int f_code = static_cast<int>(buffer->read(3));
    if (f_code == 0) return false;
    motion_backward.r_size = f_code - 1;
  }
  // Keeps the storage that a reference picture frees. With current in store A, forward in B and
  // backward in C, the rotation ends with forward in C, backward in A and current in B, and no
  // pixels are copied.
  MpegFrame old_forward = frame_forward;
  bool reference = picture_type == kPictureI || picture_type == kPictureP;
  // Must come before the slices: a P picture predicts from frame_forward, which has to be the
  // latest reference by then. For a B picture both references stay as they are.
  if (reference) frame_forward = frame_backward;

  do {
    start_code = buffer->next_start_code();
  } while (start_code == kStartExtension || start_code == kStartUserData);

  while (start_code >= 0x01 && start_code <= kStartSliceLast) {
    decode_slice(start_code);
    // Reached after the last macroblock, and also after damage, which sets the address to
    // mb_count. start_code then still holds a slice number, so decode searches for the next
    // picture start.
    if (macroblock_address >= mb_count - 1) break;
    // If this finds the next picture's start code, the loop ends and decode uses that code without
    // searching.
    start_code = buffer->next_start_code();
  }
  if (reference) {
    frame_backward = frame_current;
    frame_current = old_forward;
  }
  return true;
}

// Decodes one run of macroblocks. The vectors and DC predictors start afresh, so a slice does not
// depend on values left by the one before.
void MpegVideo::decode_slice(int slice) {
  slice_begin = true;
  // One before the first macroblock of the row, since the first address increment is at least 1.
  // Slice 3 in a picture 22 macroblocks wide starts at 43, and an increment of 1 leads to 44, the
  // start of row 2 counted from 0.
  macroblock_address = (slice - 1) * mb_width - 1;
  motion_backward.h = motion_forward.h = 0;
  motion_backward.v = motion_forward.v = 0;
  // Mid-grey: a DC of 128 is scaled to 1024 in decode_block and comes out of the transform as 128.
  dc_predictor[0] = dc_predictor[1] = dc_predictor[2] = 128;
  quantizer_scale = static_cast<int>(get_bits(buffer, 5));
  while (get_bits(buffer, 1)) skip_bits(buffer, 8);
  // A slice below the picture is damage: nothing of it can be placed.
  if (slice > mb_height) return;
  // Runs until the next 23 bits are all zero, which is how a start code prefix begins; the shift
  // by 9 leaves just those 23 of the 32 peeked bits. An address at or past the last macroblock
  // also ends it.
  do {
    decode_macroblock();
  } while (macroblock_address >= 0 && macroblock_address < mb_count - 1 &&
           (bits_at_hand(buffer) ? (peek32(buffer) >> 9) != 0 : buffer->peek_non_zero(23)));
}

// Works through one coded macroblock and the skipped ones before it: address, type, quantiser,
// vectors, prediction, then the coded blocks. On a code it cannot place, it sets the address to
// mb_count, which stops both the slice and the picture loop.
void MpegVideo::decode_macroblock() {
  int increment = 0;
  int t = vlc(buffer, MPEG_VLC_ADDRESS_INCREMENT);
  while (t == 34) t = vlc(buffer, MPEG_VLC_ADDRESS_INCREMENT);
  // Value 35 is an escape worth 33 each time: 35, 35 and then 5 give an increment of 71. Value 34
  // is filler and adds nothing.
  while (t == 35) {
    increment += 33;
    t = vlc(buffer, MPEG_VLC_ADDRESS_INCREMENT);
  }
  if (t == MPEG_VLC_INVALID || t == 34) {
    macroblock_address = mb_count;  // ends the slice
    return;
  }
  increment += t;

  // The first increment of a slice only gives the starting column, so the macroblocks it passes
  // over are not predicted.
  if (slice_begin) {
    slice_begin = false;
    macroblock_address += increment;
  } else {
    if (macroblock_address + increment >= mb_count) {
      macroblock_address = mb_count;
      return;
    }
    // Skipped macroblocks reset the DC predictors. In a P picture they also zero the vector, so
    // each copies the same place in the reference; in a B picture they reuse the vectors and
    // directions of the macroblock before.
    if (increment > 1) {
      dc_predictor[0] = dc_predictor[1] = dc_predictor[2] = 128;
      if (picture_type == kPictureP) {
        motion_forward.h = 0;
        motion_forward.v = 0;
      }
    }
    // From address 10 with an increment of 3, this predicts 11 and 12 and leaves 13 to be decoded
    // below.
    while (increment > 1) {
      macroblock_address++;
      mb_row = macroblock_address / mb_width;
      mb_col = macroblock_address % mb_width;
      predict_macroblock();
      increment--;
    }
    macroblock_address++;
  }
  // Needed for the first macroblock of a slice, whose increment was added above without a check;
  // prediction and block output rely on an address inside the picture.
  if (macroblock_address < 0 || macroblock_address >= mb_count) {
    macroblock_address = mb_count;
    return;
  }
  mb_row = macroblock_address / mb_width;
  mb_col = macroblock_address % mb_width;

  int type = vlc(buffer, picture_type == kPictureI   ? MPEG_VLC_TYPE_I
                         : picture_type == kPictureP ? MPEG_VLC_TYPE_P
                                                     : MPEG_VLC_TYPE_B);
  if (type == MPEG_VLC_INVALID) {
    macroblock_address = mb_count;
    return;
  }
  macroblock_type = type;
  macroblock_intra = (type & 0x01) != 0;
  motion_forward.is_set = (type & 0x08) != 0;
  motion_backward.is_set = (type & 0x04) != 0;
  // The new scale stays in force for the following macroblocks until another one or the next slice
  // replaces it.
  if (type & 0x10) quantizer_scale = static_cast<int>(get_bits(buffer, 5));

  // Each kind resets what the other one predicts from: an intra macroblock clears the vectors, and
  // any other kind sets the DC predictors back to 128.
  if (macroblock_intra) {
    motion_backward.h = motion_forward.h = 0;
    motion_backward.v = motion_forward.v = 0;
  } else {
    dc_predictor[0] = dc_predictor[1] = dc_predictor[2] = 128;
    decode_motion_vectors();
    // The prediction has to be in frame_current before the blocks are decoded, because
    // decode_block adds its differences to the pixels there.
    predict_macroblock();
  }

  int cbp = 0;
  if (type & 0x02) {
    cbp = vlc(buffer, MPEG_VLC_BLOCK_PATTERN);
    if (cbp == MPEG_VLC_INVALID) cbp = 0;
  } else if (macroblock_intra) {
    // Intra macroblocks have no pattern in the stream; all six blocks are coded.
    cbp = 0x3f;
  }
  // The mask starts at the first luma block: a pattern of 36, binary 100100, decodes blocks 0 and
  // 3.
  for (int block = 0, mask = 0x20; block < 6; block++, mask >>= 1) {
    if (cbp & mask) decode_block(block);
  }
}

// The components are read in stream order, forward before backward and horizontal before vertical.
// Each is a difference from the value kept from the previous macroblock.
void MpegVideo::decode_motion_vectors() {
  if (motion_forward.is_set) {
    int r = motion_forward.r_size;
    motion_forward.h = decode_motion_vector(r, motion_forward.h);
    motion_forward.v = decode_motion_vector(r, motion_forward.v);
  } else if (picture_type == kPictureP) {
    // A P macroblock without a vector predicts from the same place. In a B picture the old value
    // is kept as the base for the next difference.
    motion_forward.h = 0;
    motion_forward.v = 0;
  }
  if (motion_backward.is_set) {
    int r = motion_backward.r_size;
    motion_backward.h = decode_motion_vector(r, motion_backward.h);
    motion_backward.v = decode_motion_vector(r, motion_backward.v);
  }
}

// Adds a coded difference to the previous component and wraps the sum into range. With r_size 2,
// an m_code of -3 and extra bits of 1, the difference is -((2 << 2) + 1 + 1) = -10. From -60 that
// gives -70, below the range of -64..63, so 128 is added and the result is 58.
int MpegVideo::decode_motion_vector(int r_size, int motion) {
  int fscale = 1 << r_size;
  int m_code = vlc(buffer, MPEG_VLC_MOTION);
  if (m_code == MPEG_VLC_INVALID) m_code = 0;
  int d;
  // The extra bits are present only for a non-zero code and a scale above 1; reading them
  // otherwise would lose the place in the stream.
  if (m_code != 0 && fscale != 1) {
    int r = static_cast<int>(get_bits(buffer, r_size));
    d = ((std::abs(m_code) - 1) << r_size) + r + 1;
    if (m_code < 0) d = -d;
  } else {
    d = m_code;
  }
  motion += d;
  if (motion > (fscale << 4) - 1) {
    motion -= fscale << 5;
  } else if (motion < -(fscale << 4)) {
    motion += fscale << 5;
  }
  return motion;
}

// Builds the prediction from the vectors in force, for coded and skipped macroblocks alike. mb_row
// and mb_col must already be set.
void MpegVideo::predict_macroblock() {
  int fw_h = motion_forward.h;
  int fw_v = motion_forward.v;
  if (motion_forward.full_px) {
    // Whole-pixel vectors are doubled because the copying works in half pixels. Only the local
    // copies change, as the stored vectors remain the base for later differences.
    fw_h *= 2;
    fw_v *= 2;
  }
  if (picture_type == kPictureB) {
    int bw_h = motion_backward.h;
    int bw_v = motion_backward.v;
    if (motion_backward.full_px) {
      bw_h *= 2;
      bw_v *= 2;
    }
    if (motion_forward.is_set) {
      copy_macroblock(frame_forward, fw_h, fw_v, false);
      // The backward prediction is averaged into the forward one, so the plain copy must come
      // first.
      if (motion_backward.is_set) copy_macroblock(frame_backward, bw_h, bw_v, true);
    } else {
      copy_macroblock(frame_backward, bw_h, bw_v, false);
    }
  } else {
    copy_macroblock(frame_forward, fw_h, fw_v, false);
  }
}

namespace {

// One block's prediction: half-pel averages rounded up, and with Interpolate
// the rounded-up average with what the block holds (the second direction).
// One instance per case keeps the pixel loop free of branches.
template <int Size, bool OddH, bool OddV, bool Interpolate>
void predict(const uint8_t* src, uint8_t* dst, int64_t dw) {
  // Source and destination share the stride dw. The odd cases read one column or row beyond Size,
  // which the caller must have checked.
  for (int y = 0; y < Size; y++) {
    const uint8_t* a = src + y * dw;
    uint8_t* o = dst + y * dw;
    for (int x = 0; x < Size; x++) {
      int v;
      if (OddH && OddV) {
        // The 2 rounds to nearest: pixels 10, 11, 12 and 14 give (47 + 2) >> 2 = 12.
        v = (a[x] + a[x + 1] + a[x + dw] + a[x + dw + 1] + 2) >> 2;
      } else if (OddH) {
        v = (a[x] + a[x + 1] + 1) >> 1;
      } else if (OddV) {
        v = (a[x] + a[x + dw] + 1) >> 1;
      } else {
        v = a[x];
      }
      o[x] = Interpolate ? static_cast<uint8_t>((o[x] + v + 1) >> 1) : static_cast<uint8_t>(v);
    }
  }
}

using Predict = void (*)(const uint8_t*, uint8_t*, int64_t);

#if defined(__SSE2__)
// The same predictions sixteen or eight pixels at a time: _mm_avg_epu8 is
// (a + b + 1) >> 1, and the four-pixel average is summed in 16 bits.
template <int Size>
inline __m128i load_row(const uint8_t* p) {
  if (Size == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Loads exactly eight bytes and zeroes the upper half, so an 8-pixel row is not read past its
  // end.
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int Size>
inline void store_row(uint8_t* p, __m128i v) {
  // Writes exactly Size bytes, leaving the neighbouring block's pixels alone.
  if (Size == 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

template <int Size, bool OddH, bool OddV, bool Interpolate>
void predict_wide(const uint8_t* src, uint8_t* dst, int64_t dw) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  for (int y = 0; y < Size; y++) {
    const uint8_t* a = src + y * dw;
    uint8_t* o = dst + y * dw;
    __m128i v;
    // Two nested _mm_avg_epu8 would round up twice: for 0, 1, 0, 0 they give 1, while the exact (1
    // + 2) >> 2 is 0. Hence the sums in 16 bits.
    if (OddH && OddV) {
      __m128i p = load_row<Size>(a), q = load_row<Size>(a + 1);
      __m128i r = load_row<Size>(a + dw), t = load_row<Size>(a + dw + 1);
      __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero)),
                                 _mm_add_epi16(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(t, zero)));
      __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero)),
                                 _mm_add_epi16(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(t, zero)));
      lo = _mm_srli_epi16(_mm_add_epi16(lo, two), 2);
      hi = _mm_srli_epi16(_mm_add_epi16(hi, two), 2);
      v = _mm_packus_epi16(lo, hi);
    } else if (OddH) {
      v = _mm_avg_epu8(load_row<Size>(a), load_row<Size>(a + 1));
    } else if (OddV) {
      v = _mm_avg_epu8(load_row<Size>(a), load_row<Size>(a + dw));
    } else {
      v = load_row<Size>(a);
    }
    if (Interpolate) v = _mm_avg_epu8(load_row<Size>(o), v);
    store_row<Size>(o, v);
  }
}

// The order must match the index that process_block and mpeg_predict_block build: horizontal
// half-pel in bit 2, vertical in bit 1, interpolation in bit 0. Index 5 is therefore <1, 0, 1>.
template <int Size>
constexpr Predict kWide[8] = {predict_wide<Size, 0, 0, 0>, predict_wide<Size, 0, 0, 1>, predict_wide<Size, 0, 1, 0>,
                              predict_wide<Size, 0, 1, 1>, predict_wide<Size, 1, 0, 0>, predict_wide<Size, 1, 0, 1>,
                              predict_wide<Size, 1, 1, 0>, predict_wide<Size, 1, 1, 1>};
#endif

// In the same order as the wide table, so one index serves both.
template <int Size>
constexpr Predict kScalar[8] = {predict<Size, 0, 0, 0>, predict<Size, 0, 0, 1>, predict<Size, 0, 1, 0>,
                                predict<Size, 0, 1, 1>, predict<Size, 1, 0, 0>, predict<Size, 1, 0, 1>,
                                predict<Size, 1, 1, 0>, predict<Size, 1, 1, 1>};

// Any size but 16 selects the 8-pixel versions. Without SSE2 the wide flag has no effect.
Predict predictor(int size, int which, bool wide) {
#if defined(__SSE2__)
  if (wide) return (size == 16 ? kWide<16> : kWide<8>)[which];
#else
  (void)wide;
#endif
  return (size == 16 ? kScalar<16> : kScalar<8>)[which];
}

// Predicts one square block of one plane. Vectors are in half pixels: the shift rounds down and
// the low bit tells whether to average. With size 16, column 2 and motion_h -5, the whole part is
// -3 and the odd bit 1, so the source starts between pixels 29 and 30, at 29.5.
void process_block(const uint8_t* s, uint8_t* d, int dw, int plane_height, int mb_row, int mb_col, int motion_h,
                   int motion_v, int size, bool interpolate) {
  int hp = motion_h >> 1;
  int vp = motion_v >> 1;
  int odd_h = motion_h & 1;
  int odd_v = motion_v & 1;
  // The source position, checked below against the whole plane, including the extra column or row
  // that a half-pixel average reads.
  int64_t sx = static_cast<int64_t>(mb_col) * size + hp;
  int64_t sy = static_cast<int64_t>(mb_row) * size + vp;
  // A vector reaching outside the reference is damage: keep what is there.
  if (sx < 0 || sy < 0 || sx + size - 1 + odd_h >= dw || sy + size - 1 + odd_v >= plane_height) return;
  const uint8_t* src = s + sy * dw + sx;
  uint8_t* dst = d + (static_cast<int64_t>(mb_row) * size) * dw + static_cast<int64_t>(mb_col) * size;
  int which = odd_h << 2 | odd_v << 1 | static_cast<int>(interpolate);
  predictor(size, which, true)(src, dst, dw);
}

}  // namespace

// Gives direct access to one predictor, wide or scalar. Unlike process_block it checks no bounds:
// the source needs size rows and columns, plus one more in each odd direction.
void mpeg_predict_block(const uint8_t* src, uint8_t* dst, int dw, int size, bool odd_h, bool odd_v, bool interpolate,
                        bool wide) {
  int which = static_cast<int>(odd_h) << 2 | static_cast<int>(odd_v) << 1 | static_cast<int>(interpolate);
  predictor(size == 16 ? 16 : 8, which, wide)(src, dst, dw);
}

// Predicts all three planes of the current macroblock. Chroma has half the resolution, so its
// vectors are halved, and the division truncates towards zero: a luma vector of -5 becomes -2,
// where a shift would give -3.
void MpegVideo::copy_macroblock(const MpegFrame& source, int motion_h, int motion_v, bool interpolate) {
  process_block(source.y.data, frame_current.y.data, luma_width, luma_height, mb_row, mb_col, motion_h, motion_v, 16,
                interpolate);
  process_block(source.cr.data, frame_current.cr.data, chroma_width, chroma_height, mb_row, mb_col, motion_h / 2,
                motion_v / 2, 8, interpolate);
  process_block(source.cb.data, frame_current.cb.data, chroma_width, chroma_height, mb_row, mb_col, motion_h / 2,
                motion_v / 2, 8, interpolate);
}

namespace {

void idct_scalar(int* block);
#if defined(__SSE2__)
bool idct_wide(const int* block, __m128i out[8]);

// Eight rows of 16-bit transform results into the picture, as
// mpeg_put_block's wide path writes them.
inline void put_rows(uint8_t* d, int dw, const __m128i rows[8], bool intra) {
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < 8; y++) {
    uint8_t* row = d + y * dw;
    __m128i v = rows[y];
    // The saturating add cannot wrap: 32767 plus a pixel of 200 stays 32767, which the pack then
    // turns into 255.
    if (!intra) v = _mm_adds_epi16(v, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)), zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(v, v));
  }
}
#endif

// A flat block of v into the picture, as mpeg_put_block writes it.
void fill_block(uint8_t* d, int dw, int v, bool intra) {
#if defined(__SSE2__)
  __m128i rows[8];
  // Clamped before the cast, which would otherwise wrap a large value round to the other sign.
  for (__m128i& r : rows) r = _mm_set1_epi16(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
  put_rows(d, dw, rows, intra);
#else
  int flat[64];
  std::fill(flat, flat + 64, v);
  mpeg_put_block(d, dw, flat, intra);
#endif
}

}  // namespace

// Decodes one 8x8 block and writes it into frame_current: the DC for intra blocks, then run and
// level pairs until the end code, then the inverse transform. Blocks 0..3 are luma, 4 is cb and 5
// is cr. block_data must be all zero on entry, since only coded positions are written, so each way
// out clears what was set.
void MpegVideo::decode_block(int block) {
  int n = 0;
  const uint8_t* quant_matrix;
  if (macroblock_intra) {
    int predictor;
    int dct_size;
    if (block < 4) {
      predictor = dc_predictor[0];
      dct_size = vlc(buffer, MPEG_VLC_DC_SIZE_LUMA);
    } else {
      // The four luma blocks share predictor 0, while blocks 4 and 5 use predictors 1 and 2.
      predictor = dc_predictor[block - 3];
      dct_size = vlc(buffer, MPEG_VLC_DC_SIZE_CHROMA);
    }
    // A size outside 0..11 counts as 0, which leaves the DC equal to its predictor.
    if (dct_size < 0 || dct_size > 11) dct_size = 0;
    int dc = predictor;
    if (dct_size > 0) {
      int differential = static_cast<int>(get_bits(buffer, dct_size));
      // A leading 1 bit means a positive difference. With size 3, the bits 101 give 5, while 010
      // gives -8 | 3 = -5.
      if (differential & (1 << (dct_size - 1))) {
        dc = predictor + differential;
      } else {
        dc = predictor + (-(1 << dct_size) | (differential + 1));
      }
    }
    // Keeps a damaged run of differentials from overflowing.
    if (dc < -4096) dc = -4096;
    if (dc > 4096) dc = 4096;
    if (block < 4) {
      dc_predictor[0] = dc;
    } else {
      dc_predictor[block - 3] = dc;
    }
    // The DC has a fixed step of 8 and does not go through the quantiser matrix.
    block_data[0] = dc * 8;
    quant_matrix = intra_quant_matrix;
    // Position 0 is taken by the DC, so the runs count from 1 and "10" can end the block straight
    // away.
    n = 1;
  } else {
    quant_matrix = non_intra_quant_matrix;
  }

  // The loop's state in locals: the block's stores would otherwise make the
  // compiler reload the members and the read position after each of them.
  const Tables& codes = tables();
  MpegBuffer* const buf = buffer;
  int* const blk = block_data;
  const bool intra = macroblock_intra != 0;
  const int kind = intra ? 0 : 1;
  // The products of scale and matrix are kept separately for intra and non-intra blocks and
  // rebuilt only when the scale changes. They are stored in coded order, so the loop can index
  // them by n.
  if (scaled_for[kind] != quantizer_scale) {
    for (int k = 0; k < 64; k++) scaled_quant[kind][k] = quantizer_scale * quant_matrix[kZigZag[k]];
    scaled_for[kind] = quantizer_scale;
  }
  const int* const scaled = scaled_quant[kind];
  // The general reads may load more data and move the bytes: they are
  // taken again after each.
  const uint8_t* bytes = buf->bytes;
  uint64_t length = buf->length;
  uint64_t bi = buf->bit_index;
  // The bits from bi on, the first at the top; avail of them are the data's.
  // Each code is a lookup of the top bits and a shift; a refill every few
  // codes takes the next eight bytes.
  uint64_t cache = 0;
  int avail = 0;
  // Only the first coefficient of a non-intra block reads the code "1" without the end-of-block
  // meaning.
  const CoeffEntry* table = n == 0 ? &codes.coeff_first[0] : &codes.coeff_rest[0];
  for (;;) {
    int run;
    int level;
    // A refill leaves at least 57 bits, and 32 are enough for the longest item taken here, a
    // 28-bit escape.
    if (avail < 32) {
      // With fewer than eight bytes left, the load would run past the data, so the checked reads
      // take over.
      if ((bi >> 3) + 8 > length) goto general;
      uint64_t word;
      std::memcpy(&word, bytes + (bi >> 3), 8);
      cache = __builtin_bswap64(word) << (bi & 7);
      avail = 64 - static_cast<int>(bi & 7);
    }
    {
      // Codes with the end-of-block bit and the sign, from the lookup of
      // their width.
      CoeffEntry e = table[cache >> (64 - kCoeffPeekBits)];
      // Tried only when the short table gave no answer. With seven leading zeros, the top 17 bits
      // form an index that lies inside coeff_long.
      if (e.len == 0 && (cache >> (64 - kCoeffLongZeros)) == 0) e = codes.coeff_long[cache >> (64 - kCoeffLongBits)];
      if (e.len != 0) {
        cache <<= e.len;
        avail -= e.len;
        bi += static_cast<uint64_t>(e.len);
        // The end code's bits have already been taken, so the position is right for whatever
        // follows the block.
        if (e.level == 0) break;  // end of block
        run = e.run;
        level = e.level;
        goto place;
      }
      // The top six bits are 000001, the escape code.
      if ((cache >> 58) == 1) {
        // Escape: a 6-bit run and an 8-bit level, or 16 bits where those
        // are 0 or 128; at most 28 bits, within the 32 at hand.
        run = static_cast<int>((cache >> 52) & 63);
        // The level byte follows 6 code bits and 6 run bits. 250 alone means -6; 0 followed by 200
        // means 200; 128 followed by 56 means -200.
        int first = static_cast<int>((cache >> 44) & 255);
        int second = static_cast<int>((cache >> 36) & 255);
        int used = 20;
        if (first == 0) {
          level = second;
          used = 28;
        } else if (first == 128) {
          level = second - 256;
          used = 28;
        } else {
          level = first > 128 ? first - 256 : first;
        }
        cache <<= used;
        avail -= used;
        bi += static_cast<uint64_t>(used);
        goto place;
      }
    }
  general:
    // Longer codes and the end of the data go the checked way.
    buf->bit_index = bi;
    {
      int coeff = vlc(buffer, MPEG_VLC_COEFF);
      // After the first coefficient, "1" is only half a code: a following 0 ends the block, and a
      // 1 leaves the sign to be read below. The tests short-circuit, so this extra bit is read
      // only in that case.
      bool end = (coeff == 0x0001 && n > 0 && get_bits(buffer, 1) == 0) || coeff == MPEG_VLC_INVALID;
      if (end) {  // the end of the block, or no code
        // The position is written back to the buffer after the loop, so this exit has to pick it
        // up too.
        bi = buf->bit_index;
        break;
      }
      if (coeff == MPEG_COEFF_ESCAPE) {
        // The same escape layout as above, read through the checked functions.
        run = static_cast<int>(get_bits(buffer, 6));
        level = static_cast<int>(get_bits(buffer, 8));
        if (level == 0) {
          level = static_cast<int>(get_bits(buffer, 8));
        } else if (level == 128) {
          level = static_cast<int>(get_bits(buffer, 8)) - 256;
        } else if (level > 128) {
          level = level - 256;
        }
      } else {
        run = coeff >> 8;
        level = coeff & 0xff;
        if (get_bits(buffer, 1)) level = -level;
      }
    }
    bi = buf->bit_index;
    bytes = buf->bytes;
    length = buf->length;
    // The cached bits no longer match the position, so the next round must refill.
    avail = 0;
  place:
    // From the second coefficient on, "10" ends the block.
    table = &codes.coeff_rest[0];
    // Skips the run of zeros, so n is now the position of this coefficient.
    n += run;
    if (n < 0 || n >= 64) break;  // damage: the block keeps what it has
    {
      // Without branches, which the levels' signs and parities would
      // mispredict: the product is made odd towards zero (0 goes to 1).
      int v = level * 2;
      // Non-intra levels are moved half a step away from zero: 3 becomes 7 and -3 becomes -7 in
      // half steps.
      if (!intra) v += (level >> 31) | 1;
      // With level 3, scale 8 and a matrix entry of 16, a non-intra value is 7 * 128 >> 4 = 56,
      // and the next line makes it 55; level -3 gives -56 and then -55.
      v = (v * scaled[n]) >> 4;
      v = (v - static_cast<int>(v > 0)) | 1;
      // This range is also what lets idct_wide take the coefficients as 16-bit values.
      blk[kZigZag[n]] = std::clamp(v, -2048, 2047);
      n++;
    }
  }
  // Hands the position back to the buffer after each exit from the loop, damage included.
  buf->bit_index = bi;

  uint8_t* d;
  int dw;
  int di;
  if (block < 4) {
    d = frame_current.y.data;
    dw = luma_width;
    // The shift by 4 scales both the row and the column to 16 pixels. Bit 0 of the block number
    // then moves 8 pixels right and bit 1 moves 8 lines down.
    di = (mb_row * luma_width + mb_col) << 4;
    if (block & 1) di += 8;
    if (block & 2) di += luma_width << 3;
  } else {
    d = block == 4 ? frame_current.cb.data : frame_current.cr.data;
    dw = chroma_width;
    // luma_width is twice chroma_width, so multiplying by 4 gives 8 chroma lines per macroblock
    // row.
    di = ((mb_row * luma_width) << 2) + (mb_col << 3);
  }
  int* s = block_data;
  // Only position 0 can be non-zero here, so the block is flat and clearing that one value
  // restores the all-zero state.
  if (n == 1) {
    fill_block(d + di, dw, (s[0] + 4) >> 3, intra);  // the transform of a lone DC: an eighth of it
    s[0] = 0;
    return;
  }
#if defined(__SSE2__)
  // The coefficients are within -2048..2047 and the DC within -32768..32768:
  // only the last is too wide for the narrow transform.
  __m128i rows[8];
  if (s[0] != 32768 && idct_wide(s, rows)) {
    put_rows(d + di, dw, rows, intra);
    std::memset(block_data, 0, sizeof(block_data));
    return;
  }
#endif
  // Also reached when idct_wide declines; it leaves the coefficients as they were, so the scalar
  // transform can still start from them.
  idct_scalar(s);
  mpeg_put_block(d + di, dw, s, intra);
  std::memset(block_data, 0, sizeof(block_data));
}

// Writes an 8x8 block of transform results. Intra blocks replace the pixels and others are added
// to the prediction already there; both are clamped to 0..255.
void mpeg_put_block(uint8_t* d, int dw, const int* s, bool intra, bool wide) {
#if defined(__SSE2__)
  if (wide) {
    // Results saturate to 16 bits first; any that do lie outside 0..255
    // either way, so the byte clamp is the same.
    __m128i rows[8];
    for (int y = 0; y < 8; y++) {
      const __m128i* in = reinterpret_cast<const __m128i*>(s + 8 * y);
      rows[y] = _mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
    }
    put_rows(d, dw, rows, intra);
    return;
  }
#else
  (void)wide;
#endif
  for (int y = 0; y < 8; y++) {
    uint8_t* row = d + y * dw;
    for (int x = 0; x < 8; x++) {
      int v = s[y * 8 + x];
      row[x] = clamp_byte(intra ? v : row[x] + v);
    }
  }
}

namespace {

// sqrt(2) cos(k pi / 16) in units of 2^-14: with these weights the DC term
// counts 1 and each pass of the separable transform is an even/odd butterfly.
// Fourteen fraction bits keep the transform within the IEEE 1180 limits.
constexpr int kW1 = 22725, kW2 = 21407, kW3 = 19266, kW4 = 16384, kW5 = 12873, kW6 = 8867, kW7 = 4520;
constexpr int kRowFraction = 3;  // bits the row results keep for the column pass
// This comes to 11. Of the 14 fraction bits in the weights, 3 survive the row pass, so less is
// lost to rounding before the columns.
constexpr int kRowShift = 14 - kRowFraction;
// This comes to 20. A lone DC of 1024 leaves the row pass as 8192, and 8192 * 16384 >> 20 gives
// 128.
constexpr int kColumnShift = 14 + kRowFraction + 3;  // constants, row bits, and the 2-D scale 1/8

// One 1-D inverse transform of in[0], in[stride], ... in[7 * stride] into
// out[], each result rounded and shifted right by `shift`. T is wide enough
// for the sums (the column pass sums row results of up to 18 bits). With
// LowerHalf only in[0..3 * stride] may be non-zero, and the rest is not read.
template <typename T, bool LowerHalf>
void idct_1d(const int* in, int stride, int* out, int out_stride, int shift) {
  // All inputs are read before any output is written, so in and out may be the same block, as
  // idct_scalar uses them.
  T f0 = in[0], f1 = in[stride], f2 = in[2 * stride], f3 = in[3 * stride];
  T f4 = LowerHalf ? 0 : in[4 * stride], f5 = LowerHalf ? 0 : in[5 * stride];
  T f6 = LowerHalf ? 0 : in[6 * stride], f7 = LowerHalf ? 0 : in[7 * stride];
  // The rounding half is added here once; each output below contains exactly one of e0 and e1, so
  // it is rounded exactly once.
  T e0 = (f0 + f4) * kW4 + (T{1} << (shift - 1));
  T e1 = (f0 - f4) * kW4 + (T{1} << (shift - 1));
  T t0 = kW2 * f2 + kW6 * f6;
  T t1 = kW6 * f2 - kW2 * f6;
  T a0 = e0 + t0, a1 = e1 + t1, a2 = e1 - t1, a3 = e0 - t0;
  T b0 = kW1 * f1 + kW3 * f3 + kW5 * f5 + kW7 * f7;
  T b1 = kW3 * f1 - kW7 * f3 - kW1 * f5 - kW5 * f7;
  T b2 = kW5 * f1 - kW1 * f3 + kW7 * f5 + kW3 * f7;
  T b3 = kW7 * f1 - kW5 * f3 + kW3 * f5 - kW1 * f7;
  // The even part a and the odd part b serve two mirrored outputs each: k takes the sum and 7 - k
  // the difference.
  out[0] = static_cast<int>((a0 + b0) >> shift);
  out[out_stride] = static_cast<int>((a1 + b1) >> shift);
  out[2 * out_stride] = static_cast<int>((a2 + b2) >> shift);
  out[3 * out_stride] = static_cast<int>((a3 + b3) >> shift);
  out[4 * out_stride] = static_cast<int>((a3 - b3) >> shift);
  out[5 * out_stride] = static_cast<int>((a2 - b2) >> shift);
  out[6 * out_stride] = static_cast<int>((a1 - b1) >> shift);
  out[7 * out_stride] = static_cast<int>((a0 - b0) >> shift);
}

// The transform in scalar code: rows in 32 bits, columns in 64. Coded blocks
// are sparse: most rows hold nothing or only their first coefficient, which
// need no multiplication, and the lower rows are often all zero, which
// halves the column pass.
void idct_scalar(int* block) {
  int rows = 0;  // bit r: row r is not all zero
  for (int r = 0; r < 8; r++) {
    int* row = block + 8 * r;
    if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      if (row[0] == 0) continue;
      // Equals what idct_1d would give: dc * 16384 shifted right by 11 is dc * 8.
      int dc = row[0] * (1 << kRowFraction);
      for (int x = 0; x < 8; x++) row[x] = dc;
    } else {
      idct_1d<int32_t, false>(row, 1, row, 1, kRowShift);
    }
    rows |= 1 << r;
  }
  // Any non-zero row from 4 to 7 needs the full column pass; if only rows 1 to 3 join row 0, the
  // half version gives the same result without reading the rest.
  if (rows & 0xF0) {
    for (int c = 0; c < 8; c++) idct_1d<int64_t, false>(block + c, 8, block + c, 8, kColumnShift);
  } else if (rows & 0x0E) {
    for (int c = 0; c < 8; c++) idct_1d<int64_t, true>(block + c, 8, block + c, 8, kColumnShift);
  } else {
    // At most the first row: every column is flat.
    constexpr int64_t half = int64_t{1} << (kColumnShift - 1);
    for (int c = 0; c < 8; c++) {
      int v = static_cast<int>((block[c] * int64_t{kW4} + half) >> kColumnShift);
      for (int y = 0; y < 8; y++) block[8 * y + c] = v;
    }
  }
}

#if defined(__SSE2__)
// Row results within this bound keep every sum of the column pass inside 32
// bits (|a + b| < 2^31 with the weights above), so 16-bit pairs multiplied
// by _mm_madd_epi16 give the 64-bit pass's very results.
constexpr int kNarrowColumns = 16383;

// Coefficients the row pass takes as 16-bit pairs: the DC within 16 bits and
// the rest within 13 keep every row sum inside 32 bits, as in idct_1d's.
bool coefficients_fit_narrow(const int* block) {
  // Collects a mark for every value out of range, so the loop needs no early exit. The arguments
  // of _mm_set_epi32 run from the highest lane down, which puts the wider DC limit last.
  __m128i out = _mm_setzero_si128();
  for (int k = 0; k < 64; k += 4) {
    const __m128i hi = k == 0 ? _mm_set_epi32(4095, 4095, 4095, 32767) : _mm_set1_epi32(4095);
    const __m128i lo = k == 0 ? _mm_set_epi32(-4096, -4096, -4096, -32768) : _mm_set1_epi32(-4096);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
    out = _mm_or_si128(out, _mm_or_si128(_mm_cmpgt_epi32(v, hi), _mm_cmplt_epi32(v, lo)));
  }
  return _mm_movemask_epi8(out) == 0;
}

// Transposes in place by interleaving 16-bit, then 32-bit, then 64-bit units: lane j of r[i] ends
// up in lane i of r[j].
inline void transpose8(__m128i r[8]) {
  __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// idct_1d on eight transforms at once, one per 16-bit lane (f[k] holds the
// k-th input of each); the results rounded, shifted and saturated to 16 bits.
template <int Shift>
void pass_narrow(const __m128i f[8], __m128i out[8]) {
  auto pair = [](int a, int b) {
    // Places a in the low word and b in the high one, so that _mm_madd_epi16 on interleaved inputs
    // x and y gives x * a + y * b. The unsigned casts keep a negative weight from spilling into
    // its neighbour.
    return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(b) << 16) | static_cast<uint16_t>(a)));
  };
  const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
  __m128i res[2][8];
  // Halves: lanes 0..3 from the low words, 4..7 from the high ones.
  for (int half = 0; half < 2; half++) {
    auto mix = [half](__m128i a, __m128i b) { return half ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b); };
    // Each name gives the two inputs interleaved, so a single multiply-add forms two terms of a
    // sum in idct_1d.
    __m128i x04 = mix(f[0], f[4]), x26 = mix(f[2], f[6]), x13 = mix(f[1], f[3]), x57 = mix(f[5], f[7]);
    __m128i e0 = _mm_add_epi32(_mm_madd_epi16(x04, pair(kW4, kW4)), round);
    __m128i e1 = _mm_add_epi32(_mm_madd_epi16(x04, pair(kW4, -kW4)), round);
    __m128i t0 = _mm_madd_epi16(x26, pair(kW2, kW6));
    __m128i t1 = _mm_madd_epi16(x26, pair(kW6, -kW2));
    __m128i a0 = _mm_add_epi32(e0, t0), a1 = _mm_add_epi32(e1, t1);
    __m128i a2 = _mm_sub_epi32(e1, t1), a3 = _mm_sub_epi32(e0, t0);
    __m128i b0 = _mm_add_epi32(_mm_madd_epi16(x13, pair(kW1, kW3)), _mm_madd_epi16(x57, pair(kW5, kW7)));
    __m128i b1 = _mm_add_epi32(_mm_madd_epi16(x13, pair(kW3, -kW7)), _mm_madd_epi16(x57, pair(-kW1, -kW5)));
    __m128i b2 = _mm_add_epi32(_mm_madd_epi16(x13, pair(kW5, -kW1)), _mm_madd_epi16(x57, pair(kW7, kW3)));
    __m128i b3 = _mm_add_epi32(_mm_madd_epi16(x13, pair(kW7, -kW5)), _mm_madd_epi16(x57, pair(kW3, -kW1)));
    __m128i* r = res[half];
    r[0] = _mm_srai_epi32(_mm_add_epi32(a0, b0), Shift);
    r[1] = _mm_srai_epi32(_mm_add_epi32(a1, b1), Shift);
    r[2] = _mm_srai_epi32(_mm_add_epi32(a2, b2), Shift);
    r[3] = _mm_srai_epi32(_mm_add_epi32(a3, b3), Shift);
    r[4] = _mm_srai_epi32(_mm_sub_epi32(a3, b3), Shift);
    r[5] = _mm_srai_epi32(_mm_sub_epi32(a2, b2), Shift);
    r[6] = _mm_srai_epi32(_mm_sub_epi32(a1, b1), Shift);
    r[7] = _mm_srai_epi32(_mm_sub_epi32(a0, b0), Shift);
  }
  // Joins the two halves back into lanes 0..7.
  for (int k = 0; k < 8; k++) out[k] = _mm_packs_epi32(res[0][k], res[1][k]);
}

// Both passes of a block whose coefficients fit coefficients_fit_narrow, the
// results as eight rows of eight 16-bit values (within -2048..2047, so
// exact). False, with nothing written, where a row result is too wide for
// the narrow column pass: the 64-bit one gives the results then.
bool idct_wide(const int* block, __m128i out[8]) {
  // The row pass works on all eight rows at once, one per lane, hence a transpose before each
  // pass.
  __m128i v[8];
  for (int r = 0; r < 8; r++) {
    const __m128i* p = reinterpret_cast<const __m128i*>(block + 8 * r);
    v[r] = _mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
  }
  transpose8(v);  // v[k]: the k-th coefficient of every row
  __m128i rows[8];
  pass_narrow<kRowShift>(v, rows);  // rows[x]: every row's result x, saturated
  // Finds the extremes over all 64 row results. Saturation in pass_narrow hides nothing here: a
  // saturated value still lies beyond kNarrowColumns.
  __m128i hi = rows[0], lo = rows[0];
  for (int k = 1; k < 8; k++) {
    hi = _mm_max_epi16(hi, rows[k]);
    lo = _mm_min_epi16(lo, rows[k]);
  }
  __m128i wide = _mm_or_si128(_mm_cmpgt_epi16(hi, _mm_set1_epi16(kNarrowColumns)),
                              _mm_cmplt_epi16(lo, _mm_set1_epi16(-kNarrowColumns)));
  if (_mm_movemask_epi8(wide) != 0) return false;
  transpose8(rows);  // rows[r]: row r's results
  pass_narrow<kColumnShift>(rows, out);
  return true;
}
#endif

}  // namespace

// Transforms the block in place. The wide path is taken only if the coefficients and the row
// results both fit it; otherwise the scalar transform runs, with the same results.
void mpeg_idct(int* block, bool wide) {
#if defined(__SSE2__)
  __m128i out[8];
  if (wide && coefficients_fit_narrow(block) && idct_wide(block, out)) {
    for (int r = 0; r < 8; r++) {
      __m128i sign = _mm_srai_epi16(out[r], 15);
      __m128i* p = reinterpret_cast<__m128i*>(block + 8 * r);
      // Interleaving each value with its sign word widens it to a 32-bit int: -5 is paired with
      // 0xffff and stays -5.
      _mm_storeu_si128(p, _mm_unpacklo_epi16(out[r], sign));
      _mm_storeu_si128(p + 1, _mm_unpackhi_epi16(out[r], sign));
    }
    return;
  }
#else
  (void)wide;
#endif
  idct_scalar(block);
}

namespace {

// Bpp is the number of bytes per pixel, and R, G and B are the byte offsets inside it. With four
// bytes per pixel the remaining byte is not written, so the caller has to fill in any alpha.
template <int Bpp, int R, int G, int B>
void convert(const MpegFrame* frame, uint8_t* dest, int stride) {
  if (!frame || !dest) return;
  // Works on 2x2 groups of pixels, because each group shares one cb and one cr sample.
  int cols = static_cast<int>(frame->width) / 2;
  int rows = static_cast<int>(frame->height) / 2;
  // The plane widths are the strides and may exceed the display width, since they are rounded up
  // to whole macroblocks.
  int yw = static_cast<int>(frame->y.width);
  int cw = static_cast<int>(frame->cb.width);
  for (int row = 0; row < rows; row++) {
    const uint8_t* y0 = frame->y.data + (row * 2) * yw;
    const uint8_t* y1 = y0 + yw;
    const uint8_t* cbr = frame->cb.data + row * cw;
    const uint8_t* crr = frame->cr.data + row * cw;
    uint8_t* d0 = dest + static_cast<ptrdiff_t>(row * 2) * stride;
    uint8_t* d1 = d0 + stride;
    for (int col = 0; col < cols; col++) {
      int cr = crr[col] - 128;
      int cb = cbr[col] - 128;
      // Fixed-point weights with 16 fraction bits: 104597 is about 1.596, so a cr of 100 above the
      // centre adds 159 to red.
      int r = (cr * 104597) >> 16;
      int g = (cb * 25674 + cr * 53278) >> 16;
      int b = (cb * 132201) >> 16;
      const uint8_t* ys[2] = {y0, y1};
      uint8_t* ds[2] = {d0, d1};
      for (int k = 0; k < 2; k++) {
        for (int j = 0; j < 2; j++) {
          int x = col * 2 + j;
          // Stretches the video luma range to full range: 16 gives 0 and 235 gives 254. Values
          // outside it are dealt with by the clamp below.
          int yy = ((ys[k][x] - 16) * 76309) >> 16;
          uint8_t* p = ds[k] + x * Bpp;
          p[R] = clamp_byte(yy + r);
          p[G] = clamp_byte(yy - g);
          p[B] = clamp_byte(yy + b);
        }
      }
    }
  }
}

}  // namespace

// The template arguments give the byte order in memory, from the lowest address up, not the order
// inside a 32-bit word.
void mpeg_frame_to_rgb(const MpegFrame* f, uint8_t* d, int s) { convert<3, 0, 1, 2>(f, d, s); }
void mpeg_frame_to_bgr(const MpegFrame* f, uint8_t* d, int s) { convert<3, 2, 1, 0>(f, d, s); }
void mpeg_frame_to_rgba(const MpegFrame* f, uint8_t* d, int s) { convert<4, 0, 1, 2>(f, d, s); }
void mpeg_frame_to_bgra(const MpegFrame* f, uint8_t* d, int s) { convert<4, 2, 1, 0>(f, d, s); }
// Colour starts at offset 1 here, so byte 0 of each pixel keeps what the caller put there.
void mpeg_frame_to_argb(const MpegFrame* f, uint8_t* d, int s) { convert<4, 1, 2, 3>(f, d, s); }
void mpeg_frame_to_abgr(const MpegFrame* f, uint8_t* d, int s) { convert<4, 3, 2, 1>(f, d, s); }
