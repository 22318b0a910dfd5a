// One room lookup through room_server_get against libcurl fetching the same
// path from the same server in the same run, and the worker's post and take
// while its thread is held inside a slow request.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "framework/sessions/room_server.h"

namespace {

// A room server on 127.0.0.1 answering every GET with one room; requests to
// "/slow" wait while `hold` is set.
class LoopbackServer {
 public:
  LoopbackServer() {
    body_ = R"({"room":{"room_code":"ABCD","session_name":"Night","host_name":"Ann","max_players":4,)"
            R"("current_players":2,"members":[{"member_id":"m1","is_host":true},{"member_id":"m2"}],)"
            R"("session_phase":"lobby","connection_candidates":[{"kind":"lan_direct","priority":100,)"
            R"("endpoint":"127.0.0.1:35355"}]}})";
    server_.Get("/rooms/ABCD", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "application/json");
    });
    server_.Get("/rooms", [this](const httplib::Request&, httplib::Response& res) {
      while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      res.set_content(R"({"rooms":[]})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackServer() {
    hold = false;
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::atomic<bool> hold{false};

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string body_;
};

size_t keep(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Requests per second, higher is better: `ours` room_server_get (the body
// parsed as JSON included), `peer` libcurl fetching the same path with a new
// handle (one connection) per request. The two alternate on the same server.
void BM_GetRoomVsCurl(benchmark::State& state) {
  LoopbackServer server;
  const std::string url = server.url();
  const std::string full = url + "/rooms/ABCD";
  curl_global_init(CURL_GLOBAL_DEFAULT);
  using clock = std::chrono::steady_clock;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    std::string error;
    auto reply = lumek::room_server_get(url, "/rooms/ABCD", error);
    benchmark::DoNotOptimize(reply);
    auto t1 = clock::now();
    CURL* c = curl_easy_init();
    std::string body;
    curl_easy_setopt(c, CURLOPT_URL, full.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    benchmark::DoNotOptimize(body);
    auto t2 = clock::now();
    if (!reply) state.SkipWithError(error.c_str());
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  curl_global_cleanup();
  const double n = static_cast<double>(state.iterations());
  state.counters["ours"] = n / ours;
  state.counters["peer"] = n / peer;
  state.SetLabel("requests/s; peer: libcurl, a handle per request");
}
BENCHMARK(BM_GetRoomVsCurl)->Unit(benchmark::kMicrosecond);

// Microseconds per post and per take while the worker's thread waits inside
// a request the server holds: the main thread's share never waits for it.
// Every 50 posts the server lets the worker catch up (untimed), so the queue
// stays as short as a session keeps it.
void BM_PostTakeWhileRequestRuns(benchmark::State& state) {
  LoopbackServer server;
  lumek::RoomRequestWorker worker;
  lumek::room_worker_start(worker);
  const std::string url = server.url();
  auto hold_worker = [&] {
    server.hold = true;
    lumek::room_worker_post_list_rooms(worker, {1, url});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the thread is inside the request now
  };
  auto drain = [&] {
    server.hold = false;
    while (true) {
      {
        std::lock_guard<std::mutex> lock(worker.shared->mutex);
        if (worker.shared->queue.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lumek::room_worker_take_heartbeats(worker);
    lumek::room_worker_take_room_lists(worker);
  };
  hold_worker();
  using clock = std::chrono::steady_clock;
  double post = 0, take = 0;
  uint64_t id = 2, posted = 0;
  for (auto _ : state) {
    // The poster's record is made before the clock starts: the figure is the
    // hand-over itself.
    lumek::RoomHeartbeatRequest request{id++, url, "ABCD", "m1", "Ann", "", std::nullopt};
    auto t0 = clock::now();
    lumek::room_worker_post_heartbeat(worker, std::move(request));
    auto t1 = clock::now();
    auto got = lumek::room_worker_take_heartbeats(worker);
    benchmark::DoNotOptimize(got);
    auto t2 = clock::now();
    post += std::chrono::duration<double>(t1 - t0).count();
    take += std::chrono::duration<double>(t2 - t1).count();
    if (++posted % 50 == 0) {
      drain();
      hold_worker();
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["post_us"] = post / n * 1e6;
  state.counters["take_us"] = take / n * 1e6;
  server.hold = false;
  lumek::room_worker_destroy(worker);
}
BENCHMARK(BM_PostTakeWhileRequestRuns)->Iterations(2000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
