// Builds task descriptions for tests: the item descriptors and item records
// of a task module (data items D/I/M, relation items E/N/Q/R, selection
// windows S, composite values V, counters C with their cycles), laid out at
// the record offsets the readers use, with the first item's counts, the
// item-name numbers of the first repetition and the value offsets of every
// item computed as a module translator would.
//
//   TaskBuilder b;
//   b.Field("ICO", 'C', 8).Cycle("01", 3).Field("RADEK", 'I').End();
//   b.Build(task.Descr);  task.Descr.PrepareBindings();
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tasks/taskdescr.h"

namespace qvo::testkit {

struct VPartSpec {
  uint16_t item = 0;     // description item number, 0 for a text of its own
  std::string text;      // own text (item 0)
};

class TaskBuilder {
 public:
  // A data item: kind D, I or M. Length: a text's characters, a number's
  // digit count as a description states it (0: the widest its type holds,
  // I 10, O 16, P 19, R 12, S 8, X 20); a date and a logical take their size.
  TaskBuilder& Field(const std::string& name, char type, int length = 0, int decimals = 0,
                     char kind = 'D', const std::string& alias = "", uint16_t flags = 0);
  // A relation item (kind E, N, Q or R) fetching LinkedName ("B.NAZEV") from
  // LinkedTask; KeyItem is the description item giving the key (0 none).
  TaskBuilder& Relation(char kind, const std::string& alias, const std::string& linkedName,
                        const std::string& linkedTask, char type, int length = 0,
                        int decimals = 0, uint16_t keyItem = 0);
  // A selection window over LinkedTask with up to 4 selection fields.
  TaskBuilder& Select(const std::vector<std::string>& fields, const std::string& linkedTask,
                      uint16_t keyItem = 0);
  // A composite value.
  TaskBuilder& Composite(const std::string& name, const std::vector<VPartSpec>& parts);
  // An item the walk skips ('*', G, T, X).
  TaskBuilder& Skip(char kind = '*');
  // Opens a cycle: a counter with its start value, repetitions and cycle
  // kind (2: shown as a matrix).
  TaskBuilder& Cycle(const std::string& start, int repetitions, int kind = 1);
  // Closes the innermost cycle.
  TaskBuilder& End();

  // Number the last added item will have (item 1 is the header item).
  uint16_t LastItem() const { return uint16_t(nodes_.size() + 1); }

  // Fills Items, Blocks (one value block) and Counters of Out.
  void Build(TTaskDescription& out) const;

  // Sizes the layout needs (after Build): DB value bytes from offset 4 and
  // the relation buffer's length.
  int32_t ValueEnd() const { return valueEnd_; }
  int32_t RelBufferLength() const { return relEnd_; }

 private:
  struct Node {
    char kind = 0;
    uint16_t parent = 0;   // item number
    std::string name, alias, linkedName, linkedTask, start;
    char type = 0;
    int length = 0, decimals = 0, reps = 0, cycleKind = 1;
    uint16_t keyItem = 0, flags = 0, closes = 0;
    std::vector<std::string> selFields;
    std::vector<VPartSpec> parts;
  };
  std::vector<Node> nodes_;           // item n at [n - 2]
  std::vector<uint16_t> openCycles_;
  mutable int32_t valueEnd_ = 4;
  mutable int32_t relEnd_ = 0;
  uint16_t Parent() const { return openCycles_.empty() ? 0 : openCycles_.back(); }
};

}  // namespace qvo::testkit
