// The boot loader's framing: payload with its checksum, DLE stuffing, and the reply's unstuffing
// and checksum test. Pure functions, so that frames can be checked byte for byte.
#pragma once

#include <cstdint>
#include <vector>

namespace zelflash {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t DLE = 0x10;
inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ETX = 0x03;

// Boot loader command codes.
inline constexpr std::uint8_t bcIdentify = 0;
inline constexpr std::uint8_t bcWriteRows = 2;
inline constexpr std::uint8_t bcEraseBlocks = 3;
inline constexpr std::uint8_t bcWriteData = 5;
inline constexpr std::uint8_t bcReadInfo = 8;

// Sum of Data[First..Last] modulo 256; 0 when Last < First.
std::uint8_t SumBytes(const std::uint8_t* Data, std::uint16_t First, std::uint16_t Last);

// Cmd, Count, the first DataLen bytes of Data, then the byte that makes the payload sum to 0.
Bytes BootPayload(std::uint8_t Cmd, std::uint8_t Count, const std::uint8_t* Data,
                  std::uint8_t DataLen);

// DLE STX, the payload with every $10 doubled, DLE ETX.
Bytes StuffFrame(const Bytes& payload);

inline Bytes BootFrame(std::uint8_t Cmd, std::uint8_t Count, const std::uint8_t* Data,
                       std::uint8_t DataLen) {
    return StuffFrame(BootPayload(Cmd, Count, Data, DataLen));
}

// A reply capture unstuffed from its DLE STX on.
struct UnstuffedReply {
    // Every byte captured, those after the frame's end included.
    Bytes bytes;
    // bytes[0, frameLength) is the frame, STX through the ETX of its first DLE ETX (a $10 that
    // stands for a data byte is no DLE); all of bytes when the capture holds no DLE ETX.
    std::size_t frameLength = 0;
};

// A $10 is dropped and the byte after it taken whatever it is; other bytes are taken.
UnstuffedReply Unstuff(const std::uint8_t* capture, std::size_t length);

// The checksum test over the whole capture: all bytes but the first and the last sum to 0.
// Fewer than three bytes pass.
bool ReplyChecksumOk(const UnstuffedReply& reply);

// Count data bytes of the frame into Reply: those after STX, command and count, before the
// checksum. A frame with fewer data bytes gives zeros for the rest: never its checksum, ETX or
// the bytes after it.
void CopyReplyData(const UnstuffedReply& reply, std::uint8_t Count, std::uint8_t* Reply);

} // namespace zelflash
