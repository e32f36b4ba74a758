/*
 * Simulates a Modbus device with several units, each a table of 16-bit registers, served by one
 * thread per serial fd (RTU framing with CRC) and one per TCP listener (MBAP header, several
 * connections). Each loop cuts complete frames from its byte stream, parses them into a Request
 * and hands them to Decide, which records every request under FLock, picks the first applicable
 * fault rule and otherwise lets Execute read or write the tables. Transmit then applies any
 * reply-side fault while sending. A stop eventfd, polled by every loop and by Pause, ends all
 * threads before the destructor joins them.
 */
#include "ZelmoSim.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelsim {

namespace {

// Modbus exception codes, sent after the function code with its top bit set.
constexpr std::uint8_t IllegalFunction = 1;
constexpr std::uint8_t IllegalAddress = 2;
constexpr std::uint8_t IllegalValue = 3;

// Table-driven, unlike the link's bitwise one, so the two do not share a mistake.
const std::array<std::uint16_t, 256>& CrcTable() {
    // Built once on first use; C++ static initialisation runs once even when several loop threads
    // get here together.
    static const auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned n = 0; n < 256; ++n) {
            std::uint16_t c = static_cast<std::uint16_t>(n);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(c >> 1);
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Big-endian, as Modbus sends registers.
std::uint16_t Word(const std::uint8_t* At) {
    return static_cast<std::uint16_t>(At[0] << 8 | At[1]);
}

void PushWord(std::vector<std::uint8_t>& To, std::uint16_t Value) {
    To.push_back(static_cast<std::uint8_t>(Value >> 8));
    To.push_back(static_cast<std::uint8_t>(Value & 0xFF));
}

bool IsWriteMany(std::uint8_t Func) {
    return Func == FnWriteMany || Func == FnWriteMac;
}

// Fills in what the PDU says (function, register, count, values).
void ParsePdu(Request& Req, const std::uint8_t* Pdu, std::size_t Len) {
    // Fields stay unset when the PDU is too short; Execute checks the length again before using
    // them.
    if (Len < 1) return;
    Req.Function = Pdu[0];
    if (Len < 5) return;
    Req.Register = Word(Pdu + 1);
    // These carry one value in place of a count.
    if (Req.Function == FnWriteOne || Req.Function == FnKeepAlive) {
        Req.Count = 1;
        Req.Values = {Word(Pdu + 3)};
        return;
    }
    Req.Count = Word(Pdu + 3);
    // Values start after the byte count at offset 5; at most byte count / 2 are taken and never
    // past Len. E.g. a 10-byte PDU with count 2 and byte count 4 yields two values.
    if (IsWriteMany(Req.Function) && Len >= 6)
        for (std::size_t i = 6; i + 1 < Len && Req.Values.size() < Pdu[5] / 2u; i += 2)
            Req.Values.push_back(Word(Pdu + i));
}

// Writes everything or returns false; MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. After
// EAGAIN it waits up to 100 ms for room; a zero write is a failure.
bool WriteAll(int Fd, bool Socket, const std::uint8_t* Data, std::size_t Len) {
    while (Len > 0) {
        ssize_t r = Socket ? ::send(Fd, Data, Len, MSG_NOSIGNAL) : ::write(Fd, Data, Len);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) {
            pollfd p{Fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (r <= 0) return false;
        Data += r;
        Len -= static_cast<std::size_t>(r);
    }
    return true;
}

} // namespace

// Same CRC-16 as the bitwise form, one table lookup per byte.
std::uint16_t ZelmoCrc(const std::uint8_t* Data, std::size_t Len) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < Len; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ CrcTable()[(crc ^ Data[i]) & 0xFF]);
    return crc;
}

