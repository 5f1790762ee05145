// The form library's tests draw and load fonts: a QGuiApplication (offscreen)
// lives around the whole run.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The leak checker's own tracking of dynamic TLS blocks misreads the thread
// vector of glibc 2.36 once Qt has loaded its image plugins, and its tracer
// then dies at the exit of a run whose tests passed: for this program those
// blocks stay out of the leak check's roots (which can only add reports,
// never hide a leak).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
#endif

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
