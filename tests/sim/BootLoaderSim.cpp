/*
 * Simulates a unit on the master end of a pty. A reader thread, started by the constructor, polls
 * the line, and Receive feeds each byte to a Modbus RTU parser that watches for the model's
 * boot-entry request and, once in boot mode, to a DLE-framed boot protocol parser. A completed
 * boot frame is checked, recorded, matched against fault rules, executed against a 64 KB memory
 * image by Execute, and answered by SendReply with optional pacing. Test code configures and
 * inspects the sim through accessors that take FLock; the parser state is touched only by the
 * reader thread.
 */
#include "sim/BootLoaderSim.h"

#include "BuildSettings.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {

// DLE STX opens a frame and DLE ETX closes it; a DLE inside the payload is sent doubled.
constexpr std::uint8_t kDle = 0x10, kStx = 0x02, kEtx = 0x03;
// Lowest address an erase or write may touch; everything below it is the boot area.
constexpr std::uint32_t kLowest = 0x0800;

// Modbus RTU CRC-16 (reflected polynomial 0xA001, start $FFFF); ModbusByte expects its low byte
// first on the wire.
std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

// Address, function and register a request must carry to count as the boot-entry request; the
// value is checked separately against BootEntryValue.
struct EntryRequest {
    std::uint8_t addr, func;
    std::uint16_t reg;
};

// The request each unit takes as the order to start its boot loader.
std::optional<EntryRequest> EntryFor(std::uint16_t model) {
    // Unlisted models have no entry request, so only StartInBootMode can put them in boot mode.
    switch (model) {
    case 5101:
    case 5112:
        return EntryRequest{1, 6, 156};
    case 5102:
    case 5104:
    case 5109:
        return EntryRequest{19, 103, 29};
    case 5103:
        return EntryRequest{242, 6, 13};
    case 5105:
    case 5106:
    case 5107:
    case 5108:
    case 5111:
        return EntryRequest{1, 103, 8};
    default:
        return std::nullopt;
    }
}

// Result is rounded down to whole nanoseconds; e.g. 12 bytes at 115200 baud are 120 bit times,
// 1,041,666 ns. It is only called with a nonzero rate.
std::chrono::nanoseconds WireTime(std::size_t bytes, std::uint32_t baud) {
    // 8N1: ten bit times per byte.
    return std::chrono::nanoseconds(std::int64_t(bytes) * 10 * 1'000'000'000LL / baud);
}

} // namespace

// Memory starts erased ($FF) except the boot area. The thread is started in the body, after every
// member is constructed, so Run never sees a half-built object.
BootLoaderSim::BootLoaderSim(int masterFd, std::function<std::uint32_t()> baudRate,
                             std::uint16_t model)
    : FMaster(masterFd), FBaudRate(std::move(baudRate)), FModel(model), FReportedModel(model),
      FInfoModel(model), FMemory(0x10000, 0xFF) {
    std::fill(FMemory.begin(), FMemory.begin() + kLowest, BootAreaFill);
    // Written by the destructor to wake Run's poll.
    FStopFd = eventfd(0, EFD_CLOEXEC);
    FThread = std::thread([this] { Run(); });
}

// Signals the eventfd that Run polls alongside the line, then joins; the pty master is left open.
BootLoaderSim::~BootLoaderSim() {
    const std::uint64_t one = 1;
    (void)!write(FStopFd, &one, sizeof one);
    FThread.join();
    close(FStopFd);
}

void BootLoaderSim::SetReportedModel(std::uint16_t model) {
    std::lock_guard g(FLock);
    FReportedModel = model;
}

void BootLoaderSim::SetLoaderInfo(std::uint16_t model, std::uint16_t version) {
    std::lock_guard g(FLock);
    FInfoModel = model;
    FInfoVersion = version;
}

void BootLoaderSim::AddFault(const FaultRule& rule) {
    std::lock_guard g(FLock);
    FFaults.push_back(rule);
}

void BootLoaderSim::StartInBootMode() {
    std::lock_guard g(FLock);
    FBootMode = true;
}

void BootLoaderSim::SetPacing(std::uint32_t baud) {
    std::lock_guard g(FLock);
    FPacing = baud;
}

void BootLoaderSim::SetSplitChunk(std::size_t bytes) {
    std::lock_guard g(FLock);
    // Kept at least 1 so SendReply's split loop always advances.
    FSplitChunk = std::max<std::size_t>(bytes, 1);
}

std::vector<BootLoaderSim::Frame> BootLoaderSim::Frames() const {
    std::lock_guard g(FLock);
    return FFrames;
}

std::vector<BootLoaderSim::ModbusRequest> BootLoaderSim::ModbusRequests() const {
    std::lock_guard g(FLock);
    return FModbus;
}

