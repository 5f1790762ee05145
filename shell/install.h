// Installation of task and respondent packages at start-up and from the
// menu: task packages "ULOHY*.ZIP", respondent files ".zic", respondent
// packages "<IČO>*.ZIP", respondents from the distribution's sample file, the
// two IČO prompts and the proxy settings.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qvo {

// The task packages of the installation: every "ULOHY*.ZIP" of the user folder, the
// producer's IČO asked before the first and "QVO.PCF" written anew. False
// ends the installation (ErrorText says why, or the IČO was refused).
bool InstallTaskPackages();

// The respondents of an individual distribution: respondent files and
// packages, then, with no respondent, adding them (sample file or download).
// True when the product now has respondents.
bool InstallRespondents();

// The producer's IČO, typed twice; fills IcoProd. False when refused.
bool AskProducerIco();

// One respondent's IČO (padded with leading zeros to 8, checked); empty for
// "no more". Text completes the prompt "Zadejte IČO " + Text.
std::string AskRespondentIco(const std::string& text);

// Respondents typed by IČO (or key components) and found in the sample
// file; the number of respondent files written.
int AddRespondentsFromSample();

// The IČO's record number N of the sample file: its header's field names,
// the record's values and statements. False when there is none (with N = 0
// the user is told that the IČO is not a respondent).
bool FindIcoInSampleFile(const std::string& ico, int n, std::string& header, std::string& values,
                         std::string& statements);

// Writes (Mode 2) or appends to (Mode 3) the respondent file "<IČO>.zic" in
// the user folder. Values are quoted with apostrophes doubled. On an error
// the file is deleted and false returned.
bool WriteRespondentFile(int mode, const std::string& ico, const std::string& statements,
                         const std::string& idPlus, const std::string& values, const std::string& names);

// One component of the identifier composition (the statement index has its
// own, richer component record: the two must not share a name).
struct TIdentCompositionItem {
  char type = 'C';
  std::string name;   // at most 32
  std::string label;  // at most 32
  std::string value;  // at most 40
};

// Parses "NAME(label),NAME(label)…" (at most five). False with ErrorText on
// an inconsistent composition.
bool ParseIdentComposition(const std::string& text, std::vector<TIdentCompositionItem>& components);

// Name "=" value of each component from First (0-based) on, joined by ",".
std::string JoinIdentPairs(const std::vector<TIdentCompositionItem>& components, size_t first);

// The key-components window: true on OK with the values filled in.
bool EnterKeyComponents(const std::string& caption, std::vector<TIdentCompositionItem>& components,
                        const std::string& explanation);

// The proxy settings window (menu command 76); saves the state on OK.
void EditProxySettings();

// Menu command 75: another respondent. When one was added: the state is
// saved, the record freed and InstallAgain (the whole start-up installation)
// runs; true when it succeeded (the caller then rebuilds the menu).
bool AddAnotherRespondent(const std::function<bool()>& installAgain);

// Puts menu commands 75 and 76 into the shell's installation port.
void ConnectInstallCommands();

}  // namespace qvo
