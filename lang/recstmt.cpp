// Record statements of the current task's data complex (TOP, GETREC, GET,
// SETORDER, …), the MT movement statements on another active task and the
// statements that set IN flags and field values of another task.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/protokol.h"
#include "common/vectlist.h"
#include "db/keybytes.h"
#include "db/recordlayer.h"
#include "lang/evaluator.h"
#include "lang/exchange_stmt.h"
#include "lang/interp.h"
#include "lang/numtext.h"
#include "lang/programs.h"
#include "lang/stmt_internal.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/batchlocks.h"
#include "tasks/conrel.h"
#include "tasks/fieldaccess.h"
#include "tasks/links.h"
#include "tasks/record.h"
#include "tasks/statline.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

enum : uint8_t {
  kGetRec = 12, kPutRec = 13, kImport = 14, kExport = 15, kSetOrder = 19, kTop = 22, kGet = 23, kIdent = 24,
  kGotoRec = 25, kGetPrev = 26, kDelRec = 27, kRangeLo = 28, kRangeHi = 29, kNoRange = 30, kConrel = 31,
  kChkHdr = 32,
  kMtGetNext = 38, kMtAdd = 39, kMtSetOrder = 40, kMtTop = 41, kMtGet = 42, kMtGotoRec = 43, kMtGetPrev = 44,
  kMtDelRec = 45, kMtRangeLo = 46, kMtRangeHi = 47, kMtNoRange = 48, kMtSetIn1 = 49, kMtSetIn2 = 50,
  kMtSetInNone = 51, kMtSetDbFld = 52, kMtDbFldNms = 57, kMtSetDbIn1 = 58, kMtSetDbIn2 = 59, kMtMaskIn2 = 60,
};

bool Eval(int32_t& pos, TProgValue& v) {
  EvaluateExpression(pos, v);
  return ErrorText.empty();
}

// The status variable (the program's first variable) gets one byte.
void SetStatus(TTaskProgram& p, bool found) {
  if (!p.VarAddress.empty() && p.VarAddress[0] && !p.VarExtent.empty() && p.VarExtent[0] >= 1)
    p.VarAddress[0][0] = found ? 1 : 0;
}

bool DataFailed() {
  if (DataErrorText.empty()) return false;
  ErrorText = Cz("Primární soubor : ") + DataErrorText;
  DataErrorText.clear();
  return true;
}

void Refresh(bool primary) {
  RefreshLinkedData(primary);
}

// GOTOREC and MTGOTOREC: a number past the last record or of a deleted one
// is not found, as 0 is, and ends no run (the editor's record layer would
// tell the user and the run would end on its text).
void GoToNumber(TDataComplex* c, int32_t n) {
  if (n > RecCount(c) || (n >= 1 && !LiveRecordNumber(c, n))) return;
  GotoRec(c, n);
}

// An add refused for its identifier (told to the user or written to the
// batch protocol, and not stored) leaves the record new with the refused
// values in its buffer. A program's next record starts blank, as after an
// add that went: one that fills only its identifier must not store the
// refused record's other values with it. A stored record whose change was
// refused keeps that change pending.
void BlankAfterRefusedAdd(TDataComplex* c) {
  if (c && DataErrorText.empty() && c->State == kRecBlankNew) BlankRecordIfRequested(c);
}

bool InInitOrFinal(const TTaskProgram& p) { return p.InInit || p.InFinal; }

bool Refused(const TTaskProgram& p, const char* statement) {
  if (!InInitOrFinal(p)) return false;
  ErrorText = Cz("V inicializační a koncové sekci není ") + statement + Cz(" přípustný.");
  return true;
}

// A run the statement editor started (the task's on-line run flag).
bool EditorRun() { return CurrentTask && CurrentTask->OnlineRun; }

void Write7(TTaskProgram& p, const std::string& line) {
  const uint8_t mask = p.ChannelMask;
  p.ChannelMask = 7;
  ProgramWrite(p, line, true);
  p.ChannelMask = mask;
}

