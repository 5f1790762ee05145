// What the print range window does with its controls, without the window:
// the range choice, the two page fields with their spinners kept in order,
// and the answer it gives.
#pragma once
#include <algorithm>

#include "platform/uiport.h"

namespace qvo::qt {

class TPrintRangeRules {
 public:
  enum Choice { All, Current, FromTo };

  explicit TPrintRangeRules(const ui::PrintRangeRequest& r)
      : total_(std::max(1, r.pageTotal)), current_(std::clamp(r.currentPage, 1, total_)), to_(total_) {}

  Choice choice() const { return choice_; }
  int from() const { return from_; }
  int to() const { return to_; }
  bool numberPages() const { return number_; }

  void ChooseAll() { choice_ = All; }
  // Both fields show the page on screen.
  void ChooseCurrent() {
    choice_ = Current;
    from_ = to_ = current_;
  }
  void ChooseFromTo() { choice_ = FromTo; }
  // A typed value is kept as typed; the answer brings it into the pages.
  void TypeFrom(int v) {
    from_ = v;
    choice_ = FromTo;
  }
  void TypeTo(int v) {
    to_ = v;
    choice_ = FromTo;
  }
  // Spinners step within 1..PageTotal and keep From <= To by moving the other.
  void SpinFrom(int step) {
    if (step > 0 && from_ < total_) ++from_;
    if (step < 0 && from_ > 1) --from_;
    to_ = std::max(to_, from_);
    choice_ = FromTo;
  }
  void SpinTo(int step) {
    if (step > 0 && to_ < total_) ++to_;
    if (step < 0 && to_ > 1) --to_;
    from_ = std::min(from_, to_);
    choice_ = FromTo;
  }
  void SetNumberPages(bool on) { number_ = on; }

  // Typed pages outside the statement are brought to its first or last
  // page; From above To stays so (nothing is printed then).
  ui::PrintRangeChoice Answer() const {
    ui::PrintRangeChoice a;
    a.numberPages = number_;
    switch (choice_) {
      case All: a.fromPage = 1, a.toPage = total_; break;
      case Current: a.fromPage = a.toPage = current_; break;
      case FromTo:
        a.fromPage = std::clamp(from_, 1, total_);
        a.toPage = std::clamp(to_, 1, total_);
        break;
    }
    return a;
  }

 private:
  int total_, current_;
  Choice choice_ = All;
  int from_ = 1, to_;
  bool number_ = false;
};

}  // namespace qvo::qt
