// The identifier navigator's logic without widgets: captions, spinner steps,
// the requested values, re-ordering by a drop, the answers it gets and the
// places of its components.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::editor {

constexpr int kMaxNavigComponents = 5;

// The record-number navigator's record, kept by its owner.
struct TRecordNavigRecord {
  uint8_t Kind = 1;
  std::string Caption;  // at most 16
  int32_t RecNo = 0;    // the current record
};

// A component's caption: its label, or the first 16 characters of its field
// name when the label is empty.
std::string NavigCaption(std::string_view label, std::string_view fieldName);

// A spinner step in a list of Count items from Selected (-1 none): up takes
// the item before, down the item after, when there is one; else it stays.
int NavigSpinStep(int selected, int count, bool up);

// The value requested for a list: the selected item's whole text (the index
// keeps values whole, so a cut one would find nothing), empty without a
// selection.
std::string NavigRequested(const std::vector<std::string>& items, int selected);

// The position of Shown in a list of distinct Items (-1 when absent or
// empty), looked for first at the Selected item and its neighbours: a move
// to the next or the previous statement shows a value next to the last one,
// and a list of a hundred thousand respondents is then not searched at
// every move.
int NavigShownPosition(const std::vector<std::string>& items, const std::string& shown, int selected);

// Request states of the navigator.
enum NavigState : int { kNavigIdle = 0, kNavigPicked = 5, kNavigReordered = 6, kNavigCleared = 7 };

// What the navigator does on an answer from the header.
struct NavigAnswer {
  bool refill = false;          // refill every list from the components' values
  bool relayout = false;        // lay the components out in the display order
  bool clearSelection = false;  // no list selects anything
  bool restoreOrder = false;    // order := savedOrder
  bool selectShown = false;     // each list selects its component's shown value
};

class IdentNavigatorModel {
 public:
  // Display order 1..count; state kNavigPicked, as after construction.
  explicit IdentNavigatorModel(int count);

  int count() const { return count_; }
  int state() const { return state_; }
  // Component numbers (1-based) from left to right; savedOrder before the last drop.
  const std::array<int, kMaxNavigComponents>& order() const { return order_; }
  const std::array<int, kMaxNavigComponents>& savedOrder() const { return savedOrder_; }
  void setOrder(const std::array<int, kMaxNavigComponents>& order) { order_ = order; }

  // After a pick or a spinner step.
  void picked() { state_ = kNavigPicked; }

  // Component (1-based) dropped at X; Lefts[i] is the left edge of component
  // i + 1's list. The components are sorted by their edges, the dropped one
  // at X, ties kept in their display order. False (nothing changes) with
  // fewer than two components or an unknown component.
  bool reorderByDrop(int component, int x, const std::vector<int>& lefts);

  // The header's answer: Argument and the LParam (0 when the statement index
  // changed, else the request had no effect).
  NavigAnswer answer(int argument, intptr_t lParam);

 private:
  int count_;
  int state_ = kNavigPicked;
  std::array<int, kMaxNavigComponents> order_{};
  std::array<int, kMaxNavigComponents> savedOrder_{};
};

// Sizes of one component, measured by the window.
struct NavigMeasure {
  int labelWidth = 0, labelHeight = 0;
  int comboHeight = 0;
  int ninesWidth = 0;  // text width of as many '9' as the component's length
};
struct NavigPlace {
  int labelX = 0, labelY = 0;
  int comboX = 0, comboWidth = 0;
  int spinX = 0, spinTop = 2, spinHeight = 0;
};
// Places of the components given in display order, from x = 6; Width gets
// the panel's width.
std::vector<NavigPlace> LayoutIdentNavigator(const std::vector<NavigMeasure>& inDisplayOrder, int& width);

}  // namespace qvo::editor