BootLoaderSim::Bytes BootLoaderSim::Memory() const {
    std::lock_guard g(FLock);
    return FMemory;
}

unsigned BootLoaderSim::Violations() const {
    std::lock_guard g(FLock);
    return FViolations;
}

bool BootLoaderSim::InBootMode() const {
    std::lock_guard g(FLock);
    return FBootMode;
}

bool BootLoaderSim::LeftBootMode() const {
    std::lock_guard g(FLock);
    return FLeftBootMode;
}

bool BootLoaderSim::Restarted() const {
    std::lock_guard g(FLock);
    return FRestarted;
}

std::size_t BootLoaderSim::BytesReceived() const {
    std::lock_guard g(FLock);
    return FBytesIn;
}

std::size_t BootLoaderSim::BytesSent() const {
    std::lock_guard g(FLock);
    return FBytesOut;
}

// Memory, violations, mode flags and the fault occurrence counts in FSeen are kept, so
// nth-occurrence rules keep counting across a clear.
void BootLoaderSim::ClearRecords() {
    std::lock_guard g(FLock);
    FFrames.clear();
    FModbus.clear();
    FBytesIn = FBytesOut = 0;
}

// Rechecks pred at least every 5 ms, sooner when Receive notifies; a pred that already holds
// returns true even with a zero time-out.
bool BootLoaderSim::WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    // pred may use the accessors, so it runs without the lock.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock g(FLock);
        FChanged.wait_for(g, std::chrono::milliseconds(5));
    }
    return true;
}

void BootLoaderSim::Run() {
    std::uint8_t buf[4096];
    for (;;) {
        pollfd fds[2] = {{FStopFd, POLLIN, 0}, {FMaster, POLLIN, 0}};
        // Any poll error other than an interrupted call ends the thread.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop signal ends the thread before any pending line data is read.
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            // One timestamp per buffer, taken before the read; BootByte stamps a frame's start
            // with it for pacing.
            const auto when = std::chrono::steady_clock::now();
            const ssize_t n = read(FMaster, buf, sizeof buf);
            if (n > 0) {
                // The rate is read once per buffer, so every byte in it counts as sent at that
                // rate.
                Receive(buf, std::size_t(n), FBaudRate(), when);
                continue;
            }
        }
        // No slave end open for the moment (the port is being reopened): wait a little.
        if (fds[1].revents & (POLLHUP | POLLERR)) poll(fds, 1, 1);
    }
}

void BootLoaderSim::Receive(const std::uint8_t* data, std::size_t n, std::uint32_t baud,
                            std::chrono::steady_clock::time_point when) {
    {
        std::lock_guard g(FLock);
        FBytesIn += n;
    }
    // Boot mode is reread per byte because a boot-entry request ending mid-buffer switches it on,
    // and the following bytes must reach the boot parser.
    for (std::size_t i = 0; i < n; ++i) {
        bool boot;
        {
            std::lock_guard g(FLock);
            boot = FBootMode;
        }
        // In boot mode the line may still run at the unit's rate (a second boot-entry request):
        // such bytes go to both parsers, and a boot frame at that rate is recorded, not accepted.
        if (!boot || baud == NormalRate(FModel)) ModbusByte(data[i], baud);
        if (boot) BootByte(data[i], baud, when);
    }
    // Wakes WaitFor callers once per buffer, after its frames were handled and answered.
    FChanged.notify_all();
}

// E.g. for model 5103 at 9600 baud the request must go to address 242 with function 6 and register
// 13.
bool BootLoaderSim::AcceptsBootEntry(const ModbusRequest& r) const {
    const auto entry = EntryFor(FModel);
    if (!entry || r.baud != NormalRate(FModel)) return false;
    const bool broadcast = r.addr == 0 && (FModel == 5101 || FModel == 5112);
    return (r.addr == entry->addr || broadcast) && r.func == entry->func && r.reg == entry->reg &&
           r.value == buildsettings::BootEntryValue;
}

// Slides over the last eight bytes, the size of a write-one-register request, and takes them as a
// request as soon as their CRC matches, so stray bytes before a request do not hide it.
void BootLoaderSim::ModbusByte(std::uint8_t b, std::uint32_t baud) {
    FModbusBuf.push_back(b);
    // Only the last eight bytes are ever examined; the history is capped at 64.
    if (FModbusBuf.size() > 64) FModbusBuf.erase(FModbusBuf.begin());
    if (FModbusBuf.size() < 8) return;
    const std::uint8_t* f = FModbusBuf.data() + FModbusBuf.size() - 8;
    const std::uint16_t crc = Crc16(f, 6);
    if (f[6] != (crc & 0xFF) || f[7] != (crc >> 8)) return;
    ModbusRequest r{f[0], f[1], std::uint16_t(f[2] << 8 | f[3]), std::uint16_t(f[4] << 8 | f[5]),
                    baud, false};
    const Bytes echo(f, f + 8);
    // Cleared so the matched bytes cannot take part in a later match.
    FModbusBuf.clear();
    r.accepted = AcceptsBootEntry(r);
    {
        std::lock_guard g(FLock);
        FModbus.push_back(r);
        if (r.accepted) {
            FBootMode = true;
            FRestarted = false;
        }
    }
    // The request is echoed as its reply, but a broadcast (address 0) gets none.
    if (r.accepted && r.addr != 0) WriteAll(echo);
}

