// The product's own parameters: one process-wide record filled from the
// product configuration "QVO.CFG" (and the respondent files, same format)
// and from the product state "QVO.PCF" that the program writes itself. The
// editor and the exchange read and change it; they link this module.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keytable.h"

namespace qvo {

struct TQvoTaskRow {
  uint8_t Primary = 0;      // 1 for a "Uloha" line, 0 for a "SekUloha" line
  std::string Name;         // at most 17
  std::string ExportExt;    // at most 2
  bool SepExport = false;   // the third value of the "Uloha" line is "sep"
  int32_t PorCisEx = 0;     // export sequence number
  std::string Fourth;       // optional fourth value of the "Uloha" line
};

struct TQvoMenuText {
  std::string FileName;  // in the user folder, kept whole
  std::string Caption;   // at most 36
};

// The always-empty names and codes of a respondent are not kept.
struct TQvoRespondent {
  std::string Ico;         // at most 8
  std::string TaskName;    // at most 17
  std::string ExportCode;  // at most 2
  std::string Vykazy;      // the statements of this respondent
  std::string JmPoli;      // field names, any length
  std::string HoPoli;      // field values
  std::string IdPlus;      // additional identification
};

struct TQvoParam {
  std::vector<TQvoTaskRow> Tasks;            // file order; secondaries follow their primary
  std::vector<TQvoMenuText> MenuTexts;       // MenuTextCount rows
  uint16_t MenuTextCount = 0;
  std::string CurrentIco;                    // at most 8
  std::vector<TQvoRespondent> Respondents;
  std::string Rocnik;                        // at most 4
  std::string InkrBalUrl;
  int32_t JeIndDist = 0;
  std::string BatchId;                       // at most 32
  std::string AktualUrl;                     // ends with "/" once read
  std::string IcoProd;                       // at most 8
  bool FrgManual = false;
  std::string FrgManDir, FrgAutDir, FrgDdeAppl;
  std::string FrgDdeService, FrgDdeTopic, FrgDdeItem;  // at most 64
  bool ProxyBrat = false;
  std::string ProxyServer;
  int32_t ProxyPort = 0;
  std::string ProxyUser;
  // Plain in memory for the run only: it is kept in the desktop's secret
  // store (or asked for) and never written to "QVO.PCF".
  std::string ProxyPass;
  // The "ProxyPass" text of an older "QVO.PCF" that no lasting store has
  // taken: written back as it was read, as its only lasting copy.
  std::string ProxyPassInFile;
  std::string SlozkyIdVysv;
  bool SampleMode = false;
  std::string SampleFileName;     // in the user folder, kept whole
  std::string SampleArchiveName;  // in the user folder, kept whole

  uint16_t TaskCount() const { return static_cast<uint16_t>(Tasks.size()); }
  uint16_t RespondentCount() const { return static_cast<uint16_t>(Respondents.size()); }
};

// The record; null while it does not exist.
extern std::unique_ptr<TQvoParam> QvoParam;

// A new zero-filled record (an existing one is freed first).
TQvoParam& CreateProgramParams();
// Frees the record (nothing when it does not exist).
void FreeProgramParams();

// The keys of "QVO.PCF" and of the "QVO.CFG" format, at the limits their
// readers take.
std::span<const KeySpec> StateFileKeys();
std::span<const KeySpec> ProgramConfigKeys();

// Reads a "QVO.CFG"-format file into QvoParam (which must exist). A missing
// file: false, ErrorText "Konfigurační soubor '<path>' nebyl nalezen !",
// nothing shown. Other failures are shown and stay in ErrorText; what was
// read before the failure stays in the record.
bool ReadProgramConfig(std::string_view path);

// Reads "QVO.PCF" from the user folder. A missing file is written anew when
// respondents exist. Failures are shown, ErrorText emptied, false returned.
// A proxy password found in the file moves to the secret store.
bool ReadStateFile();

// Adds the respondent, or replaces the row with the same IČO and IdPlus.
void AddRespondent(std::string_view ico, std::string_view taskName, std::string_view exportCode,
                   std::string_view vykazy, std::string_view jmPoli, std::string_view hoPoli,
                   std::string_view idPlus);

// Writes "QVO.PCF" into the user folder: complete or not at all (a temporary
// file renamed over the old one), mode 0600, the previous file kept as
// "QVO.~pc". The proxy password is never written, nor kept in the old copy.
// Errors are shown in an error box; false then.
bool WriteStateFile();

// Why a quoted value of the state file's or a respondent file's format
// cannot be written (code page 1250; empty: it can): a line end, a zero
// byte or the end-of-text mark 26 inside, or more than Limit characters
// (0: no limit), which the reader would refuse or read otherwise.
std::string QuotedValueRefusal(std::string_view key, std::string_view value, size_t limit);

// Why WriteStateFile refuses the record (code page 1250; empty: it does
// not): a text holding a line end, a zero byte or the end-of-text mark 26,
// or longer than its reader keeps, which the next start would refuse or
// read otherwise.
std::string UnwritableStateText(const TQvoParam& param);

// The text WriteStateFile writes (CR LF line ends, code page 1250).
std::string FormatStateFile(const TQvoParam& param);

// The proxy password for the run: the one in memory, else the secret
// store's, else asked for (and then kept in the store when one answers).
// Empty when none is known and the user cancelled.
std::string ObtainProxyPassword();

// A new proxy password (the proxy settings window): kept in memory and in
// the secret store when one answers; never in a file.
void SetProxyPassword(std::string_view password);

}  // namespace qvo
