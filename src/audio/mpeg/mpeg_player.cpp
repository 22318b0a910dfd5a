// Combined player: one system stream routed to a video and an audio decoder.
#include "src/audio/mpeg/mpeg.h"

namespace {

// Capacity in bytes (128 KiB) asked for the buffer in front of each decoder.
constexpr uint64_t kRingCapacity = 131072;

// Load callback of the video buffer. Audio packets met on the way to the next video packet go into
// the audio buffer if audio is on, since both streams share one demuxer.
void load_video(MpegBuffer*, void* user) { static_cast<MpegPlayer*>(user)->read_packets(MPEG_PACKET_VIDEO_1); }

void load_audio(MpegBuffer*, void* user) {
  auto* p = static_cast<MpegPlayer*>(user);
  // The type is worked out on each call, so a new audio_stream_index takes effect without
  // installing the callback again.
  p->read_packets(MPEG_PACKET_AUDIO_1 + p->audio_stream_index);
}

}  // namespace

MpegPlayer* MpegPlayer::open_file(const char* path) {
  MpegBuffer* b = MpegBuffer::open_file(path);
  if (!b) return nullptr;
  return from_buffer(b, true);
}

MpegPlayer* MpegPlayer::from_file(FILE* fh, bool close_when_done) {
  return from_buffer(MpegBuffer::from_file(fh, close_when_done), true);
}

MpegPlayer* MpegPlayer::from_memory(uint8_t* bytes, uint64_t length, bool free_when_done) {
  return from_buffer(MpegBuffer::from_memory(bytes, length, free_when_done), true);
}

// The other factories end here. A false result from init_decoders is not an error at this point:
// the headers may not have arrived yet, and later calls that need a decoder try again.
MpegPlayer* MpegPlayer::from_buffer(MpegBuffer* buffer, bool destroy_when_done) {
  auto* p = new MpegPlayer;
  p->demux = MpegDemux::create(buffer, destroy_when_done);
  // Both flags must be set before init_decoders, which reads them to choose the active packet
  // types.
  p->video_on = true;
  p->audio_on = true;
  p->init_decoders();
  return p;
}

// The decoders go first: they were created owning their buffers, whose load callbacks reach back
// into this player and its demuxer.
void MpegPlayer::destroy(MpegPlayer* self) {
  if (!self) return;
  MpegVideo::destroy(self->video_decoder);
  MpegAudio::destroy(self->audio_decoder);
  MpegDemux::destroy(self->demux);
  delete self;
}

// Returns false until the demuxer has its headers, then succeeds at once on later calls. Success
// does not mean that both decoders exist: a stream type with no streams leaves its pointer null,
// so callers test that too.
bool MpegPlayer::init_decoders() {
  if (has_decoders) return true;
  if (!demux->has_headers()) return false;
  if (demux->num_video_streams() > 0) {
    if (video_on) video_packet_type = MPEG_PACKET_VIDEO_1;
    if (!video_decoder) {
      video_buffer = MpegBuffer::with_capacity(kRingCapacity);
      video_buffer->set_load_callback(load_video, this);
      video_decoder = MpegVideo::create(video_buffer, true);
    }
  }
  if (demux->num_audio_streams() > 0) {
    if (audio_on) audio_packet_type = MPEG_PACKET_AUDIO_1 + audio_stream_index;
    if (!audio_decoder) {
      audio_buffer = MpegBuffer::with_capacity(kRingCapacity);
      audio_buffer->set_load_callback(load_audio, this);
      audio_decoder = MpegAudio::create(audio_buffer, true);
    }
  }
  has_decoders = true;
  return true;
}

bool MpegPlayer::has_headers() {
  if (!demux->has_headers()) return false;
  if (!init_decoders()) return false;
  if (video_decoder && !video_decoder->has_header()) return false;
  if (audio_decoder && !audio_decoder->has_header()) return false;
  return true;
}

