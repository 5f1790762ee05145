// Whether this build runs under AddressSanitizer: a few walks whose inputs
// are laid out at tens of megabytes take too long there and say so.
#pragma once

namespace qvo::testkit {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

}  // namespace qvo::testkit
