/*
 * Runs the built-in functions of the program language. CallBuiltinFunction finds the function by
 * number in a fixed table, checks the argument count, reads the arguments off the value stack and
 * pushes one result in their place. The stack grows towards lower indexes, so adding to top
 * removes entries. Conversions report failure through the shared ErrorText, which is why results
 * go through a helper that looks at it before touching the stack. Numbers the main switch does not
 * handle go on to the text file functions, the task functions and last the registered handlers.
 */
#include "lang/builtins.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "common/chars.h"
#include "common/config.h"
#include "common/dates.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/strutil.h"
#include "lang/evaluator.h"
#include "lang/numtext.h"
#include "lang/stmt_internal.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo {

namespace {

// The rows must stay in number order without gaps, because BuiltinRow takes row n - 1 for function
// n. The third column is the exact argument count checked before the call; -1 skips that check, so
// functions such as STR, MAX and DVNEW test the count themselves.
constexpr TBuiltinRow kBuiltins[kBuiltinCount] = {
    {1, "SUB", 3, 4},
    {2, "LEN", 1, 2},
    {3, "DEL", 3, 4},
    {4, "INS", 3, 4},
    {5, "POS", 3, 2},
    {6, "REPT", 2, 4},
    {7, "REPL", 3, 4},
    {8, "LTRIM", 1, 4},
    {9, "RTRIM", 1, 4},
    {10, "TRIM", 1, 4},
    {11, "UPCASE", 1, 4},
    {12, "LOCASE", 1, 4},
    {13, "STRPACK", 1, 4},
    {14, "TRANSLATE", 3, 4},
    {15, "WORDCOUNT", 2, 2},
    {16, "EXTRACTWORD", 3, 4},
    {17, "STR", -1, 4},
    {18, "VAL", 2, 0},
    {19, "ABS", 1, 1},
    {20, "EXP", 1, 8},
    {21, "INT", 1, 8},
    {22, "LN", 1, 8},
    {23, "LOG", 1, 8},
    {24, "SQRT", 1, 8},
    {25, "MAX", -1, 1},
    {26, "MIN", -1, 1},
    {27, "YEAR", 0, 2},
    {28, "MONTH", 0, 2},
    {29, "DAY", 0, 2},
    {30, "SDATE", 1, 4},
    {31, "STIME", 1, 4},
    {32, "PERIOD", 0, 4},
    {33, "PERIOD6", 0, 4},
    {34, "TESTOK", 0, 5},
    {35, "RELFOUND", 1, 1},
    {36, "STRZ", -1, 4},
    {37, "ONLINE", 0, 5},
    {38, "REMDIA", 1, 4},
    {39, "PARAM", 1, 4},
    {40, "RIGHTS", 1, 2},
    {41, "TASK", 0, 4},
    {42, "SUBTASK", 0, 4},
    {43, "GNAME", 0, 4},
    {44, "UNAME", 0, 4},
    {45, "UNAMEF", 0, 4},
    {46, "ERRONLY", 0, 5},
    {47, "INDED", 0, 5},
    {48, "CRECNO", 0, 2},
    {49, "RECNR", 0, 2},
    {50, "RECNRV", 0, 2},
    {51, "GETORDER", 0, 2},
    {52, "GSELTAG", 0, 4},
    {53, "INFLDR", 0, 4},
    {54, "INFLDT", 1, 2},
    {55, "INFLDI", 1, 2},
    {56, "INFLDD", 0, 4},
    {57, "MTTASKHAN", 2, 2},
    {58, "MTCRECNO", 1, 2},
    {59, "MTRECNR", 1, 2},
    {60, "MTRECNRV", 1, 2},
    {61, "MTGETORDER", 1, 2},
    {62, "MTTASK", 1, 4},
    {63, "MTPERIOD", 1, 4},
    {64, "MTPERIOD6", 1, 4},
    {65, "MTTASKCNT", 0, 2},
    {66, "MTGETIN1", 2, 5},
    {67, "MTGETIN2", 2, 5},
    {68, "MTGETINANY", 2, 5},
    {69, "MTDBFLDSTR", -1, 4},
    {70, "MTDBFLDIN", 2, 4},
    {71, "DVNEW", -1, 2},
    {72, "DATEVALID", 3, 5},
    {73, "DMYTODATE", 3, 10},
    {74, "DATEINC", 4, 10},
    {75, "DAYOFWEEK", 1, 2},
    {76, "CHARTODATE", 2, 10},
    {77, "DATETOCHAR", 2, 4},
    {78, "TODAY", 0, 10},
    {79, "VCCOUNT", 1, 2},
    {80, "VCINDEXOF", 2, 2},
    {81, "VCGETS", 2, 4},
    {82, "MEMAVAIL", 0, 2},
    {83, "MAXAVAIL", 0, 2},
    {84, "CENTER", 2, 4},
    {85, "RANDOM", 0, 3},
    {86, "TFDELETE", 1, 5},
    {87, "TFEMPTY", 1, 5},
    {88, "TFFULL", 1, 5},
    {89, "TFGETCHAR", 1, 4},
    {90, "TFGETCHARI", 1, 4},
    {91, "TFGETCHARS", 2, 4},
    {92, "TFGETERC", 1, 2},
    {93, "TFGETERM", 1, 4},
    {94, "TFFILPOS", 1, 2},
    {95, "TFGETFLOAT", 1, 8},
    {96, "TFGETINT", 1, 2},
    {97, "TFGETLINE", 1, 4},
    {98, "TFGETNAME", 1, 4},
    {99, "TFGETSTRING", 1, 4},
    {100, "TFGETUNTIL", 2, 4},
    {101, "TFGETWHILE", 2, 4},
    {102, "TFOPEN", 2, 2},
    {103, "TFRENAME", 2, 5},
    {104, "TFEXISTS", 1, 5},
    {105, "ISNULL", 1, 5},
    {106, "TFGETEXEDIR", 0, 4},
    {107, "TFGETUSRDIR", 0, 4},
    {108, "FLDEXITC", 0, 2},
};

// A static inside the function is built on first use, so a handler can be registered during static
// initialisation of another unit without depending on the order of units.
std::vector<TBuiltinHandler>& Handlers() {
  static std::vector<TBuiltinHandler> h;
  return h;
}

TTaskProgram& Prog() { return *RunContext.Program; }

// Arguments of the call being handled.
struct TArgs {
  int top;
  int n;
  // Arguments count from 1. The lookup uses top as it was when the call began, so it stays right
  // even after the caller's own top has moved.
  const TProgValue& operator()(int i) const { return ArgumentEntry(top, n, i); }
};

// Codes 0 to 32 count as blank. The cast matters where char is signed: accented CP1250 letters
// above 127 would be negative there and be trimmed away.
bool IsBlankOrCtl(char c) { return uint8_t(c) <= ' '; }

// Returns a view into the caller's text, which must outlive the result.
std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlankOrCtl(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlankOrCtl(s.back())) s.remove_suffix(1);
  return s;
}

