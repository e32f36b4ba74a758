/*
 * Millisecond ticks from the steady clock, cut to 32 bits, plus an atomic offset that tests set or
 * clear.
 */
#include "platform/TickCount.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<std::uint32_t> tickOffset{0};

std::uint32_t SystemTicks() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

std::uint32_t GetTickCount() {
    return SystemTicks() + tickOffset.load();
}

void SetTickCountNow(std::uint32_t now) {
    // Unsigned wraparound makes any offset work: now 5 at system 10 stores 2^32-5, and the later
    // sum wraps back to 5.
    tickOffset = now - SystemTicks();
}

void ResetTickCount() {
    tickOffset = 0;
}
