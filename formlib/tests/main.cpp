// The form library's tests draw and load fonts: a QGuiApplication (offscreen)
// lives around the whole run.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "testkit/leak_check_tls.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
