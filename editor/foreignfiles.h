// The files exchanged with a foreign information system: the request (".req")
// that describes every field of every statement part with the values of the
// chosen statements, and the answer (".ans") whose values are written back
// into the statements. Both are keyword texts with double-quoted strings and
// CR LF line ends, read and written without a code table.
#pragma once
#include <string>
#include <vector>

#include "exchange/formmaps.h"

namespace qvo {

class TBufTextFile;
class TDataINavigSupp;

// Writes the request for the statements (statement keys of S) into the
// foreign-system folder, or a file the user chooses when none is set.
// FileName gets the name used. False when nothing was written (the failure
// shown, or the choice cancelled).
bool WriteRequestFile(TDataINavigSupp& s, const std::vector<std::string>& statementKeys, KzorWindow* window,
                      std::string& fileName);

// Reads an answer (an empty name asks for one) and stores its values: a
// checking pass first, and nothing is stored unless it found no error. The
// count of records written is shown; failures name the file and the line.
void ReadAnswerFile(TDataINavigSupp& s, KzorWindow* window, const std::string& fileName);

// One pass of the answer reader over F for the statement parts (Parts from
// ListEditorTasks). Store false only checks. False with ErrorText (file and
// line in front); Records counts the records the data blocks named.
bool ReadAnswerText(TDataINavigSupp& s, const std::vector<TFormTaskEntry>& parts, TBufTextFile& f, bool store,
                    int& records);

}  // namespace qvo