// With no delimiters given nothing matches, so a whole nonempty text counts as one word.
bool IsDelimiter(char c, std::string_view delims) { return delims.find(c) != std::string_view::npos; }

// A run of delimiters separates words just once: "a,,b" with "," gives 2.
int WordCount(std::string_view s, std::string_view d) {
  int count = 0;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsDelimiter(s[i], d)) ++i;
    // Checked after skipping delimiters, so a trailing delimiter does not add an empty word.
    if (i < s.size()) ++count;
    while (i < s.size() && !IsDelimiter(s[i], d)) ++i;
  }
  return count;
}

// Words count from 1 and runs of delimiters are skipped as in WordCount: word 2 of "a,,b" is "b".
// A number below 1 or past the last word gives an empty view; otherwise the result points into s.
std::string_view ExtractWord(int n, std::string_view s, std::string_view d) {
  int count = 0;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsDelimiter(s[i], d)) ++i;
    if (i >= s.size()) break;
    const size_t start = i;
    while (i < s.size() && !IsDelimiter(s[i], d)) ++i;
    if (++count == n) return s.substr(start, i - start);
  }
  return {};
}

// Tells which types STRZ fills with zeros; dates, logical values and characters are left out.
bool IsNumericType(int t) {
  return t == kTypeLong || t == kTypeReal || t == kTypeSgle || t == kTypeDble || t == kTypeExtn ||
         t == kTypeComp;
}

// STR and STRZ.
void StrText(const TArgs& a, bool zeros, TShortText& out) {
  const TProgValue& v = a(1);
  // -1 stands for a width or number of decimals that was not given; a negative value passed by the
  // program acts the same way.
  const int32_t w = a.n >= 2 ? ValueToLong(a(2)) : -1;
  const int32_t d = a.n >= 3 ? ValueToLong(a(3)) : -1;
  if (!ErrorText.empty()) return;
  std::string s;
  switch (v.Type) {
    case kTypeLong: {
      s = std::to_string(ValueToLong(v));
      // Pads on the left to at most 255 characters and leaves longer numbers whole: -12 with width
      // 5 gives "  -12", which STRZ then turns into "00-12".
      if (w >= 0 && int32_t(s.size()) < w) s.insert(0, size_t(w > 255 ? 255 : w) - s.size(), ' ');
      break;
    }
    case kTypeReal:
    case kTypeSgle:
    case kTypeDble:
    case kTypeExtn: {
      s = RealStrText(ValueToExtn(v), w, d);
      break;
    }
    case kTypeComp: {
      // A COMP value is a whole number, so it is rounded before it is written out in exponent
      // form.
      const long double x = RoundEven(ValueToComp(v));
      s = w < 0 ? ExponentForm(x) : ExponentFormWidth(x, w > 255 ? 255 : w);
      break;
    }
    // For text the width is an upper limit: a longer text is cut, a shorter one is not padded, and
    // 0 or less leaves it alone. The text is already in out, so this case returns without the
    // common ending.
    case kTypeChar: {
      ValueToText(v, out);
      if (w >= 1 && out.Len > w) out.Len = uint8_t(w);
      return;
    }
    // Here the width pads on the right and does not cut: "NE" with width 4 gets two blanks, "ANO"
    // with width 2 stays whole.
    case kTypeBool: {
      s = ValueToBool(v) ? "ANO" : "NE";
      if (w >= 1 && int32_t(s.size()) < w) s.append(size_t(w > 255 ? 255 : w) - s.size(), ' ');
      break;
    }
    // The date is cut to the width but not padded, so width 5 leaves just day and month, "dd.mm".
    case kTypeDate: {
      s = DayNumToStr("dd.mm.yyyy", ValueToDate(v));
      if (w >= 1 && int32_t(s.size()) > w) s.resize(size_t(w));
      break;
    }
    default: ProgramFault(446); return;
  }
  if (!ErrorText.empty()) return;
  if (zeros && IsNumericType(v.Type)) {
    size_t k = 0;
    // The sign stays where it is ("00-12"): the authority's programs build
    // their texts on the language's own result.
    while (k < s.size() && s[k] == ' ') s[k++] = '0';
  }
  out.Assign(s);
}

