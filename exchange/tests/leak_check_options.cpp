// The leak checker's options of this program (see the header).
#include "testkit/leak_check_tls.h"