// Low byte first, as RTU frames carry it.
void AppendCrc(std::vector<std::uint8_t>& Frame) {
    const std::uint16_t crc = ZelmoCrc(Frame.data(), Frame.size());
    Frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    Frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// Only these five units exist; Decide ignores requests to any other. Device registers 20 and 21
// are the ones SetModel and SetFirmwareVersion write.
ZelmoSim::ZelmoSim() {
    FTables[DeviceUnit].assign(40, 0);
    FTables[NetworkUnit].assign(40, 0);
    FTables[RuntimeUnit].assign(40, 0);
    FTables[BacnetObjectUnit].assign(14, 0);
    FTables[NameUnit].assign(1000, 0);
    FTables[DeviceUnit][20] = 5102;
    FTables[DeviceUnit][21] = 130;
    // Never read, so once written it stays readable and every later Pause returns false at once.
    FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// Signals stop, then joins every loop thread before closing the listening sockets they poll.
ZelmoSim::~ZelmoSim() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(FStopFd, &one, sizeof one);
    for (auto& t : FThreads)
        t.join();
    for (int fd : FListenFds)
        ::close(fd);
    ::close(FStopFd);
}

// The thread reads and answers on Fd until stop; Fd is not closed here.
void ZelmoSim::ServeSerial(int Fd) {
    FThreads.emplace_back([this, Fd] { SerialLoop(Fd); });
}

// Address must be an IPv4 literal; SO_REUSEADDR lets a test rebind the port at once. On any
// failure the socket is closed and false returned.
bool ZelmoSim::ListenTcp(const std::string& Address, std::uint16_t Port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(Port);
    if (::inet_pton(AF_INET, Address.c_str(), &sa.sin_addr) != 1) return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    FListenFds.push_back(fd);
    FThreads.emplace_back([this, fd] { TcpLoop(fd); });
    return true;
}

void ZelmoSim::AnswerStandardRead(bool On) {
    FStandardRead = On;
}

// FnReadHolding counts as a read only after AnswerStandardRead(true); otherwise Execute refuses it
// with IllegalFunction.
bool ZelmoSim::IsRead(std::uint8_t Func) const {
    return Func == FnRead || (Func == FnReadHolding && FStandardRead);
}

// Functions whose RTU frame is always 8 bytes.
bool ZelmoSim::IsFixedSize(std::uint8_t Func) const {
    return IsRead(Func) || Func == FnWriteOne || Func == FnKeepAlive;
}

void ZelmoSim::SetModel(std::uint16_t Model) {
    SetRegister(DeviceUnit, 20, Model);
}
void ZelmoSim::SetFirmwareVersion(std::uint16_t Version) {
    SetRegister(DeviceUnit, 21, Version);
}

void ZelmoSim::SetRegister(std::uint8_t Unit, std::uint16_t Reg, std::uint16_t Value) {
    SetRegisters(Unit, Reg, {Value});
}

// at() throws std::out_of_range for an unknown unit or a register past the table; values before
// the failing one stay written.
void ZelmoSim::SetRegisters(std::uint8_t Unit, std::uint16_t First,
                            const std::vector<std::uint16_t>& Values) {
    std::lock_guard lock(FLock);
    auto& table = FTables.at(Unit);
    for (std::size_t i = 0; i < Values.size(); ++i)
        table.at(First + i) = Values[i];
}

std::uint16_t ZelmoSim::Register(std::uint8_t Unit, std::uint16_t Reg) const {
    return Registers(Unit, Reg, 1)[0];
}

// Throws like SetRegisters on an unknown unit or a range past the table.
std::vector<std::uint16_t> ZelmoSim::Registers(std::uint8_t Unit, std::uint16_t First,
                                               std::uint16_t Count) const {
    std::lock_guard lock(FLock);
    const auto& table = FTables.at(Unit);
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < Count; ++i)
        out.push_back(table.at(First + i));
    return out;
}

// FFaultHits holds one hit count per rule, at the same index as the rule.
void ZelmoSim::AddFault(Fault F) {
    std::lock_guard lock(FLock);
    FFaults.push_back(std::move(F));
    FFaultHits.push_back(0);
}

void ZelmoSim::ClearFaults() {
    std::lock_guard lock(FLock);
    FFaults.clear();
    FFaultHits.clear();
}

std::vector<Request> ZelmoSim::Requests() const {
    std::lock_guard lock(FLock);
    return FRequests;
}

void ZelmoSim::ClearRequests() {
    std::lock_guard lock(FLock);
    FRequests.clear();
}

// True once N requests are recorded, false if the time-out passes first.
bool ZelmoSim::WaitForRequests(std::size_t N, int TimeoutMs) const {
    std::unique_lock lock(FLock);
    return FRecorded.wait_for(lock, std::chrono::milliseconds(TimeoutMs),
                              [&] { return FRequests.size() >= N; });
}

