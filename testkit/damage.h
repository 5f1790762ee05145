// Damaged copies of a stored file for the tests that read one back: cut
// short, its tail filled with zeros (what a crash can leave of a file whose
// length was written before its bytes), one zero byte in place of a byte.
#pragma once
#include <algorithm>
#include <string>

namespace qvo::testkit {

enum class Damage { Cut, ZeroTail, ZeroByte };
inline constexpr Damage kDamages[] = {Damage::Cut, Damage::ZeroTail, Damage::ZeroByte};

// Good damaged from byte At on.
inline std::string Damaged(const std::string& good, Damage kind, size_t at) {
  std::string out = good;
  if (kind == Damage::Cut) out.resize(std::min(at, out.size()));
  if (kind == Damage::ZeroTail) std::fill(out.begin() + long(std::min(at, out.size())), out.end(), '\0');
  if (kind == Damage::ZeroByte && at < out.size()) out[at] = '\0';
  return out;
}

inline std::string DamageName(Damage kind, size_t at) {
  const char* what = kind == Damage::Cut ? "cut at " : kind == Damage::ZeroTail ? "zeros from " : "a zero byte at ";
  return what + std::to_string(at);
}

}  // namespace qvo::testkit
