/*
 * Maps COM names and numbers to device paths, and tests whether a path is a serial terminal by
 * opening it without making it the controlling terminal and reading its settings.
 */
#include "platform/ComNames.h"

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

std::string ComDevicePath(const std::string& ComName) {
    // Example: "COM3" gives n = 3 and, with ZEL_COM3 unset, /dev/ttyS2; "COM", "COM0" and "COM3a"
    // give an empty string.
    if (ComName.size() < 4 || ComName.compare(0, 3, "COM") != 0) return {};
    unsigned long n = 0;
    for (std::size_t i = 3; i < ComName.size(); ++i) {
        char c = ComName[i];
        if (c < '0' || c > '9') return {};
        n = n * 10 + static_cast<unsigned long>(c - '0');
        if (n > 0xFFFFFFFFul) return {};
    }
    if (n == 0) return {};
    return ComDevicePath(static_cast<unsigned>(n));
}

std::string ComDevicePath(unsigned Number) {
    if (Number == 0) return {};
    const std::string var = "ZEL_COM" + std::to_string(Number);
    // An empty ZEL_COMn counts as unset.
    if (const char* env = std::getenv(var.c_str()); env != nullptr && *env != '\0') return env;
    return "/dev/ttyS" + std::to_string(Number - 1);
}

bool IsSerialTerminal(const std::string& Path) {
    if (Path.empty()) return false;
    int fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios t{};
    // A /dev/ttyS node without a UART behind it fails here (or at open).
    bool ok = isatty(fd) && tcgetattr(fd, &t) == 0;
    close(fd);
    return ok;
}
