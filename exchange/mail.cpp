// Mail settings: the registry's two scopes and the secret store.
#include "exchange/mail.h"

#include <string.h>

#include <utility>
#include <vector>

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

// The values a user's key takes over from the machine's when it is made.
const char* const kPlainNames[] = {"MailClient", "MailFromName", "MailFromAddress", "MailHost", "MailUserId"};

// A password the machine's key holds in plain form, carried over when the
// user's key that hides it is made: into a lasting secret store, otherwise
// as it stands (it is in plain form already), so that it is not lost.
bool CarryMachinePassword(std::string& error) {
  std::string plain;
  if (!RegistryRead(RegistryRoot::LocalMachine, kMailRegistryKey, "MailUserPwd", plain) || plain.empty()) return true;
  const std::string key(kMailPasswordSecret);
  bool ok = true;
  if (!Secrets().Lookup(key)) {
    if (Secrets().Lasting() && Secrets().Store(key, plain))
      ok = true;
    else
      ok = RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, "MailUserPwd", plain, error);
  }
  explicit_bzero(plain.data(), plain.size());
  return ok;
}

// The machine's key first; where that cannot be written, the user's. While
// the user's key exists reads look only there, so the value goes there: under
// the machine's it would never be seen. A user's key made here starts with
// the machine's values, which it would otherwise hide.
bool WritePlain(std::string_view name, std::string_view value, std::string& error) {
  if (RegistryKeyExists(RegistryRoot::CurrentUser, kMailRegistryKey))
    return RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, name, value, error);
  if (RegistryWrite(RegistryRoot::LocalMachine, kMailRegistryKey, name, value, error)) return true;
  // Everything the user's key is to take is checked before it is made: a key
  // made with only some of the machine's values would hide the rest.
  auto tooLong = [&](std::string_view n, std::string_view v) {
    if (v.size() <= kMaxShortString) return false;
    error = Cz("hodnota ") + std::string(n) + Cz(" je delší než 255 znaků");
    return true;
  };
  if (tooLong(name, value)) return false;
  std::vector<std::pair<const char*, std::string>> carried;
  for (const char* n : kPlainNames) {
    std::string kept;
    if (Cp1250SameText(n, name) || !RegistryRead(RegistryRoot::LocalMachine, kMailRegistryKey, n, kept)) continue;
    if (tooLong(n, kept)) return false;
    carried.emplace_back(n, std::move(kept));
  }
  if (!Secrets().Lasting()) {
    std::string plain;
    const bool refused = RegistryRead(RegistryRoot::LocalMachine, kMailRegistryKey, "MailUserPwd", plain) &&
                         tooLong("MailUserPwd", plain);
    explicit_bzero(plain.data(), plain.size());
    if (refused) return false;
  }
  for (const auto& [n, kept] : carried) {
    error.clear();
    if (!RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, n, kept, error)) return false;
  }
  error.clear();
  if (!CarryMachinePassword(error)) return false;
  error.clear();
  return RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, name, value, error);
}

}  // namespace

std::string GetMailSetting(std::string_view name) {
  if (!IsPasswordName(name)) return ReadPlain(name);
  std::string key(kMailPasswordSecret);
  if (auto kept = Secrets().Lookup(key)) return *kept;
  // A password stored in plain form by an older version is read as it
  // stands; it moves to the secret store only when the settings are
  // confirmed (ProtectMailPassword), never behind the user's back.
  return ReadPlain(name);
}

bool ProtectMailPassword() {
  const std::string key(kMailPasswordSecret);
  std::string plain;
  if (ReadRoot() != RegistryRoot::CurrentUser ||
      !RegistryRead(RegistryRoot::CurrentUser, kMailRegistryKey, "MailUserPwd", plain) || plain.empty())
    return true;
  // Only a store that outlives the program may take it: otherwise the plain
  // value stays, rather than being lost at the end of the run.
  bool moved = false;
  if (Secrets().Lasting()) {
    auto kept = Secrets().Lookup(key);
    moved = (kept && *kept == plain) || Secrets().Store(key, plain);
    if (kept) explicit_bzero(kept->data(), kept->size());
  }
  explicit_bzero(plain.data(), plain.size());
  if (!moved) return false;
  std::string error;
  if (RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, "MailUserPwd", "", error)) return true;
  ShowErrorBox(Cz("Chyba zápisu do registru : ") + error);
  return true;
}

bool WriteMailSetting(std::string_view name, std::string_view value) {
  std::string error;
  if (IsPasswordName(name)) {
    std::string key(kMailPasswordSecret);
    if (!value.empty() && !Secrets().Store(key, std::string(value))) error = Cz("úložiště hesel odmítlo heslo");
    // An old plain value must not outlive the new one.
    std::string plain;
    if (error.empty() && RegistryRead(RegistryRoot::CurrentUser, kMailRegistryKey, name, plain) && !plain.empty())
      RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, name, "", error);
    explicit_bzero(plain.data(), plain.size());
    // An emptied password stays empty: a plain one where reads look (the
    // machine's key) is emptied too, and the store is emptied last, since a
    // user's key made on the way carries the machine's password into it.
    if (value.empty()) {
      plain = ReadPlain(name);
      if (error.empty() && !plain.empty()) WritePlain(name, "", error);
      explicit_bzero(plain.data(), plain.size());
      Secrets().Forget(key);
    }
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
