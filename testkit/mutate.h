// Damaged copies of good inputs for tests of readers: byte flips, deletions,
// duplications, cuts and insertions of the formats' own marker characters.
#pragma once
#include <random>
#include <string>

namespace qvo::testkit {

inline std::string Mutate(std::string s, std::mt19937& rng) {
  static const std::string marks = std::string("@|^\r\n\x1a\"',;-{}*$%\\") + '\0';
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const size_t pos = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 5) {
      case 0:
        if (!s.empty()) s[pos] = char(rng());
        break;
      case 1:
        s.erase(pos, 1 + rng() % 40);
        break;
      case 2:
        s.insert(pos, s.substr(pos, 1 + rng() % 60));
        break;
      case 3:
        s.insert(pos, 1, marks[rng() % marks.size()]);
        break;
      default:
        s.resize(pos);
        break;
    }
  }
  return s;
}

}  // namespace qvo::testkit