// VAL: the number of the trimmed text, the 1-based position of the first
// character not read (0 when all was read).
void ReadNumber(std::string_view s, long double& value, int32_t& pos) {
  // i ends up as the count of characters accepted so far; the parts of the number move it on when
  // they are complete.
  size_t i = 0;
  const size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t digits0 = i;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
  size_t mantEnd = i;
  // True once a digit has been seen before or after the point. Without one, a lone sign or point
  // is not a number.
  bool any = i > digits0;
  if (i < n && s[i] == '.') {
    size_t j = i + 1;
    while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
    // The point is taken when a digit stands on at least one side, so "5." and ".5" are both read
    // to the end.
    if (j > i + 1 || any) {
      any = any || j > i + 1;
      i = j;
      mantEnd = i;
    }
  }
  if (any && i < n && (s[i] == 'E' || s[i] == 'e')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t e0 = j;
    while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
    // An exponent without digits is left unread: for "12E+" i stays at 2, the value is 12 and the
    // position reported is 3.
    if (j > e0) i = j;
  }
  (void)mantEnd;
  if (!any) {
    value = 0;
    // Nothing readable still needs a position other than 0: an empty text gives 1, "x" gives 1,
    // "-x" gives 2 and "-" alone gives 2, one past its end.
    pos = int32_t(i < n ? i + 1 : (n == 0 ? 1 : n + 1));
    if (n > 0 && i == n) pos = int32_t(n + 1);
    return;
  }
  std::string_view num = s.substr(0, i);
  // ParseDecimal gets the number without a plus sign; a minus stays and is parsed with the digits.
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  if (!ParseDecimal(num, value)) {
    // Out of the range of the extended type: a huge magnitude or zero.
    size_t ePos = num.find_first_of("eE");
    // The exponent's sign tells the two cases apart: "1E-9999" becomes 0, "1E9999" becomes
    // HUGE_VALL, and a leading minus is then applied by hand.
    const bool negExp = ePos != std::string_view::npos && ePos + 1 < num.size() && num[ePos + 1] == '-';
    value = negExp ? 0.0L : HUGE_VALL;
    if (!num.empty() && num[0] == '-') value = -value;
  }
  // Reading part of the text still yields a value: "12ab" gives 12 and position 3.
  pos = i == n ? 0 : int32_t(i + 1);
}


// Common ending of a call: with an error pending, top stays where it was and nothing is pushed.
// Otherwise the n arguments are removed first and the result pushed into the freed space, so the
// push function must work from values already read out of the arguments, not read them itself.
template <typename F>
void Finish(int& top, int n, F&& push) {
  if (!ErrorText.empty()) return;
  top += n;
  push();
}

// Gives a variable its own zeroed block at run time. Returns 0 when done, 1 when it already has
// storage, 2 when a bound is INT32_MIN, 3 when a high bound is below its low one or the size is
// not positive, and 4 when the size is too large. Wrong use raises fault 674 and also returns 0,
// so 0 alone does not prove the block exists.
int64_t DvNew(const TArgs& a) {
  TTaskProgram& p = Prog();
  const TProgValue& v = a(1);
  // The argument must be a reference to a variable, not its value, since its number selects the
  // storage. Variable numbers start at 1, hence the - 1 in the indexes below.
  if (v.Storage != kValueReference || v.VarNo < 1 || size_t(v.VarNo) > p.Variables.size()) {
    ProgramFault(674);
    return 0;
  }
  // The address table has to cover the variable before it is indexed.
  if (p.VarAddress.size() < p.Variables.size()) p.PrepareRunStorage();
  if (p.VarAddress[size_t(v.VarNo) - 1]) return 1;
  TProgVariable& var = p.Variables[size_t(v.VarNo) - 1];
  int64_t total = 0;
  int64_t size = var.Size;
  if (var.DimCount > 0 && var.DimRecord >= 1 && var.DimRecord <= p.DimRecords.size()) {
    TDimRecord& rec = p.DimRecords[var.DimRecord - 1];
    const int dims = var.DimCount > kMaxDimensions ? kMaxDimensions : var.DimCount;
    // More bounds than dimensions means low and high pairs; otherwise just high bounds are given
    // and the lows are 1. With two dimensions, 2 bounds are highs, 4 are pairs, and 3 are taken as
    // incomplete pairs and raise the fault.
    const bool pairs = a.n - 1 > dims;
    if (a.n - 1 < (pairs ? 2 * dims : dims)) {
      ProgramFault(674);
      return 0;
    }
    int arg = 2;
    for (int i = 0; i < dims; ++i) {
      int32_t low = 1;
      if (pairs) low = ValueToLong(a(arg++));
      const int32_t high = ValueToLong(a(arg++));
      // Bounds are checked for a conversion error before they are compared or stored in the
      // dimension record.
      if (!ErrorText.empty()) return 0;
      if (low == INT32_MIN || high == INT32_MIN) return 2;
      if (high < low) return 3;
      rec.Dims[size_t(i)].Low = low;
      rec.Dims[size_t(i)].High = high;
    }
    // The element size is replaced by the size of the whole array, computed from the bounds just
    // stored in the record.
    size = ComputeArrayStrides(var.Size, dims, total, rec);
  } else if (var.DimCount > 0) {
    ProgramFault(674);
    return 0;
  }
  // The largest block allowed is 65520 bytes.
  if (size >= 65521 || size <= 0) return size <= 0 ? 3 : 4;
  auto block = std::make_unique<uint8_t[]>(size_t(size));
  std::memset(block.get(), 0, size_t(size));
  // The address is bound while block still owns the memory. Moving the pointer into VarOwnBlock
  // afterwards hands over ownership without moving the bytes, so the bound address stays valid.
  BindVariable(p, v.VarNo, block.get(), size_t(size));
  p.VarOwnBlock[size_t(v.VarNo) - 1] = std::move(block);
  return 0;
}

