#pragma once
// A secret store that outlives the program (the desktop's; in the tests a map
// that the test keeps across "restarts").
#include <map>
#include <optional>
#include <string>

#include "shell/secretstore.h"

namespace qvo::testkit {

class LastingStore : public qvo::SecretStore {
 public:
  explicit LastingStore(std::map<std::string, std::string>& kept) : kept_(kept) {}
  bool Store(const std::string& key, const std::string& secret) override {
    kept_[key] = secret;
    return true;
  }
  std::optional<std::string> Lookup(const std::string& key) override {
    auto it = kept_.find(key);
    if (it == kept_.end()) return std::nullopt;
    return it->second;
  }
  void Forget(const std::string& key) override { kept_.erase(key); }
  bool Lasting() override { return true; }

 private:
  std::map<std::string, std::string>& kept_;
};

}  // namespace qvo::testkit
