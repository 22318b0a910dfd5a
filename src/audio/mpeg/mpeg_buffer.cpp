// Bit buffer and program-stream demultiplexer.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "src/audio/mpeg/mpeg.h"

namespace {

// Serves a byte stream bit by bit and, on top of that, splits an MPEG program stream into packets.
// Reads go through has, which calls the load callback when too few bits are held; a load may move
// the unread bytes, so pointers and offsets into the buffer hold only until then. The
// demultiplexer needs the pack and system headers first, after which decode passes over the last
// packet's payload and parses the next header. If data runs short, start_code keeps a code whose
// header is incomplete and next_packet a header whose payload is, so a later call resumes there.
constexpr uint64_t kFileCapacity = 128 * 1024;
constexpr int kStartPack = 0xBA;
constexpr int kStartSystem = 0xBB;

// Discards what has been read to make room, then fills the rest. Getting nothing, whether at the
// end of the file or because unread bytes fill the whole buffer, marks the buffer as ended.
void file_load(MpegBuffer* self, void*) {
  if (self->discard_read_bytes_on) self->discard_read_bytes();
  uint64_t room = self->capacity - self->length;
  size_t got = room ? std::fread(self->bytes + self->length, 1, room, self->file) : 0;
  self->length += got;
  if (got == 0) self->ended = true;
}

void file_seek(MpegBuffer* self, uint64_t position, void*) {
  std::fseek(self->file, static_cast<long>(position), SEEK_SET);
}

uint64_t file_tell(MpegBuffer* self, void*) {
  long p = std::ftell(self->file);
  // ftell reports failure as -1, which would turn into a huge unsigned position.
  return p < 0 ? 0 : static_cast<uint64_t>(p);
}

// The bytes come from malloc because write grows them with realloc and destroy frees them with
// free. Capacity 0 starts with no block, and the first write makes one.
MpegBuffer* make_buffer(uint64_t capacity) {
  auto* b = new MpegBuffer;
  b->capacity = capacity;
  b->bytes = capacity ? static_cast<uint8_t*>(std::malloc(capacity)) : nullptr;
  b->free_when_done = true;
  return b;
}

}  // namespace

MpegBuffer* MpegBuffer::open_file(const char* path) {
  FILE* fh = std::fopen(path, "rb");
  if (!fh) return nullptr;
  return from_file(fh, true);
}

