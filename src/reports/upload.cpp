// The upload of a report body and the base64 of its attachments.
#include <SDL.h>
#include <SDL_image.h>
#include <curl/curl.h>

#include <mutex>

#include "platform/picture.h"
#include "src/app/build_info.h"
#include "src/reports/reports_internal.h"

namespace {

// Claims the whole answer as handled. A smaller number would make curl abort the transfer, and
// without a callback curl would print the answer to stdout.
size_t discard_answer(char*, size_t size, size_t count, void*) { return size * count; }

// Global set-up runs once even when several threads ask together. A failure is remembered and not
// tried again.
bool curl_ready() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
  return ok;
}

// Turns three bytes into four characters of six bits each and fills a short end with '='. "Hi!" is
// 0x486921, which splits into 18, 6, 36 and 33 and gives "SGkh"; "Hi" gives "SGk=" and "H" gives
// "SA==".
template <typename Bytes>
std::string base64_of(const Bytes& b) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 = 2 groups, so 8 characters.
  out.reserve((b.size() + 2) / 3 * 4);
  // Goes through uint8_t first: a plain char may be signed, and a byte such as 0xFF would then
  // spread ones over its neighbours' bits.
  auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(b[i])); };
  size_t i = 0;
  // Written as i + 2 < size, since size() - 2 would wrap round for inputs shorter than two bytes.
  for (; i + 2 < b.size(); i += 3) {
    const uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  if (i < b.size()) {
    const bool two = i + 1 < b.size();
    const uint32_t v = at(i) << 16 | (two ? at(i + 1) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string base64_encode(const std::vector<uint8_t>& bytes) { return base64_of(bytes); }
std::string base64_encode(const std::string& bytes) { return base64_of(bytes); }

// Posts the body and blocks until the answer, a failure or the time limit. Returns the HTTP
// status, whatever it is, or 0 with the error text set when the exchange failed.
int http_post_json(const std::string& url, const std::string& body, double seconds, std::string& error) {
  CURL* curl = curl_ready() ? curl_easy_init() : nullptr;
  if (!curl) {
    error = "HTTP couldn't start";
    return 0;
  }
  const std::string token = "X-Duskmantle-Token: " + report_settings_state().token;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, token.c_str());
  // An empty value removes the header, so curl doesn't hold back a larger body to wait for a "100
  // Continue".
  headers = curl_slist_append(headers, "Expect:");
  const std::string agent = std::string("Duskmantle/") + app_build_info().version + " (" + SDL_GetPlatform() + ")";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Other schemes curl may know, such as file, are refused, as the address comes from settings.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  // Five seconds for connecting, counted within the total limit below.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(seconds * 1000));
  // Keeps curl from using signals for its timeouts, which doesn't go with the threads of this
  // program.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // curl keeps only the pointer, so the body must live until the transfer is over. The size is
  // given below, so curl needn't look for a closing zero.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_answer);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // curl doesn't copy the header list, so it is freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // A transfer that breaks off counts as 0 even if a status line had arrived, and so becomes
  // retryable.
  if (code != CURLE_OK) {
    error = curl_easy_strerror(code);
    return 0;
  }
  return static_cast<int>(status);
}

// Logs the outcome and passes the status on for report_status_retryable(). Only 2xx counts as
// sent; curl doesn't follow redirects by default, so a 302 is logged as not sent.
int post_report(const std::string& body, const std::string& label) {
  std::string error;
  const int status = http_post_json(report_endpoint(), body, 20.0, error);
  if (status >= 200 && status <= 299) {
    SDL_Log("report: %s sent (%zu KiB)", label.c_str(), body.size() / 1024);
  } else {
    const std::string reason = status != 0 ? "HTTP " + std::to_string(status) : error;
    SDL_Log("report: %s not sent: %s", label.c_str(), reason.c_str());
  }
  return status;
}

// Shrinks the picture and packs it as JPEG in base64. Each failure gives an empty string.
std::string encode_shot_base64(const std::string& path) {
  // Only a PNG of a sane size reaches the decoder: the folder is the player's.
  std::string reason;
  SDL_RWops* rw = platform_open_png(path, reason);
  if (!rw) return {};
  // The 1 hands the stream over: it is closed here even when loading fails.
  SDL_Surface* loaded = IMG_LoadTyped_RW(rw, 1, "PNG");
  if (!loaded) return {};
  // Width is capped at 512 and height follows: 1920x1080 becomes 512x288. Smaller pictures keep
  // their size. The 64-bit product can't overflow, and a very flat picture, say 4000x2, still gets
  // one row instead of none.
  const int w = std::min(loaded->w, 512);
  const int h = std::max(1, static_cast<int>(static_cast<int64_t>(w) * loaded->h / std::max(loaded->w, 1)));
  SDL_Surface* scaled = platform_scale_surface_linear(loaded, w, h);
  SDL_FreeSurface(loaded);
  if (!scaled) return {};
  std::vector<uint8_t> jpeg;
  SDL_RWops* out = platform_rw_from_growing_buffer(&jpeg);
  // The 0 leaves the stream open, so the next line closes it whether or not the save worked.
  const bool ok = out && IMG_SaveJPG_RW(scaled, out, 0, 60) == 0;
  if (out) SDL_RWclose(out);
  SDL_FreeSurface(scaled);
  return ok && !jpeg.empty() ? base64_encode(jpeg) : std::string();
}
