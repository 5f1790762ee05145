// Root passes every permission check: for a scope the calling thread gives
// up the capabilities that let it, so that a file without read or write
// rights for it stays closed to it too, as it would to any other user.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qvo::testkit {

class WithoutRightsOverride {
 public:
  WithoutRightsOverride() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutRightsOverride() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutRightsOverride(const WithoutRightsOverride&) = delete;
  WithoutRightsOverride& operator=(const WithoutRightsOverride&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

}  // namespace qvo::testkit
