#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "common/failure.h"
#include "common/filewrap.h"
#include "common/paths.h"
#include "common/protokol.h"
#include "platform/textname.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "lang/numtext.h"
#include "lang/stmt_internal.h"
#include "lang/tfformat.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/fileid.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/batchlocks.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"

namespace qvo {

// Opcodes of the text-file statements.
enum : uint8_t {
  kTfClearErr = 106, kTfClose = 107, kTfPutFloat = 108, kTfPutString = 109, kTfSeek = 110, kTfSkip = 111,
  kTfSkipSp = 112, kTfVerify = 113, kTfWrite = 114, kTfWriteF = 115, kTfWriteLn = 116, kTfWriteLnF = 117,
  kTfCsvInput = 118, kTfCsvOutput = 119, kTfSaveProt = 120,
};

namespace {

TTaskProgram& Prog() { return *RunContext.Program; }

std::string DataFolder() {
  std::string f = CurrentTask && !CurrentTask->DataDir.empty() ? CurrentTask->DataDir : UserFolder;
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::string f = folder;
  for (char& c : f)
    if (c == '\\') c = '/';
  if (f.back() != '/') f += '/';
  return path.size() > f.size() && path.compare(0, f.size(), f) == 0;
}

}  // namespace

bool ProgramFilePath(std::string_view name, std::string& path) {
  std::string n(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  path.clear();
  // No ".." component anywhere, even one that would come back.
  bool ok = !n.empty() && !HasDrivePrefix(n);
  for (size_t i = 0; ok && i < n.size();) {
    size_t j = n.find('/', i);
    if (j == std::string::npos) j = n.size();
    if (n.compare(i, j - i, "..") == 0) ok = false;
    i = j + 1;
  }
  if (ok && n[0] == '/') {
    // A full name must lie in the data, user or program folder.
    for (const std::string& folder : {DataFolder(), UserFolder, ProgramFolder}) {
      if (!Inside(n, folder)) continue;
      std::string f = folder;
      if (f.back() != '/') f += '/';
      path = platform::ResolvePath(n.substr(f.size()), f);
      break;
    }
  } else if (ok) {
    path = platform::ResolvePath(n, DataFolder());
  }
  if (path.empty()) {
    SetErrorText(NamedText(Cz("Nepřípustné jméno souboru "), name, "."));
    return false;
  }
  // A file's name is kept in 255 bytes: a longer one would be cut, and its
  // data would land in a file of another name than the one the program asks
  // about later.
  if (path.size() > kMaxShortString) {
    SetErrorText(Cz("Úplné jméno souboru je delší než ") + std::to_string(kMaxShortString) + Cz(" znaků: ") +
                 std::string(name.substr(0, 200)) + ".");
    return false;
  }
  return true;
}

namespace {

// The files the system keeps for the active tasks and the user, whether
// open now or not.
std::vector<std::string> KeptFiles(const TTaskProgram& p) {
  std::vector<std::string> kept;
  for (uint16_t j = 1; j <= ActiveTaskCount(); ++j) {
    const TTaskRec* t = ActiveTask(j);
    if (!t) continue;
    bool engine = false;
    kept.push_back(TaskDataFileName(t, engine));
    std::vector<std::string> bases = {TaskPeriodBase(*t)};
    if (!t->DataFileDir.empty()) bases.push_back(TaskIndexBase(*t));
    for (const std::string& base : bases)
      for (const char* ext : {".tk3", ".tk2", ".tkx", ".dia"}) kept.push_back(base + ext);
    // The error files of a check run lie in the user folder, named in lower case.
    std::string errors = t->DataBaseName + t->Period;
    for (char& c : errors) c = char(Cp1250Lower(uint8_t(c)));
    if (!errors.empty())
      for (const char* ext : {".erk", ".erq"}) kept.push_back(MergePath(UserFolder, errors + ext));
    for (const std::string* lib : {&t->LibraryPath, &t->CheckProgPath, &t->SelProgPath}) kept.push_back(*lib);
  }
  if (p.Protocol) {
    kept.push_back(p.Protocol->diskName);
    kept.push_back(p.Protocol->extraName);
  }
  if (!UserFolder.empty())
    for (const char* name : {"QVO.CFG", "QVO.PCF", "tosk.pcw"}) kept.push_back(MergePath(UserFolder, name));
  return kept;
}

bool HeldBySystem(const TTaskProgram& p, const std::string& path) {
  platform::FileIdentity target;
  if (platform::IdentifyFile(path, target)) {
    // Every open file counts, less one opening for each of the program's own.
    std::vector<platform::FileIdentity> open = platform::OpenFileIdentities();
    auto ownFile = [&](const TBufTextFile& f) {
      platform::FileIdentity id;
      if (!f.IsOpen() || !platform::IdentifyFile(f.GetBufFileName(), id)) return;
      const auto at = std::find(open.begin(), open.end(), id);
      if (at != open.end()) open.erase(at);
    };
    for (const auto& f : p.Files)
      if (f) ownFile(f->file);
    if (p.OutputFile) ownFile(*p.OutputFile);
    if (std::find(open.begin(), open.end(), target) != open.end()) return true;
  }
  for (const std::string& k : KeptFiles(p)) {
    if (k.empty()) continue;
    const std::string kept = platform::ResolvePath(k);
    platform::FileIdentity id;
    if (platform::IdentifyFile(kept, id) ? id == target && target.inode != 0 : Cp1250SameText(kept, path))
      return true;
  }
  return false;
}

}  // namespace

bool ProgramMayWrite(const TTaskProgram& p, const std::string& path, std::string_view name) {
  if (!HeldBySystem(p, path)) return true;
  SetErrorText(NamedText(Cz("Chyba otevření souboru "), name, Cz(": soubor používá systém.")));
  return false;
}

namespace {

// The file of handle H; with Serial (not 0) only the file of that opening,
// so that a file closed and another opened in its slot meanwhile is not
// taken for it.
TProgTextFile* ResolveNumber(TTaskProgram& p, int32_t& h, uint32_t serial = 0) {
  if (h >= 1 && size_t(h) <= p.Files.size() && p.Files[size_t(h) - 1] &&
      (serial == 0 || p.Files[size_t(h) - 1]->serial == serial)) {
    p.FileErrorCode = 0;
    p.FileErrorMessage.clear();
    return p.Files[size_t(h) - 1].get();
  }
  p.FileErrorCode = h;
  p.FileErrorMessage = Cz("Neplatný handle č. ") + std::to_string(h) + " !";
  h = 0;
  return nullptr;
}

TProgTextFile* Resolve(TTaskProgram& p, const TProgValue& v, int32_t& h) {
  h = ValueToLong(v);
  if (!ErrorText.empty()) return nullptr;
  return ResolveNumber(p, h);
}

// The opening a handle names now (0: none).
uint32_t OpeningOf(const TTaskProgram& p, int32_t h) {
  return h >= 1 && size_t(h) <= p.Files.size() && p.Files[size_t(h) - 1] ? p.Files[size_t(h) - 1]->serial : 0;
}

// Moves a failure of a file operation into the file.
void Capture(TProgTextFile* f, uint16_t code) {
  if (ErrorText.empty()) return;
  if (f && f->code == 0) {
    f->code = code;
    f->message = ErrorText;
  }
  ErrorText.clear();
}

bool Eval(TTaskProgram& p, int32_t& pos, TProgValue& v) {
  EvaluateExpression(pos, v);
  return ErrorText.empty() && !p.Run.HaltFlag;
}

// A value as WRITE writes it: an array (or a part of one) element by
// element in storage order, without separators.
std::string WrittenText(TTaskProgram& p, const TProgValue& v) {
  std::string out;
  auto add = [&](const TProgValue& el) {
    out += FormatForWrite(el);
    return ErrorText.empty();
  };
  if (v.Storage == kValueReference && v.Size > 0) ForEachElement(p, v, add);
  else add(v);
  return out;
}

void StoreText(const TProgValue& target, std::string_view text, int32_t& errors) {
  if (text.empty()) {
    if (target.Type == kTypeBool || target.Type == kTypeVect) {
      ProgramFault(5690);
      return;
    }
    StoreNullValue(target);
    return;
  }
  uint8_t buf[16] = {};
  switch (target.Type) {
    case kTypeLong:
    case kTypeReal:
    case kTypeSgle:
    case kTypeDble:
    case kTypeExtn:
    case kTypeComp: {
      long double x = 0;
      if (!NumberTextForType(text, target.Type, x)) {
        x = 0;
        ++errors;
      }
      platform::LongDoubleToExtended(x, buf);
      StoreValue(target, HeldValue(kTypeExtn, buf, 10));
      return;
    }
    case kTypeChar: {
      std::string t(text.substr(0, 255));
      StoreValue(target, HeldValue(kTypeChar, reinterpret_cast<uint8_t*>(t.data()), int32_t(t.size())));
      return;
    }
    case kTypeDate: {
      int32_t d = StrToDayNum("dd.mm.yyyy", text);
      if (d < 0) {
        d = 0;
        ++errors;
      }
      platform::LePutI32(buf, d);
      StoreValue(target, HeldValue(kTypeDate, buf, 4));
      return;
    }
    default: ProgramFault(9998); return;
  }
}

// The statement's targets read the fields of one record in order (an array
// takes as many fields as it has elements).
void CsvInput(TTaskProgram& p, const TProgStatement& s, int32_t& pos, const std::function<TProgTextFile*()>& resolve) {
  TProgValue countTarget, errorTarget;
  if (!Eval(p, pos, countTarget) || !Eval(p, pos, errorTarget)) return;
  std::vector<TProgValue> targets;
  for (int i = 0; i < s.Target; ++i) {
    TProgValue v;
    if (!Eval(p, pos, v)) return;
    targets.push_back(v);
  }
  TProgTextFile* f = resolve();
  if (!f || f->code != 0) return;
  TBufTextFile& file = f->file;
  bool recordEnded = false, inputEnded = false;
  int32_t stored = 0, errors = 0;
  auto readField = [&](std::string& text) {
    text.clear();
    while (file.More()) {
      const char c = file.Look();
      if (c == 0x1A) {
        inputEnded = true;
        return;
      }
      file.Take();
      if (c == '|') return;
      if (c == '\r' || c == '\n') {
        if (file.More()) {
          const char d = file.Look();
          if ((d == '\r' || d == '\n') && d != c) file.Take();
        }
        recordEnded = true;
        return;
      }
      if (text.size() < 255) text += c;
    }
    inputEnded = true;
  };
  // Every list reads the same record: all but the last start again where
  // the statement began, the last leaves the file after the record.
  const int64_t start = file.GetCharPos();
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i > 0) {
      file.SeekBufFile(start);
      if (!ErrorText.empty()) {
        Capture(f, 115);
        break;
      }
      recordEnded = inputEnded = false;
    }
    int32_t count = 0;
    // Past the last record there is no field to read: the list stores
    // nothing, and a program that reads until the count is 0 comes to an end.
    if (!file.More() || file.Look() == 0x1A) inputEnded = true;
    bool storeFailed = false;
    ForEachElement(p, targets[i], [&](const TProgValue& el) {
      if (recordEnded || inputEnded) return false;
      std::string text;
      readField(text);
      if (!ErrorText.empty()) return false;  // a read failure: the file keeps it
      StoreText(el, text, errors);
      ++count;
      storeFailed = !ErrorText.empty();
      return !storeFailed;
    });
    // A target that refuses its value stops the run with the store's text,
    // as every store does; only the file's own failures stay with the file.
    if (storeFailed) return;
    stored = std::max(stored, count);
    if (!ErrorText.empty()) {
      if (ErrorText.find(Cz("Interní chyba")) == 0) return;
      Capture(f, 115);
      break;
    }
  }
  // The rest of an unfinished record is skipped, so the next statement
  // reads the next record.
  while (!recordEnded && !inputEnded && file.More()) {
    std::string rest;
    readField(rest);
  }
  uint8_t b[4];
  platform::LePutI32(b, stored);
  StoreValue(countTarget, HeldValue(kTypeLong, b, 4));
  platform::LePutI32(b, errors);
  StoreValue(errorTarget, HeldValue(kTypeLong, b, 4));
}

// The shortest text that reads back as the same 6-byte real. The double the
// real widens to is exact but has more digits than the real holds (0.1 is
// 0.10000000000002274 there): the digits are counted up until the text of
// the double nearest to them reads back as this real.
std::string RealFieldText(double x) {
  char buf[64];
  uint8_t want[platform::kReal48Size];
  if (platform::DoubleToReal48(x, want)) {
    for (int digits = 1; digits <= 17; ++digits) {
      const auto s = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, digits - 1);
      double nearest = 0;
      if (s.ec != std::errc() || std::from_chars(buf, s.ptr, nearest).ec != std::errc()) continue;
      const auto t = std::to_chars(buf, buf + sizeof buf, nearest);
      if (t.ec != std::errc()) continue;
      const std::string text(buf, t.ptr);
      long double back = 0;
      uint8_t got[platform::kReal48Size];
      if (NumberTextForType(text, kTypeReal, back) && platform::DoubleToReal48(double(back), got) &&
          std::memcmp(got, want, sizeof got) == 0)
        return text;
    }
  }
  const auto t = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, t.ptr);
}

