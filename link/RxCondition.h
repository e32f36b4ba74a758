#pragma once
// Receive conditions: how a reply is recognised in the byte stream, one byte at a time.
// The updater's form looks for the end pattern only once the between-count has reached its
// minimum (TLinkForm::EndAfterMinBetween); everything else is the same in both programs.
#include <cstdint>
#include <memory>

class TRxCondition;

class TRxConditionItem {
public:
    TRxConditionItem();
    virtual ~TRxConditionItem() = default;

    // Steps the patterns with one received byte, counts it; true once both patterns are complete.
    bool Match(std::uint8_t Ch);
    // Counts one byte in the region where the item stands; no matching.
    void CountByte();

    // Fields in the order the link's documentation gives them. Public so that the component and
    // the tests can read the counters; only TRxCondition writes the patterns.
    std::uint8_t FStartChars[6];
    bool FStartSeq;
    std::uint8_t FEndChars[6];
    bool FEndSeq;
    bool FStartFound;
    bool FEndFound;
    std::uint16_t FMinBefore;
    std::uint16_t FMinBetween;
    std::uint16_t FMinAfter;
    std::uint16_t FBetweenCount;
    std::uint16_t FStartLen;
    std::uint16_t FStartPos;
    std::uint16_t FEndLen;
    std::uint16_t FEndPos;
    std::uint16_t FBeforeCount;
    std::uint16_t FAfterCount;
};

class TRxCondition {
public:
    static constexpr int MaxItems = 10;

    TRxCondition();
    virtual ~TRxCondition();
    TRxCondition(const TRxCondition&) = delete;
    TRxCondition& operator=(const TRxCondition&) = delete;

    void Clear();
    void FreeItems();
    // Appends condition number FCount + 1; an eleventh call is ignored. Lengths above 5 are cut.
    void Add(std::uint16_t StartLen, const std::uint8_t* StartChars, bool StartSeq,
             std::uint16_t EndLen, const std::uint8_t* EndChars, bool EndSeq,
             std::uint16_t MinBefore, std::uint16_t MinBetween, std::uint16_t MinAfter);
    // Slot index (from 0) of the first item that matched on this byte, or -1.
    std::int32_t MatchByte(std::uint8_t Ch);
    // CondNum from 1 to FCount.
    bool IsSatisfied(std::uint16_t CondNum) const;
    // Condition CondNum (from 1); nullptr when CondNum > FCount.
    TRxConditionItem* GetItem(std::uint16_t CondNum) const;
    void ResetItems();
    void CountByte();

    std::uint16_t Count() const { return FCount; }

private:
    std::unique_ptr<TRxConditionItem> FItems[MaxItems];
    std::uint16_t FCount;
};
