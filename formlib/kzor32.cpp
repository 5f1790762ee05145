// The exports of kzor32.h: the process-wide table of open forms, the first
// open's set-up (folders, kzor.cfg, the form archive), opening a part,
// closing all, painting a page and its size.
#include "formlib/kzor32.h"


#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "formlib/deklar.h"
#include "formlib/formtable.h"
#include "formlib/kzorcfg.h"
#include "formlib/sheetbuild.h"
#include "formlib/ziparch.h"

namespace qvo::formlib {

namespace {

struct FormTable {
  GrowArray<FormSlot> forms;
  std::string programFolder;
  std::unique_ptr<TZipArch> archive;  // the first open's
  std::string archivePath;
  // The archives later opens named in its place: the tasks of a statement
  // set each bring their forms in an archive of their own.
  std::vector<std::pair<std::string, std::unique_ptr<TZipArch>>> others;
};
std::unique_ptr<FormTable> g_table;
bool g_printing = false;

// The folder part of a path with one trailing '/' ('\' read as '/'); the
// case stays, as the files are opened by it.
std::string FolderOf(const char* path, bool wholePath) {
  std::string p = path ? path : "";
  for (char& c : p)
    if (c == '\\') c = '/';
  if (!wholePath) {
    size_t slash = p.rfind('/');
    p = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  }
  if (!p.empty() && p.back() != '/') p.push_back('/');
  return p;
}

// The resolution of the window's screen; the primary screen's without a
// window, and 96 where no screen is known.
int32_t WindowDpi(KzorWindow* window, bool vertical) {
  QScreen* screen = nullptr;
  if (window) screen = reinterpret_cast<QWindow*>(window)->screen();
  if (!screen && qGuiApp) screen = QGuiApplication::primaryScreen();
  if (!screen) return 96;
  double dpi = vertical ? screen->logicalDotsPerInchY() : screen->logicalDotsPerInchX();
  return dpi >= 1 ? int32_t(dpi + 0.5) : 96;
}

// The hourglass while a part is read (no mouse capture: the override cursor
// already keeps the user from acting on the window meanwhile).
struct Hourglass {
  Hourglass() {
    if (qGuiApp) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~Hourglass() {
    if (qGuiApp) QGuiApplication::restoreOverrideCursor();
  }
};

// A part name is a bare file name: no folder, no "..", no drive.
bool BareName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  if (name.find("..") != std::string::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  return true;
}

void CloseAll() {
  ClearLibError();
  // A job still running would print with painters about to go.
  EndRunningPrintJob();
  if (g_table) {
    for (FormSlot& slot : g_table->forms) {
      slot.sheet.reset();
      slot.statement.reset();
      slot.painter.reset();
    }
    g_table->forms.Free();
    if (g_table->archive || !g_table->others.empty()) {
      SetCurrentArchive(nullptr);
      g_table->archive.reset();
      g_table->others.clear();
    }
    g_table.reset();
  }
  // The sheets' code list belongs to the folders just given up.
  FreeSheetCodeList();
}

// An archive of definition files over the base folder. One whose directory
// cannot be read is not reported here: its parts are then not found, and
// the open fails with its own box.
std::unique_ptr<TZipArch> OpenFormArchive(const char* path) {
  auto archive = std::make_unique<TZipArch>();
  if (archive->OpenArchive(path) != 0) ClearLibError();
  archive->SetBaseFolder(BaseFolder());
  return archive;
}

// The first open's set-up. 0, or 1 when the form table cannot be had.
int32_t SetUp(KzorWindow*, const char* archivePath, const char* baseFolder, const char* programPath) {
  auto table = std::make_unique<FormTable>();
  if (table->forms.Create(10, 10) != 0) {
    WarnBox(Cz("Informace"), LibError());
    ClearLibError();
    return 1;
  }
  table->programFolder = FolderOf(programPath, false);
  SetFolders(FolderOf(baseFolder, true));
  g_table = std::move(table);
  ReadKzorConfig(g_table->programFolder);
  if (archivePath && *archivePath) {
    g_table->archive = OpenFormArchive(archivePath);
    g_table->archivePath = archivePath;
    SetCurrentArchive(g_table->archive.get());
  }
  return 0;
}

// The archive a later open reads its part from: the one it names, opened
// once; the first open's when it names none or that one.
TZipArch* ArchiveOfOpen(const char* archivePath) {
  if (!archivePath || !*archivePath || g_table->archivePath == archivePath) return g_table->archive.get();
  for (auto& [path, archive] : g_table->others)
    if (path == archivePath) return archive.get();
  g_table->others.emplace_back(archivePath, OpenFormArchive(archivePath));
  return g_table->others.back().second.get();
}

// Steps 3 to 8 of an open: 0 with the new slot filled, 3 on a failure (its
// boxes shown).
int32_t OpenPart(KzorWindow* window, const std::string& part) {
  if (!BareName(part)) {
    RefuseFileName(part);
    return 3;
  }
  if (g_table->forms.AddOne() != 0) return 3;
  FormSlot& slot = g_table->forms.Last();
  slot.painter = std::make_unique<TVykKresli>();
  if (!window) WarnBox(Cz("Informace"), Cz("Nebylo možno založit kontext příslušný handlu okna !"));
  // Without a window the screen's resolution stands in: 0 would later divide.
  slot.painter->SetResolution(WindowDpi(window, false), WindowDpi(window, true));
  slot.painter->SetOrigin(0, 0);

  size_t dot = part.rfind('.');
  char letter = dot == std::string::npos || dot + 1 >= part.size() ? 0 : StrUpper(part.substr(dot + 1, 1))[0];
  if (letter == 'L') {
    slot.sheet = std::make_unique<TVlozka>();
    slot.sheet->Path = FolderPath(kFolderVlo) + part;
    int r;
    {
      Hourglass busy;
      r = slot.sheet->Load();
    }
    if (r) {
      ErrorBox(Cz("Chyba načtení vložky !"));
      return 3;
    }
    slot.statement = std::make_unique<TVykaz>(slot.painter.get(), 3);
    slot.sheet->UseStripGeometry = 1;
    if (BuildStatementFromSheet(*slot.sheet, *slot.statement) != 0) {
      ErrorBox(Cz("Chyba naplnění výkazu z vložky !"));
      return 3;
    }
  } else {
    int kind = letter == 'M' ? 4 : letter == 'R' ? 5 : 3;
    int folder = letter == 'M' ? kFolderKme : letter == 'R' ? kFolderPri : kFolderVyk;
    slot.statement = std::make_unique<TVykaz>(slot.painter.get(), kind);
    slot.statement->fileName = FolderPath(folder) + part;
    int r;
    {
      Hourglass busy;
      r = slot.statement->ReadDefinition();
    }
    if (r) {
      ErrorBox(Cz("Chyba načtení výkazu !"));
      return 3;
    }
  }
  return 0;
}

}  // namespace

int32_t FormCount() { return g_table ? g_table->forms.Count() : 0; }

int32_t FindForm(int32_t handle, FormSlot*& slot) {
  slot = nullptr;
  if (!g_table) return 2;
  if (handle <= 0 || handle > g_table->forms.Count()) return 3;
  slot = &g_table->forms[handle - 1];
  return slot->statement ? 0 : 1;
}

int32_t CheckPage(const FormSlot& slot, int32_t page) {
  return slot.statement && page >= 1 && page <= slot.statement->doc.count ? 0 : 4;
}

bool& PrintJobRunning() { return g_printing; }

int32_t GuardedExport(const char* format, int32_t code, const std::function<int32_t()>& body,
                      const std::function<void()>& onFault) {
  std::string message;
  try {
    return body();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = Cz("neznámá výjimka");
  }
  try {
    std::string text = Cz(format);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, message);
    SetLibError(text);
    ShowLibError();
    if (onFault) onFault();
  } catch (...) {
    // Reporting failed as well (no memory left): the code still tells it.
  }
  return code;
}

}  // namespace qvo::formlib

