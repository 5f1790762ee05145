// What every random sequence test shares: how many sequences a run asks for,
// and the shrinking of a failing sequence to the shortest one that still
// fails, so that the failure is printed as a few steps a reader can follow.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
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

// What a test reports of the case of Seed: nothing when Run(case) finds no
// mismatch; else the mismatch, the case with its steps shrunk (Case has
// Steps and Text()) and the mismatch of the shrunk case.
template <class Case, class Run>
std::optional<std::string> ShrunkFailure(int seed, Case c, Run run) {
  const std::optional<std::string> failure = run(c);
  if (!failure) return std::nullopt;
  c.steps = ShrinkSequence(c.steps, [&](const decltype(c.steps)& shorter) {
    Case t = c;
    t.steps = shorter;
    return run(t).has_value();
  });
  return "seed " + std::to_string(seed) + ": " + *failure + "\nshortest sequence: " + c.Text() + run(c).value_or("");
}

}  // namespace qvo::testkit
