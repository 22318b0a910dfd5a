// The audio family: the whole synthetic set on four workers against one,
// the Xbox IMA and ADX decoders against libavcodec's on the same data, and
// the crafted bank and ADX header that must be refused at once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/extract/quiet_output.h"
#include "bench/extract/threads_vs_one.h"
#include "tests/fixtures/audio_source.h"
#include "tools/extract/audio/audio_family.h"
#include "tools/extract/audio/se_banks.h"
#include "tools/extract/audio_streams/movie_import.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Measures audio decoding and extraction on generated data. The two codec benchmarks run our
// decoder and then libavcodec's within each iteration, add up the time of each apart and report
// decodes per second for both. The crafted-input benchmarks time how fast false sizes are dealt
// with and how far peak memory rises. The last one writes a full audio set with different worker
// counts. Files go into scratch folders named by tag and process id, emptied on creation and
// removed after use.
std::string scratch_dir(const std::string& tag) {
  const fs::path d = fs::temp_directory_path() / ("audio_bench_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

double seconds_of(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Linux gives ru_maxrss in KiB, hence the division to MiB. It is a high-water mark for the whole
// process, so a difference of two readings shows a new peak and stays 0 if earlier work had
// already used more.
double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// libavcodec's decode of whole packets, the samples interleaved.
struct AvDecoder {
  // The three pointers are owned here and freed in the destructor, so a decoder must not be
  // copied.
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AvDecoder(AVCodecID id, int channels, int rate, int block_align) {
    const AVCodec* codec = avcodec_find_decoder(id);
    ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_rate = rate;
    // There is no demuxer to fill in the stream parameters, so the block size and the 4 bits of a
    // coded sample are set by hand before the codec is opened.
    ctx->block_align = block_align;
    ctx->bits_per_coded_sample = 4;
    avcodec_open2(ctx, codec, nullptr);
  }
  ~AvDecoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }
  // Decodes one packet; gives the frames it made.
  int64_t decode(const uint8_t* data, size_t size, std::vector<int16_t>& out) {
    // The input is copied because libavcodec expects padding after the data, which av_new_packet
    // allocates. The unref at the end releases it, leaving the packet ready for the next call.
    av_new_packet(packet, static_cast<int>(size));
    std::memcpy(packet->data, data, size);
    int64_t frames = 0;
    // A rejected packet adds no samples and gives 0; the benchmarks notice this by the length of
    // the output.
    if (avcodec_send_packet(ctx, packet) == 0) {
      // One packet may yield several frames, so the decoder is drained until it has no more.
      while (avcodec_receive_frame(ctx, frame) == 0) {
        const int ch = frame->ch_layout.nb_channels;
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(frame->nb_samples * ch));
        // Planar output has one array per channel, other output is read as already interleaved.
        // Either way sample i of channel c lands at i * ch + c: in stereo, sample 3 of the right
        // channel is entry 7 of this frame.
        for (int i = 0; i < frame->nb_samples; ++i)
          for (int c = 0; c < ch; ++c)
            out[at + static_cast<size_t>(i * ch + c)] =
                frame->format == AV_SAMPLE_FMT_S16P ? reinterpret_cast<const int16_t*>(frame->data[c])[i]
                                                    : reinterpret_cast<const int16_t*>(frame->data[0])[i * ch + c];
        frames += frame->nb_samples;
      }
    }
    av_packet_unref(packet);
    return frames;
  }
};

// Stereo Xbox IMA, 20 s at 22,050 Hz, one packet a block for libavcodec.
void BM_ImaVsLibavcodec(benchmark::State& state) {
  // Integer division gives 6,890 blocks, a hair under 20 s. A stereo block is 72 bytes: per
  // channel a 4-byte header and 32 bytes holding 64 four-bit codes.
  const int blocks = 20 * 22050 / 64;
  const std::vector<uint8_t> data = fixtures::random_ima_blocks(2, blocks, 11);
  AvDecoder av(AV_CODEC_ID_ADPCM_IMA_WAV, 2, 22050, 72);
  Clock::duration ours{}, peer{};
  std::vector<int16_t> theirs;
  // libavcodec also outputs the sample stored in the block header, so it makes 65 frames a block
  // where our call asks for 64. Reserving here keeps growth of the vector out of the timing.
  theirs.reserve(static_cast<size_t>(blocks) * 65 * 2);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::vector<int16_t> mine = cook_audio_decode_xbox_ima(data.data(), data.size(), 2, uint64_t(blocks) * 64);
    benchmark::DoNotOptimize(mine.data());
    const auto t1 = Clock::now();
    theirs.clear();
    for (int b = 0; b < blocks; ++b) av.decode(data.data() + 72 * b, 72, theirs);
    benchmark::DoNotOptimize(theirs.data());
    const auto t2 = Clock::now();
    // Checked after the last clock reading, so the test costs neither side time.
    if (theirs.size() != size_t(blocks) * 65 * 2) state.SkipWithError("libavcodec decoded another length");
    ours += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / seconds_of(ours);
  state.counters["peer"] = static_cast<double>(state.iterations()) / seconds_of(peer);
  state.SetLabel("20 s stereo Xbox IMA decodes/s vs libavcodec adpcm_ima_wav");
}
BENCHMARK(BM_ImaVsLibavcodec)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stereo ADX, 20 s at 44,100 Hz, one packet for libavcodec.
void BM_AdxVsLibavcodec(benchmark::State& state) {
  // A group is 32 sample frames, coded as one 18-byte ADX frame per channel; that makes the 36
  // bytes given as block_align below. 20 s round down to 27,562 groups, or 64 samples each in
  // stereo.
  const size_t groups = 20 * 44100 / 32;
  fixtures::AdxHeader h;
  h.total = static_cast<uint32_t>(groups * 32);
  const std::vector<uint8_t> stream = fixtures::adx_stream(h, fixtures::random_adx_frames(groups * 2, 5));
  Clock::duration ours{}, peer{};
  std::vector<int16_t> theirs;
  theirs.reserve(groups * 64);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    AdxInfo info;
    std::string error;
    if (!decode_adx(stream.data(), stream.size(), info, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(info.samples.data());
    const auto t1 = Clock::now();
    theirs.clear();
    // The decoder keeps the parsed header and its prediction history between packets, so every
    // pass over the whole stream gets a new one. Opening it counts towards the peer's time.
    AvDecoder av(AV_CODEC_ID_ADPCM_ADX, 2, 44100, 36);
    av.decode(stream.data(), stream.size(), theirs);
    benchmark::DoNotOptimize(theirs.data());
    const auto t2 = Clock::now();
    if (theirs.size() != groups * 64) state.SkipWithError("libavcodec decoded another length");
    ours += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / seconds_of(ours);
  state.counters["peer"] = static_cast<double>(state.iterations()) / seconds_of(peer);
  state.SetLabel("20 s stereo ADX decodes/s vs libavcodec adpcm_adx");
}
BENCHMARK(BM_AdxVsLibavcodec)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 64 KiB bank claiming 2^32 - 1 cues, and an ADX header claiming 2^32 - 1
// frames over a few: each handled at once, without memory of its claim.
void BM_CraftedBank(benchmark::State& state) {
  fixtures::AudioGame g;
  std::vector<uint8_t> bank = fixtures::se_bank_bytes({}, 0xFFFFFFFF);
  // Zeros pad the bank to 64 KiB, far too little for the cue count in its header.
  bank.resize(65536, 0);
  g.assets[1923] = bank;
  const std::string dir = scratch_dir("crafted");
  ExtractSource source;
  std::string error;
  if (!fixtures::open_audio_source(source, dir + "/game", g, error)) state.SkipWithError(error.c_str());
  // Read after the source is open, so the growth reported below leaves out the cost of building
  // the input.
  const double rss0 = peak_rss_mib();
  Clock::duration took{};
  for (auto _ : state) {
    ExtractOutput output;
    output.root = dir + "/out";
    FamilyManifest manifest;
    SeCueCounts counts;
    QuietOutput quiet;
    const auto t0 = Clock::now();
    // The call has to succeed and still decode no cue; failing outright counts as an error here.
    if (!write_se_banks(source, output, 1923, 0, manifest, counts, 1) || counts.decoded != 0)
      state.SkipWithError("the bank was not handled");
    took += Clock::now() - t0;
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / seconds_of(took);
  state.counters["rss_growth_mib"] = peak_rss_mib() - rss0;
  state.SetLabel("handlings/s of a 64 KiB bank claiming 2^32 - 1 cues");
  fs::remove_all(dir);
}
BENCHMARK(BM_CraftedBank)->UseRealTime();

void BM_CraftedAdx(benchmark::State& state) {
  fixtures::AdxHeader h;
  h.total = 0xFFFFFFFF;
  const std::vector<uint8_t> stream = fixtures::adx_stream(h, fixtures::random_adx_frames(64, 1));
  const double rss0 = peak_rss_mib();
  Clock::duration took{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    AdxInfo info;
    std::string error;
    // Here success is the error: the header claims far more frames than the 64 ADX frames behind
    // it, so decode_adx must return false.
    if (decode_adx(stream.data(), stream.size(), info, error)) state.SkipWithError("the header was not refused");
    took += Clock::now() - t0;
  }
  state.counters["ours"] = static_cast<double>(state.iterations()) / seconds_of(took);
  state.counters["rss_growth_mib"] = peak_rss_mib() - rss0;
  state.SetLabel("refusals/s of an ADX header claiming 2^32 - 1 frames");
}
BENCHMARK(BM_CraftedAdx)->UseRealTime();

// The full synthetic set, written once: 4 banks of 50 two-second cues, 89
// ten-second stereo tracks, 11 twenty-second ADX movies.
struct FullSet {
  // Set before the constructor body runs, which builds the game folder under it. Game and output
  // share this folder, and the destructor removes both.
  std::string dir = scratch_dir("full");
  ExtractSource source;
  std::string error;
  bool ok = false;
  std::string summary;  // the first run's standard output
  FullSet() {
    ok = fixtures::open_audio_source(source, dir + "/game", fixtures::full_audio_game(50, 2.0, 89, 10.0, 20.0), error);
  }
  ~FullSet() { fs::remove_all(dir); }
  // Old output is deleted before the clock starts, so each run writes into an empty place and the
  // deletion is not timed. good is cleared on failure but never set, so the caller must start it
  // as true and one failed run sticks.
  double run(int32_t workers, bool& good) {
    const std::string out = dir + "/out";
    fs::remove_all(out);
    ExtractOutput output;
    output.root = out;
    FamilyManifest manifest;
    const auto t0 = Clock::now();
    bool done;
    {
      QuietOutput quiet;
      done = write_audio_family_on(source, output, manifest, workers);
    }
    const double s = seconds_of(Clock::now() - t0);
    good = good && done;
    return s;
  }
};

void BM_FamilyFourThreadsVsOne(benchmark::State& state) {
  // Static, so the costly set is built on the first call and reused by later ones; this also lets
  // the lambda use it without a capture.
  static FullSet set;
  if (!set.ok) {
    state.SkipWithError(set.error.c_str());
    return;
  }
  bench_four_threads_vs_one(
      state, [](int32_t workers, bool& ok) { return set.run(workers, ok); }, "the audio family failed",
      "full synthetic audio set, runs/s on 4 workers vs on 1");
}
// The iteration count is fixed at two instead of being chosen by the library from the running
// time. Real time is used because the work happens on several threads.
BENCHMARK(BM_FamilyFourThreadsVsOne)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