// A number as a record field: the shortest text that reads back as the same
// value of its type, so that every digit the type holds is kept. False for a
// value no field text reads back as: NaN, the infinities, the COMP NaN and
// the LONG value below the language's range.
bool CsvNumberField(const TProgValue& el, std::string& field) {
  char buf[64];
  std::to_chars_result r{};
  switch (el.Type) {
    case kTypeLong: {
      const int32_t v = ValueToLong(el);
      if (v == INT32_MIN) return false;
      r = std::to_chars(buf, buf + sizeof buf, v);
      break;
    }
    case kTypeComp: {
      const long double x = ValueToComp(el);
      if (!(x >= -9223372036854775807.0L && x <= 9223372036854775807.0L)) return false;
      r = std::to_chars(buf, buf + sizeof buf, int64_t(x));
      break;
    }
    case kTypeSgle: {
      const float x = ValueToSgle(el);
      if (!std::isfinite(x)) return false;
      r = std::to_chars(buf, buf + sizeof buf, x);
      break;
    }
    case kTypeReal: {
      const double x = double(ValueToReal(el));
      if (!std::isfinite(x)) return false;
      field = RealFieldText(x);
      return true;
    }
    case kTypeDble: {
      const double x = ValueToDble(el);
      if (!std::isfinite(x)) return false;
      r = std::to_chars(buf, buf + sizeof buf, x);
      break;
    }
    default: {
      const long double x = ValueToExtn(el);
      if (!std::isfinite(x)) return false;
      r = std::to_chars(buf, buf + sizeof buf, x);
      break;
    }
  }
  field.assign(buf, r.ptr);
  return r.ec == std::errc();
}

