// Mail settings and sending of export files. The settings live in the
// registry key of the product (common/registry.h: two ini files); the
// password at the outgoing server lives in the secret store only. Mail
// leaves through the desktop's mail program ("MAPI": xdg-email opens a new
// message with the file attached) or by SMTP. Outlook automation does not
// exist here: a stored "Outlook" falls back to "MAPI", which is stored.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace qvo {

struct TMailSettings {
  bool UseMapi = false;
  bool UseOutlook = false;
  bool UseSmtp = false;
  std::string MailFromName, MailFromAddress, MailHost, MailUserId, MailUserPwd;  // 80 characters each
};

// The value under the user's key when that key exists, otherwise under the
// machine's; "" when missing or unreadable. MailUserPwd comes from the secret
// store, else the plain value an older version stored (left as it is).
std::string GetMailSetting(std::string_view name);

// At the settings' Ok: a plain MailUserPwd in the user's key moves into the
// secret store when that store outlives the program, and the plain value is
// blanked. False when it had to stay in plain form (no lasting store).
bool ProtectMailPassword();

// Writes the value under the machine's key, or under the user's where the
// machine's cannot be written; while a user's key exists, there (reads would
// not see the machine's). A user's key made by the fall-back starts with the
// machine's values, its password too (into a lasting secret store, else as
// the machine's key holds it). MailUserPwd goes to the secret store. A failure shows
// "Chyba zápisu do registru : " + reason and gives false.
bool WriteMailSetting(std::string_view name, std::string_view value);

// Reads the settings and decides the method (empty or "MAPI" MAPI; "Outlook"
// MAPI; "SMTP" with name, address, server and user SMTP, else MAPI; other
// texts none); a method that differs from the stored one is stored unless
// StoreMethod is false (the settings window, which writes on Ok only).
void FetchMailSettings(TMailSettings& settings, bool storeMethod = true);

// Mails File to the blank-separated Recipients with Subject (also the body):
// through the mail program for MAPI, by SMTP in every other case (also for
// a method text of another version). True when the mail was sent (SMTP) or
// the mail program opened it (MAPI).
// Failure texts are left in ErrorText, except the two boxes of the missing
// mail program and of a failed MAPI start.
bool MailExportFile(const std::string& file, const std::string& recipients, const std::string& subject);

// The export's delivery by mail: on failure the user learns that Count
// statements were exported to File all the same (through ShowInfo: three
// lines), and ErrorText is cleared.
using ExportInfoFn = std::function<void(const std::string&, const std::string&, const std::string&)>;
bool MailExportOrTell(const std::string& file, const std::string& recipients, const std::string& subject,
                      int count, const ExportInfoFn& showInfo);

// The key of the product in the registry.
inline constexpr std::string_view kMailRegistryKey = "SOFTWARE\\Valcor Software s.r.o.\\Qvo32";
// The secret store's key of the password at the outgoing server.
inline constexpr std::string_view kMailPasswordSecret = "mail MailUserPwd";

}  // namespace qvo
