/*
 * Runs a generated Python script as a child process and gives tests its address and its logs. The
 * constructor fills a fresh temporary folder with the bodies, the configuration, the script and
 * empty logs, starts the interpreter and takes the port from the first line it prints. The two
 * sides meet only in that folder and that line, so the configuration keys written here must match
 * those the script reads. Requests and RawHeaders read the log files, and the destructor ends the
 * process before it removes the folder. Two free functions supply an unused port and test
 * certificates.
 */
#include "testkit/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "testkit/process.h"

extern char** environ;

namespace qvo::testkit {
namespace {

// Routes of one path are served in table order by their repeat counts: with repeats 2 and 1 the
// first two requests get the first route, the third gets the second, and later ones stay with the
// last. Requests run in threads, so the counters and logs are kept under the lock, while a stall
// waits outside it and does not hold up other requests. Logging comes before the login check, so a
// request refused with 407 is logged too. The port is printed after the socket listens and TLS is
// set up, so a client may connect once it knows the number.
const char* kServer = R"PY(
import base64, json, os, socket, socketserver, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

folder = sys.argv[1]
cfg = json.load(open(os.path.join(folder, 'config.json')))
routes = {}
for r in cfg['routes']:
    r['body'] = open(os.path.join(folder, r['bodyFile']), 'rb').read()
    routes.setdefault(r['path'], []).append(r)
served = {}
lock = threading.Lock()
log = open(os.path.join(folder, 'requests.log'), 'a')
raw = open(os.path.join(folder, 'headers.log'), 'a')
login = cfg.get('proxyLogin', '')

def pick(path):
    with lock:
        lst = routes.get(path)
        if not lst: return None
        n = served.get(path, 0)
        served[path] = n + 1
        for r in lst:
            if n < r['repeat']: return r
            n -= r['repeat']
        return lst[-1]

class H(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'
    def log_message(self, *a): pass
    def do_GET(self):
        path = self.path
        if path.startswith('http://') or path.startswith('https://'):
            u = urlsplit(path)
            path = u.path + ('?' + u.query if u.query else '')
        auth = 'no'
        got = self.headers.get('Proxy-Authorization')
        if got:
            want = 'Basic ' + base64.b64encode(login.encode()).decode()
            auth = 'yes' if got == want else 'bad'
        with lock:
            log.write('%s auth=%s\n' % (path, auth)); log.flush()
            raw.write(str(self.headers)); raw.flush()
        if login and auth != 'yes':
            self.send_response(407)
            self.send_header('Proxy-Authenticate', 'Basic realm="test"')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        r = pick(path)
        if r is None:
            self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers(); return
        if r['stall'] > 0: time.sleep(r['stall'])
        try:
            self.send_response(r['status'])
            if r['contentType']: self.send_header(r['headerName'], r['contentType'])
            self.send_header('Content-Length', str(len(r['body'])))
            self.end_headers()
            if r['cutAfter'] >= 0:
                self.wfile.write(r['body'][:r['cutAfter']]); self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            elif r['byteDelay'] > 0:
                for i in range(len(r['body'])):
                    self.wfile.write(r['body'][i:i+1]); self.wfile.flush()
                    time.sleep(r['byteDelay'])
            else:
                self.wfile.write(r['body'])
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

class S(ThreadingHTTPServer):
    daemon_threads = True
    def handle_error(self, request, client_address): pass

# Ends with the test that started it, also when the test dies.
parent = os.getppid()
def watch():
    while os.getppid() == parent: time.sleep(0.2)
    os._exit(0)
threading.Thread(target=watch, daemon=True).start()

srv = S(('127.0.0.1', 0), H)
if cfg.get('certFile'):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cfg['certFile'], cfg['keyFile'])
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(srv.server_address[1], flush=True)
srv.serve_forever()
)PY";

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

}  // namespace

