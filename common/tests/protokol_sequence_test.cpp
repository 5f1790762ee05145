// Random sequences over two protocols and a viewer's print job against a
// model of what each sink holds: the screen a user reads (and how often it
// stopped for him), the disk file, the extra file, the screen record, the
// private copy, and the sheets each print job put on paper. The awkward
// steps come often: a second protocol or job while one prints, writes after a
// close or a failure, a disk that fills up, a printer that is not there, the
// viewer's "Přerušit", and pages that end exactly where the text ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <sstream>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/protokol.h"
#include "common/protokol_print.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/print_device.h"
#include "testkit/process.h"
#include "testkit/sequence.h"

using namespace qvo;

namespace {

constexpr int kRows = 5, kCols = 12;  // a small screen: wraps and page stops come often

// The protocol window: a grid; every wait is answered with "Pokračuj" (or
// "Konec"), and the waits are counted.
struct SeqView : TProtokolView {
  SeqView(bool* c, int* waits) : cont(c), waitCount(waits) { screen.ResizeGrid(kRows, kCols); }
  TScrollScreen& Screen() override { return screen; }
  void SetFirstButtonCaption(const std::string&) override {}
  void ShowEndButton() override {}
  void WaitForEvents() override {
    ++*waitCount;
    *cont = true;
  }
  TScrollScreen screen;
  bool* cont;
  int* waitCount;
};

// A page of paper: row -> the characters on it.
using Page = std::map<int, std::string>;

void PutText(std::string& row, int col, std::string_view text) {
  if (row.size() < size_t(col) + text.size()) row.resize(size_t(col) + text.size(), ' ');
  row.replace(size_t(col), text.size(), text);
}

// What a device was asked to draw, as sheets of text.
struct DeviceRecord {
  std::vector<testkit::RecordingPrintDevice::Op> ops;
  int width = 1000, height = 1000;
  bool begins = true;          // false: Begin fails (no printer)
  bool pdfInstead = false;     // the job went to a file for want of a printer
  std::vector<Page> Sheets() const {
    const int margin = width / 20;
    std::vector<Page> pages(1);
    for (const auto& op : ops) {
      if (op.kind == 'P') pages.emplace_back();
      if (op.kind == 'T') PutText(pages.back()[(op.y - margin) / 100], (op.x - margin) / 10, op.text);
    }
    return pages;
  }
  // 'E' ended, 'D' discarded (nothing was printed), 0 running.
  char End() const { return !ops.empty() && (ops.back().kind == 'E' || ops.back().kind == 'D') ? ops.back().kind : 0; }
};

struct SizedDevice : testkit::RecordingPrintDevice {
  explicit SizedDevice(DeviceRecord* r) : RecordingPrintDevice(&r->ops), rec(r) {}
  bool Begin() override {
    if (!rec->begins) return false;
    return true;
  }
  int PageWidth() const override { return rec->width; }
  int PageHeight() const override { return rec->height; }
  std::string FileInsteadOfPrinter() const override { return rec->pdfInstead ? "/tmp/tisk.pdf" : ""; }
  DeviceRecord* rec;
};

enum Kind : uint8_t {
  kOpen, kWrite, kClearHeld, kClose, kPressStop, kDiskFills, kInput,
  kViewerBegin, kViewerPrint, kViewerEnd, kViewerAbort, kPrinterGone, kPrinterBack,
  kPressInterrupt, kCheckAbort
};

struct Step {
  Kind kind;
  int who = 0;         // protocol 0 or 1
  uint8_t flags = 0;   // kOpen: 1 display, 2 page-wise, 4 print, 8 disk, 16 append, 32 extra, 64 record
                       // kWrite: channels; kViewerBegin: 1 info box, 2 to a PDF
  bool crlf = false, defer = false;
  int answer = 0;      // the answer to every question of the step: 0 yes, 1 no, 2 Esc
  std::string text;
};

std::string Show(const std::vector<Step>& steps) {
  static const char* names[] = {"open", "write", "clear-held", "close", "press-stop", "disk-fills", "input",
                                "viewer-begin", "viewer-print", "viewer-end", "viewer-abort", "printer-gone",
                                "printer-back", "press-interrupt", "check-abort"};
  std::ostringstream o;
  for (const Step& s : steps) {
    o << "  " << names[s.kind] << " p" << s.who << " flags=" << int(s.flags);
    if (s.kind == kWrite) o << (s.crlf ? " crlf" : "") << (s.defer ? " defer" : "");
    if (s.kind == kWrite || s.kind == kInput || s.kind == kCheckAbort) o << " answer=" << s.answer;
    if (s.kind == kOpen) o << (s.answer == 2 ? " file=missing-folder" : " file=" + std::to_string(s.answer));
    if (!s.text.empty()) {
      o << " \"";
      for (char c : s.text) {
        if (c == '\r') o << "\\r";
        else if (c == '\n') o << "\\n";
        else o << c;
      }
      o << '"';
    }
    o << '\n';
  }
  return o.str();
}

// ---------------------------------------------------------------- the model

// The sheets of one print job as a reader of the paper sees them: text placed
// by column and row; a sheet is taken only when text is printed on it (empty
// lines at the end take none, empty sheets between two printed ones stay).
struct JobModel {
  int rowsPerPage = 1, charsPerLine = 1;
  std::vector<Page> pages{Page{}};
  int row = 0, col = 0;
  int pagesPending = 0;  // pages the lines passed; their sheets come with the next text
  bool ended = false, printedAny = false;
  void Geometry(int width, int height) {
    const int margin = width / 20, usable = height - 2 * margin;
    charsPerLine = std::max(1, std::min(254, (width - 2 * margin) / 10));
    rowsPerPage = usable - margin >= margin ? (usable - 2 * margin) / 100 + 1 : 1;
  }
  void NewLine() {
    col = 0;
    if (++row >= rowsPerPage) {
      row = 0;
      ++pagesPending;
    }
  }
  void Text(std::string_view t) {
    if (t.empty()) return;
    printedAny = true;
    for (; pagesPending > 0; --pagesPending) pages.emplace_back();
    PutText(pages.back()[row], col, t);
    col += int(t.size());
  }
  // A protocol line: pieces follow each other, CR goes back, LF down.
  void Control(std::string_view line) {
    size_t i = 0;
    while (i <= line.size()) {
      size_t j = line.find_first_of("\r\n", i);
      Text(line.substr(i, (j == std::string_view::npos ? line.size() : j) - i));
      if (j == std::string_view::npos) break;
      if (line[j] == '\n') {
        const int keep = col;
        NewLine();
        col = keep;  // LF keeps the column; only CR goes back
      } else {
        col = 0;
      }
      i = j + 1;
    }
  }
  // A viewer's line: wrapped at the line width, one line per call.
  void Plain(std::string_view line) {
    for (size_t at = 0; at < line.size(); at += size_t(charsPerLine)) {
      if (at > 0) NewLine();
      col = 0;
      Text(line.substr(at, size_t(charsPerLine)));
    }
    NewLine();
  }
};

// The visible screen: every line ever shown; a user sees the last kRows.
struct ScreenModel {
  std::vector<std::string> lines{std::string()};
  int col = 0;
  int advances = 0;  // since the last page stop
  // A new line; true when it filled the page of a page-wise screen, which
  // then waits for "Pokračuj".
  bool Advance(bool pageWise) {
    const bool full = pageWise && advances >= kRows - 1;
    advances = full ? 0 : advances + 1;
    lines.emplace_back();
    return full;
  }
  // One character; true when the page is full.
  bool Put(char c, bool pageWise) {
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      return Advance(pageWise);
    } else {
      std::string& l = lines.back();
      if (l.size() <= size_t(col)) l.resize(size_t(col) + 1, ' ');
      l[size_t(col)] = c;
      if (++col >= kCols) {
        col = 0;
        return Advance(pageWise);
      }
    }
    return false;
  }
  std::vector<std::string> Visible() const {
    std::vector<std::string> out;
    const size_t from = lines.size() > size_t(kRows) ? lines.size() - kRows : 0;
    for (size_t i = from; i < lines.size(); ++i) {
      std::string l = lines[i];
      while (!l.empty() && l.back() == ' ') l.pop_back();
      out.push_back(l);
    }
    while (out.size() < size_t(kRows)) out.emplace_back();
    return out;
  }
};

