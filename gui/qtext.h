// Text crossing the Qt boundary: the program's code page 1250 bytes to and
// from QString, through the project's own table.
#pragma once
#include <QString>
#include <string>
#include <string_view>

namespace qvo::qt {

QString ToQ(std::string_view cp1250);
// Characters that code page 1250 cannot hold become '?'.
std::string FromQ(const QString& text);
// A Czech literal written in UTF-8 in the source.
inline QString Qz(const char* utf8) { return QString::fromUtf8(utf8); }

// File-system paths: internal text to the QString of the OS path and back.
QString PathToQ(std::string_view cp1250Path);
std::string PathFromQ(const QString& osPath);

}  // namespace qvo::qt
