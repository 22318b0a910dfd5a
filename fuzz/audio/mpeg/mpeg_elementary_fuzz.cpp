// Elementary streams straight into the video or the layer II decoder through
// a ring buffer fed in pieces, as the movie player feeds it.
#include <cstdint>
#include <vector>

#include "src/audio/mpeg/mpeg.h"

// Bit 0 of the first byte picks the decoder and the other seven bits set the piece size, from 1 to
// 4700 bytes. A first byte of 7 means audio in pieces of 1 + 3 * 37 = 112.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool audio = data[0] & 1;
  const uint8_t* body = data + 1;
  size_t left = size - 1;
  MpegBuffer* ring = MpegBuffer::with_capacity(1024);
  size_t piece = 1 + (data[0] >> 1) * 37;
  size_t at = 0;
  auto feed = [&]() {
    size_t n = left - at < piece ? left - at : piece;
    if (n) ring->write(body + at, n);
    at += n;
    // The end is signalled with the last piece, or at once when the body is empty.
    if (at >= left) ring->signal_end();
  };
  feed();
  if (audio) {
    MpegAudio* a = MpegAudio::create(ring, true);
    // A failed decode asks for another piece, and fails for good once the input is used up. The
    // count bounds the run.
    for (int i = 0; i < 4000; i++) {
      if (!a->decode()) {
        if (at >= left) break;
        feed();
      }
    }
    MpegAudio::destroy(a);
  } else {
    MpegVideo* v = MpegVideo::create(ring, true);
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 4000; i++) {
      if (!v->has_header()) {
        if (at >= left) break;
        feed();
        continue;
      }
      // Checked before decoding, which keeps the RGB buffer within 2048 * 2048 * 3 bytes.
      if (v->width() > 2048 || v->height() > 2048) break;
      MpegFrame* f = v->decode();
      if (f) {
        rgb.resize(static_cast<size_t>(f->width) * f->height * 3);
        mpeg_frame_to_rgb(f, rgb.data(), static_cast<int>(f->width * 3));
      } else {
        if (at >= left) break;
        feed();
      }
    }
    MpegVideo::destroy(v);
  }
  return 0;
}
