// The unit's boot loader over the serial component: one transaction, the command routines, the
// boot entry by model and the erase and write loops. It knows no window: what the loops show goes
// to an observer, so a window or a command line can drive it.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class TVntrComms;

namespace zelflash {

inline constexpr std::uint16_t BootTimeOut = 30;      // ticks: about 3.1 s
inline constexpr std::uint16_t EntryTimeOut = 20;     // ticks: about 2.1 s
inline constexpr std::uint32_t ProgramStart = 0x0800; // below lies the boot area, never touched
inline constexpr int BlockSize = 512;
inline constexpr int RowSize = 128;

// The program image as 512 rows of 128 bytes, and the rows to be written.
using TImage = std::array<std::array<std::uint8_t, RowSize>, 512>;
using TRowFlags = std::array<bool, 512>;

// What the boot loader reports; every member may be left empty.
struct TBootObserver {
    // The step's log line rewritten: the loops' progress texts ("Erasing Program Memory......4%").
    std::function<void(const QString& text)> SetLastLine{};
    // After each successful command of a loop (and with 0 before the first): done of total.
    std::function<void(std::uint32_t done, std::uint32_t total)> Progress{};
    // Asked before the port is reopened: true while its owner is closing, so it stays shut.
    std::function<bool()> KeepPortClosed{};
};

class TBootLoader {
public:
    explicit TBootLoader(TVntrComms& Comms, TBootObserver Observer = {});

    // 1 valid reply, 0 time-out, -1 wrong checksum or the wait stopped, -2 closing.
    static int BootTransaction(TVntrComms& Comms, std::uint8_t Cmd, std::uint8_t Count,
                               std::uint8_t DataLen, const std::uint8_t* Data,
                               std::uint16_t TimeOut, std::uint8_t* Reply);

    // Model << 16 | version x 100; $FFFFFFFF without a valid reply.
    std::uint32_t ReadLoaderInfo();
    // The model number; $FFFF0000 without a valid reply.
    std::uint32_t ReadModelNumber();
    bool DisableBootMode();
    // 0 on success.
    int RestartUnit();

    // The model's boot-entry request at the unit's rate; the port is left at the boot rate.
    int EnterBootMode(std::uint16_t ExpectedModelNo);

    // Erases $0800 to ProgramEnd block by block.
    bool EraseProgramMemory(std::uint32_t ProgramEnd);
    // Writes every flagged row from $0800 to ProgramEnd, as stored.
    bool SendProgramData(const TImage& Image, const TRowFlags& RowUsed, std::uint32_t ProgramEnd);

private:
    void SetLastLine(const QString& text) const;
    void Progress(std::uint32_t done, std::uint32_t total) const;
    void Reopen(std::uint32_t baudRate);

    TVntrComms& FComms;
    TBootObserver FObserver;
};

} // namespace zelflash
