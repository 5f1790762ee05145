// The statement-code table of a task's form archive ("dll/kodqvo.txt"): which
// form part a statement code is printed on, for statements whose forms
// follow their identifier.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

struct TStatementCode {
  std::string Code;  // <= 8
  std::string Part;  // <= 12, a bare name
};

constexpr size_t kStatementCodeMax = 8, kPartNameMax = 12;

// Reads the table: a count, ':', then that many entries "c,'code','part';"
// separated by blanks and line ends. False with ErrorText naming FileName and
// the line of the first fault; nothing past the text is read.
bool ParseStatementCodeTable(std::string_view text, std::string_view fileName, std::vector<TStatementCode>& out);

// The statement codes of an identifier text "NAME=value,...": after each '='
// the run of digits that follows (possibly empty).
std::vector<std::string> StatementCodesOf(std::string_view identText);

// The part of the first entry with Code; empty when there is none.
std::string PartOfStatementCode(const std::vector<TStatementCode>& table, std::string_view code);

// A form-part name from content is a bare name: not empty, no '/', '\', ':'
// or control character, not "." or "..".
bool IsBarePartName(std::string_view name);

}  // namespace qvo
