// Built-in functions about the current task, its data complex and the other
// active tasks (the MT functions, which address a task by its handle).
#include <string>

#include "common/chars.h"
#include "common/failure.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "lang/evaluator.h"
#include "lang/numtext.h"
#include "lang/programs.h"
#include "lang/stmt_internal.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/taskdef.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

TTaskProgram& Prog() { return *RunContext.Program; }

// Null when there is no task or no complex; callers then report 0.
TDataComplex* ComplexOf(TTaskRec* t) { return t ? t->Complex.get() : nullptr; }

// The period with its century ("19" from 50 on, else "20"); false when its
// first two characters are no number.
bool PeriodWithCentury(const std::string& period, std::string& out) {
  // An empty period succeeds and stays empty. A single digit such as "0" fails, so MTPERIOD6
  // handles "0" before calling here.
  out = period;
  if (period.empty()) return true;
  if (period.size() < 2 || !std::isdigit(uint8_t(period[0])) || !std::isdigit(uint8_t(period[1]))) return false;
  const int n = (period[0] - '0') * 10 + (period[1] - '0');
  // "9912" becomes "199912" and "0312" becomes "200312".
  out = (n >= 50 ? "19" : "20") + period;
  return true;
}

// The function of the innermost call frame when it is a field function;
// nullptr otherwise.
const TProgVariable* FieldFunctionParameter(TTaskProgram& p, bool& fieldFunction) {
  // Nullptr has two meanings, told apart by fieldFunction: false means no field function is
  // running, true means its first parameter is tied to no field. INFLDT answers -1 and 0 for them.
  fieldFunction = false;
  if (p.CallDepth < 1 || p.CallDepth > kMaxCallFrames) return nullptr;
  const uint16_t f = p.Frames[p.CallDepth].Function;
  if (f < 1 || f > p.Functions.size()) return nullptr;
  const TProgFunction& fn = p.Functions[f - 1];
  if (fn.Kind != 1) return nullptr;
  fieldFunction = true;
  if (fn.FirstParam < 1 || fn.FirstParam > p.Variables.size()) return nullptr;
  const TProgVariable& v = p.Variables[fn.FirstParam - 1];
  return v.FieldNo != 0 ? &v : nullptr;
}

// Item numbers start at 1; a number out of range or no current task gives an empty name.
std::string ItemName(uint16_t item) {
  if (!CurrentTask || item < 1 || item > CurrentTask->ItemNames.size()) return {};
  return CurrentTask->ItemNames[item - 1];
}

// L, R or S number of an item name read from its end ("…L3R5S2").
int32_t NameIndex(const std::string& name, char selector) {
  // Walks from the end over pairs of letter and digits. "ABL3R5S2" yields S 2, R 5, L 3 and stops
  // at B, which is no digit.
  int32_t l = 0, r = 0, s = 0;
  bool seenS = false;
  size_t i = name.size();
  while (i > 0) {
    size_t j = i;
    while (j > 0 && std::isdigit(uint8_t(name[j - 1]))) --j;
    // Stops when no digits end the remaining text, or when they reach its start and have no letter
    // before them.
    if (j == i || j == 0) break;
    const char letter = char(Cp1250Upper(uint8_t(name[j - 1])));
    if (letter != 'L' && letter != 'R' && letter != 'S') break;
    // At most nine digits are converted, so the value stays within 999999999 and std::stoi cannot
    // overflow.
    const int32_t v = std::stoi(name.substr(j, std::min<size_t>(i - j, 9)));
    if (letter == 'L' && l == 0) l = v;
    if (letter == 'R' && r == 0) r = v;
    // S needs its own flag because an explicit S0 must count as given; L and R treat 0 as not yet
    // found.
    if (letter == 'S' && !seenS) {
      s = v;
      seenS = true;
    }
    i = j - 1;
  }
  // R without S means S 1, so "L3R5" with selector S gives 1.
  if (r != 0 && !seenS) s = 1;
  switch (char(Cp1250Upper(uint8_t(selector)))) {
    case 'L': return l;
    case 'R': return r;
    case 'S': return s;
    default: return 0;
  }
}

