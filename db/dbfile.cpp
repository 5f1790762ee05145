/*
 * Gives the table layer a file that keeps its own position and turns failures into one shared
 * message. Seek only records where the next transfer starts; ReadBlock and WriteBlock work at that
 * offset and move it by the bytes really transferred. A failing call hands a DOS-style code to
 * DbErrorHandler, which puts the Czech text and the file's name into DataErrorText. Success does
 * not empty that text, so a caller can make several calls and test once, but has to clear an old
 * error itself. Assign comes before Open, and a handle above 0 is what counts as open.
 */
#include "db/dbfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/failure.h"
#include "platform/textname.h"
#include "db/fileops.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

TDbError DbErrorHandler;

void TDbError::Fatal(std::string_view text) {
  std::string line = Cz(" Chyba DB: ") + std::string(text) + ".\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  std::exit(1);
}

void TDbError::Abstract() {
  std::string line = Cz("Nedefinovaná metoda") + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  std::exit(1);
}

std::string TDbError::ErrorText(int code) {
  const char* t = nullptr;
  switch (code) {
    case 0: return {};
    case 1: t = "Neplatný kód funkce DOS"; break;
    case 2: t = "Soubor nebyl nalezen"; break;
    case 3: t = "Cesta nebyla nalezena"; break;
    case 4: t = "Příliš mnoho otevřených souborů"; break;
    case 5: t = "Pokus o nepovolený druh přístupu do souboru"; break;
    case 6: t = "Neplatný řídící blok souboru"; break;
    case 7: t = "Poškozený řídící blok paměti"; break;
    case 8: t = "Nedostatek paměti"; break;
    case 9: t = "Neplatná adresa bloku paměti"; break;
    case 10: t = "Neplatné informace o prostředí"; break;
    case 11: t = "Neplatný formát"; break;
    case 12: t = "Neplatný kód přístupu do souboru"; break;
    case 13: t = "Neplatná data"; break;
    case 15: t = "Neplatné číslo disku"; break;
    case 16: t = "Aktuální rejstřík není možno zrušit"; break;
    case 17: t = "Přejmenovávat lze pouze na aktivním disku"; break;
    case 18: t = "Další soubory nejsou k dispozici"; break;
    case 100: t = "Chyba čtení disku"; break;
    case 101: t = "Chyba zápisu na disk"; break;
    case 102: t = "Souboru nebyl přiřazen řídící blok"; break;
    case 103: t = "Soubor není otevřen"; break;
    case 104: t = "Soubor není otevřen pro čtení"; break;
    case 105: t = "Soubor není otevřen pro zápis"; break;
    case 106: t = "Neplatný tvar čísla"; break;
    case 150: t = "Disk je chráněn proti zápisu"; break;
    case 151: t = "Neznámý modul"; break;
    case 152: t = "Jednotka není připravena k práci"; break;
    case 153: t = "Neznámý povel"; break;
    case 154: t = "Chyba CRC v datech"; break;
    case 155: t = "Bad drive request structure length"; break;
    case 156: t = "Chyba při hledání na disku"; break;
    case 157: t = "Neznámý typ média"; break;
    case 158: t = "Sektor nebyl nalezen"; break;
    case 159: t = "Tiskárna nemá papír"; break;
    case 160: t = "Chyba zápisu na periferní zařízení"; break;
    case 161: t = "Chyba čtení z periferního zařízení"; break;
    case 162: t = "Nerozlišená chyba"; break;
    case 200: t = "Dělení nulou"; break;
    case 201: t = "Překročení povoleného rozsahu"; break;
    case 202: t = "Přetečení zásobníku"; break;
    case 203: t = "Přetečení dynamicky alokované paměti"; break;
    case 204: t = "Neplatná operace s ukazateli"; break;
    case 205: t = "Příliš velké číslo s plovoucí des. čárkou"; break;
    case 206: t = "Příliš malé číslo s plovoucí des. čárkou"; break;
    case 207: t = "Neplatná operace s čísly v plovoucí des. čárce"; break;
    case 208: t = "Nebyl instalován správce překryvných segmentů"; break;
    case 209: t = "Chyba při čtení souboru překryvných segmentů"; break;
    case 500: t = "Pokus o čtení neex. věty. Vadný index ??"; break;
    default: return "???";
  }
  return Cz(t);
}

void TDbError::SetError(int code, std::string_view fileName) {
  if (code == 0) {
    DataErrorText.clear();
    return;
  }
  std::string text = "DB: " + ErrorText(code);
  // The text is already in code page 1250, one byte per character, so the cut cannot split a
  // letter. The "DB: " prefix counts too, which leaves 80 bytes for the description.
  if (text.size() > 84) text.resize(84);
  // A long name gives way in its middle: cut at its end, it would name some
  // other file.
  if (!fileName.empty())
    SetDataErrorText(NamedText(text + " (", fileName, ")."));
  else
    SetDataErrorText(text + ".");
}