struct ProtocolModel {
  bool open = false, stopped = true;
  bool display = false, pageWise = false, print = false, disk = false, extra = false, record = false;
  bool shown = false, stopPressed = false, interruptPressed = false, abort = false, diskFull = false;
  int job = -1;  // index into the jobs
  std::string copy, lastLine;
  std::vector<std::string> held;
  ScreenModel screen;
  std::array<std::string, 9> rec{};
  int recCol = 1, recLine = 1;
};

struct Model {
  std::array<ProtocolModel, 2> prot;
  std::array<std::string, 4> files;  // the disk files a0 a1 b0 b1 and the extra files as they stand
  std::array<std::string, 2> extra;
  std::array<bool, 2> extraMade{};
  std::vector<JobModel> jobs;
  int running = -1;      // the job on the printer
  int viewerJob = -1;    // the viewer's own job
  bool viewerAborted = false, viewerPdf = false;
  bool printerThere = true;
  int width = 1000, height = 1000;
  int waits[2] = {0, 0};
};

std::string Translate(std::string s) {
  for (auto& c : s) c = static_cast<char>(OutputCharTable[static_cast<unsigned char>(c)]);
  return s;
}

void RecordLine(ProtocolModel& m, std::string_view line) {
  auto advance = [&] {
    if (++m.recLine > 8) {
      for (int i = 0; i < 8; ++i) m.rec[size_t(i)] = m.rec[size_t(i) + 1];
      m.rec[8].clear();
      m.recLine = 8;
    }
  };
  for (char ch : line) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      advance();
    } else if (c == '\r') {
      m.recCol = 1;
    } else {
      if (++m.recCol > 80) {
        m.recCol = 1;
        advance();
      }
      std::string& e = m.rec[size_t(m.recLine)];
      if (e.size() < 255) e += char(c < 32 ? ' ' : c);
    }
  }
}