// Writes item n of the list as text, by the type letter kept with it. The text is emptied first,
// so a null list, a number outside 1 to the count, a failed read or data too short for its type
// leaves it empty.
void VectItemText(TVectList* list, int32_t n, TShortText& out) {
  out.Len = 0;
  if (!list || n < 1 || n > GetVectCount(list)) return;
  char letter = 0;
  std::string data;
  if (GetVectItem(list, n, letter, data) != kVectOk) return;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(data.data());
  // Guards the fixed-size decoders, which would otherwise read past the end of the item's bytes.
  auto need = [&](size_t k) { return data.size() >= k; };
  std::string s;
  switch (letter) {
    case 'I': if (need(4)) s = std::to_string(platform::LeGetI32(b)); break;
    case 'R': if (need(6)) s = FormatShortExponent(platform::Real48ToDouble(b)); break;
    case 'S': if (need(4)) s = FormatShortExponent(platform::SingleFromBytes(b)); break;
    case 'O': if (need(8)) s = FormatShortExponent(platform::DoubleFromBytes(b)); break;
    case 'X': if (need(10)) s = FormatShortExponent(platform::ExtendedToLongDouble(b)); break;
    case 'C': out.Assign(data); return;
    case 'B': if (need(1)) s = b[0] ? "true" : "false"; break;
    // A whole number: every digit, as the COMP item holds it.
    case 'P': if (need(8)) s = std::to_string(platform::CompToInt64(b)); break;
    case 'D': if (need(4)) s = DayNumToStr("dd.mm.yyyy", platform::LeGetI32(b)); break;
    default: ProgramFault(573); return;
  }
  out.Assign(s);
}

// The result keeps the argument's type, except that a long is computed and returned as extended.
// COMP and nonnumeric arguments raise fault 564.
void NumberFunction(TBuiltin fn, const TArgs& a, int& top) {
  const TProgValue& v = a(1);
  int type = v.Type;
  if (type == kTypeLong) type = kTypeExtn;
  else if (type != kTypeReal && type != kTypeSgle && type != kTypeDble && type != kTypeExtn) {
    ProgramFault(564);
    return;
  }
  const long double x = ValueToExtn(v);
  if (!ErrorText.empty()) return;
  long double r = 0;
  switch (fn) {
    case TBuiltin::EXP: r = std::exp(x); break;
    // Cuts towards zero, so -2.7 gives -2, not -3.
    case TBuiltin::INT: r = std::trunc(x); break;
    case TBuiltin::LN:
    case TBuiltin::LOG:
      // Written as a negation so that NaN is refused together with zero and negative numbers; SQRT
      // below does the same but lets 0 through.
      if (!(x > 0)) {
        SetErrorText(Cz("Nepřípustný argument funkce LN nebo LOG"));
        return;
      }
      r = fn == TBuiltin::LN ? std::log(x) : std::log(x) / std::log(10.0L);
      break;
    case TBuiltin::SQRT:
      if (!(x >= 0)) {
        SetErrorText(Cz("Nepřípustný argument funkce SQRT"));
        return;
      }
      r = std::sqrt(x);
      break;
    default: break;
  }
  // Errors have already returned above, so the single argument is removed directly, without
  // Finish.
  top += 1;
  switch (type) {
    case kTypeReal: PushRealResult(r, top); break;
    case kTypeSgle: PushSgleResult(float(r), top); break;
    case kTypeDble: PushDbleResult(double(r), top); break;
    default: PushExtnResult(r, top); break;
  }
}

