// Inside the RTU master: what the routines of ModbusRtu.cpp and ModbusRtuZelcfg.cpp share.
#pragma once

#include <cstdint>

class TVntrComms;

namespace ModbusRtuLine {

// One transaction of the request Frame (address at 0, function at 1) whose reply PDU is
// ReplyPduLength bytes: conditions for that reply (1) and the exception reply (2), send, wait.
// When Reply is given and the reply came, its bytes from the address on are copied into it (at
// most 200) and ReplyLen gets their number.
std::int32_t Transact(TVntrComms& Comms, const std::uint8_t* Frame, std::uint16_t Len,
                      std::uint16_t ReplyPduLength, std::uint16_t TimeoutTicks,
                      std::uint8_t* Reply = nullptr, std::uint16_t* ReplyLen = nullptr);

} // namespace ModbusRtuLine
