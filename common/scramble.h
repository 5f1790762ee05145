// The reversible scramble that keeps the proxy password in the product state
// file. It hides the text from a casual look only: the key is derived from a
// setting (ScrambleSentence) that every installation shares, so it is no
// protection. The same key is the password of export and import archives.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qvo {

// The first character of every word of ScrambleSentence() (a word begins at
// the start and after each blank) that is an ASCII letter, at most Capacity
// characters. Built when needed, never stored.
std::string BuildScrambleKey(size_t capacity = 255);

// XOR of each character with the key read backwards and cyclically (last key
// character first); a character equal to its key character stays. Applying
// it twice restores texts without the byte 0. An empty text or key leaves
// the text unchanged.
std::string ScrambleWithKey(std::string_view text, std::string_view key);

// Scrambles with BuildScrambleKey() and writes each byte as two upper-case
// hexadecimal digits.
std::string ScrambleToHex(std::string_view text);

// Pairs of hexadecimal digits to bytes (a last odd digit is ignored), then
// the scramble undone with the same key.
std::string UnscrambleFromHex(std::string_view hexText);

}  // namespace qvo