void CsvOutput(TTaskProgram& p, const TProgStatement& s, int32_t& pos, const std::function<TProgTextFile*()>& resolve) {
  TProgValue maxValue;
  if (!Eval(p, pos, maxValue)) return;
  const int32_t max = ValueToLong(maxValue);
  std::vector<TProgValue> vars;
  for (int i = 0; i < s.Target; ++i) {
    TProgValue v;
    if (!Eval(p, pos, v)) return;
    vars.push_back(v);
  }
  TProgTextFile* f = resolve();
  if (!f || f->code != 0 || !ErrorText.empty()) return;
  std::string line, refused;
  int32_t written = 0;
  bool stop = false;
  for (const TProgValue& v : vars) {
    if (stop) break;
    ForEachElement(p, v, [&](const TProgValue& el) {
      if (written >= max) {
        stop = true;
        return false;
      }
      std::string field;
      const bool hasNull = el.Type != kTypeBool && el.Type != kTypeVect;
      if (el.Type == kTypeBool || el.Type == kTypeVect) {
        ProgramFault(9997);
        return false;
      }
      if (hasNull && IsNullValue(el)) {
      } else if (el.Type == kTypeChar) {
        field = ValueToText(el);
        // The reader ends a field at '|', a record at a line end and the
        // input at Ctrl-Z or a zero byte: a text holding one would come
        // back cut.
        if (field.find_first_of(std::string_view("|\r\n\x1A\0", 5)) != std::string::npos)
          refused = Cz("Text obsahující znak |, konec řádku, Ctrl-Z nebo nulový znak nelze zapsat jako pole záznamu.");
      } else if (el.Type == kTypeDate) {
        field = DateToDmyText(ValueToDate(el));
      } else if (!CsvNumberField(el, field) && ErrorText.empty()) {
        refused = Cz("Hodnotu, kterou by čtení záznamu nepřijalo (NaN, nekonečno, mimo rozsah), nelze zapsat.");
      }
      if (!refused.empty()) return false;
      if (written > 0) line += '|';
      line += field;
      ++written;
      return ErrorText.empty();
    });
    if (!ErrorText.empty()) return;
    if (!refused.empty()) {
      // Nothing of the record is written: the file keeps the refusal.
      f->code = 115;
      f->message = refused;
      return;
    }
  }
  f->file.PutLine(line);
  Capture(f, 115);
}