// Unstuffs the stream into FPayload; FWireBytes counts the frame's bytes as sent, DLE doubling
// included, for pacing.
void BootLoaderSim::BootByte(std::uint8_t b, std::uint32_t baud,
                             std::chrono::steady_clock::time_point when) {
    switch (FRx) {
    case RxState::Idle:
        if (b == kDle) {
            FRx = RxState::AfterDle;
            FFrameStart = when;
        }
        break;
    case RxState::AfterDle:
        if (b == kStx) {
            FRx = RxState::InFrame;
            FPayload.clear();
            FWireBytes = 2;
        } else if (b != kDle) {
            FRx = RxState::Idle;
        }
        break;
    case RxState::InFrame:
        FWireBytes++;
        if (b == kDle)
            FRx = RxState::InFrameAfterDle;
        else
            FPayload.push_back(b);
        break;
    case RxState::InFrameAfterDle:
        FWireBytes++;
        if (b == kEtx) {
            FRx = RxState::Idle;
            FrameEnded(baud);
        } else if (b == kStx) {
            FRx = RxState::InFrame;
            FPayload.clear();
            FWireBytes = 2;
            FFrameStart = when;
        } else {
            FPayload.push_back(b);
            FRx = RxState::InFrame;
        }
        break;
    }
}

// Called under FLock. Counts accepted frames per (command, count) pair and returns the fault of
// the first rule matching command, count if given, and occurrence; e.g. nth 3 fires on the third
// frame of each count separately.
std::optional<BootLoaderSim::Fault> BootLoaderSim::FaultFor(std::uint8_t cmd, std::uint8_t count) {
    const std::uint16_t key = std::uint16_t(cmd << 8 | count);
    auto it = std::find_if(FSeen.begin(), FSeen.end(), [&](auto& s) { return s.first == key; });
    if (it == FSeen.end()) it = FSeen.insert(FSeen.end(), {key, 0});
    const unsigned occurrence = ++it->second;
    for (const FaultRule& r : FFaults) {
        if (r.cmd != cmd || (r.count && *r.count != count)) continue;
        if (r.nth == 0 || r.nth == occurrence) return r.fault;
    }
    return std::nullopt;
}

void BootLoaderSim::FrameEnded(std::uint32_t baud) {
    Frame f;
    f.baud = baud;
    std::uint8_t sum = 0;
    for (std::uint8_t b : FPayload)
        sum = std::uint8_t(sum + b);
    // The checksum byte makes the payload sum, itself included, zero mod 256; command, count and
    // checksum are the minimum.
    f.checksumOk = FPayload.size() >= 3 && sum == 0;
    if (FPayload.size() >= 2) {
        f.cmd = FPayload[0];
        f.count = FPayload[1];
    }
    if (FPayload.size() >= 3) f.data.assign(FPayload.begin() + 2, FPayload.end() - 1);
    // A frame at any other rate, e.g. the normal rate during a repeated boot-entry request, is
    // recorded but not carried out.
    f.accepted = f.checksumOk && baud == BootRate(FModel);

    std::optional<Fault> fault;
    bool answer = false;
    Bytes reply;
    {
        std::lock_guard g(FLock);
        // Only accepted frames advance the occurrence counts.
        if (f.accepted) fault = FaultFor(f.cmd, f.count);
        FFrames.push_back(f);
        const bool carriedOut =
            f.accepted && fault != Fault::NoReply && fault != Fault::WrongChecksum;
        // NoReply and WrongChecksum frames are not executed; only WrongChecksum still gets an
        // answer.
        if (carriedOut)
            reply = Execute(f, answer);
        else
            answer = f.accepted && fault == Fault::WrongChecksum;
    }
    // Sent after the lock is released, since pacing may sleep.
    if (answer) {
        // An empty reply, as WrongChecksum gets, becomes count zero bytes.
        if (reply.empty()) reply.assign(f.count, 0);
        SendReply(f.cmd, f.count, reply, fault, FWireBytes);
    }
}

