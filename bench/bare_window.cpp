// The smallest Qt window program: the yardstick of the program's start-up.
// It says "shown" on QVO_SHOWN_FD once its window is up and ends.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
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
  w.resize(640, 480);
  w.show();
  return app.exec();
}