// Compares the arguments in the type the call was compiled with, not in their own types. The
// search starts at the last argument and goes back to the first; a strict comparison means that
// equal values keep the one found earlier.
void MaxMin(bool max, uint8_t type, const TArgs& a, int& top) {
  const int n = a.n;
  if (n < 1) {
    ProgramFault(551);
    return;
  }
  switch (type) {
    case kTypeChar: {
      TShortText best, cur;
      ValueToText(a(n), best);
      // Stops at the first failed conversion; Finish then pushes nothing.
      for (int i = n - 1; i >= 1 && ErrorText.empty(); --i) {
        ValueToText(a(i), cur);
        const std::string_view x = cur.View(), y = best.View();
        const int c = x.compare(y) ;
        // byte order: string_view compares as unsigned char through char_traits
        if (max ? c > 0 : c < 0) best = cur;
      }
      Finish(top, n, [&] { PushTextResult(best.View(), top); });
      return;
    }
    // False ranks below true, so MAX works as "or" over the arguments and MIN as "and".
    case kTypeBool: {
      bool best = ValueToBool(a(n));
      for (int i = n - 1; i >= 1; --i) {
        const bool c = ValueToBool(a(i));
        if (max ? c > best : c < best) best = c;
      }
      Finish(top, n, [&] { PushBoolResult(best, top); });
      return;
    }
    // Dates are day numbers in the same 32-bit form as longs, so both share the loop and differ in
    // conversion and push.
    case kTypeLong:
    case kTypeDate: {
      int32_t best = type == kTypeLong ? ValueToLong(a(n)) : ValueToDate(a(n));
      for (int i = n - 1; i >= 1; --i) {
        const int32_t c = type == kTypeLong ? ValueToLong(a(i)) : ValueToDate(a(i));
        if (max ? c > best : c < best) best = c;
      }
      Finish(top, n, [&] { type == kTypeLong ? PushLongResult(best, top) : PushDateResult(best, top); });
      return;
    }
    case kTypeReal:
    case kTypeSgle:
    case kTypeDble:
    case kTypeExtn:
    case kTypeComp: {
      // Each argument is first brought to the common type and then widened, so values are compared
      // at that type's precision and the winner fits it when pushed.
      auto conv = [&](const TProgValue& v) -> long double {
        switch (type) {
          case kTypeReal: return ValueToReal(v);
          case kTypeSgle: return ValueToSgle(v);
          case kTypeDble: return ValueToDble(v);
          case kTypeComp: return RoundEven(ValueToComp(v));
          default: return ValueToExtn(v);
        }
      };
      long double best = conv(a(n));
      for (int i = n - 1; i >= 1; --i) {
        const long double c = conv(a(i));
        if (max ? c > best : c < best) best = c;
      }
      Finish(top, n, [&] {
        switch (type) {
          case kTypeReal: PushRealResult(best, top); break;
          case kTypeSgle: PushSgleResult(float(best), top); break;
          case kTypeDble: PushDbleResult(double(best), top); break;
          case kTypeComp: PushCompResult(best, top); break;
          default: PushExtnResult(best, top); break;
        }
      });
      return;
    }
    default: ProgramFault(551); return;
  }
}

}  // namespace

// Null for a number outside the table; the caller must test it.
const TBuiltinRow* BuiltinRow(int n) { return n >= 1 && n <= kBuiltinCount ? &kBuiltins[n - 1] : nullptr; }

// Handlers are asked in the order they were registered. Adding one again changes nothing, so
// repeated setup is harmless.
void RegisterBuiltinHandler(TBuiltinHandler handler) {
  for (TBuiltinHandler h : Handlers())
    if (h == handler) return;
  Handlers().push_back(handler);
}

void ResetBuiltinHandlers() { Handlers().clear(); }

