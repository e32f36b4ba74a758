// Receive conditions, driven the way the serial component drives them: MatchByte until an item
// has matched, then CountByte only. Built against both programs' link (their forms differ in
// TLinkForm::EndAfterMinBetween).
#include "link/LinkForm.h"
#include "link/RxCondition.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds the before, between and after counters of one item; == and << let EXPECT_EQ compare them
// and print them.
struct Counts {
    std::uint16_t before, between, after;
    bool operator==(const Counts&) const = default;
};

Counts CountsOf(const TRxCondition& set, std::uint16_t condNum) {
    const TRxConditionItem* item = set.GetItem(condNum);
    return {item->FBeforeCount, item->FBetweenCount, item->FAfterCount};
}

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << c.before << "/" << c.between << "/" << c.after;
}

// The component's stepping rule; returns MatchByte's result per byte (-2: not called).
class Feeder {
public:
    explicit Feeder(TRxCondition& set) : FSet(set) {}
    // Once an item has matched, every later byte goes only to CountByte, the way the serial
    // component does it. FMatched keeps the 0-based index that MatchByte returned.
    int Feed(std::uint8_t ch) {
        if (FMatched != -1) {
            FSet.CountByte();
            return -2;
        }
        FMatched = FSet.MatchByte(ch);
        return FMatched;
    }
    void Feed(const Bytes& bytes) {
        for (auto b : bytes)
            Feed(b);
    }
    // Returns the lowest 1-based item number that IsSatisfied accepts, or -1 if none does.
    int Satisfied() const {
        for (std::uint16_t n = 1; n <= FSet.Count(); ++n)
            if (FSet.IsSatisfied(n)) return n;
        return -1;
    }

private:
    TRxCondition& FSet;
    int FMatched = -1;
};

const std::uint8_t Unit19[] = {0x13, 0};
const std::uint8_t Fn107[] = {0x6B, 0};
const std::uint8_t Fn107Exc[] = {0xEB, 0};

// The two conditions of a Modbus read of 2 registers from unit 19, function 107.
void AddModbusRead(TRxCondition& set) {
    set.Clear();
    // The arguments are: start length, start bytes, start-is-sequence, end length, end bytes,
    // end-is-sequence, then the minimum before, between and after counts. The after count includes
    // the end byte.
    set.Add(1, Unit19, false, 1, Fn107, false, 0, 1, 8);
    set.Add(1, Unit19, false, 1, Fn107Exc, false, 0, 1, 4);
}

TEST(RxCondition, NewSetAndItemAreAllZero) {
    TRxCondition set;
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.GetItem(1), nullptr);
    EXPECT_EQ(set.MatchByte(0x13), -1);
    TRxConditionItem item;
    EXPECT_EQ(item.FStartLen, 0);
    EXPECT_FALSE(item.FStartFound);
    EXPECT_EQ(item.FBeforeCount + item.FBetweenCount + item.FAfterCount, 0);
    for (auto c : item.FEndChars)
        EXPECT_EQ(c, 0);
}

