/*
 * Builds and reads boot-loader frames. BootPayload adds a checksum to command, count and data, and
 * StuffFrame wraps the payload in DLE STX … DLE ETX, doubling every DLE. Unstuff undoes the
 * stuffing of a capture, and ReplyChecksumOk and CopyReplyData check and extract its contents.
 */
#include "core/BootFrame.h"

#include <algorithm>

namespace zelflash {

std::uint8_t SumBytes(const std::uint8_t* Data, std::uint16_t First, std::uint16_t Last) {
    std::uint8_t sum = 0;
    // A 32-bit index lets Last be 65535 without the loop wrapping; the range is inclusive and the
    // sum wraps modulo 256.
    for (std::uint32_t i = First; i <= Last; ++i)
        sum = std::uint8_t(sum + Data[i]);
    return sum;
}

Bytes BootPayload(std::uint8_t Cmd, std::uint8_t Count, const std::uint8_t* Data,
                  std::uint8_t DataLen) {
    Bytes payload(std::size_t(DataLen) + 3);
    payload[0] = Cmd;
    payload[1] = Count;
    std::copy(Data, Data + DataLen, payload.begin() + 2);
    const std::uint8_t s = SumBytes(payload.data(), 0, std::uint16_t(1 + DataLen));
    // The checksum makes command through checksum sum to 0 modulo 256. For command 1, count 2 and
    // data {3}, s is 6 and the checksum is 250. When s is 0, 256 truncates to 0.
    payload[2 + DataLen] = std::uint8_t(256 - s);
    return payload;
}

Bytes StuffFrame(const Bytes& payload) {
    Bytes frame;
    frame.reserve(2 * payload.size() + 4);
    frame.push_back(DLE);
    frame.push_back(STX);
    for (std::uint8_t b : payload) {
        frame.push_back(b);
        if (b == DLE) frame.push_back(DLE);
    }
    frame.push_back(DLE);
    frame.push_back(ETX);
    return frame;
}

UnstuffedReply Unstuff(const std::uint8_t* capture, std::size_t length) {
    UnstuffedReply reply;
    Bytes& out = reply.bytes;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        if (capture[i] == DLE) {
            // A DLE as the capture's last byte is dropped.
            if (++i >= length) break;
            // The first pair after the DLE STX that ends in ETX closes the frame.
            if (capture[i] == ETX && i > 1 && reply.frameLength == 0)
                reply.frameLength = out.size() + 1;
        }
        out.push_back(capture[i]);
    }
    if (reply.frameLength == 0) reply.frameLength = out.size();
    return reply;
}

bool ReplyChecksumOk(const UnstuffedReply& reply) {
    const Bytes& b = reply.bytes;
    // Fewer than three bytes pass the check.
    if (b.size() < 3) return true;
    // The sum runs from the command byte (after STX) through the byte before the last one.
    return SumBytes(b.data(), 1, std::uint16_t(b.size() - 2)) == 0;
}

void CopyReplyData(const UnstuffedReply& reply, std::uint8_t Count, std::uint8_t* Reply) {
    // STX, command, count, the data, checksum, ETX.
    const std::size_t carried = reply.frameLength > 5 ? reply.frameLength - 5 : 0;
    for (std::size_t i = 0; i < Count; ++i)
        Reply[i] = i < carried ? reply.bytes[3 + i] : 0;
}

} // namespace zelflash
