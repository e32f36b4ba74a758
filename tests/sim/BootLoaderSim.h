// A simulated unit with its boot loader, on the far end of a pty: it takes the model's boot-entry
// request (Modbus RTU write-one-register at the unit's rate), then speaks the framed boot
// protocol at the boot rate, with a 64 KB program memory and faults on demand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sim {

class BootLoaderSim {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A boot-protocol frame as received (payload unstuffed).
    struct Frame {
        std::uint8_t cmd = 0;
        std::uint8_t count = 0;
        Bytes data;
        std::uint32_t baud = 0;
        bool checksumOk = false;
        bool accepted = false; // checksum right and at the boot rate
    };
    // A Modbus write-one-register request as received.
    struct ModbusRequest {
        std::uint8_t addr = 0;
        std::uint8_t func = 0;
        std::uint16_t reg = 0;
        std::uint16_t value = 0;
        std::uint32_t baud = 0;
        bool accepted = false; // the model's boot-entry request at the unit's rate
    };

    enum class Fault {
        NoReply,       // the command is not carried out and not answered
        WrongChecksum, // not carried out; answered with the checksum off by one
        StrayDle,      // carried out; a $10 goes out before the reply
        Split,         // carried out; the reply goes out in small chunks
    };
    // Applies to the nth frame (1-based; 0 = every one) with this command (and count, if given).
    struct FaultRule {
        std::uint8_t cmd = 0;
        std::optional<std::uint8_t> count;
        unsigned nth = 0;
        Fault fault = Fault::NoReply;
    };

    // masterFd: the pty's master end (not owned). baudRate: reads the line's current rate.
    BootLoaderSim(int masterFd, std::function<std::uint32_t()> baudRate, std::uint16_t model);
    ~BootLoaderSim();
    BootLoaderSim(const BootLoaderSim&) = delete;
    BootLoaderSim& operator=(const BootLoaderSim&) = delete;

    static std::uint32_t NormalRate(std::uint16_t model) { return model == 5108 ? 230400 : 9600; }
    static std::uint32_t BootRate(std::uint16_t model) { return model == 5108 ? 92160 : 115200; }

    // --- set-up (any time) ---
    // Model number the boot loader reports to the model request (default: the unit's model).
    void SetReportedModel(std::uint16_t model);
    // Model and version x 100 of the information reply (default: the unit's model, 105).
    void SetLoaderInfo(std::uint16_t model, std::uint16_t version);
    void AddFault(const FaultRule& rule);
    // Already in boot mode (a unit whose model sends no boot-entry request).
    void StartInBootMode();
    // Answer each request no sooner than the wire time, at this rate, of the request and its
    // reply after the request's first byte arrived; 0 = at once.
    void SetPacing(std::uint32_t baud);
    // Byte count of the chunks of a split reply.
    void SetSplitChunk(std::size_t bytes);

    // --- what happened ---
    std::vector<Frame> Frames() const;
    std::vector<ModbusRequest> ModbusRequests() const;
    Bytes Memory() const;
    // Erases and writes outside $0800..$FFFF, misaligned, or writes to memory not erased.
    unsigned Violations() const;
    bool InBootMode() const;
    bool LeftBootMode() const;
    bool Restarted() const;
    std::size_t BytesReceived() const;
    std::size_t BytesSent() const;
    void ClearRecords();
    // Waits until pred holds (it may call the accessors) or the time-out passes; pred's result.
    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

    // Memory content at start: the boot area holds its own marker, the rest is erased ($FF).
    static constexpr std::uint8_t BootAreaFill = 0xB0;

private:
    void Run();
    void Receive(const std::uint8_t* data, std::size_t n, std::uint32_t baud,
                 std::chrono::steady_clock::time_point when);
    void ModbusByte(std::uint8_t b, std::uint32_t baud);
    void BootByte(std::uint8_t b, std::uint32_t baud, std::chrono::steady_clock::time_point when);
    void FrameEnded(std::uint32_t baud);
    bool AcceptsBootEntry(const ModbusRequest& r) const;
    std::optional<Fault> FaultFor(std::uint8_t cmd, std::uint8_t count);
    Bytes Execute(const Frame& f, bool& answer);
    void SendReply(std::uint8_t cmd, std::uint8_t count, const Bytes& data, std::optional<Fault> f,
                   std::size_t requestWireBytes);
    void WriteAll(const Bytes& bytes);

    const int FMaster;
    const std::function<std::uint32_t()> FBaudRate;
    const std::uint16_t FModel;
    int FStopFd = -1;
    std::thread FThread;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::uint16_t FReportedModel;
    std::uint16_t FInfoModel;
    std::uint16_t FInfoVersion = 105;
    std::vector<FaultRule> FFaults;
    std::vector<std::pair<std::uint16_t, unsigned>> FSeen; // (cmd << 8 | count, occurrences)
    std::uint32_t FPacing = 0;
    std::size_t FSplitChunk = 3;
    bool FBootMode = false;
    bool FLeftBootMode = false;
    bool FRestarted = false;
    Bytes FMemory;
    unsigned FViolations = 0;
    std::vector<Frame> FFrames;
    std::vector<ModbusRequest> FModbus;
    std::size_t FBytesIn = 0;
    std::size_t FBytesOut = 0;

    // Receive state (the sim's thread only).
    Bytes FModbusBuf;
    enum class RxState { Idle, AfterDle, InFrame, InFrameAfterDle } FRx = RxState::Idle;
    Bytes FPayload;
    std::size_t FWireBytes = 0; // bytes of the frame on the wire, DLE STX included
    std::chrono::steady_clock::time_point FFrameStart;
};

} // namespace sim
