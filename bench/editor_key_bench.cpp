// The editor window on a page of 400 fields: a digit typed and Tab, timed
// from the key event to the end of the viewport's paint, against the form
// library painting the same page into an image of the viewport's size.
// Sides interleaved, best of the runs:
//   EDITKEY fields=400 key_ms=1.08 paint_ms=0.73 ratio=1.48
// Usage: editor_key_bench [runs (20)]
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "editor/formlibport.h"
#include "testkit/editor/statement_fixture.h"
#include "formlib/kzor32.h"
#include "gui/dataedit.h"
#include "gui/fieldeditors.h"
#include "testkit/entryform.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

constexpr int kColumns = 16, kRows = 25;

// The statement fixture of the editor's tests, set up outside a test.
class Page : public qvo::editortest::EditorTest {
 public:
  void TestBody() override {}
  bool Build() {
    SetUp();
    std::vector<qvo::testkit::entryform::FieldBox> boxes;
    std::vector<qvo::editortest::PlaceSpec> places;
    qvo::testkit::CheckTask t = Task("vyk", "vyk.v01");
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const std::string name = "N" + std::to_string(r * kColumns + c + 1);
        t.fields.push_back({name, 'I', 4});
        boxes.push_back({name, "", 10 + c * 12.0, 30 + r * 10.0, 11, 6});
      }
    const std::vector<int> codes = qvo::testkit::entryform::FieldObjectCodes(boxes);
    for (size_t i = 0; i < boxes.size(); ++i)
      places.push_back({boxes[i].name, 1, codes[i], 0, 0, float(boxes[i].x), float(boxes[i].y), float(boxes[i].w),
                        float(boxes[i].h), boxes[i].name});
    std::filesystem::create_directories(dir.path() + "forms/vyk");
    qvo::testkit::WriteWholeFile(dir.path() + "forms/vyk/vyk.v01",
                                 qvo::testkit::entryform::StatementFile("VYK", "Hustý výkaz", boxes));
    qvo::BindFormLibrary();
    const std::string base = dir.path() + "forms/";
    qvo::FormPartOpener() = [base](int32_t& handle, void*, const std::string&, const std::string& part,
                                   int32_t& pages) {
      int32_t r1 = 0, r2 = 0;
      return OtevriPozadiKzor(&handle, nullptr, "", base.c_str(), part.c_str(), &pages, &r1, &r2, 0, "/x/qvo32");
    };
    Install(t);
    SetPlaces(qvo::CurrentTask, places);
    Add("25596641", "1203");
    qvo::qt::InstallQtEditorWindow();
    return !HasFailure();
  }
  void Close() {
    TearDown();
    UzavriPozadiKzor();
  }
};

// Counts the paints of the widget it watches.
struct PaintCounter : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  QApplication app(qargc, argv);
  Page page;
  if (!page.Build()) return 1;
  QWidget host;
  host.resize(1024, 768);
  host.show();
  qvo::OpenDataEditor(&host, false);
  auto* edit = host.findChild<qvo::qt::TDataEdit*>();
  if (!qvo::DataEditor() || !edit) {
    std::fprintf(stderr, "editor_key_bench: the editor did not open\n");
    return 1;
  }
  qvo::qt::TDataEditPanel* panel = edit->Panel();
  QCoreApplication::processEvents();
  const int32_t handle = qvo::DataEditor()->Entry(1).FormHandle;
  PaintCounter paints;
  panel->viewport()->installEventFilter(&paints);
  auto press = [](QWidget* w, int key, const QString& text) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
  };
  double keyBest = 1e9, paintBest = 1e9;
  for (int i = 0; i < runs; ++i) {
    qvo::qt::TFieldEditor* e = panel->CurrentEditor();
    if (!e) return 1;
    auto t0 = Clock::now();
    press(e, Qt::Key_0 + i % 10, QString::number(i % 10));
    press(e, Qt::Key_Tab, QString());
    // The key's own paint, when the events bring one; else one is asked for.
    paints.count = 0;
    QCoreApplication::processEvents();
    if (paints.count == 0) panel->viewport()->repaint();
    keyBest = std::min(keyBest, Ms(t0));

    t0 = Clock::now();
    QImage image(panel->viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      KresliPozadiKzor(handle, reinterpret_cast<KzorCanvas*>(&p), 1, 0, 0);
    }
    paintBest = std::min(paintBest, Ms(t0));
  }
  std::printf("EDITKEY fields=%d key_ms=%.2f paint_ms=%.2f ratio=%.2f\n", kColumns * kRows, keyBest, paintBest,
              keyBest / paintBest);
  qvo::CloseDataEditor();
  page.Close();
  return 0;
}
