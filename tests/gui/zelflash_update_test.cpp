// One press of Start against the simulated boot loader: the steps, their log lines, the frames
// sent and the unit's program memory afterwards.
#include "gui/ZelflashHarness.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zelflash_test;
using Fault = sim::BootLoaderSim::Fault;
using FaultRule = sim::BootLoaderSim::FaultRule;

namespace {

// Records every text the log shows and every step message the window handles.
class Watcher : public QObject {
public:
    // The event filter sees each update-step event before the form handles it and returns false,
    // so the form still handles every one. The model's insert and change signals record each text
    // as it is written.
    explicit Watcher(zelflash::TMainForm& form) {
        form.installEventFilter(this);
        QAbstractItemModel* model = form.ListBox1->model();
        // The text is read when the signal fires, so texts keeps every intermediate progress
        // value, although the list ends showing only the last.
        const auto record = [this, model](const QModelIndex& first) {
            texts << model->data(first).toString();
        };
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [=](const QModelIndex&, int row, int) { record(model->index(row, 0)); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [=](const QModelIndex& first, const QModelIndex&) { record(first); });
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Type(zelflash::WM_UPDATESTEP))
            steps.push_back(static_cast<zelflash::TUpdateStepEvent*>(e)->WParam);
        return false;
    }
    QStringList texts;
    std::vector<int> steps;
};

// Frames are filtered by command byte and, when count is 0 or more, by the frame's count field. -1
// matches any count; for example, FramesOf(sim, 0, 2) keeps only the count-2 model requests.
std::vector<sim::BootLoaderSim::Frame> FramesOf(const sim::BootLoaderSim& sim, std::uint8_t cmd,
                                                int count = -1) {
    std::vector<sim::BootLoaderSim::Frame> out;
    for (const auto& f : sim.Frames())
        if (f.cmd == cmd && (count < 0 || f.count == count)) out.push_back(f);
    return out;
}

// The address is the first three data bytes, low byte first: bytes 00 08 00 give 0x000800.
std::uint32_t AddressOf(const sim::BootLoaderSim::Frame& f) {
    return f.data[0] | f.data[1] << 8 | f.data[2] << 16;
}

const QStringList SuccessLog = {
    "Enabling Zelflasher.....Done",       "Retrieving Zelflasher Info......KP5109 v1.05",
    "Retrieving Model Number......OK",    "Erasing Program Memory......100%",
    "Sending New Program Data......100%", "Disabling Boot Mode......Done",
    "Restarting Unit......Done",
};

// After an update ends, by success or failure, Start, Close and the port choice are enabled again.
void ExpectIdle(const zelflash::TMainForm& form) {
    EXPECT_TRUE(form.Button6->isEnabled());
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_TRUE(form.CommsPort1->isEnabled());
}

} // namespace

