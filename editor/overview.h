// The readable overview of a record: single fields with their values, cycles
// with their counters and matrices as tables, written line by line to a
// protocol. The walk over a task's record description feeds it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::editor {

struct OverviewOptions {
  bool emptyMatrixRows = true;  // show rows of a matrix that hold nothing
  bool frameLines = false;      // an extra line before every line
  bool visibleRelations = true;
  bool invisibleRelations = false;
  uint16_t singleWidth = 80;    // line width for single fields
  uint16_t matrixWidth = 255;   // line width for matrices
};
// The widths an overview uses: singles at least 40, matrices at least singles.
OverviewOptions NormalizedOverviewOptions(OverviewOptions options);

// One value as the overview shows it.
struct OverviewValue {
  char type = 'C';    // B C D I O P R S X
  int width = 0;      // the item's width
  int decimals = 0;
  const uint8_t* bytes = nullptr;  // the type's size (C and B: Width)
  char in = '0';      // the field's IN flag
  uint8_t rights = 255;
};
// "X" for IN '2', "-" for IN '1', '#' x (width + 2) without the read and
// write rights, "?" for the type's empty marker, else the value: D as
// dd.mm.yyyy, numbers in the width with their decimals, C (through the input
// character table) and B after a blank.
std::string OverviewValueText(const OverviewValue& v);
// Whether the value holds nothing (zero bytes, or blanks for C and B).
bool OverviewValueEmpty(const OverviewValue& v);

enum class RelationKind { None, Visible, Invisible };

struct MatrixColumn {
  std::string name;
  int width = 0;
};
struct MatrixRow {
  std::string legend;  // the counter's value or the row's legend
  std::vector<OverviewValue> cells;
};

class OverviewWriter {
 public:
  // Line gets each output line; Aborted, when given, is asked before every
  // line and ends the writing once it says so.
  OverviewWriter(OverviewOptions options, std::function<void(const std::string&)> line,
                 std::function<bool()> aborted = {});

  void single(std::string_view name, const OverviewValue& value, RelationKind relation = RelationKind::None);
  void cycle(std::string_view name, std::string_view counter);
  void matrix(const std::vector<MatrixColumn>& columns, const std::vector<MatrixRow>& rows);

  bool aborted() const { return aborted_; }

 private:
  bool shows(RelationKind relation) const;
  void emit(const std::string& text, int separator = -1);

  OverviewOptions options_;
  std::function<void(const std::string&)> line_;
  std::function<bool()> abortCheck_;
  bool aborted_ = false;
};

}  // namespace qvo::editor
