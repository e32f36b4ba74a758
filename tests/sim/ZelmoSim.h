// A simulated Zelmo for tests: its five register tables and five function codes, served in
// threads of its own over a serial line (Modbus RTU with CRC, on a pty master or any fd) and over
// TCP (MBAP) on a loopback address. Faults on demand; every request received is recorded.
//
//   PtyPair pty;                                 // tests/support/PtyPair.h (zel_test_pty)
//   zelsim::ZelmoSim sim;                        // after the pty: it stops before the pty closes
//   sim.SetRegisters(zelsim::NetworkUnit, 7, {192, 168, 1, 10});
//   sim.ServeSerial(pty.MasterFd());             // the program opens COMn with
//                                                //   setenv("ZEL_COMn", pty.SlavePath())
//   sim.ListenTcp(address.Text());               // and/or TCP: a LoopbackAddress held for the test
//   sim.AddFault({.Kind = zelsim::FaultKind::NoReply, .Unit = 21});
//   ... run the code under test ...
//   auto requests = sim.Requests();              // or WaitForRequests(n, ms) first
//
// Each endpoint takes one request at a time, in order: a late reply delays the requests after
// it. A request is recorded, and its fault chosen, before its reply is sent. Writes are applied
// unless a NoReply, Exception or CloseConnection fault hits them.
//
// What the unit answers (no reply to other unit numbers, also none to the broadcast address 0):
//   unit 19 (device): 40 registers. 107 reads; 103 writes register 29 (command) or 32 (network
//     lock); 104 writes within 22..27 (MAC). Register 20 is the model, 21 the firmware version.
//   unit 20 (network): 40 registers. 107, 109; 108 writes register 29 (keep-alive).
//   unit 21 (runtime): 40 registers. 107, 109.
//   unit 22 (BACnet object): 14 registers. 107, 109.
//   unit 26 (names): 1000 registers. 107, 109.
// With AnswerStandardRead, function 3 (read holding registers) is answered as 107 is, with the
// function byte 3, so that a standard Modbus master can talk to the same unit.
// Another function gives exception 1; a register outside the table or outside what the function
// may write gives 2; a count of 0, above 125 (read) or 123 (write), or a byte count that is not
// 2 x count gives 3. A serial frame with a wrong CRC gets no reply (it is recorded).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelsim {

inline constexpr std::uint8_t DeviceUnit = 19;
inline constexpr std::uint8_t NetworkUnit = 20;
inline constexpr std::uint8_t RuntimeUnit = 21;
inline constexpr std::uint8_t BacnetObjectUnit = 22;
inline constexpr std::uint8_t NameUnit = 26;

inline constexpr std::uint8_t FnRead = 107;
inline constexpr std::uint8_t FnWriteMany = 109;
inline constexpr std::uint8_t FnWriteOne = 103;
inline constexpr std::uint8_t FnWriteMac = 104;
inline constexpr std::uint8_t FnKeepAlive = 108;
inline constexpr std::uint8_t FnReadHolding = 3; // the standard read, only with AnswerStandardRead

enum class FaultKind {
    NoReply,         // the request is dropped (not applied)
    Exception,       // exception reply with ExceptionCode (the request is not applied)
    WrongCrc,        // serial: the reply's CRC is spoiled (no effect on TCP)
    StrayBytes,      // Bytes are sent just before the reply
    TrailingBytes,   // Bytes are sent just after the reply
    SplitReply,      // the reply goes in chunks of ChunkSize bytes, DelayMs apart
    CloseConnection, // TCP: the connection is closed instead of a reply (serial: no reply)
    LateReply,       // the reply is sent DelayMs after the request
    Edit,            // EditReply changes the reply's bytes as they go on the wire
};

struct Fault {
    FaultKind Kind = FaultKind::NoReply;
    // Which requests it hits; unset matches any.
    std::optional<std::uint8_t> Unit = std::nullopt;
    std::optional<std::uint8_t> Function = std::nullopt;
    std::optional<std::uint16_t> Register = std::nullopt;
    int Times = 1; // matching requests it hits; 0: every one until ClearFaults
    std::uint8_t ExceptionCode = 2;
    std::vector<std::uint8_t> Bytes = {0x00};
    int ChunkSize = 1;
    int DelayMs = 30;
    // Edit: the whole reply frame (RTU with its CRC, TCP with its MBAP header).
    std::function<void(std::vector<std::uint8_t>&)> EditReply = nullptr;
};

