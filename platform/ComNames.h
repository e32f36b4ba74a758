#pragma once
// COM names: COMn is the device in $ZEL_COMn when that is set, else /dev/ttyS<n-1>, for every n
// >= 1.
#include <string>

// The device for a name such as "COM3"; empty when the name is not COM followed by a number >= 1.
std::string ComDevicePath(const std::string& ComName);
std::string ComDevicePath(unsigned Number);

// The path exists, opens and is a serial terminal (a tty whose settings can be read).
bool IsSerialTerminal(const std::string& Path);
