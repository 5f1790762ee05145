/*
 * Turns a SmtpMessage into MIME text and hands it to libcurl, which pulls it piece by piece
 * through ReadBody. SmtpSend checks host and recipients before it starts libcurl, then builds the
 * text, the envelope addresses and the options, and runs one blocking transfer. Header values pass
 * through HeaderSafe before they are quoted or encoded, and both MIME parts go through Base64. The
 * strings and the Upload that the options point at are locals of SmtpSend, so they must live until
 * the handle is cleaned up.
 */
#include "platform/smtp.h"

// Must stand before curl.h, which reads it to leave out its compile-time checks of
// curl_easy_setopt arguments.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/http.h"

namespace qvo::platform {

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each three bytes give four characters; missing bytes count as zero bits and show as '='. "Ma" is
// 0x4D6100 and gives "TWE=". With a lineLength of 0 the result is one unbroken line; otherwise
// every line, the last included, ends in CRLF. The length is tested after whole groups, so 76
// holds 57 input bytes.
std::string Base64(std::string_view data, size_t lineLength) {
  std::string out;
  out.reserve(data.size() / 3 * 4 + data.size() / 57 * 2 + 8);
  size_t col = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) n |= static_cast<unsigned char>(data[i + 2]);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < data.size() ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kBase64[n & 63] : '=';
    col += 4;
    if (lineLength && col >= lineLength) {
      out += "\r\n";
      col = 0;
    }
  }
  if (lineLength && col) out += "\r\n";
  return out;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A header text: ASCII as it is, anything else as one UTF-8 encoded word.
std::string Encoded(std::string_view cp1250) {
  std::string safe = HeaderSafe(cp1250);
  if (IsAscii(safe)) return safe;
  // The word must not be broken, since a bare CRLF here would end the header: hence length 0.
  return "=?UTF-8?B?" + Base64(Cp1250ToUtf8(safe), 0) + "?=";
}

// A display name: quoted (or encoded) so that it cannot add addresses.
std::string DisplayName(std::string_view cp1250) {
  std::string safe = HeaderSafe(cp1250);
  if (!IsAscii(safe)) return Encoded(safe);
  std::string out = "\"";
  for (char c : safe) {
    // A quote or backslash in the name would otherwise end or alter the quoted string: a"b becomes
    // "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// An address goes between angle brackets: nothing that could end them.
std::string AddressSafe(std::string_view a) {
  std::string out;
  for (char c : HeaderSafe(a))
    if (c != '<' && c != '>' && c != ' ' && c != ',' && c != '"') out += c;
  return out;
}

// Uses its own English names, as strftime would follow the locale, and UTC to match the fixed
// +0000. Time 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string RfcDate(std::time_t when) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm t;
  gmtime_r(&when, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[t.tm_wday], t.tm_mday,
                months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

struct Upload {
  const std::string* text;
  size_t at = 0;
};

// libcurl calls this until it returns 0, which ends the mail. With a 16384 byte buffer a text of
// 20000 bytes goes out as 16384, 3616 and 0.
size_t ReadBody(char* out, size_t size, size_t count, void* user) {
  auto* u = static_cast<Upload*>(user);
  size_t n = std::min(size * count, u->text->size() - u->at);
  std::memcpy(out, u->text->data() + u->at, n);
  u->at += n;
  return n;
}

// Host names and ports only: a value that could change what the URL says is refused.
bool IsPlainHost(std::string_view host) {
  // Colon and brackets pass for ports and IPv6 literals; '/', '@', '?', '#', '%' and blanks do
  // not.
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']' || c == '_';
  });
}

}  // namespace

std::string HeaderSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return out;
}

std::string BuildMailText(const SmtpMessage& m, std::time_t when, std::string_view boundary) {
  std::string b(boundary);
  std::string t;
  t += "Date: " + RfcDate(when) + "\r\n";
  t += "From: " + DisplayName(m.fromName) + " <" + AddressSafe(m.fromAddress) + ">\r\n";
  if (!m.senderName.empty())
    t += "Sender: " + DisplayName(m.senderName) + " <" + AddressSafe(m.fromAddress) + ">\r\n";
  t += "To: ";
  // Further recipients go on folded lines: the blank after CRLF marks a continuation of the To
  // header.
  for (size_t i = 0; i < m.to.size(); ++i) t += (i ? ",\r\n " : "") + AddressSafe(m.to[i]);
  t += "\r\n";
  t += "Subject: " + Encoded(m.subject) + "\r\n";
  t += "MIME-Version: 1.0\r\n";
  t += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n";
  t += "--" + b + "\r\n";
  t += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  // Base64 ends its last line with CRLF, so the delimiter that follows starts a line, as MIME
  // demands.
  t += Base64(Cp1250ToUtf8(m.body), 76);
  t += "--" + b + "\r\n";
  std::string name = HeaderSafe(m.attachmentName);
  // A double quote would end the name and filename parameters early, so it becomes an apostrophe.
  std::replace(name.begin(), name.end(), '"', '\'');
  std::string quoted = IsAscii(name) ? name : Encoded(name);
  t += "Content-Type: application/octet-stream; name=\"" + quoted + "\"\r\n";
  t += "Content-Transfer-Encoding: base64\r\n";
  t += "Content-Disposition: attachment; filename=\"" + quoted + "\"\r\n\r\n";
  t += Base64(m.attachment, 76);
  t += "--" + b + "--\r\n";
  return t;
}

