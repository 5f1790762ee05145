/*
 * Hands a C caller painters on white images as opaque handles, all held in one process-wide
 * session beside the offscreen application and the recorder of boxes. A handle is the address of
 * the painter inside its canvas; calls that take one look it up in the session's map and do not
 * follow an address that is not there. The application is started first, as Qt needs one before it
 * can draw text, and finishing a canvas takes it out of the map.
 */
#include "testkit/kzor_canvas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

namespace {

// The image stands before the painter because members are destroyed in reverse order: the painter
// must end while its image still exists.
struct Canvas {
  QImage image;
  QPainter painter;
};

struct Session {
  // QGuiApplication keeps references to argc and argv, so they live here, as long as the
  // application does.
  int argc = 1;
  char name[16] = "kzor_canvas";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<qvo::ui::ScriptedUi> ui;
  size_t boxesTaken = 0;
  std::string boxes;
  std::map<QPainter*, std::unique_ptr<Canvas>> canvases;
};

Session& S() {
  static Session s;
  return s;
}

Canvas* Find(KzorCanvas* canvas) {
  auto it = S().canvases.find(reinterpret_cast<QPainter*>(canvas));
  return it == S().canvases.end() ? nullptr : it->second.get();
}

const QPen kPen(QColor(10, 200, 30), 7);
const QTransform kTransform = QTransform::fromTranslate(3, 4).scale(1.5, 1.5);
const QRect kClip(1, 2, 300, 400);

}  // namespace

extern "C" {

void KzorCanvasStart(void) {
  Session& s = S();
  if (s.app) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  s.app = std::make_unique<QGuiApplication>(s.argc, s.argv);
  s.ui = std::make_unique<qvo::ui::ScriptedUi>();
}

void KzorCanvasStop(void) {
  Session& s = S();
  // The painters end first, while the application still stands.
  s.canvases.clear();
  s.ui.reset();
  s.app.reset();
}

KzorCanvas* KzorCanvasNew(int width, int height, int dpi) {
  auto c = std::make_unique<Canvas>();
  c->image = QImage(width, height, QImage::Format_RGB32);
  // An image stores dots per metre, rounded here to the nearest whole: 96 dpi gives 3779.53 and so
  // 3780.
  int dpm = int(dpi / 0.0254 + 0.5);
  c->image.setDotsPerMeterX(dpm);
  c->image.setDotsPerMeterY(dpm);
  c->image.fill(Qt::white);
  c->painter.begin(&c->image);
  QPainter* key = &c->painter;
  S().canvases[key] = std::move(c);
  return reinterpret_cast<KzorCanvas*>(key);
}

void KzorCanvasMarkState(KzorCanvas* canvas) {
  Canvas* c = Find(canvas);
  if (!c) return;
  c->painter.setPen(kPen);
  c->painter.setBrush(Qt::cyan);
  c->painter.setTransform(kTransform);
  c->painter.setClipRect(kClip);
}

int KzorCanvasStateKept(KzorCanvas* canvas) {
  Canvas* c = Find(canvas);
  if (!c) return 0;
  QPainter& p = c->painter;
  // The clip is kept in the coordinates it was set in.
  return p.pen() == kPen && p.brush().color() == QColor(Qt::cyan) && p.transform() == kTransform &&
         p.hasClipping() && p.clipBoundingRect() == QRectF(kClip);
}

int KzorCanvasFinish(KzorCanvas* canvas, const char* pngPath) {
  auto it = S().canvases.find(reinterpret_cast<QPainter*>(canvas));
  if (it == S().canvases.end()) return 1;
  // Taken out of the map before saving, so that the canvas is freed even when the file cannot be
  // written.
  std::unique_ptr<Canvas> c = std::move(it->second);
  S().canvases.erase(it);
  c->painter.end();
  if (pngPath && !c->image.save(QString::fromUtf8(pngPath), "PNG")) return 1;
  return 0;
}

const char* KzorCanvasTakeBoxes(void) {
  Session& s = S();
  s.boxes.clear();
  if (!s.ui) return "";
  std::vector<std::string> texts = s.ui->Texts();
  for (size_t i = s.boxesTaken; i < texts.size(); ++i) s.boxes += qvo::Cp1250ToUtf8(texts[i]) + "\n";
  s.boxesTaken = texts.size();
  // The text stays in the session, since the caller gets only a pointer into it; the next call
  // clears it.
  return s.boxes.c_str();
}

}  // extern "C"