// item.N1 carries the function number in its low byte and item.N2 the argument count. On return
// top points past the removed arguments and at the result; after a failure caught by Finish it is
// unchanged.
void CallBuiltinFunction(const TExprItem& item, int& top) {
  TTaskProgram* prog = RunContext.Program;
  const int number = item.N1 & 0xFF;
  const TBuiltin fn = TBuiltin(number);
  const int n = item.N2;
  const TBuiltinRow* row = BuiltinRow(number);
  const int limit = RunContext.Top;
  // RunContext.Top is the upper end of the stack, so top + n beyond it means fewer than n values
  // are there. The test for a missing row must come before its argument count is read.
  if (!prog || !row || n < 0 || top + n > limit || (row->Args >= 0 && n != row->Args)) {
    ProgramFault(552);
    return;
  }
  const TArgs a{top, n};
  // Working texts shared by the cases. Several results are views into them, so they have to live
  // until the push is done.
  TShortText t, u, w;
  switch (fn) {
    case TBuiltin::SUB: {
      ValueToText(a(1), t);
      int32_t i = ValueToLong(a(2)), k = ValueToLong(a(3));
      // A start below 1 means 1. A negative length becomes 0, since cast to size_t it would take
      // the rest of the text. SUB of "abcdef", 3, 2 gives "cd"; a start past the end gives an
      // empty text.
      if (i < 1) i = 1;
      if (k < 0) k = 0;
      std::string_view s = t.View();
      std::string_view r = size_t(i) > s.size() ? std::string_view() : s.substr(size_t(i) - 1, size_t(k));
      Finish(top, n, [&] { PushTextResult(r, top); });
      return;
    }
    case TBuiltin::LEN:
      ValueToText(a(1), t);
      Finish(top, n, [&] { PushLongResult(t.Len, top); });
      return;
    case TBuiltin::DEL: {
      ValueToText(a(1), t);
      const int32_t i = ValueToLong(a(2)), k = ValueToLong(a(3));
      std::string s(t.View());
      // A start outside the text or a length of 0 or less deletes nothing. A length past the end
      // is cut by erase: "abcdef", 5, 10 leaves "abcd".
      if (i >= 1 && size_t(i) <= s.size() && k > 0) s.erase(size_t(i) - 1, size_t(k));
      Finish(top, n, [&] { PushTextResult(s, top); });
      return;
    }
    case TBuiltin::INS: {
      ValueToText(a(1), t);
      ValueToText(a(2), u);
      int32_t i = ValueToLong(a(3));
      if (i < 1) i = 1;
      std::string s(u.View());
      // The first argument goes into the second before position i, or at the end when i is past
      // it: "X", "abc", 2 gives "aXbc".
      s.insert(size_t(i) > s.size() ? s.size() : size_t(i) - 1, t.View());
      Finish(top, n, [&] { PushTextResult(s, top); });
      return;
    }
    case TBuiltin::POS: {
      ValueToText(a(1), t);
      ValueToText(a(2), u);
      int32_t i = ValueToLong(a(3));
      if (i < 1) i = 1;
      int32_t r = 0;
      const std::string_view s = u.View();
      // An empty text to search for gives 0, where find would report a match at the start.
      if (t.Len > 0 && size_t(i) <= s.size()) {
        // 300 is more than a short text can hold, so the search covers everything from i on. The
        // position found is turned back into one in the whole text: "b" in "abcb" from 3 is found
        // at offset 1, giving 4.
        const size_t p = s.substr(size_t(i) - 1, 300).find(t.View());
        if (p != std::string_view::npos) r = i + int32_t(p);
      }
      Finish(top, n, [&] { PushLongResult(r, top); });
      return;
    }
    case TBuiltin::REPT: {
      ValueToText(a(1), t);
      const int32_t k = ValueToLong(a(2));
      w.Len = 0;
      // Stops when the text is full at 255 characters; an empty text ends the loop at once instead
      // of running k times.
      for (int32_t i = 0; i < k && t.Len > 0 && w.Len < 255; ++i) w.Append(t.View());
      Finish(top, n, [&] { PushTextResult(w.View(), top); });
      return;
    }
    case TBuiltin::REPL: {
      ValueToText(a(1), t);
      ValueToText(a(2), u);
      int32_t i = ValueToLong(a(3));
      if (i < 1) i = 1;
      std::string s(u.View());
      if (i < 256) {
        // The second argument is overwritten from position i and first padded with blanks to reach
        // the end of the new part: "XY" into "abc" at 5 needs 6 characters and gives "abc XY".
        // Anything past 255 is dropped.
        const size_t len = std::min<size_t>(255, size_t(i) + t.Len - 1);
        if (s.size() < len) s.append(len - s.size(), ' ');
        for (size_t j = 0; j < t.Len && size_t(i) + j <= len; ++j) s[size_t(i) - 1 + j] = t.Data[j];
      }
      Finish(top, n, [&] { PushTextResult(s, top); });
      return;
    }
    case TBuiltin::LTRIM:
    case TBuiltin::RTRIM:
    case TBuiltin::TRIM: {
      ValueToText(a(1), t);
      std::string_view s = t.View();
      if (fn != TBuiltin::RTRIM) s = TrimLeft(s);
      if (fn != TBuiltin::LTRIM) s = TrimRight(s);
      Finish(top, n, [&] { PushTextResult(s, top); });
      return;
    }
    case TBuiltin::UPCASE:
    case TBuiltin::LOCASE:
      ValueToText(a(1), t);
      for (size_t i = 0; i < t.Len; ++i)
        t.Data[i] = char(fn == TBuiltin::UPCASE ? Cp1250Upper(uint8_t(t.Data[i])) : Cp1250Lower(uint8_t(t.Data[i])));
      Finish(top, n, [&] { PushTextResult(t.View(), top); });
      return;
    case TBuiltin::STRPACK: {
      ValueToText(a(1), t);
      std::string_view s = TrimRight(TrimLeft(t.View()));
      w.Len = 0;
      // Blanks and control characters go from inside the text too, so "a b  c" becomes "abc". The
      // result is no longer than the source, so w cannot overflow.
      for (char c : s)
        if (!IsBlankOrCtl(c)) w.Data[w.Len++] = c;
      Finish(top, n, [&] { PushTextResult(w.View(), top); });
      return;
    }
    case TBuiltin::TRANSLATE: {
      ValueToText(a(1), t);
      ValueToText(a(2), u);
      ValueToText(a(3), w);
      std::string s(t.View());
      // The third argument is passed before the second; keep this order when changing the call.
      MapChars(s, w.View(), u.View());
      Finish(top, n, [&] { PushTextResult(s, top); });
      return;
    }
    case TBuiltin::WORDCOUNT: {
      ValueToText(a(1), t);
      ValueToText(a(2), u);
      // Just the first 20 delimiters count, as in EXTRACTWORD.
      const int c = WordCount(t.View(), u.View().substr(0, 20));
      Finish(top, n, [&] { PushLongResult(c, top); });
      return;
    }
    case TBuiltin::EXTRACTWORD: {
      const int32_t k = ValueToLong(a(1));
      ValueToText(a(2), t);
      ValueToText(a(3), u);
      const std::string_view r = ExtractWord(k, t.View(), u.View().substr(0, 20));
      Finish(top, n, [&] { PushTextResult(r, top); });
      return;
    }
    case TBuiltin::STR:
    case TBuiltin::STRZ:
      if (n < 1 || n > 3) {
        ProgramFault(446);
        return;
      }
      StrText(a, fn == TBuiltin::STRZ, t);
      Finish(top, n, [&] { PushTextResult(t.View(), top); });
      return;
    // Gives back two things: the position of the first unread character is stored through the
    // second argument, and the number is pushed as the result.
    case TBuiltin::VAL: {
      ValueToText(a(1), t);
      // Copied, because the argument entry is given up before the position is stored through it.
      const TProgValue target = a(2);
      if (target.Storage != kValueReference) {
        ProgramFault(552);
        return;
      }
      std::string_view s = TrimRight(TrimLeft(t.View()));
      long double x = 0;
      int32_t pos = 0;
      ReadNumber(s, x, pos);
      if (!ErrorText.empty()) return;
      top += n;
      uint8_t pb[4];
      platform::LePutI32(pb, pos);
      StoreValue(target, HeldValue(kTypeLong, pb, 4));
      if (!ErrorText.empty()) return;
      const long double mag = std::fabs(x);
      // The result type follows the value: a fraction gives extended, a whole number below
      // 2147483647 in size a long, a larger one below 9.2E18 a COMP, and anything else, infinity
      // included, extended. So "12.0" is a long, while "2147483647" is already a COMP.
      if (std::isfinite(x) && x != std::trunc(x)) PushExtnResult(x, top);
      else if (mag < 2147483647.0L) PushLongResult(int32_t(x), top);
      else if (mag < 9200000000000000000.0L) PushCompResult(x, top);
      else PushExtnResult(x, top);
      return;
    }
    case TBuiltin::ABS: {
      const TProgValue& v = a(1);
      switch (v.Type) {
        case kTypeLong: {
          const int32_t x = ValueToLong(v);
          // Negates in unsigned arithmetic, because negating INT32_MIN as a signed number would
          // overflow.
          Finish(top, n, [&] { PushLongResult(x < 0 ? int32_t(0u - uint32_t(x)) : x, top); });
          return;
        }
        case kTypeReal: { const long double x = ValueToReal(v); Finish(top, n, [&] { PushRealResult(std::fabs(x), top); }); return; }
        case kTypeSgle: { const float x = ValueToSgle(v); Finish(top, n, [&] { PushSgleResult(std::fabs(x), top); }); return; }
        case kTypeDble: { const double x = ValueToDble(v); Finish(top, n, [&] { PushDbleResult(std::fabs(x), top); }); return; }
        case kTypeExtn: { const long double x = ValueToExtn(v); Finish(top, n, [&] { PushExtnResult(std::fabs(x), top); }); return; }
        case kTypeComp: { const long double x = RoundEven(ValueToComp(v)); Finish(top, n, [&] { PushCompResult(std::fabs(x), top); }); return; }
        default: ProgramFault(442); return;
      }
    }
    case TBuiltin::EXP: case TBuiltin::INT: case TBuiltin::LN: case TBuiltin::LOG: case TBuiltin::SQRT: NumberFunction(fn, a, top); return;
    case TBuiltin::MAX:
    case TBuiltin::MIN: MaxMin(fn == TBuiltin::MAX, item.Type, a, top); return;
    case TBuiltin::YEAR:
    case TBuiltin::MONTH:
    case TBuiltin::DAY: {
      int y = 0, m = 0, d = 0;
      DecodeToday(y, m, d);
      Finish(top, n, [&] { PushLongResult(fn == TBuiltin::YEAR ? y : fn == TBuiltin::MONTH ? m : d, top); });
      return;
    }
    case TBuiltin::SDATE:
    case TBuiltin::STIME: {
      ValueToText(a(1), t);
      const std::string s = fn == TBuiltin::SDATE ? FillDateMask(t.View()) : FillTimeMask(t.View());
      Finish(top, n, [&] { PushTextResult(s, top); });
      return;
    }
    case TBuiltin::TESTOK: PushBoolResult(prog->Run.TestFlag != 0, top); return;
    case TBuiltin::RELFOUND: { const bool r = IsRelFound(a(1)); Finish(top, n, [&] { PushBoolResult(r, top); }); return; }
    case TBuiltin::REMDIA: {
      ValueToText(a(1), t);
      const std::string s = StripDiacritics(t.View());
      Finish(top, n, [&] { PushTextResult(s, top); });
      return;
    }
    case TBuiltin::PARAM: {
      const TProgValue& v = a(1);
      int32_t k = 0;
      switch (v.Type) {
        case kTypeLong:
        case kTypeComp: k = ValueToLong(v); break;
        case kTypeReal:
        case kTypeSgle:
        case kTypeDble:
        case kTypeExtn: {
          const long double x = ValueToExtn(v);
          // The range is tested before the cast, since converting a huge value to int32_t is
          // undefined. 9.6 passes here but rounds to 10, which the test below turns into an empty
          // text.
          k = x > 0 && x < 10 ? int32_t(RoundEven(x)) : 0;
          break;
        }
        default: ProgramFault(752); return;
      }
      std::string_view r;
      if (k >= 1 && k <= 9) r = PlatformSettings.Param[size_t(k) - 1];
      Finish(top, n, [&] { PushTextResult(r, top); });
      return;
    }
    case TBuiltin::RIGHTS: {
      const TProgValue v = a(1);
      // A value that does not come from a task's field gets 15. A field gets its entry in the
      // rights table, or 0 when its slot or number lies outside the table.
      int32_t r = 15;
      if (v.FieldNo != 0 && v.TaskSlot != 0) {
        r = 0;
        if (v.TaskSlot <= kRightsSlots && v.FieldNo <= prog->Rights[v.TaskSlot].size())
          r = prog->Rights[v.TaskSlot][v.FieldNo - 1];
      }
      Finish(top, n, [&] { PushLongResult(r, top); });
      return;
    }
    case TBuiltin::SUBTASK: PushTextResult(Cp1250UpperStr(prog->Title), top); return;
    case TBuiltin::GNAME: PushTextResult(std::string_view(PlatformSettings.NetUserGroup).substr(0, 32), top); return;
    case TBuiltin::UNAME: case TBuiltin::UNAMEF: case TBuiltin::GSELTAG: PushTextResult({}, top); return;
    case TBuiltin::ERRONLY: PushBoolResult(prog->ErrorsOnly != 0, top); return;
    case TBuiltin::INFLDI: Finish(top, n, [&] { PushLongResult(0, top); }); return;
    case TBuiltin::INFLDD: PushTextResult({}, top); return;
    case TBuiltin::DVNEW: {
      // The table leaves the count open, and DvNew reads argument 1 without a check of its own.
      if (n < 1) {
        ProgramFault(674);
        return;
      }
      const int64_t r = DvNew(a);
      Finish(top, n, [&] { PushLongResult(int32_t(r), top); });
      return;
    }
    case TBuiltin::DATEVALID:
    case TBuiltin::DMYTODATE: {
      const int32_t d = ValueToLong(a(1)), m = ValueToLong(a(2)), y = ValueToLong(a(3));
      if (fn == TBuiltin::DATEVALID) Finish(top, n, [&] { PushBoolResult(IsValidDate(d, m, y), top); });
      else Finish(top, n, [&] { PushDateResult(DateToDayNum(d, m, y), top); });
      return;
    }
    case TBuiltin::DATEINC: {
      const int32_t x = ValueToDate(a(1));
      const int32_t d = ValueToLong(a(2)), m = ValueToLong(a(3)), y = ValueToLong(a(4));
      Finish(top, n, [&] { PushDateResult(IncDayNum(x, d, m, y), top); });
      return;
    }
    case TBuiltin::DAYOFWEEK: {
      const int32_t x = ValueToDate(a(1));
      const int d = DayOfWeekNum(x);
      // Day 0 becomes 7, so it closes the week instead of opening it.
      Finish(top, n, [&] { PushLongResult(d == 0 ? 7 : d, top); });
      return;
    }
    case TBuiltin::CHARTODATE: {
      ValueToText(a(1), t);
      ValueToText(a(2), u);
      const int32_t d = StrToDayNum(t.View(), u.View());
      Finish(top, n, [&] { PushDateResult(d, top); });
      return;
    }
    case TBuiltin::DATETOCHAR: {
      ValueToText(a(1), t);
      const int32_t x = ValueToDate(a(2));
      const std::string s = DayNumToStr(t.View(), x);
      Finish(top, n, [&] { PushTextResult(s, top); });
      return;
    }
    case TBuiltin::TODAY: PushDateResult(TodayDayNum(), top); return;
    case TBuiltin::VCCOUNT: {
      TVectList* l = ValueToVect(a(1));
      const int32_t c = l ? GetVectCount(l) : 0;
      Finish(top, n, [&] { PushLongResult(c, top); });
      return;
    }
    case TBuiltin::VCINDEXOF: {
      TVectList* l = ValueToVect(a(1));
      uint8_t buf[256];
      char letter = 0;
      const int size = ValueToBuffer(a(2), a(2).Type, buf, letter);
      // After a failed conversion neither the size nor the letter can be relied on, so the buffer
      // must not be used.
      if (!ErrorText.empty()) return;
      std::string_view data(reinterpret_cast<const char*>(buf), size_t(size));
      if (letter == 'C') data.remove_prefix(1);  // vector texts are kept without length byte
      // A null list gives 0, the same as for VCCOUNT.
      const int r = l ? FindVectItem(l, letter, data) : 0;
      Finish(top, n, [&] { PushLongResult(r, top); });
      return;
    }
    case TBuiltin::VCGETS: {
      TVectList* l = ValueToVect(a(1));
      const int32_t k = ValueToLong(a(2));
      if (!ErrorText.empty()) return;
      VectItemText(l, k, t);
      Finish(top, n, [&] { PushTextResult(t.View(), top); });
      return;
    }
    case TBuiltin::MEMAVAIL: case TBuiltin::MAXAVAIL: PushLongResult(0, top); return;
    case TBuiltin::CENTER: {
      ValueToText(a(1), t);
      int32_t k = ValueToLong(a(2));
      if (k > 255) k = 255;
      std::string s(t.View());
      // The signed comparison keeps a negative width from turning into a huge one; a text already
      // wide enough is left whole.
      if (int32_t(s.size()) < k) {
        // An odd blank goes to the right: "abc" in width 10 gets 3 blanks before and 4 after.
        const size_t before = (size_t(k) - s.size()) / 2;
        s.insert(0, before, ' ');
        s.append(size_t(k) - s.size(), ' ');
      }
      Finish(top, n, [&] { PushTextResult(s, top); });
      return;
    }
    case TBuiltin::RANDOM:
      // Steps the shared seed and scales the new seed by 2 to the 32nd. The same starting seed
      // therefore repeats the same series of numbers.
      RandSeed = RandSeed * 134775813u + 1u;
      PushRealResult(static_cast<long double>(RandSeed) / 4294967296.0L, top);
      return;
    case TBuiltin::ISNULL: { const bool r = IsNullValue(a(1)); Finish(top, n, [&] { PushBoolResult(r, top); }); return; }
    case TBuiltin::FLDEXITC: PushLongResult(prog->FieldExitCode, top); return;
    default: break;
  }
  // The first of these to return true ends the call. It gets top by reference and the arguments
  // still on the stack, so removing them and pushing the result is its job.
  if (CallTextFileFunction(number, n, top)) return;
  if (CallTaskFunction(number, n, top)) return;
  for (TBuiltinHandler h : Handlers())
    if (h(number, n, top)) return;
  // A number listed in the table that nothing took over ends in the same fault as a bad call.
  ProgramFault(552);
}

}  // namespace qvo
