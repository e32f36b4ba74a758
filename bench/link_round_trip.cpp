// Round trips of the device link against the simulated Zelmo: our RTU master over a pty and our
// TCP master on loopback, each beside libmodbus (when it is there) talking to the same simulator,
// in interleaved rounds. Prints the median and p99 per transaction and the ratio of the medians;
// then the reply detection latency: from the last byte of a reply written into the pty to
// TVntrComms::WaitReply returning (and, for comparison, to libmodbus's read returning).
//
//   link_round_trip [rounds [transactions]]     defaults: 5 rounds of 1,000
#include "link/ModbusRtu.h"
#include "link/ModbusTcp.h"
#include "link/RxCondition.h"
#include "link/VntrComms.h"
#include "platform/TcpClient.h"

#include "ZelmoSim.h"
#include "support/PtyPair.h"

#include <QApplication>

#ifdef ZEL_HAVE_LIBMODBUS
#include <modbus.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace zelsim;

constexpr std::uint8_t Unit = RuntimeUnit;
constexpr std::uint16_t FirstReg = 0;
constexpr std::uint16_t Count = 10;
constexpr std::uint16_t SerialTicks = 50; // as Zelcfg passes them
constexpr std::uint16_t TcpTicks = 70;
constexpr TComport Port = TComport::COM8;
const char* const PortVariable = "ZEL_COM8";
const char* const TcpAddress = "127.0.9.1";

double MicrosBetween(Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double, std::micro>(To - From).count();
}

struct Stats {
    double Median = 0;
    double P99 = 0;
};

Stats Summarise(std::vector<double> Samples) {
    Stats s;
    if (Samples.empty()) return s;
    std::sort(Samples.begin(), Samples.end());
    auto at = [&](double q) {
        const std::size_t i = static_cast<std::size_t>(q * double(Samples.size() - 1) + 0.5);
        return Samples[std::min(i, Samples.size() - 1)];
    };
    s.Median = at(0.5);
    s.P99 = at(0.99);
    return s;
}

// One master: how to start a round, one transaction (true when it read the expected values),
// how to end the round. Samples gather over all rounds.
struct Master {
    std::string Name;
    std::function<bool()> Begin;
    std::function<bool()> Transaction;
    std::function<void()> End;
    std::vector<double> Samples;
    std::vector<double> RoundMedians;
    int Failures = 0;
};

// What the simulator's unit holds in the registers read: 0x1100, 0x1201, ...
const std::vector<std::uint16_t>& Expected() {
    static const std::vector<std::uint16_t> values = [] {
        std::vector<std::uint16_t> v;
        for (std::uint16_t i = 0; i < Count; ++i)
            v.push_back(static_cast<std::uint16_t>(0x1100 + i * 0x0101));
        return v;
    }();
    return values;
}

bool RunRound(Master& M, int Transactions) {
    if (!M.Begin()) {
        std::fprintf(stderr, "%s: cannot start a round\n", M.Name.c_str());
        return false;
    }
    const std::size_t first = M.Samples.size();
    for (int i = 0; i < Transactions; ++i) {
        const auto t0 = Clock::now();
        const bool ok = M.Transaction();
        const auto t1 = Clock::now();
        if (ok)
            M.Samples.push_back(MicrosBetween(t0, t1));
        else
            ++M.Failures;
    }
    M.End();
    M.RoundMedians.push_back(
        Summarise(std::vector<double>(M.Samples.begin() + first, M.Samples.end())).Median);
    return true;
}

// Our serial master, through the same routine that Zelcfg's register reads use.
Master OurRtu(const std::string& SlavePath) {
    auto comms = std::make_shared<TVntrComms>();
    Master m;
    m.Name = "serial  ours (107)";
    m.Begin = [comms, SlavePath] {
        ::setenv(PortVariable, SlavePath.c_str(), 1);
        comms->CommPort = Port;
        comms->BaudRate = 9600;
        comms->RxBufferSize = 200;
        return comms->Open();
    };
    m.Transaction = [comms] {
        std::uint16_t values[Count] = {};
        const auto r = ModbusRtuReadRegisters(*comms, Unit, FnRead, FirstReg, Count, SerialTicks,
                                              std::span<std::uint16_t>(values, Count));
        return r == 1 && std::equal(values, values + Count, Expected().begin());
    };
    m.End = [comms] { comms->Close(); };
    return m;
}

Master OurTcp() {
    auto client = std::make_shared<TTcpClient>();
    Master m;
    m.Name = "tcp     ours (107)";
    m.Begin = [client] {
        client->SetRemoteHost(TcpAddress);
        client->SetRemotePort("502");
        ModbusTcpTransactionId = 1;
        return client->Open();
    };
    m.Transaction = [client] {
        std::uint16_t values[Count] = {};
        const auto r = ModbusTcpReadRegisters(*client, Unit, FnRead, FirstReg, Count, TcpTicks,
                                              std::span<std::uint16_t>(values, Count));
        return r == 1 && std::equal(values, values + Count, Expected().begin());
    };
    m.End = [client] { client->Close(); };
    return m;
}