// --------------------------------------------------------------- the runner

class Runner {
 public:
  explicit Runner(const std::string& dir, int width, int height) : dir_(dir) {
    ui_.Clear();
    m_.width = width;
    m_.height = height;
    for (int i = 0; i < 2; ++i) m_.prot[size_t(i)] = ProtocolModel{};
    SetProtokolViewFactory([this](const std::string&, bool* c, bool*) {
      auto v = std::make_unique<SeqView>(c, &realWaits_[opening_]);
      views_[opening_] = v.get();
      return v;
    });
    SetTextPrintDeviceFactory([this](const TPrintFont&) -> std::unique_ptr<TTextPrintDevice> {
      devices_.push_back(std::make_unique<DeviceRecord>());
      DeviceRecord& r = *devices_.back();
      r.width = m_.width;
      r.height = m_.height;
      r.begins = m_.printerThere;
      r.pdfInstead = nextPdf_;
      return std::make_unique<SizedDevice>(&r);
    });
  }
  ~Runner() {
    for (int i = 0; i < 2; ++i) CloseProtokol(p_[i]);
    if (viewerPrinting_) EndTextPrint();
    SetProtokolViewFactory(nullptr);
    SetTextPrintDeviceFactory(nullptr);
    ErrorText.clear();
  }

  std::string DiskName(int who, int n) const { return dir_ + "/" + char('a' + who) + std::to_string(n) + ".txt"; }

