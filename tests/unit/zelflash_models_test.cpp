// The updater's tables: every model's caption prefix, expected model and boot entry, and the
// processors' program ends.
#include "updater/Models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelflash;

namespace {

// One expected boot-entry request, compared field by field with the entry's Requests in order.
struct Request {
    std::uint8_t slave, function;
    std::uint16_t reg;
};

// Rates are the request baud rate, then the boot baud rate. resultWithoutRequest is what entry
// yields when no request is sent; expected is the model the update checks the unit against.
struct ModelCase {
    std::uint16_t model;
    const char* prefix; // nullptr: no caption
    std::uint16_t expected;
    std::vector<Request> requests;
    std::uint32_t requestRate, bootRate;
    int resultWithoutRequest;
};

} // namespace

TEST(ZelflashModels, CaptionExpectedModelAndBootEntryOfEveryModel) {
    // reg156 writes to slave 1 and then to slave 0, so that entry makes two writes, and only the
    // last one's result is returned.
    const std::vector<Request> none, reg156 = {{1, 6, 156}, {0, 6, 156}}, cmd29 = {{19, 103, 29}},
                                     reg8 = {{1, 103, 8}};
    // Models 5106, 5107 and 5111 expect 5105, so they share its reg8 entry. 5108 requests at
    // 230400 and boots at 92160; 5110 sends nothing and reports 1.
    const ModelCase cases[] = {
        {5101, "Ambrel Firmware Update v", 5101, reg156, 9600, 115200, 0},
        {5102, "Corvia Zelmo Firmware Update v", 5102, cmd29, 9600, 115200, 0},
        {5103,
         "Ambrel Serial to IP Gateway Firmware Update v",
         5103,
         {{242, 6, 13}},
         9600,
         115200,
         0},
        {5104, "Corvia Quorra Firmware Update v", 5104, cmd29, 9600, 115200, 0},
        {5105, nullptr, 5105, reg8, 9600, 115200, 0},
        {5106, "Tessock Vasko Firmware Update v", 5105, reg8, 9600, 115200, 0},
        {5107, "Tessock Rondel Firmware Update v", 5105, reg8, 9600, 115200, 0},
        {5108, "Quenby Orrin Firmware Update v", 5108, reg8, 230400, 92160, 0},
        {5109, "Corvia Marlo Firmware Update v", 5109, cmd29, 9600, 115200, 0},
        {5110, "Corvia Tobin v", 5110, none, 9600, 115200, 1},
        {5111, "Tessock Repetitive Testing Module FW v", 5105, reg8, 9600, 115200, 0},
        {5112, "Ambrel2 Firmware Update v", 5112, reg156, 9600, 115200, 0},
        // Not in the table: no caption, the image's own model, no request and result 0.
        {4242, nullptr, 4242, none, 9600, 115200, 0},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.model);
        // Outside the table FindModel gives nullptr, and the expected model stays the image's own,
        // as start-up does.
        const TModelRow* row = FindModel(c.model);
        std::uint16_t expected = c.model;
        if (c.model == 4242) {
            EXPECT_EQ(row, nullptr);
        } else {
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->Model, c.model);
            // Mapping a null prefix to "(none)" on both sides compares captions without
            // dereferencing a null pointer.
            EXPECT_EQ(row->CaptionPrefix ? std::string(row->CaptionPrefix) : std::string("(none)"),
                      c.prefix ? std::string(c.prefix) : std::string("(none)"));
            expected = row->ExpectedModel;
        }
        EXPECT_EQ(expected, c.expected);

        // The boot entry goes by the expected model, as the update takes it.
        const TBootEntry entry = BootEntryOf(expected);
        ASSERT_EQ(entry.RequestCount, c.requests.size());
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(entry.Requests[i].Slave, c.requests[i].slave) << i;
            EXPECT_EQ(entry.Requests[i].Function, c.requests[i].function) << i;
            EXPECT_EQ(entry.Requests[i].Register, c.requests[i].reg) << i;
        }
        EXPECT_EQ(entry.RequestRate, c.requestRate);
        EXPECT_EQ(entry.BootRate, c.bootRate);
        EXPECT_EQ(entry.ResultWithoutRequest, c.resultWithoutRequest);
    }
}

TEST(ZelflashModels, ProgramEndByProcessor) {
    const std::pair<std::uint16_t, std::uint32_t> known[] = {
        {2525, 0xBFFF}, {2620, 0xFFFF}, {4321, 0x1FFF}, {6622, 0xFFFF}};
    for (auto [processor, end] : known) {
        const TProcessorRow* row = FindProcessor(processor);
        ASSERT_NE(row, nullptr) << processor;
        EXPECT_EQ(row->ProgramEnd, end) << processor;
        // The loops need whole 512-byte blocks above the boot area.
        EXPECT_EQ((row->ProgramEnd + 1 - 0x0800) % 512, 0u) << processor;
    }
    // Lookup is exact: 2526, next to the known 2525, and the extremes 0 and 65535 find nothing.
    for (std::uint16_t processor : {0, 1234, 2526, 65535})
        EXPECT_EQ(FindProcessor(processor), nullptr) << processor;
}
