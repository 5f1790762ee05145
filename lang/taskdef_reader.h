// Lets the task layer read definition texts through the source reader.
#pragma once

namespace qvo {

// Installs the source reader as the task layer's reader of definition texts
// (task definitions, record descriptions). The program calls it at start-up.
void InstallDefinitionReader();

}  // namespace qvo
