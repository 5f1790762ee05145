// Lets tests of the task layer read definition texts through the task
// language's source reader, as the program does (link the language too).
#pragma once

namespace qvo::testkit {

void UseSourceReaderForDefinitions();

}  // namespace qvo::testkit
