#pragma once
// A pseudo-terminal pair for tests: our code opens the slave as its serial port, the test (or a
// simulator) plays the device on the master.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PtyPair {
public:
    // Opens the pair; Ok() tells whether that worked. The slave stays open here too, so the
    // master never sees a hang-up while the port under test is closed and reopened.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return FMaster >= 0 && FSlave >= 0; }
    const std::string& SlavePath() const { return FSlavePath; }
    int MasterFd() const { return FMaster; }

    // Writes all bytes to the master (what the device sends); false on failure.
    bool Write(const std::vector<std::uint8_t>& Bytes);
    bool Write(const std::uint8_t* Bytes, std::size_t Len);
    // Reads from the master (what our side sent) until Count bytes have come or Timeout passed.
    std::vector<std::uint8_t> Read(std::size_t Count, std::chrono::milliseconds Timeout);
    // Whatever has arrived within Timeout after the first byte stops coming (quiet for Quiet).
    std::vector<std::uint8_t>
    ReadAvailable(std::chrono::milliseconds Timeout,
                  std::chrono::milliseconds Quiet = std::chrono::milliseconds(20));
    // Discards what our side has sent so far.
    void Drain();
    // The device goes away: the port under test sees a hang-up and its reads fail.
    void CloseMaster();

    // The baud rate the slave side is set to (output speed), 0 when it cannot be read.
    std::uint32_t SlaveBaudRate() const;

private:
    int FMaster = -1;
    int FSlave = -1;
    std::string FSlavePath;
};
