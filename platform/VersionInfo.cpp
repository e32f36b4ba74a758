/*
 * Holds one registered version block and answers for it as the running program's file: the size
 * and read calls succeed only for a path whose canonical form matches the application's.
 * VerQueryValue resolves a backslash path to a pointer into the given block.
 */
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace {
const TVersionBlock* programBlock = nullptr;

// Comparing canonical paths lets a relative path or symlink to the executable count as the program
// file.
bool IsProgramFile(const QString& fileName) {
    return QFileInfo(fileName).canonicalFilePath() ==
           QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

// A size for the block, as its binary form would take; never 0 for a block.
std::uint32_t BlockSize(const TVersionBlock& block) {
    // Example: one translation and table "040904E4" holding key "A" with text "B" gives 92 + 36 +
    // (24 + 16) + (8 + 2*4) = 184.
    std::uint32_t size = 92; // header and fixed information
    size += 4 * static_cast<std::uint32_t>(block.translations.size()) + 32;
    for (const auto& [table, strings] : block.stringTables) {
        size += 24 + 2 * static_cast<std::uint32_t>(table.size());
        for (const auto& [key, text] : strings)
            size += 8 + 2 * static_cast<std::uint32_t>(key.size() + text.size() + 2);
    }
    return size;
}
} // namespace

void SetProgramVersionBlock(const TVersionBlock* block) {
    programBlock = block;
}

const TVersionBlock* ProgramVersionBlock() {
    return programBlock;
}

std::uint32_t GetFileVersionInfoSize(const QString& fileName) {
    if (!programBlock || !IsProgramFile(fileName)) return 0;
    return BlockSize(*programBlock);
}

bool GetFileVersionInfo(const QString& fileName, TVersionBlock& data) {
    // readFails lets the size call report a block while this read still fails.
    if (!programBlock || !IsProgramFile(fileName) || programBlock->readFails) return false;
    data = *programBlock;
    return true;
}

bool VerQueryValue(const TVersionBlock& block, const QString& subBlock, TVersionValue& value) {
    // Cleared first, so every pointer is null on false and exactly one is set on true.
    value = {};
    // Empty parts are dropped, so "", "\" and "\\" all select the fixed information.
    QStringList parts = subBlock.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        if (!block.fixedInfo) return false;
        // The result points into the block, so it is valid only while the block lives.
        value.fixedInfo = &*block.fixedInfo;
        return true;
    }
    const auto is = [](const QString& a, const char* b) {
        return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
    };
    if (parts.size() == 2 && is(parts[0], "VarFileInfo") && is(parts[1], "Translation")) {
        if (block.translations.empty()) return false;
        value.translations = &block.translations;
        return true;
    }
    if (parts.size() == 3 && is(parts[0], "StringFileInfo")) {
        for (const auto& [table, strings] : block.stringTables) {
            // Both table and key match case-insensitively; if several keys match, the first in the
            // map's order wins.
            if (table.compare(parts[1], Qt::CaseInsensitive) != 0) continue;
            for (const auto& [key, text] : strings)
                if (key.compare(parts[2], Qt::CaseInsensitive) == 0) {
                    value.text = &text;
                    return true;
                }
        }
    }
    return false;
}
