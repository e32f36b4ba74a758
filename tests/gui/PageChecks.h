// Checks shared by the page tests: how an operation of the main window has ended.
#pragma once

#include "config/Main1.h"
#include "config/MsgDisp.h"
#include "platform/Cursor.h"
#include "platform/DialogSeam.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Exactly one box, of that text and kind; the wait window hidden, the cursor back and the
// window usable again.
inline void ExpectOperationEnded(const TDialogSeam& seam, const zelcfg::TMainForm& form,
                                 const QString& text, TMsgDlgType kind) {
    ASSERT_EQ(seam.Boxes().size(), 1u);
    EXPECT_EQ(seam.Boxes()[0].text, text);
    EXPECT_EQ(seam.Boxes()[0].kind, kind);
    EXPECT_FALSE(Msg_Frm->isVisible());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(form.isEnabled());
}

// A byte record as the unit holds it: two bytes a register, the first in the high half.
inline std::vector<std::uint16_t> PackRecord(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint16_t> regs;
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
        regs.push_back(static_cast<std::uint16_t>(bytes[k] << 8 | bytes[k + 1]));
    return regs;
}
