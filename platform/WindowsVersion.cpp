#include "platform/WindowsVersion.h"

#include <cstring>

bool GetVersionEx(TOSVersionInfo& info) {
    if (info.dwOSVersionInfoSize != OSVersionInfoSize) return false;
    // An NT system of version 6.1 with its first service pack.
    info.dwMajorVersion = 6;
    info.dwMinorVersion = 1;
    info.dwBuildNumber = 7601;
    info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
    std::strcpy(info.szCSDVersion, "Service Pack 1");
    return true;
}
