// The Zelmo's register tables as Zelcfg uses them: unit identifiers, function codes, register
// numbers and counts, and the encodings of the values that travel in them.
#pragma once

#include "BuildSettings.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelcfg {

// Unit identifiers: one register table each (the RTU address byte, or the MBAP unit identifier).
inline constexpr std::uint8_t DeviceTable = 19;
inline constexpr std::uint8_t NetworkTable = 20;
inline constexpr std::uint8_t RuntimeTable = 21;
inline constexpr std::uint8_t BACnetObjectTable = 22;
inline constexpr std::uint8_t NameTable = 26;

// Function codes of the maker's own numbering, each with the frame shape of a standard one.
inline constexpr std::uint8_t FnReadRegisters = 107;  // shape of 3
inline constexpr std::uint8_t FnWriteRegisters = 109; // shape of 16
inline constexpr std::uint8_t FnWriteRegister = 103;  // shape of 6
inline constexpr std::uint8_t FnWriteMac = 104;       // shape of 16
inline constexpr std::uint8_t FnKeepAlive = 108;      // shape of 6

// Values the units' firmware defines; they come from the build settings.
inline constexpr std::uint16_t RestartCommandValue = buildsettings::RestartCommandValue;
inline constexpr std::uint16_t NetworkLockValue = buildsettings::NetworkLockValue;

// Time-outs of the register-access routines: ticks of the serial component's 100 ms timer, and
// the same count times 100 ms for a TCP reply.
inline constexpr std::uint16_t SerialTimeoutTicks = 50;
inline constexpr std::uint16_t TcpTimeoutTicks = 70;

// --- DeviceTable (19)
inline constexpr std::uint16_t ZelmoModelNumber = 5102;
inline constexpr std::uint16_t ModelNumberRegister = 20;
inline constexpr std::uint16_t FirmwareVersionRegister = 21; // version x 100
inline constexpr std::uint16_t UnitCheckCount = 2;           // registers 20 and 21
inline constexpr std::uint16_t DeviceInfoCount = 8;          // registers 20 to 27
inline constexpr std::uint16_t MacAddressRegister = 22;      // octet 1; octets 2 to 6 follow
inline constexpr std::uint16_t MacAddressCount = 6;
inline constexpr std::uint16_t CommandRegister = 29;   // write-only
inline constexpr std::uint16_t NetworkConfigLock = 32; // NetworkLockValue = not allowed

// --- NetworkTable (20)
inline constexpr std::uint16_t NetworkAddressRegister = 7; // IP 7-10, gateway 11-14, mask 15-18
inline constexpr std::uint16_t NetworkAddressCount = 12;
inline constexpr std::uint16_t G50AddressRegister = 19; // 19-22
inline constexpr std::uint16_t G50AddressCount = 4;
inline constexpr std::uint16_t KeepAliveRegister = 29;
inline constexpr std::uint16_t KeepAliveValue = 0xFFFF;

// --- RuntimeTable (21): the diagnostics block
inline constexpr std::uint16_t DiagnosticsRegister = 0;
inline constexpr std::uint16_t DiagnosticsCount = 40;
inline constexpr std::uint16_t MnetStateRegister = 0;
inline constexpr std::uint16_t G50LinkRegister = 3;
inline constexpr std::uint16_t BACnetOptionsRegister = 4; // 4 to 10
inline constexpr std::uint16_t BACnetOptionsCount = 7;
inline constexpr std::uint16_t NewSettingCompareRegister = 4;
inline constexpr std::uint16_t ForeignDeviceRegister = 5;
inline constexpr std::uint16_t BbmdAddressRegister = 6; // 6 to 9
inline constexpr std::uint16_t TimeToLiveRegister = 10;
inline constexpr std::uint16_t G50ActivityRegister = 14;
inline constexpr std::uint16_t BACnetActivityRegister = 15;
inline constexpr std::uint16_t RxPendingRegister = 18;
inline constexpr std::uint16_t RxRingWriteRegister = 19;
inline constexpr std::uint16_t RxRingReadRegister = 20;
inline constexpr std::uint16_t NicRevisionRegister = 21;
inline constexpr std::uint16_t TxBufferCountRegister = 22;
inline constexpr std::uint16_t TxBufferStateRegister = 23; // buffer 1; at most 15, to register 37
inline constexpr std::uint16_t MaxTxBuffers = 15;
inline constexpr std::uint16_t G50PollStateRegister = 38; // high byte state, low byte group
inline constexpr std::uint16_t BitSwitchRegister = 39;
inline constexpr std::uint16_t RxRingSize = 4352; // bytes

// --- BACnetObjectTable (22)
inline constexpr std::uint16_t DeviceObjectIdRegister = 0;
inline constexpr std::uint16_t DeviceObjectIdCount = 3;
inline constexpr std::uint16_t DeviceNameRegister = 3;
inline constexpr std::uint16_t DeviceNameCount = 11;        // a 22-byte record
inline constexpr std::uint32_t MaxDeviceInstance = 4194302; // 4194303 is not a valid device
inline constexpr int MaxDeviceNameLength = 19;

// --- NameTable (26): object name i (1 to 100) in 10 registers from (i - 1) x 10
inline constexpr int ObjectNameTotal = 100;
inline constexpr std::uint16_t ObjectNameCount = 10; // a 20-byte record
inline constexpr int MaxObjectNameLength = 19;
inline constexpr std::uint16_t ObjectNameRegister(int i) {
    return static_cast<std::uint16_t>((i - 1) * ObjectNameCount);
}

