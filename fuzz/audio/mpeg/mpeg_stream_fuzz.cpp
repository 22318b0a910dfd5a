// A program stream through the demultiplexer, both decoders, the combined
// player's stepping and seeking, and the colour conversion.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/audio/mpeg/mpeg.h"

namespace {

struct Sink {
  std::vector<uint8_t> rgba;
  int frames = 0;
};

void on_video(MpegPlayer*, MpegFrame* frame, void* user) {
  auto* s = static_cast<Sink*>(user);
  s->rgba.resize(static_cast<size_t>(frame->width) * frame->height * 4);
  mpeg_frame_to_rgba(frame, s->rgba.data(), static_cast<int>(frame->width * 4));
  s->frames++;
}

void on_audio(MpegPlayer*, MpegSamples* samples, void*) {
  // The volatile store keeps the compiler from dropping the read of the sample.
  volatile float keep = samples->interleaved[0];
  (void)keep;
}

}  // namespace

// Runs the same bytes twice, each time from a separate heap copy: first packet by packet, then
// through the player with its callbacks. Empty input still allocates one byte, because malloc(0)
// may return null, and skips the memcpy.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Demultiplexer alone.
  {
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    MpegDemux* d = MpegDemux::create(MpegBuffer::from_memory(copy, size, true), true);
    int n = 0;
    while (MpegPacket* p = d->decode()) {
      // Touches the last byte of each packet, so a length that runs past the data shows up as a
      // bad read.
      if (p->length) n += p->data[p->length - 1] & 1;
    }
    MpegDemux::destroy(d);
  }
  // The combined player.
  auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  MpegPlayer* p = MpegPlayer::from_memory(copy, size, true);
  Sink sink;
  p->set_video_callback(on_video, &sink);
  p->set_audio_callback(on_audio, nullptr);
  p->set_audio_lead_time(0.1);
  if (p->width() > 4096 || p->height() > 4096) {  // keep the fuzzer's memory small
    MpegPlayer::destroy(p);
    return 0;
  }
  // At most 200 steps of 1/25 second, so 8 seconds of stepped time.
  for (int i = 0; i < 200 && !p->has_ended(); i++) p->decode(1.0 / 25);
  // Seeks even when the stream has already ended, then decodes once more from wherever that leaves
  // the player.
  p->seek(0.2, true);
  p->decode(1.0 / 25);
  MpegPlayer::destroy(p);
  return 0;
}
