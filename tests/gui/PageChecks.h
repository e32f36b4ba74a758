// Checks shared by the page tests: how an operation of the main window has ended.
#pragma once

#include "config/Main1.h"
#include "config/MsgDisp.h"
#include "platform/Cursor.h"
#include "platform/DialogSeam.h"

#include <gtest/gtest.h>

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