PythonHttpServer::PythonHttpServer(const std::vector<HttpRoute>& routes, const HttpServerOptions& options) {
  // mkdtemp replaces the six X in place, so it needs a writable buffer, and tmpl holds the real
  // folder name afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvohttp-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  dir_ = tmpl + "/";
  // Only selects the scheme in Url. The script turns TLS on by the same certFile value, so the two
  // agree.
  tls_ = !options.certFile.empty();
  std::ostringstream cfg;
  cfg << "{\"proxyLogin\": " << JsonString(options.proxyLogin) << ", \"certFile\": " << JsonString(options.certFile)
      << ", \"keyFile\": " << JsonString(options.keyFile) << ", \"routes\": [";
  for (size_t i = 0; i < routes.size(); ++i) {
    const HttpRoute& r = routes[i];
    // Bodies travel as files, so they may hold any bytes without JSON escapes. The index keeps the
    // names apart when several routes share a path.
    std::string bodyFile = "body" + std::to_string(i) + ".bin";
    WriteWholeFile(dir_ + bodyFile, r.body);
    cfg << (i ? ", " : "") << "{\"path\": " << JsonString(r.path) << ", \"status\": " << r.status
        << ", \"headerName\": " << JsonString(r.headerName) << ", \"contentType\": " << JsonString(r.contentType)
        << ", \"bodyFile\": " << JsonString(bodyFile) << ", \"stall\": " << r.stallSeconds
        << ", \"byteDelay\": " << r.byteDelay << ", \"repeat\": " << r.repeat
        << ", \"cutAfter\": " << r.cutAfter << "}";
  }
  cfg << "]}";
  WriteWholeFile(dir_ + "config.json", cfg.str());
  WriteWholeFile(dir_ + "server.py", kServer);
  WriteWholeFile(dir_ + "requests.log", "");
  WriteWholeFile(dir_ + "headers.log", "");

  // Its own error log: the server never holds the test's output open.
  server_ = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{PythonExecutable(), dir_ + "server.py", dir_}, dir_ + "stderr.log");
  // atoi gives 0 for an empty or non-numeric line, so a script that failed before printing its
  // port ends in the exception below.
  port_ = std::atoi(server_->firstLine().c_str());
  if (port_ <= 0) throw std::runtime_error("the test HTTP server did not start");
}

// The process must be gone before the folder, or it could still be writing there. The error_code
// form keeps a failed removal from throwing out of the destructor.
PythonHttpServer::~PythonHttpServer() {
  server_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// The path is appended as it is, so it must begin with a slash.
std::string PythonHttpServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// The script flushes the log line before it answers, so a request whose answer the test has
// received is already listed here.
std::vector<std::string> PythonHttpServer::Requests() const {
  std::vector<std::string> out;
  std::istringstream in(ReadWholeFile(dir_ + "requests.log"));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

std::string PythonHttpServer::RawHeaders() const { return ReadWholeFile(dir_ + "headers.log"); }

// Binding to port 0 lets the system choose a free port, and getsockname tells which one it was.
// The number comes in network byte order, hence the conversion on return.
int UnusedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// The three openssl runs build on each other: a self-signed authority, then the server's key and
// signing request, then the request signed with the authority's key. The first failure skips the
// rest and gives false.
bool MakeTestCertificates(const std::string& folder) {
  auto run = [](const std::vector<std::string>& argv) {
    std::string out;
    return RunProcess(argv, &out) == 0;
  };
  std::string f = folder;
  // An empty folder stays empty, so the files then go to the current directory.
  if (!f.empty() && f.back() != '/') f += '/';
  // The signing run adds this address to the certificate. Clients that check an IP address against
  // the alternative names would not accept it from the CN alone.
  WriteWholeFile(f + "san.cnf", "subjectAltName=IP:127.0.0.1\n");
  return run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
              "-keyout", f + "ca.key", "-out", f + "ca.pem"}) &&
         run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
              f + "server.key", "-out", f + "server.csr"}) &&
         run({"openssl", "x509", "-req", "-in", f + "server.csr", "-CA", f + "ca.pem", "-CAkey", f + "ca.key",
              "-CAcreateserial", "-days", "2", "-extfile", f + "san.cnf", "-out", f + "server.pem"});
}

}  // namespace qvo::testkit