ZelmoSim::Outcome ZelmoSim::Decide(const Request& Req, const std::uint8_t* Pdu,
                                   std::size_t PduLen) {
    std::lock_guard lock(FLock);
    FRequests.push_back(Req);
    // Every request is recorded and waiters woken, even those that get no reply.
    FRecorded.notify_all();

    Outcome o;
    // A bad CRC, or a nonzero TCP protocol id, and unknown units get no reply.
    if (!Req.CrcOk || !FTables.contains(Req.Unit)) {
        o.Silent = true;
        return o;
    }
    // The first rule whose set filters all match and whose Times budget is not used up applies
    // (Times 0 = no limit); a spent rule lets a later one match. E.g. Times 2 faults two matching
    // requests and the third is executed.
    for (std::size_t i = 0; i < FFaults.size(); ++i) {
        const Fault& f = FFaults[i];
        if ((f.Unit && *f.Unit != Req.Unit) || (f.Function && *f.Function != Req.Function) ||
            (f.Register && *f.Register != Req.Register))
            continue;
        if (f.Times > 0 && FFaultHits[i] >= f.Times) continue;
        ++FFaultHits[i];
        o.F = f;
        break;
    }
    // CloseConnection is silent here; TcpLoop also closes the connection, while a serial line just
    // gets no reply.
    if (o.F && (o.F->Kind == FaultKind::NoReply || o.F->Kind == FaultKind::CloseConnection)) {
        o.Silent = true;
        return o;
    }
    if (o.F && o.F->Kind == FaultKind::Exception) {
        o.Pdu = {static_cast<std::uint8_t>(Req.Function | 0x80), o.F->ExceptionCode};
        return o;
    }
    // Remaining kinds execute normally; Transmit applies them to the reply.
    o.Pdu = Execute(Req, Pdu, PduLen);
    return o;
}

// Runs under FLock from Decide, for a known unit with a good CRC.
std::vector<std::uint8_t> ZelmoSim::Execute(const Request& Req, const std::uint8_t* Pdu,
                                            std::size_t PduLen) {
    const std::uint8_t f = Req.Function;
    auto& table = FTables[Req.Unit];
    auto exception = [f](std::uint8_t Code) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(f | 0x80), Code};
    };
    // Reads go to any unit, write-many to any but the device unit, write-one and write-mac only to
    // the device unit, keep-alive only to the network unit.
    const bool allowed = IsRead(f) || (f == FnWriteMany && Req.Unit != DeviceUnit) ||
                         ((f == FnWriteOne || f == FnWriteMac) && Req.Unit == DeviceUnit) ||
                         (f == FnKeepAlive && Req.Unit == NetworkUnit);
    if (!allowed) return exception(IllegalFunction);
    // Too short to hold a register and a value or count (and a byte count).
    if (PduLen < 5 || (IsWriteMany(f) && PduLen < 6)) return exception(IllegalValue);

    const std::size_t first = Req.Register;
    std::vector<std::uint8_t> reply{f};
    if (IsRead(f)) {
        // E.g. 3 registers from 38 in a 40-register table reach 41 and fail with IllegalAddress.
        if (Req.Count == 0 || Req.Count > 125) return exception(IllegalValue);
        if (first + Req.Count > table.size()) return exception(IllegalAddress);
        reply.push_back(static_cast<std::uint8_t>(2 * Req.Count));
        for (std::size_t i = 0; i < Req.Count; ++i)
            PushWord(reply, table[first + i]);
        return reply;
    }
    if (IsWriteMany(f)) {
        // The byte count must be twice the count, and ParsePdu must have found every value.
        if (Req.Count == 0 || Req.Count > 123 || Pdu[5] != 2 * Req.Count ||
            Req.Values.size() != Req.Count)
            return exception(IllegalValue);
        // Write-mac may only touch registers 22..27.
        const bool inRange = f == FnWriteMac ? first >= 22 && first + Req.Count <= 28
                                             : first + Req.Count <= table.size();
        if (!inRange) return exception(IllegalAddress);
        for (std::size_t i = 0; i < Req.Count; ++i)
            table[first + i] = Req.Values[i];
        PushWord(reply, Req.Register);
        PushWord(reply, Req.Count);
        return reply;
    }
    // One register: the command or lock register of unit 19, the keep-alive of unit 20.
    const bool inRange = f == FnKeepAlive ? first == 29 : (first == 29 || first == 32);
    if (!inRange) return exception(IllegalAddress);
    // PduLen >= 5 ensures ParsePdu filled Values[0].
    table[first] = Req.Values[0];
    PushWord(reply, Req.Register);
    PushWord(reply, Req.Values[0]);
    return reply;
}