using namespace qvo::formlib;

extern "C" {

void UzavriPozadiKzor(void) {
  try {
    CloseAll();
  } catch (...) {
    // Closing never reports.
  }
}

int32_t OtevriPozadiKzor(int32_t* handle, KzorWindow* window, const char* archivePath, const char* baseFolder,
                         const char* partFile, int32_t* pageCount, int32_t* reserved1, int32_t* reserved2,
                         int32_t /*ignored*/, const char* programPath) {
  return GuardedExport(
      "Výjimka KZOR32 při otevření pozadí KZOR (%s) !", 3,
      [&]() -> int32_t {
        ClearLibError();
        if (handle) *handle = 0;
        if (pageCount) *pageCount = 0;
        if (reserved1) *reserved1 = 0;
        if (reserved2) *reserved2 = 0;
        if (!g_table) {
          if (int32_t r = SetUp(window, archivePath, baseFolder, programPath)) return r;
        }
        // The part comes from its own archive; painting and the other
        // exports read nothing more, so the first one's is current again.
        SetCurrentArchive(ArchiveOfOpen(archivePath));
        const int32_t opened = OpenPart(window, partFile ? partFile : "");
        SetCurrentArchive(g_table->archive.get());
        if (opened == 0) {
          const FormSlot& slot = g_table->forms.Last();
          if (pageCount) *pageCount = slot.statement->doc.count;
          if (handle) *handle = g_table->forms.Count();
          return 0;
        }
        ShowLibError();
        CloseAll();
        return 3;
      },
      [] { UzavriPozadiKzor(); });
}

int32_t KresliPozadiKzor(int32_t handle, KzorCanvas* canvas, int32_t page, int32_t x, int32_t y) {
  return GuardedExport("Výjimka KZOR32 při kreslení pozadí výkazu (%s) !", 334, [&]() -> int32_t {
    ClearLibError();
    FormSlot* slot;
    if (int32_t r = FindForm(handle, slot)) return r;
    if (g_printing) return 0;
    if (int32_t r = CheckPage(*slot, page)) return r;
    QPainter* dc = reinterpret_cast<QPainter*>(canvas);
    if (!dc || !dc->isActive()) {
      ErrorBox(Cz("Nulový kontext !"));
      return 5;
    }
    // The caller's painter comes back as it was given, also after an exception.
    struct Borrow {
      QPainter* dc;
      TVykKresli& painter;
      Borrow(QPainter* d, TVykKresli& p) : dc(d), painter(p) {
        dc->save();
        painter.SetDevice(dc);
      }
      ~Borrow() {
        painter.ReleasePainterDC();
        dc->restore();
      }
    } borrow(dc, *slot->painter);
    slot->painter->SetOrigin(x, y);
    // 6: the page would take more work than a page may; the reason is in
    // LibError (and was shown the first time).
    return slot->statement->DrawPage(page - 1) ? 0 : 6;
  });
}

int32_t RozmeryStranyKzor(int32_t handle, int32_t page, float* width, float* height) {
  return GuardedExport("Výjimka KZOR32 při získání rozměrů strany pozadí (%s) !", 335, [&]() -> int32_t {
    ClearLibError();
    FormSlot* slot;
    if (int32_t r = FindForm(handle, slot)) return r;
    if (int32_t r = CheckPage(*slot, page)) return r;
    const TPageFormat& format = slot->statement->doc.Page(page - 1)->format;
    if (width) *width = format.Width;
    if (height) *height = format.Height;
    return 0;
  });
}

}  // extern "C"
