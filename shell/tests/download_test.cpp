#include "shell/download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "common/failure.h"
#include "common/strutil.h"
#include "platform/cp1250.h"
#include "platform/http.h"
#include "platform/killpoint.h"
#include "platform/scripted_ui.h"
#include "shell/install.h"
#include "shell/qvoparam.h"
#include "shell/secretstore.h"
#include "testkit/http_server.h"
#include "testkit/process.h"

using namespace qvo;
using qvo::testkit::HttpRoute;
using qvo::testkit::HttpServerOptions;
using qvo::testkit::PythonHttpServer;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

// A valid IČO beginning with the seven digits given.
std::string Ico(const std::string& seven) {
  for (char c = '0'; c <= '9'; ++c)
    if (CheckIco(seven + c)) return seven + c;
  return "";
}

class RecordingWindow : public DownloadWindowPort {
 public:
  void Open(const std::string& text) override { opened.push_back(text); }
  void AddLogLine(const std::string& line) override { lines.push_back(line); }
  void SetProgress(int p) override {
    EXPECT_GE(p, 0);
    EXPECT_LE(p, 100);
    progress.push_back(p);
  }
  bool Poll() override { return cancelAfterPolls >= 0 && ++polls > cancelAfterPolls; }
  void Finish(int ticks) override { finishedWith.push_back(ticks); }
  std::string Log() const {
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
  }
  std::vector<std::string> opened, lines;
  std::vector<int> progress, finishedWith;
  int polls = 0;
  int cancelAfterPolls = -1;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    UserFolder = dir.path();
    CreateProgramParams();
    SetSecretStore(MakeMemorySecretStore());
    SetDownloadWindowPort(&window);
  }
  void TearDown() override {
    SetDownloadWindowPort(nullptr);
    FreeProgramParams();
    SetSecretStore(nullptr);
    ResetFailureState();
  }
  DownloadRequest Request(const std::string& url, bool check = true) {
    DownloadRequest r;
    r.url = url;
    r.workFolder = dir.path();
    r.closeDelay = 30;
    r.checkZip = check;
    return r;
  }
  TempDir dir;
  ui::ScriptedUi ui;
  RecordingWindow window;
};

}  // namespace

