#include "updater/Models.h"

#include <algorithm>
#include <iterator>

namespace zelflash {

namespace {

// Slave 19, register 29: the Zelmo's command register, written with the maker's function 103.
constexpr TBootEntry Command29{.Requests = {{{19, 103, 29}}}, .RequestCount = 1};
// To slave 1, then broadcast: the broadcast never gets a reply and gives the result 0.
constexpr TBootEntry Register156{.Requests = {{{1, 6, 156}, {0, 6, 156}}}, .RequestCount = 2};
constexpr TBootEntry Register8{.Requests = {{{1, 103, 8}}}, .RequestCount = 1};

const TModelRow Models[] = {
    {5101, "Ambrel Firmware Update v", 5101, Register156},
    {5102, "Corvia Zelmo Firmware Update v", 5102, Command29},
    {5103, "Ambrel Serial to IP Gateway Firmware Update v", 5103,
     TBootEntry{.Requests = {{{242, 6, 13}}}, .RequestCount = 1}},
    {5104, "Corvia Quorra Firmware Update v", 5104, Command29},
    // No image of its own: the images for 5106, 5107 and 5111 expect it.
    {5105, nullptr, 5105, Register8},
    {5106, "Tessock Vasko Firmware Update v", 5105, std::nullopt},
    {5107, "Tessock Rondel Firmware Update v", 5105, std::nullopt},
    {5108, "Quenby Orrin Firmware Update v", 5108,
     TBootEntry{
         .Requests = {{{1, 103, 8}}}, .RequestCount = 1, .RequestRate = 230400, .BootRate = 92160}},
    {5109, "Corvia Marlo Firmware Update v", 5109, Command29},
    // Its boot loader is reached without a request.
    {5110, "Corvia Tobin v", 5110, TBootEntry{.ResultWithoutRequest = 1}},
    {5111, "Tessock Repetitive Testing Module FW v", 5105, std::nullopt},
    {5112, "Ambrel2 Firmware Update v", 5112, Register156},
};

const TProcessorRow Processors[] = {
    {2525, 0xBFFF},
    {2620, 0xFFFF},
    {4321, 0x1FFF},
    {6622, 0xFFFF},
};

} // namespace

const TModelRow* FindModel(std::uint16_t Model) {
    const auto row = std::find_if(std::begin(Models), std::end(Models),
                                  [Model](const TModelRow& r) { return r.Model == Model; });
    return row == std::end(Models) ? nullptr : &*row;
}

TBootEntry BootEntryOf(std::uint16_t ExpectedModel) {
    const TModelRow* row = FindModel(ExpectedModel);
    return row && row->Entry ? *row->Entry : TBootEntry{};
}

const TProcessorRow* FindProcessor(std::uint16_t Processor) {
    const auto row =
        std::find_if(std::begin(Processors), std::end(Processors),
                     [Processor](const TProcessorRow& r) { return r.Processor == Processor; });
    return row == std::end(Processors) ? nullptr : &*row;
}

} // namespace zelflash
