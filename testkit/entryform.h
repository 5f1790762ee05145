// A statement form for entering a few fields: an A4 page with a heading,
// each field a table of one cell at its place with its label to the left
// (further pages as the caller writes them),
// and the form map that places the record's fields on those cells. Code
// page 1250 texts with CR LF lines.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/module_builder.h"
#include "testkit/statementtext.h"

namespace qvo::testkit::entryform {

struct FieldBox {
  std::string name;   // the record's field
  std::string label;  // UTF-8, left of the field (empty: none)
  double x = 0, y = 0, w = 40, h = 7;  // millimetres on the page
};

// A statement definition without pages: identification Ident, title Title
// (UTF-8), A4 pages, the style NORMAL.
deftext::Statement StatementHead(const std::string& ident, const std::string& title);
// The statement definition (identification Ident, heading Title in UTF-8);
// FurtherPages hold the object blocks of the pages after the first.
std::string StatementFile(const std::string& ident, const std::string& title, const std::vector<FieldBox>& fields,
                          const std::vector<std::string>& furtherPages = {});
// The map's text before scrambling: a heading line, then per field its name,
// page 1, its table's object code, row and column 0 and its box.
std::string MapText(const std::string& heading, const std::vector<FieldBox>& fields);
// The object codes of the fields' tables: the form library numbers a page's
// objects top to bottom, then left to right.
std::vector<int> FieldObjectCodes(const std::vector<FieldBox>& fields);
// Puts the fields' places (page 1) into the module's own form map, each
// bound to the DB field that DbField gives for its index.
void AddModulePlaces(TaskModuleBuilder& m, const std::vector<FieldBox>& fields,
                     const std::function<uint16_t(size_t)>& dbField);

}  // namespace qvo::testkit::entryform
