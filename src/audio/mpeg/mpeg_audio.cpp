// MPEG-1 audio layer II decoder.
#include <cmath>
#include <cstring>

#include "src/audio/mpeg/mpeg.h"

namespace {

// Decodes an MPEG-1 layer II stream into interleaved stereo floats, one frame of 1152 samples per
// call to decode. decode_header finds the sync word and returns how many bytes of the frame follow
// the header. decode waits until the buffer holds them all, then decode_frame reads the side
// information and samples in stream order and passes each set of 32 subband values through
// synthesise. next_frame_data_size carries a header already read from create or has_header to
// decode, with 0 meaning none is pending. synthesise mixes in earlier vectors from its history, so
// frames must be decoded in order.
constexpr int kSync = 0x7FF;
constexpr int kModeJointStereo = 1;
constexpr int kModeMono = 3;

const int kBitRate[14] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
const int kSampleRate[4] = {44100, 48000, 32000, 0};

// The first half of the synthesis window in units of 2^-16; the second half
// mirrors it, and every other run of 64 coefficients changes sign.
const int kWindowBase[257] = {
    0,     -1,    -1,    -1,    -1,    -1,    -1,    -2,    -2,    -2,    -2,    -3,    -3,    -4,    -4,    -5,
    -5,    -6,    -7,    -7,    -8,    -9,    -10,   -11,   -13,   -14,   -16,   -17,   -19,   -21,   -24,   -26,
    -29,   -31,   -35,   -38,   -41,   -45,   -49,   -53,   -58,   -63,   -68,   -73,   -79,   -85,   -91,   -97,
    -104,  -111,  -117,  -125,  -132,  -139,  -147,  -154,  -161,  -169,  -176,  -183,  -190,  -196,  -202,  -208,
    -213,  -218,  -222,  -225,  -227,  -228,  -228,  -227,  -224,  -221,  -215,  -208,  -200,  -189,  -177,  -163,
    -146,  -127,  -106,  -83,   -57,   -29,   2,     36,    72,    111,   153,   197,   244,   294,   347,   401,
    459,   519,   581,   645,   711,   779,   848,   919,   991,   1064,  1137,  1210,  1283,  1356,  1428,  1498,
    1567,  1634,  1698,  1759,  1817,  1870,  1919,  1962,  2001,  2032,  2057,  2075,  2085,  2087,  2080,  2063,
    2037,  2000,  1952,  1893,  1822,  1739,  1644,  1535,  1414,  1280,  1131,  970,   794,   605,   402,   185,
    -45,   -288,  -545,  -814,  -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    -6574, -5959, -5288, -4561, -3776, -2935, -2037, -1082, -70,   998,   2122,  3300,  4533,  5818,  7154,  8540,
    9975,  11455, 12980, 14548, 16155, 17799, 19478, 21189, 22929, 24694, 26482, 28289, 30112, 31947, 33791, 35640,
    37489, 39336, 41176, 43006, 44821, 46617, 48390, 50137, 51853, 53534, 55178, 56778, 58333, 59838, 61289, 62684,
    64019, 65290, 66494, 67629, 68692, 69679, 70590, 71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856, 74992,
    75038};

// One way of coding a sample. A grouped word holds three samples as digits in base levels: 3
// levels give 27 combinations in 5 bits, 5 give 125 in 7, and 9 give 729 in 10.
struct Quant {
  int levels;
  int bits;  // bits of one code word (three samples when grouped)
  bool grouped;
};

// Index 0 is "no allocation".
const Quant kQuant[] = {
    {0, 0, false},     {3, 5, true},      {5, 7, true},      {7, 3, false},      {9, 10, true},      {15, 4, false},
    {31, 5, false},    {63, 6, false},    {127, 7, false},   {255, 8, false},    {511, 9, false},    {1023, 10, false},
    {2047, 11, false}, {4095, 12, false}, {8191, 13, false}, {16383, 14, false}, {32767, 15, false}, {65535, 16, false},
};
// The names are indices into kQuant, so the two lists must keep the same order; counting from 1
// leaves 0 for "no allocation".
enum { Q3 = 1, Q5, Q7, Q9, Q15, Q31, Q63, Q127, Q255, Q511, Q1023, Q2047, Q4095, Q8191, Q16383, Q32767, Q65535 };

// Rows of the allocation tables: allocation code -> quantiser class.
const uint8_t kRowHigh0[16] = {0,    Q3,    Q7,    Q15,   Q31,   Q63,    Q127,   Q255,
                               Q511, Q1023, Q2047, Q4095, Q8191, Q16383, Q32767, Q65535};
const uint8_t kRowHigh1[16] = {0, Q3, Q5, Q7, Q9, Q15, Q31, Q63, Q127, Q255, Q511, Q1023, Q2047, Q4095, Q8191, Q65535};
const uint8_t kRowHigh2[8] = {0, Q3, Q5, Q7, Q9, Q15, Q31, Q65535};
const uint8_t kRowHigh3[4] = {0, Q3, Q5, Q65535};
const uint8_t kRowLow0[16] = {0,    Q3,   Q5,    Q9,    Q15,   Q31,   Q63,    Q127,
                              Q255, Q511, Q1023, Q2047, Q4095, Q8191, Q16383, Q32767};
const uint8_t kRowLow1[8] = {0, Q3, Q5, Q9, Q15, Q31, Q63, Q127};

// How the allocation codes of one stream type are read. Subband sb has a code of nbal[sb] bits,
// and row[sb] needs 2^nbal[sb] entries, so that no code read can index past it.
struct Allocation {
  int sblimit;
  int nbal[32];
  const uint8_t* row[32];
};

// The two tables built from this differ only at the top: a limit of 30 adds three more subbands
// with 2-bit codes to those of 27.
Allocation make_high(int sblimit) {
  Allocation a{};
  a.sblimit = sblimit;
  for (int sb = 0; sb < sblimit; sb++) {
    if (sb < 3) {
      a.nbal[sb] = 4;
      a.row[sb] = kRowHigh0;
    } else if (sb < 11) {
      a.nbal[sb] = 4;
      a.row[sb] = kRowHigh1;
    } else if (sb < 23) {
      a.nbal[sb] = 3;
      a.row[sb] = kRowHigh2;
    } else {
      a.nbal[sb] = 2;
      a.row[sb] = kRowHigh3;
    }
  }
  return a;
}

Allocation make_low(int sblimit) {
  Allocation a{};
  a.sblimit = sblimit;
  for (int sb = 0; sb < sblimit; sb++) {
    a.nbal[sb] = sb < 2 ? 4 : 3;
    a.row[sb] = sb < 2 ? kRowLow0 : kRowLow1;
  }
  return a;
}

// Constants worked out once from the compact tables above and then only read.
struct MpegAudioTables {
  Allocation a = make_high(27);
  Allocation b = make_high(30);
  Allocation c = make_low(8);
  Allocation d = make_low(12);
  double window[512];
  double scale[64];
  double matrix[64][32];
  MpegAudioTables() {
    for (int i = 0; i < 512; i++) {
      // Entries past the middle mirror the first half: i = 300 takes entry 512 - 300 = 212.
      int base = kWindowBase[i <= 256 ? i : 512 - i];
      // Bit 6 of i picks the sign, so 64 to 127 are negated, 128 to 191 are not, and so on.
      double sign = ((i >> 6) & 1) ? -1.0 : 1.0;
      window[i] = sign * base / 65536.0;
    }
    // Three steps halve the factor: index 0 gives 2.0, index 3 gives 1.0 and index 6 gives 0.5.
    // Index 63 is set apart as silence.
    for (int i = 0; i < 63; i++) scale[i] = 2.0 * std::pow(2.0, -i / 3.0);
    scale[63] = 0;
    for (int i = 0; i < 64; i++) {
      for (int k = 0; k < 32; k++) matrix[i][k] = std::cos((16 + i) * (2 * k + 1) * M_PI / 64.0);
    }
  }
};

// Built on the first call; a function-local static is initialised just once, even if several
// threads arrive together.
const MpegAudioTables& mpeg_audio_tables() {
  static const MpegAudioTables instance;
  return instance;
}

// Chooses by kbit/s per channel. A stereo stream of 192 at 44100 Hz has 96 per channel and gets
// table b, the same at 48000 Hz gets a, and a stereo stream of 64 has 32 per channel and gets c,
// or d at 32000 Hz.
const Allocation& pick_allocation(int bitrate_index, int samplerate_index, int mode) {
  const MpegAudioTables& t = mpeg_audio_tables();
  int per_channel = kBitRate[bitrate_index] / (mode == kModeMono ? 1 : 2);
  if (per_channel <= 48) return samplerate_index == 2 ? t.d : t.c;
  if (per_channel <= 80 || samplerate_index == 1) return t.a;
  return t.b;
}

}  // namespace