TEST(ZelflashUpdate, FullUpdateAtProcessor2525) {
    Harness h;
    auto& sim = h.Sim(5109);
    auto& form = h.Start(Resources(5109, 2525));
    Watcher watch(form);

    form.Button6->click();
    // Start disables Start and Close, and the port choice while the update runs.
    EXPECT_FALSE(form.Button6->isEnabled());
    EXPECT_FALSE(form.Button1->isEnabled());
    EXPECT_FALSE(form.CommsPort1->isEnabled());
    EXPECT_TRUE(form.About1->isEnabled());
    // Start is re-enabled only when the procedure ends, so this waits up to 60 s for the whole
    // update.
    ASSERT_TRUE(WaitUntil([&] { return form.Button6->isEnabled(); }, 60000));
    ExpectIdle(form);

    EXPECT_EQ(h.Log(), SuccessLog);
    // Step 7 (the loader info) runs between steps 0 and 1, and 99 marks the end.
    EXPECT_EQ(watch.steps, (std::vector<int>{0, 7, 1, 2, 3, 4, 5, 6, 99}));
    // Each step's line as first written, and the progress rewrites.
    EXPECT_EQ(watch.texts.first(), "Enabling Zelflasher.....");
    EXPECT_TRUE(watch.texts.contains("Retrieving Zelflasher Info......"));
    EXPECT_TRUE(watch.texts.contains("Erasing Program Memory......0%"));
    EXPECT_TRUE(watch.texts.contains("Erasing Program Memory......1%")); // 1 x 100 div 92
    EXPECT_TRUE(watch.texts.contains("Sending New Program Data......0%"));
    EXPECT_TRUE(watch.texts.contains("Sending New Program Data......99%"));
    // Erase progress is one initial line, "0%", and one rewrite per block. With 92 blocks every k
    // × 100 div 92 is distinct, giving 1 + 1 + 92 texts.
    EXPECT_EQ(watch.texts.filter("Erasing Program Memory......").size(), 1 + 1 + 92);
    // 368 writes give 100 distinct percentages after "0%"; a repeated text changes nothing.
    EXPECT_EQ(watch.texts.filter("Sending New Program Data......").size(), 1 + 1 + 100);

    // The boot-entry request at 9600, then every frame at 115200 and accepted, in this order.
    ASSERT_EQ(sim.ModbusRequests().size(), 1u);
    const auto frames = sim.Frames();
    // Frames in order: two cmd-8 requests, two cmd-0 requests, 92 erases and 368 writes, then one
    // cmd 5 and one cmd 0. 0x0800..0xBFFF is 0xB800 = 47104 bytes, which is 92 blocks of 512 and
    // 368 rows of 128; the total is 466.
    ASSERT_EQ(frames.size(), 2u + 2u + 92u + 368u + 1u + 1u);
    for (const auto& f : frames) {
        EXPECT_EQ(f.baud, 115200u);
        EXPECT_TRUE(f.accepted);
    }
    EXPECT_EQ(frames[0].cmd, 8);
    EXPECT_EQ(frames[1].cmd, 8);
    EXPECT_EQ(frames[2].cmd, 0);
    EXPECT_EQ(frames[2].count, 2);
    EXPECT_EQ(frames[3].cmd, 0);
    for (int k = 0; k < 92; ++k) {
        ASSERT_EQ(frames[4 + k].cmd, 3);
        EXPECT_EQ(frames[4 + k].count, 8);
        // Erase block k starts at 0x0800 + 512k, so the last block, k = 91, starts at 0xBE00.
        EXPECT_EQ(AddressOf(frames[4 + k]), 0x0800u + 512u * k);
    }
    for (int k = 0; k < 368; ++k) {
        const auto& f = frames[96 + k];
        ASSERT_EQ(f.cmd, 2);
        EXPECT_EQ(f.count, 2);
        // Write k covers row 16 + k. The last write, k = 367, is at 0xBF80.
        EXPECT_EQ(AddressOf(f), 0x0800u + 128u * k);
    }
    EXPECT_EQ(frames[464].cmd, 5);
    EXPECT_EQ(frames[464].data, (std::vector<std::uint8_t>{0xFF, 0x03, 0x00, 0x00}));
    EXPECT_EQ(frames[465].cmd, 0);
    EXPECT_EQ(frames[465].count, 0);
    EXPECT_TRUE(sim.LeftBootMode());
    EXPECT_TRUE(sim.Restarted());

    // The unit's memory: the image from $0800 to $BFFF, the boot area and the rest untouched.
    const auto memory = sim.Memory();
    const QByteArray image = TestImage();
    for (int a = 0; a < 0x10000; ++a) {
        // The image offset equals the address, so byte a of the image must sit at unit address a.
        const std::uint8_t want = a < 0x0800    ? sim::BootLoaderSim::BootAreaFill
                                  : a <= 0xBFFF ? std::uint8_t(image[a])
                                                : 0xFF;
        ASSERT_EQ(memory[a], want) << "address " << a;
    }
    EXPECT_EQ(sim.Violations(), 0u);
}