// A whole-number key component's value: rounded as a store into such a
// field rounds (halves to even), so that a GET finds the record a program
// wrote with the same value. A value no such field can hold stands past
// every key (Outside): it finds nothing, and as a range bound leaves that
// side open, where it would otherwise wrap onto another record's key.
bool WholeKeyValue(const TProgValue& v, bool comp8, int64_t& out, bool& outside) {
  const long double x = ValueToExtn(v);
  if (!ErrorText.empty()) return false;
  if (std::isnan(x)) {
    // Said as a store of the value into such a field says it.
    uint8_t b[10];
    char letter = 0;
    ValueToBuffer(v, comp8 ? kTypeComp : kTypeLong, b, letter);
    return false;
  }
  const long double r = RoundEven(x);
  const long double high = comp8 ? 9223372036854775807.0L : 2147483647.0L;
  if (r > high || r < -high) {
    outside = true;
    out = r > 0 ? (comp8 ? INT64_MAX : INT32_MAX) : (comp8 ? -INT64_MAX : INT32_MIN);
  } else {
    out = int64_t(r);
  }
  return true;
}

// The key value of GET, RANGELO and RANGEHI from Count values at Pos.
bool BuildGetKey(TDataComplex* c, int32_t& pos, int count, std::string& key, bool& outside) {
  key.clear();
  outside = false;
  // The values first: a function one of them calls may choose another
  // order, and the key is built for the order the seek will use.
  std::vector<TProgValue> values(size_t(count > 0 ? count : 0));
  for (TProgValue& v : values)
    if (!Eval(pos, v)) return false;
  if (!c || c->KeyNo == 0 || !c->Keys || c->KeyNo > c->Keys->Count) {
    ErrorText = Cz("Používáte MTGet nebo Get a přístup k datům úlohy není řízen indexem.");
    return false;
  }
  const TKeyDescr& k = c->Keys->Keys[size_t(c->KeyNo) - 1];
  // Quoted components add nothing to the stored key values.
  std::vector<const TKeyComponent*> parts;
  for (const TKeyComponent& comp : k.Components)
    if (comp.Type != 0) parts.push_back(&comp);
  size_t used = 0;
  for (const TProgValue& v : values) {
    if (used >= parts.size()) {
      ErrorText = Cz("Příliš mnoho parametrů GET");
      return false;
    }
    const TKeyComponent& comp = *parts[used++];
    const std::string number = std::to_string(used);
    auto wrongKind = [&] {
      ErrorText = number + Cz(". složka klíče musí být ") +
                  Cz(comp.Type == 'C' ? "znaková" : comp.Type == 'B' ? "jiná" : "numerická");
      return false;
    };
    std::string part;
    switch (v.Type) {
      case kTypeChar: {
        if (comp.Type != 'C') return wrongKind();
        std::string t = ValueToText(v).substr(0, comp.Width);
        t.resize(comp.Width, ' ');
        for (char& ch : t) ch = char(OutputCharTable[uint8_t(ch)]);
        part = MakeSortKey(t, true);
        break;
      }
      case kTypeLong: case kTypeReal: case kTypeSgle: case kTypeDble: case kTypeExtn: case kTypeComp: {
        if (comp.Type == 'C' || comp.Type == 'B') return wrongKind();
        uint8_t b[10] = {};
        int type = 0;
        int64_t whole = 0;
        switch (comp.Type) {
          case 'D': case 'I':
            if (!WholeKeyValue(v, false, whole, outside)) return false;
            platform::LePutI32(b, int32_t(whole));
            type = 7;
            break;
          case 'P':
            if (!WholeKeyValue(v, true, whole, outside)) return false;
            platform::Int64ToComp(whole, b);
            type = 8;
            break;
          case 'O': platform::DoubleToBytes(double(ValueToExtn(v)), b); type = 11; break;
          case 'R': platform::DoubleToReal48(double(ValueToExtn(v)), b); type = 10; break;
          case 'S': platform::SingleToBytes(float(ValueToExtn(v)), b); type = 9; break;
          case 'X': platform::LongDoubleToExtended(ValueToExtn(v), b); type = 12; break;
          default: return wrongKind();
        }
        part.assign(reinterpret_cast<const char*>(b), size_t(KeyTypeSize(type)));
        NormalizeKeyBytes(reinterpret_cast<uint8_t*>(part.data()), type, int(part.size()));
        break;
      }
      default:
        ErrorText = Cz("Špatný typ ") + number + Cz(". složky klíče");
        return false;
    }
    if (comp.Descending)
      for (char& ch : part) ch = char(~uint8_t(ch));
    key += part;
  }
  if (used != parts.size()) {
    ErrorText = Cz("Nesouhlasí počet parametrů GET");
    return false;
  }
  if (key.size() > 40) key.resize(40);
  return true;
}

