// The Qt application object that a test needs for processes and the bus.
#pragma once
#include <QCoreApplication>

namespace qvo {

struct TestCoreApp {
  int argc = 1;
  char arg0[8] = "test";
  char* argv[2] = {arg0, nullptr};
  QCoreApplication app{argc, argv};
};

}  // namespace qvo