  // Applies one step to both; the first difference a user would see.
  std::string Apply(const Step& s) {
    ui::ScriptedUi& ui = ui_;
    ui.Clear();
    ErrorText.clear();
    std::string modelError;
    std::vector<std::string> modelShown;
    ProtocolModel& pm = m_.prot[size_t(s.who)];
    TProtokol& p = p_[s.who];
    switch (s.kind) {
      case kOpen: {
        if (pm.open) return "";  // callers open a closed protocol only
        const bool display = s.flags & 1, print = s.flags & 4, disk = s.flags & 8, append = s.flags & 16;
        const bool badFolder = disk && s.answer == 2;
        const int fileNo = s.answer & 1;
        if (display) SetProtokolDisplay(p, s.flags & 2);
        p.print = print;
        if (disk) SetProtokolFile(p, badFolder ? dir_ + "/none/p.txt" : DiskName(s.who, fileNo), append);
        SetProtokolScreenRecord(p, (s.flags & 64) ? &rec_[s.who] : nullptr,
                                (s.flags & 32) ? dir_ + "/x" + std::to_string(s.who) + ".txt" : "");
        opening_ = s.who;
        const size_t devicesBefore = devices_.size();
        abort_[s.who] = false;
        OpenProtokol(p, false, &abort_[s.who]);
        // The model: a file that cannot be made is named; a second print job
        // is refused; an unavailable printer is named. A refused open leaves
        // nothing behind, and nothing reaches the printer.
        if (badFolder)
          modelError = Cz("Protokol pro výpis souboru nepřístupný.");
        else if (print && m_.running >= 0)
          modelError = Cz("Probíhá jiný tisk. Nový tisk lze zahájit až po jeho skončení.");
        else if (print && !m_.printerThere)
          modelError = Cz("Žádná tiskárna není k dispozici.");
        if (modelError.empty()) {
          const std::string keepLast = pm.lastLine;
          const std::vector<std::string> keepHeld = pm.held;
          pm = ProtocolModel{};
          pm.lastLine = keepLast;
          pm.held = keepHeld;
          pm.open = true;
          pm.stopped = false;
          pm.display = display;
          pm.pageWise = display && (s.flags & 2);
          pm.print = print;
          pm.disk = disk;
          pm.extra = s.flags & 32;
          pm.record = s.flags & 64;
          diskFile_[s.who] = fileNo;
          std::string& f = m_.files[size_t(s.who * 2 + fileNo)];
          if (disk && !(append && fileMade_[s.who * 2 + fileNo])) f.clear();
          if (disk) fileMade_[s.who * 2 + fileNo] = true;
          if (pm.extra) m_.extraMade[size_t(s.who)] = false;
          if (print) {
            m_.jobs.emplace_back();
            m_.jobs.back().Geometry(m_.width, m_.height);
            pm.job = m_.running = int(m_.jobs.size()) - 1;
            jobDevice_.push_back(devices_.size() > devicesBefore ? int(devices_.size()) - 1 : -1);
          }
        } else {
          pm.lastLine.clear();
          pm.held.clear();
          pm.abort = false;
        }
        break;
      }
      case kWrite:
        ModelWrite(s.who, s.text, s.flags, s.crlf, s.defer, s.answer, modelShown);
        QueueAnswers(s.answer);
        WriteProtokolLine(p, s.text, s.flags, s.crlf, s.defer);
        break;
      case kClearHeld:
        pm.held.clear();
        ClearProtokolPending(p);
        break;
      case kClose:
        if (pm.open) {
          if (pm.display && pm.shown) ++m_.waits[s.who];  // "Konec"
          if (pm.job >= 0) {
            m_.jobs[size_t(pm.job)].ended = true;
            m_.running = -1;
          }
          pm.open = false;
          pm.stopped = true;
          pm.display = pm.print = pm.disk = pm.extra = pm.record = false;
          pm.job = -1;
        }
        // The close starts again from the initial state, open or not.
        pm.copy.clear();
        pm.held.clear();
        pm.lastLine.clear();
        pm.stopPressed = pm.interruptPressed = false;
        CloseProtokol(p);
        break;
      case kPressStop:
        if (!pm.open || !pm.display) return "";
        pm.stopPressed = true;
        p.continuePressed = true;
        break;
      case kPressInterrupt:
        if (!pm.open || !pm.display) return "";
        pm.interruptPressed = true;
        p.interruptPressed = true;
        break;
      case kCheckAbort:
        QueueAnswers(s.answer);
        if (pm.interruptPressed) {
          modelShown.push_back(Cz("Opravdu si přejete přerušit zpracování ?"));
          if (s.answer == 0) pm.abort = true;
          pm.interruptPressed = false;
        }
        CheckProtokolAbort(p);
        break;
      case kDiskFills:
        if (!pm.open || !pm.disk || pm.diskFull || p.diskFd < 0 || !fullOk_) return "";
        {
          const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
          ::dup2(full, p.diskFd);
          ::close(full);
        }
        pm.diskFull = true;
        break;
      case kInput: {
        const bool cancel = s.flags & 1;
        ui.Queue(cancel ? std::optional<std::string>() : std::optional<std::string>(s.text));
        QueueAnswers(s.answer);
        std::string answer = "?";
        if (pm.open && !pm.stopped) {
          modelShown.push_back(pm.lastLine.substr(0, pm.lastLine.find('\r')));
          // Cancelled: the user is asked whether the action is to end.
          if (cancel) {
            modelShown.push_back(Cz("Opravdu si přejete přerušit zpracování ?"));
            if (s.answer == 0) pm.abort = true;
          }
          ModelWrite(s.who, cancel ? "" : s.text, kProtScreen | kProtPrinter | kProtDisk, true, false, s.answer,
                     modelShown);
        }
        InputProtokolLine(p, answer);
        break;
      }
      case kViewerBegin: {
        if (viewerPrinting_) return "";
        nextPdf_ = s.flags & 2;
        const bool ok = BeginTextPrint(TPrintFont{}, s.flags & 1);
        if (m_.running >= 0) {
          modelError = Cz("Probíhá jiný tisk. Nový tisk lze zahájit až po jeho skončení.");
        } else if (!m_.printerThere) {
          modelError = Cz("Žádná tiskárna není k dispozici.");
        } else {
          m_.jobs.emplace_back();
          m_.jobs.back().Geometry(m_.width, m_.height);
          m_.viewerJob = m_.running = int(m_.jobs.size()) - 1;
          m_.viewerPdf = nextPdf_;
          m_.viewerAborted = false;
          jobDevice_.push_back(int(devices_.size()) - 1);
        }
        if (ok != modelError.empty()) return "the viewer's job " + std::string(ok ? "began" : "was refused");
        viewerPrinting_ = ok;
        nextPdf_ = false;
        viewerBoxState_ = ok && (s.flags & 1) && !ui.boxes().empty() ? ui.boxes().rbegin()->second.state : nullptr;
        break;
      }
      case kViewerPrint: {
        if (!viewerPrinting_) return "";
        bool aborted = false;
        PrintTextBuffer(s.text, false, aborted);
        if (m_.viewerAborted) {
          if (!aborted) return "the viewer's line was printed after Přerušit";
          EndViewerJob(modelShown);  // the viewer stops at once
          break;
        }
        if (aborted) return "the viewer's line was refused as aborted";
        m_.jobs[size_t(m_.viewerJob)].Plain(s.text);
        break;
      }
      case kViewerEnd:
        if (!viewerPrinting_) return "";
        EndViewerJob(modelShown);
        break;
      case kViewerAbort:
        if (!viewerPrinting_ || !viewerBoxState_) return "";
        viewerBoxState_->pressed = true;  // "Přerušit" in the info box
        m_.viewerAborted = true;
        break;
      case kPrinterGone: m_.printerThere = false; break;
      case kPrinterBack: m_.printerThere = true; break;
    }
    std::vector<std::string> shown;
    for (const auto& sh : ui.shown())
      if (sh.kind != ui::Shown::Box) shown.push_back(sh.kind == ui::Shown::Input ? sh.input.questionLines.empty() ? "" : sh.input.questionLines[0] : sh.text);
    if (s.kind == kOpen || s.kind == kViewerBegin)
      if (ErrorText != modelError) return "error text \"" + Cp1250ToUtf8(ErrorText) + "\", the model's \"" + Cp1250ToUtf8(modelError) + "\"";
    if (shown != modelShown) {
      std::string t = "shown:";
      for (auto& x : shown) t += " [" + Cp1250ToUtf8(x) + "]";
      t += "; the model:";
      for (auto& x : modelShown) t += " [" + Cp1250ToUtf8(x) + "]";
      return t;
    }
    return Compare();
  }