// GET, RANGELO, RANGEHI (and their MT forms, refresh false).
void KeyStatement(TTaskProgram& p, uint8_t kind, TDataComplex* c, int32_t& pos, int count, bool primary) {
  std::string key;
  bool outside = false;
  if (!BuildGetKey(c, pos, count, key, outside)) return;
  const TKeyDescr& k = c->Keys->Keys[size_t(c->KeyNo) - 1];
  if (kind == kGet) {
    SeekKey(c, key);
    if (DataFailed()) return;
    Refresh(primary);
    if (DataFailed()) return;
    SetStatus(p, !outside && !c->Inexact && !c->AtEnd);
  } else {
    if (kind == kRangeLo)
      SetKeyRange(c, key, k.RangeHigh);
    else
      SetKeyRange(c, k.RangeLow, key);
    GoTop(c);
    if (DataFailed()) return;
    Refresh(primary);
    if (DataFailed()) return;
    SetStatus(p, !c->AtEnd);
  }
}

void NoRange(TDataComplex* c, bool primary) {
  // In physical order there is no range: only back to the first record.
  if (c->KeyNo != 0) SetKeyRange(c, std::string(40, '\1'), std::string(40, '\xff'));
  GoTop(c);
  if (DataFailed()) return;
  Refresh(primary);
  DataFailed();
}

// SETORDER and MTSETORDER.
void SetOrder(TTaskProgram& p, TDataComplex* c, const TProgValue& v, bool primary) {
  const int32_t n = ValueToLong(v);
  if (!ErrorText.empty()) return;
  if (n < 0) {
    ErrorText = Cz("Číslo indexu nesmí být záporné");
    return;
  }
  if (n > kKeyTableSize) {
    ErrorText = Cz("Číslo indexu větší než povolené maximum (") + std::to_string(kKeyTableSize) + ")";
    return;
  }
  if (!c || !c->Keys || n > c->Keys->Count) {
    ErrorText = Cz("Index s požadovaným číslem (") + std::to_string(n) + Cz(") není aktivní");
    return;
  }
  SelectKeyAfterWrite(c, n);
  if (DataFailed()) return;
  if (p.Kind == 1 || p.Kind == 3 || p.Kind == 4) {
    GoTop(c);
    if (DataFailed()) return;
    Refresh(primary);
    if (DataFailed()) return;
    p.FirstGetRec = 1;
  }
  ShowTaskStatus(CurrentTask);
  ShowRecordPosition(CurrentTask);
}