struct Request {
    bool ViaTcp = false;
    std::uint16_t TransactionId = 0; // TCP only
    std::uint8_t Unit = 0;
    std::uint8_t Function = 0;
    std::uint16_t Register = 0;
    std::uint16_t Count = 0;           // 1 for a write of one register
    std::vector<std::uint16_t> Values; // written values
    std::vector<std::uint8_t> Raw;     // the frame as received
    bool CrcOk = true; // serial: the CRC was right; TCP: the protocol identifier was 0
};

// CRC-16 of the Modbus serial line, as a plain number (its low byte goes first on the wire).
std::uint16_t ZelmoCrc(const std::uint8_t* Data, std::size_t Len);
// Appends the CRC to an RTU frame, low byte first.
void AppendCrc(std::vector<std::uint8_t>& Frame);

class ZelmoSim {
public:
    ZelmoSim();
    ~ZelmoSim(); // stops serving
    ZelmoSim(const ZelmoSim&) = delete;
    ZelmoSim& operator=(const ZelmoSim&) = delete;

    // Serves RTU requests on Fd (e.g. a pty master) until destruction. Fd stays the caller's and
    // must stay open as long as the simulator lives.
    void ServeSerial(int Fd);
    // Listens on Address:Port (a loopback address held for the test); false when it cannot bind.
    // Connections are served one request at a time, several connections at once.
    bool ListenTcp(const std::string& Address, std::uint16_t Port = 502);
    // Function 3 is answered as 107 (on) or refused with exception 1 (off, the default).
    void AnswerStandardRead(bool On);

    void SetModel(std::uint16_t Model);             // unit 19 register 20
    void SetFirmwareVersion(std::uint16_t Version); // unit 19 register 21 (version x 100)
    void SetRegister(std::uint8_t Unit, std::uint16_t Reg, std::uint16_t Value);
    void SetRegisters(std::uint8_t Unit, std::uint16_t First,
                      const std::vector<std::uint16_t>& Values);
    std::uint16_t Register(std::uint8_t Unit, std::uint16_t Reg) const;
    std::vector<std::uint16_t> Registers(std::uint8_t Unit, std::uint16_t First,
                                         std::uint16_t Count) const;

    // Faults are tried in the order added; the first that matches a request and has hits left
    // decides it.
    void AddFault(Fault F);
    void ClearFaults();

    std::vector<Request> Requests() const;
    void ClearRequests();
    // Waits until at least N requests have been recorded; false after TimeoutMs.
    bool WaitForRequests(std::size_t N, int TimeoutMs) const;

private:
    struct Outcome {
        bool Silent = false;           // no reply at all
        std::vector<std::uint8_t> Pdu; // function byte and data of the reply
        std::optional<Fault> F;
    };

    bool IsRead(std::uint8_t Func) const;
    bool IsFixedSize(std::uint8_t Func) const;
    Outcome Decide(const Request& Req, const std::uint8_t* Pdu, std::size_t PduLen);
    std::vector<std::uint8_t> Execute(const Request& Req, const std::uint8_t* Pdu,
                                      std::size_t PduLen);
    // Sends the frame with the fault's changes and timing; false when the peer is gone.
    bool Transmit(int Fd, bool Socket, std::vector<std::uint8_t> Frame, const Outcome& O);
    bool Pause(int Ms) const; // false when the simulator is stopping
    void SerialLoop(int Fd);
    void TcpLoop(int ListenFd);

    mutable std::mutex FLock;
    mutable std::condition_variable FRecorded;
    std::map<std::uint8_t, std::vector<std::uint16_t>> FTables;
    std::vector<Fault> FFaults;
    std::vector<int> FFaultHits;
    std::vector<Request> FRequests;
    std::atomic<bool> FStandardRead = false;
    int FStopFd = -1;
    std::vector<std::thread> FThreads;
    std::vector<int> FListenFds;
};

} // namespace zelsim
