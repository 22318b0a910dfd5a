#include "platform/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Microsoft's code point of a single byte that glibc refuses; 0 for others.
uint32_t single_byte_extra(uint8_t b) {
  if (b == 0x80) return 0x80;
  if (b == 0xA0) return 0xF8F0;
  if (b >= 0xFD) return 0xF8F1 + (b - 0xFD);
  return 0;
}

// The thread's converter, opened on first use and kept: opening one costs
// far more than a short conversion.
struct Converter {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

Converter& converter() {
  thread_local Converter conv;
  return conv;
}

bool convert_run(const char* bytes, size_t length, std::string& out) {
  if (length == 0) return true;
  Converter& conv = converter();
  if (conv.cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
  const size_t at = out.size();
  out.resize(at + length * 3 + 4);  // a byte or a pair never takes more than 3 bytes a byte
  char* in = const_cast<char*>(bytes);
  size_t in_left = length;
  char* dst = out.data() + at;
  size_t dst_left = out.size() - at;
  if (iconv(conv.cd, &in, &in_left, &dst, &dst_left) == static_cast<size_t>(-1) || in_left != 0) return false;
  out.resize(out.size() - dst_left);
  return true;
}

}  // namespace

void platform_append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool platform_cp932_to_utf8(const char* bytes, size_t length, std::string& out) {
  std::string result;
  result.reserve(length * 3 / 2 + 1);
  size_t run = 0;
  size_t i = 0;
  while (i < length) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (is_lead(b)) {
      i += 2;  // a lone lead byte at the end runs past; iconv then refuses it
      continue;
    }
    const uint32_t extra = single_byte_extra(b);
    if (extra != 0) {
      if (!convert_run(bytes + run, i - run, result)) return false;
      platform_append_utf8(result, extra);
      run = i + 1;
    }
    ++i;
  }
  if (run < length && !convert_run(bytes + run, length - run, result)) return false;
  out = std::move(result);
  return true;
}

void platform_cp932_pairs_to_utf8(const char* pairs, size_t count, std::vector<std::string>& texts) {
  texts.assign(count, {});
  const auto alone = [&](size_t i) {
    if (!platform_cp932_to_utf8(pairs + 2 * i, 2, texts[i])) texts[i].clear();
  };
  // Pairs that begin with a lead byte go through iconv together: each is one
  // character, and a refused one stops the conversion there and only there.
  std::string batch;
  std::vector<size_t> lead;
  batch.reserve(2 * count);
  lead.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (is_lead(static_cast<uint8_t>(pairs[2 * i]))) {
      batch.append(pairs + 2 * i, 2);
      lead.push_back(i);
    } else {
      alone(i);
    }
  }
  Converter& conv = converter();
  if (lead.empty() || conv.cd == reinterpret_cast<iconv_t>(-1)) return;  // each lead pair fails alone too
  std::string out(batch.size() * 2 + 4, '\0');                           // a pair gives at most 3 bytes
  size_t done = 0;
  while (done < lead.size()) {
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    char* const from = batch.data() + 2 * done;
    char* in = from;
    size_t in_left = batch.size() - 2 * done;
    char* dst = out.data();
    size_t dst_left = out.size();
    const bool refused = iconv(conv.cd, &in, &in_left, &dst, &dst_left) == static_cast<size_t>(-1);
    const size_t taken = static_cast<size_t>(in - from);
    const auto length_at = [&](const char* c) {
      const uint8_t b = static_cast<uint8_t>(*c);
      return b < 0xC0 ? size_t{1} : b < 0xE0 ? size_t{2} : b < 0xF0 ? size_t{3} : size_t{4};
    };
    // One character a pair taken, or the pairs go alone from here on.
    size_t characters = 0;
    for (const char* c = out.data(); c < dst; c += length_at(c)) ++characters;
    if (taken % 2 != 0 || characters != taken / 2) {
      for (; done < lead.size(); ++done) alone(lead[done]);
      return;
    }
    for (const char* c = out.data(); c < dst;) {
      const size_t n = std::min(length_at(c), static_cast<size_t>(dst - c));
      texts[lead[done++]].assign(c, n);
      c += n;
    }
    if (refused && done < lead.size()) alone(lead[done++]);  // the refused pair: "" alone as well
  }
}
