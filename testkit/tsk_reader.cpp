/*
 * Passes the call on to InstallDefinitionReader of the language layer.
 */
#include "testkit/tsk_reader.h"

#include "lang/taskdef_reader.h"

namespace qvo::testkit {

void UseSourceReaderForDefinitions() { InstallDefinitionReader(); }

}  // namespace qvo::testkit
