// Writers of the statement's own files, from the format tables alone: sheet
// templates (vzo/*.zNN) and the task keys of a PARAM block. Texts are code
// page 1250; lines end in CR LF.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "testkit/deftext.h"

namespace qvo::testkit::deftext {

struct TemplateList {
  std::string ident;
  std::vector<std::pair<std::string, std::string>> codes, supplements;  // code, text
  int empty = 0;
  std::string kodCis;
};
struct TemplateSection {
  std::string vzor;
  char mutOdd = 0;
  std::vector<TemplateList> lists;
  std::vector<std::pair<std::string, std::string>> explanations;  // ident, text
};
struct SheetTemplate {
  std::string zaklStyl, rvkKod, platiOd;
  std::vector<TemplateSection> sections;
  std::vector<Style> styles;
};
// The whole template file, ending with its "*".
std::string TemplateText(const SheetTemplate& t);

// "Key=value" lines of a PARAM block: values are written as given (quote
// them with Quoted where the key takes a text).
std::string KeyLines(const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace qvo::testkit::deftext