// Processor 4321 ends at 0x1FFF, so 0x0800..0x1FFF holds 6144 bytes. That is 12 erase blocks of
// 512 and rows 16 to 63 of 128 bytes (0x0800 / 128 = 16).
TEST(ZelflashUpdate, Processor4321AndAnUnflaggedRow) {
    Harness h;
    auto& sim = h.Sim(5109);
    auto& form = h.Start(Resources(5109, 4321));
    // Row 20 starts at 20 × 128 = 0x0A00, inside the programmed range.
    form.FRowUsed[20] = false; // start-up flags all rows; the seam clears one
    Watcher watch(form);
    ASSERT_TRUE(h.RunUpdate());
    EXPECT_EQ(h.Log(), SuccessLog);

    const auto erases = FramesOf(sim, 3);
    ASSERT_EQ(erases.size(), 12u);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(AddressOf(erases[k]), 0x0800u + 512u * k);
    // The twelfth block is at 0x0800 + 512 × 11 = 0x1E00.
    EXPECT_EQ(AddressOf(erases.back()), 0x1E00u);
    const auto writes = FramesOf(sim, 2);
    ASSERT_EQ(writes.size(), 47u) << "rows 16 to 63 without row 20";
    std::vector<std::uint32_t> rows;
    for (const auto& w : writes)
        rows.push_back(AddressOf(w) / 128);
    EXPECT_EQ(rows.front(), 16u);
    EXPECT_EQ(rows.back(), 63u);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 20u), 0);
    // Progress counts only flagged rows: 47 rewrites after "0%", ending at 100%.
    EXPECT_EQ(watch.texts.filter("Sending New Program Data......").size(), 1 + 1 + 47);
    EXPECT_TRUE(watch.texts.contains("Sending New Program Data......2%")); // 1 x 100 div 47
    const auto memory = sim.Memory();
    // Row 20's bytes are erased but never written, so they stay 0xFF.
    EXPECT_TRUE(std::all_of(memory.begin() + 20 * 128, memory.begin() + 21 * 128,
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(memory[0x2000], 0xFF) << "nothing above $1FFF";
}

TEST(ZelflashUpdate, LoaderInfoTexts) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {205, "KP1234 v2.05"}, {5, "KP1234 v0.05"}, {100, "KP1234 v1.00"}};
    for (auto [version, text] : cases) {
        Harness h;
        auto& sim = h.Sim(5109);
        sim.SetLoaderInfo(1234, version);
        sim.SetReportedModel(1234); // stop after the model step
        auto& form = h.Start(Resources(5109));
        ASSERT_TRUE(h.RunUpdate());
        EXPECT_EQ(h.Log(),
                  (QStringList{"Enabling Zelflasher.....Done",
                               QString("Retrieving Zelflasher Info......") + text,
                               "Retrieving Model Number......Error (Incompatible Model)"}));
        // An incompatible model stops the update before any erase frame is sent.
        EXPECT_TRUE(FramesOf(sim, 3).empty());
        ExpectIdle(form);
    }
}

TEST(ZelflashUpdate, NoIdentityReplyAndAFirstModelRequestThatTimesOut) {
    Harness h;
    auto& sim = h.Sim(5109);
    sim.AddFault({8, std::nullopt, 0, Fault::NoReply});
    sim.AddFault({0, 2, 1, Fault::NoReply});
    auto& form = h.Start(Resources(5109, 4321));
    ASSERT_TRUE(h.RunUpdate());
    QStringList expected = SuccessLog;
    // Only the info line differs: a missing identity reply does not stop the update.
    expected[1] = "Retrieving Zelflasher Info......Info Unavailable";
    EXPECT_EQ(h.Log(), expected);
    EXPECT_EQ(FramesOf(sim, 8).size(), 2u);
    // One model request times out and another follows, giving two count-2 model frames.
    EXPECT_EQ(FramesOf(sim, 0, 2).size(), 2u);
    ExpectIdle(form);
}

TEST(ZelflashUpdate, EraseFailureAtTheFifthBlock) {
    Harness h;
    auto& sim = h.Sim(5109);
    sim.AddFault({3, std::nullopt, 5, Fault::WrongChecksum});
    auto& form = h.Start(Resources(5109, 2525));
    Watcher watch(form);
    ASSERT_TRUE(h.RunUpdate());
    EXPECT_EQ(h.Log().last(), "Erasing Program Memory......Error Detected");
    EXPECT_EQ(h.Log().size(), 4);
    const QStringList erase = watch.texts.filter("Erasing Program Memory......");
    ASSERT_GE(erase.size(), 2);
    // The fifth erase fails after four accepted blocks, so the last progress text before the error
    // is 4 × 100 div 92 = 4%.
    EXPECT_EQ(erase[erase.size() - 2], "Erasing Program Memory......4%");
    EXPECT_EQ(FramesOf(sim, 3).size(), 5u);
    EXPECT_TRUE(FramesOf(sim, 2).empty()) << "no write after a failed erase";
    EXPECT_FALSE(sim.LeftBootMode()) << "the unit stays in boot mode";
    // Step 99 is still posted after a failure, which is what brings the buttons back.
    EXPECT_EQ(watch.steps.back(), 99);
    ExpectIdle(form);
}

