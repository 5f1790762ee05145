/*
 * Converts between code page 1250 and QString one character at a time, so lengths and positions
 * stay the same both ways; paths go through the platform's own conversion instead.
 */
#include "gui/qtext.h"

#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo::qt {

QString ToQ(std::string_view cp1250) {
  QString out;
  out.reserve(static_cast<qsizetype>(cp1250.size()));
  for (unsigned char b : cp1250) out.append(QChar(static_cast<char16_t>(Cp1250ToUnicode(b))));
  return out;
}

std::string FromQ(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    int b = UnicodeToCp1250(c.unicode());
    // A negative b means that no byte exists for the character.
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

QString PathToQ(std::string_view cp1250Path) {
  return QString::fromStdString(platform::PathToOs(cp1250Path));
}

std::string PathFromQ(const QString& osPath) { return platform::PathFromOs(osPath.toStdString()); }

}  // namespace qvo::qt
