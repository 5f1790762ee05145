// The interpreter: the statement loop over a loaded program, the run
// wrapper with its function mode, and the control and value statements
// (loops, conditionals, checks, assignment, RETURN, HALT, dates, random
// seed, dynamic arrays) and the protocol output of WRITE and WRITELN.
// Statements of other units (records, tasks, text files) join through
// RegisterStatementHandler.
#pragma once
#include <cstdint>
#include <string_view>

#include "lang/progtypes.h"
#include "platform/stepbudget.h"

namespace qvo {

constexpr int32_t kRunToEnd = 2147483647;
constexpr int kMaxLoopFrames = 10;

// Runs statements First..Last (inclusive); stops on EXIT, HALT, ErrorText,
// the abort flag or the end of the range. The program's NextStatement ends
// as the number where the run stopped.
void RunStatements(TTaskProgram& p, int32_t first, int32_t last);
// Resets the run state, enters the run context and runs; with a function
// number the run is a function call whose value ends in p.Result.
void RunProgram(TTaskProgram& p, int32_t first, int32_t last, int function = 0);

// The statements (with the work they drive) one run of an on-line check
// may take: the checks of a record take thousands, a loop that never ends
// is stopped within seconds, told naming the program. Held so that a test
// may lower it.
constexpr int64_t kOnlineRunSteps = 5 * platform::StepBudgetScope::kSteps;
int64_t& OnlineRunStepBound();
// The three sections of a check run.
void RunInitSection(TTaskProgram& p);
void RunRecordSection(TTaskProgram& p);
void RunFinalSection(TTaskProgram& p);

// A handler of further opcodes: does the statement's work and sets Current
// to the next statement (or a jump target). Returns false when it does not
// know the opcode.
using TStatementHandler = bool (*)(TTaskProgram& p, const TProgStatement& s, int32_t& current);
void RegisterStatementHandler(TStatementHandler handler);
void ResetStatementHandlers();

// Protocol output of the running program: to its protocol when it has one,
// and to the sink tests and tools install.
using TProtocolSink = void (*)(std::string_view text, bool lineEnd);
extern TProtocolSink ProtocolSink;
void ProgramWrite(TTaskProgram& p, std::string_view text, bool lineEnd);

// WRITE's values: Count expressions from item Pos, each formatted by type
// and written without line end. False after a failure or HALT.
bool WriteValues(TTaskProgram& p, int32_t& pos, int count);
// One value as WRITE formats it.
std::string FormatForWrite(const TProgValue& v);

}  // namespace qvo
