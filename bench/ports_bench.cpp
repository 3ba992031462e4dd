// A refresh of the port list's data: one scan of a fake device tree with N adapters
// whose numbers the file already keeps, with the numbers' lock free and with it held
// by a program stopped while holding it. Neither should cost more than a free lock's
// time: a refresh never waits for another program.

#include "platform/serial/com_names.h"
#include "platform/serial/com_numbers.h"
#include "tests/support/fake_devices.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void Refresh(benchmark::State& state)
{
    const int adapters = static_cast<int>(state.range(0));
    const bool lockHeld = state.range(1) != 0;
    FakeDevices devices;
    platform::ComNameSource source;
    source.sysRoot = devices.SysRoot();
    source.devRoot = devices.DevRoot();
    source.numbersFile = devices.Root() / "config" / "com-numbers";
    source.numbers = std::make_shared<platform::ComNumbers>();
    for (int k = 0; k < adapters; ++k) {
        FakeAdapter adapter;
        adapter.serial = "S" + std::to_string(k);
        adapter.busPath = "1-" + std::to_string(k + 1);
        devices.Plug("ttyUSB" + std::to_string(k), adapter);
    }
    platform::FindComDevices(source);  // the file now keeps them all
    // A new adapter in every refresh, whose line cannot be written while the lock is held.
    std::unique_ptr<StoppedLockHolder> holder;
    if (lockHeld) {
        holder = std::make_unique<StoppedLockHolder>(source.numbersFile.string() + ".lock");
        if (!holder->Stopped()) {
            state.SkipWithError("no program could be stopped holding the lock");
            return;
        }
    }
    int next = adapters;
    for (auto _ : state) {
        state.PauseTiming();
        FakeAdapter adapter;
        adapter.serial = "N" + std::to_string(next);
        adapter.busPath = "2-" + std::to_string(next);
        const std::string name = "ttyACM" + std::to_string(next % 30);
        devices.Unplug(name);
        devices.Plug(name, adapter);
        ++next;
        state.ResumeTiming();
        benchmark::DoNotOptimize(platform::FindComDevices(source));
    }
}
BENCHMARK(Refresh)
    ->ArgNames({"adapters", "lock_held"})
    ->ArgsProduct({{10, 40}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
