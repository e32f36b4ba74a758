// The models an image can be made for and the processors it can run on: pure data and lookups.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zelflash {

// One write-one-register request that starts a unit's boot loader.
struct TBootRequest {
    std::uint8_t Slave = 0;
    std::uint8_t Function = 0;
    std::uint16_t Register = 0;
};

// How a unit of one model is switched into boot mode, and the rates on either side.
struct TBootEntry {
    std::array<TBootRequest, 2> Requests{}; // the first RequestCount go out, in order
    std::uint8_t RequestCount = 0;
    int ResultWithoutRequest = 0;     // the boot entry's result when no request goes out
    std::uint32_t RequestRate = 9600; // the unit's normal rate
    std::uint32_t BootRate = 115200;  // the boot loader's rate
};

struct TModelRow {
    std::uint16_t Model;             // the image's model number
    const char* CaptionPrefix;       // nullptr: the caption stays empty
    std::uint16_t ExpectedModel;     // what the unit's boot loader must report
    std::optional<TBootEntry> Entry; // only on rows of a model some image expects
};

struct TProcessorRow {
    std::uint16_t Processor;
    std::uint32_t ProgramEnd; // last program-memory address, inclusive
};

// The row of an image's model; nullptr for a model not in the table.
const TModelRow* FindModel(std::uint16_t Model);

// The boot entry of an expected model; a model without one gets no request, result 0 and the
// common rates.
TBootEntry BootEntryOf(std::uint16_t ExpectedModel);

// The row of a processor number; nullptr when its program memory is not known.
const TProcessorRow* FindProcessor(std::uint16_t Processor);

} // namespace zelflash