  void SetFullOk(bool ok) { fullOk_ = ok; }

 private:

  // The same answer for every question a step may ask (held lines and the
  // line each may ask about the disk, a character about "Přeruš").
  void QueueAnswers(int answer) {
    for (int i = 0; i < 8; ++i)
      ui_.Queue(answer == 0 ? ui::YesNoAnswer::Yes : answer == 1 ? ui::YesNoAnswer::No : ui::YesNoAnswer::Cancelled);
  }

  // The viewer ends its job; a job that went to a file for want of a
  // printer says where.
  void EndViewerJob(std::vector<std::string>& modelShown) {
    JobModel& j = m_.jobs[size_t(m_.viewerJob)];
    j.ended = true;
    m_.running = m_.viewerJob = -1;
    EndTextPrint();
    viewerPrinting_ = false;
    viewerBoxState_.reset();
    if (m_.viewerPdf && j.printedAny)
      modelShown.push_back(Cz("Žádná tiskárna není k dispozici: tisk byl uložen do souboru /tmp/tisk.pdf ."));
  }

  void ModelWrite(int who, const std::string& lineIn, uint8_t channels, bool crlf, bool defer, int answer,
                  std::vector<std::string>& shown) {
    ProtocolModel& pm = m_.prot[size_t(who)];
    std::string line = lineIn.substr(0, 255);
    pm.lastLine = line;
    if (crlf) line = (line + "\r\n").substr(0, 255);
    if (defer) {
      if (pm.held.size() < 4) pm.held.push_back(line);
      return;
    }
    std::vector<std::string> out = pm.held;
    pm.held.clear();
    out.push_back(line);
    for (size_t i = 0; i < out.size(); ++i) {
      ModelOne(who, out[i], channels, answer, shown);
      if (pm.stopped && i + 1 < out.size()) {
        pm.held.assign(out.begin() + long(i) + 1, out.end() - 1);
        return;
      }
    }
  }

