/*
 * Turns the storage engine's status codes into Czech messages that name the file concerned,
 * decides whether an operation refused by a lock is tried again, and checks data and index files
 * by reading them directly, without building a file-block. Failures pass through shared globals:
 * BTStatus holds the engine's outcome, IsamErrorFileName is set just before IsamErrorText uses it
 * up, and the finished text goes to SetDataErrorText. Both retry functions count in the same
 * LockRetryCount and LockRetryDelay, so a series begun by one is continued by the other.
 * ReadComplexHeader comes before ZeroRecordsAtEnd, which relies on the record length, count and
 * file size it fills in.
 */
#include "db/complex.h"

#include <algorithm>
#include <chrono>
#include <vector>
#include <random>

#include "common/ask.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "db/btree.h"
#include "db/engine.h"
#include "db/engine_files.h"
#include "platform/cp1250.h"
#include "platform/uiport.h"

namespace qvo {

// Good for one message: IsamErrorText puts it into the text and clears it, so it has to be set
// again before each call.
std::string IsamErrorFileName;
int32_t LastIsamErrorClass = 0;
// Conflicts met in a row. Any other outcome sets it back to 0, and so does passing
// kLockRetryLimit.
int32_t LockRetryCount = 0;
// The pause in milliseconds before the next retry, drawn during the previous one. It is 0 after a
// reset, so the very first retry does not wait; later series start with the delay left by the one
// before.
int32_t LockRetryDelay = 0;

namespace {

// A static inside the function is constructed at its first use, so the source can be set or read
// whatever the order in which other static objects are initialised.
std::function<int()>& RandomSource() {
  static std::function<int()> source;
  return source;
}
std::function<void(int)>& SleepSink() {
  static std::function<void(int)> sink;
  return sink;
}

// Gives 0 to kLockRetryDelayRange - 1 from the built-in generator. An injected source is reduced
// by the remainder instead, so it may return any non-negative number.
int NextDelay() {
  if (RandomSource()) return RandomSource()() % kLockRetryDelayRange;
  // Seeded once, at the first call without an injected source; later calls continue the same
  // sequence.
  static std::mt19937 gen(static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int>(0, kLockRetryDelayRange - 1)(gen);
}

// An injected sink receives every pause, zero included, while the real sleep is skipped for 0.
void Pause(int ms) {
  if (SleepSink())
    SleepSink()(ms);
  else if (ms > 0)
    SleepMs(ms);
}

// Empty for a null or closed complex; RetryOnLockConflict then falls back on the name its caller
// passed.
std::string ComplexFileName(TDataComplex* c) {
  return c && c->FileBlock ? BTDataFileNameKeepError(c->FileBlock) : std::string();
}

// Codes of a fault in the keys or pages of an index.
bool IndexFault(int32_t code) {
  switch (code) {
    case 10120: case 10121: case 10122: case 10170: case 10172: case 10200: case 10210: case 10220:
    case 10240: case 10245: case 10250: case 10255: case 10260: case 10265: case 10270: case 10280:
    case 10285:
      return true;
    default:
      return false;
  }
}

// The file a failure of the engine concerns: the one whose read or write
// failed, the index for a fault of its keys or pages, else the data file.
std::string FailedFileName(TFileBlock* fb, const std::string& dataName) {
  if (!BTStatus.file.empty()) return BTStatus.file;
  if (!fb || !IndexFault(BTStatus.code)) return dataName;
  // Looking up the index name can change BTStatus. If it leaves the status ok, the failure being
  // reported would be lost, and callers read BTStatus.code right after this, so the saved status
  // is put back.
  const TBTStatus saved = BTStatus;
  const std::string index = BTIndexFileName(fb);
  if (BTStatus.ok) BTStatus = saved;
  return index.empty() ? dataName : index;
}

}  // namespace

// Entry 0 of the keys describes the data file, and its PageLen is the record length. Without an
// open file-block the length of the buffer stands in.
int32_t TDataComplex::RecordLength() const {
  if (!FileBlock || FileBlock->keys.empty()) return BufferLength;
  return FileBlock->keys[0].PageLen;
}

std::string IsamCodeMessage(int32_t code) {
  // The operating system's code is carried as an offset from 9500: 9502 is shown as <2>.
  if (code >= 9500 && code <= 9899) return Cz("DOS chybový kód <") + std::to_string(code - 9500) + ">";
  if (code >= 10001 && code <= 10009) return Cz("Vážná I/O chyba při práci v SAVE módu.");
  const char* m = nullptr;
  switch (code) {
    case 9900: m = "Neplatná cesta."; break;
    case 9901: m = "Příliš mnoho otevřených souborů."; break;
    case 9903: m = "Soubor nebyl nalezen."; break;
    case 9904: m = "Neplatná značka souboru (handle)."; break;
    case 9908: m = "Chybný kód přístupu (open handle)."; break;
    case 10000: m = "Stránkový buffer nepojme <MaxHeight> indexových stránek."; break;
    case 10010: m = "Vadný TK3/2-komplex (opravit reindexací)."; break;
    case 10020: m = "Délka věty není v rozsahu 22 až 2147483647 b."; break;
    case 10030: m = "Málo paměti pro deskriptor TK3/2-komplexu."; break;
    case 10040: m = "Nedostatek paměti"; break;
    case 10050: m = "Zadán chybný počet klíčů."; break;
    case 10055: case 10125: m = "Příliš dlouhý klíč."; break;
    case 10060: m = "Příliš mnoho klíčů, nebo chyba při čtení ze souboru."; break;
    case 10065: m = "Pokus o zápis do Read-Only TK3/2-komplexu."; break;
    case 10070: m = "Chyba při čtení ze souboru."; break;
    case 10075: m = "Chyba při zápisu do souboru."; break;
    case 10080: m = "TK3/2-komplex není otevřen."; break;
    case 10090: case 10100: case 10356: m = "Málo paměti pro alokaci TK3/2-komplexu."; break;
    case 10110: m = "Drive není připraven k práci."; break;
    case 10120: m = "Délka stránky nesouhlasí s TK3/2-komplexem."; break;
    case 10121: m = "Hodnota MaxKeyLen je příliš malá."; break;
    case 10122: m = "Hodnota MaxPageSize je příliš malá."; break;
    case 10130: case 10135: m = "Do věty s pořadovým číslem 0 je zakázán přístup."; break;
    case 10140: m = "Přístup není možný."; break;
    case 10150: m = "Nedostatek handlů pro FLUSH v síti."; break;
    case 10160: m = "TK3/2-komplex nebyl korektně uzavřen."; break;
    case 10164: m = "Neplatné číslo klíče."; break;
    case 10170: m = "Konsistence TK3/2-komplexu ohrožena."; break;
    case 10172: m = "Klíč nelze přidat: index by přesáhl osm úrovní."; break;
    case 10180: m = "Neúspěšný pokus o opravu TK3/2-komplexu."; break;
    case 10190: m = "Pro rozšíření počtu handlů musíte mít nejméně DOS 3.3."; break;
    case 10191: m = "Málo paměti pro novou tabulku handlů."; break;
    case 10192: m = "Nelze inicializovat novou tabulku handlů."; break;
    case 10200: m = "Nebyl nalezen žádný vyhovující klíč."; break;
    case 10205: m = "Datová věta je právě uzamčena."; break;
    case 10210: m = "Klíč nenalezen a větší neexistují."; break;
    case 10215: m = "Reindexace se nezdařila, TK3/2-komplex nekonzistentní."; break;
    case 10220: m = "Klíč k vymazání nebyl nalezen."; break;
    case 10230: m = "Duplicitní hodnota klíče. Věta zrušena."; break;
    case 10240: case 10250: m = "Nebyl nalezen žádný větší klíč."; break;
    case 10245: case 10260: m = "Nebyl nalezen žádný menší klíč."; break;
    case 10255: case 10265: m = "Indexsekvenční přístup není povolen (PrevKey, NextKey)."; break;
    case 10270: m = "Nebyla nalezena vyhovující dvojice  Klíč / Číslo věty."; break;
    case 10275: m = "Nebyla nalezena platná věta se zadaným pořad. číslem."; break;
    case 10280: case 10285: m = "Prázdný index."; break;
    case 10306: m = "Příliš mnoho přístupů do TK3/2-komplexu."; break;
    case 10310: m = "Chyba při inicializaci sítě."; break;
    case 10315: m = "Chyba při ukončení práce sítě."; break;
    case 10322: case 10323: m = "TK3/2-komplex nelze uzavřít pro neodstranitelné uzamčení."; break;
    case 10330: m = "Neúspěšný pokus o uzamčení TK3/2-komplexu."; break;
    case 10332: m = "Neúspěšný pokus o uzamčení TK3/2-komplexu pro čtení."; break;
    case 10335: m = "Neúspěšný pokus o uzamčení věty."; break;
    case 10337: m = "Neúspěšný pokus o uzamčení věty pro nedostatek paměti."; break;
    case 10340: case 10341: case 10342: m = "Neúspěšný pokus o odemčení TK3/2-komplexu."; break;
    case 10345: m = "Neúspěšný pokus o odemčení věty."; break;
    case 10355: case 10390: case 10397: case 10399: m = "TK3/2-komplex nepřístupný (uzamčen)."; break;
    case 10360:
      m = "Oprava TK3/2-komplexu při otevření není možná, protože k němu není výhradní přístup.";
      break;
    case 10398: m = "TK3/2-komplex musí být uzamčen."; break;
    case 10410: m = "TK3/2 soubor nebyl nalezen."; break;
    case 10411: m = "Není možno zřídit pracovní buffery - málo paměti."; break;
    case 10412: m = "Datová věta delší než 64Kb."; break;
    case 10415: m = "Příliš velký počet vět."; break;
    case 10420: case 10425: m = "Relativní pozice nebo měřítko neplatné."; break;
    case 10430: m = "V módu \"read-only\" nelze napravovat poškozená data."; break;
    case 10435: m = "Stránka indexu větší než 16Kb."; break;
    case 10440: m = "V módu \"read-only\" není vytvářen dialogový soubor."; break;
    case 10445: m = "Vadný TK3/2-komplex."; break;
    case 10446: m = "Pokus o rekurzivní volání B-Tree-Isam."; break;
    case 10450: m = "Inicializace již byla provedena."; break;
    case 10455: m = "Ještě nebyla provedena inicializace."; break;
    case 10460: m = "Reorganizace TK3/2-komplexu skončila neúspěšně."; break;
    case 10465: m = "Datový soubor a SAVE-soubor existují současně."; break;
    case 10470: m = "Chyba při tvorbě klíče."; break;
    case 10475: m = "Chyba při restrukturalizaci datové věty."; break;
    case 10480: m = "TK2/3-komplex nelze otevřít v síťovém módu."; break;
    default: break;
  }
  // A code without a text yields an empty string, so the finished message then carries little more
  // than the file name.
  return m ? Cz(m) : std::string();
}

std::string IsamErrorText(int32_t code, std::string_view before) {
  // A long name is shortened in its middle, so that the message stays whole.
  std::string text = NamedText(before, IsamErrorFileName, " " + IsamCodeMessage(code));
  // Cleared only after the text is built, so that a later failure that sets no name does not blame
  // this file.
  IsamErrorFileName.clear();
  return text;
}

// The error class is recorded even when there is no error, so LastIsamErrorClass always reflects
// the latest report. With code 0 a text set earlier stays as it is.
void ReportIsamError(TFileBlock* fileBlock) {
  LastIsamErrorClass = BTErrorClass();
  if (BTStatus.code == 0) return;
  IsamErrorFileName = FailedFileName(fileBlock, fileBlock ? BTDataFileNameKeepError(fileBlock) : std::string());
  SetDataErrorText(IsamErrorText(BTStatus.code));
}

// The null test matters when both are null: two missing complexes do not count as the primary one.
bool IsPrimaryComplex(const TDataComplex* complex, const TDataComplex* taskComplex) {
  return complex != nullptr && complex == taskComplex;
}

// These three take no lock. They only reset the status, so a failure left by an earlier engine
// call is not mistaken for a refused lock.
void LockRecord(TDataComplex*, int32_t) { BTResetStatus(); }
void UnlockRecord(TDataComplex*, int32_t) { BTResetStatus(); }
void LockComplex(TDataComplex*, int) { BTResetStatus(); }

// Passing an empty function brings back the built-in generator, as NextDelay tests the source at
// each call. The sleep sink below works the same way.
void SetLockRetryRandom(std::function<int()> random) { RandomSource() = std::move(random); }
void SetLockRetrySleep(std::function<void(int)> sleep) { SleepSink() = std::move(sleep); }

// Also drops the injected source and sink. The built-in generator in NextDelay is not reseeded and
// goes on with its sequence.
void ResetComplexState() {
  IsamErrorFileName.clear();
  LastIsamErrorClass = 0;
  LockRetryCount = 0;
  LockRetryDelay = 0;
  RandomSource() = nullptr;
  SleepSink() = nullptr;
}

namespace {

// The question after the silent retries; true: go on trying.
bool AskGoOn(const std::string& name) {
  bool cancelled = false;
  bool yes = AskYesNo(16, 0, NamedText("", name, Cz(" uzamčen - opakovat")),
                      Cz("Uzamčení již mohlo být zrušeno, pokusíme se provést požad.akci znovu."),
                      Cz("Uzamčení je zřejmě trvalejšího rázu, rezignujeme na provedení akce."), true,
                      cancelled);
  // Cancelling the question counts as going on; only a plain no gives up.
  return yes || cancelled;
}

}  // namespace

// Called after an engine operation: true asks the caller to run it again, false means it is
// settled, either done or failed with the error text set. Conflicts 1 to kLockRetryLimit in a row
// return true silently; the next one asks the user, or gives up at once when Ask is false.
bool RetryOnLockConflict(TDataComplex* c, bool ask, std::string_view closedName) {
  // A text still waiting is shown first, because a failure found below would replace it.
  if (!DataErrorText.empty()) {
    ShowErrorBox(DataErrorText);
    DataErrorText.clear();
  }
  std::string name = ComplexFileName(c);
  if (name.empty()) name = closedName;
  // Only error class 2 is a lock conflict. Success and every other failure end the series, and
  // only the failure sets a text.
  if (BTStatus.ok || BTErrorClass() != 2) {
    LockRetryCount = 0;
    if (!BTStatus.ok) {
      IsamErrorFileName = FailedFileName(c ? c->FileBlock : nullptr, name);
      SetDataErrorText(IsamErrorText(BTStatus.code));
    }
    return false;
  }
  // The wait uses the delay drawn last time, then the next one is drawn, so the order of these two
  // lines is what lets a first retry run at once.
  Pause(LockRetryDelay);
  LockRetryDelay = NextDelay();
  ++LockRetryCount;
  if (LockRetryCount <= kLockRetryLimit) return true;
  const bool goOn = ask && AskGoOn(name);
  // Cleared whatever the answer: going on earns a full new series of silent retries before the
  // next question.
  LockRetryCount = 0;
  if (goOn) {
    DataErrorText.clear();
    BTResetStatus();
    return true;
  }
  IsamErrorFileName = name;
  SetDataErrorText(IsamErrorText(BTStatus.code));
  // The caller must still see a failure after giving up, whatever the question and the message did
  // to the status.
  BTStatus.ok = false;
  return false;
}

// The same retry scheme for a lock known only by a file name. Unlike RetryOnLockConflict it shows
// no waiting text, and it leaves BTStatus alone when the user chooses to go on.
bool RetryLockByName(bool ask, bool engineComplex, std::string_view name) {
  const std::string n(name);
  const bool conflict = !BTStatus.ok && BTErrorClass() == 2;
  // A file outside the engine is never retried. Its text is set only when the status shows no
  // conflict; on a conflict the function returns false without one.
  if (!engineComplex) {
    if (!conflict) SetDataErrorText(NamedText("", n, Cz(" nelze zamknout.")));
    return false;
  }
  if (!conflict) {
    LockRetryCount = 0;
    // Success also wipes the text of an earlier attempt, which would otherwise outlive the lock
    // that was finally obtained.
    if (BTStatus.ok) {
      DataErrorText.clear();
    } else {
      IsamErrorFileName = n;
      SetDataErrorText(IsamErrorText(BTStatus.code));
    }
    return false;
  }
  Pause(LockRetryDelay);
  LockRetryDelay = NextDelay();
  ++LockRetryCount;
  if (LockRetryCount <= kLockRetryLimit) return true;
  const bool goOn = ask && AskGoOn(n);
  LockRetryCount = 0;
  if (goOn) {
    DataErrorText.clear();
    return true;
  }
  IsamErrorFileName = n;
  SetDataErrorText(IsamErrorText(BTStatus.code));
  return false;
}

// Counts the records at the end of the data file that hold nothing but zero bytes. It returns 0
// also when the header makes no sense or the file cannot be read, and always leaves the status
// reset, so a caller cannot tell these cases apart. The file must hold record 0 and all NumRec
// records: 50 records of 100 bytes need 5100 bytes.
int32_t ZeroRecordsAtEnd(const std::string& fileName, const TComplexHeader& header) {
  if (header.LenRec <= 0 || header.NumRec <= 0 || header.FileSize < (int64_t(header.NumRec) + 1) * header.LenRec)
    return 0;
  TBTFile f;
  BTResetStatus();
  BTSetFileName(f, fileName);
  BTOpenFile(f, true);
  if (!BTStatus.ok) {
    BTResetStatus();
    return 0;
  }
  // Whole records per read of at most 64 KiB: 655 for a length of 100. A record longer than that
  // would give 0 and stall the loop, hence at least one.
  const int32_t perBlock = std::max<int32_t>(1, 65536 / header.LenRec);
  std::vector<uint8_t> block;
  int32_t zeros = 0;
  for (int32_t last = header.NumRec; last >= 1;) {
    // Blocks run from the end towards record 1. With 1000 records of 100 bytes, the first read
    // takes records 346 to 1000 at offset 34600, the second records 1 to 345.
    const int32_t n = std::min(perBlock, last);
    block.assign(size_t(n) * size_t(header.LenRec), 0);
    BTReadAt(f, int64_t(last - n + 1) * header.LenRec, block.size(), block.data());
    if (!BTStatus.ok) {
      // A count from part of the tail is not reported; a failed read gives 0.
      zeros = 0;
      break;
    }
    // Ends as the number of records up to the last one with a non-zero byte: 650 of 655 means five
    // zero records and the end of the search. Only 0, a block entirely zero, lets the loop move on
    // to the block before.
    int32_t i = n;
    while (i > 0 && std::all_of(block.begin() + ptrdiff_t(i - 1) * header.LenRec,
                                block.begin() + ptrdiff_t(i) * header.LenRec, [](uint8_t b) { return b == 0; }))
      --i;
    zeros += n - i;
    if (i > 0) break;
    last -= n;
  }
  BTCloseFile(f);
  BTResetStatus();
  return zeros;
}

// Reads the 21-byte header of a data file and the file's size. On failure the error text is set
// and false returned, with the header fields other than FileSize untouched.
bool ReadComplexHeader(const std::string& fileName, TComplexHeader& header, bool readOnly) {
  TBTFile f;
  BTResetStatus();
  BTSetFileName(f, fileName);
  BTOpenFile(f, readOnly);
  uint8_t h[kDataHeaderLen] = {};
  if (BTStatus.ok) {
    BTReadAt(f, 0, kDataHeaderLen, h);
    if (BTStatus.ok) BTFileSize(f, header.FileSize);
    // Closing can overwrite the status, so a failed read or size query is put back afterwards.
    // When those went well, a failed close is itself reported as the failure.
    TBTStatus saved = BTStatus;
    BTCloseFile(f);
    if (!saved.ok) BTStatus = saved;
  }
  if (!BTStatus.ok) {
    IsamErrorFileName = fileName;
    SetDataErrorText(IsamErrorText(BTStatus.code));
    return false;
  }
  header.FirstFree = GetI32(h);
  header.NumberFree = GetI32(h + 4);
  header.NumRec = GetI32(h + 8);
  header.LenRec = GetI32(h + 12);
  header.NumberOfKeys = GetI32(h + 16);
  header.UpdateMark = h[20];
  return true;
}

namespace {

// Whether the page of Len bytes can be a key's page: its item count within
// the items a page holds, its children within the key's pages and all of
// them or none (a leaf), its key lengths within the key's.
bool PageSane(const uint8_t* page, int32_t len, int itemsPerPage, int32_t pages) {
  // A page is a 2-byte item count, the 4-byte left child, then items of record, child, length byte
  // and key, which take the key length plus 9 bytes each.
  const int count = GetU16(page);
  // The reverse of that layout: a page of 1184 bytes with 62 items gives 1178 / 62 - 9, a key
  // length of 10.
  const int keyLen = (len - 6) / itemsPerPage - 9;
  // This bound keeps the loop below inside the page. It also refuses a zeroed page, whose count is
  // 0.
  if (count < 1 || count > itemsPerPage || keyLen < 1) return false;
  const int32_t left = GetI32(page + 2);
  if (left < 0 || left > pages) return false;
  const uint8_t* p = page + 6;
  // Child 0 means no child, so one zero among real children, or the reverse, marks a page that is
  // neither leaf nor inner page.
  for (int i = 0; i < count; ++i, p += keyLen + 9) {
    const int32_t child = GetI32(p + 4);
    if (child < 0 || child > pages || (child == 0) != (left == 0) || p[8] > keyLen) return false;
  }
  return true;
}

// Whether a key header holds what the engine's opening checks: items per
// page that divide its page into keys of 1 to 40 bytes, a free chain and a
// root within its pages.
bool KeyHeaderFits(const uint8_t* h) {
  const int32_t firstFree = GetI32(h), numberFree = GetI32(h + 4), pages = GetI32(h + 8), pageLen = GetI32(h + 12);
  const int32_t root = GetI32(h + 16), entries = GetI32(h + 22);
  // A stored 0 stands for kMaxItems.
  const int items = GetU16(h + 26) == 0 ? kMaxItems : GetU16(h + 26);
  // Tested before the key length is worked out, so the division has a sound divisor and no
  // remainder.
  if (items < 2 || items > kMaxItems || pageLen < 6 || (pageLen - 6) % items != 0) return false;
  const int keyLen = (pageLen - 6) / items - 9;
  if (keyLen < 1 || keyLen > kMaxKeyLen) return false;
  // Root 0 is an empty tree. The chain's start and its count must agree: -1 goes with no free
  // pages, a page number with at least one.
  return pages >= 0 && root >= 0 && root <= pages && (firstFree == -1 || (firstFree >= 1 && firstFree <= pages)) &&
         numberFree >= 0 && numberFree <= pages && (firstFree == -1) == (numberFree == 0) && entries >= 0;
}

}  // namespace

// True when the index cannot be used as it is, including when it cannot be opened, read or closed;
// those cases set the error text and do not write Damage. Otherwise Damage receives the finding,
// and stays empty if only an entry count differs from the live records: with 100 records, 4 of
// them free, each key must hold 96 entries.
bool IndexNeedsRebuild(const std::string& indexFileName, int32_t recCount, int32_t freeCount,
                       int32_t keyCount, std::string* damage) {
  TBTFile f;
  BTResetStatus();
  BTSetFileName(f, indexFileName);
  BTOpenFile(f, true);
  if (!BTStatus.ok) {
    IsamErrorFileName = indexFileName;
    SetDataErrorText(IsamErrorText(BTStatus.code));
    return true;
  }
  // The status is saved around the close so that the message and the caller get the read failure,
  // not the outcome of closing.
  auto failed = [&](const char* advice) {
    TBTStatus saved = BTStatus;
    BTCloseFile(f);
    BTStatus = saved;
    IsamErrorFileName = indexFileName;
    SetDataErrorText(IsamErrorText(saved.code) + Cz(advice));
    return true;
  };
  int64_t size = 0;
  BTFileSize(f, size);
  if (!BTStatus.ok) return failed("");
  // The pages lie in sets, one page of each key a set, the headers in set 0:
  // a file shorter than its highest page set was cut.
  bool differs = false, shorter = false;
  std::string wrong;
  struct Root {
    int32_t page, pages, len;
    int items;
    int64_t base;
    int key;  // the key's own number: keys without a root have no entry here
  };
  std::vector<Root> roots;
  // Pos is the offset of a key's header and also the base of its pages; after the last key it is
  // the length of a page set. Page lengths 1184 and 936 put key 2 at 1184 and make a set of 2120,
  // so page 3 of key 2 lies at 3 * 2120 + 1184 = 7544.
  int64_t pos = 0, highestPage = 0;
  for (int k = 1; k <= keyCount; ++k) {
    uint8_t h[kKeyHeaderLen];
    if (pos + kKeyHeaderLen > size) {
      shorter = true;
      break;
    }
    BTReadAt(f, pos, kKeyHeaderLen, h);
    if (!BTStatus.ok) return failed(" Zrušte vadný TKX.");
    const int32_t entries = GetI32(h + 22);
    const int32_t pageLen = GetI32(h + 12);
    const int32_t pages = GetI32(h + 8);
    const int items = GetU16(h + 26) == 0 ? kMaxItems : GetU16(h + 26);
    // A wrong count alone does not end the loop, so a damaged header of a later key is still found
    // and named.
    if (entries != recCount - freeCount) differs = true;
    // A page length that cannot be right would make the next read wander,
    // or the read of the root take room for a page no key has; a header the
    // engine would refuse would keep the complex shut, though the records
    // are whole.
    // A tree holds entries exactly when it has a root: entries under no root
    // are never walked, and a root over none leads to records long gone.
    if (pageLen <= 0 || size_t(pageLen) > kPackedPageMax || !KeyHeaderFits(h) ||
        (entries > 0) != (GetI32(h + 16) != 0)) {
      // The loop has to stop here, as the position of the next header depends on this page length.
      // Setting differs also skips the size check, which needs the complete set length.
      differs = true;
      wrong = Cz("má poškozené záhlaví klíče ") + std::to_string(k);
      break;
    }
    // Keys with no entries are left out: they have no root page to read.
    if (entries > 0 && GetI32(h + 16) != 0) roots.push_back({GetI32(h + 16), pages, pageLen, items, pos, k});
    // Sets are shared by all keys, so the key with the most pages decides how long the file must
    // be. Sets 0 to 3 of 2120 bytes need 8480.
    highestPage = std::max<int64_t>(highestPage, pages);
    pos += pageLen;
  }
  if (!shorter && !differs && size < (highestPage + 1) * pos) shorter = true;
  // Each key's root page, one read a key whatever the size of the file: a
  // page zeroed or overwritten there would end every walk of the key at once.
  if (!shorter && wrong.empty()) {
    std::vector<uint8_t> page;
    for (size_t i = 0; i < roots.size() && wrong.empty(); ++i) {
      const Root& r = roots[i];
      // Filled with zeros first, so a root number outside the key's pages, which is not read,
      // fails PageSane by its item count of 0.
      page.assign(size_t(r.len), 0);
      if (r.page >= 1 && r.page <= r.pages) BTReadAt(f, int64_t(r.page) * pos + r.base, size_t(r.len), page.data());
      if (!BTStatus.ok) return failed(" Zrušte vadný TKX.");
      if (!PageSane(page.data(), r.len, r.items, r.pages))
        wrong = Cz("má poškozenou kořenovou stránku klíče ") + std::to_string(r.key);
    }
  }
  BTCloseFile(f);
  if (!BTStatus.ok) {
    IsamErrorFileName = indexFileName;
    SetDataErrorText(IsamErrorText(BTStatus.code));
    return true;
  }
  // This cannot replace another finding: a damaged header stops the size check, and a short file
  // stops the root check.
  if (shorter) wrong = Cz("je kratší, než udávají jeho záhlaví");
  if (damage) *damage = wrong;
  return differs || shorter || !wrong.empty();
}

}  // namespace qvo
