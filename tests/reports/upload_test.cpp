// The upload against a report server on 127.0.0.1: statuses and their log
// lines, the request's method, headers and body, time-outs, refused
// connections, TLS verification and schemes.
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "tests/fixtures/report_server.h"
#include "tests/reports/report_test_util.h"

namespace {

using report_test::LogCapture;

// These tests call the upload in their own thread, at two levels. http_post_json takes the
// address, body and time-out and returns the HTTP status, or 0 with an error text when no status
// came; post_report takes the address from the process-wide settings and logs how the post ended.
// Those settings outlive a test, so each test sets the fields whose values it checks.
double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(ReportUpload, StatusesAreReturnedAndLogged) {
  fixtures::ReportServer server;
  report_test::point_reports_at(report_test::fresh_folder("upload"), server.url());
  const std::string body(3000, 'x');
  for (int status : {201, 404, 301, 408, 429, 502, 503}) {
    SCOPED_TRACE(status);
    server.answer(status);
    // A new capture empties the shared lines, so a line from an earlier status cannot satisfy this
    // one.
    LogCapture log;
    EXPECT_EQ(post_report(body, "manual"), status);
    if (status == 201) {
      // Sizes are rounded down: 3000 / 1024 is 2.9, shown as 2.
      EXPECT_TRUE(log.has("report: manual sent (2 KiB)"));
    } else {
      EXPECT_TRUE(log.has("report: manual not sent: HTTP " + std::to_string(status)));
    }
  }
  const std::vector<fixtures::ReportHit> hits = server.hits();
  // Seven statuses and seven requests: nothing is tried again here, and the 301 is handed back
  // instead of followed.
  ASSERT_EQ(hits.size(), 7u);
  for (const fixtures::ReportHit& hit : hits) {
    EXPECT_EQ(hit.method, "POST");
    EXPECT_EQ(hit.path, "/duskmantle-reports");
    EXPECT_EQ(hit.user_agent, "Duskmantle/0.2.0 (Linux)");
    EXPECT_EQ(hit.content_type, "application/json");
    EXPECT_EQ(hit.token, "test-token-12345678");
    EXPECT_EQ(hit.content_length, "3000");
    EXPECT_FALSE(hit.has_expect);
    EXPECT_EQ(hit.body, body);
  }
}

TEST(ReportUpload, HeadersGoInOrderWithoutExpect) {
  // Keeps the request as it came over the wire, which is what checking the order of headers needs.
  fixtures::RawHttpCapture capture;
  report_settings_state().token = "tok-abcdefghijklmnop";
  std::string error;
  const std::string body(70000, 'y');  // big enough that curl would ask to continue
  EXPECT_EQ(http_post_json("http://127.0.0.1:" + std::to_string(capture.port()) + "/r", body, 20.0, error), 201);
  const std::string request = capture.take(5);
  const size_t type = request.find("\r\nContent-Type: application/json\r\n");
  const size_t token = request.find("\r\nX-Duskmantle-Token: tok-abcdefghijklmnop\r\n");
  ASSERT_NE(type, std::string::npos) << request.substr(0, 400);
  ASSERT_NE(token, std::string::npos);
  EXPECT_LT(type, token);
  EXPECT_EQ(request.find("Expect"), std::string::npos);
  EXPECT_EQ(request.rfind("POST /r HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), body);
}

TEST(ReportUpload, NoListenerGivesZeroQuickly) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system pick a free port, getsockname tells which, and closing the socket
  // leaves it without a listener.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  ::close(s);  // nothing listens there now
  report_settings_state().endpoint = "http://127.0.0.1:" + std::to_string(port) + "/duskmantle-reports";
  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(post_report("{}", "hang"), 0);
  EXPECT_LT(seconds_since(start), 5.0);
  EXPECT_TRUE(log.has("report: hang not sent: Couldn't connect to server"));
}

TEST(ReportUpload, OtherSchemesAndUntrustedCertificatesFail) {
  std::string error;
  EXPECT_EQ(http_post_json("ftp://127.0.0.1:1/x", "{}", 5.0, error), 0);
  EXPECT_FALSE(error.empty());

  const std::string folder = report_test::fresh_folder("tls");
  std::string cert, key;
  ASSERT_TRUE(fixtures::make_self_signed_certificate(folder, cert, key));
  fixtures::ReportServer server(cert, key);
  // The ftp attempt left its text here; without clearing it, the check below would pass on the old
  // one.
  error.clear();
  EXPECT_EQ(http_post_json(server.url(), "{}", 5.0, error), 0);
  EXPECT_FALSE(error.empty());
  // The handshake fails before any request is written, so neither body nor token goes out.
  EXPECT_TRUE(server.hits().empty());
}

TEST(ReportUpload, AStallPastTheTimeOutGivesZero) {
  fixtures::ReportServer server;
  server.answer(201, 25000);
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(http_post_json(server.url(), "{}", 20.0, error), 0);
  const double took = seconds_since(start);
  // The call must use its whole 20 seconds but end before the answer due at 25.
  EXPECT_GE(took, 19.5);
  EXPECT_LT(took, 23.0);
  EXPECT_EQ(error, "Timeout was reached");
}

TEST(ReportUpload, Base64) {
  EXPECT_EQ(base64_encode(std::vector<uint8_t>{}), "");
  EXPECT_EQ(base64_encode(std::string("f")), "Zg==");
  EXPECT_EQ(base64_encode(std::string("fo")), "Zm8=");
  EXPECT_EQ(base64_encode(std::string("foobar")), "Zm9vYmFy");
  // The bits of ff fe 00 in groups of six are 63, 63, 56 and 0, hence "//4A". The zero byte is
  // data and does not end the input.
  EXPECT_EQ(base64_encode(std::vector<uint8_t>{0xff, 0xfe, 0x00}), "//4A");
}

}  // namespace
