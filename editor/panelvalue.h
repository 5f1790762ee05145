// The form panel's field editors without a toolkit: which editor a field
// type takes, the text an editor is loaded with, and how its text is checked
// and stored back into the record's bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo::editor {

// Editor type codes: C 1, R 2, I 3, D 5, P 6, X 7, S 8, O 9, B 10.
enum class FieldEditorKind { None, Picture, Numeric };
FieldEditorKind EditorKindFor(int typeCode);

// Bytes of a value of the type (C and B: the field's length); 0 for a code
// outside the table.
int EditorValueSize(int typeCode, int fieldLength);

// The editor's picture: for R, X, S and O a picture ending in '.' loses it.
std::string EditorPicture(int typeCode, std::string_view picture);
// The picture a date field is edited with: Picture (the usual one where it
// has no places for a day, a month and a year), its year widened to four
// places where the stored date would read back as another century.
std::string DateEditorPicture(std::string_view picture, const uint8_t* value, char inFlag);
// Decimal places of a numeric picture: the places after its '.'.
int PictureDecimals(std::string_view picture);

// The text an editor shows for a stored value (code page 1250). C through the
// input character table, up to a zero byte (a field never written holds
// zeros, which are no text); B nothing for a blank; D through the picture (a
// date picture of d, m and y, "dd.mm.yyyy" when it has none) and nothing for
// day 0; numbers nothing when the IN flag is '1', else with the picture's
// decimals, or the field's own Decimals where there is no picture (a NaN or
// infinity shows its name).
std::string LoadFieldText(int typeCode, std::string_view picture, int valueSize, const uint8_t* value, char inFlag,
                          int decimals = 0);

enum class StoreResult { Invalid, Unchanged, Changed };

// Checks Text and, when it is valid and differs, writes the value and the IN
// flag. LoadedText is what the editor was loaded with: a value whose text
// was not touched keeps its bytes and IN flag (an 'X' mark, a value no
// editor can show, a text its mask would fold survive a visit); an empty
// number likewise. Invalid: control characters, a number
// that is no number or lies beyond its type, an impossible date; nothing is
// written then. A text longer than a C field is cut to the field.
StoreResult StoreFieldText(int typeCode, std::string_view picture, int valueSize, std::string_view text,
                           std::string_view loadedText, uint8_t* value, char* inFlag);

}  // namespace qvo::editor
