/*
 * Recognises replies in a byte stream. Each item steps a start pattern, then an end pattern, and
 * counts every byte as before, between or after them. TRxCondition holds up to ten items in the
 * order they were added. MatchByte feeds a byte to the items, and IsSatisfied adds the minimum
 * counts. ResetItems clears positions, flags and counters but keeps the patterns, so a set can be
 * reused for each transaction.
 */
#include "link/RxCondition.h"

#include "link/LinkForm.h"

namespace {

constexpr std::uint16_t MaxPatternLen = 5;

// Copies up to Len bytes, stopping at a NUL; the rest of the pattern stays NUL.
std::uint16_t CopyPattern(std::uint8_t (&Dest)[6], std::uint16_t Len, const std::uint8_t* Src) {
    // The cut length is returned even when a NUL ends the copy sooner: Len 3 over bytes A, NUL, B
    // stores only A but reports 3.
    if (Len > MaxPatternLen) Len = MaxPatternLen;
    for (auto& b : Dest)
        b = 0;
    if (Src != nullptr)
        for (std::uint16_t i = 0; i < Len && Src[i] != 0; ++i)
            Dest[i] = Src[i];
    return Len;
}

// One pattern step. A sequence mismatch restarts with the next byte: Ch is not tried again as the
// first byte, which is how the units' frames have always been recognised.
void StepPattern(const std::uint8_t (&Chars)[6], std::uint16_t Len, bool Seq, std::uint16_t& Pos,
                 bool& Found, std::uint8_t Ch) {
    // Pattern AB over bytes A, A, B: Pos goes to 1, then back to 0, and B then fails against A, so
    // nothing is found.
    if (Seq) {
        if (Pos < Len && Ch == Chars[Pos]) {
            ++Pos;
            Found = (Pos == Len);
        } else {
            Pos = 0;
        }
        return;
    }
    // Any one byte of the set completes it. Len is not used here, and the set ends at the first
    // NUL, so a NUL byte never matches.
    if (Ch == 0) return;
    for (std::uint16_t i = 0; i < MaxPatternLen && Chars[i] != 0; ++i)
        if (Chars[i] == Ch) {
            Found = true;
            return;
        }
}

} // namespace

TRxConditionItem::TRxConditionItem()
    : FStartChars{}, FStartSeq(false), FEndChars{}, FEndSeq(false), FStartFound(false),
      FEndFound(false), FMinBefore(0), FMinBetween(0), FMinAfter(0), FBetweenCount(0), FStartLen(0),
      FStartPos(0), FEndLen(0), FEndPos(0), FBeforeCount(0), FAfterCount(0) {}

bool TRxConditionItem::Match(std::uint8_t Ch) {
    if (FStartLen > 0 && !FStartFound) {
        StepPattern(FStartChars, FStartLen, FStartSeq, FStartPos, FStartFound, Ch);
    } else if (FEndLen > 0 && !FEndFound) {
        if (!ThisLinkForm.EndAfterMinBetween || FBetweenCount >= FMinBetween)
            StepPattern(FEndChars, FEndLen, FEndSeq, FEndPos, FEndFound, Ch);
    }
    // The byte is counted after stepping, so the byte that completes the start counts as between,
    // and the one that completes the end counts as after.
    CountByte();
    // Without an end pattern, the start byte alone completes the item.
    if (FStartFound && FEndLen == 0) FEndFound = true;
    return FStartFound && FEndFound;
}

void TRxConditionItem::CountByte() {
    if (!FStartFound)
        ++FBeforeCount;
    else if (FEndFound)
        ++FAfterCount;
    else
        ++FBetweenCount;
}

TRxCondition::TRxCondition() : FCount(0) {}

TRxCondition::~TRxCondition() {
    FreeItems();
}

void TRxCondition::Clear() {
    FreeItems();
}

void TRxCondition::FreeItems() {
    while (FCount > 0) {
        FItems[FCount - 1].reset();
        --FCount;
    }
}

void TRxCondition::Add(std::uint16_t StartLen, const std::uint8_t* StartChars, bool StartSeq,
                       std::uint16_t EndLen, const std::uint8_t* EndChars, bool EndSeq,
                       std::uint16_t MinBefore, std::uint16_t MinBetween, std::uint16_t MinAfter) {
    if (FCount >= MaxItems) return;
    auto item = std::make_unique<TRxConditionItem>();
    item->FStartLen = CopyPattern(item->FStartChars, StartLen, StartChars);
    item->FStartSeq = StartSeq;
    item->FEndLen = CopyPattern(item->FEndChars, EndLen, EndChars);
    item->FEndSeq = EndSeq;
    item->FMinBefore = MinBefore;
    item->FMinBetween = MinBetween;
    item->FMinAfter = MinAfter;
    FItems[FCount] = std::move(item);
    ++FCount;
}

std::int32_t TRxCondition::MatchByte(std::uint8_t Ch) {
    // The first completing item ends the loop, so later items never see this byte. The index
    // returned is from 0, while GetItem takes numbers from 1.
    for (std::uint16_t i = 0; i < FCount; ++i)
        if (FItems[i]->Match(Ch)) return i;
    return -1;
}

bool TRxCondition::IsSatisfied(std::uint16_t CondNum) const {
    const TRxConditionItem* item = GetItem(CondNum);
    if (item == nullptr) return false;
    // Match only tracks the patterns; the minimums are checked here.
    return item->FStartFound && item->FEndFound && item->FBeforeCount >= item->FMinBefore &&
           item->FBetweenCount >= item->FMinBetween && item->FAfterCount >= item->FMinAfter;
}

TRxConditionItem* TRxCondition::GetItem(std::uint16_t CondNum) const {
    if (CondNum == 0 || CondNum > FCount) return nullptr;
    return FItems[CondNum - 1].get();
}

void TRxCondition::ResetItems() {
    for (std::uint16_t i = 0; i < FCount; ++i) {
        TRxConditionItem& item = *FItems[i];
        item.FStartPos = 0;
        item.FEndPos = 0;
        item.FStartFound = false;
        item.FEndFound = false;
        item.FBeforeCount = 0;
        item.FBetweenCount = 0;
        item.FAfterCount = 0;
    }
}

// Counts bytes without stepping the patterns; used for bytes that arrive after an item has
// matched.
void TRxCondition::CountByte() {
    for (std::uint16_t i = 0; i < FCount; ++i)
        FItems[i]->CountByte();
}
