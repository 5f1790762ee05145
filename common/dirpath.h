// Creation of every missing level of a folder path.
#pragma once
#include <string_view>

namespace qvo {

// Creates the folders of Path (internal code page 1250 text; '\' and '/'
// both separate). With FromFilePath the last part is a file name and is not
// created. Cancelled becomes false and ErrorText is emptied on entry; a
// failure leaves "Rejstřík ~<folder>~ nelze založit." in ErrorText, and a
// path that still starts with a drive "X:" gives "Neplatný kód disku X."
// and creates nothing. Existing levels are matched case-insensitively; new
// ones are made in the case given.
void CreateDirPath(std::string_view path, bool fromFilePath, bool& cancelled);

// The same without the failure text: true when the folder exists at the end.
// Used where a failure is reported another way.
bool MakeFolderPath(std::string_view path);

}  // namespace qvo