// Trailing blanks always go, leading ones only on request; a text of blanks becomes empty.
std::string Trimmed(std::string s, bool leading) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t k = 0;
  if (leading)
    while (k < s.size() && s[k] == ' ') ++k;
  return s.substr(k);
}

// MTDBFLDSTR's text of a field of the (selected) current task.
bool FieldText(std::string_view name, int32_t w, int32_t d, std::string& out) {
  uint8_t* address = nullptr;
  int32_t index = 0;
  uint8_t decimals = 0, length = 0;
  char type = 0;
  // GetFieldByName reports through DataErrorText. Clearing it first keeps an older message from
  // being taken for this call's; a new one moves to ErrorText, which CallTaskFunction checks.
  DataErrorText.clear();
  GetFieldByName(CurrentTask, name, address, index, decimals, length, type);
  if (!DataErrorText.empty()) {
    ErrorText = DataErrorText;
    DataErrorText.clear();
    return false;
  }
  out.clear();
  if (!address) return true;
  // Width 0 asks for the field's own length and decimals. The -1 that CallTaskFunction passes for
  // an omitted width does not, and gives whole numbers no padding.
  if (w == 0) {
    w = length;
    d = decimals;
  }
  switch (type) {
    case 'C':
      // Read as every stored text is read (ValueToText): through ".cro".
      for (uint8_t i = 0; i < length; ++i) out += char(InputCharTable[address[i]]);
      out = Trimmed(out, false);
      return true;
    case 'D': {
      const std::string dmy = DateToDmyText(platform::LeGetI32(address));  // dd.mm.yyyy
      // Reordered to year, month, day: "05.12.2003" becomes "20031205". A text of any other length
      // passes unchanged.
      out = dmy.size() == 10 ? dmy.substr(6, 4) + dmy.substr(3, 2) + dmy.substr(0, 2) : dmy;
      break;
    }
    case 'B':
      // Any character but a blank or a zero byte is true.
      out = address[0] != ' ' && address[0] != 0 ? "x" : " ";
      if (w >= 2) out.resize(size_t(w), ' ');
      break;
    // A COMP field is a whole number: all its digits, as MTSETDBFLD takes
    // them, where the exponent form would keep 15 or fewer of its 19.
    case 'I': case 'P': {
      out = std::to_string(type == 'I' ? int64_t(platform::LeGetI32(address)) : platform::CompToInt64(address));
      if (w >= 0 && int32_t(out.size()) < w) out.insert(0, size_t(w) - out.size(), ' ');
      break;
    }
    case 'X': case 'O': case 'R': case 'S': {
      const int32_t size = FieldSizeByType(type, length);
      const TProgValue v = HeldValue(TypeFromFieldLetter(type), address, size);
      out = RealStrText(ValueToExtn(v), w, d);
      break;
    }
    default: ProgramFault(446); return false;
  }
  // Both ends are cut, so a false B field ends as an empty text. C fields have returned earlier
  // and keep their leading blanks.
  out = Trimmed(out, true);
  return true;
}

}  // namespace

