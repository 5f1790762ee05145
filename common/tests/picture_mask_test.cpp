/*
 * Runs a table of picture masks against texts and checks whether each is accepted and in what form
 * it comes back, with letter case changed where the mask asks for it.
 */
#include <gtest/gtest.h>

#include "common/picmask.h"
#include "platform/cp1250.h"

namespace qvo {
namespace {

TEST(PictureMask, WhatEachPositionTakes) {
  struct Case {
    std::string mask, text;  // UTF-8
    bool accepted;
    std::string fixed;
  };
  // In "AAa" the first two positions raise the case and the third keeps it, so "čxý" gives "ČXý".
  const std::vector<Case> cases = {
      {"99999999", "25596641", true, "25596641"},
      {"99999999", "2559664x", false, ""},
      {"!!!", "ačž", true, "AČŽ"},
      {"LLL", "AČŽ", true, "ačž"},
      {"AAa", "čx1", false, ""},
      {"AAa", "čxý", true, "ČXý"},
      {"##9", "-+5", true, "-+5"},
      {"99.99", "12.34", true, "12.34"},
      {"99.99", "12,34", false, ""},
      {"HHB", "fa1", true, "FA1"},
      {"HHB", "fa2", false, ""},
      {"NNX", "a1/", true, "a1/"},
      {"dd.mm.yyyy", "24.12.2012", true, "24.12.2012"},
      {"99", "123", false, ""},
      {"XX", "", true, ""},
  };
  for (const Case& c : cases) {
    std::string fixed;
    EXPECT_EQ(PictureTextAccepted(Cz(c.mask), Cz(c.text), fixed), c.accepted) << c.mask << " " << c.text;
    // The returned text is compared only after acceptance; what a refusal leaves in it is not
    // pinned.
    if (c.accepted) {
      EXPECT_EQ(Cp1250ToUtf8(fixed), c.fixed) << c.mask << " " << c.text;
    }
  }
}

}  // namespace
}  // namespace qvo
