// Streams made at test time by Debian's ffmpeg, and its reference decodes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mpeg_test {

inline std::string temp_dir(const std::string& tag) {
  std::string dir =
      (std::filesystem::temp_directory_path() / ("dusk-mpeg-" + tag + "-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  return dir;
}

inline bool run(const std::string& command) {
  std::string quiet = command + " -hide_banner -loglevel error -nostdin -y";
  return std::system(quiet.c_str()) == 0;
}

inline bool have_ffmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A program stream with I, P and B pictures; extra is passed to ffmpeg as is.
inline bool make_movie(const std::string& path, int w, int h, double seconds, const std::string& extra,
                       const std::string& format = "mpeg", bool with_audio = true, int audio_kbps = 128,
                       int audio_rate = 44100) {
  std::ostringstream c;
  c << "ffmpeg -f lavfi -i testsrc2=size=" << w << "x" << h << ":rate=25 ";
  if (with_audio) c << "-f lavfi -i sine=frequency=440:sample_rate=" << audio_rate << " ";
  c << "-t " << seconds << " -c:v mpeg1video -q:v 4 -g 12 -bf 2 " << extra << " ";
  if (with_audio) c << "-c:a mp2 -b:a " << audio_kbps << "k ";
  c << "-f " << format << " '" << path << "'";
  return run(c.str());
}

// Where each byte of the video stream lies in an MPEG-1 program stream, in
// stream order; packet and pack headers are left out.
inline std::vector<size_t> video_byte_offsets(const std::vector<uint8_t>& b) {
  std::vector<size_t> at;
  size_t i = 0;
  while (i + 6 <= b.size()) {
    if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) {
      i++;
      continue;
    }
    int code = b[i + 3];
    if (code == 0xBA) {
      i += 12;
      continue;
    }
    if (code < 0xBB) break;  // the end code, or not a program stream
    size_t end = std::min(b.size(), i + 6 + (size_t{b[i + 4]} << 8 | b[i + 5]));
    if (code >= 0xE0 && code <= 0xEF) {
      size_t p = i + 6;
      while (p < end && b[p] == 0xFF) p++;
      if (p < end && (b[p] & 0xC0) == 0x40) p += 2;
      if (p < end) p += (b[p] & 0xF0) == 0x30 ? 10 : (b[p] & 0xF0) == 0x20 ? 5 : 1;
      for (; p < end; p++) at.push_back(p);
    }
    i = end;
  }
  return at;
}

// Writes w x h into every sequence header of a program stream's video; a
// header may run across a packet boundary, whose bytes must stay. Returns the
// headers changed.
inline int set_picture_size(std::vector<uint8_t>& bytes, int w, int h) {
  std::vector<size_t> at = video_byte_offsets(bytes);
  auto es = [&](size_t k) -> uint8_t& { return bytes[at[k]]; };
  int changed = 0;
  for (size_t k = 0; k + 7 < at.size(); k++) {
    if (es(k) == 0 && es(k + 1) == 0 && es(k + 2) == 1 && es(k + 3) == 0xB3) {
      es(k + 4) = static_cast<uint8_t>(w >> 4);
      es(k + 5) = static_cast<uint8_t>(((w & 15) << 4) | (h >> 8));
      es(k + 6) = static_cast<uint8_t>(h & 0xFF);
      changed++;
    }
  }
  return changed;
}

inline bool reference_yuv(const std::string& movie, const std::string& yuv) {
  return run("ffmpeg -i '" + movie + "' -f rawvideo -pix_fmt yuv420p -fps_mode passthrough '" + yuv + "'");
}

// Picture types in display order ("IBBP..."), as ffprobe reports them.
inline std::string picture_types(const std::string& movie) {
  std::string out = movie + ".types";
  std::string cmd =
      "ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 '" + movie + "' > '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return "";
  std::string types;
  for (uint8_t c : read_bytes(out)) {
    if (c == 'I' || c == 'P' || c == 'B') types += static_cast<char>(c);
  }
  std::filesystem::remove(out);
  return types;
}

}  // namespace mpeg_test
