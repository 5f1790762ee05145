// Names of files and folders inside the short texts of boxes and failures
// (at most 255 bytes): a name too long for the room its text leaves is
// shortened in its middle, so that the sentence around it stays whole.
#pragma once
#include <string>
#include <string_view>

namespace qvo {

// Name in at most Room bytes: whole when it fits; else its first folder
// and as much of its end (the file name first) as fits, joined by "…"
// (code page 1250); where even the file name does not fit, its end alone
// after "…".
std::string ShortenedName(std::string_view name, size_t room);

// Name as it goes into a text that ShowErrorBox shows: a '~' of its own is
// doubled, so that dropping the '~' marks around names keeps it
// ("QVO.~pc" stays "QVO.~pc" in the box).
std::string BoxName(std::string_view name);

// Before + Name + After in at most 255 bytes, the name shortened to fit.
// Where the words around it leave the name no room, the text is cut at 255
// bytes as any short text is.
std::string TextWithName(std::string_view before, std::string_view name, std::string_view after);

}  // namespace qvo