// True when Ms pass without a stop signal; Pause(0) only checks for stop.
bool ZelmoSim::Pause(int Ms) const {
    pollfd p{FStopFd, POLLIN, 0};
    return ::poll(&p, 1, Ms) == 0;
}

// False when stopping or a write fails; without a fault the frame is sent as is.
bool ZelmoSim::Transmit(int Fd, bool Socket, std::vector<std::uint8_t> Frame, const Outcome& O) {
    const Fault* f = O.F ? &*O.F : nullptr;
    const FaultKind kind = f ? f->Kind : FaultKind::NoReply;
    // Flips bits in the last CRC byte so the reply fails its check; TCP frames carry no CRC and
    // are left alone.
    if (f && kind == FaultKind::WrongCrc && !Socket) Frame.back() ^= 0x5A;
    if (f && kind == FaultKind::StrayBytes)
        Frame.insert(Frame.begin(), f->Bytes.begin(), f->Bytes.end());
    if (f && kind == FaultKind::TrailingBytes)
        Frame.insert(Frame.end(), f->Bytes.begin(), f->Bytes.end());
    // Lets the rule rewrite the finished frame; on serial the CRC is already appended.
    if (f && kind == FaultKind::Edit && f->EditReply) f->EditReply(Frame);
    if (f && kind == FaultKind::LateReply && !Pause(f->DelayMs)) return false;
    if (f && kind == FaultKind::SplitReply) {
        // A chunk size below 1 is taken as 1; DelayMs passes between chunks, not before the first.
        const std::size_t size = f->ChunkSize > 0 ? static_cast<std::size_t>(f->ChunkSize) : 1;
        for (std::size_t at = 0; at < Frame.size(); at += size) {
            if (at > 0 && !Pause(f->DelayMs)) return false;
            if (!WriteAll(Fd, Socket, Frame.data() + at, std::min(size, Frame.size() - at)))
                return false;
        }
        return true;
    }
    return WriteAll(Fd, Socket, Frame.data(), Frame.size());
}

void ZelmoSim::SerialLoop(int Fd) {
    std::vector<std::uint8_t> buf;
    // A frame whose length the function does not tell ends with a pause on the line; a partial
    // frame that stays incomplete that long is dropped.
    constexpr int SilenceMs = 50;
    for (;;) {
        pollfd p[2] = {{FStopFd, POLLIN, 0}, {Fd, POLLIN, 0}};
        // With a partial frame buffered the poll waits only SilenceMs, so r == 0 means the line
        // fell silent.
        int r = ::poll(p, 2, buf.empty() ? 1000 : SilenceMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (p[0].revents & POLLIN)) return;
        if (r > 0 && (p[1].revents & POLLIN)) {
            std::uint8_t chunk[512];
            ssize_t n = ::read(Fd, chunk, sizeof chunk);
            if (n > 0) {
                buf.insert(buf.end(), chunk, chunk + n);
            } else if (!Pause(10)) { // the other end is closed: wait for it
                return;
            }
        } else if (r > 0 && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // No one has the other end open (a pty whose slave is closed): wait for it.
            buf.clear();
            if (!Pause(10)) return;
            continue;
        }

        for (;;) {
            std::size_t need = 0;
            // Fixed-size: unit, function, four bytes, CRC. Write-many: seven header bytes, byte
            // count at offset 6, data, CRC; byte count 4 gives 13.
            if (buf.size() >= 2 && IsFixedSize(buf[1])) need = 8;
            if (buf.size() >= 7 && IsWriteMany(buf[1])) need = 9u + buf[6];
            const bool silent = r == 0 && !buf.empty();
            // Any other function is framed by silence: the whole buffer is one frame.
            if (need == 0 && silent && buf.size() >= 2 && !IsWriteMany(buf[1])) need = buf.size();
            if (need == 0 || buf.size() < need) {
                // A frame still short after the silence is dropped.
                if (silent) buf.clear();
                break;
            }
            std::vector<std::uint8_t> frame(buf.begin(), buf.begin() + static_cast<long>(need));
            buf.erase(buf.begin(), buf.begin() + static_cast<long>(need));

            Request req;
            req.Raw = frame;
            req.Unit = frame[0];
            // CRC is low byte first; pduLen drops the unit byte and both CRC bytes.
            req.CrcOk = need >= 4 && ZelmoCrc(frame.data(), need - 2) ==
                                         (frame[need - 2] | frame[need - 1] << 8);
            const std::size_t pduLen = need >= 3 ? need - 3 : 0;
            ParsePdu(req, frame.data() + 1, pduLen);
            const Outcome o = Decide(req, frame.data() + 1, pduLen);
            if (o.Silent) continue;
            std::vector<std::uint8_t> reply{req.Unit};
            reply.insert(reply.end(), o.Pdu.begin(), o.Pdu.end());
            AppendCrc(reply);
            // A failed send is ignored unless stop was signaled.
            if (!Transmit(Fd, false, std::move(reply), o) && !Pause(0)) return; // stopping
        }
    }
}

