#include "exchange/comments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/buftext.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/uiport.h"

namespace qvo {

namespace {

constexpr size_t kCommentLineBreak = 72;  // a line longer than this is written

std::string_view SkipLeadingControls(std::string_view line) {
  size_t a = 0;
  while (a < line.size() && uint8_t(line[a]) < 32) ++a;
  return line.substr(a);
}

// Gives Fn each line of All (split at CR LF, CR or LF) and the place after
// its line end, until Fn returns false.
template <class Fn>
void ForEachLine(std::string_view all, Fn fn) {
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] != '\r' && all[i] != '\n') continue;
    const std::string_view line = all.substr(start, i - start);
    if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
    start = i + 1;
    if (!fn(line, start)) return;
  }
  if (start < all.size()) fn(all.substr(start), all.size());
}

// The lines of the comment that starts at the beginning of Text.
std::vector<std::string_view> CommentBody(std::string_view text) {
  std::vector<std::string_view> body;
  ForEachLine(text, [&](std::string_view line, size_t) {
    const std::string_view l = SkipLeadingControls(line);
    if (l.empty() || l[0] != ':') return false;
    body.push_back(l.substr(1));
    return true;
  });
  return body;
}

int64_t FileSizeOf(const std::string& osPath) {
  struct stat st {};
  return platform::StatPath(platform::PathFromOs(osPath), st) ? int64_t(st.st_size) : -1;
}

// Whether the file's last byte ends a line (a missing or empty file counts
// as ended): a file edited by hand may stop in the middle of its last line.
bool EndsWithLineEnd(const std::string& osPath, int64_t size) {
  if (size <= 0) return true;
  const int fd = platform::OpenOs(osPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char last = 0;
  const bool read = ::pread(fd, &last, 1, size - 1) == 1;
  ::close(fd);
  return !read || last == '\r' || last == '\n';
}

}  // namespace

// The key as the file holds it: the file never holds a zero byte (a reader
// drops them) and its header is one line, so a key is written and looked up
// without its zero bytes and line ends.
std::string FileKey(std::string_view key) {
  std::string k(key);
  k.erase(std::remove_if(k.begin(), k.end(), [](char c) { return c == '\0' || c == '\r' || c == '\n'; }), k.end());
  return k;
}

std::string EncodeStatementComment(std::string_view key, std::string_view text) {
  std::string out = ">" + FileKey(key) + "\r\n";
  std::string line = ":";
  for (char c : text) {
    switch (c) {
      case '\r': line += "\\n"; break;
      case '\n': case '\0': break;
      case ' ': line += "\\s"; break;
      case '\\': line += "\\\\"; break;
      default: line += c; break;
    }
    if (line.size() > kCommentLineBreak) {
      out += line + "\r\n";
      line = ":";
    }
  }
  out += line + "\r\n";
  return out;
}

std::string DecodeCommentLines(const std::vector<std::string_view>& lines) {
  std::string text;
  for (std::string_view l : lines) {
    for (size_t i = 0; i < l.size(); ++i) {
      std::string_view piece(&l[i], 1);
      if (l[i] == '\\') {
        if (i + 1 >= l.size()) break;  // a backslash that ends a line
        const char e = l[++i];
        piece = e == '\\' ? "\\" : e == 'n' ? "\r\n" : e == 's' ? " " : "";
      }
      if (text.size() + piece.size() > kCommentMaxChars) return text;
      text += piece;
    }
  }
  return text;
}

namespace {

// The whole comment file as text; false (with ErrorText) when it cannot be
// read, true with nothing for a missing file.
bool ReadCommentFileText(std::string_view fileName, std::string& all) {
  ErrorText.clear();
  all.clear();
  // The file found in any case is the one read, as it is the one a save
  // appends to.
  const std::string path = platform::ResolvePath(fileName);  // converts the name itself
  if (!platform::FileExists(path)) return true;
  TBufTextFile f(path);
  f.OpenBufFile(kBufModeReadOnly);
  if (!ErrorText.empty()) return false;
  f.CloseBufFile();
  // Read as bytes: a text file ends at a zero byte, but a zero byte that a
  // damaged disk left in the file must not hide the comments after it. The
  // writer never stores one, so zero bytes are dropped.
  if (!platform::ReadWholeFile(path, all)) {
    SetErrorText(NamedText(Cz("Chyba čtení souboru "), fileName, "."));
    return false;
  }
  all.erase(std::remove(all.begin(), all.end(), '\0'), all.end());
  return true;
}

// The comment whose header ends just before place Found of All (none: Found
// at the end).
std::string CommentAt(std::string_view all, size_t found) {
  return DecodeCommentLines(CommentBody(all.substr(std::min(found, all.size()))));
}

}  // namespace

