// A whole Zelflash update against the simulated boot loader over a pty: once paced at the line's
// rate (each reply no sooner than the wire time of its request and itself at 115200 baud), once
// unpaced. Reports the time, the frames and the ratio to the wire time of every byte exchanged.
#include "gui/ZelflashHarness.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace zelflash_test;

namespace {

void RunUpdate(benchmark::State& state, std::uint32_t pacing) {
    double wire = 0, frames = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Harness h;
        auto& sim = h.Sim(5109);
        sim.SetPacing(pacing);
        h.Start(Resources(5109, 2525));
        state.ResumeTiming();

        QElapsedTimer t;
        t.start();
        const bool done = h.RunUpdate(120000);
        const double elapsed = t.nsecsElapsed() / 1e9;

        state.PauseTiming();
        if (!done || h.Log().last() != "Restarting Unit......Done") {
            state.SkipWithError("the update did not complete");
            break;
        }
        // The boot-entry request and its echo (8 bytes each) go at 9600, the rest at 115200.
        const double bytes = double(sim.BytesReceived() + sim.BytesSent());
        wire += (bytes - 16) * 10 / 115200 + 16.0 * 10 / 9600;
        frames += double(sim.Frames().size() + sim.ModbusRequests().size());
        seconds += elapsed;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    if (n == 0) return;
    state.counters["frames"] = frames / n;
    state.counters["wire_s"] = wire / n;
    state.counters["update_s"] = seconds / n;
    state.counters["ratio"] = seconds / wire;
}

void BM_UpdatePaced(benchmark::State& state) {
    RunUpdate(state, 115200);
}
void BM_UpdateUnpaced(benchmark::State& state) {
    RunUpdate(state, 0);
}

BENCHMARK(BM_UpdatePaced)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UpdateUnpaced)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
