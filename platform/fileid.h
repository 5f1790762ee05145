// Identities of files: two names of one file (another letter case, a link)
// give the same identity, so a file is recognised whatever it is called.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvo::platform {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of Path (internal text); false when it names no regular file.
bool IdentifyFile(const std::string& path, FileIdentity& id);
// The identities of the regular files this process holds open.
std::vector<FileIdentity> OpenFileIdentities();

}  // namespace qvo::platform
