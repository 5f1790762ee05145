#include "shell/secretstore.h"

#include <cstdlib>
#include <map>

#include "platform/cp1250.h"

#ifdef QVO_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace qvo {
namespace {

class MemorySecretStore : public SecretStore {
 public:
  bool Store(const std::string& key, const std::string& secret) override {
    secrets_[key] = secret;
    return true;
  }
  std::optional<std::string> Lookup(const std::string& key) override {
    auto it = secrets_.find(key);
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
  }
  void Forget(const std::string& key) override { secrets_.erase(key); }

 private:
  std::map<std::string, std::string> secrets_;
};

#ifdef QVO_HAVE_LIBSECRET
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "cz.qvorix.Password", SECRET_SCHEMA_NONE, {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The desktop's store; whatever it cannot do falls back to memory, so a
// password typed in this run is never lost to a store that stopped answering.
class DesktopSecretStore : public SecretStore {
 public:
  bool Store(const std::string& key, const std::string& secret) override {
    memory_.Store(key, secret);
    GError* error = nullptr;
    std::string k = Cp1250ToUtf8(key), s = Cp1250ToUtf8(secret);
    gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Qvorix", s.c_str(), nullptr,
                                             &error, "key", k.c_str(), nullptr);
    if (error) g_error_free(error);
    return ok;
  }
  std::optional<std::string> Lookup(const std::string& key) override {
    if (auto known = memory_.Lookup(key)) return known;
    GError* error = nullptr;
    std::string k = Cp1250ToUtf8(key);
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!found) return std::nullopt;
    std::string result = Utf8ToCp1250(found);
    secret_password_free(found);
    memory_.Store(key, result);
    return result;
  }
  void Forget(const std::string& key) override {
    memory_.Forget(key);
    GError* error = nullptr;
    std::string k = Cp1250ToUtf8(key);
    secret_password_clear_sync(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
    if (error) g_error_free(error);
  }

 private:
  MemorySecretStore memory_;
};
#endif

std::unique_ptr<SecretStore>& Installed() {
  static std::unique_ptr<SecretStore> store;
  return store;
}

std::unique_ptr<SecretStore> MakeDefaultStore() {
#ifdef QVO_HAVE_LIBSECRET
  // Without a session bus libsecret would try to start one; memory is the
  // stand-in the team agreed on for that case.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus && *bus && !std::getenv("QVO_NO_SECRET_STORE")) return std::make_unique<DesktopSecretStore>();
#endif
  return std::make_unique<MemorySecretStore>();
}

}  // namespace

std::unique_ptr<SecretStore> MakeMemorySecretStore() { return std::make_unique<MemorySecretStore>(); }

SecretStore& Secrets() {
  auto& store = Installed();
  if (!store) store = MakeDefaultStore();
  return *store;
}

void SetSecretStore(std::unique_ptr<SecretStore> store) { Installed() = std::move(store); }

}  // namespace qvo