#ifdef ZEL_HAVE_LIBMODBUS
// libmodbus with the standard read (function 3), which the simulator answers as its own 107.
Master Libmodbus(const std::string& Name, std::function<modbus_t*()> Create) {
    auto ctx = std::make_shared<modbus_t*>(nullptr);
    Master m;
    m.Name = Name;
    m.Begin = [ctx, Create] {
        *ctx = Create();
        if (*ctx == nullptr) return false;
        modbus_set_slave(*ctx, Unit);
        modbus_set_response_timeout(*ctx, 5, 0);
        if (modbus_connect(*ctx) != 0) {
            modbus_free(*ctx);
            *ctx = nullptr;
            return false;
        }
        return true;
    };
    m.Transaction = [ctx] {
        std::uint16_t values[Count] = {};
        return modbus_read_registers(*ctx, FirstReg, Count, values) == Count &&
               std::equal(values, values + Count, Expected().begin());
    };
    m.End = [ctx] {
        modbus_close(*ctx);
        modbus_free(*ctx);
        *ctx = nullptr;
    };
    return m;
}
#endif

// A device that answers every 8-byte request on the pty master at once with the registers, in
// the request's function, and notes the time just after the reply's last byte went into the pty.
class StampingResponder {
public:
    explicit StampingResponder(int Fd) : FFd(Fd) {
        FThread = std::thread([this] { Run(); });
    }
    ~StampingResponder() {
        FStop = true;
        FThread.join();
    }
    // Nanoseconds of the steady clock at the last reply written; 0 until then.
    std::int64_t TakeStamp() { return FStamp.exchange(0); }
    // Waits for the stamp of the reply just seen: it is noted after write() has returned, so the
    // master may have seen the reply first.
    std::int64_t AwaitStamp() {
        std::int64_t stamp;
        while ((stamp = TakeStamp()) == 0)
            std::this_thread::yield();
        return stamp;
    }

private:
    void Run() {
        std::vector<std::uint8_t> got;
        while (!FStop) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            std::uint8_t buf[64];
            const ssize_t n = ::read(FFd, buf, sizeof buf);
            if (n <= 0) continue;
            got.insert(got.end(), buf, buf + n);
            while (got.size() >= 8) {
                std::vector<std::uint8_t> reply{Unit, got[1], 2 * Count};
                for (std::uint16_t v : Expected()) {
                    reply.push_back(static_cast<std::uint8_t>(v >> 8));
                    reply.push_back(static_cast<std::uint8_t>(v & 0xFF));
                }
                AppendCrc(reply);
                got.erase(got.begin(), got.begin() + 8);
                std::size_t done = 0;
                while (done < reply.size()) {
                    const ssize_t w = ::write(FFd, reply.data() + done, reply.size() - done);
                    if (w > 0) done += static_cast<std::size_t>(w);
                }
                FStamp = Clock::now().time_since_epoch().count();
            }
        }
    }

    int FFd;
    std::atomic<bool> FStop = false;
    std::atomic<std::int64_t> FStamp = 0;
    std::thread FThread;
};

double MicrosSinceStamp(std::int64_t Returned, std::int64_t Stamp) {
    return double(Returned - Stamp) / 1000.0;
}

// The steps of ModbusRtuReadRegisters, with the time taken as soon as the wait returns.
void OurDetectionRound(const std::string& SlavePath, StampingResponder& Responder, int Transactions,
                       std::vector<double>& Samples) {
    ::setenv(PortVariable, SlavePath.c_str(), 1);
    TVntrComms comms;
    comms.CommPort = Port;
    comms.RxBufferSize = 200;
    if (!comms.Open()) return;
    std::uint8_t frame[8];
    ModbusRtuReadRegistersFrame(frame, Unit, FnRead, FirstReg, Count);
    const std::uint8_t addr[2] = {Unit, 0};
    const std::uint8_t func[2] = {FnRead, 0};
    const std::uint8_t exception[2] = {FnRead | 0x80, 0};
    for (int i = 0; i < Transactions; ++i) {
        auto conditions = std::make_unique<TRxCondition>();
        conditions->Clear();
        conditions->Add(1, addr, false, 1, func, false, 0, 1, 2 * Count + 4);
        conditions->Add(1, addr, false, 1, exception, false, 0, 1, 4);
        TRxCondition* active = conditions.get();
        comms.SetConditions(active);
        comms.ResetConditions();
        comms.Send(frame, sizeof frame, SerialTicks);
        const std::int32_t r = comms.WaitReply();
        const auto returned = Clock::now().time_since_epoch().count();
        comms.ClearConditions();
        if (r == 1) Samples.push_back(MicrosSinceStamp(returned, Responder.AwaitStamp()));
    }
    comms.Close();
}