// Polls the stop fd, the listener and every open connection each round, waking at least once a
// second.
void ZelmoSim::TcpLoop(int ListenFd) {
    struct Conn {
        int Fd;
        std::vector<std::uint8_t> Buf;
    };
    std::vector<Conn> conns;
    auto closeConn = [&](std::size_t i) {
        ::close(conns[i].Fd);
        conns.erase(conns.begin() + static_cast<long>(i));
    };
    for (;;) {
        std::vector<pollfd> p = {{FStopFd, POLLIN, 0}, {ListenFd, POLLIN, 0}};
        for (const auto& c : conns)
            p.push_back({c.Fd, POLLIN, 0});
        int r = ::poll(p.data(), p.size(), 1000);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (p[0].revents & POLLIN)) break;
        if (p[1].revents & POLLIN) {
            // TCP_NODELAY on each accepted socket keeps split chunks apart.
            int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Chunks of a split reply must go out as separate segments.
                int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                conns.push_back({fd, {}});
            }
        }
        // Only the connections polled above; one just accepted is appended after them.
        for (std::size_t i = p.size() - 2; i-- > 0;) {
            if (!(p[2 + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            std::uint8_t chunk[512];
            ssize_t n = ::recv(conns[i].Fd, chunk, sizeof chunk, 0);
            // Zero or an error, hang-up included, closes the connection.
            if (n <= 0) {
                closeConn(i);
                continue;
            }
            auto& buf = conns[i].Buf;
            buf.insert(buf.end(), chunk, chunk + n);
            bool drop = false;
            // MBAP header: transaction id, protocol id, length of unit plus PDU; a frame is 6 +
            // length bytes, e.g. length 6 gives 12.
            while (!drop && buf.size() >= 7) {
                const std::size_t len = Word(buf.data() + 4);
                if (len < 2 || len > 254) { // no way to find the next frame
                    drop = true;
                    break;
                }
                if (buf.size() < 6 + len) break;
                std::vector<std::uint8_t> frame(buf.begin(),
                                                buf.begin() + 6 + static_cast<long>(len));
                buf.erase(buf.begin(), buf.begin() + 6 + static_cast<long>(len));

                Request req;
                req.ViaTcp = true;
                req.Raw = frame;
                req.TransactionId = Word(frame.data());
                req.Unit = frame[6];
                req.CrcOk = Word(frame.data() + 2) == 0; // another protocol gets no reply
                ParsePdu(req, frame.data() + 7, len - 1);
                const Outcome o = Decide(req, frame.data() + 7, len - 1);
                // Closes the connection, with any bytes still buffered, without replying.
                if (o.F && o.F->Kind == FaultKind::CloseConnection) {
                    drop = true;
                    break;
                }
                if (o.Silent) continue;
                std::vector<std::uint8_t> reply;
                // Echoes the transaction id, with protocol 0 and a length of unit byte plus PDU.
                PushWord(reply, req.TransactionId);
                PushWord(reply, 0);
                PushWord(reply, static_cast<std::uint16_t>(o.Pdu.size() + 1));
                reply.push_back(req.Unit);
                reply.insert(reply.end(), o.Pdu.begin(), o.Pdu.end());
                if (!Transmit(conns[i].Fd, true, std::move(reply), o)) drop = true;
            }
            if (drop) closeConn(i);
        }
    }
    // Connections still open when the loop stops are closed; the listening socket is left to the
    // destructor.
    for (auto& c : conns)
        ::close(c.Fd);
}

} // namespace zelsim