void SaveProtocol(TTaskProgram& p, TProgTextFile* f) {
  const int fd = p.Protocol ? GetProtokolCopyHandle(*p.Protocol) : -1;
  if (fd < 0) {
    f->code = 117;
    f->message = Cz("Data protokolu jsou nepřístupná.");
    return;
  }
  std::vector<char> block(65520);
  int64_t at = 0;
  char previous = 0;
  for (;;) {
    int err = 0;
    const size_t got = platform::PReadFully(fd, block.data(), block.size(), at, err);
    if (err) {
      f->code = 104;
      f->message = Cz("Chyba vystavení vstupního souboru !");
      return;
    }
    if (got == 0) break;
    std::string out;
    for (size_t i = 0; i < got; ++i) {
      if (block[i] == '\n' && previous != '\r') out += '\r';
      out += block[i];
      previous = block[i];
    }
    f->file.PutStr(out);
    if (!ErrorText.empty()) {
      Capture(f, 105);
      return;
    }
    at += int64_t(got);
  }
  f->file.FlushBufFile();
  Capture(f, 105);
}

}  // namespace

bool TextFileStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  if (s.Opcode < kTfClearErr || s.Opcode > kTfSaveProt) return false;
  int32_t pos = s.FirstItem;
  TProgValue hv, a, b;
  if (!Eval(p, pos, hv)) return true;
  // The handle names a file now; the operands that follow may call a
  // function that closes it, and another file may take its slot. The file
  // is looked up after them, and only the same opening is taken.
  const int32_t named = ValueToLong(hv);
  if (!ErrorText.empty()) return true;
  const uint32_t opening = OpeningOf(p, named);
  int32_t h = 0;
  TProgTextFile* f = nullptr;
  bool usable = false;
  auto resolve = [&]() -> TProgTextFile* {
    h = named;
    f = ResolveNumber(p, h, opening == 0 ? UINT32_MAX : opening);
    usable = f && f->code == 0;
    return usable ? f : nullptr;
  };
  switch (s.Opcode) {
    case kTfClearErr:
      resolve();
      if (f) {
        f->code = 0;
        f->message.clear();
      }
      break;
    case kTfClose:
      resolve();
      if (f) {
        // Output is written when it is closed: a write refused there has no
        // file left to keep it, so its text stays and stops the run.
        f->file.CloseBufFile();
        p.Files[size_t(h) - 1].reset();
      }
      break;
    case kTfSkip: if (resolve()) { f->file.SkipChar(); Capture(f, 104); } break;
    case kTfSkipSp: if (resolve()) { f->file.SkipWhiteSpace(); Capture(f, 104); } break;
    case kTfSeek: {
      if (!Eval(p, pos, a)) return true;
      const int32_t at = ValueToLong(a);
      if (!ErrorText.empty()) return true;
      if (resolve()) {
        f->file.SeekBufFile(at);
        Capture(f, 104);
      }
      break;
    }
    case kTfPutString:
    case kTfVerify: {
      if (!Eval(p, pos, a)) return true;
      const std::string t = ValueToText(a);
      if (!ErrorText.empty()) return true;
      if (resolve()) {
        if (s.Opcode == kTfPutString) f->file.PutQuotedStr(t);
        else f->file.ExpectLiteral(t);
        Capture(f, s.Opcode == kTfPutString ? 102 : 103);
      }
      break;
    }
    case kTfPutFloat: {
      if (!Eval(p, pos, a)) return true;
      const long double x = ValueToExtn(a);
      if (!Eval(p, pos, b)) return true;
      const std::string fmt = ValueToText(b);
      if (!ErrorText.empty()) return true;
      if (resolve()) {
        f->file.PutFloat(fmt, x);
        Capture(f, 101);
      }
      break;
    }
    case kTfWrite:
    case kTfWriteLn: {
      std::string out;
      for (int i = 0; i < s.Target; ++i) {
        if (!Eval(p, pos, a)) return true;
        out += WrittenText(p, a);
        if (!ErrorText.empty()) return true;
      }
      if (resolve()) {
        if (s.Opcode == kTfWriteLn) f->file.PutLine(out);
        else f->file.PutStr(out);
        Capture(f, 105);
      }
      break;
    }
    case kTfWriteF:
    case kTfWriteLnF: {
      if (!Eval(p, pos, a)) return true;
      const std::string fmt = ValueToText(a);
      std::array<TFormatArg, kFormatArgs> args{};
      if (s.Target > kFormatArgs) {
        if (resolve()) {
          f->code = 105;
          f->message = Cz("Příliš mnoho hodnot pro formát.");
        }
        break;
      }
      for (int i = 0; i < s.Target; ++i) {
        if (!Eval(p, pos, b)) return true;
        TFormatArg& arg = args[size_t(i)];
        // An array fills its slot with the text WRITE makes of it.
        if (b.Storage == kValueReference && b.Size > 0) {
          arg.kind = TFormatArg::String;
          arg.string = WrittenText(p, b);
          if (!ErrorText.empty()) return true;
          continue;
        }
        switch (b.Type) {
          case kTypeLong: arg.kind = TFormatArg::Integer; arg.integer = ValueToLong(b); break;
          case kTypeReal: case kTypeSgle: case kTypeDble: case kTypeExtn:
            arg.kind = TFormatArg::Extended; arg.extended = ValueToExtn(b); break;
          case kTypeComp: arg.kind = TFormatArg::Extended; arg.extended = RoundEven(ValueToComp(b)); break;
          case kTypeChar: arg.kind = TFormatArg::String; arg.string = ValueToText(b); break;
          case kTypeDate: arg.kind = TFormatArg::String; arg.string = DateToDmyText(ValueToDate(b)); break;
          case kTypeBool: arg.kind = TFormatArg::Boolean; arg.boolean = ValueToBool(b); break;
          default: ProgramFault(60026); return true;
        }
        if (!ErrorText.empty()) return true;
      }
      if (resolve()) {
        std::string out, error;
        if (!FormatArgs(fmt, args, out, error)) {
          f->code = 105;
          f->message = Cz("Chyba formátu '") + fmt.substr(0, 100) + "' : " + Cz(error);
        } else {
          if (s.Opcode == kTfWriteLnF) f->file.PutLine(out);
          else f->file.PutStr(out);
          Capture(f, 105);
        }
      }
      break;
    }
    case kTfCsvInput: CsvInput(p, s, pos, resolve); break;
    case kTfCsvOutput: CsvOutput(p, s, pos, resolve); break;
    case kTfSaveProt: if (resolve()) SaveProtocol(p, f); break;
    default: ProgramFault(547); return true;
  }
  if (ErrorText.empty() && !p.Run.HaltFlag) ++current;
  return true;
}