// Tries the header at once, so the sample rate is known from the start if the data is already
// there; otherwise the size stays 0 and has_header or decode tries again. With
// destroy_buffer_when_done the decoder owns the buffer.
MpegAudio* MpegAudio::create(MpegBuffer* buffer, bool destroy_buffer_when_done) {
  auto* a = new MpegAudio;
  a->buffer = buffer;
  a->destroy_buffer_when_done = destroy_buffer_when_done;
  a->samples.count = MPEG_AUDIO_SAMPLES_PER_FRAME;
  mpeg_audio_tables();
  a->next_frame_data_size = a->decode_header();
  return a;
}

void MpegAudio::destroy(MpegAudio* self) {
  if (!self) return;
  if (self->destroy_buffer_when_done) MpegBuffer::destroy(self->buffer);
  delete self;
}

// Keeps the size from a successful read, because the cursor has then passed the header and decode
// must carry on from the frame's body.
bool MpegAudio::has_header() {
  if (header_read) return true;
  next_frame_data_size = decode_header();
  return header_read;
}

int MpegAudio::samplerate() const { return header_read ? kSampleRate[samplerate_index] : 0; }

// The sample count has to move with the time, since decode derives the next time from the count: 2
// seconds at 44100 Hz become 88200 samples.
void MpegAudio::set_time(double seconds) {
  int rate = samplerate();
  samples_decoded = static_cast<int32_t>(seconds * rate);
  time_value = seconds;
}

