// Character tables and sort keys: the process-wide translation tables for
// text coming in and going out, removal of diacritics, the Czech collation
// (CH as one letter) from which index keys are built, and picture-mask
// positions.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

using CharTable = std::array<unsigned char, 256>;

// Byte i of a text is replaced by table[i]. InputCharTable serves text coming
// in (readers and viewers, loaded from the ".cro" alphabet), OutputCharTable
// text going out (writers and printing, from ".cri"). Both start as identity.
extern CharTable InputCharTable;
extern CharTable OutputCharTable;
constexpr CharTable IdentityCharTable() {
  CharTable t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  return t;
}
// Both tables back to the identity (start-up state; tests).
void ResetCharTables();

// Diacritics table: code page 1250 bytes 128..255 (index b - 128) to their base
// ASCII letter in the same case; other characters map to themselves.
const std::array<unsigned char, 128>& DiacriticsTable();

// Collation table: byte (a code page 852 character) to its rank. Stored index
// keys are built from these ranks: never change a value.
const CharTable& CollationTable();
constexpr unsigned char kRankBlank = 0x20;
constexpr unsigned char kRankCH = 0x50;  // the letter CH, made by the key routines

// Every character of code 128 or more through the diacritics table.
std::string StripDiacritics(std::string_view text);

// The sort key of Text, as long as the text: each byte through the collation
// table. With MergeCH a C followed by an H (either case) gives the one rank
// kRankCH and one blank is added at the end for each such pair.
std::string MakeSortKey(std::string_view text, bool mergeCH);

// The same in place over Buffer[Start .. Start + Length - 1]; the tail freed
// by merged pairs is filled with blanks. The range is cut to BufferSize.
void MakeSortKeyBuf(char* buffer, size_t bufferSize, size_t start, size_t length, bool mergeCH);
inline void MakeSortKeyBuf(std::string& buffer, size_t start, size_t length, bool mergeCH) {
  MakeSortKeyBuf(buffer.data(), buffer.size(), start, length, mergeCH);
}

// Text trimmed at both ends, then without any character of code 32 or below.
std::string RemoveBlanks(std::string_view text);

// Every character whose upper-case form equals that of Ch becomes Replacement.
void ReplaceCharCI(std::string& text, char ch, char replacement);

// The characters that mark the places of a picture mask where the user
// enters data: ! # 1-9 A B D H L M N S X Y a d e h l m s t y.
bool IsMaskPositionChar(char c);
// Flags zeroed, then flags[i] = 1 for every mask character i (0-based) that
// is a mask-position character; at most 255 positions.
using MaskFlags = std::array<uint8_t, 255>;
void MarkMaskPositions(std::string_view mask, MaskFlags& flags);

// The two buffers exchange their first Count bytes.
void SwapBytes(void* a, void* b, size_t count);

// Called with the current-record state by the task layer and the editor;
// nothing in this system listens.
void HookRecordState(int state);
// Restores the old text screens' key table, which nothing here reads.
void ResetKeyTable();

}  // namespace qvo