// Clears the packet types and has_decoders so that init_decoders applies the new stream counts.
// Decoders that already exist are kept, because it creates only missing ones.
bool MpegPlayer::probe(uint64_t probe_size) {
  bool found = demux->probe(probe_size);
  if (!found) return false;
  video_packet_type = 0;
  audio_packet_type = 0;
  has_decoders = false;
  return init_decoders();
}

// Packet type 0 means off: decode skips the stream and read_packets stops storing its packets. If
// the headers are not there yet, the type stays 0 and init_decoders sets it later from video_on.
void MpegPlayer::set_video_enabled(bool enabled) {
  video_on = enabled;
  if (!enabled) {
    video_packet_type = 0;
    return;
  }
  video_packet_type = (init_decoders() && video_decoder) ? MPEG_PACKET_VIDEO_1 : 0;
}

void MpegPlayer::set_audio_enabled(bool enabled) {
  audio_on = enabled;
  if (!enabled) {
    audio_packet_type = 0;
    return;
  }
  audio_packet_type = (init_decoders() && audio_decoder) ? MPEG_PACKET_AUDIO_1 + audio_stream_index : 0;
}

void MpegPlayer::set_audio_stream(int stream) {
  if (stream < 0 || stream > 3) return;
  audio_stream_index = stream;
  // Passing the current flag back recomputes the packet type for the new index without turning
  // audio on or off.
  set_audio_enabled(audio_on);
}

int MpegPlayer::num_video_streams() { return demux->num_video_streams(); }
int MpegPlayer::num_audio_streams() { return demux->num_audio_streams(); }
int MpegPlayer::width() { return init_decoders() && video_decoder ? video_decoder->width() : 0; }
int MpegPlayer::height() { return init_decoders() && video_decoder ? video_decoder->height() : 0; }
double MpegPlayer::frame_rate() { return init_decoders() && video_decoder ? video_decoder->frame_rate() : 0; }
double MpegPlayer::pixel_aspect_ratio() {
  return init_decoders() && video_decoder ? video_decoder->pixel_aspect_ratio() : 0;
}
int MpegPlayer::samplerate() { return init_decoders() && audio_decoder ? audio_decoder->samplerate() : 0; }
double MpegPlayer::duration() { return demux->duration(MPEG_PACKET_VIDEO_1); }

void MpegPlayer::set_video_callback(MpegVideoCallback callback, void* user) {
  video_callback = callback;
  video_user = user;
}

void MpegPlayer::set_audio_callback(MpegAudioCallback callback, void* user) {
  audio_callback = callback;
  audio_user = user;
}

// Feeds both buffers until a packet of requested_type has gone by. The test uses the requested
// type, not the active one, so a load for a switched-off stream also stops there.
void MpegPlayer::read_packets(int requested_type) {
  while (MpegPacket* packet = demux->decode()) {
    if (packet->type == video_packet_type && video_buffer) {
      video_buffer->write(packet->data, packet->length);
    } else if (packet->type == audio_packet_type && audio_buffer) {
      audio_buffer->write(packet->data, packet->length);
    }
    if (packet->type == requested_type) return;
  }
  // Running out of packets is not taken as the end by itself; the buffers are told so only once
  // the demuxer reports it.
  if (demux->has_ended()) {
    if (video_buffer) video_buffer->signal_end();
    if (audio_buffer) audio_buffer->signal_end();
  }
}

void MpegPlayer::handle_end() {
  if (looping) {
    rewind();
  } else {
    ended = true;
  }
}

