// The program's own MPEG-1 decoder: a bit buffer, the program-stream
// demultiplexer, the video and layer II audio decoders and a combined player.
//
// Every object is a heap object made by its own constructors and freed by its
// destroy; nothing here throws, and bad input only ever yields null results or
// damaged pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct MpegBuffer;

using MpegLoadCallback = void (*)(MpegBuffer* buffer, void* user);
using MpegSeekCallback = void (*)(MpegBuffer* buffer, uint64_t position, void* user);
using MpegTellCallback = uint64_t (*)(MpegBuffer* buffer, void* user);

enum class MpegBufferMode : int32_t { file = 0, fixed_memory = 1, ring = 2, append = 3 };

// One node of a variable-length code tree: index > 0 continues at that pair,
// index <= 0 ends the walk with value.
struct MpegVlc {
  int16_t index;
  int16_t value;
};

struct MpegBuffer {
  uint64_t bit_index = 0;
  uint64_t capacity = 0;
  uint64_t length = 0;
  uint64_t total_size = 0;
  bool discard_read_bytes_on = false;
  bool ended = false;
  bool free_when_done = false;
  bool close_when_done = false;
  FILE* file = nullptr;
  MpegLoadCallback load_callback = nullptr;
  void* load_user = nullptr;
  MpegSeekCallback seek_callback = nullptr;
  MpegTellCallback tell_callback = nullptr;
  uint8_t* bytes = nullptr;
  MpegBufferMode mode = MpegBufferMode::fixed_memory;

  static MpegBuffer* open_file(const char* path);
  static MpegBuffer* from_file(FILE* fh, bool close_when_done);
  static MpegBuffer* from_memory(uint8_t* bytes, uint64_t length, bool free_when_done);
  static MpegBuffer* with_capacity(uint64_t capacity);
  static MpegBuffer* for_appending(uint64_t initial_capacity);
  static MpegBuffer* with_callbacks(MpegLoadCallback load, MpegSeekCallback seek, MpegTellCallback tell,
                                    uint64_t total_size, void* user);
  static void destroy(MpegBuffer* self);

  void set_load_callback(MpegLoadCallback callback, void* user);
  uint64_t write(const uint8_t* data, uint64_t count);
  void signal_end();
  uint64_t size() const;
  uint64_t remaining() const;
  bool has_ended() const { return ended; }
  void rewind();
  void seek(uint64_t position);
  uint64_t tell();

  bool has(uint64_t bits);
  uint32_t read(int bits);
  void skip(uint64_t bits);
  int skip_bytes(uint8_t value);
  void align();
  int next_start_code();
  int find_start_code(int code);
  int has_start_code(int code);
  bool peek_non_zero(int bits);
  int16_t read_vlc(const MpegVlc* table);
  uint16_t read_vlc_uint(const MpegVlc* table);
  void discard_read_bytes();
};

inline constexpr int MPEG_PACKET_PRIVATE = 0xBD;
inline constexpr int MPEG_PACKET_AUDIO_1 = 0xC0;
inline constexpr int MPEG_PACKET_AUDIO_4 = 0xC3;
inline constexpr int MPEG_PACKET_VIDEO_1 = 0xE0;

struct MpegPacket {
  int32_t type = 0;
  double pts = -1;
  uint64_t length = 0;
  const uint8_t* data = nullptr;
};

struct MpegDemux {
  MpegBuffer* buffer = nullptr;
  bool destroy_buffer_when_done = false;
  double system_clock_ref = 0;
  uint64_t last_file_size = 0;
  double last_decoded_pts = 0;
  double start_time_cache = -1;
  double duration_cache = -1;
  int32_t start_code = -1;
  bool has_pack_header = false;
  bool has_system_header = false;
  bool headers_read = false;
  int32_t audio_streams = 0;
  int32_t video_streams = 0;
  MpegPacket current_packet;
  MpegPacket next_packet;

  static MpegDemux* create(MpegBuffer* buffer, bool destroy_buffer_when_done);
  static void destroy(MpegDemux* self);

  bool has_headers();
  int num_video_streams();
  int num_audio_streams();
  MpegPacket* decode();
  bool has_ended() const;
  void rewind();
  bool probe(uint64_t probe_size);
  double start_time(int type);
  double duration(int type);
  MpegPacket* seek(double time, int type, bool force_intra);

  // internal
  void buffer_seek(uint64_t position);
  double decode_time();
  MpegPacket* decode_packet(int type);
  MpegPacket* get_packet();
};

