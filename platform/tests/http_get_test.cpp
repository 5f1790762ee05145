/*
 * Runs HttpGet against Python servers started on the local machine and checks the result, the
 * progress calls and the status events. Requests are built by Request, which sends their events to
 * a Log kept by the test. A failure shows as completed being false, and aborted then tells a stop
 * asked for by the caller from a stall. The certificate authority is set outside the request, so
 * the https test has to undo it.
 */
#include <gtest/gtest.h>

#include "platform/cp1250.h"
#include "platform/http.h"
#include "testkit/http_server.h"
#include "testkit/process.h"

using namespace qvo::platform;
using qvo::testkit::HttpRoute;
using qvo::testkit::HttpServerOptions;
using qvo::testkit::PythonHttpServer;
using qvo::testkit::TempDir;

namespace {

struct Log {
  std::vector<std::pair<HttpEvent, std::string>> events;
  std::string Text() const {
    std::string s;
    for (auto& [e, d] : events) s += std::string(HttpEventName(int(e))) + "=" + d + "\n";
    return s;
  }
  bool Has(HttpEvent e) const {
    for (auto& ev : events)
      if (ev.first == e) return true;
    return false;
  }
};

// The callback keeps a reference to log, so log must outlive the request and its copies.
HttpGetRequest Request(const std::string& url, Log& log) {
  HttpGetRequest r;
  r.url = url;
  r.onStatus = [&log](HttpEvent e, const std::string& d) { log.events.push_back({e, d}); };
  return r;
}

}  // namespace

TEST(HttpGet, FetchesBodyHeadersAndLogsEvents) {
  // More than 65535 bytes, so a count kept in 16 bits would show up as 4464.
  std::string body(70000, 'x');
  PythonHttpServer server({{.path = "/pkg?a=1&ico=1", .headerName = "content-type",
                            .contentType = "application/x-zip", .body = body}});
  Log log;
  uint64_t lastReceived = 0, announced = 0;
  HttpGetRequest req = Request(server.Url("/pkg?a=1&ico=1"), log);
  // Returning true lets the transfer go on; the values of the last call stay for the checks below.
  req.onProgress = [&](uint64_t got, uint64_t total) {
    lastReceived = got;
    announced = total;
    return true;
  };
  HttpGetResult r = HttpGet(req);
  ASSERT_TRUE(r.completed) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, body);
  // Header names compare without case; the value stays as sent.
  EXPECT_EQ(r.Header("Content-Type").value_or("?"), "application/x-zip");
  EXPECT_EQ(r.Header("CONTENT-LENGTH").value_or("?"), "70000");
  EXPECT_FALSE(r.Header("X-None").has_value());
  EXPECT_EQ(lastReceived, 70000u);
  EXPECT_EQ(announced, 70000u);
  EXPECT_TRUE(log.Has(HttpEvent::ResolvingBegin)) << log.Text();
  EXPECT_TRUE(log.Has(HttpEvent::Connect)) << log.Text();
  EXPECT_TRUE(log.Has(HttpEvent::ReadCount)) << log.Text();
  EXPECT_TRUE(log.Has(HttpEvent::WriteCount)) << log.Text();
  EXPECT_TRUE(log.Has(HttpEvent::SocketClose)) << log.Text();
  EXPECT_EQ(log.Text().find("GET"), std::string::npos) << "request headers reached the log";
  // The whole list is compared, so a repeated request would fail the test as well.
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/pkg?a=1&ico=1 auth=no"});
  EXPECT_STREQ(HttpEventName(13), "HR_Error");
  EXPECT_STREQ(HttpEventName(14), "???????");
}

