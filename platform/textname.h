// Names of files and folders inside the short texts of boxes, questions,
// failures and lines (at most 255 bytes). A name stands between '~' marks,
// its own '~' doubled; a text too long for its 255 bytes shortens its marked
// names in their middle, so that the sentence around them stays whole. The
// boxes, questions and lines drop the marks and show "~~" as the name's '~'.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qvo {

// The most bytes of a short text (a box's, a question's, a failure's);
// the failure protocol's kMaxShortString is this.
constexpr size_t kShortTextMost = 255;

// Before + the name between '~' marks (its own '~' doubled) + After, the
// name shortened where the whole would pass 255 bytes. Before and After may
// hold names marked the same way; an empty name leaves no marks, nor does
// a name of '~' alone (it goes in as words). The one way a name goes into a
// text.
std::string NamedText(std::string_view before, std::string_view name, std::string_view after);

// The text in at most 255 bytes: marked names are shortened first (the
// longest first, never below a few bytes); only where that is not enough is
// the end cut. Every kept failure text is fitted so.
std::string FitShortText(std::string_view text);

// The text as a box, a question or a line shows it: fitted, the marks
// dropped and a doubled '~' shown as one.
std::string ShownText(std::string_view text);

// The text with its marks dropped and a doubled '~' shown as one, not cut
// (the longer texts of the installation boxes).
std::string WithoutMarks(std::string_view text);

// A text of its own (a program's message, a typed answer) put where marks are
// read: each '~' doubled, so that it is shown as it stands.
std::string PlainText(std::string_view text);

// PlainText under its older name, for the texts of the .tsk reader until they
// move to NamedText (the name check lets no other file use it).
inline std::string BoxName(std::string_view name) { return PlainText(name); }

// Name in at most Room bytes: whole when it fits; else its first folder
// and as much of its end (the file name first) as fits, joined by "…"
// (code page 1250); where even the file name does not fit, its end alone
// after "…".
std::string ShortenedName(std::string_view name, size_t room);

}  // namespace qvo
