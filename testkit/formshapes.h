// Forms whose few bytes ask for much when read: one file placed many times,
// placements that place more, far field numbers. Each writer puts its files
// into Folder (with its vyk, odd and vod folders) and returns the path of
// the statement file that places them. Shared by the tests, which assert the
// refusal, and the benchmark, which measures its time and memory.
#pragma once
#include <string>

namespace qvo::testkit::formshapes {

// A statement placing free section A1 Outer times; A1 places B1 Inner times;
// B1 holds Texts texts.
std::string NestedFreeSections(const std::string& folder, int outer, int inner, int texts);

// A statement of Placements ODDIL blocks of one section file whose fields
// hold texts of TextLength characters.
std::string RepeatedSection(const std::string& folder, int placements, int textLength);

// A statement of Placements ODDIL blocks of one small section file whose
// field block names field Field.
std::string SectionNamingAFarField(const std::string& folder, int placements, int field);

// A statement of Blanks blanks and Tables one-cell tables, each naming field
// Field.
std::string TablesNamingAFarField(const std::string& folder, int blanks, int tables, int field);

}  // namespace qvo::testkit::formshapes
