// BankPath: the folder of the preset or bank file last loaded or saved, kept as a string value under
// HKEY_LOCAL_MACHINE\Software\Quorvex\Dravlin. The key is only opened, never created: without it
// nothing is read or stored.
#pragma once

#include <string>

namespace plex {

// The remembered folder, or an empty text when the key or value is missing.
std::string ReadBankPath();
// Remembers the folder of fileName (everything before its last backslash); a name without a folder
// is not remembered.
void RememberBankPath(const char* fileName);

}  // namespace plex
