// The boot loader's erase and write loops against the simulated unit, without a window: what goes
// to the unit, and what the observer is told.
#include "gui/ZelflashHarness.h"
#include "updater/BootLoader.h"

#include <gtest/gtest.h>

using namespace zelflash_test;
using Fault = sim::BootLoaderSim::Fault;
using zelflash::TBootLoader;
using zelflash::TBootObserver;

namespace {

// Collects what the loader tells its observer, in order of arrival: each status line, and each
// (done, total) progress pair.
struct Reports {
    QStringList texts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;

    // The callbacks capture this, so the Reports must outlive the loader. `reports = {}` clears
    // both lists in place and keeps the captured pointer valid for the second loop.
    TBootObserver Observer() {
        return {.SetLastLine = [this](const QString& text) { texts << text; },
                .Progress = [this](std::uint32_t done,
                                   std::uint32_t total) { progress.emplace_back(done, total); }};
    }
};

// Byte i of row r is r*7+i, truncated to a byte: row 0 byte 3 is 3, row 1 byte 0 is 7. Because
// rows differ, a row written at the wrong address fails the memory check.
zelflash::TImage Image() {
    zelflash::TImage image{};
    for (std::size_t r = 0; r < image.size(); ++r)
        for (std::size_t i = 0; i < image[r].size(); ++i)
            image[r][i] = std::uint8_t(r * 7 + i);
    return image;
}

} // namespace

TEST(BootLoops, EraseAndWriteAtProcessor4321) {
    BootLine line(5109);
    ASSERT_TRUE(line.Opened());
    line.Sim().StartInBootMode();
    Reports reports;
    TBootLoader boot(line.Comms(), reports.Observer());

    // Twelve steps follow the 0% line, each reported as k*100 div 12 truncated, so step 6 reads
    // 50%.
    ASSERT_TRUE(boot.EraseProgramMemory(0x1FFF));
    ASSERT_EQ(reports.texts.size(), 1 + 12);
    EXPECT_EQ(reports.texts.first(), "Erasing Program Memory......0%");
    EXPECT_EQ(reports.texts[1], "Erasing Program Memory......8%"); // 1 x 100 div 12
    EXPECT_EQ(reports.texts.last(), "Erasing Program Memory......100%");
    ASSERT_EQ(reports.progress.size(), 1u + 12u);
    for (std::uint32_t k = 0; k <= 12; ++k)
        EXPECT_EQ(reports.progress[k], std::make_pair(k, 12u));

    // Row 20 unflagged: skipped without a command, and left out of the progress total.
    reports = {};
    const zelflash::TImage image = Image();
    zelflash::TRowFlags rows{};
    rows.fill(true);
    rows[20] = false;
    // Rows 16 to 63 (0x0800 to 0x1FFF, 128 bytes each) are 48 rows; leaving out row 20 gives the
    // total of 47.
    ASSERT_TRUE(boot.SendProgramData(image, rows, 0x1FFF));
    ASSERT_EQ(reports.texts.size(), 1 + 47);
    EXPECT_EQ(reports.texts.first(), "Sending New Program Data......0%");
    EXPECT_EQ(reports.texts[1], "Sending New Program Data......2%"); // 1 x 100 div 47
    EXPECT_EQ(reports.texts.last(), "Sending New Program Data......100%");
    ASSERT_FALSE(reports.progress.empty());
    EXPECT_EQ(reports.progress.front(), std::make_pair(0u, 47u));
    EXPECT_EQ(reports.progress.back(), std::make_pair(47u, 47u));

    const auto memory = line.Sim().Memory();
    // Every address of the 64 KiB is checked. Below 0x0800 the simulator's boot area fill is
    // untouched. Flagged rows up to 0x1FFF hold the image. The skipped row and everything above
    // read 0xFF.
    for (int a = 0; a < 0x10000; ++a) {
        const int row = a / 128;
        const std::uint8_t want = a < 0x0800                 ? sim::BootLoaderSim::BootAreaFill
                                  : a <= 0x1FFF && row != 20 ? image[row][a % 128]
                                                             : 0xFF;
        ASSERT_EQ(memory[a], want) << "address " << a;
    }
    EXPECT_EQ(line.Sim().Violations(), 0u);
}

TEST(BootLoops, AFailedBlockEndsTheLoopWithoutFurtherProgress) {
    BootLine line(5109);
    ASSERT_TRUE(line.Opened());
    line.Sim().StartInBootMode();
    // After this fault the loop stops: the last report stays at 4 of 92, and no frame follows the
    // fifth.
    line.Sim().AddFault({3, std::nullopt, 5, Fault::WrongChecksum});
    Reports reports;
    TBootLoader boot(line.Comms(), reports.Observer());
    EXPECT_FALSE(boot.EraseProgramMemory(0xBFFF));
    EXPECT_EQ(reports.texts.last(), "Erasing Program Memory......4%"); // 4 x 100 div 92
    EXPECT_EQ(reports.progress.back(), std::make_pair(4u, 92u));
    EXPECT_EQ(line.Sim().Frames().size(), 5u);
}

TEST(BootLoops, NoObserverNeeded) {
    // A loader without an observer runs the same commands.
    BootLine line(5109);
    ASSERT_TRUE(line.Opened());
    line.Sim().StartInBootMode();
    TBootLoader boot(line.Comms());
    EXPECT_TRUE(boot.EraseProgramMemory(0x1FFF));
    // The 5109 given to BootLine comes back in the upper 16 bits.
    EXPECT_EQ(boot.ReadLoaderInfo(), 5109u << 16 | 105u);
    EXPECT_TRUE(boot.DisableBootMode());
    EXPECT_EQ(boot.RestartUnit(), 0);
    EXPECT_TRUE(line.Sim().LeftBootMode());
    EXPECT_TRUE(line.Sim().Restarted());
}