void CheckHeading(TTaskProgram& p) {
  if (p.Protocol) ClearProtokolPending(*p.Protocol);
  std::string title = Cz("PROTOKOL  O  KONTROLÁCH");
  const size_t left = (79 - title.size()) / 2;
  Write7(p, std::string(left, ' ') + title);
  Write7(p, "");
  bool engine = false;
  const std::string data = TaskDataFileName(CurrentTask, engine);
  std::string name = CurrentTask ? CurrentTask->Name : std::string();
  name.resize(std::max<size_t>(name.size(), 8), ' ');
  Write7(p, Cz("Úloha : ") + name + "     Soubor : " + data + Cz("     Období : ") +
                (CurrentTask ? CurrentTask->Period : std::string()));
  char date[16], clock[8];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(date, sizeof date, "%d.%m.%y", &tm);
  std::strftime(clock, sizeof clock, "%H:%M", &tm);
  Write7(p, Cz("Zpracováno dne ") + date + "  v " + clock);
  Write7(p, Cz("Místo zpracování : ") + PlatformSettings.Location);
  Write7(p, std::string(79, '-'));
  Write7(p, "");
}

// The statements of the current task's complex.
bool PrimaryStatement(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  int32_t pos = s.FirstItem;
  TDataComplex* c = CurrentTask ? CurrentTask->Complex.get() : nullptr;
  auto next = [&] {
    if (ErrorText.empty()) ++current;
    return true;
  };
  if (!c && s.Opcode != kIdent && s.Opcode != kChkHdr && s.Opcode != kImport && s.Opcode != kExport) {
    ErrorText = Cz("Primární soubor : ") + Cz("úloha nemá otevřený datový komplex");
    return true;
  }
  switch (s.Opcode) {
    case kTop:
      GoTop(c);
      if (DataFailed()) return true;
      Refresh(true);
      if (DataFailed()) return true;
      p.FirstGetRec = 1;
      ShowRecordPosition(CurrentTask);
      return next();
    case kGetRec:
      if (Refused(p, "GETREC")) return true;
      ++p.GetRecCount;
      if (p.FirstGetRec) {
        p.FirstGetRec = 0;
      } else {
        // A change that cannot be written keeps the record: reading it again
        // with the status still 1 would never end a loop over the records.
        GoNext(c);
        ReportRefusedMove(c);
        if (DataFailed()) return true;
        Refresh(true);
        if (DataFailed()) return true;
      }
      SetStatus(p, !c->AtEnd);
      ShowRecordPosition(CurrentTask);
      PollAbortRequest(p);
      return next();
    case kGetPrev:
      GoPrev(c);
      ReportRefusedMove(c);
      if (DataFailed()) return true;
      Refresh(true);
      if (DataFailed()) return true;
      SetStatus(p, !c->AtEnd);
      return next();
    case kGotoRec: {
      TProgValue v;
      if (!Eval(pos, v)) return true;
      const int32_t n = ValueToLong(v);
      if (!ErrorText.empty()) return true;
      GoToNumber(c, n);
      if (DataFailed()) return true;
      // Number 0 names no record, also where none is current.
      const bool found = n >= 1 && c->RecNo == n;
      SetStatus(p, found);
      if (found) {
        Refresh(true);
        if (DataFailed()) return true;
      }
      ShowRecordPosition(CurrentTask);
      return next();
    }
    case kDelRec:
      if (Refused(p, "DELREC")) return true;
      // A refusal written to the protocol or told to the user (someone else
      // changed the record) is the record's, and the program goes on; one
      // with a text stops it.
      if (!DeleteCurrentRecord(c) && DataFailed()) return true;
      if (DataFailed()) return true;
      Refresh(true);
      DataFailed();
      return next();
    case kPutRec:
      if (Refused(p, "PUTREC")) return true;
      DataErrorText.clear();
      if (RefusedAsReadOnly(c, Cz("Věta nebyla zapsána")) && DataFailed()) return true;
      // The posting of the record before: a refusal with a text stops the
      // program; one written to the protocol (a duplicate) is the record's.
      {
        const TWriteResult added = NewRecord(c);
        if (DataFailed()) return true;
        if (!added) BlankAfterRefusedAdd(c);
      }
      ShowRecordPosition(CurrentTask);
      ++p.PutRecCount;
      return next();
    case kNoRange: NoRange(c, true); return next();
    case kSetOrder: {
      if (EditorRun()) return next();
      TProgValue v;
      if (!Eval(pos, v)) return true;
      SetOrder(p, c, v, true);
      return next();
    }
    case kGet:
    case kRangeLo:
    case kRangeHi:
      KeyStatement(p, s.Opcode, c, pos, s.Target, true);
      if (ErrorText.empty()) ShowRecordPosition(CurrentTask);
      return next();
    case kConrel: {
      ConrelActive = true;
      const bool saved = ConrelSavedRecord.Data && CurrentTask;
      std::vector<uint8_t>& buffer = CurrentTask->RecordBuffer;
      const size_t n = saved ? std::min(ConrelSavedRecord.Size, buffer.size()) : 0;
      if (saved) std::memcpy(ConrelSavedRecord.Data, buffer.data(), n);
      Refresh(true);
      SyncOpenTasks(CurrentTask);
      if (saved) std::memcpy(buffer.data(), ConrelSavedRecord.Data, n);
      ConrelActive = false;
      DataFailed();
      return next();
    }
    case kIdent: {
      std::string text = Cz("\r\nDoklad č. ") + std::to_string(c ? c->RecNo : 0);
      BuildRecordIdentText(text);
      Write7(p, text);
      return next();
    }
    case kChkHdr: CheckHeading(p); return next();
    case kImport:
    case kExport: {
      if (Refused(p, s.Opcode == kImport ? "IMPORT" : "EXPORT")) return true;
      TExchangeState x;
      x.recordNumber = p.ExchangeRecNo;
      x.exchanged = p.Exchanged;
      x.protocol = p.Protocol;
      x.inInitOrFinal = false;
      if (s.Opcode == kImport) {
        uint8_t status = 0;
        ExecImport(x, status);
        SetStatus(p, status != 0);
      } else {
        ExecExport(x);
      }
      p.ExchangeRecNo = x.recordNumber;
      p.Exchanged = x.exchanged;
      return next();
    }
    default: return false;
  }
}