#ifdef ZEL_HAVE_LIBMODBUS
// The same for libmodbus: up to its read returning (which includes its CRC test).
void LibmodbusDetectionRound(const std::string& SlavePath, StampingResponder& Responder,
                             int Transactions, std::vector<double>& Samples) {
    modbus_t* ctx = modbus_new_rtu(SlavePath.c_str(), 9600, 'N', 8, 1);
    if (ctx == nullptr) return;
    modbus_set_slave(ctx, Unit);
    modbus_set_response_timeout(ctx, 5, 0);
    if (modbus_connect(ctx) == 0) {
        for (int i = 0; i < Transactions; ++i) {
            std::uint16_t values[Count];
            const int n = modbus_read_registers(ctx, FirstReg, Count, values);
            const auto returned = Clock::now().time_since_epoch().count();
            if (n == Count) Samples.push_back(MicrosSinceStamp(returned, Responder.AwaitStamp()));
        }
        modbus_close(ctx);
    }
    modbus_free(ctx);
}
#endif

void PrintRow(const Master& M, const Master* Peer) {
    const Stats s = Summarise(M.Samples);
    std::printf("%-24s %10.1f %10.1f", M.Name.c_str(), s.Median, s.P99);
    if (Peer) {
        const Stats p = Summarise(Peer->Samples);
        std::printf("   %6.2fx", p.Median > 0 ? s.Median / p.Median : 0.0);
    }
    if (M.Failures > 0) std::printf("   (%d failed)", M.Failures);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int transactions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;

    PtyPair pty;
    if (!pty.Ok()) {
        std::fprintf(stderr, "cannot open a pty pair\n");
        return 1;
    }
    ZelmoSim sim; // after the pty: it stops before the pty closes
    sim.AnswerStandardRead(true);
    sim.SetRegisters(Unit, FirstReg, Expected());
    sim.ServeSerial(pty.MasterFd());
    if (!sim.ListenTcp(TcpAddress)) {
        std::fprintf(stderr, "cannot listen on %s:502\n", TcpAddress);
        return 1;
    }

    std::vector<Master> serial{OurRtu(pty.SlavePath())};
    std::vector<Master> tcp{OurTcp()};
#ifdef ZEL_HAVE_LIBMODBUS
    const std::string slave = pty.SlavePath();
    serial.push_back(Libmodbus("serial  libmodbus (3)",
                               [slave] { return modbus_new_rtu(slave.c_str(), 9600, 'N', 8, 1); }));
    tcp.push_back(
        Libmodbus("tcp     libmodbus (3)", [] { return modbus_new_tcp(TcpAddress, 502); }));
#endif

    // A short round of each first, so that no master pays for cold caches or first connects.
    for (auto* group : {&serial, &tcp})
        for (auto& m : *group) {
            if (!RunRound(m, 50)) return 1;
            m.Samples.clear();
            m.RoundMedians.clear();
            m.Failures = 0;
        }
    // Rounds alternate which master goes first, so that a drift of the machine hits both alike.
    for (int round = 0; round < rounds; ++round)
        for (auto* group : {&serial, &tcp})
            for (std::size_t k = 0; k < group->size(); ++k) {
                Master& m = (*group)[round % 2 == 0 ? k : group->size() - 1 - k];
                if (!RunRound(m, transactions)) return 1;
                sim.ClearRequests();
            }

    std::printf("%d interleaved rounds of %d reads of %u registers (unit %u, register %u)\n",
                rounds, transactions, Count, Unit, FirstReg);
    std::printf("%-24s %10s %10s   %s\n", "per transaction", "median us", "p99 us",
                "ours/libmodbus");
    for (auto* group : {&serial, &tcp})
        for (const auto& m : *group)
            PrintRow(m, &m == &group->front() && group->size() > 1 ? &group->back() : nullptr);
#ifdef ZEL_HAVE_LIBMODBUS
    // The spread between rounds tells how far the machine's load moved the figures.
    for (auto* group : {&serial, &tcp}) {
        std::printf("%.7s ratio per round:", group->front().Name.c_str());
        for (std::size_t r = 0; r < group->front().RoundMedians.size(); ++r)
            std::printf(" %.2f", group->front().RoundMedians[r] / group->back().RoundMedians[r]);
        std::printf("\n");
    }
#else
    std::printf("libmodbus not found: no comparison\n");
#endif

    // Detection latency, against a responder that notes when it wrote the reply's last byte.
    PtyPair stamped;
    if (!stamped.Ok()) return 1;
    StampingResponder responder(stamped.MasterFd());
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        OurDetectionRound(stamped.SlavePath(), responder, transactions, ours);
#ifdef ZEL_HAVE_LIBMODBUS
        LibmodbusDetectionRound(stamped.SlavePath(), responder, transactions, theirs);
#endif
    }
    const Stats d = Summarise(ours);
    std::printf("reply detection (last byte into the pty to WaitReply returned): median %.1f us, "
                "p99 %.1f us\n",
                d.Median, d.P99);
#ifdef ZEL_HAVE_LIBMODBUS
    const Stats l = Summarise(theirs);
    std::printf("  libmodbus (last byte into the pty to its read returned): median %.1f us, "
                "p99 %.1f us\n",
                l.Median, l.P99);
#endif
    return 0;
}
