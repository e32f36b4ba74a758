// A pause that keeps handling window messages while it waits.
#pragma once

#include <cstdint>

// Returns once `ms` milliseconds of the tick count have passed (modulo 2^32); 0 returns at once.
void WaitMs(std::uint32_t ms);