TEST_F(DownloadTest, RespondentPackageIsSavedUnderItsIco) {
  // Three digits typed are the IČO with five leading zeros.
  std::string ico = Ico("0000054"), zip = std::string("PK\x03\x04", 4) + std::string(5000, 'z');
  // A server that sends the header name in lower case: the name compares
  // without case.
  PythonHttpServer server({{.path = "/bal?rok=2024&ico=" + ico, .headerName = "content-type",
                            .contentType = "application/x-zip", .body = zip}});
  QvoParam->InkrBalUrl = server.Url("/bal?rok=2024");
  ui.Queue(std::optional<std::string>(" " + ico.substr(5)));
  ui.Queue(std::optional<std::string>());
  EXPECT_EQ(DownloadRespondentPackage(), 1);
  EXPECT_TRUE(ReadWholeFile(dir / (ico + ".zip")) == zip);
  EXPECT_TRUE(ReadWholeFile(dir / "_dwnld.bin") == zip);
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_NE(ui.shown()[1].input.questionLines[0].find(Cz("dalšího respondenta")), std::string::npos);
  ASSERT_EQ(window.opened.size(), 1u);
  EXPECT_EQ(window.opened[0].substr(0, 43), Cz("Nyní se stahuje dodatkový balíček pro IČO=") + ico.substr(0, 1));
  EXPECT_EQ(window.finishedWith, std::vector<int>{0});
  EXPECT_EQ(*std::max_element(window.progress.begin(), window.progress.end()), 100);
  std::string log = ReadWholeFile(dir / "_log.txt");
  EXPECT_NE(log.find("HTTPSEND.Status : HR_Connect=127.0.0.1\r\n"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(dir / "_error.txt"));
}

TEST_F(DownloadTest, AnswersThatAreNoZipArchive) {
  const std::string page = "<html><body><h1>Chyba</h1>\r\n\r\nICO nenalezeno</body></html>";
  struct Case {
    std::string type, body;
  } cases[] = {
      {"text/plain", page},
      {"application/x-zip", "P"},
      {"application/x-zip", "ZK-not-a-zip"},
      {"application/zip", "PK\x03\x04"},  // the peer's type must be exact
  };
  for (const Case& c : cases) {
    PythonHttpServer server({{.path = "/x", .contentType = c.type, .body = c.body}});
    std::string doc;
    EXPECT_EQ(DownloadFile(Request(server.Url("/x")), doc), kDownloadNotZip) << c.type << " " << c.body;
    EXPECT_EQ(doc, c.body);
    EXPECT_EQ(window.finishedWith.back(), 30);
  }
  EXPECT_EQ(ReadWholeFile(dir / "_error.txt"), "PK\x03\x04");

  // The package download shows the page as text without its tags.
  std::string ico = Ico("4455661");
  PythonHttpServer server({{.path = "/bal&ico=" + ico, .contentType = "text/html", .body = page}});
  QvoParam->InkrBalUrl = server.Url("/bal");
  ui.Queue(std::optional<std::string>(ico));
  ui.Queue(ui::Button::Ok);
  ui.Queue(std::optional<std::string>());
  EXPECT_EQ(DownloadRespondentPackage(), 0);
  ASSERT_GE(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[1].caption, Cz("Informace :"));
  EXPECT_EQ(ui.shown()[1].text, Cz("Chyba stažení balíčku: ") + "\n\r\n\r" + "ChybaICO nenalezeno");
  EXPECT_FALSE(std::filesystem::exists(dir / (ico + ".zip")));
}

// The server's page is its own words: a '~' in it is no mark around a name.
TEST_F(DownloadTest, AServerPageShowsItsTildesAsTheyStand) {
  std::string ico = Ico("4455662");
  PythonHttpServer server(
      {{.path = "/bal&ico=" + ico, .contentType = "text/html", .body = "<html><body>Chyba ~1~ a ~~2</body></html>"}});
  QvoParam->InkrBalUrl = server.Url("/bal");
  ui.Queue(std::optional<std::string>(ico));
  ui.Queue(ui::Button::Ok);
  ui.Queue(std::optional<std::string>());
  EXPECT_EQ(DownloadRespondentPackage(), 0);
  ASSERT_GE(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[1].text, Cz("Chyba stažení balíčku: ") + "\n\r\n\r" + "Chyba ~1~ a ~~2");
}

TEST_F(DownloadTest, ApplicationServerPagesAreAskedSixTimes) {
  PythonHttpServer server({{.path = "/x", .contentType = "text/html",
                            .body = "<p>Error from the application web server</p>"}});
  std::string doc;
  EXPECT_EQ(DownloadFile(Request(server.Url("/x")), doc), kDownloadNotZip);
  EXPECT_EQ(server.Requests().size(), 6u);
  EXPECT_NE(window.Log().find("--------- Retry 5 ------------"), std::string::npos);
  EXPECT_EQ(window.Log().find("Retry 6"), std::string::npos);

  // A page that says so once, then the archive.
  PythonHttpServer once({{.path = "/y", .contentType = "text/html", .body = "application web server"},
                         {.path = "/y", .contentType = "application/x-zip", .body = "PKzip"}});
  EXPECT_EQ(DownloadFile(Request(once.Url("/y")), doc), kDownloadOk);
  EXPECT_EQ(doc, "PKzip");
}

TEST_F(DownloadTest, FailedCancelledAndUncheckedTransfers) {
  std::string doc;
  std::string refused = "http://127.0.0.1:" + std::to_string(qvo::testkit::UnusedPort()) + "/x";
  EXPECT_EQ(DownloadFile(Request(refused), doc), kDownloadFailed);
  EXPECT_NE(window.Log().find(Cz("HTTPSEND : stahování neúspěšné")), std::string::npos);
  // The failure's line is Czech; the library's own words follow it.
  const size_t at = window.Log().find("HR_Error=");
  ASSERT_NE(at, std::string::npos) << window.Log();
  const std::string error = window.Log().substr(at);
  EXPECT_EQ(error.substr(0, error.find('(')), Cz("HR_Error=spojení se serverem se nezdařilo "));

  PythonHttpServer server({{.path = "/stall", .body = "late", .stallSeconds = 8},
                           {.path = "/slow", .body = std::string(100, 's'), .byteDelay = 0.05},
                           {.path = "/notype", .contentType = "", .body = "PK.."},
                           {.path = "/missing", .status = 404, .contentType = "text/html", .body = "gone"},
                           // The peer drops the connection halfway through.
                           {.path = "/cut", .contentType = "application/x-zip",
                            .body = "PK" + std::string(4000, 'c'), .cutAfter = 2000}});
  EXPECT_EQ(DownloadFile(Request(server.Url("/stall")), doc), kDownloadFailed);
  EXPECT_EQ(DownloadFile(Request(server.Url("/notype")), doc), kDownloadFailed);
  EXPECT_EQ(DownloadFile(Request(server.Url("/cut")), doc), kDownloadFailed);
  EXPECT_TRUE(doc.empty());
  EXPECT_EQ(DownloadFile(Request(server.Url("/cut"), false), doc), kDownloadFailed);
  // With the check off an error page cannot pass for the document.
  EXPECT_EQ(DownloadFile(Request(server.Url("/missing"), false), doc), kDownloadFailed);
  EXPECT_EQ(DownloadFile(Request(server.Url("/notype"), false), doc), kDownloadOk);

  window.cancelAfterPolls = 8;
  EXPECT_EQ(DownloadFile(Request(server.Url("/slow")), doc), kDownloadCancelled);
  EXPECT_LT(doc.size(), 100u);
}

TEST_F(DownloadTest, ProxyLoginFromTheStateNeverReachesFiles) {
  HttpServerOptions opt;
  opt.proxyLogin = "novak:Heslo'123";
  PythonHttpServer proxy({{.path = "/bal?ico=1", .contentType = "application/x-zip", .body = "PK.."}}, opt);
  TQvoParam& p = *QvoParam;
  p.ProxyBrat = true;
  p.ProxyServer = "127.0.0.1";
  p.ProxyPort = proxy.port();
  p.ProxyUser = "novak";
  SetProxyPassword("Heslo'123");
  p.ProxyPass.clear();  // as after a restart: the password comes from the secret store
  DownloadRequest r = Request("http://statistika.invalid/bal?ico=1");
  ApplyProxySettings(r);
  std::string doc;
  EXPECT_EQ(DownloadFile(r, doc), kDownloadOk);
  EXPECT_EQ(proxy.Requests(), std::vector<std::string>{"/bal?ico=1 auth=yes"});
  ASSERT_TRUE(WriteStateFile());
  ASSERT_TRUE(WriteStateFile());  // and its older copy
  for (const char* name : {"_log.txt", "QVO.PCF", "QVO.~pc"}) {
    ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_EQ(ReadWholeFile(dir / name).find("Heslo"), std::string::npos) << name;
  }

  r.proxyPassword.clear();
  EXPECT_EQ(DownloadFile(r, doc), kDownloadFailed);  // the proxy's refusal has no content type
}

TEST(DownloadProgress, StaysWithinTheBar) {
  EXPECT_EQ(NextDownloadProgress(0, true, 30'000'000, 40'000'000), 75);
  EXPECT_EQ(NextDownloadProgress(0, true, 3'000'000'000ull, 4'000'000'000ull), 75);
  EXPECT_EQ(NextDownloadProgress(0, true, 50, 40), 100);
  EXPECT_EQ(NextDownloadProgress(40, true, 5, 0), 0);
  EXPECT_EQ(NextDownloadProgress(80, false, 0, 0), 90);
  EXPECT_EQ(NextDownloadProgress(90, false, 0, 0), 0);
}

TEST(DownloadPage, TagsAndBlankLinesAreRemoved) {
  EXPECT_EQ(StripServerPage("<a href='x'>x</a>\r\n\r\ny"), "xy");
  EXPECT_EQ(StripServerPage("a<b"), "ab");
  EXPECT_EQ(StripServerPage(std::string("ok\0<b>hidden", 12)), "ok");
  EXPECT_EQ(StripServerPage(std::string(1500, 'q')).size(), 1000u);
  // A ">" too far away does not end the tag: the "<" alone goes.
  std::string far = "<" + std::string(10201, 'w') + ">z";
  EXPECT_EQ(StripServerPage(far).substr(0, 3), "www");
  std::string near = "<" + std::string(10199, 'w') + ">z";
  EXPECT_EQ(StripServerPage(near), "z");
}

// The page's text as the steps say, taken literally: up to the first zero
// byte; every "<" up to a ">" within the 10200 characters after it goes (a
// "<" without one there goes alone); then every CR LF CR LF, searched again
// from the start after each; the first 1000 characters.
std::string StripPageByTheSteps(const std::string& page) {
  std::string text = page.substr(0, page.find('\0')), out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '<') {
      out += text[i++];
      continue;
    }
    const size_t close = text.find('>', i + 1);
    i = close != std::string::npos && close - i <= 10200 ? close + 1 : i + 1;
  }
  for (size_t p; (p = out.find("\r\n\r\n")) != std::string::npos;) out.erase(p, 4);
  return out.substr(0, 1000);
}

