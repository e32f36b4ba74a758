#pragma once
// A loopback address 127.0.x.y (x from 128) for one test's TCP servers and clients, which no other
// test process holds at the same time: two suites, two builds or ctest -j never meet on one
// address.
//
//   LoopbackAddress address;          // held until destroyed
//   ASSERT_TRUE(address.Ok());
//   sim.ListenTcp(address.Text());    // port 502, or any port
//
// Each address has a lock file under /tmp/zel-loopback; the holder keeps an flock on it, which
// the kernel drops when the holder exits, however it exits. An address that something outside
// this scheme listens on (port Port) is passed over. Addresses are tried from a start that
// differs per process, so processes seldom try the same ones.
#include <cstdint>
#include <optional>
#include <string>

class LoopbackAddress {
public:
    static constexpr std::uint32_t Count = 128 * 254; // 127.0.128.1 .. 127.0.255.254

    // Start: the index (0 .. Count - 1) to try first; unset for one of the process's own.
    explicit LoopbackAddress(std::uint16_t Port = 502, std::optional<std::uint32_t> Start = {});
    ~LoopbackAddress();
    LoopbackAddress(LoopbackAddress&& other) noexcept;
    LoopbackAddress& operator=(LoopbackAddress&& other) noexcept;
    LoopbackAddress(const LoopbackAddress&) = delete;
    LoopbackAddress& operator=(const LoopbackAddress&) = delete;

    bool Ok() const { return FLockFd >= 0; }
    // "127.0.x.y"; empty when no address could be had.
    const std::string& Text() const { return FText; }
    const char* c_str() const { return FText.c_str(); }
    std::uint32_t Index() const { return FIndex; }

    // The address of an index, as text.
    static std::string TextOf(std::uint32_t Index);

private:
    void Release();

    int FLockFd = -1;
    std::uint32_t FIndex = 0;
    std::string FText;
};
