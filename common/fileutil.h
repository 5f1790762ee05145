// File utilities: the failure text of a file operation from its DOS result
// code, a file copy that keeps the date, and deleting a group of files by a
// wildcard mask. Names are internal (code page 1250) paths.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

// The Czech text of a DOS result code ("Soubor nenalezen" for 2, ...);
// codes without a text give "Chyba " and the code as an unsigned 16-bit
// number.
std::string FileErrorCodeText(int code);

// Code 0: false, nothing changes. Otherwise ErrorText := "Chyba " +
// Operation + " souboru " + FileName + " (" + the code's text + ")." (cut to
// 255 bytes) and true. Operation and FileName are code page 1250.
bool SetFileErrorText(std::string_view operation, std::string_view fileName, int code);

// Copies Source to Destination with the source's date and time. The copy is
// made in a temporary file in the destination's folder, synced and renamed
// over the destination, so a failure leaves any old destination intact. A
// destination that is a folder or a read-only file is refused (code 5 on
// creation) and left as it is.
// Failures set ErrorText through SetFileErrorText; true on success.
bool CopyFileKeepDate(std::string_view source, std::string_view destination);

// Deletes every regular file that matches Mask (a folder part and a DOS
// wildcard pattern, case ignored; "*.*" matches names with and without a
// dot; names beginning with '.' only when the pattern does). True when all
// could be deleted; otherwise ErrorText names the ones left (files marked
// read-only among them) and false.
bool DeleteFileGroup(std::string_view mask);

// The DOS wildcard match used by DeleteFileGroup ('*' any run, '?' one
// character, a final ".*" also matches a name without a dot; case ignored).
bool MatchDosWildcard(std::string_view pattern, std::string_view name);

}  // namespace qvo
