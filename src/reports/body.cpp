// The JSON body of a report, and fitting it under the size limit.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "src/reports/reports_internal.h"
#include "src/versus/fightrec.h"

namespace {

// Turns a QueuedReport into a JSON object and then into text of a bounded size. build_report_json
// gathers the fields, reading the end of the log from disk and using up the picture file on the
// way. fit_report_size then serialises that object and drops old log lines until the text fits, so
// build_report_json has to run first.
constexpr int64_t kLogWindow = 49152;
constexpr size_t kLogLineBytes = 400;
constexpr size_t kMaxLogLines = 2000;
constexpr size_t kStackLineBytes = 200;
constexpr size_t kMaxStackLines = 64;
constexpr size_t kMaxPackedReplay = 1572864;
constexpr size_t kMaxBodyBytes = 245760;

// The cut counts bytes and can split a UTF-8 character; report_json_text replaces the broken bytes
// instead of throwing.
std::string body_cut(std::string text, size_t bytes) {
  if (text.size() > bytes) text.resize(bytes);
  return text;
}

nlohmann::json log_tail(const std::string& path) {
  std::ifstream in;
  if (!path.empty()) in.open(path, std::ios::binary);
  if (!in.is_open() || !in) return nlohmann::json::array({"(no run log)"});
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure; start is then 0 and the buffer empty, so the result is an empty
  // array.
  const int64_t size = static_cast<int64_t>(in.tellg());
  // A log of 60000 bytes is read from byte 10848, which leaves its last 49152 bytes.
  const int64_t start = size > kLogWindow ? size - kLogWindow : 0;
  std::string bytes(static_cast<size_t>(size > start ? size - start : 0), '\0');
  in.seekg(start);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));

  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    lines.emplace_back(bytes, at, end - at);
    at = end + 1;
  }
  // The window starts inside a line.
  if (size > kLogWindow && !lines.empty()) lines.erase(lines.begin());
  nlohmann::json out = nlohmann::json::array();
  // The newest lines are kept: with 2500 lines the first 500 are passed over.
  const size_t first = lines.size() > kMaxLogLines ? lines.size() - kMaxLogLines : 0;
  for (size_t i = first; i < lines.size(); ++i) {
    std::string& line = lines[i];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(scrub_user_paths(body_cut(std::move(line), kLogLineBytes)));
  }
  return out;
}

}  // namespace

void build_report_json(nlohmann::json& body, QueuedReport& r) {
  body = nlohmann::json::object();
  body["version"] = 1;
  body["kind"] = r.kind;
  body["id"] = report_new_id();
  const nlohmann::json& c = r.context;
  const bool object = c.is_object();
  body["session"] = object && c.contains("session") && c["session"].is_string() ? c["session"].get<std::string>()
                                                                                : "0000000000000000";
  // Kept aside until the end, because the note about a replay left out is added after this cut and
  // so survives whole.
  std::string message = body_cut(scrub_user_paths(r.message), 500);
  if (!r.note.empty()) body["note"] = body_cut(r.note, 1000);
  body["uptime"] = r.uptime < 1 ? 0 : r.uptime;
  for (const char* key : {"build", "system", "game", "settings"}) {
    body[key] = object && c.contains(key) ? c[key] : nlohmann::json::object();
  }
  nlohmann::json stack = nlohmann::json::array();
  for (const std::string& line : r.stack) {
    if (stack.size() >= kMaxStackLines) break;
    stack.push_back(body_cut(scrub_user_paths(line), kStackLineBytes));
  }
  body["stack"] = std::move(stack);
  body["log"] = log_tail(r.log_path);
  if (!r.fight.empty()) {
    const std::vector<uint8_t> packed = fightrec_pack_lz4(r.fight);
    // The limit is on the packed bytes; base64 turns 1572864 of them into 2097152 characters. An
    // empty result counts as a failure and shows as 0 KiB.
    if (packed.empty() || packed.size() > kMaxPackedReplay) {
      message += " (replay left out: " + std::to_string(packed.size() / 1024) + " KiB)";
    } else {
      body["replay"] = base64_encode(packed);
      body["replay_bytes"] = static_cast<int64_t>(r.fight.size());
    }
  }
  body["message"] = std::move(message);
  if (!r.shot_path.empty()) {
    std::string shot = encode_shot_base64(r.shot_path);
    std::error_code ec;
    // The picture file goes even when encoding gave nothing, and ec keeps a failed removal from
    // throwing.
    std::filesystem::remove(r.shot_path, ec);
    if (!shot.empty()) body["shot"] = std::move(shot);
  }
}

void fit_report_size(std::string& out, nlohmann::json& body) {
  // The picture and the replay sit out the measuring, so the limit covers the rest of the body and
  // a big picture costs no log lines.
  nlohmann::json aside = nlohmann::json::object();
  if (body.is_object()) {
    for (const char* key : {"shot", "replay"}) {
      auto it = body.find(key);
      if (it == body.end()) continue;
      aside[key] = std::move(*it);
      body.erase(it);
    }
  }
  out = report_json_text(body);
  while (out.size() > kMaxBodyBytes && body.is_object() && body.contains("log") && body["log"].is_array() &&
         !body["log"].empty()) {
    nlohmann::json& log = body["log"];
    const size_t n = log.size();
    // Drops the oldest quarter, but at least one line so that the loop ends: 2000 lines become
    // 1500, then 1125, while 3 lines become 2.
    const size_t drop = std::max<size_t>(1, n / 4);
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(drop));
    out = report_json_text(body);
  }
  // With nothing set aside, out already matches the body; otherwise the text has to be made again.
  if (aside.empty()) return;
  for (auto& [key, value] : aside.items()) body[key] = std::move(value);
  out = report_json_text(body);
}
