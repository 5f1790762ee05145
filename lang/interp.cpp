/*
 * Executes the statements of a task program by number, 1-based, starting from a first statement
 * and going on until something ends the range. RunProgram resets the run state, sets up the work
 * area and the evaluation context, and hands over to RunRange, whose loop passes each statement to
 * DoStatement. A statement that succeeds moves the current number itself, so jumps, loops and
 * plain succession all work through that one variable. Failures travel through the global
 * ErrorText and HALT through the run's HaltFlag; the loop tests both before the next statement.
 * Function bodies come back in through RunFunctionBody and get a nested RunRange with loop frames
 * of its own.
 */
#include "lang/interp.h"

#include <cstring>
#include <optional>
#include <vector>

#include "common/dates.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/protokol.h"
#include "platform/textname.h"
#include "common/workbudget.h"
#include "lang/evaluator.h"
#include "lang/numtext.h"
#include "lang/stmt_internal.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/record.h"
#include "tasks/reset.h"
#include "tasks/taskrec.h"

namespace qvo {

// Second outlet of ProgramWrite, independent of the protocol; null switches it off.
TProtocolSink ProtocolSink = nullptr;

namespace {

// The list is a local static so that it exists at the first call, even when a handler is
// registered during static initialisation of another source file.
std::vector<TStatementHandler>& Handlers() {
  static std::vector<TStatementHandler> h;
  return h;
}

// RunRange refuses code 0, codes 62 to 94 and codes above 124 before DoStatement sees them, so a
// new statement needs a code outside those ranges.
enum : uint8_t {
  kStTest = 6, kStFill = 7,
  kStWrite = 9, kStWriteLn = 10, kStId = 11, kStError = 17, kStExit = 18, kStReturn = 20, kStHalt = 21,
  kStSetDedFld = 33, kStBreak = 34, kStContinue = 35, kStSetOptions = 36, kStSetNull = 37,
  kStDvDelete = 61, kStDateToDmy = 95, kStDateDiff = 96, kStDateDiffDdy = 97, kStRandomize = 122,
  kStRandSeed = 123,
};

// State of one running loop. The variable is kept as a reference, so DoEndFor reads whatever value
// the body left in it, while the bounds and the step are kept as numbers: changing the variables
// they were computed from does not affect a FOR that has begun.
struct TLoopFrame {
  int32_t savedTop = 0;
  int32_t bodyStart = 0;
  int32_t exitStatement = 0;
  TProgValue var;
  int32_t from = 0, to = 0, step = 0;
  // A plain FOR leaves intervals at 0, which is how DoEndFor tells it from FORI. The counter is
  // the 1-based number of the interval in use.
  int32_t intervals = 0, counter = 0;
  // Item where the next from/to pair of a FORI begins; pairs are evaluated only when their turn
  // comes.
  int32_t pairPos = 0;
  uint32_t varFrees = 0;  // frees of the variable's own block at the start
};

// The frees of variable N's own block so far.
uint32_t FreesOf(const TTaskProgram& p, int n) {
  // A number outside the table gives 0 at the loop's start and again at its end, so such a
  // variable never looks freed.
  return n >= 1 && size_t(n) <= p.VarFrees.size() ? p.VarFrees[size_t(n) - 1] : 0;
}

// One per RunRange call. As a function body gets its own, a BREAK or ENDFOR inside it cannot touch
// a loop of the caller.
struct TRun {
  TRun(TTaskProgram& program, int32_t top) : p(program), topAtStart(top) {}
  TTaskProgram& p;
  // Serves twice: the level WorkTop returns to after each statement, and the upper end of the
  // bytes where DoReturn puts a function's value.
  int32_t topAtStart;
  TLoopFrame frames[kMaxLoopFrames];
  int depth = 0;
  bool returned = false;
};

// HALT leaves ErrorText empty, so testing the text alone would miss an expression whose function
// call halted the program.
bool Stopped(const TTaskProgram& p) { return !ErrorText.empty() || p.Run.HaltFlag; }

// Moves pos past the expression it evaluated, so successive calls walk through a statement's
// operands in order; callers must keep that order.
bool Eval(TTaskProgram& p, int32_t& pos, TProgValue& v) {
  EvaluateExpression(pos, v);
  return !Stopped(p);
}

void StoreLong(const TProgValue& target, int32_t value) {
  uint8_t b[4];
  platform::LePutI32(b, value);
  StoreValue(target, HeldValue(kTypeLong, b, 4));
}

bool NumericType(int t) {
  return t == kTypeLong || t == kTypeReal || t == kTypeSgle || t == kTypeDble || t == kTypeExtn || t == kTypeComp;
}

// Gives the loop variable a LONG value in its own type.
bool SetLoopVariable(const TLoopFrame& f, int32_t value) {
  if (!NumericType(f.var.Type)) {
    ProgramFault(1225);
    return false;
  }
  StoreLong(f.var, value);
  return ErrorText.empty();
}

// Nested loops are counted so that their ENDFORs are passed over. With FOR at 3 and 4 and ENDFOR
// at 6 and 8, skipping from 3 raises the level at 4, lowers it at 6 and finds level 0 at 8, so
// execution goes on at 9. Without a match the number lands past the last statement, which ends the
// range.
void SkipToMatchingEndFor(TTaskProgram& p, int32_t& current) {
  int level = 0;
  for (int32_t n = current + 1; n <= int32_t(p.Statements.size()); ++n) {
    const uint8_t op = p.Statements[size_t(n) - 1].Opcode;
    if (op == kStFor || op == kStFori) ++level;
    else if (op == kStEndFor) {
      if (level == 0) {
        current = n + 1;
        return;
      }
      --level;
    }
  }
  current = int32_t(p.Statements.size()) + 1;
}

// Both bounds are inclusive: 5 to 5 runs once in either direction, while 5 to 1 runs with step -2
// but not with step 2. Step 0 must have been refused before.
bool Runs(int32_t step, int32_t from, int32_t to) { return step > 0 ? from <= to : from >= to; }

// FORI: the next interval that runs; false when none is left.
bool NextInterval(TTaskProgram& p, TLoopFrame& f) {
  // Empty intervals are passed over here, though each still sets the variable to its lower
  // operand. A false result can also mean an error or a HALT during evaluation, so callers test
  // Stopped before treating it as the end of the intervals.
  while (++f.counter <= f.intervals) {
    int32_t pos = f.pairPos;
    TProgValue a, b;
    if (!Eval(p, pos, a)) return false;
    const int32_t from = ValueToLong(a);
    if (!Eval(p, pos, b)) return false;
    const int32_t to = ValueToLong(b);
    if (!ErrorText.empty()) return false;
    f.pairPos = pos;
    f.from = from;
    f.to = to;
    if (!SetLoopVariable(f, from)) return false;
    if (Runs(f.step, from, to)) return true;
  }
  return false;
}

// The operands lie in different orders: FOR has variable, from, to, step; FORI has variable, step
// and then the from/to pairs. An early return leaves the current number alone, because the error
// or HALT behind it ends the range anyway.
void DoFor(TRun& r, const TProgStatement& s, int32_t& current, bool fori) {
  TTaskProgram& p = r.p;
  if (r.depth >= kMaxLoopFrames) {
    SetErrorText(Cz("Příliš hluboké vnoření cyklů."));
    return;
  }
  TLoopFrame f;
  f.savedTop = p.WorkTop;
  f.bodyStart = current + 1;
  f.exitStatement = int32_t(s.Target) + 1;
  int32_t pos = s.FirstItem;
  if (!Eval(p, pos, f.var)) return;
  // The loop writes to the variable on each pass, so a held value, which has no place in the
  // program's memory, is refused.
  if (f.var.Storage != kValueReference) {
    ProgramFault(1225);
    return;
  }
  f.varFrees = FreesOf(p, f.var.VarNo);
  if (!fori) {
    TProgValue a, b, c;
    if (!Eval(p, pos, a)) return;
    f.from = ValueToLong(a);
    if (!Eval(p, pos, b)) return;
    f.to = ValueToLong(b);
    if (!Eval(p, pos, c)) return;
    f.step = ValueToLong(c);
  } else {
    TProgValue c;
    if (!Eval(p, pos, c)) return;
    f.step = ValueToLong(c);
    f.intervals = s.Option;
    f.pairPos = pos;
  }
  if (!ErrorText.empty()) return;
  // With step 0 the variable would never pass its bound.
  if (f.step == 0) {
    SetErrorText(Cz("Krok cyklu nesmí být 0."));
    return;
  }
  bool run;
  if (!fori) {
    if (!SetLoopVariable(f, f.from)) return;
    run = Runs(f.step, f.from, f.to);
  } else {
    run = NextInterval(p, f);
    if (Stopped(p)) return;
  }
  if (run) {
    // The frame is stored only once the first pass is certain, so a loop that runs zero times
    // leaves the depth unchanged and needs no ENDFOR to remove it.
    r.frames[r.depth++] = f;
    current = current + 1;
    return;
  }
  p.WorkTop = f.savedTop;
  if (!fori) SkipToMatchingEndFor(p, current);
  else current = f.exitStatement;
}

// Serves CONTINUE as well as ENDFOR, since both step the innermost loop. It adds the step to the
// variable's present value, compares with the bound, and then either returns to the body or drops
// the frame and leaves.
void DoEndFor(TRun& r, int32_t& current) {
  TTaskProgram& p = r.p;
  if (r.depth == 0) {
    ProgramFault(1226);
    return;
  }
  TLoopFrame& f = r.frames[r.depth - 1];
  // The body freed the block the variable lies in: freed alone it is said as
  // any use of the freed array; made again, the variable is not in it.
  if (FreesOf(p, f.var.VarNo) != f.varFrees) {
    if (!p.VarAddress[size_t(f.var.VarNo) - 1])
      ReportUnallocatedVariable(p, f.var.VarNo);
    else
      SetErrorText(Cz("Proměnná ") + GetVariableName(p, f.var.VarNo) + Cz(" byla uvolněna a alokována znovu !"));
    return;
  }
  long double now = 0, next = 0;
  switch (f.var.Type) {
    case kTypeLong: {
      const int32_t v = ValueToLong(f.var);
      // The sum is compared in 64 bits but stored wrapped to 32. For a loop up to 2147483647 with
      // step 1, the last pass gives 2147483648, which exceeds the bound and ends the loop,
      // although the variable then holds -2147483648. A 32-bit comparison would never see the
      // bound passed.
      const int64_t n = int64_t(v) + f.step;
      next = static_cast<long double>(n);
      if (ErrorText.empty()) {
        uint8_t b[4];
        platform::LePutI32(b, int32_t(uint32_t(int64_t(v) + f.step)));
        StoreValue(f.var, HeldValue(kTypeLong, b, 4));
      }
      break;
    }
    case kTypeReal:
    case kTypeSgle:
    case kTypeDble:
    case kTypeExtn: {
      now = ValueToExtn(f.var);
      // The bound is tested against this extended sum, not against the value read back after
      // conversion to the variable's own type.
      next = now + f.step;
      uint8_t b[10];
      platform::LongDoubleToExtended(next, b);
      StoreValue(f.var, HeldValue(kTypeExtn, b, 10));
      break;
    }
    case kTypeComp: {
      now = RoundEven(ValueToComp(f.var));
      next = RoundEven(now + f.step);
      uint8_t b[10];
      platform::LongDoubleToExtended(next, b);
      StoreValue(f.var, HeldValue(kTypeExtn, b, 10));
      break;
    }
    default: ProgramFault(1225); return;
  }
  if (!ErrorText.empty()) return;
  // The variable is stepped before the test, so after FOR 1 to 3 with step 1 it is left at 4.
  bool exceeded = f.step > 0 ? next > f.to : next < f.to;
  // NextInterval works on the frame in place: on success it has already replaced the bounds and
  // set the variable to the new start, so the body can simply begin again.
  if (exceeded && f.intervals > 0) {
    exceeded = !NextInterval(p, f);
    if (Stopped(p)) return;
  }
  if (exceeded) {
    p.WorkTop = f.savedTop;
    current = f.exitStatement;
    --r.depth;
  } else {
    current = f.bodyStart;
  }
}

}  // namespace

// Yields an empty string when the type cannot be written or a conversion fails; WriteValues looks
// at ErrorText to tell that from an empty text.
std::string FormatForWrite(const TProgValue& v) {
  switch (v.Type) {
    case kTypeLong: return std::to_string(ValueToLong(v));
    case kTypeReal: return FormatConstant(ValueToReal(v), TFloatKind::Real);
    case kTypeSgle: return FormatConstant(ValueToSgle(v), TFloatKind::Sgle);
    case kTypeDble: return FormatConstant(ValueToDble(v), TFloatKind::Dble);
    case kTypeExtn: return FormatConstant(ValueToExtn(v), TFloatKind::Extn);
    case kTypeChar: return ValueToText(v);
    case kTypeBool: return ValueToBool(v) ? "ANO" : "NE";
    case kTypeComp: return ExponentForm(RoundEven(ValueToComp(v)));
    case kTypeDate: return DateToDmyText(ValueToDate(v));
    default: ProgramFault(225); return {};
  }
}

namespace {

// The caller keeps first across several blocks, so only the very first line carries the label.
// Later lines are indented by the label's length plus 3 for " : ", which makes 5 blanks for a
// label of two characters. Neighbouring line-end characters are skipped together, so empty lines
// between texts disappear.
void WriteBlockLines(TTaskProgram& p, const TProgTextBlock& t, const std::string& label, bool& first) {
  const char* s = reinterpret_cast<const char*>(p.RawText.data()) + t.Start;
  size_t i = 0;
  while (i < t.Length) {
    std::string line;
    while (i < t.Length && s[i] != '\n' && s[i] != '\r' && s[i] != 0x1A) line += s[i++];
    if (first) {
      ProgramWrite(p, label + " : " + line, false);
      first = false;
    } else {
      // Later lines start a new protocol line, aligned under the first text.
      ProgramWrite(p, "", true);
      ProgramWrite(p, std::string(label.size() + 3, ' ') + line, false);
    }
    while (i < t.Length && (s[i] == '\n' || s[i] == '\r' || s[i] == 0x1A)) ++i;
  }
}

// A failed test is a finding, not a run error: it sets the program's flags and writes the texts of
// the blocks named by the current CheckId, but ErrorText stays empty and the run continues with
// the next statement.
void DoTest(TRun& r, const TProgStatement& s, int32_t& current) {
  TTaskProgram& p = r.p;
  int32_t pos = s.FirstItem;
  TProgValue c;
  if (!Eval(p, pos, c)) return;
  const bool ok = ValueToBool(c);
  if (!ErrorText.empty()) return;
  if (ok) {
    p.Run.TestFlag = 1;
    ++current;
    return;
  }
  p.Run.TestFlag = 0;
  p.ErrorFlag = 1;
  bool any = false, first = true;
  for (const TProgTextBlock& t : p.TextBlocks) {
    if (t.Name != p.CheckId) continue;
    if (any) ProgramWrite(p, "", true);
    any = true;
    std::string label = p.CheckId;
    if (t.Link != 0) label = Cz("Vazba č. ") + std::to_string(t.Link) + " - " + p.CheckId;
    WriteBlockLines(p, t, label, first);
  }
  if (!any) ProgramWrite(p, "Chyba bez popisu", false);
  // pos now stands behind the condition, where the Target extra values to be written begin.
  if (s.Target > 0 && !WriteValues(p, pos, s.Target)) return;
  ProgramWrite(p, "", true);
  ++current;
}

// Converts the value to the declared result type of the function in the current call frame and
// copies it to end exactly at topAtStart, where RunProgram picks it up. Outside a function
// CallDepth is 0 and the statement faults.
void DoReturn(TRun& r, const TProgStatement& s) {
  TTaskProgram& p = r.p;
  if (p.CallDepth < 1 || p.CallDepth > kMaxCallFrames) {
    ProgramFault(485);
    return;
  }
  const uint16_t fn = p.Frames[p.CallDepth].Function;
  if (fn < 1 || fn > p.Functions.size()) {
    ProgramFault(485);
    return;
  }
  const uint8_t type = p.Functions[fn - 1].ResultType;
  int32_t pos = s.FirstItem;
  TProgValue v;
  if (!Eval(p, pos, v)) return;
  uint8_t buf[256] = {};
  char letter = 0;
  // A CHAR result takes the full 256 bytes whatever the text's length, so its address depends on
  // the type alone; the buffer starts zeroed because all of it is copied.
  int size = type == kTypeChar ? 256 : 0;
  int written = ValueToBuffer(v, type, buf, letter);
  if (!ErrorText.empty()) return;
  if (type != kTypeChar) size = written;
  if (size <= 0 || r.topAtStart - size < 0 || size_t(r.topAtStart) > p.WorkArea.size()) {
    ProgramFault(485);
    return;
  }
  std::memcpy(p.WorkArea.data() + r.topAtStart - size, buf, size_t(size));
  r.returned = true;
}

// True means that the opcode was recognised, even if the statement failed; false makes RunRange
// raise fault 222. A new case must therefore return true on its error paths and move the current
// number only on success.
bool DoStatement(TRun& r, const TProgStatement& s, int32_t& current) {
  TTaskProgram& p = r.p;
  int32_t pos = s.FirstItem;
  TProgValue a, b, c;
  switch (s.Opcode) {
    case kStFor: DoFor(r, s, current, false); return true;
    case kStFori: DoFor(r, s, current, true); return true;
    case kStEndFor:
    case kStContinue: DoEndFor(r, current); return true;
    case kStBreak:
      if (r.depth == 0) {
        ProgramFault(1226);
        return true;
      }
      p.WorkTop = r.frames[r.depth - 1].savedTop;
      current = r.frames[--r.depth].exitStatement;
      return true;
    case kStIf: {
      if (!Eval(p, pos, a)) return true;
      const bool t = ValueToBool(a);
      if (!ErrorText.empty()) return true;
      // Target is where a false condition continues. Reaching ELSE by plain succession means the
      // true branch has finished, and its own Target leads past the other branch.
      current = t ? current + 1 : s.Target;
      return true;
    }
    case kStElse: current = s.Target; return true;
    case kStTest: DoTest(r, s, current); return true;
    case kStFill: {
      if (!Eval(p, pos, a)) return true;
      // The value was evaluated once, ahead of the destinations; Target holds how many of them
      // follow.
      for (int i = 0; i < s.Target; ++i) {
        if (!Eval(p, pos, b)) return true;
        StoreValue(b, a);
        if (!ErrorText.empty()) return true;
      }
      ++current;
      return true;
    }
    case kStWrite:
    case kStWriteLn:
      if (!WriteValues(p, pos, s.Target)) return true;
      if (s.Opcode == kStWriteLn) ProgramWrite(p, "", true);
      ++current;
      return true;
    case kStId: {
      if (!Eval(p, pos, a)) return true;
      // The identifier is cut to 20 characters, and DoTest compares the text blocks' names with it
      // as a whole.
      p.CheckId = ValueToText(a).substr(0, 20);
      ++current;
      return true;
    }
    case kStError:
      p.ErrorFlag = 1;
      p.Run.TestFlag = 0;
      ++current;
      return true;
    case kStReturn: DoReturn(r, s); return true;
    case kStHalt: p.Run.HaltFlag = 1; ++current; return true;
    case kStSetDedFld:
      if (!Eval(p, pos, a)) return true;
      // Uses the field number carried by the evaluated operand, not its value.
      p.ResultWord = a.FieldNo;
      ++current;
      return true;
    case kStSetOptions: {
      if (!Eval(p, pos, a)) return true;
      const std::string options = Cp1250UpperStr(ValueToText(a));
      if (!ErrorText.empty()) return true;
      SetListOptions(options);
      ++current;
      return true;
    }
    case kStSetNull:
      if (!Eval(p, pos, a)) return true;
      if (a.Storage != kValueReference || a.Type == kTypeBool || a.Type == kTypeVect || a.Type < kTypeLong ||
          a.Type > kTypeDate) {
        ProgramFault(60027);
        return true;
      }
      StoreNullValue(a);
      ++current;
      return true;
    case kStDvDelete: {
      if (!Eval(p, pos, a)) return true;
      if (a.Storage != kValueReference || a.VarNo < 1 || size_t(a.VarNo) > p.Variables.size()) {
        ProgramFault(563);
        return true;
      }
      // A variable without a block of its own is passed over silently, so deleting the same one
      // twice is no error.
      if (p.VarOwnBlock.size() >= size_t(a.VarNo) && p.VarOwnBlock[size_t(a.VarNo) - 1]) {
        // Parameters bound to elements of the block lose their binding with
        // it, so that they cannot write into memory reused by a later DVNEW.
        const uint8_t* block = p.VarOwnBlock[size_t(a.VarNo) - 1].get();
        const size_t size = p.VarExtent[size_t(a.VarNo) - 1];
        for (size_t n = 1; n <= p.VarAddress.size(); ++n) {
          const uint8_t* at = p.VarAddress[n - 1];
          if (at && at >= block && at < block + size) BindVariable(p, int(n), nullptr, 0);
        }
        // The block may go only after the scan above, which compares addresses with its start and
        // extent. The count raised below lets DoEndFor notice that a loop variable lost its
        // memory, even if a new block has been made since.
        p.VarOwnBlock[size_t(a.VarNo) - 1].reset();
        BindVariable(p, a.VarNo, nullptr, 0);
        if (p.VarFrees.size() >= size_t(a.VarNo)) ++p.VarFrees[size_t(a.VarNo) - 1];
      }
      ++current;
      return true;
    }
    case kStDateToDmy: {
      if (!Eval(p, pos, a)) return true;
      const int32_t d = ValueToDate(a);
      int day = 0, month = 0, year = 0;
      DayNumToDate(d, day, month, year);
      // The three destinations follow the date in this order, and each receives a LONG converted
      // to its own type.
      for (int v : {day, month, year}) {
        if (!Eval(p, pos, b)) return true;
        StoreLong(b, v);
        if (!ErrorText.empty()) return true;
      }
      ++current;
      return true;
    }
    case kStDateDiff:
    case kStDateDiffDdy: {
      if (!Eval(p, pos, a)) return true;
      const int32_t d1 = ValueToDate(a);
      if (!Eval(p, pos, b)) return true;
      const int32_t d2 = ValueToDate(b);
      int32_t parts[3] = {};
      if (s.Opcode == kStDateDiff) {
        int days = 0, months = 0, years = 0;
        DateDiffParts(d1, d2, days, months, years);
        parts[0] = days, parts[1] = months, parts[2] = years;
      } else {
        int32_t total = 0, days = 0;
        int years = 0;
        DateDiffYears(d1, d2, total, days, years);
        parts[0] = total, parts[1] = days, parts[2] = years;
      }
      for (int32_t v : parts) {
        if (!Eval(p, pos, c)) return true;
        StoreLong(c, v);
        if (!ErrorText.empty()) return true;
      }
      ++current;
      return true;
    }
    case kStRandomize: RandSeed = uint32_t(NowMilliseconds()); ++current; return true;
    case kStRandSeed: {
      if (!Eval(p, pos, a)) return true;
      const int32_t seed = ValueToLong(a);
      if (!ErrorText.empty()) return true;
      RandSeed = uint32_t(seed);
      ++current;
      return true;
    }
    default: break;
  }
  // The first group to claim the opcode wins, and registered handlers are asked last, in order of
  // registration, so they cannot replace a statement handled above.
  if (VectorAndSavedStatements(p, s, current)) return true;
  if (TextFileStatements(p, s, current)) return true;
  if (OutputStatements(p, s, current)) return true;
  if (RecordStatements(p, s, current)) return true;
  for (TStatementHandler h : Handlers())
    if (h(p, s, current)) return true;
  return false;
}

// Passed to EnterRunContext as the way to run a function's statements. It has no upper limit, so
// the body goes on until RETURN, EXIT, an error, HALT or the last statement.
void RunFunctionBody(TTaskProgram& p, int32_t first) { RunStatements(p, first, kRunToEnd); }

}  // namespace

void ProgramWrite(TTaskProgram& p, std::string_view text, bool lineEnd) {
  if (p.Protocol) WriteProtokolLine(*p.Protocol, text, p.ChannelMask, lineEnd, false);
  if (ProtocolSink) ProtocolSink(text, lineEnd);
}

// Gathers the elements of one value into pieces of at most 255 characters. With 200 characters
// waiting and 60 more to add, the 200 are written and the 60 start a new buffer. The buffer is
// emptied after each value, so two values never share a write.
bool WriteValues(TTaskProgram& p, int32_t& pos, int count) {
  std::string buffer;
  for (int i = 0; i < count; ++i) {
    TProgValue v;
    if (!Eval(p, pos, v)) return false;
    // A sub-array writes each of its elements in storage order.
    auto writeOne = [&](const TProgValue& el) {
      std::string piece = FormatForWrite(el);
      if (!ErrorText.empty()) return false;
      if (piece.size() > 255) piece.resize(255);
      if (buffer.size() + piece.size() < 256) {
        buffer += piece;
      } else {
        ProgramWrite(p, buffer, false);
        buffer = piece;
      }
      return true;
    };
    if (v.Storage == kValueReference && v.Size > 0) ForEachElement(p, v, writeOne);
    else writeOne(v);
    if (!ErrorText.empty()) return false;
    if (!buffer.empty()) {
      ProgramWrite(p, buffer, false);
      buffer.clear();
    }
  }
  return true;
}

// Registering the same handler again is ignored, so that it is not asked twice for one statement.
void RegisterStatementHandler(TStatementHandler handler) {
  for (TStatementHandler h : Handlers())
    if (h == handler) return;
  Handlers().push_back(handler);
}

void ResetStatementHandlers() { Handlers().clear(); }

namespace {

// The loop of RunStatements; true when a RETURN ended it.
bool RunRange(TTaskProgram& p, int32_t first, int32_t last) {
  // Takes the present WorkTop as the base of this range; a nested function body thus works from
  // the caller's level and gives it back on leaving.
  TRun r(p, p.WorkTop);
  int32_t current = first;
  const int32_t count = int32_t(p.Statements.size());
  // The number is tested against the range at every turn, so a jump past last ends the run just as
  // reaching its end does. An ErrorText left over from earlier prevents even the first statement.
  while (current >= 1 && current <= count && current <= last && ErrorText.empty() && !p.AbortFlag &&
         !p.Run.HaltFlag) {
    // A run the user cannot stop from its protocol (an on-line check, a
    // function of the editor) is bounded by the work it may take.
    if (p.Run.StatementsCharged && !TakeWorkSteps(1, ErrorText)) break;
    const TProgStatement& s = p.Statements[size_t(current) - 1];
    // Leaves without advancing, so NextStatement ends up naming the EXIT itself, and a function
    // ended this way counts as having returned no value.
    if (s.Opcode == kStExit) break;
    p.NextStatement = uint16_t(current + 1);
    if (s.Opcode == 0 || s.Opcode > 124 || (s.Opcode >= 62 && s.Opcode <= 94) || !DoStatement(r, s, current)) {
      ProgramFault(222);
      break;
    }
    if (r.returned) {
      p.WorkTop = r.topAtStart;
      return true;
    }
    if (p.Kind != 5 && p.Run.ProtocolUnusable && ErrorText.empty())
      SetErrorText(Cz("Výstupní zařízení protokolu nedostupné. Akce přerušena."));
    // The protocol is polled at every 101st statement. The counter belongs to the program, so
    // statements of nested function bodies count too.
    if (++p.PollCounter > 100) {
      if (p.Protocol) CheckProtokolAbort(*p.Protocol);
      p.PollCounter = 0;
    }
    // Each statement releases the temporaries of its expressions (loop
    // frames keep their bounds in the frame).
    p.WorkTop = r.topAtStart;
  }
  p.NextStatement = uint16_t(current);
  p.WorkTop = r.topAtStart;
  return false;
}

}  // namespace

void RunStatements(TTaskProgram& p, int32_t first, int32_t last) { RunRange(p, first, last); }

// Returned by reference so that the bound can be changed; RunProgram reads it when it starts an
// on-line check.
int64_t& OnlineRunStepBound() {
  static int64_t bound = kOnlineRunSteps;
  return bound;
}

// Runs a range from a clean state; with a nonzero function number it also leaves that function's
// value in p.Result. ErrorText is not cleared here, so the caller must come with it empty or no
// statement runs.
void RunProgram(TTaskProgram& p, int32_t first, int32_t last, int function) {
  if (p.WorkArea.size() < size_t(p.WorkStoredSize) + kWorkAreaExtra) p.PrepareRunStorage();
  // The 260 bytes between the stored part and the working top leave room for a function's value,
  // at most 256 bytes. With a stored size of 1000 the top is 1260: a LONG result occupies 1256 to
  // 1259 and a CHAR result 1004 to 1259.
  p.WorkTop = p.WorkStoredSize + 260;
  p.CallDepth = 0;
  p.Run = TRunState{};
  p.Result = TProgValue{};
  int resultSize = 0;
  if (function != 0) {
    if (function < 1 || size_t(function) > p.Functions.size()) {
      ProgramFault(4562);
      return;
    }
    // Call frames are numbered from 1, and DoReturn finds the result type through this one.
    p.CallDepth = 1;
    p.Frames[1] = TCallFrame{uint16_t(function), 0};
  }
  bool returned = false;
  {
    // A run its protocol can stop is the user's to end: it reads records of
    // any number, and each refresh of the description's items is bounded on
    // its own. A run without one is bounded by the work it may take. An
    // on-line check has a protocol, yet runs within the editor's keystroke
    // with nothing the user could stop it by: it is bounded too, by a count
    // of statements far above what a check of a record takes.
    std::optional<FileWorkScope> work;
    std::optional<platform::StepBudgetScope> check;
    if (!p.Protocol) {
      work.emplace(p.SourceFile.empty() ? p.Title : p.SourceFile);
      p.Run.StatementsCharged = true;
    } else if (CurrentTask && CurrentTask->OnlineRun) {
      // Named by its member: the editor shows a check's message cut short.
      check.emplace(NamedText(Cz("Program "), p.Member.empty() ? p.SourceFile : p.Member,
                              Cz(" žádá příliš mnoho práce (opakování či příkazů) !")),
                    OnlineRunStepBound());
      p.Run.StatementsCharged = true;
    }
    // Left also when an internal error or a memory failure ends the run by
    // an exception: the caller shows it and the next run starts clean.
    struct TContextScope {
      explicit TContextScope(TTaskProgram& program) { EnterRunContext(RunFunctionBody, &program, kValueStackSize); }
      ~TContextScope() { LeaveRunContext(); }
    } scope(p);
    returned = RunRange(p, first, last);
  }
  // A function that ended before its RETURN (an error, HALT, the end of the
  // program) has no value: the result area still holds what an earlier
  // function left there.
  if (function != 0 && returned) {
    const uint8_t type = p.Functions[size_t(function) - 1].ResultType;
    // Must give the same size that DoReturn copied, because the address below is counted back from
    // the common upper end.
    resultSize = type == kTypeChar ? 256 : TypeSizeOrZero(type);
    p.Result.Storage = kValueHeld;
    p.Result.Type = type;
    p.Result.Size = resultSize;
    // This points into the work area and is no copy: the value has to be taken before another run
    // overwrites it or the storage is prepared anew.
    p.Result.Address = p.WorkArea.data() + p.WorkStoredSize + 260 - resultSize;
  }
}

namespace {

// A section flag that holds while its section runs, however the run ends.
struct TSectionScope {
  // Clearing in the destructor keeps the flag from staying set when the run is left by an
  // exception.
  explicit TSectionScope(uint8_t& f) : flag(f) { flag = 1; }
  ~TSectionScope() { flag = 0; }
  uint8_t& flag;
};

}  // namespace

void RunInitSection(TTaskProgram& p) {
  // A first number above the last marks a program without an initialisation section.
  if (p.InitFirst > p.InitLast) return;
  TSectionScope scope(p.InInit);
  RunProgram(p, p.InitFirst, p.InitLast);
}

void RunRecordSection(TTaskProgram& p) {
  // The section boundaries adjoin: with InitLast 4 and RecordLast 20 this runs 5 to 20 and the
  // final section starts at 21. A RecordLast of 0 or less means there is no final section, so the
  // record section takes all the rest.
  RunProgram(p, p.InitLast + 1, p.RecordLast <= 0 ? kRunToEnd : p.RecordLast);
}

void RunFinalSection(TTaskProgram& p) {
  if (p.RecordLast <= 0) return;
  TSectionScope scope(p.InFinal);
  RunProgram(p, p.RecordLast + 1, kRunToEnd);
}

}  // namespace qvo