std::string ReadStatementComment(std::string_view fileName, std::string_view key) {
  std::string all;
  if (!ReadCommentFileText(fileName, all)) return {};
  // One look-up: the lines are walked in the text, not gathered first.
  const std::string fileKey = FileKey(key);
  size_t found = all.size();  // the place after the last header of the key
  ForEachLine(all, [&](std::string_view line, size_t next) {
    const std::string_view l = SkipLeadingControls(line);
    if (!l.empty() && l[0] == '>' && l.substr(1) == fileKey) found = next;
    return true;
  });
  return CommentAt(all, found);
}

bool TStatementComments::Read(std::string_view fileName) {
  last_.clear();
  if (!ReadCommentFileText(fileName, all_)) return false;
  ForEachLine(all_, [&](std::string_view line, size_t next) {
    const std::string_view l = SkipLeadingControls(line);
    if (!l.empty() && l[0] == '>') last_[l.substr(1)] = next;
    return true;
  });
  return true;
}

std::string TStatementComments::Comment(std::string_view key) const {
  const auto it = last_.find(FileKey(key));
  return it == last_.end() ? std::string() : CommentAt(all_, it->second);
}

bool WriteStatementComment(std::string_view fileName, std::string_view key, std::string_view text) {
  ErrorText.clear();
  const std::string segment = EncodeStatementComment(key, text.substr(0, kCommentMaxChars));
  const std::string osPath = platform::PathToOs(platform::ResolvePath(fileName));
  const int64_t before = FileSizeOf(osPath);
  // The segment's header starts a line of its own, or it would join the last
  // line and the segment would never be found.
  const bool joined = !EndsWithLineEnd(osPath, before);
  TBufTextFile f(fileName);
  f.OpenBufFile(kBufModeAppend);
  if (!ErrorText.empty()) return false;
  if (joined) f.PutStr("\r\n");
  f.PutStr(segment);
  f.CloseBufFile();
  if (ErrorText.empty()) return true;
  // A cut segment would be read as the comment: the file goes back to what
  // it was.
  if (before >= 0) {
    if (::truncate(osPath.c_str(), before) != 0) {}
  } else {
    platform::UnlinkOs(osPath);
  }
  return false;
}

std::string EditorTextToComment(std::string_view editorText) {
  std::string out;
  out.reserve(editorText.size() + 64);
  for (size_t i = 0; i < editorText.size(); ++i) {
    if (editorText[i] == '\n' && (i == 0 || editorText[i - 1] != '\r')) out += '\r';
    out += editorText[i];
  }
  return out;
}

std::string CommentToEditorText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

void EditStatementComment(std::string_view fileName, std::string_view key) {
  ErrorText.clear();
  DataErrorText.clear();
  const std::string text = ReadStatementComment(fileName, key);
  if (ErrorText.empty()) {
    ui::TextEditRequest request;
    request.caption = Cz("Komentář k aktuálnímu výkazu");
    request.text = CommentToEditorText(text);
    request.maxLength = kCommentMaxChars;
    // A comment that cannot be written is said, and the window comes back
    // with what was typed, to try again or to cancel.
    for (;;) {
      const std::optional<std::string> edited = ui::Ui().EditText(request);
      if (!edited) break;
      const std::string changed = EditorTextToComment(*edited).substr(0, kCommentMaxChars);
      if (changed == text || WriteStatementComment(fileName, key, changed)) break;
      if (ErrorText.empty()) break;
      ShowErrorBox(ErrorText);
      ErrorText.clear();
      request.text = *edited;
    }
  }
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
}

}  // namespace qvo
