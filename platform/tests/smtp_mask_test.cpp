// The password is masked out of every failure text, whatever its letters.
#include "platform/smtp.h"

#include <gtest/gtest.h>

using namespace qvo::platform;

TEST(SmtpMaskSecret, EveryOccurrenceIsMaskedOnceAndTheScanEnds) {
  struct Case {
    std::string text, secret, masked;
  } cases[] = {
      {"535 bad login tajne for tajne", "tajne", "535 bad login *** for ***"},
      {"no password here", "tajne", "no password here"},
      {"tajnetajne", "tajne", "******"},
      // Passwords the mask itself holds: each is replaced where it stood,
      // and the mask is not searched again.
      {"pass * end", "*", "pass *** end"},
      {"a**b", "*", "a******b"},
      {"x ** y", "**", "x *** y"},
      {"x *** y", "***", "x *** y"},
      {"****", "**", "******"},
      {"", "*", ""},
      {"text", "", "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskSecret(c.text, c.secret), c.masked) << c.text << " / " << c.secret;
}