// Runs under FLock; answer is false only for unknown commands, which get no reply.
BootLoaderSim::Bytes BootLoaderSim::Execute(const Frame& f, bool& answer) {
    answer = true;
    // Little-endian 24-bit address from the first three data bytes; without them the data-size
    // checks below reject the frame.
    const auto address = [&] {
        return f.data.size() >= 3 ? std::uint32_t(f.data[0] | f.data[1] << 8 | f.data[2] << 16)
                                  : 0xFFFFFFFFu;
    };
    switch (f.cmd) {
    // Loader information: model, then version, each big-endian.
    case 8:
        return {std::uint8_t(FInfoModel >> 8), std::uint8_t(FInfoModel),
                std::uint8_t(FInfoVersion >> 8), std::uint8_t(FInfoVersion)};
    case 0:
        // Count 0 restarts the unit out of boot mode with an empty reply; any other count asks for
        // the reported model.
        if (f.count == 0) {
            FRestarted = true;
            FBootMode = false;
            return {};
        }
        return {std::uint8_t(FReportedModel >> 8), std::uint8_t(FReportedModel)};
    // Erase count x 64 bytes from a 512-aligned address, e.g. count 8 at $0800 clears
    // $0800..$09FF. A bad request counts a violation and changes nothing; count zero bytes are
    // returned either way.
    case 3: {
        const std::uint32_t a = address();
        const std::uint32_t len = std::uint32_t(f.count) * 64;
        if (a < kLowest || a + len > 0x10000 || a % 512 != 0 || f.data.size() != 3) {
            FViolations++;
        } else {
            std::fill(FMemory.begin() + a, FMemory.begin() + a + len, 0xFF);
        }
        return Bytes(f.count, 0);
    }
    // Write count x 64 data bytes, after the 3 address bytes, at a 128-aligned address.
    // Overwriting bytes not erased counts a violation but still stores the data.
    case 2: {
        const std::uint32_t a = address();
        const std::uint32_t len = std::uint32_t(f.count) * 64;
        if (a < kLowest || a + len > 0x10000 || a % 128 != 0 || f.data.size() != 3 + len) {
            FViolations++;
        } else {
            if (!std::all_of(FMemory.begin() + a, FMemory.begin() + a + len,
                             [](std::uint8_t b) { return b == 0xFF; }))
                FViolations++;
            std::copy(f.data.begin() + 3, f.data.end(), FMemory.begin() + a);
        }
        return Bytes(f.count, 0);
    }
    // Only marks the request; the sim stays in boot mode.
    case 5:
        FLeftBootMode = true;
        return Bytes(f.count, 0);
    default:
        answer = false;
        return {};
    }
}

// Checksum makes the payload sum zero, e.g. sum $F3 gives $0D; every DLE in the payload is
// doubled.
void BootLoaderSim::SendReply(std::uint8_t cmd, std::uint8_t count, const Bytes& data,
                              std::optional<Fault> fault, std::size_t requestWireBytes) {
    Bytes payload = {cmd, count};
    payload.insert(payload.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : payload)
        sum = std::uint8_t(sum + b);
    std::uint8_t check = std::uint8_t(0x100 - sum);
    if (fault == Fault::WrongChecksum) check = std::uint8_t(check + 1);
    payload.push_back(check);

    Bytes wire;
    // The stray DLE goes before the frame's own DLE STX.
    if (fault == Fault::StrayDle) wire.push_back(kDle);
    wire.insert(wire.end(), {kDle, kStx});
    for (std::uint8_t b : payload) {
        wire.push_back(b);
        if (b == kDle) wire.push_back(kDle);
    }
    wire.insert(wire.end(), {kDle, kEtx});

    std::uint32_t pacing;
    std::size_t chunk;
    {
        std::lock_guard g(FLock);
        pacing = FPacing;
        chunk = FSplitChunk;
    }
    // Sleeps until frame start plus the wire time of request and reply at the pacing rate; e.g. 14
    // plus 10 bytes at 9600 baud end 25 ms after the request's first DLE.
    if (pacing)
        std::this_thread::sleep_until(FFrameStart +
                                      WireTime(requestWireBytes + wire.size(), pacing));
    if (fault != Fault::Split) {
        WriteAll(wire);
        return;
    }
    // Chunks of FSplitChunk bytes, the last possibly shorter, 5 ms apart.
    for (std::size_t i = 0; i < wire.size(); i += chunk) {
        WriteAll(Bytes(wire.begin() + i, wire.begin() + std::min(wire.size(), i + chunk)));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Retries short writes, waiting up to 10 ms for room after EAGAIN, EINTR or a zero write; a hard
// error stops it, and only bytes written are counted.
void BootLoaderSim::WriteAll(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(FMaster, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        } else {
            pollfd p{FMaster, POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
    std::lock_guard g(FLock);
    FBytesOut += done;
}

} // namespace sim