struct MpegPlane {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t* data = nullptr;
};

struct MpegFrame {
  double time = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  MpegPlane y;
  MpegPlane cr;
  MpegPlane cb;
};

struct MpegMotion {
  bool full_px = false;
  bool is_set = false;
  int r_size = 0;
  int h = 0;
  int v = 0;
};

struct MpegVideo {
  double frame_rate_value = 0;
  double pixel_aspect_value = 0;
  double time_value = 0;
  int32_t frames_decoded = 0;
  int32_t width_value = 0;
  int32_t height_value = 0;
  int32_t mb_width = 0;
  int32_t mb_height = 0;
  int32_t mb_count = 0;
  int32_t luma_width = 0;
  int32_t luma_height = 0;
  int32_t chroma_width = 0;
  int32_t chroma_height = 0;
  int32_t start_code = -1;
  bool has_sequence_header = false;
  MpegBuffer* buffer = nullptr;
  bool destroy_buffer_when_done = false;

  int picture_type = 0;
  MpegMotion motion_forward;
  MpegMotion motion_backward;
  int quantizer_scale = 0;
  bool slice_begin = false;
  int macroblock_address = 0;
  int mb_row = 0;
  int mb_col = 0;
  int macroblock_type = 0;
  bool macroblock_intra = false;
  int dc_predictor[3] = {128, 128, 128};
  int block_data[64] = {};
  uint8_t intra_quant_matrix[64] = {};
  uint8_t non_intra_quant_matrix[64] = {};
  // quantizer_scale times the intra [0] and non-intra [1] matrices in coding
  // order, for the scale scaled_for holds (-1: not made yet).
  int scaled_quant[2][64] = {};
  int scaled_for[2] = {-1, -1};

  MpegFrame frame_current;
  MpegFrame frame_forward;
  MpegFrame frame_backward;
  uint8_t* frame_store = nullptr;
  bool has_reference_frame = false;
  bool no_delay = false;

  static MpegVideo* create(MpegBuffer* buffer, bool destroy_buffer_when_done);
  static void destroy(MpegVideo* self);

  bool has_header();
  int width() const { return has_sequence_header ? width_value : 0; }
  int height() const { return has_sequence_header ? height_value : 0; }
  double frame_rate() const { return has_sequence_header ? frame_rate_value : 0; }
  double pixel_aspect_ratio() const { return has_sequence_header ? pixel_aspect_value : 0; }
  MpegFrame* decode();
  double time() const { return time_value; }
  void set_time(double seconds);
  void rewind();
  bool has_ended() const { return buffer->has_ended(); }
  void set_no_delay(bool flag) { no_delay = flag; }

  // internal
  bool decode_sequence_header();
  bool decode_picture();
  void decode_slice(int slice);
  void decode_macroblock();
  void decode_motion_vectors();
  int decode_motion_vector(int r_size, int motion);
  void predict_macroblock();
  void copy_macroblock(const MpegFrame& source, int motion_h, int motion_v, bool interpolate);
  void decode_block(int block);
};

// Conversions of a frame's picture area into packed 8-bit pixels; a "-" byte
// of the 4-byte orders is left untouched.
void mpeg_frame_to_rgb(const MpegFrame* frame, uint8_t* dest, int stride);
void mpeg_frame_to_bgr(const MpegFrame* frame, uint8_t* dest, int stride);
void mpeg_frame_to_rgba(const MpegFrame* frame, uint8_t* dest, int stride);
void mpeg_frame_to_bgra(const MpegFrame* frame, uint8_t* dest, int stride);
void mpeg_frame_to_argb(const MpegFrame* frame, uint8_t* dest, int stride);
void mpeg_frame_to_abgr(const MpegFrame* frame, uint8_t* dest, int stride);

// The integer inverse transform, in place, of a block of dequantised
// coefficients in row order (row = vertical frequency), into the 8 x 8
// values it codes, rounded to the nearest. Within the IEEE 1180 accuracy
// limits for coefficients of -2048..2047 (exposed for tests). wide: both
// passes in SSE2 where the coefficients and row results allow it, with the
// same results.
void mpeg_idct(int* block, bool wide = true);
// Writes an 8 x 8 block of transform results into the picture at d (row
// stride dw): the results themselves (intra) or added to what is there,
// clamped to 0..255. wide picks the SSE2 path where the build has it; both
// paths give the same bytes.
void mpeg_put_block(uint8_t* d, int dw, const int* s, bool intra, bool wide = true);
// One block's motion prediction from src into dst (row stride dw, size 16
// or 8): the half-pel averages rounded up, and with interpolate the
// rounded-up average with what dst holds. wide as for mpeg_put_block.
void mpeg_predict_block(const uint8_t* src, uint8_t* dst, int dw, int size, bool odd_h, bool odd_v, bool interpolate,
                        bool wide = true);

