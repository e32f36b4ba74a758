/*
 * Drives the unit's boot loader over a serial component. Each command is one framed request
 * answered by a checksummed reply, which the routines turn into numbers or success flags.
 * EnterBootMode reopens the port at the model's request rate, sends its entry writes, then reopens
 * it at the boot rate that the later commands use. The erase and write loops walk upward from
 * ProgramStart to the processor's program end and stop at the first failed transaction. They
 * report text and counts through the optional observer callbacks.
 */
#include "updater/BootLoader.h"

#include "BuildSettings.h"
#include "core/BootFrame.h"
#include "link/ModbusRtu.h"
#include "link/RxCondition.h"
#include "link/VntrComms.h"
#include "updater/Models.h"

#include <algorithm>
#include <memory>

namespace zelflash {

TBootLoader::TBootLoader(TVntrComms& Comms, TBootObserver Observer)
    : FComms(Comms), FObserver(std::move(Observer)) {}

// Any observer member may be empty, so each wrapper calls its callback only when one is set.
void TBootLoader::SetLastLine(const QString& text) const {
    if (FObserver.SetLastLine) FObserver.SetLastLine(text);
}

void TBootLoader::Progress(std::uint32_t done, std::uint32_t total) const {
    if (FObserver.Progress) FObserver.Progress(done, total);
}

// --- Boot protocol ---

int TBootLoader::BootTransaction(TVntrComms& Comms, std::uint8_t Cmd, std::uint8_t Count,
                                 std::uint8_t DataLen, const std::uint8_t* Data,
                                 std::uint16_t TimeOut, std::uint8_t* Reply) {
    const Bytes frame = BootFrame(Cmd, Count, Data, DataLen);

    // The reply is captured between the start pair and the end pair. The condition set belongs to
    // this call only.
    static const std::uint8_t start[] = {DLE, STX, 0};
    static const std::uint8_t end[] = {DLE, ETX, 0};
    auto set = std::make_unique<TRxCondition>();
    TRxCondition* conditions = set.get();
    conditions->Clear();
    conditions->Add(2, start, true, 2, end, true, 0, 1, 0);

    Comms.SetConditions(conditions);
    Comms.ResetConditions();
    Comms.Send(frame.data(), std::uint16_t(frame.size()), TimeOut);
    int r = Comms.WaitReply();
    // Only a completed wait reads the reply. A bad checksum turns the result into -1 and leaves
    // Reply unfilled.
    if (r == 1) {
        std::uint8_t capture[201];
        // At most 200 bytes go into the 201-byte buffer.
        const std::uint16_t n = Comms.GetReply(1, capture, 200, 1, -1, -1);
        const UnstuffedReply unstuffed = Unstuff(capture, n);
        if (ReplyChecksumOk(unstuffed))
            CopyReplyData(unstuffed, Count, Reply);
        else
            r = -1;
    }
    // The conditions are detached before `set` frees them at return.
    Comms.ClearConditions();
    return r;
}

std::uint32_t TBootLoader::ReadLoaderInfo() {
    std::uint8_t reply[4];
    if (BootTransaction(FComms, bcReadInfo, 4, 0, nullptr, BootTimeOut, reply) != 1)
        return 0xFFFFFFFF;
    // Big-endian: bytes 00 14 00 7B give 0x0014007B, which is model 20 with version 123 (v1.23).
    return std::uint32_t(reply[0]) << 24 | std::uint32_t(reply[1]) << 16 |
           std::uint32_t(reply[2]) << 8 | reply[3];
}

std::uint32_t TBootLoader::ReadModelNumber() {
    std::uint8_t reply[2];
    if (BootTransaction(FComms, bcIdentify, 2, 0, nullptr, BootTimeOut, reply) != 1)
        return 0xFFFF0000;
    // Bytes 0x13 and 0xEF give 19 × 256 + 239 = 5103. The failure value is above 0xFFFF, so it
    // never equals a 16-bit model.
    return std::uint32_t(reply[0]) * 256 + reply[1];
}

bool TBootLoader::DisableBootMode() {
    // Address $0003FF, one data byte $00.
    const std::uint8_t data[] = {0xFF, 0x03, 0x00, 0x00};
    std::uint8_t reply[1];
    return BootTransaction(FComms, bcWriteData, 1, 4, data, BootTimeOut, reply) == 1;
}

int TBootLoader::RestartUnit() {
    std::uint8_t reply[1];
    // Zero reply bytes are asked for; subtracting 1 maps a valid reply (1) to 0 and a time-out to
    // -1.
    return BootTransaction(FComms, bcIdentify, 0, 0, nullptr, BootTimeOut, reply) - 1;
}

// --- Boot entry ---

void TBootLoader::Reopen(std::uint32_t baudRate) {
    FComms.Close();
    FComms.BaudRate = baudRate;
    // The port is reopened unless KeepPortClosed is set and returns true.
    if (!FObserver.KeepPortClosed || !FObserver.KeepPortClosed()) FComms.Open();
}

int TBootLoader::EnterBootMode(std::uint16_t ExpectedModelNo) {
    const TBootEntry entry = BootEntryOf(ExpectedModelNo);
    Reopen(entry.RequestRate);
    // With no requests the loop is skipped, and the table's ResultWithoutRequest is returned.
    int result = entry.ResultWithoutRequest;
    // Each request waits for its reply or time-out; the last one's result counts.
    for (std::size_t i = 0; i < entry.RequestCount; ++i) {
        const TBootRequest& request = entry.Requests[i];
        result = ModbusRtuWriteRegister(FComms, request.Slave, request.Function, request.Register,
                                        buildsettings::BootEntryValue, EntryTimeOut);
    }
    Reopen(entry.BootRate);
    return result;
}

// --- Erase and write ---

bool TBootLoader::EraseProgramMemory(std::uint32_t ProgramEnd) {
    const QString line = "Erasing Program Memory......";
    SetLastLine(line + "0%");
    // For ProgramEnd 0x1FFF, (0x2000 - 0x0800) / 512 = 12 blocks; after 3 blocks the line shows 3
    // × 100 / 12 = 25%.
    const std::uint32_t total = (ProgramEnd + 1 - ProgramStart) / BlockSize;
    Progress(0, total);
    std::uint32_t done = 0;
    std::uint32_t address = ProgramStart;
    bool ok = true;
    // Ends only on reaching exactly ProgramEnd + 1, so the span must be whole blocks. A failure
    // leaves the address unchanged and exits.
    while (address != ProgramEnd + 1 && ok) {
        // Low byte, then high byte, then 0; address bits above 16 are dropped.
        const std::uint8_t data[] = {std::uint8_t(address & 0xFF),
                                     std::uint8_t((address & 0xFFFF) >> 8), 0x00};
        std::uint8_t reply[8];
        ok = BootTransaction(FComms, bcEraseBlocks, 8, 3, data, BootTimeOut, reply) == 1;
        if (ok) {
            done++;
            SetLastLine(line + QString::number(done * 100 / total) + "%");
            Progress(done, total);
            address += BlockSize;
        }
    }
    return ok;
}

bool TBootLoader::SendProgramData(const TImage& Image, const TRowFlags& RowUsed,
                                  std::uint32_t ProgramEnd) {
    const QString line = "Sending New Program Data......";
    std::uint32_t total = 0;
    // Flagged rows inside the range are counted first, to give the percentage base; for ProgramEnd
    // 0x1FFF, rows 16 to 63 give at most 48.
    for (std::uint32_t r = 0; r < RowUsed.size(); ++r)
        if (RowUsed[r] && r * RowSize >= ProgramStart && r * RowSize <= ProgramEnd) total++;
    SetLastLine(line + "0%");
    Progress(0, total);
    std::uint32_t sent = 0;
    std::uint32_t row = ProgramStart / RowSize;
    bool ok = true;
    // Rows ascend, so once every counted row is sent, the loop stops before any flagged row above
    // ProgramEnd. With none counted, it never runs.
    while (ok && sent < total && row < RowUsed.size()) {
        if (RowUsed[row]) {
            const std::uint32_t address = row * RowSize;
            // 3 address bytes plus 128 image bytes make 131, passed as DataLen.
            std::uint8_t data[3 + RowSize];
            data[0] = std::uint8_t(address & 0xFF);
            data[1] = std::uint8_t((address & 0xFFFF) >> 8);
            data[2] = 0x00;
            std::copy(Image[row].begin(), Image[row].end(), data + 3);
            std::uint8_t reply[2];
            ok =
                BootTransaction(FComms, bcWriteRows, 2, sizeof data, data, BootTimeOut, reply) == 1;
            if (ok) {
                sent++;
                SetLastLine(line + QString::number(sent * 100 / total) + "%");
                Progress(sent, total);
            }
        }
        // Advances past unflagged rows as well as sent ones.
        row++;
    }
    return ok;
}

} // namespace zelflash
