// The floor of the program's start-up: a bare Qt program that does the same
// kind of work before its window is up. It shows a splash in the same two
// faces (Liberation Sans 12 px and 19 px italic), then a main window with a
// menu bar, says "shown" on QVO_SHOWN_FD once that window is up and ends.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <unistd.h>

class Window : public QMainWindow {
 protected:
  void showEvent(QShowEvent* e) override {
    QMainWindow::showEvent(e);
    if (const char* fd = std::getenv("QVO_SHOWN_FD")) {
      int n = std::atoi(fd);
      if (n > 2 && ::write(n, "shown\n", 6) < 0) {
      }
    }
    QTimer::singleShot(0, qApp, &QApplication::quit);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window w;
  for (const char* title : {"&Soubor", "&Úlohy", "&Data", "&Nástroje", "&Nápověda"}) {
    QMenu* menu = w.menuBar()->addMenu(QString::fromUtf8(title));
    for (int i = 1; i <= 6; ++i) menu->addAction(QStringLiteral("Položka %1").arg(i));
  }
  w.resize(640, 480);

  auto* splash = new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  splash->setAttribute(Qt::WA_DeleteOnClose);
  QFont small(QStringLiteral("Liberation Sans"));
  small.setPixelSize(12);
  splash->setFont(small);
  auto* frame = new QFrame(splash);
  frame->setFrameShape(QFrame::Box);
  auto* outer = new QVBoxLayout(splash);
  outer->addWidget(frame);
  auto* inner = new QVBoxLayout(frame);
  auto* line1 = new QLabel(QString::fromUtf8("Vyplňování statistických výkazů"), frame);
  auto* line2 = new QLabel(QStringLiteral("Floor v.1"), frame);
  QFont big(QStringLiteral("Liberation Sans"));
  big.setPixelSize(19);
  big.setItalic(true);
  line2->setFont(big);
  inner->addWidget(line1);
  inner->addWidget(line2);
  splash->resize(360, 160);
  splash->show();
  QCoreApplication::processEvents();

  w.show();
  const int code = app.exec();
  delete splash;
  return code;
}
