/*
 * Runs one blocking HTTP GET through libcurl and gathers the answer's status, headers and body.
 * HttpGet sets up the handle and passes one Transfer to the callbacks, which fill the result,
 * report events to the caller's onStatus and let its onProgress stop the transfer. Redirects are
 * not followed. The CA file path is process-wide state, used by a request that names no CA file of
 * its own.
 */
#include "platform/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo::platform {
namespace {

std::string& CaFileSetting() {
  static std::string value;
  return value;
}

// curl_global_init must run before the first handle is made; call_once makes concurrent first
// requests wait for it.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Folds only a to z, so the result does not depend on the locale: "content-type" equals
// "Content-Type".
bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// Line ends are stripped only at the back; text of nothing but blanks gives "".
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// Borrows the request and result of the HttpGet call that owns it. It must outlive the handle's
// cleanup, since closing a kept connection still calls OnCloseSocket with it.
struct Transfer {
  const HttpGetRequest* req;
  HttpGetResult* res;
  CURL* handle;
  std::string address;  // of the socket being connected, for the log
  uint64_t received = 0;
  // Stays 0 while the server has given no length.
  uint64_t announced = 0;
  bool tooLarge = false;

  void Status(HttpEvent ev, const std::string& data) {
    if (req->onStatus) req->onStatus(ev, data);
  }
};

size_t OnBody(char* p, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  curl_off_t total = -1;
  if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK && total > 0)
    t->announced = uint64_t(total);
  // Checked before the append, so the body never grows past the limit: with a limit of 1000 and
  // 900 received, a chunk of 200 is refused whole, while one of 100 still fits. A too large
  // announced length ends the transfer at the first chunk.
  if (t->received + len > t->req->maxBodyBytes || t->announced > t->req->maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // the library ends the transfer with a write error
  }
  t->res->body.append(p, len);
  t->received += len;
  // Progress first, so that the read event sees the new count.
  if (t->req->onProgress && !t->req->onProgress(t->received, t->announced)) {
    t->res->aborted = true;
    return 0;  // the library ends the transfer with a write error
  }
  t->Status(HttpEvent::ReadCount, std::to_string(len));
  return len;
}

size_t OnHeader(char* p, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  std::string line(p, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A new status line starts the header of another answer (an interim
  // answer or the proxy's reply to a tunnel); only the last one counts.
  if (line.compare(0, 5, "HTTP/") == 0) t->res->headers.clear();
  if (!line.empty()) t->res->headers.push_back(line);
  // The count includes the line end stripped above; libcurl takes any other number as a failure.
  return len;
}

// libcurl also calls this while no data moves, so the caller can stop a request that is still
// connecting or stalled. A nonzero return ends the transfer.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (dltotal > 0) t->announced = uint64_t(dltotal);
  if (t->req->onProgress && !t->req->onProgress(uint64_t(dlnow), t->announced)) {
    t->res->aborted = true;
    return 1;
  }
  return 0;
}

// Only the sizes of what is sent reach the log: request headers may carry a
// proxy login.
int OnDebug(CURL*, curl_infotype type, char*, size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_OUT)
    t->Status(HttpEvent::WriteCount, std::to_string(size));
  return 0;
}

// Called for each address tried, so one request may report several addresses. With a proxy the
// address is the proxy's.
curl_socket_t OnOpenSocket(void* user, curlsocktype, struct curl_sockaddr* a) {
  auto* t = static_cast<Transfer*>(user);
  char text[INET6_ADDRSTRLEN] = "";
  if (a->family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a->addr)->sin_addr, text, sizeof text);
  else if (a->family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a->addr)->sin6_addr, text, sizeof text);
  t->address = text;
  t->Status(HttpEvent::ResolvingEnd, t->address);
  // SOCK_CLOEXEC keeps child programs from inheriting the connection.
  curl_socket_t s = ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
  if (s != CURL_SOCKET_BAD) t->Status(HttpEvent::SocketCreate, "");
  return s;
}

// Runs after OnOpenSocket and before the connect, so the stored address is the one about to be
// tried.
int OnSockOpt(void* user, curl_socket_t, curlsocktype) {
  auto* t = static_cast<Transfer*>(user);
  t->Status(HttpEvent::Connect, t->address);
  return CURL_SOCKOPT_OK;
}

// With this callback set libcurl no longer closes the socket itself, so it must be closed here.
int OnCloseSocket(void* user, curl_socket_t s) {
  auto* t = static_cast<Transfer*>(user);
  t->Status(HttpEvent::SocketClose, "");
  return ::close(s);
}

}  // namespace