using DeviceObjectIdRecord = std::array<std::uint16_t, DeviceObjectIdCount>;
using DeviceNameRecord = std::array<std::uint16_t, DeviceNameCount>;
using ObjectNameRecord = std::array<std::uint16_t, ObjectNameCount>;

// A flag register reads as on only when it holds 1.
inline constexpr bool FlagIsOn(std::uint16_t value) {
    return value == 1;
}
inline constexpr std::uint16_t FlagValue(bool on) {
    return on ? 1 : 0;
}

// Only NetworkLockValue forbids configuration over the network; every other value allows it.
inline constexpr bool NetworkConfigAllowed(std::uint16_t lock) {
    return lock != NetworkLockValue;
}
inline constexpr std::uint16_t NetworkConfigLockValue(bool allowed) {
    return allowed ? 0 : NetworkLockValue;
}

// Device object identifier: tag 12 (object identifier) with length 4, then the 32-bit identifier
// of object type 8 (device, in the top 10 bits) and the 22-bit instance.
inline constexpr DeviceObjectIdRecord EncodeDeviceObjectId(std::uint32_t instance) {
    return {0x0C04, static_cast<std::uint16_t>(0x0200 + ((instance >> 16) & 0x3F)),
            static_cast<std::uint16_t>(instance & 0xFFFF)};
}

// The tag and the object-type bits are not checked.
inline constexpr std::uint32_t DecodeDeviceObjectId(const DeviceObjectIdRecord& regs) {
    return (std::uint32_t{regs[1] & 0x3Fu} << 16) + regs[2];
}

namespace detail {
template <std::size_t N>
inline constexpr std::array<std::uint16_t, N / 2> PackBytes(const std::array<std::uint8_t, N>& b) {
    std::array<std::uint16_t, N / 2> regs{};
    for (std::size_t k = 0; k < N / 2; ++k)
        regs[k] = static_cast<std::uint16_t>(b[2 * k] << 8 | b[2 * k + 1]);
    return regs;
}

template <std::size_t R>
inline constexpr std::array<std::uint8_t, 2 * R>
UnpackBytes(const std::array<std::uint16_t, R>& r) {
    std::array<std::uint8_t, 2 * R> bytes{};
    for (std::size_t k = 0; k < R; ++k) {
        bytes[2 * k] = static_cast<std::uint8_t>(r[k] >> 8);
        bytes[2 * k + 1] = static_cast<std::uint8_t>(r[k] & 0xFF);
    }
    return bytes;
}
} // namespace detail

// Text travels one byte per character as entered; names longer than the record holds are cut.
// Device name: tag 7 (character string), length = characters + 1, character set 0, the name.
inline constexpr DeviceNameRecord EncodeDeviceName(std::string_view name) {
    std::array<std::uint8_t, 2 * DeviceNameCount> bytes{};
    const std::size_t len = std::min<std::size_t>(name.size(), MaxDeviceNameLength);
    bytes[0] = 7;
    bytes[1] = static_cast<std::uint8_t>(len + 1);
    bytes[2] = 0;
    for (std::size_t i = 0; i < len; ++i)
        bytes[3 + i] = static_cast<std::uint8_t>(name[i]);
    return detail::PackBytes(bytes);
}

// A length byte that claims more than the record holds gives the 19 characters it does hold.
inline std::string DecodeDeviceName(const DeviceNameRecord& regs) {
    const auto bytes = detail::UnpackBytes(regs);
    if (bytes[1] <= 1) return {};
    const std::size_t len = std::min<std::size_t>(bytes[1] - 1u, MaxDeviceNameLength);
    return std::string(reinterpret_cast<const char*>(bytes.data()) + 3, len);
}

// Object name: length byte 0 to 19, then the characters.
inline constexpr ObjectNameRecord EncodeObjectName(std::string_view name) {
    std::array<std::uint8_t, 2 * ObjectNameCount> bytes{};
    const std::size_t len = std::min<std::size_t>(name.size(), MaxObjectNameLength);
    bytes[0] = static_cast<std::uint8_t>(len);
    for (std::size_t i = 0; i < len; ++i)
        bytes[1 + i] = static_cast<std::uint8_t>(name[i]);
    return detail::PackBytes(bytes);
}

inline std::string DecodeObjectName(const ObjectNameRecord& regs) {
    const auto bytes = detail::UnpackBytes(regs);
    const std::size_t len = std::min<std::size_t>(bytes[0], MaxObjectNameLength);
    return std::string(reinterpret_cast<const char*>(bytes.data()) + 1, len);
}

// "KP5102 v1.21": model with at least four digits, version x 100 as major and two-digit minor.
inline QString VersionLabel(std::uint16_t model, std::uint16_t version) {
    return QString::asprintf("KP%.4u v%.1u.%.2u", unsigned{model}, unsigned{version} / 100u,
                             unsigned{version} % 100u);
}

// "00:1A:..": upper-case hexadecimal, at least two digits an octet.
inline QString MacLabel(const std::array<std::uint16_t, MacAddressCount>& octets) {
    return QString::asprintf("%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", unsigned{octets[0]},
                             unsigned{octets[1]}, unsigned{octets[2]}, unsigned{octets[3]},
                             unsigned{octets[4]}, unsigned{octets[5]});
}

// An octet register as the pages show it: at least three digits, so 7 shows as 007.
inline QString OctetText(std::uint16_t value) {
    return QString::asprintf("%.3u", unsigned{value});
}

} // namespace zelcfg
