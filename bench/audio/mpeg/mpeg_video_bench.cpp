// Our MPEG-1 video decoder against libavcodec's on the same 640 x 480
// elementary stream, one thread, YUV output only; prints the time ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/audio/mpeg/mpeg.h"

namespace {

// Filled once by make_stream before any benchmark runs and only read afterwards, so both decoders
// work on the same bytes.
std::vector<uint8_t> g_stream;

// Has ffmpeg encode a test pattern into a temporary file named by process id, loads it into
// g_stream and deletes it. A nonzero exit status or an empty file gives false.
bool make_stream() {
  std::string path =
      (std::filesystem::temp_directory_path() / ("dusk-mpeg-bench-" + std::to_string(getpid()) + ".m1v")).string();
  // Four seconds at 30 frames a second make 120 pictures. A key picture comes at least every 15,
  // with up to two B-frames in a row, so both decoders must also reorder frames.
  std::string cmd =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=640x480:rate=30 -t 4 "
      "-c:v mpeg1video -b:v 4M -g 15 -bf 2 -f mpeg1video '" +
      path + "'";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(path, std::ios::binary);
  g_stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return !g_stream.empty();
}

int decode_ours() {
  MpegBuffer* b = MpegBuffer::from_memory(g_stream.data(), g_stream.size(), false);
  MpegVideo* v = MpegVideo::create(b, true);
  int frames = 0;
  // A null frame ends the loop, so the count is the number of frames decode handed out.
  while (MpegFrame* f = v->decode()) {
    benchmark::DoNotOptimize(f->y.data[0]);
    frames++;
  }
  MpegVideo::destroy(v);
  return frames;
}

int decode_libavcodec() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // Has to be set before avcodec_open2, which fixes the threading; one thread keeps the comparison
  // per core.
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG1VIDEO);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int frames = 0;
  // One packet may give no frame or several, because B-frames delay output. Any nonzero result,
  // whether the decoder wants more input or has finished, ends the loop.
  auto drain = [&]() {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      benchmark::DoNotOptimize(frame->data[0][0]);
      frames++;
    }
  };
  const uint8_t* data = g_stream.data();
  int left = static_cast<int>(g_stream.size());
  while (left > 0) {
    // The parser cuts the raw bytes into whole pictures. It may take only part of the input, hence
    // the advance by `used`, and it leaves pkt->size at 0 until a picture is complete.
    int used = av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    data += used;
    left -= used;
    if (pkt->size) {
      avcodec_send_packet(ctx, pkt);
      drain();
    }
  }
  // The parser ends a picture when it sees the next one begin, so the last picture comes out only
  // on this empty input.
  av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
  if (pkt->size) {
    avcodec_send_packet(ctx, pkt);
    drain();
  }
  // A null packet starts draining, which releases the frames still held for reordering. It must
  // follow the last real packet, as the decoder then takes no more.
  avcodec_send_packet(ctx, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  av_parser_close(parser);
  avcodec_free_context(&ctx);
  return frames;
}

void BM_Ours(benchmark::State& state) {
  int frames = 0;
  // Overwritten each round, so the counter shows the frames of one pass and not a sum.
  for (auto _ : state) frames = decode_ours();
  state.counters["frames"] = frames;
}
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);

void BM_Libavcodec(benchmark::State& state) {
  int frames = 0;
  for (auto _ : state) frames = decode_libavcodec();
  state.counters["frames"] = frames;
}
BENCHMARK(BM_Libavcodec)->Unit(benchmark::kMillisecond);

// The figure scripts/bench.sh reports: the two decoders alternate, so a host
// whose speed drifts from second to second slows both alike. Counters are
// frames/s (higher is better): `ours`, and `peer` libavcodec.
void BM_OursVsLibavcodec(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  // Each round times both decoders, so the benchmark's own time is their sum; these totals keep
  // the two apart.
  double ours = 0, theirs = 0;
  int64_t frames = 0, their_frames = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    frames += decode_ours();
    auto t1 = clock::now();
    their_frames += decode_libavcodec();
    auto t2 = clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  // Total frames over total seconds: 120 frames in 0.05 s would give 2400.
  state.counters["ours"] = static_cast<double>(frames) / ours;
  state.counters["peer"] = static_cast<double>(their_frames) / theirs;
  state.SetLabel("frames/s; peer: libavcodec, one thread");
}
BENCHMARK(BM_OursVsLibavcodec)->Unit(benchmark::kMillisecond);

// Mean seconds per call; `runs` must be above zero because it is the divisor.
double seconds_of(int (*fn)(), int runs) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; i++) fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  if (!make_stream()) {
    std::fprintf(stderr, "mpeg_video_bench: ffmpeg could not make the stream\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A ratio below 1 means our decoder took less time. The calls inside the printf only fetch frame
  // counts and are not timed.
  double ours = seconds_of(decode_ours, 3), theirs = seconds_of(decode_libavcodec, 3);
  std::printf("640x480, %d and %d frames: ours %.1f ms, libavcodec %.1f ms, ratio %.2f\n", decode_ours(),
              decode_libavcodec(), ours * 1000, theirs * 1000, ours / theirs);
  return 0;
}
