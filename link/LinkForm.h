#pragma once
// The link is built once per program, and the updater's form differs from Zelcfg's in exactly
// these constants. Both sets compile in every build; LINK_ZELFLASH, set on link_zelflash, only
// picks which one is this build's form. Code asks ThisLinkForm, never the definition.
#include <cstdint>

struct TLinkForm {
    // TRxConditionItem::Match tries the end pattern only once the between-count has reached its
    // minimum; otherwise from the byte after the start on.
    bool EndAfterMinBetween;
    // The port's read-interval time-out follows the baud rate; otherwise it is 1 ms.
    bool IntervalFollowsBaudRate;
    // ModbusRtu carries the write of several registers and the read, which only Zelcfg uses
    // (link_zelcfg compiles ModbusRtuZelcfg.cpp); otherwise only the CRC and the write of one.
    bool CarriesZelcfgRoutines;

    // Read-interval time-out in ms at BaudRate. From the rate: about three character times,
    // rounded up; a rate of 0 is no rate at all and gets the shortest interval.
    constexpr std::uint32_t ReadIntervalMs(std::uint32_t BaudRate) const {
        if (!IntervalFollowsBaudRate || BaudRate == 0) return 1;
        return ((115200u / BaudRate) * 3u) / 12u + 1u;
    }
};

inline constexpr TLinkForm ZelcfgLinkForm{
    .EndAfterMinBetween = false,
    .IntervalFollowsBaudRate = false,
    .CarriesZelcfgRoutines = true,
};

inline constexpr TLinkForm ZelflashLinkForm{
    .EndAfterMinBetween = true,
    .IntervalFollowsBaudRate = true,
    .CarriesZelcfgRoutines = false,
};

#ifdef LINK_ZELFLASH
inline constexpr TLinkForm ThisLinkForm = ZelflashLinkForm;
#else
inline constexpr TLinkForm ThisLinkForm = ZelcfgLinkForm;
#endif
