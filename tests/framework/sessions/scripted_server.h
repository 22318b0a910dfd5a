// An HTTP server on 127.0.0.1 for the room-server tests, run in process.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumek_test {

// An HTTP server on 127.0.0.1 answering every request with the scripted
// status and body, and keeping each request line and body.
class ScriptedServer {
 public:
  ScriptedServer() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(req.method + " " + req.target + " " + req.body);
      }
      const int wait = delay_ms.load();
      if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      std::lock_guard<std::mutex> lock(mutex_);
      res.status = status_;
      res.set_content(body_, "application/json");
    };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The port is bound, so requests wait in the backlog until it listens.
  }
  ~ScriptedServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(seen_, {});
  }

  size_t seen_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
  }
  void answer(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::atomic<int> delay_ms{0};  // each answer waits this long first

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> seen_;
  int status_ = 200;
  std::string body_ = "{}";
};

}  // namespace lumek_test
