/*
 * Carries out three statements of a task program: one asks the user for a value, one prints values
 * and one switches the output file. OutputStatements picks the handler by opcode, and each handler
 * reads its operands in their stored order through Eval, starting at FirstItem. A handler moves
 * current on only when it ends with ErrorText empty, so a failed statement leaves the position
 * where it was. The print path writes to whatever file the switching statement left in OutputFile,
 * and OutputName holds the name under which that file is locked.
 */
#include <cmath>

#include "common/ask.h"
#include "common/buftext.h"
#include "common/chars.h"
#include "common/failure.h"
#include "common/protokol.h"
#include "common/strutil.h"
#include "platform/textname.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "lang/numtext.h"
#include "lang/stmt_internal.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/record.h"

namespace qvo {

namespace {

enum : uint8_t { kStRead = 8, kStPrint = 16, kStNewOutFile = 121 };

// READ gives up after this many answers that could not be used, as when no
// user can answer.
constexpr int kMaxReadAttempts = 100;

// False on a halt as well as on an error, so callers return at once without moving current. The
// same pos is passed from call to call, which makes the order of the calls the order of the
// operands.
bool Eval(TTaskProgram& p, int32_t& pos, TProgValue& v) {
  EvaluateExpression(pos, v);
  return ErrorText.empty() && !p.Run.HaltFlag;
}

// The answer as a value of the target's type; false asks again.
bool ParseAnswer(TTaskProgram& p, const TProgValue& target, const std::string& answer, std::vector<uint8_t>& bytes,
                 uint8_t& type) {
  type = target.Type;
  switch (target.Type) {
    case kTypeLong:
    case kTypeReal:
    case kTypeSgle:
    case kTypeDble:
    case kTypeExtn:
    case kTypeComp: {
      long double x = 0;
      // A number the target cannot hold, or a fraction for a LONG, asks again.
      if (!NumberTextForType(TrimCtl(answer), target.Type, x)) return false;
      // Every numeric target gets the ten-byte extended form, so type must be changed along with
      // the bytes; otherwise they would be taken for the target's own format.
      bytes.resize(10);
      platform::LongDoubleToExtended(x, bytes.data());
      type = kTypeExtn;
      return true;
    }
    case kTypeChar: {
      // Stays 255 when the target has no valid variable number; VarNo counts from 1. Otherwise a
      // prefixed variable of size 21 takes 20 characters, and an unprefixed one of size 20 also
      // takes 20.
      size_t width = 255;
      if (target.VarNo >= 1 && size_t(target.VarNo) <= p.Variables.size()) {
        const TProgVariable& var = p.Variables[size_t(target.VarNo) - 1];
        const size_t size = var.Size;
        // A text with a length byte holds one character less than its size;
        // a fixed-width field of a record takes its whole width.
        const bool prefixed = var.Storage == kStoreDataBlock ||
                              var.Storage == kStoreOwn5 || var.Storage == kStoreOwn7;
        width = prefixed ? (size > 0 ? size - 1 : 0) : size;
      }
      if (width > 255) width = 255;
      // The answer is not trimmed here, only cut or filled with blanks to the exact width: at
      // width 5, "ABCDEFG" gives "ABCDE" and "AB" gets three blanks.
      std::string t = answer.substr(0, width);
      t.append(width - t.size(), ' ');
      bytes.assign(t.begin(), t.end());
      return true;
    }
    case kTypeBool: {
      const std::string t = Cp1250UpperStr(TrimCtl(answer));
      if (t != "ANO" && t != "NE") return false;
      bytes.assign(1, t == "ANO" ? 1 : 0);
      return true;
    }
    case kTypeDate: {
      const int32_t d = DmyTextToDate(TrimCtl(answer));
      if (d < 0) return false;
      bytes.resize(4);
      platform::LePutI32(bytes.data(), d);
      return true;
    }
    default: ProgramFault(225); return false;
  }
}

void DoRead(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  int32_t pos = s.FirstItem;
  TProgValue target, prompt, echoValue;
  if (!Eval(p, pos, target) || !Eval(p, pos, prompt)) return;
  bool echo = true;
  // Target is here a flag that a third operand, the echo switch, follows the prompt. Without that
  // operand echo stays on.
  if (s.Target != 0) {
    if (!Eval(p, pos, echoValue)) return;
    echo = ValueToBool(echoValue);
  }
  const std::string question = ValueToText(prompt) + " : ";
  if (!ErrorText.empty()) return;
  for (int attempt = 0;; ++attempt) {
    // Passes 0 to 99 may ask; the next one sets AbortFlag and leaves current alone. A pass
    // repeated after a declined abort counts too.
    if (attempt >= kMaxReadAttempts) {
      p.AbortFlag = true;
      return;
    }
    std::string answer;
    // With echo off the question always goes to the dialog, so neither it nor the answer is
    // written out by the lines below.
    if (p.Protocol && IsProtokolDisplayed(*p.Protocol) && (p.ChannelMask & 1) && echo) {
      ProgramWrite(p, question, false);
      InputProtokolLine(*p.Protocol, answer);
      if (p.AbortFlag) {
        ProgramWrite(p, "", true);
        bool cancelled = false;
        if (AskAbort(p.Unattended != 0, cancelled)) return;
        // Left set, the flag would make the next answer look aborted as well.
        p.AbortFlag = false;
        continue;
      }
    } else {
      bool cancelled = false;
      // The program's own text: a '~' in it is shown, not taken for a mark.
      AskInput(PlainText(question), 255, answer, cancelled);
      if (cancelled) {
        bool c2 = false;
        if (AskAbort(p.Unattended != 0, c2)) {
          ProgramWrite(p, question, true);
          p.AbortFlag = true;
          return;
        }
        answer.clear();
      }
      if (echo && !p.FieldCheckFlag) ProgramWrite(p, question + answer, true);
    }
    std::vector<uint8_t> bytes;
    uint8_t type = 0;
    if (!ParseAnswer(p, target, answer, bytes, type)) {
      // ParseAnswer returns false for two reasons: with ErrorText empty the answer was merely
      // unusable and is asked for again, with ErrorText set the statement ends.
      if (!ErrorText.empty()) return;
      continue;
    }
    StoreValue(target, HeldValue(type, bytes.data(), int32_t(bytes.size())));
    if (ErrorText.empty()) ++current;
    return;
  }
}

void SendPrint(TTaskProgram& p, const std::string& text) {
  if (!ErrorText.empty() || text.empty()) return;
  if (p.InInit || p.InFinal) {
    SetErrorText(Cz("V inic.a konc.sekci není tisk ani zápis na disk přípustný."));
    return;
  }
  if (p.OutputFile && p.OutputFile->IsOpen()) {
    std::string t = text;
    TranslateBytes(t, OutputCharTable);
    p.OutputFile->PutStr(t);
    // Flushed after each text, so that a failed write shows up at the statement that caused it.
    p.OutputFile->FlushBufFile();
    if (!ErrorText.empty() || p.OutputFile->WriteError())
      SetErrorText(NamedText(Cz("Chyba zápisu do souboru "), p.OutputName, "."));
    return;
  }
  // Direct printing is not available: the run ends after the statement.
  p.Run.ProtocolUnusable = true;
}

void DoPrint(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  int32_t pos = s.FirstItem;
  std::string buffer;
  for (int i = 0; i < s.Target; ++i) {
    TProgValue v;
    if (!Eval(p, pos, v)) return;
    std::string piece = FormatForWrite(v);
    if (!ErrorText.empty()) return;
    if (piece.size() > 255) piece.resize(255);
    if (buffer.size() + piece.size() < 256) {
      buffer += piece;
    } else {
      SendPrint(p, buffer);
      buffer = piece;
    }
    // Each value is sent before the next is evaluated: if the third of three fails, the first two
    // have already been sent.
    SendPrint(p, buffer);
    buffer.clear();
    if (!ErrorText.empty()) return;
  }
  if (ErrorText.empty()) ++current;
}

// Failures to open the new file go to the program as a number in the target operand, 0 meaning
// success, and ErrorText is cleared so that the run goes on.
void DoNewOutFile(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  int32_t pos = s.FirstItem;
  TProgValue nameValue, target;
  if (!Eval(p, pos, nameValue)) return;
  const std::string name = ValueToText(nameValue);
  if (!Eval(p, pos, target)) return;
  // Both operands are evaluated by now, so a failure there keeps the old file open. From here on
  // it is gone even if the new one cannot be opened. The lock is released by OutputName, which
  // must therefore be cleared last.
  if (p.OutputFile) {
    p.OutputFile->CloseBufFile();
    ErrorText.clear();
    UnlockFileName(p.OutputName);
    p.OutputFile.reset();
    p.OutputName.clear();
  }
  int32_t code = 0;
  std::string path;
  if (!ProgramFilePath(name, path)) {
    ErrorText.clear();
    code = 5;  // access denied: the name leaves the permitted folders
  } else if (!ProgramMayWrite(p, path, name)) {
    ErrorText.clear();
    code = 5;  // a file the system holds is not emptied by a program
  } else if (!LockFileName(path)) {
    code = 111;
  } else {
    auto file = std::make_unique<TBufTextFile>();
    file->InitBufFile(path, nullptr);
    file->OpenBufFile(2);
    code = file->IoResult();
    // An error that came without a code must not reach the program as 0.
    if (!ErrorText.empty() && code == 0) code = 5;
    ErrorText.clear();
    if (code != 0) {
      // The lock is kept only with an open file; after success it is held until the next statement
      // of this kind releases it.
      UnlockFileName(path);
    } else {
      p.OutputFile = std::move(file);
      p.OutputName = path;
    }
  }
  uint8_t b[4];
  platform::LePutI32(b, code);
  StoreValue(target, HeldValue(kTypeLong, b, 4));
  if (ErrorText.empty()) ++current;
}

}  // namespace

// True means the opcode was handled here, even if the statement failed; success has to be read
// from ErrorText and current.
bool OutputStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current) {
  switch (s.Opcode) {
    case kStRead: DoRead(p, s, current); return true;
    case kStPrint: DoPrint(p, s, current); return true;
    case kStNewOutFile: DoNewOutFile(p, s, current); return true;
    default: return false;
  }
}

}  // namespace qvo
