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