  void ModelOne(int who, const std::string& line, uint8_t channels, int answer, std::vector<std::string>& shown) {
    ProtocolModel& pm = m_.prot[size_t(who)];
    if (!pm.open) return;
    if (pm.display && (channels & kProtScreen)) {
      pm.shown = true;
      for (char c : line) {
        // A full page, or "Zastav" or "Přeruš" pressed before: the action
        // waits once at this character; "Přeruš" asks, and a confirmed
        // break ends the page stops and tells the caller.
        const bool full = pm.screen.Put(c, pm.pageWise);
        if (full || pm.stopPressed || pm.interruptPressed) ++m_.waits[who];
        if (pm.interruptPressed) {
          shown.push_back(Cz("Opravdu si přejete přerušit zpracování ?"));
          if (answer == 0) {
            pm.abort = true;
            pm.pageWise = false;
          }
        }
        pm.stopPressed = pm.interruptPressed = false;
      }
    }
    pm.copy += line;
    if (pm.print && (channels & kProtPrinter)) m_.jobs[size_t(pm.job)].Control(line);
    if (pm.disk && (channels & kProtDisk)) {
      if (pm.diskFull && !line.empty()) {  // an empty piece writes nothing
        if (pm.display || pm.print) {
          shown.push_back(Cz("Chyba zápisu protokolu na disk. Pokračovat ?"));
          if (answer == 0) pm.disk = false;
          else pm.stopped = true;
        } else {
          pm.stopped = true;
        }
      } else {
        m_.files[size_t(who * 2 + diskFile_[who])] += Translate(line);
      }
    }
    if (pm.extra && (channels & kProtExtra)) {
      // Made (emptied) by the first line that goes to it.
      if (!m_.extraMade[size_t(who)]) m_.extra[size_t(who)].clear();
      m_.extra[size_t(who)] += Translate(line);
      m_.extraMade[size_t(who)] = true;
    }
    if (pm.record && (channels & kProtExtra)) RecordLine(pm, line);
  }