// The same text on pages made to trip the stripping: unclosed "<" in
// numbers, runs of blank lines that close up into new ones, tags between the
// halves of a blank line, the limit of the tag's length, the cut at 1000.
TEST(DownloadPage, StrippingGivesTheTextOfTheSteps) {
  const std::string blank = "\r\n\r\n";
  std::vector<std::string> pages = {
      "", "<", ">", "<>", "<<>>", "a<b<c>d", std::string(3000, '<') + "text>rest",
      std::string(50, '<') + "x" + std::string(20000, 'y'),
      "\r\n\r\r\n\r\n\n", "\r\n<br>\r\n", "\r<p>\n\r\n", "x\r\n\r\n\r\n\r\ny",
      "\r\n\r" + blank + "\n\r\n", std::string("\r\n\0\r\n", 5) + "hidden",
      "<" + std::string(10199, 'w') + "><" + std::string(10200, 'v') + ">z",
      "<" + std::string(10200, 'w') + "><" + std::string(10201, 'v') + ">z",
  };
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "\r\n" + std::string(i % 3, '<') + "\r\n";
  pages.push_back(many + "end");
  pages.push_back(std::string(1200, 'a') + blank + "<b>" + std::string(200, 'c'));
  // More than 1000 characters of line ends kept for a while, which then
  // close up into blank lines and go: the text after them is shown.
  std::string nested;
  for (int i = 0; i < 400; ++i) nested = "\r\n\r" + nested + "\n";
  pages.push_back("a" + nested + "b" + std::string(1500, 'c'));
  pages.push_back(std::string(999, 'a') + nested + "b" + nested + std::string(5, 'c'));
  pages.push_back(std::string(1000, 'a') + "\r\n\r" + nested + "\n" + "<x" + std::string(20000, 'y'));
  std::mt19937 rng(7);
  const char alphabet[] = {'<', '>', '\r', '\n', 'a'};
  for (int n = 0; n < 3000; ++n) {
    std::string p(rng() % 40, ' ');
    for (char& ch : p) ch = alphabet[rng() % std::size(alphabet)];
    pages.push_back(p);
  }
  // Zero bytes end the text: a ">" behind one closes no tag.
  const char withZero[] = {'<', '>', '\r', '\n', 'a', '\0'};
  for (int n = 0; n < 3000; ++n) {
    std::string p(rng() % 40, ' ');
    for (char& ch : p) ch = withZero[rng() % std::size(withZero)];
    pages.push_back(p);
  }
  pages.push_back("x<" + std::string(2000, 'y') + std::string(1, '\0') + ">z");
  for (const std::string& page : pages) ASSERT_EQ(StripServerPage(page), StripPageByTheSteps(page)) << page.substr(0, 80);
}