// A whole task-field variable reference (else internal error 432).
bool TaskFieldReference(const TTaskProgram& p, const TProgValue& v) {
  return v.Storage == kValueReference && v.Size <= 0 && v.VarNo >= 1 && size_t(v.VarNo) <= p.Variables.size() &&
         p.Variables[size_t(v.VarNo) - 1].Storage == kStoreTaskField;
}

// MTSETDBFLD's conversion of Text into the field's bytes.
bool ConvertFieldText(char type, uint8_t length, std::string text, std::vector<uint8_t>& out) {
  out.assign(size_t(FieldSizeByType(type, length)), 0);
  auto trimmed = [&] {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    size_t k = 0;
    while (k < t.size() && t[k] == ' ') ++k;
    return t.substr(k);
  };
  long double x = 0;
  switch (type) {
    // A cross or a blank, as every writer of logical fields stores them (a
    // zero byte would show as a cross in the editor).
    case 'B': out[0] = text.empty() || text[0] == ' ' ? ' ' : 'x'; return true;
    case 'C':
      text.resize(length, ' ');
      for (size_t i = 0; i < length; ++i) out[i] = OutputCharTable[uint8_t(text[i])];
      return true;
    case 'D': {
      const std::string t = trimmed();
      int32_t d = StrToDayNum("yyyy/mm/dd", t);
      if (d <= 0) d = StrToDayNum("dd.mm.yyyy", t);
      if (d <= 0) return false;
      platform::LePutI32(out.data(), d);
      return true;
    }
    case 'I': case 'O': case 'P': case 'R': case 'S': case 'X': break;
    default: ProgramFault(5673); return false;
  }
  if (!ParseDecimal(trimmed(), x) || !std::isfinite(x)) return false;
  switch (type) {
    case 'I':
      if (x != std::floor(x) || x < -2147483648.0L || x > 2147483647.0L) return false;
      platform::LePutI32(out.data(), int32_t(x));
      return true;
    // A number past the field's range is refused, not stored as an infinity.
    case 'O':
      if (!NumberFitsType(kTypeDble, x)) return false;
      platform::DoubleToBytes(double(x), out.data());
      return true;
    case 'P': {
      // Rounded as every COMP store rounds, and without a detour through a
      // double, which would lose the digits beyond its 53 bits.
      const long double r = RoundEven(x);
      if (!(r > -9223372036854775808.0L && r < 9223372036854775808.0L)) return false;
      platform::Int64ToComp(int64_t(r), out.data());
      return true;
    }
    case 'R': return platform::DoubleToReal48(double(x), out.data());
    case 'S':
      if (!NumberFitsType(kTypeSgle, x)) return false;
      platform::SingleToBytes(float(x), out.data());
      return true;
    case 'X': platform::LongDoubleToExtended(x, out.data()); return true;
  }
  return false;
}

