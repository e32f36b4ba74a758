#pragma once
// A serial port: settings for any baud rate, purge, line errors, writes that never block the
// caller, and reads that hand over what has arrived as soon as it has arrived.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ManualResetEvent;

struct TCommState {
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 8; // 5 to 8
    std::uint8_t StopBits = 0; // 0 one, 1 one and a half, 2 two
    std::uint8_t Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
};

class SerialDevice {
public:
    enum class OpenResult { Opened, Failed, NotATerminal };
    // Opens Path exclusively for reading and writing. Device is set only when Opened.
    static OpenResult Open(const std::string& Path, std::unique_ptr<SerialDevice>& Device);
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    static constexpr unsigned PurgeTxAbort = 0x1;
    static constexpr unsigned PurgeRxAbort = 0x2;
    static constexpr unsigned PurgeTxClear = 0x4;
    static constexpr unsigned PurgeRxClear = 0x8;
    // Abort drops writes still queued here; clear empties the driver's buffers.
    bool Purge(unsigned Flags);

    // Forgets the line errors (framing, overrun, parity, break) seen so far.
    bool ClearErrors();
    // A line error has occurred since the last ClearErrors.
    bool LineErrorPending() const;

    bool GetState(TCommState& State) const;
    // Puts the line into raw mode (no echo, no translation, no software flow control) with State's
    // settings. A BaudRate of 0 keeps the current rate.
    bool SetState(const TCommState& State);

    // Kept for the callers that read it back; no read waits for the line to go quiet.
    void SetReadIntervalTimeout(std::uint32_t Milliseconds) { FReadInterval = Milliseconds; }
    std::uint32_t ReadIntervalTimeout() const { return FReadInterval; }

    enum class WriteResult { Complete, Pending, Failed };
    // Owning (GUI) thread. What the driver does not take at once is queued here and written as the
    // line drains (Pending), in order after earlier pending writes.
    WriteResult Write(const std::uint8_t* Buffer, std::size_t Len);

    // Any one thread: up to Max bytes that have arrived; 0 when none has, -1 on failure.
    long Read(std::uint8_t* Buffer, std::size_t Max);

    enum class WaitResult { Stop, LineError, Readable, Failed };
    // Blocks until Stop is set, a line error is pending or bytes can be read; in that order of
    // precedence.
    WaitResult WaitForInput(const ManualResetEvent& Stop);

private:
    struct Impl;
    explicit SerialDevice(std::unique_ptr<Impl> P);
    std::unique_ptr<Impl> FImpl;
    std::uint32_t FReadInterval = 0;
};
