// Sending one mail with one attachment by SMTP, on libcurl (loaded when the
// first transfer needs it): STARTTLS whenever the server offers it, with the
// certificate checked; a login only when a password is given, and then only
// under STARTTLS (a server without it is refused, the password never sent in
// the clear); a 30 s connect time-out. The message is built here: a plain text body and the attachment
// in base64. Texts are internal (code page 1250); headers carry them as
// UTF-8 encoded words and never hold a line break of the caller's.
#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::platform {

struct SmtpMessage {
  std::string host;         // "server" or "server:port" (port 25 when none)
  std::string user, password;  // a login is made only when Password is not empty
  std::string fromName, fromAddress;
  std::string senderName;   // the Sender header's name (the From address)
  std::vector<std::string> to;
  std::string subject, body;
  std::string attachmentName;  // a base name
  std::string attachment;      // its bytes
  std::string caFile;          // extra trust anchors (PEM); empty: HttpCaFile()
};

struct SmtpResult {
  bool ok = false;
  std::string error;  // the failure (internal text); never holds the password
};

SmtpResult SmtpSend(const SmtpMessage& message);

// The whole message as it goes to the server, dated When (UTC).
std::string BuildMailText(const SmtpMessage& message, std::time_t when, std::string_view boundary);

// Text with every occurrence of Secret replaced by "***".
std::string MaskSecret(std::string text, std::string_view secret);

// A header value without line breaks (CR and LF become blanks).
std::string HeaderSafe(std::string_view text);

}  // namespace qvo::platform