inline constexpr uint32_t MPEG_AUDIO_SAMPLES_PER_FRAME = 1152;

struct MpegSamples {
  double time = 0;
  uint32_t count = MPEG_AUDIO_SAMPLES_PER_FRAME;
  float interleaved[MPEG_AUDIO_SAMPLES_PER_FRAME * 2] = {};
};

struct MpegAudio {
  double time_value = 0;
  int32_t samples_decoded = 0;
  int32_t samplerate_index = 3;
  int32_t bitrate_index = 0;
  int32_t version = 0;
  int32_t layer = 0;
  int32_t mode = 0;
  int32_t bound = 0;
  int32_t next_frame_data_size = 0;
  bool header_read = false;
  MpegBuffer* buffer = nullptr;
  bool destroy_buffer_when_done = false;
  MpegSamples samples;

  uint8_t allocation[2][32] = {};
  uint8_t scale_factor_info[2][32] = {};
  int scale_factor[2][32][3] = {};
  double sample[2][32][3] = {};
  double history[2][1024] = {};
  int history_pos[2] = {0, 0};

  static MpegAudio* create(MpegBuffer* buffer, bool destroy_buffer_when_done);
  static void destroy(MpegAudio* self);

  bool has_header();
  int samplerate() const;
  MpegSamples* decode();
  double time() const { return time_value; }
  void set_time(double seconds);
  void rewind();
  bool has_ended() const { return buffer->has_ended(); }

  // internal
  int decode_header();
  void decode_frame();
  void read_samples(int ch, int sb, int part);
  void synthesise(int ch, const double* subbands, float* out);
};

struct MpegPlayer;
using MpegVideoCallback = void (*)(MpegPlayer* player, MpegFrame* frame, void* user);
using MpegAudioCallback = void (*)(MpegPlayer* player, MpegSamples* samples, void* user);

struct MpegPlayer {
  MpegDemux* demux = nullptr;
  double time_value = 0;
  bool ended = false;
  bool looping = false;
  bool has_decoders = false;
  bool video_on = true;
  int32_t video_packet_type = 0;
  MpegBuffer* video_buffer = nullptr;
  MpegVideo* video_decoder = nullptr;
  bool audio_on = true;
  int32_t audio_stream_index = 0;
  int32_t audio_packet_type = 0;
  double audio_lead = 0;
  MpegBuffer* audio_buffer = nullptr;
  MpegAudio* audio_decoder = nullptr;
  MpegVideoCallback video_callback = nullptr;
  void* video_user = nullptr;
  MpegAudioCallback audio_callback = nullptr;
  void* audio_user = nullptr;

  static MpegPlayer* open_file(const char* path);
  static MpegPlayer* from_file(FILE* fh, bool close_when_done);
  static MpegPlayer* from_memory(uint8_t* bytes, uint64_t length, bool free_when_done);
  static MpegPlayer* from_buffer(MpegBuffer* buffer, bool destroy_when_done);
  static void destroy(MpegPlayer* self);

  bool has_headers();
  bool probe(uint64_t probe_size);
  void set_video_enabled(bool enabled);
  bool video_enabled() const { return video_on; }
  void set_audio_enabled(bool enabled);
  bool audio_enabled() const { return audio_on; }
  void set_audio_stream(int stream);
  int num_video_streams();
  int num_audio_streams();
  int width();
  int height();
  double frame_rate();
  double pixel_aspect_ratio();
  int samplerate();
  double audio_lead_time() const { return audio_lead; }
  void set_audio_lead_time(double seconds) { audio_lead = seconds; }
  double time() const { return time_value; }
  double duration();
  bool loop() const { return looping; }
  void set_loop(bool flag) { looping = flag; }
  bool has_ended() const { return ended; }
  void set_video_callback(MpegVideoCallback callback, void* user);
  void set_audio_callback(MpegAudioCallback callback, void* user);

  void decode(double tick);
  MpegFrame* decode_video();
  MpegSamples* decode_audio();
  void rewind();
  bool seek(double time, bool exact);
  MpegFrame* seek_frame(double time, bool exact);

  // internal
  bool init_decoders();
  void read_packets(int requested_type);
  void handle_end();
};