// The MT statements: the task of the handle is current meanwhile.
bool MtStatement(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  const uint8_t op = s.Opcode;
  if (!((op >= kMtGetNext && op <= kMtSetDbFld) || (op >= kMtDbFldNms && op <= kMtMaskIn2))) return false;
  int32_t pos = s.FirstItem;
  TProgValue handle;
  if (!Eval(pos, handle)) return true;
  TTaskRec* primary = CurrentTask;
  TTaskSelection selection;
  if (!SelectTaskHandle(handle, selection)) return true;
  TTaskRec* t = CurrentTask;
  TDataComplex* c = t ? t->Complex.get() : nullptr;
  const bool movement = op <= kMtNoRange;
  if (movement && !c) {
    ErrorText = Cz("Primární soubor : ") + Cz("úloha nemá otevřený datový komplex");
    RestoreTaskHandle(selection);
    return true;
  }
  switch (op) {
    case kMtGetNext:
      GoNext(c);
      ReportRefusedMove(c);  // as GETREC: a loop over the records would never end
      if (!DataFailed()) SetStatus(p, !c->AtEnd);
      break;
    case kMtAdd:
      // No new record when the record before could not be written: the
      // status says so, a text stops the program.
      if (RefusedAsReadOnly(c, Cz("Věta nebyla zapsána"))) {
        SetStatus(p, false);
      } else if (!NewRecord(c)) {
        SetStatus(p, false);
        BlankAfterRefusedAdd(c);
      }
      DataFailed();
      break;
    case kMtTop:
      GoTop(c);
      if (!DataFailed()) SetStatus(p, !c->AtEnd);
      break;
    case kMtGetPrev:
      GoPrev(c);
      ReportRefusedMove(c);
      if (!DataFailed()) SetStatus(p, !c->AtEnd);
      break;
    case kMtDelRec:
      if (!DeleteCurrentRecord(c)) {
        if (!DataFailed()) SetStatus(p, false);
        break;
      }
      if (!DataFailed()) SetStatus(p, !c->AtEnd);
      break;
    case kMtNoRange: NoRange(c, false); break;
    case kMtGet:
    case kMtRangeLo:
    case kMtRangeHi:
      KeyStatement(p, op == kMtGet ? kGet : op == kMtRangeLo ? kRangeLo : kRangeHi, c, pos, s.Target, false);
      break;
    case kMtSetOrder: {
      TProgValue v;
      if (Eval(pos, v)) SetOrder(p, c, v, false);
      break;
    }
    case kMtGotoRec: {
      TProgValue v;
      if (!Eval(pos, v)) break;
      const int32_t n = ValueToLong(v);
      if (!ErrorText.empty()) break;
      GoToNumber(c, n);
      if (!DataFailed()) SetStatus(p, n >= 1 && c->RecNo == n);
      break;
    }
    case kMtSetIn1:
    case kMtSetIn2:
    case kMtSetInNone: {
      TProgValue v;
      if (!Eval(pos, v)) break;
      if (!TaskFieldReference(p, v)) {
        ProgramFault(432);
        break;
      }
      // A program's field reference names its task item.
      const TTaskItemNo item(v.FieldNo);
      if (op == kMtSetIn1) SetIN1AndClear(item);
      else if (op == kMtSetIn2) SetIN2AndClear(item);
      else SetFull(item);
      DataFailed();
      break;
    }
    case kMtSetDbIn1:
    case kMtSetDbIn2:
    case kMtSetDbFld: {
      TProgValue nameValue;
      if (!Eval(pos, nameValue)) break;
      const std::string name = ValueToText(nameValue).substr(0, 30);
      std::string text;
      if (op == kMtSetDbFld) {
        TProgValue v;
        if (!Eval(pos, v)) break;
        text = ValueToText(v);
      }
      if (!ErrorText.empty()) break;
      uint8_t* address = nullptr;
      int32_t m = 0;
      uint8_t decimals = 0, length = 0;
      char type = 0;
      DataErrorText.clear();
      GetFieldByName(t, name, address, m, decimals, length, type);
      if (!DataErrorText.empty() || m < 1) {
        ErrorText = DataErrorText;
        DataErrorText.clear();
        break;
      }
      if (op == kMtSetDbIn1) { SetDbIN1AndClear(m); DataFailed(); break; }
      if (op == kMtSetDbIn2) { SetDbIN2AndClear(m); DataFailed(); break; }
      char flag = '0';
      if (text.size() >= 2 && text[0] == '!' && text[1] == ':') {
        text.erase(0, 2);
        flag = '9';
      }
      std::vector<uint8_t> bytes;
      if (!address || !ConvertFieldText(type, length, text, bytes)) {
        if (ErrorText.empty()) ErrorText = Cz("Chyba konverze hodnoty '") + text + Cz("' do pole ") + name + " !";
        break;
      }
      std::memcpy(address, bytes.data(), bytes.size());
      if (c) MarkRecordModified(c);
      SetValIN(m, flag);
      if (AfterFieldInputHook)
        AfterFieldInputHook(t, 0, address, m,
                            type == 'C' ? std::string_view(reinterpret_cast<const char*>(address), length)
                                        : std::string_view(),
                            type == 'C' ? 4 : 3);
      DataFailed();
      break;
    }
    case kMtDbFldNms:
    case kMtMaskIn2: {
      TProgValue v;
      if (!Eval(pos, v)) break;
      if (v.Storage != kValueReference || v.Size > 0 || v.Type != kTypeVect) {
        ProgramFault(4328);
        break;
      }
      // The vector is taken before the case value: a function that value
      // calls may free the dynamic array whose slot V names (the vector
      // itself stays).
      TVectList* vec = VectorOfSlot(p, v.Address, true);
      if (!vec) {
        ProgramFault(9996);
        break;
      }
      std::string caseValue;
      if (op == kMtMaskIn2) {
        TProgValue cv;
        if (!Eval(pos, cv)) break;
        caseValue = ValueToText(cv);
      }
      ClearVectList(vec);
      if (op == kMtDbFldNms) DbFldsNamesToVc(t, vec);
      else IN2MaskToVc(t, vec, caseValue);
      DataFailed();
      break;
    }
  }
  const bool showPosition = movement && t == primary && ErrorText.empty();
  RestoreTaskHandle(selection);
  if (showPosition) ShowRecordPosition(CurrentTask);
  if (op == kMtGetNext && ErrorText.empty()) PollAbortRequest(p);
  if (ErrorText.empty()) ++current;
  return true;
}

}  // namespace

bool RecordStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  if (PrimaryStatement(p, s, current)) return true;
  return MtStatement(p, s, current);
}

}  // namespace qvo