  std::string Compare() {
    for (int w = 0; w < 2; ++w) {
      const ProtocolModel& pm = m_.prot[size_t(w)];
      TProtokol& p = p_[w];
      const std::string who = "protocol " + std::to_string(w) + ": ";
      if (p.stopped != pm.stopped) return who + "stopped " + std::to_string(p.stopped);
      if (abort_[w] != pm.abort) return who + "the abort flag " + std::to_string(abort_[w]);
      if (realWaits_[w] != m_.waits[w])
        return who + "the screen stopped " + std::to_string(realWaits_[w]) + " times, the model " +
               std::to_string(m_.waits[w]);
      if (pm.open) {
        std::string copy(1 << 16, '\0');
        const ssize_t n = p.copyFd >= 0 ? ::pread(p.copyFd, copy.data(), copy.size(), 0) : -1;
        copy.resize(n > 0 ? size_t(n) : 0);
        if (copy != pm.copy) return who + "the copy holds \"" + copy + "\"";
        if (pm.display && views_[w]) {
          std::vector<std::string> rows;
          for (int r = 0; r < kRows; ++r) {
            std::string row(views_[w]->screen.Row(r));
            while (!row.empty() && row.back() == ' ') row.pop_back();
            rows.push_back(row);
          }
          if (rows != pm.screen.Visible()) {
            std::string t = who + "the screen shows";
            for (auto& r : rows) t += " [" + r + "]";
            t += ", the model";
            for (auto& r : pm.screen.Visible()) t += " [" + r + "]";
            return t;
          }
        }
        if (pm.record)
          for (size_t i = 0; i < 9; ++i)
            if (rec_[w].lines[i] != pm.rec[i]) return who + "screen record entry " + std::to_string(i) + " \"" + rec_[w].lines[i] + "\"";
        if (pm.extra && m_.extraMade[size_t(w)]) {
          const std::string x = testkit::ReadWholeFile(dir_ + "/x" + std::to_string(w) + ".txt");
          if (x != m_.extra[size_t(w)]) return who + "the extra file holds \"" + x + "\"";
        }
      }
      for (int f = 0; f < 2; ++f) {
        if (!fileMade_[w * 2 + f]) {
          if (::access(DiskName(w, f).c_str(), F_OK) == 0) return who + "disk file " + std::to_string(f) + " was made";
          continue;
        }
        const std::string d = testkit::ReadWholeFile(DiskName(w, f));
        if (d != m_.files[size_t(w * 2 + f)])
          return who + "disk file " + std::to_string(f) + " holds \"" + d + "\", the model \"" + m_.files[size_t(w * 2 + f)] + "\"";
      }
    }
    if (TextPrintState().active != (m_.running >= 0)) return "a job is " + std::string(TextPrintState().active ? "" : "not ") + "running";
    for (size_t j = 0; j < m_.jobs.size(); ++j) {
      if (jobDevice_[j] < 0) continue;
      const DeviceRecord& d = *devices_[size_t(jobDevice_[j])];
      const JobModel& jm = m_.jobs[j];
      // A job that printed nothing is taken back: no sheet comes out of it.
      const char end = !jm.ended ? 0 : jm.printedAny ? 'E' : 'D';
      if (d.End() != end)
        return "job " + std::to_string(j) + " ends '" + std::string(1, d.End() ? d.End() : '-') + "', the model '" +
               std::string(1, end ? end : '-') + "'";
      std::vector<Page> sheets = d.Sheets();
      if (sheets.size() != jm.pages.size() && jm.printedAny &&
          (jm.ended || sheets.size() > jm.pages.size() + size_t(jm.pagesPending)))
        return "job " + std::to_string(j) + " has " + std::to_string(sheets.size()) + " sheets, the model " +
               std::to_string(jm.pages.size());
      for (size_t k = 0; k < std::min(sheets.size(), jm.pages.size()); ++k) {
        Page a = sheets[k], b = jm.pages[k];
        for (Page* pg : {&a, &b})
          for (auto it = pg->begin(); it != pg->end();) {
            while (!it->second.empty() && it->second.back() == ' ') it->second.pop_back();
            it = it->second.empty() ? pg->erase(it) : std::next(it);
          }
        if (a != b) {
          std::string t = "job " + std::to_string(j) + " sheet " + std::to_string(k + 1) + ":";
          for (auto& [r, x] : a) t += " " + std::to_string(r) + "[" + Cp1250ToUtf8(x) + "]";
          t += "; the model:";
          for (auto& [r, x] : b) t += " " + std::to_string(r) + "[" + Cp1250ToUtf8(x) + "]";
          return t;
        }
      }
    }
    // A device made for a job that never began is asked for nothing.
    for (size_t d = 0; d < devices_.size(); ++d)
      if (std::find(jobDevice_.begin(), jobDevice_.end(), int(d)) == jobDevice_.end() && !devices_[d]->ops.empty())
        return "a job that was refused reached the printer (" + std::to_string(devices_[d]->ops.size()) + " calls)";
    return "";
  }

  ui::ScriptedUi ui_;
  std::string dir_;
  Model m_;
  TProtokol p_[2];
  TProtokolScreenRecord rec_[2];
  SeqView* views_[2] = {nullptr, nullptr};
  int realWaits_[2] = {0, 0};
  bool abort_[2] = {false, false};
  int opening_ = 0;
  int diskFile_[2] = {0, 0};
  bool fileMade_[4] = {false, false, false, false};
  std::vector<std::unique_ptr<DeviceRecord>> devices_;
  std::vector<int> jobDevice_;  // per model job: its device
  bool nextPdf_ = false, viewerPrinting_ = false, fullOk_ = true;
  std::shared_ptr<ui::BoxState> viewerBoxState_;
};