TEST_F(DownloadTest, HttpsWithTheConfiguredAuthority) {
  TempDir certs;
  ASSERT_TRUE(qvo::testkit::MakeTestCertificates(certs.path())) << "openssl could not make the test certificates";
  HttpServerOptions opt;
  opt.certFile = certs / "server.pem";
  opt.keyFile = certs / "server.key";
  PythonHttpServer server({{.path = "/p", .contentType = "application/x-zip", .body = "PK-secure"}}, opt);
  std::string doc;
  EXPECT_EQ(DownloadFile(Request(server.Url("/p")), doc), kDownloadFailed);  // not trusted
  platform::SetHttpCaFile(certs / "ca.pem");
  EXPECT_EQ(DownloadFile(Request(server.Url("/p")), doc), kDownloadOk);
  platform::SetHttpCaFile("");
  EXPECT_EQ(doc, "PK-secure");
}

// The package saved with a disk that fails at the K-th file call, for every
// K until one run passes them all: one text, nothing left open, no stray
// file, the package as before or as after, and the next download saves it.
TEST_F(DownloadTest, EveryFileCallOfAPackageDownloadMayFail) {
  const std::string ico = Ico("0000054"), zip = std::string("PK\x03\x04", 4) + std::string(3000, 'z');
  PythonHttpServer server({{.path = "/bal?rok=2024&ico=" + ico, .contentType = "application/x-zip", .body = zip}});
  QvoParam->InkrBalUrl = server.Url("/bal?rok=2024");
  auto Files = [](const std::string& folder) {
    std::map<std::string, std::string> out;
    for (auto& e : std::filesystem::directory_iterator(folder))
      if (!e.path().filename().string().starts_with("_")) out[e.path().filename().string()] = ReadWholeFile(e.path());
    return out;
  };
  const std::map<std::string, std::string> before{{ico + ".zip", "older package"}}, after{{ico + ".zip", zip}};
  auto Download = [&] {
    ui.Clear();
    ui.Queue(std::optional<std::string>(ico));
    ui.Queue(std::optional<std::string>());
    return DownloadRespondentPackage();
  };
  long points = 0;
  for (long k = 1;; ++k) {
    TempDir run;
    UserFolder = run.path();
    WriteWholeFile(run / (ico + ".zip"), "older package");
    int saved = 0;
    bool fired = false;
    {
      platform::FailFileCall fail(k, EIO);
      saved = Download();
      fired = fail.Fired();
    }
    SCOPED_TRACE("failing file call " + std::to_string(k));
    EXPECT_EQ(testkit::OpenFdsUnder(run.path()), 0);
    EXPECT_TRUE(ErrorText.empty());
    const std::vector<std::string> said = ui.MessageTexts();
    if (saved == 1) {
      EXPECT_TRUE(said.empty());
      EXPECT_TRUE(Files(run.path()) == after);
    } else {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_FALSE(said[0].empty());
      EXPECT_TRUE(Files(run.path()) == before);
      EXPECT_EQ(Download(), 1);
      EXPECT_TRUE(Files(run.path()) == after);
    }
    if (!fired) break;
    ++points;
    if (::testing::Test::HasFailure()) break;  // the first failing call shows the fault
  }
  EXPECT_GT(points, 3);
  std::printf("package download: %ld failing file calls\n", points);
}
