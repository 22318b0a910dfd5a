// Problem reports. Least form: reports are kept in memory for the run (and
// logged) instead of being sent; sessions, consent and the watchdog come later.
#pragma once
#include <string>
#include <vector>

struct FrontEnd;

struct QueuedReport {
  std::string kind;
  std::string message;
};

void report_startup(int argc, char** argv, bool held);
bool report_queue(const std::string& kind, const std::string& message, const std::string& attachment,
                  const std::vector<std::string>& log_lines);
void report_set_gpu(const std::string& description);
void report_frame_heartbeat();
std::string report_screen_shot_request(const FrontEnd& front_end);
void report_shutdown();
// What report_queue has taken in this process, oldest first.
const std::vector<QueuedReport>& report_queued();
void report_clear_queued();
