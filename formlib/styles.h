// Text styles (their text form, merging with renaming, the shared style
// file), the version scheme of definition-file extensions and the list of
// files a form refers to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formlib/buffil.h"

namespace qvo::formlib {

struct TextStyle {
  std::string NAME;  // at most 16
  std::string FONT;  // at most 40
  uint16_t size = 0;
  uint8_t BOLD = 0, ITALIC = 0, UNDRLN = 0, SVISLE = 0;
  uint8_t HCENTR = 0, HRIGHT = 0, HJUSTF = 0, VCENTR = 0;
  float HODSAZ = 0, HODSZ1 = 0, HODSZD = 0;
  uint8_t foreign = 0;
  uint8_t used = 0;
};

struct StyleRename {
  std::string oldName, newName;
};

// Name as the latest of Renames renames it (renames read later, such as a
// free section's contents after its form, win); unchanged when none does.
void ApplyStyleRename(const std::vector<StyleRename>& renames, std::string& name);

int ReadStyle(TBufFil& f, TextStyle& style, bool foreignMark);
int WriteStyle(TBufFil& f, const TextStyle& style);
bool StylesEqual(const TextStyle& a, const TextStyle& b);
// Every used style that is not foreign, then "  *".
int WriteStyles(TBufFil& f, const std::vector<TextStyle>& table);
// Reads a style list up to its star and merges it into Table; a style whose
// name is taken by a different style is renamed NAME13_nn and the rename kept.
int MergeStyles(TBufFil& f, std::vector<TextStyle>& table, std::vector<StyleRename>& renames,
                bool foreignMark, const std::string& sourceName);
// Merges FolderPath(sty) + "STYLY.sty" when it exists (errors shown).
int ReadSharedStyles(std::vector<TextStyle>& table, std::vector<StyleRename>& renames, bool foreignMark);
// The style of the shared style file whose name is Name in capitals, or
// null. The file is read (and a failure shown) once per counted work, a
// read or a drawn page: a form naming many styles it lacks does not read
// it, nor show its fault, once for each; outside counted work every call
// reads it.
const TextStyle* FindSharedStyle(const std::string& upperName);
// 0 and the style of exactly that name; 1 when none.
int CopyStyleByName(TextStyle& result, const std::vector<TextStyle>& table, const std::string& name);

// 0..99 from an extension such as "o07"; -1 with "Neplatná přípona %s souboru !".
int VersionOfExtension(const std::string& ext);
// "%c%02i" for a version 1..99 (0), else "" (-1).
int MakeVersionExtension(std::string& result, char letter, int version);
// The number of versions of Path's file found (its folder on disk, or the
// open form archive's members), the newest version and its path; -1 when
// Path has no extension. Only three-character extensions count, chosen by
// their number.
int FindNewestVersion(int* newest, std::string* resultPath, const std::string& path);

struct UsedFileEntry {
  int32_t folder = 0;
  std::string name;  // at most 16, without folder and extension
  std::string ext;   // at most 3
  std::string further;
  uint8_t byte = 0;
  uint8_t isNew = 0;
};
int AddUsedFile(std::vector<UsedFileEntry>& list, int32_t folder, const std::string& path);

}  // namespace qvo::formlib