TEST(ZelflashUpdate, FailuresOfTheStepTable) {
    struct Case {
        const char* name;
        std::function<void(sim::BootLoaderSim&)> setUp;
        QString last;
        int lines;
    };
    const Case cases[] = {
        {"model mismatch", [](auto& s) { s.SetReportedModel(5102); },
         "Retrieving Model Number......Error (Incompatible Model)", 3},
        {"no model reply",
         [](auto& s) {
             s.AddFault({0, 2, 0, Fault::WrongChecksum});
         },
         "Retrieving Model Number......Error (No Reply)", 3},
        {"write failure",
         [](auto& s) {
             s.AddFault({2, std::nullopt, 7, Fault::WrongChecksum});
         },
         "Sending New Program Data......Error Detected", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto& sim = h.Sim(5109);
        c.setUp(sim);
        auto& form = h.Start(Resources(5109, 4321));
        ASSERT_TRUE(h.RunUpdate());
        // Each failure stops its step's line with an error. The write failure leaves five lines
        // because the erase line reached 100% first.
        EXPECT_EQ(h.Log().size(), c.lines);
        EXPECT_EQ(h.Log().last(), c.last);
        // None of these failures sends the frames that leave boot mode or restart the unit.
        EXPECT_FALSE(sim.LeftBootMode());
        EXPECT_FALSE(sim.Restarted());
        ExpectIdle(form);
    }
}

TEST(ZelflashUpdate, StartAgainAfterAFailureRunsTheWholeProcedure) {
    Harness h;
    auto& sim = h.Sim(5109);
    sim.AddFault({2, std::nullopt, 7, Fault::WrongChecksum}); // the 7th write of all, once
    auto& form = h.Start(Resources(5109, 4321));
    ASSERT_TRUE(h.RunUpdate());
    EXPECT_EQ(h.Log().last(), "Sending New Program Data......Error Detected");
    // ClearRecords empties the simulator's records, so the counts below cover the second run only.
    sim.ClearRecords();
    ASSERT_TRUE(h.RunUpdate());
    EXPECT_EQ(h.Log(), SuccessLog);
    EXPECT_EQ(sim.ModbusRequests().size(), 1u) << "boot-entry request sent again";
    EXPECT_EQ(FramesOf(sim, 3).size(), 12u);
    // All 48 rows are written again, not only those from the seventh write onward.
    EXPECT_EQ(FramesOf(sim, 2).size(), 48u);
    const auto memory = sim.Memory();
    const QByteArray image = TestImage();
    for (int a = 0x0800; a <= 0x1FFF; ++a)
        ASSERT_EQ(memory[a], std::uint8_t(image[a])) << a;
    ExpectIdle(form);
}

TEST(ZelflashUpdate, StartWithThePortNotOpen) {
    Harness h;
    h.SetPort(1, "/nonexistent/com1");
    auto& form = h.Start(Resources(5109));
    ASSERT_EQ(h.Dialogs().Boxes().size(), 1u);
    // The wait is bounded at 10 s. With no open port, the first step still reports Done, and the
    // two later steps get no reply.
    ASSERT_TRUE(h.RunUpdate(10000));
    EXPECT_EQ(h.Log(), (QStringList{"Enabling Zelflasher.....Done",
                                    "Retrieving Zelflasher Info......Info Unavailable",
                                    "Retrieving Model Number......Error (No Reply)"}));
    ExpectIdle(form);
}

TEST(ZelflashUpdate, ProcessorOutsideTheTableSendsNothing) {
    Harness h;
    auto& sim = h.Sim(5109);
    auto& form = h.Start(Resources(5109, 1234));
    Watcher watch(form);
    form.Button6->click();
    QCoreApplication::processEvents();
    // An unknown processor gives one refusal line, posts no step event and sends nothing. WaitFor
    // returns false once 200 ms pass with no byte received.
    EXPECT_EQ(h.Log(), QStringList{"Update Not Possible: Processor 1234 Is Not Supported."});
    EXPECT_TRUE(watch.steps.empty());
    ExpectIdle(form);
    EXPECT_FALSE(
        sim.WaitFor([&] { return sim.BytesReceived() > 0; }, std::chrono::milliseconds(200)));
}

TEST(ZelflashUpdate, ReplyFaultsThatStillSucceed) {
    // Replies that arrive in chunks of two bytes change nothing.
    Harness h;
    auto& sim = h.Sim(5109);
    // Replies are delivered two bytes at a time for the cmd-8 and cmd-3 frames selected by the
    // rules below.
    sim.SetSplitChunk(2);
    sim.AddFault({8, std::nullopt, 0, Fault::Split});
    sim.AddFault({3, std::nullopt, 0, Fault::Split});
    auto& form = h.Start(Resources(5109, 4321));
    ASSERT_TRUE(h.RunUpdate());
    EXPECT_EQ(h.Log(), SuccessLog);
    ExpectIdle(form);
}

TEST(ZelflashUpdate, StrayDleBeforeTheModelReplyEndsByTimeOut) {
    Harness h;
    auto& sim = h.Sim(5109);
    sim.AddFault({0, 2, 2, Fault::StrayDle}); // the answer that counts
    h.Start(Resources(5109, 4321));
    ASSERT_TRUE(h.RunUpdate());
    // The model reply that follows the stray byte is not recognised, so the wait ends by time-out
    // and reports No Reply.
    EXPECT_EQ(h.Log().last(), "Retrieving Model Number......Error (No Reply)");
}

TEST(ZelflashUpdate, ClosingWhileAStepWaits) {
    Harness h;
    auto& sim = h.Sim(5109);
    sim.AddFault({8, std::nullopt, 0, Fault::NoReply}); // step 7 waits 3.1 s per request
    auto& form = h.Start(Resources(5109));
    // A QPointer becomes null when its object is deleted, which is how the test sees the window
    // and component freed.
    QPointer<zelflash::TMainForm> window(&form);
    QPointer<TVntrComms> comms(form.FComms);
    Watcher watch(form);
    // Close the window once step 7's first request is waiting for its reply.
    QElapsedTimer sinceClose;
    QTimer poll;
    // The poll runs every 20 ms. Once a cmd-8 frame is recorded, step 7's request is waiting, and
    // the window closes from there.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (FramesOf(sim, 8).empty()) return;
        poll.stop();
        sinceClose.start();
        window->close();
    });
    poll.start(20);
    form.Button6->click();
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }, 15000));
    // Waited out, the two requests would take over 6 s.
    EXPECT_LT(sinceClose.elapsed(), 2500) << "the waiting transaction was ended";
    EXPECT_TRUE(comms.isNull()) << "the component was freed";
    EXPECT_EQ(watch.steps, (std::vector<int>{0, 7})) << "no further step ran";
    // No model request went out after the close.
    EXPECT_TRUE(FramesOf(sim, 0).empty());
}

