/*
 * Sets up a pseudo-terminal pair and plays the device side on it. The constructor opens and
 * unlocks the master, opens the slave by the name it reports, puts the slave into raw 8-bit mode
 * and then makes the master non-blocking. Write, Read, ReadAvailable and Drain all work on the
 * master fd and use poll to wait for room or data, so none of them blocks past its limit.
 * ReadAvailable is built on Read, and CloseMaster closes the master and sets it to -1.
 */
#include "support/PtyPair.h"

#include <algorithm>
#include <asm/termbits.h> // termios2: the slave's speed as set, any value
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h> // posix_openpt, ptsname_r
#include <sys/ioctl.h>
#include <unistd.h>

PtyPair::PtyPair() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // FMaster stays negative, so Ok() is false and the slave is never opened.
    if (FMaster < 0) return;
    char name[128];
    // The slave cannot be opened before grantpt and unlockpt succeed, and ptsname_r gives its
    // path. Any failure closes the master again so that Ok() reports false.
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0 ||
        ptsname_r(FMaster, name, sizeof name) != 0) {
        close(FMaster);
        FMaster = -1;
        return;
    }
    FSlavePath = name;
    // If this open fails FSlave stays negative and Ok() is false, though the master remains open.
    FSlave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Raw on both ends, so bytes pass unchanged until the port under test sets its own mode.
    termios2 t{};
    // Clearing the three flag sets turns off input translation, output processing, echo and line
    // mode. The control flags keep the speed bits but force 8 data bits, the receiver on and modem
    // lines ignored. The result of TCSETS2 is not checked.
    if (FSlave >= 0 && ioctl(FSlave, TCGETS2, &t) == 0) {
        t.c_iflag = 0;
        t.c_oflag = 0;
        t.c_lflag = 0;
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS8 | CREAD | CLOCAL;
        ioctl(FSlave, TCSETS2, &t);
    }
    // Non-blocking from here on, so an empty or full master gives EAGAIN instead of stalling
    // Write, Read or Drain.
    int flags = fcntl(FMaster, F_GETFL);
    fcntl(FMaster, F_SETFL, flags | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    if (FSlave >= 0) close(FSlave);
    if (FMaster >= 0) close(FMaster);
}

bool PtyPair::Write(const std::vector<std::uint8_t>& Bytes) {
    return Write(Bytes.data(), Bytes.size());
}

// A short write only advances done. On EAGAIN, EINTR or a zero result it waits up to 2 s for room.
// Any other error, or a poll that fails or times out, returns false with part of the data possibly
// written.
bool PtyPair::Write(const std::uint8_t* Bytes, std::size_t Len) {
    std::size_t done = 0;
    while (done < Len) {
        ssize_t n = write(FMaster, Bytes + done, Len - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{FMaster, POLLOUT, 0};
        if (poll(&p, 1, 2000) <= 0) return false; // the port under test stopped reading
    }
    return true;
}

// The time left is recomputed each round, so the whole call stays within Timeout. Each read asks
// only for what is still missing, so at most Count bytes come back. Count 0 returns an empty
// vector at once.
std::vector<std::uint8_t> PtyPair::Read(std::size_t Count, std::chrono::milliseconds Timeout) {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + Timeout;
    while (out.size() < Count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // duration_cast truncates, so less than a millisecond left ends the loop instead of
        // polling with 0.
        if (left.count() <= 0) break;
        pollfd p{FMaster, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        std::uint8_t buf[4096];
        ssize_t n = read(FMaster, buf, std::min(sizeof buf, Count - out.size()));
        if (n > 0)
            out.insert(out.end(), buf, buf + n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return out;
}

// Waits up to Timeout for the first byte, then keeps taking chunks until Quiet passes with nothing
// new. There is no overall cap: bytes arriving every 10 ms with Quiet 20 keep it reading.
std::vector<std::uint8_t> PtyPair::ReadAvailable(std::chrono::milliseconds Timeout,
                                                 std::chrono::milliseconds Quiet) {
    std::vector<std::uint8_t> out = Read(1, Timeout);
    if (out.empty()) return out;
    for (;;) {
        auto more = Read(4096, Quiet);
        if (more.empty()) return out;
        out.insert(out.end(), more.begin(), more.end());
    }
}

void PtyPair::Drain() {
    std::uint8_t buf[4096];
    // The master is non-blocking, so an empty buffer ends this loop with EAGAIN rather than
    // waiting.
    while (read(FMaster, buf, sizeof buf) > 0) {
    }
}

void PtyPair::CloseMaster() {
    if (FMaster >= 0) close(FMaster);
    FMaster = -1;
}

std::uint32_t PtyPair::SlaveBaudRate() const {
    termios2 t{};
    // On the master these calls act on the slave's settings.
    if (ioctl(FMaster, TCGETS2, &t) != 0) return 0;
    // c_ospeed holds the rate as a plain number, so speeds outside the Bxxx constants read back as
    // set.
    return t.c_ospeed;
}
