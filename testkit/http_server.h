// A small HTTP server in Python for tests of downloads: it listens on
// 127.0.0.1 at a free port, answers from a table of routes, can act as a
// proxy that asks for a Basic login, can speak TLS, and logs every request.
// It is stopped (and waited for) when the object goes.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/background.h"

namespace qvo::testkit {

struct HttpRoute {
  std::string path;              // path with query, as requested ("/a/b?x=1")
  int status = 200;
  std::string headerName = "Content-Type";  // sent as written (case kept)
  std::string contentType = "application/octet-stream";  // empty: no such header
  std::string body;
  double stallSeconds = 0;       // silence before the answer
  double byteDelay = 0;          // a pause after each byte of the body (a slow body)
  int repeat = 1;                // answers before the next route of the same path serves
  long cutAfter = -1;            // >= 0: the peer drops the connection after so many body bytes
};

struct HttpServerOptions {
  std::string proxyLogin;        // "user:password": act as a proxy asking for it
  std::string certFile, keyFile; // PEM: serve HTTPS
};

class PythonHttpServer {
 public:
  explicit PythonHttpServer(const std::vector<HttpRoute>& routes, const HttpServerOptions& options = {});
  ~PythonHttpServer();
  PythonHttpServer(const PythonHttpServer&) = delete;
  PythonHttpServer& operator=(const PythonHttpServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path) const;  // http(s)://127.0.0.1:port + path
  // One line per request: "<path> auth=<yes|no|bad>" (the proxy login), in order.
  std::vector<std::string> Requests() const;
  // Everything the server received in request headers (to prove what was not sent).
  std::string RawHeaders() const;

 private:
  std::string dir_;
  std::unique_ptr<BackgroundProcess> server_;
  int port_ = 0;
  bool tls_ = false;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
int UnusedPort();

// Makes a test certificate authority and a server certificate for 127.0.0.1
// in Folder with openssl: ca.pem, server.pem, server.key. True on success.
bool MakeTestCertificates(const std::string& folder);

}  // namespace qvo::testkit
