/*
 * Keeps the navigator's state and does its arithmetic, with no access to widgets. A drop sorts the
 * components by their left edges and saves the former order; the next answer either lets the new
 * order stand or brings the saved one back, and returns flags telling the window what to redo. The
 * free functions work on plain lists and sizes.
 */
#include "editor/navigmodel.h"

#include <algorithm>

namespace qvo::editor {

std::string NavigCaption(std::string_view label, std::string_view fieldName) {
  if (!label.empty()) return std::string(label);
  return std::string(fieldName.substr(0, 16));
}

int NavigSpinStep(int selected, int count, bool up) {
  if (selected < 0 || selected >= count) return selected;
  if (up) return selected > 0 ? selected - 1 : selected;
  return selected + 1 < count ? selected + 1 : selected;
}

std::string NavigRequested(const std::vector<std::string>& items, int selected) {
  if (selected < 0 || size_t(selected) >= items.size()) return std::string();
  return items[size_t(selected)];
}

int NavigShownPosition(const std::vector<std::string>& items, const std::string& shown, int selected) {
  if (shown.empty()) return -1;
  // With nothing selected (-1) the probes are -1, 0 and -2, so the range test must come before the
  // access.
  for (int k : {selected, selected + 1, selected - 1})
    if (k >= 0 && size_t(k) < items.size() && items[size_t(k)] == shown) return k;
  const auto at = std::find(items.begin(), items.end(), shown);
  return at == items.end() ? -1 : int(at - items.begin());
}

IdentNavigatorModel::IdentNavigatorModel(int count) : count_(std::clamp(count, 0, kMaxNavigComponents)) {
  // All slots are filled, even those past count_, so both arrays hold valid numbers from the
  // start.
  for (int i = 0; i < kMaxNavigComponents; ++i) order_[size_t(i)] = savedOrder_[size_t(i)] = i + 1;
}

bool IdentNavigatorModel::reorderByDrop(int component, int x, const std::vector<int>& lefts) {
  if (count_ < 2 || component < 1 || component > count_ || int(lefts.size()) < count_) return false;
  struct Entry {
    int component, left;
  };
  std::vector<Entry> work;
  for (int i = 0; i < count_; ++i) {
    const int c = order_[size_t(i)];
    // setOrder takes any numbers, so they are checked here before they index lefts.
    if (c < 1 || c > count_) return false;
    // lefts goes by component number, not by display position. With order 1, 2, 3 and edges 10,
    // 100, 200, dropping component 1 at 150 gives 2, 1, 3.
    work.push_back({c, c == component ? x : lefts[size_t(c - 1)]});
  }
  // Stable: components at the same edge keep their display order.
  std::stable_sort(work.begin(), work.end(), [](const Entry& a, const Entry& b) { return a.left < b.left; });
  savedOrder_ = order_;
  for (int i = 0; i < count_; ++i) order_[size_t(i)] = work[size_t(i)].component;
  state_ = kNavigReordered;
  return true;
}

NavigAnswer IdentNavigatorModel::answer(int argument, intptr_t lParam) {
  NavigAnswer a;
  if (lParam == 0) {
    state_ = argument;
    a.refill = true;
    a.relayout = argument == kNavigReordered;
    a.clearSelection = argument == kNavigCleared;
  } else if (state_ == kNavigReordered) {
    // The request had no effect, so the drop is undone; this works because reorderByDrop saved the
    // order before changing it.
    order_ = savedOrder_;
    a.restoreOrder = true;
  } else {
    a.selectShown = true;
  }
  state_ = kNavigIdle;
  return a;
}

std::vector<NavigPlace> LayoutIdentNavigator(const std::vector<NavigMeasure>& in, int& width) {
  std::vector<NavigPlace> places;
  int x = 6;
  for (const NavigMeasure& m : in) {
    NavigPlace p;
    p.labelX = x;
    p.labelY = (m.comboHeight - m.labelHeight) / 2 + 2;
    x += m.labelWidth + 2;
    p.comboX = x;
    p.comboWidth = m.ninesWidth * 11 / 10 + 30;
    x += p.comboWidth + 2;
    p.spinX = x;
    p.spinTop = 2;
    p.spinHeight = m.comboHeight - 2;
    // With a label 40 wide and nines 50 wide, the list starts at 48 and is 85 wide, the spinner
    // stands at 135 and the next component begins at 153.
    x += 10 + 8;
    places.push_back(p);
  }
  width = x;
  return places;
}

}  // namespace qvo::editor