// Reads from the start of the file, wherever fh stood before. With close_when_done, destroy closes
// the file.
MpegBuffer* MpegBuffer::from_file(FILE* fh, bool close_when_done) {
  MpegBuffer* b = make_buffer(kFileCapacity);
  b->mode = MpegBufferMode::file;
  b->discard_read_bytes_on = true;
  b->file = fh;
  b->close_when_done = close_when_done;
  // Only a regular file has a size worth knowing: a folder opens on Linux and
  // reports nonsense at its end, so anything else counts as of unknown size.
  struct stat st {};
  if (fstat(fileno(fh), &st) == 0 && S_ISREG(st.st_mode) && std::fseek(fh, 0, SEEK_END) == 0) {
    long end = std::ftell(fh);
    b->total_size = end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  std::fseek(fh, 0, SEEK_SET);
  b->load_callback = file_load;
  b->seek_callback = file_seek;
  b->tell_callback = file_tell;
  return b;
}

// Setting total_size to the length lets has mark the end as soon as a request goes past the data.
// With free_when_done the bytes must come from malloc, since destroy releases them with free.
MpegBuffer* MpegBuffer::from_memory(uint8_t* bytes, uint64_t length, bool free_when_done) {
  auto* b = new MpegBuffer;
  b->mode = MpegBufferMode::fixed_memory;
  b->bytes = bytes;
  b->capacity = b->length = b->total_size = length;
  b->free_when_done = free_when_done;
  return b;
}

// Each write first drops the bytes already read, so the buffer grows only when the unread ones and
// the new data don't fit together.
MpegBuffer* MpegBuffer::with_capacity(uint64_t capacity) {
  MpegBuffer* b = make_buffer(capacity);
  b->mode = MpegBufferMode::ring;
  b->discard_read_bytes_on = true;
  return b;
}

// Keeps what has been read, so seek can go back to any position in it.
MpegBuffer* MpegBuffer::for_appending(uint64_t initial_capacity) {
  MpegBuffer* b = make_buffer(initial_capacity);
  b->mode = MpegBufferMode::append;
  return b;
}

// The load callback has to do what file_load does: append at bytes + length, raise length, stay
// within capacity, and set ended when nothing more comes.
MpegBuffer* MpegBuffer::with_callbacks(MpegLoadCallback load, MpegSeekCallback seek_cb, MpegTellCallback tell_cb,
                                       uint64_t total_size, void* user) {
  MpegBuffer* b = make_buffer(kFileCapacity);
  b->mode = MpegBufferMode::file;
  b->discard_read_bytes_on = true;
  b->total_size = total_size;
  b->load_callback = load;
  b->seek_callback = seek_cb;
  b->tell_callback = tell_cb;
  b->load_user = user;
  return b;
}

void MpegBuffer::destroy(MpegBuffer* self) {
  if (!self) return;
  if (self->file && self->close_when_done) std::fclose(self->file);
  if (self->free_when_done) std::free(self->bytes);
  delete self;
}

void MpegBuffer::set_load_callback(MpegLoadCallback callback, void* user) {
  load_callback = callback;
  load_user = user;
}

// Returns count, or 0 if the buffer is fixed memory or can't grow. Growing may move the block, so
// packet data pointers taken earlier are no longer valid.
uint64_t MpegBuffer::write(const uint8_t* data, uint64_t count) {
  if (mode == MpegBufferMode::fixed_memory) return 0;
  if (discard_read_bytes_on) {
    discard_read_bytes();
    // Discarding changes length, so a total set earlier by signal_end no longer fits; 0 means the
    // size is unknown.
    if (mode == MpegBufferMode::ring) total_size = 0;
  }
  if (capacity - length < count) {
    // Doubles until the data fits: capacity 100 with 80 held and 200 to add goes to 200, then 400.
    // If realloc fails, the old block and its contents stay in place.
    uint64_t want = capacity ? capacity : 1;
    while (want - length < count) want *= 2;
    auto* grown = static_cast<uint8_t*>(std::realloc(bytes, want));
    if (!grown) return 0;
    bytes = grown;
    capacity = want;
  }
  if (count) std::memcpy(bytes + length, data, count);
  length += count;
  ended = false;
  return count;
}

// Only records the total. ended is set later, when has finds too few bits, so what is still held
// can be read out first.
void MpegBuffer::signal_end() { total_size = length; }

uint64_t MpegBuffer::size() const { return mode == MpegBufferMode::file ? total_size : length; }

uint64_t MpegBuffer::remaining() const { return length - (bit_index >> 3); }

void MpegBuffer::rewind() { seek(0); }

// With a seek callback the held bytes are dropped and the next has loads from the new place. A
// ring no longer has its old bytes, so it accepts only 0, which empties it. Elsewhere a position
// at or past the end is ignored.
void MpegBuffer::seek(uint64_t position) {
  ended = false;
  if (seek_callback) {
    seek_callback(this, position, load_user);
    bit_index = 0;
    length = 0;
  } else if (mode == MpegBufferMode::ring) {
    if (position != 0) return;
    bit_index = 0;
    length = 0;
    total_size = 0;
  } else if (position < length) {
    bit_index = position << 3;
  }
}

uint64_t MpegBuffer::tell() {
  // The source stands behind the last byte loaded, so the unread bytes are taken off: a source at
  // 131072 with 131072 bytes held and the cursor at byte 1000 gives 1000.
  if (tell_callback) return tell_callback(this, load_user) + (bit_index >> 3) - length;
  return bit_index >> 3;
}

void MpegBuffer::discard_read_bytes() {
  // Fixed memory is the caller's and is the whole source: moving it would
  // change their bytes and hide the end of the data.
  if (mode == MpegBufferMode::fixed_memory) return;
  uint64_t p = bit_index >> 3;
  if (p == length) {
    bit_index = 0;
    length = 0;
  } else if (p > 0 && p < length) {
    std::memmove(bytes, bytes + p, length - p);
    // Takes off whole bytes only, which keeps the place within the byte: bit 19 with two bytes
    // dropped becomes bit 3.
    bit_index -= p << 3;
    length -= p;
  }
}

// Tells whether that many bits can be read, loading at most once. A load may shift bytes and
// bit_index, so values taken from either must be fetched after this call.
bool MpegBuffer::has(uint64_t bits) {
  // The first comparison keeps the unsigned subtraction from wrapping if the cursor lies past the
  // data.
  if ((length << 3) >= bit_index && (length << 3) - bit_index >= bits) return true;
  if (load_callback) {
    load_callback(this, load_user);
    if ((length << 3) >= bit_index && (length << 3) - bit_index >= bits) return true;
  }
  if (total_size != 0 && length == total_size) ended = true;
  return false;
}

// Reads up to 32 bits, highest first. If too few are left it returns 0 and consumes nothing, which
// looks the same as a real 0, so callers that care ask has first.
uint32_t MpegBuffer::read(int count) {
  if (count <= 0 || !has(static_cast<uint64_t>(count))) return 0;
  uint32_t value = 0;
  while (count) {
    uint32_t current = bytes[bit_index >> 3];
    int left = 8 - static_cast<int>(bit_index & 7);
    // Takes what the current byte still offers: 5 bits from bit 6 are the last two of one byte and
    // then the top three of the next.
    int take = left < count ? left : count;
    int shift = left - take;
    uint32_t mask = 0xFFu >> (8 - take);
    value = (value << take) | ((current >> shift) & mask);
    bit_index += static_cast<uint64_t>(take);
    count -= take;
  }
  return value;
}

// All or nothing: when the bits aren't there, the cursor stays put.
void MpegBuffer::skip(uint64_t count) {
  if (has(count)) bit_index += count;
}

// Moves to a byte boundary first. The count returned lets decode_packet take stuffing off the
// packet's length.
int MpegBuffer::skip_bytes(uint8_t value) {
  align();
  int skipped = 0;
  while (has(8) && bytes[bit_index >> 3] == value) {
    bit_index += 8;
    skipped++;
  }
  return skipped;
}

void MpegBuffer::align() { bit_index = ((bit_index + 7) >> 3) << 3; }

// Finds the next 00 00 01 xx, returns xx and leaves the cursor right behind it, or returns -1 when
// the data runs out.
int MpegBuffer::next_start_code() {
  align();
  // Where five bytes are at hand the check below needs no load: find the
  // code's 0x01 with memchr there, and walk on byte by byte only at the end.
  uint64_t at = bit_index >> 3;
  if (at + 5 <= length) {
    const uint8_t* end = bytes + length - 2;  // one past the last 0x01 with two bytes after it
    const uint8_t* p = bytes + at + 2;
    while (p < end) {
      p = static_cast<const uint8_t*>(std::memchr(p, 0x01, static_cast<size_t>(end - p)));
      if (!p) break;
      // p starts two bytes past the cursor, so looking back never reaches before it.
      if (p[-1] == 0x00 && p[-2] == 0x00) {
        bit_index = static_cast<uint64_t>(p - bytes + 2) << 3;
        return p[1];
      }
      ++p;
    }
    // A code could still begin in the last four bytes, and it needs five to be accepted, so the
    // slow loop goes on from there and can load more.
    bit_index = (length - 4) << 3;
  }
  while (has(5 << 3)) {
    uint64_t i = bit_index >> 3;
    if (bytes[i] == 0x00 && bytes[i + 1] == 0x00 && bytes[i + 2] == 0x01) {
      bit_index = (i + 4) << 3;
      return bytes[i + 3];
    }
    bit_index += 8;
  }
  return -1;
}

int MpegBuffer::find_start_code(int code) {
  for (;;) {
    int current = next_start_code();
    if (current == code || current == -1) return current;
  }
}

// Looks ahead without moving. Discarding is turned off meanwhile, because a load that shifted the
// bytes would make the saved bit_index point to the wrong place.
int MpegBuffer::has_start_code(int code) {
  uint64_t previous_bit_index = bit_index;
  bool previous_discard = discard_read_bytes_on;
  discard_read_bytes_on = false;
  int current = find_start_code(code);
  bit_index = previous_bit_index;
  discard_read_bytes_on = previous_discard;
  return current;
}

bool MpegBuffer::peek_non_zero(int bits) {
  // Short of them at the end of the data, the bits that are there decide: a
  // last code can be shorter than the look-ahead.
  if (bits <= 0) return false;
  // Called only for the load it may cause; what is then held is counted below.
  has(static_cast<uint64_t>(bits));
  uint64_t left = (length << 3) > bit_index ? (length << 3) - bit_index : 0;
  int n = left < static_cast<uint64_t>(bits) ? static_cast<int>(left) : bits;
  if (n == 0) return false;
  uint64_t previous = bit_index;
  uint32_t value = read(n);
  bit_index = previous;
  return value != 0;
}

// Walks the tree one bit at a time: index is the start of a pair and the bit picks the entry in
// it. Past the end of the data read gives 0, so the walk follows the zero branches.
int16_t MpegBuffer::read_vlc(const MpegVlc* table) {
  MpegVlc state{0, 0};
  do {
    state = table[state.index + static_cast<int>(read(1))];
  } while (state.index > 0);
  return state.value;
}

uint16_t MpegBuffer::read_vlc_uint(const MpegVlc* table) { return static_cast<uint16_t>(read_vlc(table)); }

// ---------------------------------------------------------------------------

MpegDemux* MpegDemux::create(MpegBuffer* buffer, bool destroy_buffer_when_done) {
  auto* d = new MpegDemux;
  d->buffer = buffer;
  d->destroy_buffer_when_done = destroy_buffer_when_done;
  d->has_headers();
  return d;
}

void MpegDemux::destroy(MpegDemux* self) {
  if (!self) return;
  if (self->destroy_buffer_when_done) MpegBuffer::destroy(self->buffer);
  delete self;
}

// Can be called again until it succeeds. Each header read is remembered by its flag, and
// start_code holds a code that was found before enough bytes followed it, so the search doesn't
// run past it.
bool MpegDemux::has_headers() {
  if (headers_read) return true;
  if (!has_pack_header) {
    if (start_code != kStartPack && buffer->find_start_code(kStartPack) == -1) return false;
    start_code = kStartPack;
    // The rest of the pack header: 4 bits of marker, 36 of clock and 24 of rate, 64 in all.
    if (!buffer->has(64)) return false;
    // Cleared before the check, so that after a wrong marker the next call looks for another pack.
    start_code = -1;
    if (buffer->read(4) != 0x02) return false;
    system_clock_ref = decode_time();
    buffer->skip(1);
    buffer->skip(22);
    buffer->skip(1);
    has_pack_header = true;
  }
  if (!has_system_header) {
    if (start_code != kStartSystem && buffer->find_start_code(kStartSystem) == -1) return false;
    start_code = kStartSystem;
    // 16 bits of length, 24 of rate bound, then 6 + 5 + 5 for the stream counts and the flags
    // between them.
    if (!buffer->has(56)) return false;
    start_code = -1;
    buffer->skip(16);
    buffer->skip(24);
    audio_streams = static_cast<int32_t>(buffer->read(6));
    buffer->skip(5);
    video_streams = static_cast<int32_t>(buffer->read(5));
    has_system_header = true;
  }
  headers_read = true;
  return true;
}

int MpegDemux::num_video_streams() { return has_headers() ? video_streams : 0; }

int MpegDemux::num_audio_streams() { return has_headers() ? audio_streams : 0; }

bool MpegDemux::has_ended() const { return buffer->has_ended(); }

// The 33-bit clock comes in pieces of 3, 15 and 15 bits, each followed by a marker bit, 36 bits
// together. It ticks at 90 kHz, so 90000 is one second. Callers make sure the bits are there.
double MpegDemux::decode_time() {
  uint64_t clock = static_cast<uint64_t>(buffer->read(3)) << 30;
  buffer->skip(1);
  clock |= static_cast<uint64_t>(buffer->read(15)) << 15;
  buffer->skip(1);
  clock |= buffer->read(15);
  buffer->skip(1);
  return static_cast<double>(clock) / 90000.0;
}

// Also forgets pending packets and codes. They belong to the old position, and decode would
// otherwise skip the old payload's length at the new one.
void MpegDemux::buffer_seek(uint64_t position) {
  buffer->seek(position);
  current_packet.length = 0;
  next_packet.length = 0;
  start_code = -1;
}

void MpegDemux::rewind() { buffer_seek(0); }

// Returns the next video, audio or private packet, or null if data is short. The packet belongs to
// the demultiplexer and its data points into the buffer, so both are good only until the next
// call.
MpegPacket* MpegDemux::decode() {
  if (!has_headers()) return nullptr;
  // The payload is passed over only now, which keeps it in place while the caller uses it.
  if (current_packet.length) {
    uint64_t bits = current_packet.length << 3;
    if (!buffer->has(bits)) return nullptr;
    buffer->skip(bits);
    current_packet.length = 0;
  }
  if (next_packet.length) return get_packet();
  if (start_code != -1) return decode_packet(start_code);
  do {
    start_code = buffer->next_start_code();
    if (start_code == MPEG_PACKET_VIDEO_1 || start_code == MPEG_PACKET_PRIVATE ||
        (start_code >= MPEG_PACKET_AUDIO_1 && start_code <= MPEG_PACKET_AUDIO_4)) {
      return decode_packet(start_code);
    }
  } while (start_code != -1);
  return nullptr;
}

// Parses a packet header from just behind its start code. Each part read is taken off length,
// which in the end is the payload: 2028 less 2 for the buffer size and 10 for two timestamps
// leaves 2016.
MpegPacket* MpegDemux::decode_packet(int type) {
  // start_code is still set here, so decode can try this header again once more data has come.
  if (!buffer->has(16 << 3)) return nullptr;
  start_code = -1;
  int64_t length = buffer->read(16);
  length -= buffer->skip_bytes(0xFF);
  if (buffer->read(2) == 0x01) {
    // 14 of these bits finish the buffer size field; the other two are the upper half of the next
    // 4-bit marker, whose lower half is read below. Without that field, the read above has already
    // taken the upper half.
    buffer->skip(16);
    length -= 2;
  }
  double pts = -1;
  uint32_t marker = buffer->read(2);
  // Both a presentation and a decoding time follow, 5 bytes each; only the first is kept.
  if (marker == 0x03) {
    pts = decode_time();
    last_decoded_pts = pts;
    buffer->skip(40);
    length -= 10;
  } else if (marker == 0x02) {
    pts = decode_time();
    last_decoded_pts = pts;
    length -= 5;
  } else if (marker == 0x00) {
    buffer->skip(4);
    length -= 1;
  } else {
    return nullptr;
  }
  // A header longer than its own packet is damage; pass over it.
  if (length < 0) return nullptr;
  next_packet.type = type;
  next_packet.pts = pts;
  next_packet.length = static_cast<uint64_t>(length);
  if (next_packet.length == 0) {
    current_packet = next_packet;
    current_packet.data = buffer->bytes + (buffer->bit_index >> 3);
    return &current_packet;
  }
  return get_packet();
}

// Makes the pending packet current once its whole payload is held. On null it stays pending, so
// decode comes back here.
MpegPacket* MpegDemux::get_packet() {
  if (!buffer->has(next_packet.length << 3)) return nullptr;
  current_packet.data = buffer->bytes + (buffer->bit_index >> 3);
  current_packet.length = next_packet.length;
  current_packet.type = next_packet.type;
  current_packet.pts = next_packet.pts;
  next_packet.length = 0;
  return &current_packet;
}

// Counts the streams that really occur in the next probe_size bytes, replacing the counts from the
// system header, then returns to where it started.
bool MpegDemux::probe(uint64_t probe_size) {
  uint64_t previous = buffer->tell();
  bool video = false;
  bool audio[4] = {false, false, false, false};
  do {
    start_code = buffer->next_start_code();
    if (start_code == MPEG_PACKET_VIDEO_1) {
      video = true;
    } else if (start_code >= MPEG_PACKET_AUDIO_1 && start_code <= MPEG_PACKET_AUDIO_4) {
      audio[start_code - MPEG_PACKET_AUDIO_1] = true;
    }
  } while (start_code != -1 && buffer->tell() - previous < probe_size);
  video_streams = video ? 1 : 0;
  audio_streams = 0;
  for (bool a : audio) audio_streams += a ? 1 : 0;
  buffer_seek(previous);
  return video_streams || audio_streams;
}

// Finds the first timestamp of the given type from the start of the stream, keeps it for later
// calls and restores the position. Gives -1 if there is none.
double MpegDemux::start_time(int type) {
  if (start_time_cache != -1) return start_time_cache;
  uint64_t previous = buffer->tell();
  int previous_code = start_code;
  rewind();
  for (;;) {
    MpegPacket* p = decode();
    if (!p) break;
    if (p->type == type && p->pts != -1) {
      start_time_cache = p->pts;
      break;
    }
  }
  buffer_seek(previous);
  // buffer_seek clears start_code, so it can only be put back afterwards.
  start_code = previous_code;
  return start_time_cache;
}

// Looks for the last timestamp near the end, in the final 64 KiB and then in tails twice as long,
// up to 4 MiB. The result is kept while the size stays the same, so a buffer that grows is
// measured again.
double MpegDemux::duration(int type) {
  uint64_t file_size = buffer->size();
  if (duration_cache != -1 && last_file_size == file_size) return duration_cache;
  uint64_t previous = buffer->tell();
  int previous_code = start_code;
  const uint64_t max_range = 4096 * 1024;
  for (uint64_t range = 64 * 1024; range <= max_range; range *= 2) {
    uint64_t from = 0;
    bool whole = file_size <= range;
    if (!whole) from = file_size - range;
    buffer_seek(from);
    double last_pts = -1;
    while (MpegPacket* p = decode()) {
      if (p->pts != -1 && p->type == type) last_pts = p->pts;
    }
    if (last_pts != -1) {
      double start = start_time(type);
      // Timestamps need not begin at 0: a last one of 90.5 with a start of 0.5 gives 90.
      duration_cache = last_pts - (start > 0 ? start : 0);
      break;
    }
    if (whole) break;
  }
  buffer_seek(previous);
  start_code = previous_code;
  last_file_size = file_size;
  return duration_cache;
}

// Looks for the last packet of the type with a timestamp between time - scan_span and time, by
// jumping to a guessed position and checking what is found there. With force_intra the packet must
// begin an intra picture. Gives up with null after 32 rounds, leaving the buffer where the last
// one ended.
MpegPacket* MpegDemux::seek(double time, int type, bool force_intra) {
  if (!has_headers()) return nullptr;
  double total = duration(type);
  uint64_t file_size = buffer->size();
  if (!(total > 0) || file_size == 0) return nullptr;
  double byterate = static_cast<double>(file_size) / total;
  double current_time = last_decoded_pts;
  double scan_span = 1;
  if (time > total) time = total;
  if (time < 0) time = 0;
  double start = start_time(type);
  // From here on time is on the stream's own clock, like the timestamps it is compared with.
  time += start > 0 ? start : 0;
  for (int round = 0; round < 32; round++) {
    bool found_with_pts = false;
    bool found_in_range = false;
    int64_t last_valid_start = -1;
    double first_packet_time = -1;
    double here = static_cast<double>(buffer->tell());
    // Aims scan_span early, so the scan runs forward to the target: from 10 s to 30 s at 500000
    // bytes per second it jumps 19 s, or 9.5 million bytes.
    double target = here + (time - current_time - scan_span) * byterate;
    double limit = file_size > 256 ? static_cast<double>(file_size - 256) : 0;
    // Written as a negation so that NaN also ends up at 0.
    if (!(target >= 0)) target = 0;
    if (target > limit) target = limit;
    auto seek_pos = static_cast<uint64_t>(target);
    buffer_seek(seek_pos);
    while (buffer->find_start_code(type) != -1) {
      // Just behind the start code, which is where decode_packet has to begin when this packet is
      // chosen.
      uint64_t packet_start = buffer->tell();
      MpegPacket* p = decode_packet(type);
      if (!p || p->pts == -1) continue;
      if (p->pts > time || p->pts < time - scan_span) {
        found_with_pts = true;
        double moved = static_cast<double>(seek_pos) - here;
        double dt = current_time - p->pts;
        double estimate = dt != 0 ? moved / dt : 0;
        if (std::isfinite(estimate) && estimate > 0) byterate = estimate;
        current_time = p->pts;
        break;
      }
      if (!found_in_range) {
        found_in_range = true;
        first_packet_time = p->pts;
      }
      if (force_intra) {
        // The six bytes are the picture start code and the two after it. Bits 3 to 5 of the last
        // hold the picture type, where 1 is intra, hence the mask 0x38 and the value 8. Only the
        // first picture in the packet is looked at.
        for (uint64_t i = 0; i + 6 <= p->length; i++) {
          if (p->data[i] == 0x00 && p->data[i + 1] == 0x00 && p->data[i + 2] == 0x01 && p->data[i + 3] == 0x00) {
            if ((p->data[i + 5] & 0x38) == 8) last_valid_start = static_cast<int64_t>(packet_start);
            break;
          }
        }
      } else {
        last_valid_start = static_cast<int64_t>(packet_start);
      }
    }
    if (last_valid_start != -1) {
      buffer_seek(static_cast<uint64_t>(last_valid_start));
      return decode_packet(type);
    }
    // The window held packets but no intra picture, so the next one ends at its first packet and
    // is twice as long: after a first packet at 29.1 s with span 1 it covers 27.1 to 29.1 s.
    if (found_in_range) {
      scan_span *= 2;
      time = first_packet_time;
    } else if (!found_with_pts) {
      double moved = static_cast<double>(seek_pos) - here;
      double dt = total - current_time;
      double estimate = dt != 0 ? moved / dt : 0;
      if (std::isfinite(estimate) && estimate > 0) byterate = estimate;
      // No timestamp came after this position, so it is taken as the end of the stream and the
      // next jump is reckoned back from there.
      current_time = total;
    }
  }
  return nullptr;
}