std::string MaskSecret(std::string text, std::string_view secret) {
  // An empty secret is found at every position, and each insertion lengthens the text, so the loop
  // would not end.
  if (secret.empty()) return text;
  // The search goes on past each mask: a password of asterisks would
  // otherwise be found again in the mask itself for ever.
  static constexpr std::string_view kMask = "***";
  // With the secret "ab", "xabab" becomes "x***ab", then the search resumes at 4 and gives
  // "x******".
  for (size_t at = 0; (at = text.find(secret, at)) != std::string::npos; at += kMask.size())
    text.replace(at, secret.size(), kMask);
  return text;
}

SmtpResult SmtpSend(const SmtpMessage& m) {
  SmtpResult res;
  // Line breaks and NUL become blanks here, which IsPlainHost then refuses.
  std::string host = HeaderSafe(m.host);
  if (!IsPlainHost(host)) {
    res.error = Cz("neplatné jméno serveru");
    return res;
  }
  if (m.to.empty()) {
    res.error = Cz("chybí adresát");
    return res;
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    res.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return res;
  }
  CURL* c = curl_easy_init();
  if (!c) {
    res.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return res;
  }
  char boundary[40];
  unsigned char rnd[12];
  // The boundary has to differ from the content, not be secret: its '_' is outside the base64
  // alphabet, so even the fixed bytes cannot collide with a part's body.
  if (::getentropy(rnd, sizeof rnd) != 0) std::memset(rnd, 0x5A, sizeof rnd);
  std::snprintf(boundary, sizeof boundary, "=_qvo_%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1],
                rnd[2], rnd[3], rnd[4], rnd[5], rnd[6], rnd[7], rnd[8], rnd[9], rnd[10], rnd[11]);
  std::string text = BuildMailText(m, std::time(nullptr), boundary);
  Upload up{&text};
  std::string url = "smtp://" + host + "/";
  std::string from = "<" + AddressSafe(m.fromAddress) + ">";
  curl_slist* rcpt = nullptr;
  // curl_slist_append copies the string, so the temporary may go at once.
  for (const std::string& a : m.to) rcpt = curl_slist_append(rcpt, ("<" + AddressSafe(a) + ">").c_str());
  // Starts empty so that the error path can tell whether libcurl wrote a detailed message.
  char errbuf[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
  // Keeps libcurl from using signals for time-outs, which would affect the whole process.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  // A login sends the password: only under TLS, never in the clear to a
  // server that offers no STARTTLS. Without one, TLS where it is offered.
  const bool login = !m.password.empty();
  curl_easy_setopt(c, CURLOPT_USE_SSL, long(login ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  std::string ca = PathToOs(m.caFile.empty() ? HttpCaFile() : m.caFile);
  // Without a path libcurl keeps its own default trust store.
  if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  // Only the login itself carries the password: never the URL or a text.
  std::string user = Cp1250ToUtf8(m.user), pass = Cp1250ToUtf8(m.password);
  if (login) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, pass.c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadBody);
  curl_easy_setopt(c, CURLOPT_READDATA, &up);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  CURLcode rc = curl_easy_perform(c);
  curl_easy_cleanup(c);
  curl_slist_free_all(rcpt);
  // A plain memset on a buffer about to die could be optimized away; explicit_bzero is not.
  explicit_bzero(pass.data(), pass.size());
  if (rc == CURLE_OK) {
    res.ok = true;
    return res;
  }
  if (rc == CURLE_USE_SSL_FAILED) {
    res.error = Cz("server nenabízí šifrované spojení (STARTTLS), heslo nelze poslat nešifrovaně");
    return res;
  }
  std::string why = *errbuf ? errbuf : curl_easy_strerror(rc);
  // A server may echo what it was sent; the password never leaves here.
  if (!m.password.empty()) {
    std::string secret = Cp1250ToUtf8(m.password);
    // Masked while still UTF-8, the form in which libcurl got the password; after the conversion a
    // password with accented letters would no longer match.
    why = MaskSecret(why, secret);
    explicit_bzero(secret.data(), secret.size());
  }
  res.error = Utf8ToCp1250(why);
  return res;
}

}  // namespace qvo::platform
