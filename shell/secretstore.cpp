/*
 * Keeps secrets by key, in process memory and, where libsecret can be used, in the desktop's store
 * as well. Callers go through Secrets(), which picks a store at its first call and returns that
 * one until SetSecretStore replaces it. The desktop store wraps a memory store: writes go to both,
 * and reads try memory first. Keys and secrets are code page 1250 on the outside and UTF-8 towards
 * libsecret.
 */
#include "shell/secretstore.h"

#include <cstdlib>
#include <map>

#include "platform/cp1250.h"

#ifdef QVO_HAVE_LIBSECRET
#include <dlfcn.h>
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
// The schema name and the "key" attribute together find an entry again, so changing either leaves
// passwords already stored unreachable. The null name ends the attribute list.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "cz.qvorix.Password", SECRET_SCHEMA_NONE, {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The library is loaded when a password is first needed, not at start-up:
// it brings the whole GLib stack with it.
struct SecretLibrary {
  using StoreFn = gboolean (*)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*,
                               GError**, ...);
  using LookupFn = gchar* (*)(const SecretSchema*, GCancellable*, GError**, ...);
  using ClearFn = gboolean (*)(const SecretSchema*, GCancellable*, GError**, ...);
  using FreeFn = void (*)(gchar*);
  using ErrorFreeFn = void (*)(GError*);
  StoreFn store = nullptr;
  LookupFn lookup = nullptr;
  ClearFn clear = nullptr;
  FreeFn free = nullptr;
  ErrorFreeFn errorFree = nullptr;
  bool ok = false;

  static SecretLibrary& Get() {
    // Runs once per process, so a failed load is not tried again in this run. The handle is never
    // closed, which keeps the function pointers valid.
    static SecretLibrary lib = [] {
      SecretLibrary l;
      void* h = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
      if (!h) return l;
      l.store = reinterpret_cast<StoreFn>(::dlsym(h, "secret_password_store_sync"));
      l.lookup = reinterpret_cast<LookupFn>(::dlsym(h, "secret_password_lookup_sync"));
      l.clear = reinterpret_cast<ClearFn>(::dlsym(h, "secret_password_clear_sync"));
      l.free = reinterpret_cast<FreeFn>(::dlsym(h, "secret_password_free"));
      l.errorFree = reinterpret_cast<ErrorFreeFn>(::dlsym(h, "g_error_free"));
      // All five or nothing: callers test only ok before using any pointer.
      l.ok = l.store && l.lookup && l.clear && l.free && l.errorFree;
      return l;
    }();
    return lib;
  }
  void Done(GError* error) const {
    if (error) errorFree(error);
  }
};

// The desktop's store; whatever it cannot do falls back to memory, so a
// password typed in this run is never lost to a store that stopped answering.
class DesktopSecretStore : public SecretStore {
 public:
  bool Store(const std::string& key, const std::string& secret) override {
    // Memory first, so the secret can be looked up in this run even when the desktop refuses it
    // and false is returned.
    memory_.Store(key, secret);
    const auto& lib = SecretLibrary::Get();
    if (!lib.ok) return true;
    GError* error = nullptr;
    std::string k = Cp1250ToUtf8(key), s = Cp1250ToUtf8(secret);
    // The attributes are variadic name and value pairs; the closing nullptr ends them and must
    // stay.
    gboolean ok = lib.store(Schema(), SECRET_COLLECTION_DEFAULT, "Qvorix", s.c_str(), nullptr, &error, "key",
                            k.c_str(), nullptr);
    lib.Done(error);
    return ok;
  }
  std::optional<std::string> Lookup(const std::string& key) override {
    // Tests presence, not content: an empty secret held in memory counts as found and the desktop
    // is not asked.
    if (auto known = memory_.Lookup(key)) return known;
    const auto& lib = SecretLibrary::Get();
    if (!lib.ok) return std::nullopt;
    GError* error = nullptr;
    std::string k = Cp1250ToUtf8(key);
    gchar* found = lib.lookup(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
    lib.Done(error);
    if (!found) return std::nullopt;
    std::string result = Utf8ToCp1250(found);
    // The text belongs to libsecret and is released with its own function, after the copy above.
    lib.free(found);
    memory_.Store(key, result);
    return result;
  }
  void Forget(const std::string& key) override {
    memory_.Forget(key);
    const auto& lib = SecretLibrary::Get();
    if (!lib.ok) return;
    GError* error = nullptr;
    std::string k = Cp1250ToUtf8(key);
    lib.clear(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
    lib.Done(error);
  }
  bool Lasting() override { return SecretLibrary::Get().ok; }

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
  // An empty bus address counts as none. QVO_NO_SECRET_STORE works by being set at all, so even
  // "0" selects memory.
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

// Destroys the previous store with its in-memory secrets, so references obtained earlier from
// Secrets() must not be used afterwards.
void SetSecretStore(std::unique_ptr<SecretStore> store) { Installed() = std::move(store); }

}  // namespace qvo
