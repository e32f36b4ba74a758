#include "platform/SerialDevice.h"

#include "platform/Events.h"

#include <QSocketNotifier>
#include <asm/termbits.h> // termios2 and BOTHER: any baud rate, not only the B-constants
#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

struct SerialDevice::Impl {
    int Fd = -1;
    std::vector<std::uint8_t> Pending; // bytes the driver has not taken yet, oldest first
    std::unique_ptr<QSocketNotifier> WriteReady;
    bool HaveCounters = false;
    serial_icounter_struct Baseline{};

    void Drain() {
        while (!Pending.empty()) {
            ssize_t n = write(Fd, Pending.data(), Pending.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) {
                // A failed line keeps reporting itself ready: what it cannot take is dropped,
                // or the GUI thread would spin on it until the port is closed.
                Pending.clear();
                break;
            }
            if (n <= 0) break;
            Pending.erase(Pending.begin(), Pending.begin() + n);
        }
        if (Pending.empty() && WriteReady) WriteReady->setEnabled(false);
    }

    void WatchWrites() {
        if (!WriteReady) {
            WriteReady = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Write);
            QObject::connect(WriteReady.get(), &QSocketNotifier::activated, WriteReady.get(),
                             [this] { Drain(); });
        }
        WriteReady->setEnabled(true);
    }
};

SerialDevice::SerialDevice(std::unique_ptr<Impl> P) : FImpl(std::move(P)) {}

SerialDevice::OpenResult SerialDevice::Open(const std::string& Path,
                                            std::unique_ptr<SerialDevice>& Device) {
    if (Path.empty()) return OpenResult::Failed;
    int fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenResult::Failed;
    if (!isatty(fd)) {
        close(fd);
        return OpenResult::NotATerminal;
    }
    // No sharing: other processes without special rights cannot open it while we hold it.
    ioctl(fd, TIOCEXCL);
    auto impl = std::make_unique<Impl>();
    impl->Fd = fd;
    Device.reset(new SerialDevice(std::move(impl)));
    return OpenResult::Opened;
}

SerialDevice::~SerialDevice() {
    FImpl->WriteReady.reset();
    // The exclusive mark outlives our descriptor while another one is open on the terminal.
    ioctl(FImpl->Fd, TIOCNXCL);
    close(FImpl->Fd);
}

bool SerialDevice::Purge(unsigned Flags) {
    if (Flags & PurgeTxAbort) {
        FImpl->Pending.clear();
        if (FImpl->WriteReady) FImpl->WriteReady->setEnabled(false);
    }
    const bool tx = Flags & PurgeTxClear;
    const bool rx = Flags & PurgeRxClear;
    if (!tx && !rx) return true;
    return ioctl(FImpl->Fd, TCFLSH, tx && rx ? TCIOFLUSH : tx ? TCOFLUSH : TCIFLUSH) == 0;
}

bool SerialDevice::ClearErrors() {
    // Terminals without counters (ptys, some adapters) have no line errors to clear.
    FImpl->HaveCounters = ioctl(FImpl->Fd, TIOCGICOUNT, &FImpl->Baseline) == 0;
    return true;
}

bool SerialDevice::LineErrorPending() const {
    if (!FImpl->HaveCounters) return false;
    serial_icounter_struct now{};
    if (ioctl(FImpl->Fd, TIOCGICOUNT, &now) != 0) return false;
    const serial_icounter_struct& b = FImpl->Baseline;
    return now.frame != b.frame || now.overrun != b.overrun || now.parity != b.parity ||
           now.brk != b.brk || now.buf_overrun != b.buf_overrun;
}

bool SerialDevice::GetState(TCommState& State) const {
    termios2 t{};
    if (ioctl(FImpl->Fd, TCGETS2, &t) != 0) return false;
    State.BaudRate = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        State.ByteSize = 5;
        break;
    case CS6:
        State.ByteSize = 6;
        break;
    case CS7:
        State.ByteSize = 7;
        break;
    default:
        State.ByteSize = 8;
        break;
    }
    State.StopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    if (!(t.c_cflag & PARENB))
        State.Parity = 0;
    else if (t.c_cflag & CMSPAR)
        State.Parity = (t.c_cflag & PARODD) ? 3 : 4;
    else
        State.Parity = (t.c_cflag & PARODD) ? 1 : 2;
    return true;
}

bool SerialDevice::SetState(const TCommState& State) {
    termios2 t{};
    if (ioctl(FImpl->Fd, TCGETS2, &t) != 0) return false;
    // Binary frames: no echo, no line editing, no translation, and 0x11/0x13 are data, not
    // XON/XOFF. Hardware flow control stays as the port had it.
    t.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    t.c_cflag &= ~CSIZE;
    switch (State.ByteSize) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    // The line has no 1.5 stop bits; two is the nearest that a receiver set to 1.5 accepts.
    if (State.StopBits == 0)
        t.c_cflag &= ~CSTOPB;
    else
        t.c_cflag |= CSTOPB;
    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (State.Parity) {
    case 1:
        t.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        t.c_cflag |= PARENB;
        break;
    case 3:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (State.BaudRate != 0) {
        t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
        t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        t.c_ospeed = State.BaudRate;
        t.c_ispeed = State.BaudRate;
    }
    return ioctl(FImpl->Fd, TCSETS2, &t) == 0;
}

SerialDevice::WriteResult SerialDevice::Write(const std::uint8_t* Buffer, std::size_t Len) {
    if (Len == 0) return FImpl->Pending.empty() ? WriteResult::Complete : WriteResult::Pending;
    std::size_t done = 0;
    if (FImpl->Pending.empty()) {
        while (done < Len) {
            ssize_t n = write(FImpl->Fd, Buffer + done, Len - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno != EAGAIN) {
                return WriteResult::Failed;
            } else {
                break;
            }
        }
        if (done == Len) return WriteResult::Complete;
    }
    FImpl->Pending.insert(FImpl->Pending.end(), Buffer + done, Buffer + Len);
    FImpl->WatchWrites();
    return WriteResult::Pending;
}

long SerialDevice::Read(std::uint8_t* Buffer, std::size_t Max) {
    for (;;) {
        ssize_t n = read(FImpl->Fd, Buffer, Max);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN ? 0 : -1;
    }
}

SerialDevice::WaitResult SerialDevice::WaitForInput(const ManualResetEvent& Stop) {
    for (;;) {
        pollfd fds[2] = {{Stop.Handle(), POLLIN, 0}, {FImpl->Fd, POLLIN, 0}};
        int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return WaitResult::Failed;
        if (fds[0].revents & POLLIN) return WaitResult::Stop;
        if (LineErrorPending()) return WaitResult::LineError;
        const short ev = fds[1].revents;
        if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
            // After a hang-up the port stays "readable" with nothing in it; what had arrived
            // before is still handed over, then the wait reports the failure.
            int avail = 0;
            if ((ev & POLLIN) && ioctl(FImpl->Fd, FIONREAD, &avail) == 0 && avail > 0)
                return WaitResult::Readable;
            return WaitResult::Failed;
        }
        if (ev & POLLIN) return WaitResult::Readable;
    }
}
