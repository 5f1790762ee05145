// Mail settings: the registry's two scopes and the secret store.
#include "exchange/mail.h"

#include "common/dialogs.h"
#include "common/failure.h"
#include "common/registry.h"
#include "common/strutil.h"
#include "platform/cp1250.h"
#include "shell/secretstore.h"

namespace qvo {

namespace {

constexpr size_t kMailValueLength = 80;

bool IsPasswordName(std::string_view name) { return Cp1250SameText(name, "MailUserPwd"); }

// The scope that reads look at: the user's key hides the machine's whole.
RegistryRoot ReadRoot() {
  return RegistryKeyExists(RegistryRoot::CurrentUser, kMailRegistryKey) ? RegistryRoot::CurrentUser
                                                                         : RegistryRoot::LocalMachine;
}

std::string ReadPlain(std::string_view name) {
  std::string value;
  if (!RegistryRead(ReadRoot(), kMailRegistryKey, name, value)) return "";
  return value;
}

// The values a user's key takes over from the machine's when it is made
// (the password lives in the secret store).
const char* const kPlainNames[] = {"MailClient", "MailFromName", "MailFromAddress", "MailHost", "MailUserId"};

// The machine's key first; where that cannot be written, the user's. While
// the user's key exists reads look only there, so the value goes there: under
// the machine's it would never be seen. A user's key made here starts with
// the machine's values, which it would otherwise hide.
bool WritePlain(std::string_view name, std::string_view value, std::string& error) {
  if (RegistryKeyExists(RegistryRoot::CurrentUser, kMailRegistryKey))
    return RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, name, value, error);
  if (RegistryWrite(RegistryRoot::LocalMachine, kMailRegistryKey, name, value, error)) return true;
  for (const char* n : kPlainNames) {
    std::string kept;
    if (Cp1250SameText(n, name) || !RegistryRead(RegistryRoot::LocalMachine, kMailRegistryKey, n, kept)) continue;
    error.clear();
    if (!RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, n, kept, error)) return false;
  }
  error.clear();
  return RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, name, value, error);
}

}  // namespace

std::string GetMailSetting(std::string_view name) {
  if (!IsPasswordName(name)) return ReadPlain(name);
  std::string key(kMailPasswordSecret);
  if (auto kept = Secrets().Lookup(key)) return *kept;
  // A password stored in the clear by an older version moves to the store;
  // the user's file keeps no trace of it.
  std::string plain = ReadPlain(name);
  if (!plain.empty() && Secrets().Store(key, plain) && ReadRoot() == RegistryRoot::CurrentUser) {
    std::string error;
    RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, name, "", error);
  }
  return plain;
}

bool WriteMailSetting(std::string_view name, std::string_view value) {
  std::string error;
  if (IsPasswordName(name)) {
    std::string key(kMailPasswordSecret);
    if (value.empty()) Secrets().Forget(key);
    else if (!Secrets().Store(key, std::string(value))) error = Cz("úložiště hesel odmítlo heslo");
    // An old plain value must not outlive the new one.
    std::string plain;
    if (error.empty() && RegistryRead(RegistryRoot::CurrentUser, kMailRegistryKey, name, plain) && !plain.empty())
      RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, name, "", error);
  } else {
    WritePlain(name, value, error);
  }
  if (error.empty()) return true;
  ShowErrorBox(Cz("Chyba zápisu do registru : ") + error);
  return false;
}

void FetchMailSettings(TMailSettings& s, bool storeMethod) {
  s = TMailSettings();
  auto read = [](std::string_view name) { return GetMailSetting(name).substr(0, kMailValueLength); };
  std::string client = read("MailClient");
  s.MailFromName = read("MailFromName");
  s.MailFromAddress = read("MailFromAddress");
  s.MailHost = read("MailHost");
  s.MailUserId = read("MailUserId");
  s.MailUserPwd = read("MailUserPwd");
  std::string effective = client;
  if (client.empty() || client == "MAPI" || client == "Outlook") {
    // Outlook cannot be driven here: its own fall-back, MAPI, is taken.
    s.UseMapi = true;
    effective = "MAPI";
  } else if (client == "SMTP") {
    if (!TrimCtl(s.MailFromName).empty() && !TrimCtl(s.MailFromAddress).empty() && !TrimCtl(s.MailHost).empty() &&
        !TrimCtl(s.MailUserId).empty()) {
      s.UseSmtp = true;
    } else {
      s.UseMapi = true;
      effective = "MAPI";
    }
  }
  if (storeMethod && effective != client) WriteMailSetting("MailClient", effective);
}

}  // namespace qvo
