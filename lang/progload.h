// Stored task programs: reading a program member of a task library into a
// TTaskProgram, checking every stored count, offset and number before use,
// binding the variables to the active tasks and data blocks, the protocol
// heading, and freeing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/progtypes.h"
#include "platform/keytable.h"

namespace qvo {

// Offsets of the stored fields in the 15019-byte program image.
namespace progimg {
constexpr int kKind = 0x010, kInitFirst = 0x077, kInitLast = 0x07B, kRecordLast = 0x07F,
              kInitDataOffset = 0x083, kTaskRefCount = 0x09F, kStatementCount = 0x0A1,
              kEntry6Count = 0x0A3, kFunctionCount = 0x0A5, kVariableCount = 0x0A7,
              kNamePoolSize = 0x0A9, kDimRecordCount = 0x0AB, kItemCount = 0x0AD,
              kTextBlockCount = 0x0B1, kRawTextSize = 0x0B3, kFieldCheckCount = 0x0B5,
              kWorkStoredSize = 0x0B7, kDataBlockCount = 0x0BB, kEntry69Count = 0x0BD,
              kInitDataSize = 0x0BF, kEntryFunction = 0x4BF, kExitFunction = 0x4C3,
              kKeyFunction1 = 0x4C7, kKeyFunction2 = 0x4CB, kKeyFunction3 = 0x4CF,
              kDeleteFunction = 0x4D3;
}  // namespace progimg

constexpr uint16_t kProgramFormat = 0x0031;
constexpr int kMaxStatements = 8 * 4096;
constexpr int kMaxEntry6 = 8 * 4096;
constexpr int kMaxItems = 32 * 4096;

// The keys of a program member, as its reader takes them: the header's
// three list counts, the image's counts and sizes of its sections and what
// each section's rows hold. A word of the file is at most 65,535; the
// statements, the items and the constants have smaller limits of their own.
std::span<const KeySpec> ProgramMemberKeys();

// Reads a whole program member (header, lists, image, 15 sections) into P,
// which must be fresh with its kind set. On failure ErrorText holds "Chyba
// čtení knihovny !" (header, lists, a stored kind other than P's, a member
// shorter than its counts) or "Poškozený program
// úlohy (…) !" (a stored number that points outside its table), and P keeps
// what was read so far.
bool ReadProgramMember(const std::vector<uint8_t>& member, TTaskProgram& p);

// Opens the task library, selects the member (type, the program's kind,
// period + "." + name cut to 17) and reads it. Result in ErrorText.
void LoadStoredProgram(TTaskProgram& p, std::string_view libraryPath, uint8_t memberType,
                       std::string_view programName);

// Binds referenced tasks, variables and data blocks. False with "Chyba
// konverze báze proměnných !" when a task is not active or a field lies
// outside its task's buffer.
bool BindProgramBases(TTaskProgram& p);

// Writes the "*" text blocks to the program's protocol, line by line.
void PrintProtocolHeading(TTaskProgram& p);

// Frees everything the program owns; the record can be loaded again.
void FreeProgramContext(TTaskProgram& p);

}  // namespace qvo
