// What one read of a form (the statement with every section, free section
// and sheet it places, and the files, objects, fields, grids and lists they
// hold) may take, counted against one bound: a few bytes of a count may ask
// for megabytes, and a statement may place one file many times.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/stepbudget.h"

namespace qvo::formlib {

// Work, beside room: every loop whose number of trips a file gives (a dash
// of a dashed line, a separator of a cell, a point of a line, a character
// drawn, a legend row a mutation entry is matched against) charges its trips to the read or the
// drawn page under way, so that a product of counts is bounded however the
// counts are nested. The count is the platform's step budget
// (platform/stepbudget.h), shared with the work of the program that calls
// the library; this scope names what a form's refusal tells.
class StepBudgetScope {
 public:
  // The fullest page of the test kit takes under 600 steps besides the
  // characters it draws, its largest read under 100, and the forms of the
  // benchmarks fewer; two million stop a page of dashes within a second and
  // a half, and a page of characters sooner.
  static constexpr int64_t kSteps = platform::StepBudgetScope::kSteps;

  // What is named when the bound is passed: a drawn page's file and number;
  // a read names its file through its reader.
  explicit StepBudgetScope(std::string file = {}, int32_t page = 0, int64_t steps = kSteps);
  StepBudgetScope(const StepBudgetScope&) = delete;
  StepBudgetScope& operator=(const StepBudgetScope&) = delete;
  // Whether the scope's bound was passed (the reason is in LibError then).
  bool Refused() const;

 private:
  platform::StepBudgetScope work_;
};

// What one line a file's count draws (a dash, a separator of a cell, a
// point of a line) is charged: it costs several times a trip of a reading
// loop. Lines each object draws once (its frame) are bounded with the
// objects and not charged.
constexpr int64_t kDrawnLineSteps = 4;
// What one point of a line is charged where it is read: the line it draws
// and the two numbers it is read from, which cost as much again (a page of
// points drawn into a PDF takes longer than one of dashes).
constexpr int64_t kLinePointSteps = 2 * kDrawnLineSteps;
// What one character a page draws is charged: texts within what a read may
// hold can still put millions of characters on one page, each a glyph of
// the device's (a PDF's page keeps them all in memory).
constexpr int64_t kDrawnCharSteps = 1;

// False, with the Czech reason in LibError, when Count steps more pass the
// bound of the work under way (and for every charge after that); true when
// no work is counted.
bool TakeSteps(int64_t count);

// The steps charged so far by the work under way (0 when none is counted).
int64_t StepsTaken();

// Tells one piece of counted work (a read, or a drawn page with whatever it
// reads) from the next: a number of the outermost step scope alive on this
// thread, 0 when none is. What the work may look up once and keep (the
// shared style file) is kept under this number only.
uint64_t CurrentWorkNumber();

// Counts from the outermost scope alive on this thread; inner scopes (a
// section file read for a statement) share its count and its bound.
class ReadBudgetScope {
 public:
  // Sixteen million grid cells of four bytes, or some 235,000 field slots,
  // or 62,500 objects, or 64 MB of files, or a mix of them.
  static constexpr int64_t kBytes = 64000000;
  // Bytes charged for each object read, besides its file's bytes: about
  // what a small object with its lists holds in memory.
  static constexpr int64_t kObjectBytes = 1024;

  explicit ReadBudgetScope(int64_t bytes = kBytes);
  ~ReadBudgetScope();
  ReadBudgetScope(const ReadBudgetScope&) = delete;
  ReadBudgetScope& operator=(const ReadBudgetScope&) = delete;

 private:
  StepBudgetScope steps_;
};

// False, with the Czech reason in LibError, when Count entries of Size bytes
// more would pass the bound of the read under way; true when no read is
// under way.
bool TakeReadBudget(int64_t count, int64_t size);

// The bytes charged so far by the read under way (0 when none is).
int64_t ReadBudgetTaken();

// Every container a reader grows from a count, a length or a repetition in a
// file takes its room through these, so that the room is charged to the read
// under way where it is taken: a new list cannot forget the bound. Each is
// false, with the Czech reason in LibError and the container unchanged, when
// the room would pass the bound.

// Count entries of the container's kind.
template <class C>
bool ChargeEntries(const C&, int64_t count) {
  return TakeReadBudget(count, int64_t(sizeof(typename C::value_type)));
}

// Count default entries replace what the container held.
template <class C>
bool AssignCharged(C& c, int64_t count) {
  if (count < 0 || !ChargeEntries(c, count)) return false;
  c.assign(size_t(count), typename C::value_type());
  return true;
}

// The container grows (never shrinks) to Count entries.
template <class C>
bool GrowCharged(C& c, int64_t count) {
  if (count <= int64_t(c.size())) return true;
  if (!ChargeEntries(c, count - int64_t(c.size()))) return false;
  c.resize(size_t(count));
  return true;
}

// One more entry at the end.
template <class C, class V>
bool AppendCharged(C& c, V&& value) {
  if (!ChargeEntries(c, 1)) return false;
  c.push_back(std::forward<V>(value));
  return true;
}

// Counts one more file read inside another's contents during the read under
// way and gives the count so far (0 when no read is under way).
int32_t CountNestedFile();

// Tells one read of a form from the next: a number of the read under way on
// this thread, 0 when none is. What a read shares between its parts (a file
// placed many times) is shared under this number only.
uint64_t CurrentReadNumber();

}  // namespace qvo::formlib
