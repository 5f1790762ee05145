// The registry of the Windows program as two ini files: a key
// "SOFTWARE\<vendor>\<product>" under the current user is the file
// $XDG_CONFIG_HOME/<vendor>/<product>.ini (default ~/.config/), under the
// machine /etc/xdg/<vendor>/<product>.ini. A key's string values are the
// keys of the section [<product>], read and written with the profile-string
// rules of the ini file. Names and values are internal text.
#pragma once
#include <string>
#include <string_view>

#include "common/inifile.h"

namespace qvo {

enum class RegistryRoot { CurrentUser, LocalMachine };

// The file that holds Key under Root; empty for a key of another shape.
std::string RegistryFile(RegistryRoot root, std::string_view key);

// Moves the two roots (tests; never /etc there; a child program is moved by
// QVO_MACHINE_CONFIG_DIR and XDG_CONFIG_HOME): the folders that stand for
// $XDG_CONFIG_HOME and /etc/xdg. Empty goes back to the default.
void SetRegistryFolders(const std::string& user, const std::string& machine);

// The key exists under Root: its file is there.
bool RegistryKeyExists(RegistryRoot root, std::string_view key);

// True when the value exists; Value receives it.
bool RegistryRead(RegistryRoot root, std::string_view key, std::string_view name, std::string& value);
// The same telling an absent value from a key whose file failed while read.
TProfileLookup RegistryLookup(RegistryRoot root, std::string_view key, std::string_view name, std::string& value);

// Writes one value, creating the key (the user's folders with mode 0700).
// False with Error set to the reason (internal text) when it cannot.
bool RegistryWrite(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value,
                   std::string& error);

}  // namespace qvo