// The result of the close is dropped here; only Close reports it.
TDbFile::~TDbFile() {
  if (handle_ > 0) CurrentFileOps().Close(handle_);
}

// Empties the name as well, so Assign has to run again before the next Open.
void TDbFile::Init() {
  if (handle_ > 0) CurrentFileOps().Close(handle_);
  handle_ = 0;
  mode_ = 0;
  name_.clear();
  pos_ = 0;
}

std::string TDbFile::NameOf() const { return name_; }

// The full name is kept: a path cut to its first 80 bytes would name some
// other file.
void TDbFile::Assign(std::string_view name) { name_ = std::string(name); }

void TDbFile::Report(int code) { DbErrorHandler.SetError(code, NameOf()); }

void TDbFile::Open(int mode) {
  bool create = false, readOnly = false;
  switch (mode) {
    case 0: case 66: break;
    case 1: case 64: readOnly = true; break;
    case 2: create = true; break;
    default:
      Report(12);
      return;
  }
  // An invalid mode has returned by now and leaves an open file as it was; a valid one gives up
  // the old handle even if the new open then fails.
  if (handle_ > 0) {
    CurrentFileOps().Close(handle_);
    handle_ = 0;
  }
  std::string path = create ? name_ : platform::ResolvePath(name_);
  int h = CurrentFileOps().Open(platform::PathToOs(path), create, readOnly);
  if ((h == -EACCES || h == -EROFS || h == -EPERM) && !create && !readOnly) {
    // A table the user may only read (a code list installed read-only) is
    // read; a write to it is refused (105) instead of the whole task.
    const int r = CurrentFileOps().Open(platform::PathToOs(path), false, true);
    // Only a successful second try replaces h, so when both fail the message is about the first
    // one, the read-write open.
    if (r > 0) {
      h = r;
      readOnly = true;
    }
  }
  if (h <= 0) {
    Report(platform::DosErrorFromErrno(-h, name_));
    return;
  }
  handle_ = h;
  // With 1, WriteBlock refuses with 105; a created file gets 2 and can be written.
  mode_ = readOnly ? 1 : 2;
  pos_ = 0;
}

// No file operation happens here, so a position past the end is accepted and can only show up in
// the transfer that follows.
void TDbFile::Seek(int64_t position) {
  if (handle_ <= 0) {
    Report(103);
    return;
  }
  if (position < 0) {
    Report(156);
    return;
  }
  pos_ = position;
}

size_t TDbFile::ReadBlock(void* buf, size_t count, bool allowShort) {
  if (handle_ <= 0) {
    Report(103);
    return 0;
  }
  int64_t n = CurrentFileOps().ReadAt(handle_, buf, count, pos_);
  if (n < 0) {
    Report(platform::DosErrorFromErrno(int(-n)));
    return 0;
  }
  pos_ += n;
  // A short read has already moved pos_ by n. With count 32 and allowShort set, 2 bytes pass
  // silently, while 1 or 0 bytes still report 100.
  if (size_t(n) < count && !(allowShort && n > 1)) Report(100);
  return size_t(n);
}

void TDbFile::WriteBlock(const void* buf, size_t count) {
  if (handle_ <= 0) {
    Report(103);
    return;
  }
  if (mode_ == 1) {
    Report(105);
    return;
  }
  // Tested after the open and mode checks, so an empty write to a closed or read-only file still
  // reports.
  if (count == 0) return;
  int64_t n = CurrentFileOps().WriteAt(handle_, buf, count, pos_);
  if (n < 0) {
    Report(platform::DosErrorFromErrno(int(-n)));
    return;
  }
  pos_ += n;
  // The bytes that did get out are counted in pos_, so after 101 the position lies inside the
  // block.
  if (size_t(n) < count) Report(101);
}

// Leaves pos_ alone, so it can be called between two transfers.
int64_t TDbFile::Size() {
  if (handle_ <= 0) {
    Report(103);
    return -1;
  }
  int64_t s = CurrentFileOps().Size(handle_);
  if (s < 0) {
    Report(platform::DosErrorFromErrno(int(-s)));
    return -1;
  }
  return s;
}

void TDbFile::Close() {
  if (handle_ <= 0) {
    Report(103);
    return;
  }
  int rc = CurrentFileOps().Close(handle_);
  // Cleared before the result is looked at, so the destructor does not close the same handle again
  // after a failure. The name stays, and Open can follow without Assign.
  handle_ = 0;
  if (rc != 0) Report(platform::DosErrorFromErrno(rc));
}

}  // namespace qvo
