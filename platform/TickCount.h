// The system's millisecond tick count (32-bit, wraps after about 49.7 days).
#pragma once

#include <cstdint>

std::uint32_t GetTickCount();

// Tests: make GetTickCount() return `now` at this moment and count on from there in real time.
void SetTickCountNow(std::uint32_t now);
// Back to the system's own count.
void ResetTickCount();
