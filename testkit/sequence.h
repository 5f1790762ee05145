// What every random sequence test shares: how many sequences a run asks for,
// and the shrinking of a failing sequence to the shortest one that still
// fails, so that the failure is printed as a few steps a reader can follow.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qvo::testkit {

// QVO_SEQ_COUNT when set (at least 1), else the fixed number CI runs.
inline int SequenceCount(int ciCount) {
  if (const char* e = std::getenv("QVO_SEQ_COUNT")) return std::max(1, std::atoi(e));
  return ciCount;
}

// Drops steps one at a time, from the front, while StillFails(shorter) says
// the shorter sequence shows the same failure; the shortest found.
template <class Step, class StillFails>
std::vector<Step> ShrinkSequence(std::vector<Step> steps, StillFails stillFails) {
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (size_t i = 0; i < steps.size();) {
      std::vector<Step> shorter = steps;
      shorter.erase(shorter.begin() + long(i));
      if (stillFails(shorter)) {
        steps = std::move(shorter);
        smaller = true;
      } else {
        ++i;
      }
    }
  }
  return steps;
}

}  // namespace qvo::testkit