// Advances the clock by tick and decodes each active stream up to its target. With time_value 1.0,
// tick 0.04 and audio_lead 0.1, video runs to 1.04 and audio to 1.14.
void MpegPlayer::decode(double tick) {
  if (!init_decoders()) return;
  bool decode_video_now = video_callback && video_packet_type;
  bool decode_audio_now = audio_callback && audio_packet_type;
  if (!decode_video_now && !decode_audio_now) return;

  bool did_decode = false;
  bool video_failed = false;
  bool audio_failed = false;
  double video_target = time_value + tick;
  double audio_target = time_value + tick + audio_lead;
  // Each round takes at most one picture and one block of samples, so the two streams advance side
  // by side.
  do {
    did_decode = false;
    if (decode_video_now && video_decoder->time() < video_target) {
      MpegFrame* frame = video_decoder->decode();
      if (frame) {
        video_callback(this, frame, video_user);
        did_decode = true;
      } else {
        video_failed = true;
      }
    }
    if (decode_audio_now && audio_decoder->time() < audio_target) {
      MpegSamples* samples = audio_decoder->decode();
      if (samples) {
        audio_callback(this, samples, audio_user);
        did_decode = true;
      } else {
        audio_failed = true;
      }
    }
  } while (did_decode);

  // The end needs every active stream to have run dry in this call; a stream that is off counts as
  // dry. The return skips the tick, which would otherwise be added to the clock that a looping
  // rewind has just set to 0.
  if ((!decode_video_now || video_failed) && (!decode_audio_now || audio_failed) && demux->has_ended()) {
    handle_end();
    return;
  }
  time_value += tick;
}

MpegFrame* MpegPlayer::decode_video() {
  if (!init_decoders() || !video_packet_type) return nullptr;
  MpegFrame* frame = video_decoder->decode();
  if (frame) {
    time_value = frame->time;
  } else if (demux->has_ended()) {
    // When looping, this rewinds, but the current call still returns null; the next one delivers
    // the first frame again.
    handle_end();
  }
  return frame;
}

MpegSamples* MpegPlayer::decode_audio() {
  if (!init_decoders() || !audio_packet_type) return nullptr;
  MpegSamples* samples = audio_decoder->decode();
  if (samples) {
    time_value = samples->time;
  } else if (demux->has_ended()) {
    handle_end();
  }
  return samples;
}

void MpegPlayer::rewind() {
  if (video_decoder) video_decoder->rewind();
  if (audio_decoder) audio_decoder->rewind();
  demux->rewind();
  time_value = 0;
  ended = false;
}

MpegFrame* MpegPlayer::seek_frame(double time, bool exact) {
  if (!init_decoders() || !video_packet_type) return nullptr;
  int type = video_packet_type;
  double start = demux->start_time(type);
  if (start < 0) start = 0;
  double total = demux->duration(type);
  if (time < 0) time = 0;
  if (time > total) time = total;

  MpegPacket* packet = demux->seek(time, type, true);
  if (!packet) return nullptr;

  // With type 0, read_packets drops the audio packets passed during the search. The old type must
  // be restored before returning.
  int previous_audio_type = audio_packet_type;
  audio_packet_type = 0;
  video_decoder->rewind();
  // Frame times count from the stream's start: a pts of 10.5 with a start of 0.5 sets the decoder
  // to 10.0.
  video_decoder->set_time(packet->pts - start);
  // The seek has already taken this packet from the demuxer, so it has to be written by hand
  // before decoding.
  video_buffer->write(packet->data, packet->length);
  MpegFrame* frame = video_decoder->decode();
  if (exact) {
    while (frame && frame->time < time) frame = video_decoder->decode();
  }
  audio_packet_type = previous_audio_type;
  if (frame) time_value = frame->time;
  ended = false;
  return frame;
}

bool MpegPlayer::seek(double time, bool exact) {
  MpegFrame* frame = seek_frame(time, exact);
  if (!frame) return false;
  if (video_callback) video_callback(this, frame, video_user);
  if (!audio_packet_type) return true;

  double start = demux->start_time(video_packet_type);
  if (start < 0) start = 0;
  audio_decoder->rewind();
  // Realigns audio with the picture just shown. Audio packets not later than it are dropped, the
  // first later one sets the audio clock, and video packets are kept for the next decode.
  while (MpegPacket* packet = demux->decode()) {
    if (packet->type == video_packet_type) {
      video_buffer->write(packet->data, packet->length);
    } else if (packet->type == audio_packet_type && packet->pts - start > time_value) {
      audio_decoder->set_time(packet->pts - start);
      audio_buffer->write(packet->data, packet->length);
      // A tick of 0 leaves the clock alone but lets audio fill up to audio_lead.
      decode(0);
      break;
    }
  }
  return true;
}
