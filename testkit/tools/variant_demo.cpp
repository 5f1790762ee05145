// Writes a folder the program starts in on one task variant of the test
// kit, to try it by hand (testkit/task_variants.h, WriteVariantFolder: the
// same folder the program's tests walk). Copy qvo32 into the folder and
// start it there; with CODES every code list gets that many more codes of
// region 01, enough to page through in the code-list picker. A VARIANT of
// "gen:SEED" writes the generated package of that seed (testkit/package_gen.h,
// over the dimensions the tests generate).
//   variant_demo VARIANT FOLDER [CODES]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "testkit/package_gen.h"
#include "testkit/task_variants.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: variant_demo VARIANT FOLDER [CODES]\n");
    return 2;
  }
  std::string folder = std::filesystem::absolute(argv[2]).lexically_normal().string();
  if (folder.back() != '/') folder += '/';
  try {
    const std::string variant = argv[1];
    const int codes = argc == 4 ? std::atoi(argv[3]) : 0;
    if (variant.rfind("gen:", 0) == 0) {
      const qvo::testkit::GeneratedPackage p =
          qvo::testkit::GeneratePackage(std::atoi(variant.c_str() + 4), qvo::testkit::GeneratedDims());
      std::fputs(p.Text().c_str(), stdout);
      qvo::testkit::WriteVariantFolder(p.Variant(), folder, codes);
    } else {
      qvo::testkit::WriteVariantFolder(variant, folder, codes);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "variant_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