TEST(RxCondition, ModbusReplyAfterStrayByteStepByStep) {
    TRxCondition set;
    AddModbusRead(set);
    Feeder f(set);
    struct Step {
        std::uint8_t ch;
        int matchResult;
        Counts c1, c2;
    };
    // The byte that completes a start counts as between 1, and the byte that completes an end
    // counts as after 1. When condition 1 completes, MatchByte returns 0 without stepping
    // condition 2; CountByte later still raises its between count.
    const Step steps[] = {
        {0x00, -1, {1, 0, 0}, {1, 0, 0}}, // NUL never matches a set
        {0x13, -1, {1, 1, 0}, {1, 1, 0}}, // both starts complete
        {0x6B, 0, {1, 1, 1}, {1, 1, 0}},  // condition 1 complete; condition 2 not stepped
        {0x04, -2, {1, 1, 2}, {1, 2, 0}}, // counted only from here on
        {0x00, -2, {1, 1, 3}, {1, 3, 0}}, {0x0A, -2, {1, 1, 4}, {1, 4, 0}},
        {0x00, -2, {1, 1, 5}, {1, 5, 0}}, {0x0B, -2, {1, 1, 6}, {1, 6, 0}},
        {0xC1, -2, {1, 1, 7}, {1, 7, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(s.ch));
        EXPECT_EQ(f.Feed(s.ch), s.matchResult);
        EXPECT_EQ(CountsOf(set, 1), s.c1);
        EXPECT_EQ(CountsOf(set, 2), s.c2);
        EXPECT_EQ(f.Satisfied(), -1);
    }
    f.Feed(0xC2);
    EXPECT_EQ(CountsOf(set, 1), (Counts{1, 1, 8}));
    EXPECT_EQ(f.Satisfied(), 1);
    EXPECT_FALSE(set.IsSatisfied(2));
}

TEST(RxCondition, ModbusExceptionReplySatisfiesConditionTwo) {
    TRxCondition set;
    AddModbusRead(set);
    Feeder f(set);
    // 0x13 is the first byte, so before stays 0. 0xEB completes condition 2, which is reported as
    // index 1, while condition 1 only counts the byte as between.
    EXPECT_EQ(f.Feed(0x13), -1);
    EXPECT_EQ(f.Feed(0xEB), 1);
    EXPECT_EQ(CountsOf(set, 1), (Counts{0, 2, 0})); // still searching for its end
    EXPECT_EQ(CountsOf(set, 2), (Counts{0, 1, 1}));
    f.Feed({0x02, 0xC1});
    EXPECT_EQ(f.Satisfied(), -1);
    f.Feed(0xC2);
    EXPECT_EQ(CountsOf(set, 2), (Counts{0, 1, 4}));
    EXPECT_EQ(f.Satisfied(), 2);
}

const std::uint8_t DleStx[] = {0x10, 0x02, 0};
const std::uint8_t DleEtx[] = {0x10, 0x03, 0};

TEST(RxCondition, BootFrameWithDoubledDle) {
    TRxCondition set;
    set.Clear();
    // Both patterns are sequences, and FEndPos counts the end bytes matched so far.
    set.Add(2, DleStx, true, 2, DleEtx, true, 0, 1, 0);
    Feeder f(set);
    struct Step {
        std::uint8_t ch;
        Counts c;
        std::uint16_t endPos;
    };
    // In a doubled 0x10, the second byte resets the end search, so the 0x03 that follows cannot
    // end the frame. Only 0x10 0x03 at the real end completes it.
    const Step
        steps[] =
            {
                {0x10, {1, 0, 0}, 0},  {0x02, {1, 1, 0}, 0}, {0x08, {1, 2, 0}, 0},
                {0x04, {1, 3, 0}, 0},  {0x12, {1, 4, 0}, 0}, {0x10, {1, 5, 0}, 1},
                {0x10, {1, 6, 0}, 0}, // mismatch: back to 0, this 0x10 is not tried as a first byte
                {0x03, {1, 7, 0}, 0},  {0x78, {1, 8, 0}, 0}, {0x57, {1, 9, 0}, 0},
                {0x10, {1, 10, 0}, 1},
            };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(s.ch));
        EXPECT_EQ(f.Feed(s.ch), -1);
        EXPECT_EQ(CountsOf(set, 1), s.c);
        EXPECT_EQ(set.GetItem(1)->FEndPos, s.endPos);
    }
    EXPECT_EQ(f.Feed(0x03), 0);
    EXPECT_EQ(CountsOf(set, 1), (Counts{1, 10, 1}));
    EXPECT_EQ(f.Satisfied(), 1);
}

