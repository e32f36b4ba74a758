// COM names: COMn to devices, and which paths are serial terminals.
#include "platform/ComNames.h"
#include "support/PtyPair.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The variables are cleared first so the caller's environment cannot change the results. Without
// an override, COMn maps to /dev/ttyS(n-1), and a set, non-empty ZEL_COMn replaces that. Only
// upper-case COM followed by a positive decimal number is accepted; anything else gives an empty
// path, and COM256 still maps.
TEST(ComNames, NamesMapToTtySOrTheEnvironment) {
    unsetenv("ZEL_COM1");
    unsetenv("ZEL_COM10");
    unsetenv("ZEL_COM32");
    setenv("ZEL_COM3", "/dev/ttyUSB0", 1);
    setenv("ZEL_COM4", "", 1); // empty counts as unset
    struct Case {
        const char* name;
        const char* device;
    };
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM3", "/dev/ttyUSB0"},
        {"COM4", "/dev/ttyS3"},
        {"COM10", "/dev/ttyS9"},
        {"COM32", "/dev/ttyS31"},
        {"COM256", "/dev/ttyS255"},
        {"COM0", ""},
        {"COM", ""},
        {"com1", ""},
        {"COM1x", ""},
        {"COM-1", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComDevicePath(c.name), c.device) << c.name;
    // The numeric form follows the same rule and reads the same environment.
    EXPECT_EQ(ComDevicePath(3u), "/dev/ttyUSB0");
    EXPECT_EQ(ComDevicePath(0u), "");
    setenv("ZEL_COM10", "/dev/ttyACM1", 1);
    EXPECT_EQ(ComDevicePath("COM10"), "/dev/ttyACM1");
    unsetenv("ZEL_COM3");
    unsetenv("ZEL_COM4");
    unsetenv("ZEL_COM10");
}

// The pty slave is a real terminal. /dev/null exists but is no terminal, and missing or empty
// paths are refused too.
TEST(ComNames, OnlyExistingTerminalsCountAsSerialPorts) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    EXPECT_TRUE(IsSerialTerminal(pty.SlavePath()));
    EXPECT_FALSE(IsSerialTerminal("/dev/null"));
    EXPECT_FALSE(IsSerialTerminal("/nonexistent/ttyS0"));
    EXPECT_FALSE(IsSerialTerminal(""));
}

} // namespace