// True means the number belongs here, not that it succeeded: after an error the function returns
// true with no result pushed and the arguments still in place, leaving ErrorText or the program
// fault to tell the caller.
bool CallTaskFunction(int number, int argc, int& top) {
  const TBuiltin fn = TBuiltin(number);
  TTaskProgram& p = Prog();
  // Arguments are found relative to top, so they must be read before text, lng or bln moves it.
  auto arg = [&](int i) -> const TProgValue& { return ArgumentEntry(top, argc, i); };
  auto text = [&](const std::string& s) {
    top += argc;
    PushTextResult(s, top);
  };
  auto lng = [&](int32_t v) {
    top += argc;
    PushLongResult(v, top);
  };
  auto bln = [&](bool v) {
    top += argc;
    PushBoolResult(v, top);
  };
  TDataComplex* c = ComplexOf(CurrentTask);
  switch (fn) {
    case TBuiltin::TASK: text(CurrentTask ? Cp1250UpperStr(CurrentTask->Name) : std::string()); return true;
    case TBuiltin::PERIOD: text(CurrentTask ? CurrentTask->Period : std::string()); return true;
    case TBuiltin::PERIOD6: {
      std::string out;
      // No current task or an empty period yields an empty text; a period that does not start with
      // two digits is a fault.
      if (!PeriodWithCentury(CurrentTask ? CurrentTask->Period : std::string(), out)) {
        ProgramFault(5412);
        return true;
      }
      text(out);
      return true;
    }
    case TBuiltin::ONLINE: bln(OnlineFieldChecksRunning()); return true;
    // The initialisation is the program's own start, no event of the editor.
    case TBuiltin::INDED: bln(CurrentTask && OnlineProgramOf(CurrentTask) == &p && !p.InInit); return true;
    case TBuiltin::CRECNO: lng(c ? c->RecNo : 0); return true;
    case TBuiltin::RECNR: lng(c ? RecCount(c) : 0); return true;
    case TBuiltin::RECNRV: lng(c ? LiveRecCount(c) : 0); return true;
    case TBuiltin::GETORDER: lng(c ? c->KeyNo : 0); return true;
    case TBuiltin::INFLDR:
    case TBuiltin::INFLDT: {
      bool fieldFunction = false;
      const TProgVariable* v = FieldFunctionParameter(p, fieldFunction);
      if (fn == TBuiltin::INFLDR) {
        text(v ? ItemName(v->FieldNo) : std::string());
        return true;
      }
      const std::string selector = ValueToText(arg(1));
      if (!ErrorText.empty()) return true;
      // -1 outside a field function, 0 when its parameter has no field, else the number from the
      // item name. An empty selector becomes a blank, which NameIndex answers with 0.
      lng(!fieldFunction ? -1 : v ? NameIndex(ItemName(v->FieldNo), selector.empty() ? ' ' : selector[0]) : 0);
      return true;
    }
    case TBuiltin::MTTASKHAN: {
      const std::string name = ValueToText(arg(1));
      std::string period = ValueToText(arg(2));
      if (!ErrorText.empty()) return true;
      while (!name.empty() && name.back() == ' ') const_cast<std::string&>(name).pop_back();
      // A name of blanks only asks for the current task's own number, and the period argument is
      // then ignored.
      if (name.empty()) {
        lng(CurrentTaskNo);
        return true;
      }
      DataErrorText.clear();
      NormalizePeriodCode(period);
      if (!DataErrorText.empty()) {
        ErrorText = "MtTaskHan : " + DataErrorText + " !";
        DataErrorText.clear();
        return true;
      }
      // The search gets "0" for an empty period, the same form MTPERIOD returns.
      if (period.empty()) period = "0";
      std::string dataPeriod;
      uint16_t no = 0;
      TTaskRec* t = FindActiveTask(name, period, dataPeriod, no);
      lng(t ? int32_t(no) : -1);
      return true;
    }
    case TBuiltin::MTTASKCNT: lng(ActiveTaskCount()); return true;
    default: break;
  }
  // Relies on the enum order: what lies from MTCRECNO to MTDBFLDIN takes a task handle as its
  // first argument. MTTASKHAN and MTTASKCNT have returned above.
  if (fn < TBuiltin::MTCRECNO || fn > TBuiltin::MTDBFLDIN) return false;
  // The loader checks the counts of fixed-count functions only; a call
  // without its name would read another expression's entry.
  if (fn == TBuiltin::MTDBFLDSTR && (argc < 2 || argc > 4)) {
    ProgramFault(446);
    return true;
  }

  // The MT functions of one task: task h becomes current meanwhile.
  TTaskSelection selection;
  // From here on each exit must call RestoreTaskHandle, or the program would go on with the other
  // task as current. When the selection fails, there is nothing to restore.
  if (!SelectTaskHandle(arg(1), selection)) return true;
  TTaskRec* t = CurrentTask;
  TDataComplex* tc = ComplexOf(t);
  bool ok = true;
  std::string s;
  // Results wait in n, s or b, with kind naming which, so that pushing happens only after the
  // caller's task is back.
  int32_t n = 0;
  bool b = false;
  enum { kLong, kText, kBool } kind = kLong;
  switch (fn) {
    case TBuiltin::MTCRECNO:
      n = tc ? tc->RecNo : 0;
      // A record in state kRecNewModified reports the next free number negated: if that is 18, the
      // result is -18.
      if (tc && tc->State == kRecNewModified && tc->FileBlock) n = -BTNextFreeRecNr(tc->FileBlock);
      break;
    case TBuiltin::MTRECNR: n = tc ? RecCount(tc) : 0; break;
    case TBuiltin::MTRECNRV: n = tc ? LiveRecCount(tc) : 0; break;
    case TBuiltin::MTGETORDER: n = tc ? tc->KeyNo : 0; break;
    case TBuiltin::MTTASK: kind = kText; s = Cp1250UpperStr(t->Name); break;
    case TBuiltin::MTPERIOD: kind = kText; s = t->Period.empty() ? "0" : t->Period; break;
    case TBuiltin::MTPERIOD6:
      kind = kText;
      // "0" is answered directly since PeriodWithCentury would refuse it. A refusal only clears ok
      // here; the fault follows once the task is restored.
      if (t->Period.empty() || t->Period == "0")
        s = "0";
      else if (!PeriodWithCentury(t->Period, s))
        ok = false;
      break;
    case TBuiltin::MTGETIN1: case TBuiltin::MTGETIN2: case TBuiltin::MTGETINANY: {
      kind = kBool;
      const TProgValue& v = arg(2);
      const TTaskProgram& q = p;
      // The argument must be a reference to a single element (Size 0) of a variable stored as a
      // task field; a plain value or a whole array is fault 432. This path returns early, so it
      // restores the task itself.
      if (v.Storage != kValueReference || v.Size > 0 || v.VarNo < 1 || size_t(v.VarNo) > q.Variables.size() ||
          q.Variables[size_t(v.VarNo) - 1].Storage != kStoreTaskField) {
        RestoreTaskHandle(selection);
        ProgramFault(432);
        return true;
      }
      // A program's field reference names its task item.
      const TTaskItemNo item(v.FieldNo);
      b = fn == TBuiltin::MTGETIN1 ? IsIN1(item) : fn == TBuiltin::MTGETIN2 ? IsIN2(item) : IsMiss(item);
      break;
    }
    case TBuiltin::MTDBFLDSTR: {
      kind = kText;
      const std::string name = ValueToText(arg(2));
      const int32_t w = argc >= 3 ? ValueToLong(arg(3)) : -1;
      const int32_t d = argc >= 4 ? ValueToLong(arg(4)) : -1;
      // FieldText runs only if all arguments converted; it reads the selected task, so it must
      // come before the restore.
      ok = ErrorText.empty() && FieldText(name, w, d, s);
      break;
    }
    case TBuiltin::MTDBFLDIN: {
      kind = kText;
      const std::string name = ValueToText(arg(2));
      DataErrorText.clear();
      // The blank only fills the variable after a failed conversion; ok is then false and it is
      // not pushed.
      const char in = ErrorText.empty() ? GetValINByName(name) : ' ';
      if (!DataErrorText.empty()) {
        ErrorText = DataErrorText;
        DataErrorText.clear();
      }
      ok = ErrorText.empty();
      s = std::string(1, in);
      break;
    }
  }
  // Comes before any fault or push below, so both take place with the caller's task current.
  RestoreTaskHandle(selection);
  if (fn == TBuiltin::MTPERIOD6 && !ok) {
    ProgramFault(5413);
    return true;
  }
  if (!ok || !ErrorText.empty()) return true;
  if (kind == kLong) lng(n);
  else if (kind == kText) text(s);
  else bln(b);
  return true;
}

}  // namespace qvo
