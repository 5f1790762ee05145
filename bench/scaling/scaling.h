// The scaling benchmark's cases: each builds its work at a size N (untimed)
// and gives what is timed. A case registers itself from its own file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvo {
struct TDataComplex;
}

namespace qvo::scaling {

// The work of one size: Reset (untimed) brings the state before a run, Run is
// timed. Reset may be empty.
struct Work {
  std::function<void()> reset;
  std::function<void()> run;
};

struct Case {
  std::string name;
  int64_t start = 1;  // the first size tried while N is sought
  std::function<Work(int64_t n)> make;
  int64_t limit = 0;  // the largest size the case can build (16N stays within it); 0: none
};

std::vector<Case>& Cases();

struct Register {
  Register(std::string name, int64_t start, std::function<Work(int64_t n)> make, int64_t limit = 0) {
    Cases().push_back({std::move(name), start, std::move(make), limit});
  }
};

// A folder of its own for a case's files, emptied at each call, ending in '/'.
std::string Folder(const std::string& caseName);

// The IČO of the benchmarks' I-th respondent (eight digits).
std::string Ico(int64_t i);
// The statement task the data cases share ("bench"), activated afresh in the
// case's folder (the one before it deactivated), and its complex.
TDataComplex* FreshTask(const std::string& caseName);
// N statements of N / 4 respondents over four periods, stored in an order
// unlike the key's, and committed.
void AddStatements(const std::string& caseName, TDataComplex* c, int64_t n);
TDataComplex* TaskWith(const std::string& caseName, int64_t n);

// One Qt application for the run (offscreen unless the environment names a
// platform), for the cases that draw, print or build widgets.
void EnsureApplication();

// Clears the error texts a run left (not the folders, as the tests' reset does).
void ClearErrors();

// A case that failed: its name and what it met (UTF-8).
struct CaseFailed {
  std::string caseName;
  std::string text;
};

// Ends the case (throws CaseFailed) when its setup or its work fails or is
// refused: What (code page 1250) with the error texts left.
[[noreturn]] void Fail(const std::string& caseName, const std::string& what);

}  // namespace qvo::scaling