namespace {

void PushText(int& top, int n, const std::string& s) {
  top += n;
  PushTextResult(s, top);
}

}  // namespace

bool CallTextFileFunction(int number, int argc, int& top) {
  const TBuiltin fn = TBuiltin(number);
  if (!((fn >= TBuiltin::TFDELETE && fn <= TBuiltin::TFEXISTS) || fn == TBuiltin::TFGETEXEDIR || fn == TBuiltin::TFGETUSRDIR)) return false;
  TTaskProgram& p = Prog();
  auto arg = [&](int i) -> const TProgValue& { return ArgumentEntry(top, argc, i); };
  switch (fn) {
    case TBuiltin::TFGETEXEDIR: PushText(top, argc, ProgramFolder); return true;
    case TBuiltin::TFGETUSRDIR: PushText(top, argc, UserFolder); return true;
    case TBuiltin::TFDELETE:
    case TBuiltin::TFEXISTS: {
      const std::string name = ValueToText(arg(1));
      if (!ErrorText.empty()) return true;
      std::string path;
      bool r = false;
      if (ProgramFilePath(name, path) && (fn == TBuiltin::TFEXISTS || ProgramMayWrite(p, path, name))) {
        if (fn == TBuiltin::TFEXISTS) r = platform::FileExists(path);
        else r = platform::UnlinkOs(platform::PathToOs(path));
      } else {
        p.FileErrorMessage = ErrorText;
        ErrorText.clear();
      }
      top += argc;
      PushBoolResult(r, top);
      return true;
    }
    case TBuiltin::TFRENAME: {
      const std::string from = ValueToText(arg(1)), to = ValueToText(arg(2));
      if (!ErrorText.empty()) return true;
      std::string a, b;
      bool r = false;
      if (ProgramFilePath(from, a) && ProgramFilePath(to, b) && ProgramMayWrite(p, a, from) &&
          ProgramMayWrite(p, b, to))
        r = platform::RenameNoReplace(a, b);  // converts to the system's names itself
      if (!ErrorText.empty()) {
        p.FileErrorMessage = ErrorText;
        ErrorText.clear();
      }
      top += argc;
      PushBoolResult(r, top);
      return true;
    }
    case TBuiltin::TFOPEN: {
      const std::string name = ValueToText(arg(1));
      const std::string mode = Cp1250UpperStr(ValueToText(arg(2)));
      if (!ErrorText.empty()) return true;
      top += argc;
      if (name.empty()) {
        p.FileErrorCode = -105;
        p.FileErrorMessage = Cz("prázdné jméno souboru");
        PushLongResult(-105, top);
        return true;
      }
      if (mode.empty() || (mode[0] != 'A' && mode[0] != 'R' && mode[0] != 'W')) {
        p.FileErrorCode = -106;
        p.FileErrorMessage = Cz("neplatný způsob otevření");
        PushLongResult(-106, top);
        return true;
      }
      size_t slot = 0;
      while (slot < p.Files.size() && p.Files[slot]) ++slot;
      if (slot == p.Files.size()) {
        // The table grows no further: a program that opens without closing
        // ends here instead of taking the machine's memory and descriptors.
        if (p.Files.size() >= kMaxProgramFiles) {
          SetErrorText(Cz("Příliš mnoho otevřených souborů programu (nejvýše ") + std::to_string(kMaxProgramFiles) +
                       ").");
          return true;
        }
        p.Files.emplace_back();
      }
      p.Files[slot] = std::make_unique<TProgTextFile>();
      TProgTextFile& f = *p.Files[slot];
      f.serial = ++p.FileOpenings;
      std::string path;
      if (ProgramFilePath(name, path)) {
        // A file of the system is only read: R takes it read-only, A and W
        // are refused before the file is touched.
        const bool held = !ProgramMayWrite(p, path, name);
        if (held && mode[0] == 'R') ErrorText.clear();
        if (!held || mode[0] == 'R') {
          f.file.InitBufFile(path, nullptr);
          f.file.OpenBufFile(held ? kBufModeReadOnly : mode[0] == 'A' ? 3 : mode[0] == 'R' ? 0 : 2);
        }
        // R opens for reading and writing; a file the user may only read
        // (no write right, a read-only disk) is still read.
        const uint16_t refused = f.file.IoResult();
        if (mode[0] == 'R' && !ErrorText.empty() &&
            (refused == platform::kDosAccessDenied || refused == platform::kDosWriteProtected)) {
          ErrorText.clear();
          f.file.OpenBufFile(kBufModeReadOnly);
        }
      }
      if (!ErrorText.empty()) {
        f.code = 106;
        f.message = ErrorText;
        ErrorText.clear();
        PushLongResult(-int32_t(slot + 1), top);
      } else {
        PushLongResult(int32_t(slot + 1), top);
      }
      return true;
    }
    default: break;
  }
  int32_t h = 0;
  TProgTextFile* f = Resolve(p, arg(1), h);
  if (!ErrorText.empty()) return true;
  const bool usable = f && f->code == 0;
  // A file opened for writing has nothing to read: what it holds is output
  // on its way to the file, not input.
  const bool readable = f && f->file.Mode() != kBufModeRewrite && f->file.Mode() != kBufModeAppend;
  switch (fn) {
    case TBuiltin::TFEMPTY: { const bool r = !readable || f->file.AtEndOfText(); top += argc; PushBoolResult(r, top); return true; }
    case TBuiltin::TFFULL: { const bool r = readable && f->file.More(); top += argc; PushBoolResult(r, top); return true; }
    case TBuiltin::TFGETCHAR:
    case TBuiltin::TFGETCHARI: {
      char c = 0;
      if (readable) c = (fn == TBuiltin::TFGETCHARI && usable) ? f->file.Take() : f->file.Look();
      top += argc;
      PushTextResult(std::string_view(&c, 1), top);
      return true;
    }
    case TBuiltin::TFGETERC: { const int32_t r = f ? f->code : p.FileErrorCode; top += argc; PushLongResult(r, top); return true; }
    case TBuiltin::TFGETERM: {
      // The program gets the text as the user would read it: a failure
      // text marks its names, and the marks are no part of the name.
      const std::string r = WithoutMarks(f ? f->message : p.FileErrorMessage);
      PushText(top, argc, r);
      return true;
    }
    case TBuiltin::TFFILPOS: { const int32_t r = usable ? int32_t(f->file.GetCharPos()) : 0; top += argc; PushLongResult(r, top); return true; }
    case TBuiltin::TFGETFLOAT: {
      long double x = 0;
      if (usable && readable) { x = f->file.ReadDecimalNumber(); Capture(f, 108); }
      top += argc;
      PushExtnResult(x, top);
      return true;
    }
    case TBuiltin::TFGETINT: {
      int32_t x = 0;
      if (usable && readable) { x = f->file.ReadSignedLong(); Capture(f, 109); if (f->code) x = 0; }
      top += argc;
      PushLongResult(x, top);
      return true;
    }
    case TBuiltin::TFGETCHARS: case TBuiltin::TFGETLINE: case TBuiltin::TFGETNAME: case TBuiltin::TFGETSTRING: case TBuiltin::TFGETUNTIL: case TBuiltin::TFGETWHILE: {
      std::string extra;
      int32_t n = 0;
      if (fn == TBuiltin::TFGETCHARS) n = ValueToLong(arg(2));
      if (fn == TBuiltin::TFGETUNTIL || fn == TBuiltin::TFGETWHILE) extra = ValueToText(arg(2));
      if (!ErrorText.empty()) return true;
      std::string text;
      if (usable && readable) {
        uint16_t code = 0;
        switch (fn) {
          // Only what the text can return is taken from the file.
          case TBuiltin::TFGETCHARS: f->file.ReadPrintableChars(std::min<int32_t>(n, kMaxShortString), text); code = 107; break;
          case TBuiltin::TFGETLINE: f->file.ReadTextLine(text); code = 110; break;
          case TBuiltin::TFGETNAME: f->file.ReadLetterName(text); code = 111; break;
          case TBuiltin::TFGETSTRING: f->file.ReadApostrophStr(text); code = 112; break;
          case TBuiltin::TFGETUNTIL: f->file.ReadUntilChars(TByteSet(extra), text); code = 113; break;
          default: f->file.ReadWhileChars(TByteSet(extra), text); code = 114; break;
        }
        Capture(f, code);
      }
      PushText(top, argc, text);
      return true;
    }
    default: return false;
  }
}

}  // namespace qvo
