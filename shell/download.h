// Downloads from the authority's web server: the download window's transfer
// (one HTTP GET with its log, progress, cancel and result code), respondent
// packages by IČO, and the online update (the list "aktual.vyk", changed
// program files stored as ".new", the outside updater started).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvo {

// Result codes of a transfer.
enum DownloadResult : int {
  kDownloadOk = 0,         // the document arrived (with the check: a zip archive)
  kDownloadCancelled = 1,  // the user pressed "Zrušit akci"
  kDownloadFailed = 2,     // the request failed, or no content type with the check on
  kDownloadNotZip = 3,     // the answer was not the expected zip archive
};

// The download window "Probíhá akce :" as the transfer sees it. The program
// installs the Qt window; without one the transfer runs silently.
class DownloadWindowPort {
 public:
  virtual ~DownloadWindowPort() = default;
  // Shows the window (modal to the rest of the program) with what is fetched.
  virtual void Open(const std::string& actionText) = 0;
  virtual void AddLogLine(const std::string& line) = 0;
  virtual void SetProgress(int percent) = 0;  // 0 … 100
  // Delivers waiting window events; true once "Zrušit akci" (or Escape) was pressed.
  virtual bool Poll() = 0;
  // The transfer ended: the window stays Ticks × 100 ms (the user may close
  // it earlier), then closes.
  virtual void Finish(int ticks) = 0;
};
void SetDownloadWindowPort(DownloadWindowPort* port);  // nullptr: the silent one
DownloadWindowPort& DownloadWindow();

struct DownloadRequest {
  std::string url;
  std::string actionText;   // the window's text of what is fetched
  std::string workFolder;   // "_dwnld.bin", "_error.txt" and "_log.txt" go here
  bool useProxy = false;
  std::string proxyServer;
  int proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
  int closeDelay = 0;       // timer ticks of 100 ms a failed transfer's window stays
  bool checkZip = false;
};

// One transfer in the download window; the document goes to Target. Returns
// the result code.
int DownloadFile(const DownloadRequest& request, std::string& target);

// The proxy settings of the product state as a request's fields (the
// password from the secret store or asked for, only when a proxy is used).
void ApplyProxySettings(DownloadRequest& request);

// The progress bar after a status event: bytes received × 100 div the
// announced size for a read (0 when none is announced), kept within 0 … 100;
// for any other event 10 more, back to 0 once 90 was reached.
int NextDownloadProgress(int current, bool readEvent, uint64_t received, uint64_t announced);

// The text of an error page for a message box: up to the first zero byte,
// every "<" … ">" span removed (the ">" looked for within 10200 characters;
// without one a lone "<" goes), every CR LF CR LF removed, the first 1000
// characters.
std::string StripServerPage(const std::string& page);

// Asks IČO after IČO and downloads each one's package into "<IČO>.zip" in
// the user folder; the number of packages saved.
int DownloadRespondentPackage();

// One file of the update list.
struct TUpdateEntry {
  std::string listedName;  // base + "_" + extension + "." + anything
  int32_t date = 0;        // DOS date and time as one number
  int32_t size = 0;
  std::string localName;   // base + "." + extension
  bool changed = false;
  std::string folder;      // where the local file lies (ends in '/')
};

// Reads the update list text into Entries. False with ErrorText on a lexical
// error, a key other than "Pocet", or a listed name that is not a plain file
// name of at most 32 characters of the form above.
bool ParseUpdateList(const std::string& text, std::vector<TUpdateEntry>& entries);

// Whole update: true when the outside updater was started (the start-up
// must end then).
bool CheckOnlineUpdate();

// The folder of the tree under Folder (depth first, sorted, Folder itself
// first, links not followed) that holds a file named Name (case ignored);
// empty when none. The tree of PassOver (a subfolder) is not searched.
std::string FindFileInTree(const std::string& folder, const std::string& name, const std::string& passOver = "");
// Deletes the files matching Mask in Folder and its subfolders (links not
// followed); false as soon as one cannot be deleted.
bool DeleteFilesInTree(const std::string& folder, const std::string& mask);
// Deletes the ".new" and ".old" files of the listed entries (their folders
// set) that lie in the program's own folders: never in the user folder's
// subfolders, nor a "<file>.old" whose "<file>" is there. False as soon as
// one cannot be deleted.
bool DeleteUpdateLeftovers(const std::vector<TUpdateEntry>& entries, const std::string& programFolder,
                           const std::string& userFolder);
// The size of the file, -1 when it does not exist.
int64_t FileSizeByName(const std::string& path);

// The outside updater's name in the program folder, and how it is started:
// the program's name, the process id, the program folder as working folder.
extern const char* const kUpdaterName;
bool StartUpdater(const std::string& programFolder);

}  // namespace qvo
