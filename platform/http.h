// HTTP GET on libcurl: one request at a time on the calling thread, through
// an optional proxy with a login, with a connect limit and a stall limit,
// status events for a log and progress, and an abort from the progress
// callback. Certificates are always checked; a CA file of our own setting
// adds trust anchors for servers with a private certificate authority.
// Only http:// and https:// are fetched; redirects are not followed.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::platform {

// The events of the log, numbered as the download window's names expect
// ("HR_ResolvingBegin" is 0 … "HR_Error" is 13).
enum class HttpEvent : int {
  ResolvingBegin = 0,
  ResolvingEnd = 1,
  SocketCreate = 2,
  SocketClose = 3,
  Bind = 4,
  Connect = 5,
  CanRead = 6,
  CanWrite = 7,
  Listen = 8,
  Accept = 9,
  ReadCount = 10,
  WriteCount = 11,
  Wait = 12,
  Error = 13,
};

// The event's log name ("HR_Connect"), "???????" for numbers outside the list.
const char* HttpEventName(int event);

struct HttpProxy {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;  // never logged
};

struct HttpGetRequest {
  std::string url;
  std::optional<HttpProxy> proxy;
  long connectTimeoutMs = 4000;
  long stallTimeoutMs = 4000;  // no byte for this long ends the transfer
  // Extra trust anchors (PEM); empty means HttpCaFile().
  std::string caFile;
  // Called for each status event with its data (a host, an address, a byte
  // count, an error text). Request headers are never passed.
  std::function<void(HttpEvent, const std::string&)> onStatus;
  // Called while data arrive and while waiting; false aborts the request.
  // Announced is 0 while no size is known.
  std::function<bool(uint64_t received, uint64_t announced)> onProgress;
  // An answer whose body grows (or is announced) past this ends the request
  // as failed: the body is held in memory.
  uint64_t maxBodyBytes = uint64_t(512) << 20;
};

struct HttpGetResult {
  bool completed = false;  // an answer arrived whole (any status code)
  bool aborted = false;    // onProgress asked to stop
  long status = 0;         // the HTTP status code of the answer
  std::vector<std::string> headers;  // the answer's header lines, without CR LF
  std::string body;
  std::string error;       // why the request failed (no secrets in it)

  // Value (trimmed) of the first header line whose name equals Name with case
  // ignored; nullopt when there is none.
  std::optional<std::string> Header(std::string_view name) const;
};

HttpGetResult HttpGet(const HttpGetRequest& request);

// The process-wide CA file setting (PEM file of extra trust anchors; empty
// uses the system's store alone). LoadHttpSettingsFromEnvironment takes it
// from QVO_CA_FILE.
const std::string& HttpCaFile();
void SetHttpCaFile(const std::string& path);
void LoadHttpSettingsFromEnvironment();

}  // namespace qvo::platform