// Clearing the pending size makes decode read a fresh header. The stream's known rate and mode
// stay, and later headers are still held against them.
void MpegAudio::rewind() {
  buffer->rewind();
  time_value = 0;
  samples_decoded = 0;
  next_frame_data_size = 0;
}

// Returns the bytes of the frame that follow the header and check word, or 0 when there is no
// usable header. Bits are consumed either way, so after a rejected header the next call searches
// further on.
int MpegAudio::decode_header() {
  // 48 bits cover the 32-bit header and the optional 16-bit check word.
  if (!buffer->has(48)) return 0;
  buffer->skip_bytes(0x00);
  int sync = static_cast<int>(buffer->read(11));
  if (sync != kSync) {
    // Resynchronise on the next MPEG-1 layer II sync word in the data held.
    bool found = false;
    buffer->align();
    for (;;) {
      if (!buffer->has(16)) break;
      uint64_t i = buffer->bit_index >> 3;
      // The second byte holds the last three sync bits 111, version 11, layer 10 and the
      // protection bit. The mask leaves out the protection bit, which may have either value.
      if (buffer->bytes[i] == 0xFF && (buffer->bytes[i + 1] & 0xFE) == 0xFC) {
        // Leaves the cursor 11 bits past the start of the sync word, just where the plain read
        // above would, so both paths go on with the version field.
        buffer->bit_index = ((i + 1) << 3) + 3;
        found = true;
        break;
      }
      buffer->bit_index += 8;
    }
    if (!found) return 0;
  }
  if (!buffer->has(48 - 11)) return 0;
  int v = static_cast<int>(buffer->read(2));
  int l = static_cast<int>(buffer->read(2));
  // A protection bit of 0 means that a check word follows the header.
  bool crc = buffer->read(1) == 0;
  if (v != 3 || l != 2) return 0;
  // The field's values 1 to 14 become table indices 0 to 13; 0 and 15 have no entry and are
  // refused.
  int bri = static_cast<int>(buffer->read(4)) - 1;
  if (bri < 0 || bri > 13) return 0;
  int sri = static_cast<int>(buffer->read(2));
  // Index 3 has rate 0 in the table, which would be a division by zero in the frame size.
  if (sri == 3) return 0;
  int padding = static_cast<int>(buffer->read(1));
  buffer->skip(1);
  int m = static_cast<int>(buffer->read(2));
  int extension = static_cast<int>(buffer->read(2));
  buffer->skip(4);
  if (crc) buffer->skip(16);
  // Once a header has been accepted, later ones must agree in bit rate, sample rate and mode. This
  // also turns down many chance matches of the sync pattern inside frame data.
  if (header_read && (bri != bitrate_index || sri != samplerate_index || m != mode)) return 0;
  version = v;
  layer = l;
  bitrate_index = bri;
  samplerate_index = sri;
  mode = m;
  header_read = true;
  if (m == kModeJointStereo) {
    // The first subband whose codes both channels share: extension 0 gives 4, extension 3 gives
    // 16. The 32 for other two-channel modes lies above every sblimit, so nothing is shared there.
    bound = (extension + 1) << 2;
  } else {
    bound = m == kModeMono ? 0 : 32;
  }
  // 1152 samples / 8 bits * 1000 gives the 144000. At 192 kbit/s and 44100 Hz that is 626 bytes,
  // or 627 with padding; less the 4 header bytes, 622 remain without padding or a check word.
  int frame_size = 144000 * kBitRate[bri] / kSampleRate[sri] + padding;
  return frame_size - (crc ? 6 : 4);
}

