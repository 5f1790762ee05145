// Where passwords live between runs: the desktop's secret store (libsecret
// over the session bus) when one answers, otherwise memory for this run only.
// Passwords never go to a file or a log.
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace qvo {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Key names the secret ("proxy <server> <user>"); texts are code page 1250.
  virtual bool Store(const std::string& key, const std::string& secret) = 0;
  virtual std::optional<std::string> Lookup(const std::string& key) = 0;
  virtual void Forget(const std::string& key) = 0;
  // Whether the secrets outlive this run of the program.
  virtual bool Lasting() { return false; }
  // The user has been told that a password is kept for this run only.
  bool toldKeptForRun = false;
  // The user has been told that a password stored in plain form stays so.
  bool toldPlainKept = false;
};

// The store in use: the one installed, else the desktop's when a session bus
// is there and its secret service answers, else one in memory.
SecretStore& Secrets();
// Installs a store (tests); null goes back to the default choice.
void SetSecretStore(std::unique_ptr<SecretStore> store);

// A store that keeps its secrets in memory.
std::unique_ptr<SecretStore> MakeMemorySecretStore();

}  // namespace qvo
