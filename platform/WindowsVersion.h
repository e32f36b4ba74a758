// The operating-system version record, as the programs classify it. On this system it is a fixed
// record of an NT system of version 6, so the features offered there are offered here.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

struct TOSVersionInfo {
    std::uint32_t dwOSVersionInfoSize = 0; // the caller sets it: 148 for this record
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint32_t dwPlatformId = 0;
    char szCSDVersion[128] = {};
};

inline constexpr std::uint32_t OSVersionInfoSize = 148;

// Fills the record; false when its size field is not that of the record.
bool GetVersionEx(TOSVersionInfo& info);