// Returns null while the frame is incomplete but keeps the size already read, so the call can be
// repeated after more data arrives. The result is the decoder's own samples object, which the next
// frame overwrites.
MpegSamples* MpegAudio::decode() {
  if (!next_frame_data_size) {
    if (!buffer->has(48)) return nullptr;
    next_frame_data_size = decode_header();
  }
  if (next_frame_data_size <= 0 || !buffer->has(static_cast<uint64_t>(next_frame_data_size) << 3)) return nullptr;
  // Taken only after has, because a load in there may discard read bytes and shift bit_index.
  uint64_t frame_end = buffer->bit_index + (static_cast<uint64_t>(next_frame_data_size) << 3);
  decode_frame();
  // Ancillary data and padding end the frame; resume after them.
  if (buffer->bit_index < frame_end && frame_end <= buffer->length << 3) buffer->bit_index = frame_end;
  next_frame_data_size = 0;
  // Stamped before the count advances, so a frame carries the time of its first sample. The new
  // time comes from the total count rather than from adding durations, which keeps rounding errors
  // from piling up.
  samples.time = time_value;
  samples_decoded += static_cast<int32_t>(MPEG_AUDIO_SAMPLES_PER_FRAME);
  time_value = static_cast<double>(samples_decoded) / kSampleRate[samplerate_index];
  return &samples;
}

// Reads three successive samples of one subband and scales them; part is the third of the frame
// and picks the scale factor.
void MpegAudio::read_samples(int ch, int sb, int part) {
  // Reads the codes of channel ch's allocation; in the jointly coded
  // subbands (ch = -1) one set of codes serves both channels.
  const MpegAudioTables& t = mpeg_audio_tables();
  int code_ch = ch < 0 ? 0 : ch;
  int q = allocation[code_ch][sb];
  if (q == 0) {
    // Samples persist between calls, so a silent subband must be cleared or it would repeat old
    // values.
    for (int c = 0; c < 2; c++) {
      if (ch < 0 || c == ch) sample[c][sb][0] = sample[c][sb][1] = sample[c][sb][2] = 0;
    }
    return;
  }
  const Quant& quant = kQuant[q];
  int codes[3];
  if (quant.grouped) {
    // The lowest digit is the first sample: with 3 levels, 14 splits into 2, 1, 1.
    uint32_t c = buffer->read(quant.bits);
    codes[0] = static_cast<int>(c % static_cast<uint32_t>(quant.levels));
    c /= static_cast<uint32_t>(quant.levels);
    codes[1] = static_cast<int>(c % static_cast<uint32_t>(quant.levels));
    c /= static_cast<uint32_t>(quant.levels);
    codes[2] = static_cast<int>(c % static_cast<uint32_t>(quant.levels));
  } else {
    for (int& c : codes) c = static_cast<int>(buffer->read(quant.bits));
  }
  for (int i = 0; i < 3; i++) {
    // Centres the codes on zero: with 3 levels, codes 0, 1, 2 become -2/3, 0, 2/3.
    double fraction = (2.0 * codes[i] - (quant.levels - 1)) / quant.levels;
    // Shared codes still take each channel's own scale factor, which keeps the difference in
    // loudness between left and right.
    if (ch < 0) {
      sample[0][sb][i] = fraction * t.scale[scale_factor[0][sb][part]];
      sample[1][sb][i] = fraction * t.scale[scale_factor[1][sb][part]];
    } else {
      sample[ch][sb][i] = fraction * t.scale[scale_factor[ch][sb][part]];
    }
  }
}

