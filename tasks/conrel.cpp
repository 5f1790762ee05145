/*
 * Holds the shared CONREL state, which starts inactive without a saved record.
 */
#include "tasks/conrel.h"

namespace qvo {

bool ConrelActive = false;
TConrelSavedRecord ConrelSavedRecord;

}  // namespace qvo