// The event number is the index into the table, so the order of the names matters: 1 gives
// HR_ResolvingEnd, 13 HR_Error.
const char* HttpEventName(int event) {
  static const char* const names[] = {"HR_ResolvingBegin", "HR_ResolvingEnd", "HR_SocketCreate",
                                      "HR_SocketClose",    "HR_Bind",         "HR_Connect",
                                      "HR_CanRead",        "HR_CanWrite",     "HR_Listen",
                                      "HR_Accept",         "HR_ReadCount",    "HR_WriteCount",
                                      "HR_Wait",           "HR_Error"};
  if (event < 0 || event > 13) return "???????";
  return names[event];
}

// Gives the first match. Splitting at the first colon keeps later ones in the value, as in a
// Location with a URL; a header present but empty gives "", not nullopt.
std::optional<std::string> HttpGetResult::Header(std::string_view name) const {
  for (const std::string& line : headers) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (SameTextAscii(Trim(std::string_view(line).substr(0, colon)), name))
      return Trim(std::string_view(line).substr(colon + 1));
  }
  return std::nullopt;
}

const std::string& HttpCaFile() { return CaFileSetting(); }
void SetHttpCaFile(const std::string& path) { CaFileSetting() = path; }

// An unset or empty variable leaves the setting alone. The path is stored as internal text because
// HttpGet converts it back with PathToOs.
void LoadHttpSettingsFromEnvironment() {
  if (const char* v = std::getenv("QVO_CA_FILE"); v && *v) SetHttpCaFile(PathFromOs(v));
}

// completed means that an answer arrived, whatever its status: a 404 or a redirect also counts,
// and error is set only when the transfer itself failed.
HttpGetResult HttpGet(const HttpGetRequest& req) {
  GlobalInit();
  HttpGetResult res;
  CURL* c = curl_easy_init();
  Transfer t{&req, &res, c, {}, 0, 0};
  if (!c) {
    res.error = "HTTP client not available";
    t.Status(HttpEvent::Error, res.error);
    return res;
  }
  char errbuf[CURL_ERROR_SIZE] = "";
  std::string host;
  // Parsed only to name the host in the log; a URL that fails here leaves host empty and the
  // transfer still runs.
  if (CURLU* u = curl_url()) {
    char* h = nullptr;
    if (curl_url_set(u, CURLUPART_URL, req.url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
      host = h;
      curl_free(h);
    }
    curl_url_cleanup(u);
  }
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, req.connectTimeoutMs);
  // Rounded up to whole seconds: 1500 ms gives 2. A result of 0 is raised to 1 below, since 0
  // would switch the stall check off.
  long stallSeconds = (req.stallTimeoutMs + 999) / 1000;
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds < 1 ? 1L : stallSeconds);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string ca = req.caFile.empty() ? HttpCaFile() : req.caFile;
  std::string osCa = PathToOs(ca);
  if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, osCa.c_str());
  // No proxy from the environment either: the product settings decide.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  std::string proxyHost, proxyUser, proxyPass;
  if (req.proxy) {
    proxyHost = PathToOs(Trim(req.proxy->host));
    proxyUser = Trim(req.proxy->user);
    proxyPass = Trim(req.proxy->password);
    curl_easy_setopt(c, CURLOPT_PROXY, proxyHost.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPORT, long(req.proxy->port));
    curl_easy_setopt(c, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    if (!proxyUser.empty() || !proxyPass.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPass.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    }
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  // Without this libcurl never calls OnProgress.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t);
  // OnDebug is called only in verbose mode.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
  curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, OnSockOpt);
  curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &t);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &t);

  t.Status(HttpEvent::ResolvingBegin, host);
  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    res.completed = true;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &res.status);
  } else {
    // errbuf starts empty, so text in it is libcurl's own detail; otherwise the general text for
    // the code serves.
    res.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    // libcurl sees a stop by a callback as its own kind of error, so the flags supply the real
    // reason. An aborted transfer keeps the body received so far; a too large one drops it.
    if (res.aborted) res.error = "aborted";
    if (t.tooLarge) {
      res.body.clear();
      res.error = Cz("odpověď serveru je příliš rozsáhlá");
    }
    t.Status(HttpEvent::Error, res.error);
  }
  // May close the connection and so report SocketClose after the result is settled; t and req must
  // still be alive here.
  curl_easy_cleanup(c);
  return res;
}

}  // namespace qvo::platform