TEST(ZelflashUpdate, AnExceptionInAStepIsReportedAndTheButtonsComeBack) {
    // A device that opens but is no serial port: Open raises, at start-up and again in step 0.
    Harness h;
    h.SetPort(1, "/dev/null");
    auto& form = h.Start(Resources(5109));
    ASSERT_EQ(h.Dialogs().Boxes().size(), 1u);
    EXPECT_EQ(h.Dialogs().Boxes()[0].source, TDialogRecord::Source::ErrorReport);
    ASSERT_NE(form.FComms, nullptr);
    ASSERT_TRUE(h.RunUpdate(10000));
    // The second error report comes from step 0 reopening the port.
    ASSERT_EQ(h.Dialogs().Boxes().size(), 2u);
    EXPECT_EQ(h.Dialogs().Boxes()[1].source, TDialogRecord::Source::ErrorReport);
    // The log holds only the first step's initial line, with no result appended.
    EXPECT_EQ(h.Log(), QStringList{"Enabling Zelflasher....."});
    ExpectIdle(form);
}

TEST(ZelflashUpdate, FirstAnswersOfTheDoubledRequestsAreDiscarded) {
    // Both first requests are answered well; only the second answers count.
    Harness h;
    auto& sim = h.Sim(5109);
    sim.AddFault({8, std::nullopt, 2, Fault::WrongChecksum});
    sim.AddFault({0, 2, 2, Fault::WrongChecksum});
    auto& form = h.Start(Resources(5109));
    ASSERT_TRUE(h.RunUpdate());
    // Although the first answers were good, the wrong second answers make the info unavailable and
    // the model step report No Reply.
    EXPECT_EQ(h.Log(), (QStringList{"Enabling Zelflasher.....Done",
                                    "Retrieving Zelflasher Info......Info Unavailable",
                                    "Retrieving Model Number......Error (No Reply)"}));
    EXPECT_EQ(FramesOf(sim, 8).size(), 2u);
    EXPECT_EQ(FramesOf(sim, 0, 2).size(), 2u);
    ExpectIdle(form);
}