TEST(RxCondition, SequenceRestartsOnlyWithTheNextByte) {
    const std::uint8_t ab[] = {0x41, 0x42, 0};
    struct Case {
        const char* name;
        const std::uint8_t* start;
        std::uint16_t startLen;
        Bytes input;
        bool found;
    };
    // A byte that breaks a partial sequence resets it and is not retried as its first byte, so AB
    // is missed in A A B but found in A x A B.
    const Case cases[] = {
        {"AB in A A B", ab, 2, {0x41, 0x41, 0x42}, false},
        {"AB in A B", ab, 2, {0x41, 0x42}, true},
        {"DLE STX after a stray DLE", DleStx, 2, {0x10, 0x10, 0x02}, false},
        {"AB in A x A B", ab, 2, {0x41, 0x00, 0x41, 0x42}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRxCondition set;
        set.Add(c.startLen, c.start, true, 0, nullptr, false, 0, 0, 0);
        for (auto b : c.input)
            set.MatchByte(b);
        EXPECT_EQ(set.GetItem(1)->FStartFound, c.found);
    }
}

TEST(RxCondition, NulBytesAndNulInsidePatterns) {
    const std::uint8_t zero[] = {0x00};
    const std::uint8_t setWithNul[] = {0x41, 0x00, 0x42};
    const std::uint8_t seqWithNul[] = {0x41, 0x00, 0x42};
    {
        // A set cut at its first byte has no members, so 0x00 never starts the item.
        SCOPED_TRACE("start {0x00} in set mode (broadcast address) never completes");
        TRxCondition set;
        set.Add(1, zero, false, 0, nullptr, false, 0, 0, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(set.MatchByte(0x00), -1);
        EXPECT_FALSE(set.IsSatisfied(1));
    }
    {
        // The length stays 3 but the bytes from the NUL on are stored as 0, leaving 0x41 as the
        // only member.
        SCOPED_TRACE("a set is cut at its NUL: 0x42 behind it is not a member");
        TRxCondition set;
        set.Add(3, setWithNul, false, 0, nullptr, false, 0, 0, 0);
        EXPECT_EQ(set.GetItem(1)->FStartLen, 3);
        EXPECT_EQ(set.GetItem(1)->FStartChars[2], 0);
        EXPECT_EQ(set.MatchByte(0x42), -1);
        EXPECT_EQ(set.MatchByte(0x00), -1);
        EXPECT_EQ(set.MatchByte(0x41), 0);
    }
    {
        // The pattern is stored as 0x41, 0, 0, so it completes only on 0x41 followed by two NUL
        // bytes.
        SCOPED_TRACE("a sequence cut at its NUL needs NUL bytes in the remaining positions");
        TRxCondition set;
        set.Add(3, seqWithNul, true, 0, nullptr, false, 0, 0, 0);
        EXPECT_EQ(set.MatchByte(0x41), -1);
        EXPECT_EQ(set.MatchByte(0x42), -1); // 0x42 is not part of the pattern any more
        EXPECT_EQ(set.MatchByte(0x41), -1);
        EXPECT_EQ(set.MatchByte(0x00), -1);
        EXPECT_EQ(set.MatchByte(0x00), 0);
    }
}

TEST(RxCondition, PatternLengthIsCutToFive) {
    // Lengths are cut to 5 and the byte after the fifth is stored as 0. The end set then accepts 3
    // but not 6 or 7.
    const std::uint8_t seven[] = {1, 2, 3, 4, 5, 6, 7, 0};
    TRxCondition set;
    set.Add(7, seven, true, 7, seven, false, 0, 0, 0);
    const TRxConditionItem* item = set.GetItem(1);
    EXPECT_EQ(item->FStartLen, 5);
    EXPECT_EQ(item->FEndLen, 5);
    EXPECT_EQ(item->FStartChars[4], 5);
    EXPECT_EQ(item->FStartChars[5], 0);
    for (std::uint8_t b = 1; b <= 5; ++b)
        set.MatchByte(b);
    EXPECT_TRUE(set.GetItem(1)->FStartFound);
    EXPECT_EQ(set.MatchByte(6), -1); // 6 and 7 were cut from the end set
    EXPECT_EQ(set.MatchByte(7), -1);
    EXPECT_EQ(set.MatchByte(3), 0);
}

TEST(RxCondition, NoEndPatternCompletesOnTheStartByte) {
    const std::uint8_t s[] = {0x55, 0};
    TRxCondition set;
    // With no end pattern, the start byte completes the item at once with between 1 and after 0.
    // The two bytes that follow reach the minimum after of 2.
    set.Add(1, s, false, 0, nullptr, false, 1, 1, 2);
    Feeder f(set);
    EXPECT_EQ(f.Feed(0x00), -1);
    EXPECT_EQ(f.Feed(0x55), 0);
    EXPECT_EQ(CountsOf(set, 1), (Counts{1, 1, 0}));
    f.Feed({0x01, 0x02});
    EXPECT_EQ(CountsOf(set, 1), (Counts{1, 1, 2}));
    EXPECT_TRUE(set.IsSatisfied(1));
}

TEST(RxCondition, NoStartPatternNeverMatches) {
    const std::uint8_t e[] = {0x55, 0};
    TRxCondition set;
    // With no start pattern the start is never found, so each byte only raises the before count.
    set.Add(0, nullptr, false, 1, e, false, 0, 0, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(set.MatchByte(0x55), -1);
    EXPECT_EQ(CountsOf(set, 1), (Counts{5, 0, 0}));
    EXPECT_FALSE(set.IsSatisfied(1));
}

TEST(RxCondition, EleventhAddIsIgnored) {
    TRxCondition set;
    // The set holds ten items; an eleventh Add changes nothing.
    for (int i = 0; i < 10; ++i)
        set.Add(1, Unit19, false, 0, nullptr, false, 0, 0, 0);
    EXPECT_EQ(set.Count(), 10);
    set.Add(1, Fn107, false, 0, nullptr, false, 0, 0, 0);
    EXPECT_EQ(set.Count(), 10);
    EXPECT_EQ(set.GetItem(11), nullptr);
    EXPECT_EQ(set.GetItem(10)->FStartChars[0], 0x13);
}

TEST(RxCondition, LowerNumberWinsAndTheOtherIsNotStepped) {
    TRxCondition set;
    // Only the first of two identical items is stepped by the byte that completes it, so item 2
    // stays all zero.
    set.Add(1, Unit19, false, 0, nullptr, false, 0, 0, 0);
    set.Add(1, Unit19, false, 0, nullptr, false, 0, 0, 0);
    EXPECT_EQ(set.MatchByte(0x13), 0);
    EXPECT_FALSE(set.GetItem(2)->FStartFound);
    EXPECT_EQ(CountsOf(set, 2), (Counts{0, 0, 0}));
}

TEST(RxCondition, MinBeforeMissedAtTheStartIsNeverReached) {
    TRxCondition set;
    // Before stops at 1 once the start is found, which is below the minimum of 2, so later bytes
    // cannot satisfy the item.
    set.Add(1, Unit19, false, 1, Fn107, false, 2, 1, 0);
    Feeder f(set);
    f.Feed({0x00, 0x13, 0x6B, 0x01, 0x02, 0x03});
    EXPECT_EQ(CountsOf(set, 1), (Counts{1, 1, 4}));
    EXPECT_FALSE(set.IsSatisfied(1));
}

TEST(RxCondition, EndLooksAtMinBetweenOnlyInTheUpdatersForm) {
    const std::uint8_t aa[] = {0xAA, 0};
    const std::uint8_t x55[] = {0x55, 0};
    TRxCondition set;
    // 0xAA starts the item with between 1. With EndAfterMinBetween, the first 0x55 and 0x01 raise
    // between to 3 and the second 0x55 ends the item. Otherwise the first 0x55 ends it and the
    // rest count as after.
    set.Add(1, aa, false, 1, x55, false, 0, 3, 0);
    Feeder f(set);
    f.Feed({0xAA, 0x55, 0x01, 0x55});
    if (ThisLinkForm.EndAfterMinBetween) {
        // The first 0x55 comes at between 1 < 3 and is only counted; the second completes it.
        EXPECT_EQ(CountsOf(set, 1), (Counts{0, 3, 1}));
        EXPECT_EQ(f.Satisfied(), 1);
    } else {
        // The first 0x55 completes the end too early: between stays 1, never satisfied.
        EXPECT_EQ(CountsOf(set, 1), (Counts{0, 1, 3}));
        EXPECT_EQ(f.Satisfied(), -1);
    }
}

TEST(RxCondition, ResetKeepsPatternsAndClearReleasesAll) {
    TRxCondition set;
    AddModbusRead(set);
    Feeder f(set);
    f.Feed({0x13, 0x6B, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_EQ(f.Satisfied(), 1);
    // Counters and found flags are zeroed while patterns and minimums stay. A new Feeder is needed
    // because the old one still holds its matched index.
    set.ResetItems();
    const TRxConditionItem* item = set.GetItem(1);
    EXPECT_EQ(CountsOf(set, 1), (Counts{0, 0, 0}));
    EXPECT_FALSE(item->FStartFound || item->FEndFound);
    EXPECT_EQ(item->FStartChars[0], 0x13);
    EXPECT_EQ(item->FMinAfter, 8);
    Feeder again(set);
    again.Feed({0x13, 0x6B, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(again.Satisfied(), 1);

    set.Add(1, Unit19, false, 0, nullptr, false, 0, 0, 0);
    set.Clear();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.GetItem(1), nullptr);
    EXPECT_EQ(set.MatchByte(0x13), -1);
}

TEST(RxCondition, CountersWrapAt16Bits) {
    TRxCondition set;
    set.Add(1, Unit19, false, 0, nullptr, false, 0, 0, 0);
    // The counters are 16 bits wide, so 65536 unmatched bytes bring before back to 0.
    for (int i = 0; i < 65536; ++i)
        set.MatchByte(0x00);
    EXPECT_EQ(set.GetItem(1)->FBeforeCount, 0);
    set.MatchByte(0x00);
    EXPECT_EQ(set.GetItem(1)->FBeforeCount, 1);
}

} // namespace