// Expects the cursor just behind the header and check word. The loops follow the order of the
// stream: all allocations, all selectors, all scale factors, then the samples, so they can't be
// merged.
void MpegAudio::decode_frame() {
  const Allocation& table = pick_allocation(bitrate_index, samplerate_index, mode);
  int channels = mode == kModeMono ? 1 : 2;
  int sblimit = table.sblimit;
  // Subbands below this have codes per channel. With bound 4 and a limit of 27, subbands 0 to 3
  // are separate and 4 to 26 shared; mono has nothing to share.
  int joint_from = channels == 1 ? sblimit : (bound < sblimit ? bound : sblimit);

  for (int sb = 0; sb < sblimit; sb++) {
    if (sb < joint_from) {
      for (int ch = 0; ch < channels; ch++) {
        int code = static_cast<int>(buffer->read(table.nbal[sb]));
        allocation[ch][sb] = table.row[sb][code];
      }
    } else {
      int code = static_cast<int>(buffer->read(table.nbal[sb]));
      allocation[0][sb] = allocation[1][sb] = table.row[sb][code];
    }
  }
  for (int sb = sblimit; sb < 32; sb++) allocation[0][sb] = allocation[1][sb] = 0;

  for (int sb = 0; sb < sblimit; sb++) {
    for (int ch = 0; ch < channels; ch++) {
      // Shared subbands still carry a selector and scale factors for each channel; only those
      // without an allocation have none.
      if (allocation[ch][sb]) scale_factor_info[ch][sb] = static_cast<uint8_t>(buffer->read(2));
    }
  }
  for (int sb = 0; sb < sblimit; sb++) {
    for (int ch = 0; ch < channels; ch++) {
      if (!allocation[ch][sb]) continue;
      int* sf = scale_factor[ch][sb];
      // The selector tells which of the frame's three parts reuse a scale factor, so that only
      // one, two or three are sent.
      switch (scale_factor_info[ch][sb]) {
        case 0:
          sf[0] = static_cast<int>(buffer->read(6));
          sf[1] = static_cast<int>(buffer->read(6));
          sf[2] = static_cast<int>(buffer->read(6));
          break;
        case 1:
          sf[0] = sf[1] = static_cast<int>(buffer->read(6));
          sf[2] = static_cast<int>(buffer->read(6));
          break;
        case 2:
          sf[0] = sf[1] = sf[2] = static_cast<int>(buffer->read(6));
          break;
        default:
          sf[0] = static_cast<int>(buffer->read(6));
          sf[1] = sf[2] = static_cast<int>(buffer->read(6));
          break;
      }
    }
  }

  // 3 parts of 4 granules of 3 sample sets, each giving 32 outputs, make up the 1152 samples.
  int out_pos = 0;
  for (int part = 0; part < 3; part++) {
    for (int granule = 0; granule < 4; granule++) {
      for (int sb = 0; sb < sblimit; sb++) {
        if (sb < joint_from) {
          for (int ch = 0; ch < channels; ch++) read_samples(ch, sb, part);
        } else {
          read_samples(channels == 2 ? -1 : 0, sb, part);
        }
      }
      for (int sb = sblimit; sb < 32; sb++) {
        for (int ch = 0; ch < 2; ch++) sample[ch][sb][0] = sample[ch][sb][1] = sample[ch][sb][2] = 0;
      }
      // Each synthesis step needs sample i of every subband, so it can only run once the whole
      // granule has been read.
      for (int i = 0; i < 3; i++) {
        double bands[2][32];
        for (int ch = 0; ch < channels; ch++) {
          for (int sb = 0; sb < 32; sb++) bands[ch][sb] = sample[ch][sb][i];
        }
        float left[32];
        float right[32];
        synthesise(0, bands[0], left);
        if (channels == 2) {
          synthesise(1, bands[1], right);
        } else {
          // Mono goes to both sides, so the output layout is stereo whatever the stream's mode.
          std::memcpy(right, left, sizeof(left));
        }
        for (int j = 0; j < 32; j++) {
          samples.interleaved[(out_pos + j) * 2] = left[j];
          samples.interleaved[(out_pos + j) * 2 + 1] = right[j];
        }
        out_pos += 32;
      }
    }
  }
}

// Turns 32 subband values into 32 output samples: a cosine transform makes a vector of 64 values,
// and a windowed sum over the last 16 vectors gives the output. Each channel has its own history
// and position.
void MpegAudio::synthesise(int ch, const double* subbands, float* out) {
  const MpegAudioTables& t = mpeg_audio_tables();
  // The history holds V vectors of 64 values, newest at history_pos.
  int pos = (history_pos[ch] - 64) & 1023;
  history_pos[ch] = pos;
  double* v = history[ch];
  for (int i = 0; i < 64; i++) {
    double sum = 0;
    for (int k = 0; k < 32; k++) sum += t.matrix[i][k] * subbands[k];
    v[(pos + i) & 1023] = sum;
  }
  for (int j = 0; j < 32; j++) {
    double sum = 0;
    for (int i = 0; i < 8; i++) {
      // U[i*64 + j] = V[i*128 + j], U[i*64 + 32 + j] = V[i*128 + 96 + j]
      sum += t.window[i * 64 + j] * v[(pos + i * 128 + j) & 1023];
      sum += t.window[i * 64 + 32 + j] * v[(pos + i * 128 + 96 + j) & 1023];
    }
    out[j] = static_cast<float>(sum);
  }
}
