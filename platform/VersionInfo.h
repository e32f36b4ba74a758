// The program's version-information block, compiled in from the build (see VersionInfo.cmake), and
// the queries the about box makes on it.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Fixed file information (the block's root value).
struct TFixedFileInfo {
    std::uint32_t dwFileVersionMS = 0;
    std::uint32_t dwFileVersionLS = 0;
    std::uint32_t dwProductVersionMS = 0;
    std::uint32_t dwProductVersionLS = 0;
    std::uint32_t dwFileFlagsMask = 0;
    std::uint32_t dwFileFlags = 0;
};

inline constexpr std::uint32_t VS_FF_DEBUG = 0x01;
inline constexpr std::uint32_t VS_FF_PRERELEASE = 0x02;
inline constexpr std::uint32_t VS_FFI_FILEFLAGSMASK = 0x3F;

struct TVersionBlock {
    struct Translation {
        std::uint16_t language = 0;
        std::uint16_t codePage = 0;
    };
    // "\VarFileInfo\Translation", in order.
    std::vector<Translation> translations;
    // String tables by their key, e.g. "040904E4" (language then code page, hex upper case).
    std::map<QString, std::map<QString, QString>> stringTables;
    std::optional<TFixedFileInfo> fixedInfo;
    // Tests: the block exists but reading it fails.
    bool readFails = false;
};

// The block the running program carries; none unless one is registered (by the executable's
// generated source, or by a test). The block must outlive its registration.
void SetProgramVersionBlock(const TVersionBlock* block);
const TVersionBlock* ProgramVersionBlock();

// Registers a block from a static object's constructor (used by the generated source).
struct TVersionBlockRegistration {
    explicit TVersionBlockRegistration(const TVersionBlock* block) {
        SetProgramVersionBlock(block);
    }
};

// Size of the version block of the given program file; 0 when it has none. Only the running
// program's own file has one here.
std::uint32_t GetFileVersionInfoSize(const QString& fileName);
// Copies the block into `data`; false when it cannot be read.
bool GetFileVersionInfo(const QString& fileName, TVersionBlock& data);

// One value of a block, by its path: "\" (the fixed information), "\VarFileInfo\Translation",
// "\StringFileInfo\<table>\<key>" (leading backslash optional, case ignored).
struct TVersionValue {
    const TFixedFileInfo* fixedInfo = nullptr;
    const std::vector<TVersionBlock::Translation>* translations = nullptr;
    const QString* text = nullptr;
};
bool VerQueryValue(const TVersionBlock& block, const QString& subBlock, TVersionValue& value);