std::string RandomText(std::mt19937& rng) {
  static const std::string alphabet = "abcXYZ 019\xE8\xF8\x9A";  // č ř š
  std::string t;
  const int n = int(rng() % 5 == 0 ? rng() % 30 : rng() % 8);
  for (int i = 0; i < n; ++i) {
    const unsigned r = rng() % 20;
    t += r == 0 ? '\n' : r == 1 ? '\r' : alphabet[rng() % alphabet.size()];
  }
  return t;
}

std::vector<Step> RandomSteps(std::mt19937& rng, int count) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    Step s;
    s.who = int(rng() % 4 == 0);
    const unsigned r = rng() % 100;
    s.kind = r < 12 ? kOpen : r < 55 ? kWrite : r < 58 ? kClearHeld : r < 64 ? kClose : r < 68 ? kPressStop
           : r < 70 ? kDiskFills : r < 73 ? kInput : r < 78 ? kViewerBegin : r < 88 ? kViewerPrint
           : r < 91 ? kViewerEnd : r < 93 ? kViewerAbort : r < 95 ? kPrinterGone : r < 96 ? kPrinterBack
           : r < 98 ? kPressInterrupt : kCheckAbort;
    if (s.kind == kOpen) {
      s.flags = uint8_t(rng() & 0xFF);
      s.answer = int(rng() % 6 == 0 ? 2 : rng() % 2);  // file 0 or 1, or one in a missing folder
    }
    if (s.kind == kWrite) {
      s.flags = uint8_t(rng() % 16);
      if (rng() % 2) s.flags |= kProtPrinter;
      s.crlf = rng() % 4 != 0;
      s.defer = rng() % 8 == 0;
      s.answer = int(rng() % 3);
    }
    if (s.kind == kViewerBegin) s.flags = uint8_t(rng() % 4);
    if (s.kind == kInput) s.flags = uint8_t(rng() % 3 == 0);  // cancelled
    if (s.kind == kInput || s.kind == kCheckAbort) s.answer = int(rng() % 3);
    if (s.kind == kWrite || s.kind == kInput || s.kind == kViewerPrint) s.text = RandomText(rng);
    if (s.kind == kViewerPrint && rng() % 6 == 0) s.text = std::string(size_t(60 + rng() % 80), 'w');
    steps.push_back(s);
  }
  return steps;
}

struct Geometry {
  int width, height;
};

// The first mismatch of the steps, "" when none.
std::string RunSteps(const std::vector<Step>& steps, Geometry g, bool fullOk) {
  testkit::TempDir dir;
  Runner runner(dir.path(), g.width, g.height);
  runner.SetFullOk(fullOk);
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string d = runner.Apply(steps[i]);
    if (!d.empty()) return "after step " + std::to_string(i + 1) + ": " + d;
  }
  return "";
}

}  // namespace

TEST(ProtokolSequences, EverySinkHoldsWhatTheModelHolds) {
  ResetFailureState();
  ResetCharTables();
  ResetPlatformSettings();
  OutputCharTable['a'] = 'A';  // the disk and extra files are translated, the copy is not
  const bool fullOk = ::access("/dev/full", W_OK) == 0;
  const Geometry sizes[] = {{1000, 1000}, {600, 450}, {1000, 300}, {400, 160}};
  const int count = testkit::SequenceCount(1000);
  for (int seq = 0; seq < count; ++seq) {
    std::mt19937 rng(9100u + unsigned(seq));
    const Geometry g = sizes[seq % 4];
    const std::vector<Step> steps = RandomSteps(rng, 40 + int(rng() % 40));
    const std::string failure = RunSteps(steps, g, fullOk);
    if (failure.empty()) continue;
    const std::vector<Step> shortest =
        testkit::ShrinkSequence(steps, [&](const std::vector<Step>& s) { return !RunSteps(s, g, fullOk).empty(); });
    FAIL() << "sequence " << seq << " (page " << g.width << " x " << g.height << "): " << RunSteps(shortest, g, fullOk)
           << "\nshortest steps:\n"
           << Show(shortest);
  }
  ResetCharTables();
}
