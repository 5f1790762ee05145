// Text readers: delimited text, DIF, statement comments, a server's error
// page, each grown in its natural unit (records, tuples, comments, lines).
#include <cstdio>
#include <string>

#include "bench/scaling/scaling.h"
#include "common/csvdif.h"
#include "common/failure.h"
#include "common/sectfile.h"
#include "platform/cp1250.h"
#include "exchange/comments.h"
#include "lang/preproc.h"
#include "shell/download.h"

namespace qvo::scaling {
namespace {

// The static Register objects below add their cases to Cases() before main runs. Each maker builds
// its input for size n outside the timing and returns a Work whose run lambda does the timed
// reading. Those lambdas outlive the maker, so they capture paths, texts and counts by value. Most
// runs add result lengths to the shared sink, which gives the parsed values a use, and finish with
// ClearErrors, because a leftover ErrorText would stop the next run's read loop at once.
long sink = 0;

// The caller names File, while Write is deduced from the lambda. The file is closed before the
// path is returned, so a case can reopen it for reading.
template <class File, class Write>
std::string Written(const std::string& path, Write write) {
  File f;
  f.InitBufFile(path, nullptr);
  f.OpenBufFile(kBufModeRewrite);
  write(f);
  f.CloseBufFile();
  ClearErrors();
  return path;
}

const Register csv("reader.csv", 1000, [](int64_t n) {
  const std::string path = Written<TCsvFile>(Folder("csv") + "data.csv", [n](TCsvFile& f) {
    for (int64_t r = 0; r < n; ++r) {
      // Five fields a record, so n = 1000 makes 5000 writes. They cover embedded quotes with a
      // comma, an empty value and bytes above 0x7F. The letter after \xe8 is spelled \x65 because
      // a hex escape swallows every hex digit that follows it.
      for (const char* v : {"12345678", "Firma \"A\", s.r.o.", "", "12.5", "\xe8\x65\x73\x6b\xfd"})
        f.WriteCsvField(v, kFieldText);
      f.EndCsvRecord();
    }
  });
  return Work{{}, [path] {
                TCsvFile f;
                f.InitBufFile(path, nullptr);
                f.OpenBufFile(kBufModeReadOnly);
                while (ErrorText.empty() && !f.AtEndOfText()) {
                  std::string value;
                  int kind = -1;
                  f.ReadCsvField(value, 80, kind);
                  sink += long(value.size());
                }
                f.CloseBufFile();
                ClearErrors();
              }};
});

const Register dif("reader.dif", 1000, [](int64_t n) {
  const std::string path = Written<TDifFile>(Folder("dif") + "data.dif", [n](TDifFile& f) {
    for (int64_t r = 0; r < n; ++r) {
      // Each tuple is a head and three values; the reading loop below counts on the same three.
      f.WriteDifTupleHead(true);
      f.WriteDifValue("  12.50 ", 3);
      f.WriteDifValue("text \"in\" quotes", 4);
      f.WriteDifValue("-1", 2);
    }
  });
  return Work{{}, [path, n] {
                TDifFile f;
                f.InitBufFile(path, nullptr);
                f.OpenBufFile(kBufModeReadOnly);
                for (int64_t t = 0; t < n && ErrorText.empty(); ++t) {
                  // A true result ends the reading before n tuples are reached.
                  if (f.ReadDifTupleHead(true)) break;
                  for (int i = 0; i < 3 && ErrorText.empty() && !f.AtEndOfText(); ++i) {
                    std::string value;
                    int kind = -1;
                    f.ReadDifValue(value, 80, kind);
                    sink += long(value.size());
                  }
                }
                // Checked before ClearErrors, since Fail adds the pending ErrorText to its
                // message.
                if (!ErrorText.empty()) Fail("reader.dif", "read");
                f.CloseBufFile();
                ClearErrors();
              }};
});

// A comment file of N statements' comments: one read and one save of the
// last statement's comment.
const Register comments("loop.comment_file", 100, [](int64_t n) {
  const std::string path = Folder("comments") + kCommentFileName;
  std::string all;
  for (int64_t i = 0; i < n; ++i)
    all += EncodeStatementComment("vyk|" + std::to_string(i), Cz("Komentář k výkazu\r\nna dvou řádcích ") + std::to_string(i));
  // For n = 100 this is "vyk|99", the entry behind all the others, so a search from the front
  // passes 99 entries first.
  const std::string last = "vyk|" + std::to_string(n - 1);
  return Work{[path, all] {
                // The timed run saves into this file, so it is rewritten before each run to give
                // every repetition the same n comments.
                FILE* f = std::fopen(path.c_str(), "wb");
                std::fwrite(all.data(), 1, all.size(), f);
                std::fclose(f);
              },
              [path, last] {
                sink += long(ReadStatementComment(path, last).size());
                if (!WriteStatementComment(path, last, Cz("nový komentář"))) Fail("loop.comment_file", "save");
                ClearErrors();
              }};
});

// The error page of a package download: N lines of markup with blank lines
// between them and a '<' that never closes at the end.
const Register serverPage("reader.server_error_page", 200, [](int64_t n) {
  std::string page;
  for (int64_t i = 0; i < n; ++i) page += "<p class=\"x\">Chyba " + std::to_string(i) + "</p>\r\n\r\n\r\n";
  page += "<unclosed";
  return Work{{}, [page] { sink += long(StripServerPage(page).size()); }};
});

// A definition text of N symbols each defined and then tested: one look-up
// per directive in a table that grows to N.
const Register defines("reader.definition_symbols", 500, [](int64_t n) {
  const std::string path = Folder("defines") + "defs.txt";
  std::string text;
  for (int64_t i = 0; i < n; ++i) text += "{$DEFINE S" + std::to_string(i) + "}\r\n";
  // All definitions precede the tests, so each condition holds and lets one x through. The symbol
  // names use a capital S and digits, which keeps them out of that count.
  for (int64_t i = 0; i < n; ++i) text += "{$IFDEF S" + std::to_string(i) + "}x{$ENDIF}\r\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return Work{{}, [path, n] {
                TSourceReader r;
                r.InitSourceReader(path, false, kSrcDirectives);
                r.OpenBufFile(kBufModeReadOnly);
                int64_t xs = 0;
                while (r.HasMoreChars()) xs += r.NextChar() == 'x';
                r.DoneSourceReader();
                // With n = 500 exactly 500 x's must come out; a symbol not found would leave the
                // count short.
                if (xs != n) Fail("reader.definition_symbols", "symbols");
                ClearErrors();
              }};
});

}  // namespace
}  // namespace qvo::scaling
