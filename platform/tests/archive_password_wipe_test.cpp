// Every copy of the archive password that the archive engine keeps is
// zeroed before its memory goes back: the test watches every block freed
// while the engine runs and looks for the password in it.
#include <malloc.h>

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "platform/unzip.h"
#include "testkit/process.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVO_NO_DELETE_HOOK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QVO_NO_DELETE_HOOK 1
#endif

namespace {

std::atomic<bool> g_watching{false};
const char kSecret[] = "Tajne_heslo_archivu_0123456789_abc";  // longer than a short string holds
std::atomic<int> g_found{0};

void Inspect(void* p, size_t n) {
  if (!p || !g_watching.load(std::memory_order_relaxed)) return;
  if (memmem(p, n, kSecret, sizeof kSecret - 1)) g_found.fetch_add(1);
}

}  // namespace

#ifndef QVO_NO_DELETE_HOOK
// The sanitizer build keeps its own allocator, which this cannot replace.
void operator delete(void* p) noexcept {
  Inspect(p, p ? malloc_usable_size(p) : 0);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  Inspect(p, p ? malloc_usable_size(p) : 0);
  std::free(p);
}
#endif

using namespace qvo::platform;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

TEST(ArchivePassword, NoCopyIsFreedUnwiped) {
#ifdef QVO_NO_DELETE_HOOK
  GTEST_SKIP() << "the sanitizer's allocator cannot be watched; the normal build runs this test";
#else
  TempDir d;
  WriteWholeFile(d / "a.txt", "data\r\n");
  const std::string secret = kSecret;
  const std::string zip = d / "a.zip";
  ASSERT_EQ(PackArchive(zip, {d / "a.txt"}, secret), kZipOk);
  ExtractOptions options;
  options.password = secret;
  std::filesystem::create_directories(d / "out");
  g_found = 0;
  g_watching = true;
  const int tested = TestArchive(zip, secret);
  const int extracted = ExtractArchive(zip, d / "out", options).code;
  {
    ZipArchive za;
    za.Open(zip);
    za.SetPassword(secret);
    za.SetPassword("jine_heslo");  // the first copy replaced
  }
  g_watching = false;
  EXPECT_EQ(tested, kUnzipOk);
  EXPECT_EQ(extracted, kUnzipOk);
  EXPECT_EQ(g_found.load(), 0);
  WipePassword(options.password);
  EXPECT_TRUE(options.password.empty());
#endif
}