TEST(HttpGet, RefusedStalledAndAbortedRequestsFail) {
  Log log;
  HttpGetResult refused = HttpGet(Request("http://127.0.0.1:" + std::to_string(qvo::testkit::UnusedPort()) + "/x", log));
  EXPECT_FALSE(refused.completed);
  EXPECT_FALSE(refused.error.empty());
  // The later requests write to the same log, so this check has to come before them to speak for
  // the refused connection.
  EXPECT_TRUE(log.Has(HttpEvent::Error));

  // The stall lasts five times the 1000 ms limit set below, and 200 bytes at 0.02 s each take
  // about 4 s, which leaves time to stop the transfer midway.
  PythonHttpServer server({{.path = "/stall", .body = "late", .stallSeconds = 5},
                           {.path = "/slow", .body = std::string(200, 'y'), .byteDelay = 0.02}});
  HttpGetRequest stalled = Request(server.Url("/stall"), log);
  stalled.stallTimeoutMs = 1000;
  HttpGetResult s = HttpGet(stalled);
  EXPECT_FALSE(s.completed);
  EXPECT_FALSE(s.aborted);

  HttpGetRequest slow = Request(server.Url("/slow"), log);
  // The first call with 5 bytes or more returns false, which ends the transfer and sets aborted,
  // unlike the timeout above.
  slow.onProgress = [](uint64_t got, uint64_t) { return got < 5; };
  HttpGetResult a = HttpGet(slow);
  EXPECT_FALSE(a.completed);
  EXPECT_TRUE(a.aborted);
  EXPECT_LT(a.body.size(), 200u);

  // An answer past the bound ends the request with nothing of it held.
  PythonHttpServer big({{.path = "/big", .body = std::string(5000, 'z')}});
  HttpGetRequest bounded = Request(big.Url("/big"), log);
  // One byte less than the body. The bound is inclusive: the same body passes below with 5000.
  bounded.maxBodyBytes = 4999;
  HttpGetResult b = HttpGet(bounded);
  EXPECT_FALSE(b.completed);
  EXPECT_TRUE(b.body.empty());
  // Error texts are in the internal code page, so the UTF-8 literal goes through Cz first.
  EXPECT_EQ(b.error, qvo::Cz("odpověď serveru je příliš rozsáhlá"));
  bounded.maxBodyBytes = 5000;
  EXPECT_TRUE(HttpGet(bounded).completed);

  // Only web addresses are fetched.
  HttpGetResult file = HttpGet(Request("file:///etc/hostname", log));
  EXPECT_FALSE(file.completed);
}

TEST(HttpGet, ProxyWithBasicLogin) {
  HttpServerOptions opt;
  opt.proxyLogin = "jan:tajne heslo";
  PythonHttpServer proxy({{.path = "/doc", .contentType = "text/plain", .body = "through"}}, opt);
  Log log;
  HttpGetRequest req = Request("http://example.invalid/doc", log);
  // Blanks around the host, user and password must be dropped for the login to match, while the
  // one inside the password stays. The name example.invalid cannot resolve, so an answer shows
  // that the proxy was used.
  req.proxy = HttpProxy{" 127.0.0.1 ", proxy.port(), " jan ", "tajne heslo "};
  HttpGetResult ok = HttpGet(req);
  ASSERT_TRUE(ok.completed) << ok.error;
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "through");

  req.proxy->user.clear();
  req.proxy->password.clear();
  HttpGetResult refused = HttpGet(req);
  EXPECT_EQ(refused.status, 407);
  // The login goes out with the first request: there is no auth=no entry ahead of the auth=yes
  // one, as there would be if it waited for a 407.
  EXPECT_EQ(proxy.Requests(), (std::vector<std::string>{"/doc auth=yes", "/doc auth=no"}));
  EXPECT_EQ(log.Text().find("tajne"), std::string::npos);
}

TEST(HttpGet, HttpsTrustsTheConfiguredAuthorityOnly) {
  TempDir d;
  ASSERT_TRUE(qvo::testkit::MakeTestCertificates(d.path())) << "openssl could not make the test certificates";
  HttpServerOptions opt;
  opt.certFile = d / "server.pem";
  opt.keyFile = d / "server.key";
  PythonHttpServer server({{.path = "/s", .contentType = "text/plain", .body = "secure"}}, opt);
  Log log;
  HttpGetResult untrusted = HttpGet(Request(server.Url("/s"), log));
  EXPECT_FALSE(untrusted.completed);

  SetHttpCaFile(d / "ca.pem");
  HttpGetResult trusted = HttpGet(Request(server.Url("/s"), log));
  // Reset before the ASSERT, which leaves the test on failure and would otherwise pass the setting
  // on to later tests.
  SetHttpCaFile("");
  ASSERT_TRUE(trusted.completed) << trusted.error;
  EXPECT_EQ(trusted.body, "secure");
}
