// A refresh of the port list's data: one scan of a fake device tree with N adapters
// whose numbers the file already keeps, with the numbers' lock free and with it held
// by a program stopped while holding it. Neither should cost more than a free lock's
// time: a refresh never waits for another program.

#include "platform/com_names.h"
#include "platform/com_numbers.h"
#include "tests/support/fake_devices.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child that takes the lock on `file` and stops itself, as under a debugger.
class StoppedHolder {
public:
    explicit StoppedHolder(const std::filesystem::path& file)
    {
        const std::string lock = file.string() + ".lock";
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(m_pid, &status, WUNTRACED);
    }
    ~StoppedHolder()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    StoppedHolder(const StoppedHolder&) = delete;
    StoppedHolder& operator=(const StoppedHolder&) = delete;

private:
    pid_t m_pid = -1;
};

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
    std::unique_ptr<StoppedHolder> holder;
    if (lockHeld)
        holder = std::make_unique<StoppedHolder>(source.numbersFile);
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
