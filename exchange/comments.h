// Statement comments: the comments of all statements in one append-only
// text file ("kvykazum.txt" in the user folder). A segment is a header line
// ">" + key (task name, "|" and the statement's identifier key) followed by
// ":" lines carrying the escaped text in pieces of about 72 characters; the
// last segment of a key holds its comment.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

constexpr size_t kCommentBufferSize = 65520;  // the text, at most 65519 characters, and a zero
constexpr size_t kCommentMaxChars = kCommentBufferSize - 1;
constexpr const char* kCommentFileName = "kvykazum.txt";

// The segment's lines (CR LF ended) for a text whose line ends are CR LF.
// A statement key as comment headers hold it: one line, no zero byte.
std::string FileKey(std::string_view key);
std::string EncodeStatementComment(std::string_view key, std::string_view text);
// The text of the ":" lines' contents (the text after each ":"), CR LF line
// ends, at most kCommentMaxChars characters.
std::string DecodeCommentLines(const std::vector<std::string_view>& lines);

// The comment of Key (empty for a missing file or key). The file is opened
// read-only; an open failure leaves its message in ErrorText.
std::string ReadStatementComment(std::string_view fileName, std::string_view key);
// Every key's comment of a comment file, read once: what ReadStatementComment
// gives for each key, for loops over many statements.
class TStatementComments {
 public:
  TStatementComments() = default;
  TStatementComments(const TStatementComments&) = delete;  // the lines point into the text
  TStatementComments& operator=(const TStatementComments&) = delete;
  // False with ErrorText when the file cannot be read; a missing file holds
  // no comment.
  bool Read(std::string_view fileName);
  std::string Comment(std::string_view key) const;

 private:
  std::string all_;
  std::map<std::string_view, size_t, std::less<>> last_;  // key -> the place after its last header
};

// Appends a segment with Text (CR LF line ends, cut to kCommentMaxChars).
// A failure leaves ErrorText and the file as it was before.
bool WriteStatementComment(std::string_view fileName, std::string_view key, std::string_view text);
// The edit window ("Komentář k aktuálnímu výkazu") through the user
// interface; a changed text confirmed with OK is appended. Failures are
// shown in an error box.
void EditStatementComment(std::string_view fileName, std::string_view key);

// Line ends between the editor (LF) and the file's text (CR LF).
std::string EditorTextToComment(std::string_view editorText);
std::string CommentToEditorText(std::string_view text);

}  // namespace qvo
