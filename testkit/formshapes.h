// Forms whose few bytes ask for much when read: one file placed many times,
// placements that place more, far field numbers. Each writer puts its files
// into Folder (with its vyk, odd and vod folders) and returns the path of
// the statement file that places them. Shared by the tests, which assert the
// refusal, and the benchmark, which measures its time and memory.
#pragma once
#include <string>
#include <utility>
#include <vector>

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

// What the small section file S1 repeats or counts, each from a few bytes.
struct SectionFanOut {
  int bolSkuB = 0;      // the field block's BolSkuB count, each entry an empty "*"
  int headerNotes = 0;  // empty notes in the field block's header list
  int charP = 0;        // CharP keys repeated in field 1
  int explanations = 0; // VysvLokC with no entries
  int mutations = 0;    // mutations, each VytkC=VytkC with no entries
  int vytkC = 0;
};
// A statement of Placements ODDIL blocks of S1.
std::string PlacedSection(const std::string& folder, int placements, const SectionFanOut& s);

// A statement of Placements ODDIL blocks of section file S1 whose text is
// Text, and one of Placements VODIL blocks of free section A1 whose
// contents are Text; the bytes of one placement.
std::string PlacedSectionText(const std::string& folder, int placements, const std::string& text);
std::string PlacedFreeSectionText(const std::string& folder, int placements, const std::string& text);
// A statement page of Placements copies of the object block Text.
std::string PlacedObjectText(const std::string& folder, int placements, const std::string& text);
// A statement of Placements VODIL blocks of free section A1, whose contents
// (100 x 100 mm) hold the object block Text.
std::string PlacedInFreeSection(const std::string& folder, int placements, const std::string& text);
// A statement whose style table is Styles (a style list up to its "*"),
// with a page of Placements texts in style "S" and in a style of the
// longest name.
std::string StyledTexts(const std::string& folder, int placements, const std::string& styles);
// A statement of Placements ODDIL blocks, choosing mutation MutOdd, of a
// section file S1 of one cell whose block Block holds Text.
std::string PlacedSectionBlock(const std::string& folder, int placements, const std::string& block,
                               const std::string& text, const std::string& mutOdd = "");
size_t SectionPlacementBytes();
size_t FreeSectionPlacementBytes();

// A statement of Placements VODIL blocks of free section A1, whose contents
// count Areas areas (each an empty "*") and Explanations explanations (none
// given).
std::string PlacedFreeSection(const std::string& folder, int placements, int areas, int explanations);

// A statement of Lines lines, each claiming Points points and giving none.
std::string LinesWithoutPoints(const std::string& folder, int lines, int points);

// A statement of Lines lines of Points points each, the points giving a
// zigzag across the page's 190 x 270 mm (each segment a line of its own).
std::string LinesOfPoints(const std::string& folder, int lines, int points);

// A statement page of Areas page areas and Rulers rulers, with one free
// section placed below them.
std::string AreasAndRulers(const std::string& folder, int areas, int rulers);

// A sheet template (path returned) of Sections sections of Lists lists,
// each counting Codes codes and giving none.
std::string TemplateCounts(const std::string& folder, int sections, int lists, int codes);

// A statement placing free section A1 (parts enabled, no breaks) Placements
// times, and Parts EXTVOD objects naming part 1 of A1, which it has not.
std::string PartsNamingNoPart(const std::string& folder, int placements, int parts);

// A statement placing a section of Rows x Cols cells without lines, cut
// into parts of one cell each.
std::string SectionCutIntoCells(const std::string& folder, int rows, int cols);

// A statement placing a section of Rows rows whose mutation "a" keeps the
// first Keep rows (MutOdd="a"), Placements times.
std::string MutationKeepingRows(const std::string& folder, int placements, int rows, int keep);

// A statement placing once a section of Rows rows whose mutation "a"
// keeps every row and merges the equal legends (SpojPoleLeg): every row's
// legend reads "x", so each row merges with the next.
std::string SectionOfEqualLegends(const std::string& folder, int rows);

// A statement placing once a section of Rows rows whose mutation "a"
// keeps them all ("1:Rows") and counts VytkC legend merges, giving none.
std::string MutationOfEmptyMerges(const std::string& folder, int rows, int vytkC);

// A statement placing Placements times a section of four rows whose
// Mutations mutations each keep the overlapping rows "1:3,2".
std::string OverlappingIntervals(const std::string& folder, int placements, int mutations);

// A statement placing Placements times a section of six rows and four
// columns with one mutation per entry of Lists, each keeping the rows and
// the columns its pair of lists names (mutations "a", "b", ...).
std::string IntervalListsPlaced(const std::string& folder, int placements,
                                const std::vector<std::pair<std::string, std::string>>& lists);

// A statement placing Sections sections that name extension 1, then as
// many extensions of that number: each section takes the next free one.
std::string SectionsSharingAnExtensionNumber(const std::string& folder, int sections);

// A statement of Styles styles placing a section Placements times whose
// styles have the statement's names and other sizes: each placement renames
// them all.
std::string PlacedSectionWithClashingStyles(const std::string& folder, int placements, int styles);

// A statement of one ruler with Stops stops spread over the page (each
// moving the objects near it) above a free section of Objects texts.
std::string StopsAboveInnerObjects(const std::string& folder, int stops, int objects);

// A statement of one ruler with Stops stops at one place above a free
// section holding a free section B1 (its left edge in their reach) whose
// contents are one table of Cells cells.
std::string StopsAboveNestedSection(const std::string& folder, int stops, int cells);

}  // namespace qvo::testkit::formshapes
