// Code trees for MpegBuffer::read_vlc, built once from the code lists of
// ISO/IEC 11172 so that the lists stay readable and checkable.
#pragma once

#include <vector>

#include "src/audio/mpeg/mpeg.h"

struct MpegCode {
  const char* bits;
  int value;
};

// Builds the tree; a path that no code takes ends with invalid_value.
std::vector<MpegVlc> mpeg_build_vlc(const MpegCode* codes, int count, int invalid_value);

// The tree walked MPEG_VLC_PEEK_BITS bits at once: entry[next bits] holds a
// code that short (value and length) or the node to walk on from (node > 0,
// bits = MPEG_VLC_PEEK_BITS).
inline constexpr int MPEG_VLC_PEEK_BITS = 10;
struct MpegVlcEntry {
  int16_t value;
  int16_t node;
  int8_t bits;
};
struct MpegVlcLookup {
  const MpegVlc* tree = nullptr;
  MpegVlcEntry entry[1 << MPEG_VLC_PEEK_BITS];
};
void mpeg_build_vlc_lookup(const MpegVlc* tree, MpegVlcLookup& out);
const MpegVlcLookup& mpeg_vlc_lookup(int which);

// What MpegBuffer::read_vlc reads, through the lookup where the bits are at
// hand (the slow walk near the end of the data); exposed for tests.
int16_t mpeg_read_vlc_fast(MpegBuffer* b, const MpegVlcLookup& t);

// Tables of the video decoder, exposed for tests.
const MpegVlc* mpeg_vlc_table(int which);
enum {
  MPEG_VLC_ADDRESS_INCREMENT = 0,
  MPEG_VLC_TYPE_I,
  MPEG_VLC_TYPE_P,
  MPEG_VLC_TYPE_B,
  MPEG_VLC_BLOCK_PATTERN,
  MPEG_VLC_MOTION,
  MPEG_VLC_DC_SIZE_LUMA,
  MPEG_VLC_DC_SIZE_CHROMA,
  MPEG_VLC_COEFF,
  MPEG_VLC_COUNT
};
inline constexpr int MPEG_VLC_INVALID = -32768;
inline constexpr int MPEG_COEFF_ESCAPE = 0x7FFF;
