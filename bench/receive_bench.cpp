// The receive path under load: the real terminal window, offscreen, connected to the
// simulated instrument. Phases, in order:
//   idle        connected, nothing arriving;
//   latency     single marker lines after a quiet spell, arrival to transcript;
//   paced       numbered lines at 960 B/s, 11.5 KB/s (a 115200-baud line) and 46 KB/s (a
//               460800-baud line), a line at a time at that pace;
//   full rate   numbered lines as fast as the window drains them, clicks answered meanwhile;
//   keys        spaces typed into the transcript while streaming at full rate, each timed
//               until its byte reaches the instrument;
//   paste       a 1 MB paste into an instrument that reads as fast as it comes, then a
//               90,000-byte paste into one that reads 960 B/s in 64-byte chunks (a
//               9600-baud line through a USB adapter), with clicks timed meanwhile.
// CPU and context switches are the terminal's: the whole process less the simulator's
// thread, which runs in this process but is left out of every figure.
//
//   halvex-bench-receive [--megabytes N] [--idle-seconds S] [--paced-seconds S] [--keys N]
//                        [--paste-seconds S] [--platform xcb] [--only PHASE,...]
// --only runs the phases named (idle, latency, paced, full, keys, paste), in their order.
// With --platform xcb (under xvfb-run) the window draws through an X server, and the
// server's CPU is printed beside the program's.

#include "platform/serial/com_names.h"
#include "platform/edit/edit_view.h"
#include "platform/window/win_app.h"
#include "platform/window/window_record.h"
#include "sim/simulator.h"
#include "ui/halvex_term_dlg.h"
#include "ui/version.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kComNumber = 1;
constexpr std::size_t kLineLength = 64;  // the simulator's numbered lines, CR LF included
constexpr int kLatencySamples = 400;
// Longer than the spell within which lines count as a stream, which is read a frame at a
// time rather than at once.
constexpr int kLatencyQuietMs = 60;
constexpr int kClickSamples = 20;
constexpr double kSlowLineBytesPerSecond = 960;
constexpr double kFastLineBytesPerSecond = 11520;    // 115200 baud, 10 bits a byte
constexpr double kFasterLineBytesPerSecond = 46080;  // 460800 baud
// Lets a paced stream reach its steady state before the window opens.
constexpr int kPacedSettleMs = 1000;
// Typed between keys, so keys fall at every point of the window's receive cycle.
constexpr int kMinKeyGapMs = 1;
constexpr int kMaxKeyGapMs = 10;
// The instruments the pastes go to, on ports of their own.
constexpr int kFastReaderCom = 2;
constexpr int kSlowReaderCom = 3;
constexpr int kPasteBytes = 1 << 20;
constexpr int kSlowPasteBytes = 90000;
constexpr int kClickEveryMs = 100;

class CBenchApp : public CWinApp {
public:
    CBenchApp() : CWinApp("halvex-bench") {}
};
CBenchApp g_app;

double ClockSeconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double WindowThreadCpuSeconds()
{
    return ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// The X server the window draws through, found by the display it serves ($DISPLAY, as
// xvfb-run starts "Xvfb :99 ..."); 0 when there is none (offscreen, Wayland).
long XServerPid()
{
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        return 0;
    std::string display = qgetenv("DISPLAY").toStdString();
    display = display.substr(0, display.find('.', display.find(':')));
    if (display.empty() || display[0] != ':')
        return 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        std::ifstream cmdline(it->path() / "cmdline");
        std::vector<std::string> args;
        for (std::string arg; std::getline(cmdline, arg, '\0');)
            args.push_back(arg);
        if (args.empty())
            continue;
        const std::string program = std::filesystem::path(args[0]).filename().string();
        if ((program == "Xvfb" || program == "Xorg" || program == "X") &&
            std::find(args.begin() + 1, args.end(), display) != args.end())
            return std::atol(it->path().filename().c_str());
    }
    return 0;
}

// CPU seconds a process has used, user and system, from /proc (in clock ticks).
double ProcessCpuSeconds(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // After the name in parentheses: state is field 3; utime and stime are 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

std::set<long> ThreadIds()
{
    std::set<long> ids;
    for (const auto& entry : fs::directory_iterator("/proc/self/task"))
        ids.insert(std::atol(entry.path().filename().c_str()));
    return ids;
}

// Another thread's CPU time, from its kernel CPU clock (the encoding pthread_getcpuclockid
// uses: the thread id, per-thread, scheduler time), exact where /proc's figures are in ticks.
double ThreadCpuSeconds(long tid)
{
    constexpr unsigned kPerThreadSchedulerClock = 6;
    return ClockSeconds(static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | kPerThreadSchedulerClock));
}

struct Switches {
    long voluntary = 0;
    long involuntary = 0;
};

Switches ThreadSwitches(long tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    Switches switches;
    std::string key;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:")
            status >> switches.voluntary;
        else if (key == "nonvoluntary_ctxt_switches:")
            status >> switches.involuntary;
        status.ignore(4096, '\n');
    }
    return switches;
}

// The terminal's share of the process: everything but the simulator's threads. CPU
// comes from the process clock, which keeps the time of threads that have ended; the
// context switches of a thread that ends within a window are lost with it.
class CTerminalUsage {
public:
    explicit CTerminalUsage(std::set<long> simulatorThreads)
        : m_simulator(std::move(simulatorThreads)),
          m_xserver(XServerPid())
    {
    }

    long XServer() const { return m_xserver; }

    struct Sample {
        Clock::time_point at;
        double cpu = 0;
        double windowCpu = 0;
        double xserverCpu = -1;  // none without an X server
        std::map<long, Switches> switches;
    };

    Sample Take() const
    {
        Sample sample;
        sample.at = Clock::now();
        sample.windowCpu = WindowThreadCpuSeconds();
        sample.cpu = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        if (m_xserver != 0)
            sample.xserverCpu = ProcessCpuSeconds(m_xserver);
        for (const long tid : ThreadIds()) {
            if (m_simulator.count(tid) != 0)
                sample.cpu -= ThreadCpuSeconds(tid);
            else
                sample.switches[tid] = ThreadSwitches(tid);
        }
        return sample;
    }

    struct Window {
        double seconds = 0;
        double cpu = 0;
        double windowCpu = 0;
        double xserverCpu = -1;
        long voluntary = 0;
        long involuntary = 0;

        double CpuPercent() const { return cpu / seconds * 100.0; }
        double WindowCpuPercent() const { return windowCpu / seconds * 100.0; }
        double SwitchesPerSecond() const { return static_cast<double>(voluntary + involuntary) / seconds; }
    };

    static Window Between(const Sample& start, const Sample& end)
    {
        Window window;
        window.seconds = std::chrono::duration<double>(end.at - start.at).count();
        window.cpu = end.cpu - start.cpu;
        window.windowCpu = end.windowCpu - start.windowCpu;
        if (start.xserverCpu >= 0 && end.xserverCpu >= 0)
            window.xserverCpu = end.xserverCpu - start.xserverCpu;
        for (const auto& [tid, after] : end.switches) {
            const auto before = start.switches.find(tid);
            const Switches base = before == start.switches.end() ? Switches {} : before->second;
            window.voluntary += after.voluntary - base.voluntary;
            window.involuntary += after.involuntary - base.involuntary;
        }
        return window;
    }

private:
    std::set<long> m_simulator;
    long m_xserver;
};

// Sums the areas each paint event asks for, over every widget of one window, and the
// transcript's viewport alone.
class CPaintMeter : public QObject {
public:
    CPaintMeter(QWidget* window, QWidget* viewport) : m_window(window), m_viewport(viewport)
    {
        QApplication::instance()->installEventFilter(this);
    }
    ~CPaintMeter() override { QApplication::instance()->removeEventFilter(this); }
    CPaintMeter(const CPaintMeter&) = delete;
    CPaintMeter& operator=(const CPaintMeter&) = delete;

    struct Totals {
        double pixels = 0;
        double viewportPixels = 0;
        long viewportPaints = 0;
    };
    Totals Read() const { return m_totals; }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(object);
        if (widget->window() != m_window)
            return false;
        double area = 0;
        for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
            area += static_cast<double>(rect.width()) * rect.height();
        m_totals.pixels += area;
        if (widget == m_viewport) {
            m_totals.viewportPixels += area;
            ++m_totals.viewportPaints;
        }
        return false;
    }

private:
    QWidget* m_window;
    QWidget* m_viewport;
    Totals m_totals;
};

// Waits for events rather than spinning, so the figures show the window's own work. A
// timer ends the wait, since a quiet window may have no events of its own.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, [&] { expired = true; });
    deadline.start(timeoutMs);
    while (!done()) {
        if (expired)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Pump(int milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Follows the numbered lines as they land at the end of the transcript: each change
// shows the newest complete lines, which must continue the sequence without a gap.
class StreamChecker {
public:
    unsigned long lastSeen = 0;
    unsigned long outOfOrder = 0;
    unsigned long gaps = 0;

    // Reads only the last lines, so the check costs little beside the work it watches.
    void Check(const CEditModel& model)
    {
        std::vector<unsigned long> fresh;
        for (int line = model.GetLineCount() - 2; line >= 0; --line) {
            const std::string_view text = model.LineText(line);
            unsigned long number = 0;
            if (text.size() != kLineLength - 2 || text[0] != 'L' ||
                std::from_chars(text.data() + 1, text.data() + 11, number).ec != std::errc())
                break;
            if (number <= lastSeen)
                break;
            fresh.push_back(number);
        }
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
            if (*it != lastSeen + 1)
                (*it > lastSeen ? gaps : outOfOrder) += 1;
            lastSeen = std::max(lastSeen, *it);
        }
    }
};

// Whether one of the last few lines is `marker`.
bool EndsWithLine(const CEditModel& model, std::string_view marker)
{
    const int lines = model.GetLineCount();
    for (int line = std::max(0, lines - 4); line < lines; ++line)
        if (model.LineText(line) == marker)
            return true;
    return false;
}

void PrintUsage(const char* what, const CTerminalUsage::Window& usage, const CPaintMeter::Totals& paints)
{
    std::printf("  CPU %-24s%10.3f %% of one core, whole process (window thread %.3f %%)\n", what, usage.CpuPercent(),
                usage.WindowCpuPercent());
    if (usage.xserverCpu >= 0)
        std::printf("  CPU %-24s%10.3f %% of one core, the X server (with the program %.3f %%)\n", what,
                    usage.xserverCpu / usage.seconds * 100.0, (usage.cpu + usage.xserverCpu) / usage.seconds * 100.0);
    std::printf("  wake-ups %-19s%10.1f per second (voluntary %.1f, involuntary %.1f)\n", what,
                usage.SwitchesPerSecond(), static_cast<double>(usage.voluntary) / usage.seconds,
                static_cast<double>(usage.involuntary) / usage.seconds);
    std::printf("  pixels repainted %-11s%10.0f per second (transcript viewport %.0f, in %.1f repaints a second)\n",
                what, paints.pixels / usage.seconds, paints.viewportPixels / usage.seconds,
                static_cast<double>(paints.viewportPaints) / usage.seconds);
}

CPaintMeter::Totals Minus(const CPaintMeter::Totals& end, const CPaintMeter::Totals& start)
{
    return {end.pixels - start.pixels, end.viewportPixels - start.viewportPixels,
            end.viewportPaints - start.viewportPaints};
}

struct Options {
    double megabytes = 32;
    int idleSeconds = 10;
    int pacedSeconds = 20;
    int keys = 250;
    int pasteSeconds = 20;
    std::string only;  // the phases to run, by name, comma-separated; all when empty

    bool Runs(std::string_view phase) const
    {
        if (only.empty())
            return true;
        std::string_view rest = only;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            if (rest.substr(0, comma) == phase)
                return true;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        return false;
    }
};

Options Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--megabytes")
            options.megabytes = std::atof(argv[i + 1]);
        else if (flag == "--idle-seconds")
            options.idleSeconds = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--paced-seconds")
            options.pacedSeconds = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--only")
            options.only = argv[i + 1];
        else if (flag == "--keys")
            options.keys = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--paste-seconds")
            options.pasteSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    // --platform xcb: on an X server (under xvfb-run), whose CPU is then measured too.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--platform")
            qputenv("QT_QPA_PLATFORM", argv[i + 1]);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    char ports[] = "/tmp/halvex-bench-XXXXXX";
    char config[] = "/tmp/halvex-bench-config-XXXXXX";
    setenv(version::kPortsVariable, mkdtemp(ports), 1);
    setenv("XDG_CONFIG_HOME", mkdtemp(config), 1);
    if (!AfxWinInit(argc, argv))
        return 1;
    platform::SetProgramPorts({.variable = version::kPortsVariable});

    SimOptions simOptions;
    simOptions.portsFolder = ports;
    simOptions.comNumber = kComNumber;
    CSimulator instrument(simOptions);
    simOptions.comNumber = kFastReaderCom;
    CSimulator fastReader(simOptions);
    simOptions.comNumber = kSlowReaderCom;
    simOptions.readBytesPerSecond = static_cast<int>(kSlowLineBytesPerSecond);
    CSimulator slowReader(simOptions);
    std::string error;
    // A simulator's I/O thread is the one thread its start adds.
    const std::set<long> threadsBefore = ThreadIds();
    for (CSimulator* simulator : {&instrument, &fastReader, &slowReader}) {
        if (!simulator->Start(&error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            return 1;
        }
    }
    std::set<long> simulatorThreads;
    for (const long tid : ThreadIds())
        if (threadsBefore.count(tid) == 0)
            simulatorThreads.insert(tid);
    if (simulatorThreads.size() != 3) {
        std::fprintf(stderr, "could not tell the simulator's thread from the terminal's\n");
        return 1;
    }
    const CTerminalUsage usage(simulatorThreads);

    CHalvexTermDlg dialog;
    int status = 0;
    QTimer::singleShot(0, [&] {
        PumpUntil([&] { return WidgetOf(&dialog) != nullptr && WidgetOf(&dialog)->isVisible(); }, 5000);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CONNECT, BN_CLICKED));
        if (!dialog.m_port.IsOpen()) {
            std::fprintf(stderr, "could not connect to the simulator\n");
            status = 1;
            dialog.EndDialog(IDCANCEL);
            return;
        }
        CEditModel& model = qobject_cast<platform::EditView*>(WidgetOf(&dialog.m_edTerminal))->Model();
        QWidget* transcript = WidgetOf(&dialog.m_edTerminal);
        auto* area = qobject_cast<QAbstractScrollArea*>(transcript);
        CPaintMeter paintMeter(WidgetOf(&dialog)->window(), area ? area->viewport() : transcript);
        Pump(500);

        std::printf(
            "HalvexTerm receive benchmark (%s%s; the simulator runs on its own thread in this process,\n"
            "and its CPU and context switches are left out of every figure)\n",
            qgetenv("QT_QPA_PLATFORM").constData(), usage.XServer() != 0 ? ", with the X server's CPU" : "");

        // Idle: connected, nothing arriving.
        if (options.Runs("idle")) {
            const auto paints0 = paintMeter.Read();
            const auto start = usage.Take();
            Pump(options.idleSeconds * 1000);
            const auto idle = CTerminalUsage::Between(start, usage.Take());
            std::printf("Connected and idle, %d s\n", options.idleSeconds);
            PrintUsage("idle", idle, Minus(paintMeter.Read(), paints0));
        }

        const auto viewChanged = model.onChanged;
        // Latency: single marker lines, each after a quiet spell, as replies come.
        if (options.Runs("latency")) {
            std::vector<double> latencies;
            Clock::time_point sent;
            std::string marker;
            bool arrived = false;
            model.onChanged = [&] {
                if (viewChanged)
                    viewChanged();
                if (!arrived && !marker.empty() && EndsWithLine(model, marker)) {
                    arrived = true;
                    latencies.push_back(Milliseconds(Clock::now() - sent));
                }
            };
            for (int i = 0; i < kLatencySamples; ++i) {
                marker = "marker " + std::to_string(i);
                arrived = false;
                sent = Clock::now();
                instrument.Send(marker + "\r\n");
                PumpUntil([&] { return arrived; }, 1000);
                Pump(kLatencyQuietMs);
            }
            std::printf("Arrival to transcript, a line at a time after %d ms of quiet\n", kLatencyQuietMs);
            std::printf(
                "  arrival to transcript       %10.3f ms median, %.3f ms 99th percentile, %.3f ms at most "
                "(%zu samples)\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), Percentile(latencies, 1.0), latencies.size());
        }

        StreamChecker checker;
        model.onChanged = [&] {
            if (viewChanged)
                viewChanged();
            checker.Check(model);
        };

        // Paced: an instrument reporting at a steady rate, a line at a time.
        if (options.Runs("paced")) {
            for (const double rate : {kSlowLineBytesPerSecond, kFastLineBytesPerSecond, kFasterLineBytesPerSecond}) {
                dialog.m_edTerminal.SetWindowText("");
                checker = {};
                const long streamedBefore = instrument.StreamedLines();
                const long lines =
                    static_cast<long>(rate * (options.pacedSeconds + kPacedSettleMs / 1000.0 + 1) / kLineLength);
                instrument.StreamPaced(lines, rate);
                Pump(kPacedSettleMs);
                const unsigned long seen0 = checker.lastSeen;
                const auto paints0 = paintMeter.Read();
                const auto start = usage.Take();
                Pump(options.pacedSeconds * 1000);
                const auto paced = CTerminalUsage::Between(start, usage.Take());
                const auto paints = Minus(paintMeter.Read(), paints0);
                const unsigned long seenInWindow = checker.lastSeen - seen0;
                instrument.StreamPaced(0, 0);
                const long sentLines = instrument.StreamedLines() - streamedBefore;
                PumpUntil([&] { return static_cast<long>(checker.lastSeen) >= sentLines; }, 2000);
                const unsigned long missing =
                    static_cast<unsigned long>(sentLines) - std::min<unsigned long>(checker.lastSeen, sentLines);
                std::printf("Paced at %.0f B/s, a line every %.2f ms, %d s\n", rate, kLineLength / rate * 1000.0,
                            options.pacedSeconds);
                std::printf(
                    "  received                    %10.1f B/s in the window; lines lost / out of order %lu / %lu "
                    "(missing at the end: %lu of %ld)\n",
                    static_cast<double>(seenInWindow) * kLineLength / paced.seconds, checker.gaps, checker.outOfOrder,
                    missing, sentLines);
                const std::string label = rate == kSlowLineBytesPerSecond   ? "at 960 B/s"
                                          : rate == kFastLineBytesPerSecond ? "at 11.5 KB/s"
                                                                            : "at 46 KB/s";
                PrintUsage(label.c_str(), paced, paints);
                if (checker.gaps != 0 || checker.outOfOrder != 0 || missing != 0)
                    status = 2;
            }
        }

        dialog.m_edTerminal.SetWindowText("");
        checker = {};

        // Full rate: as fast as the window drains the line.
        if (options.Runs("full")) {
            const long lines = static_cast<long>(options.megabytes * 1024 * 1024 / kLineLength);
            auto* quiet = qobject_cast<QCheckBox*>(WidgetOf(dialog.GetDlgItem(IDC_QUIET_DISCONNECT)));
            std::vector<double> clicks;
            Clock::time_point clickPosted;
            // Disconnected at the end of the phase: the paste phase clicks the box too.
            const auto clicked = QObject::connect(quiet, &QCheckBox::clicked, quiet,
                                                  [&] { clicks.push_back(Milliseconds(Clock::now() - clickPosted)); });

            const long streamedBefore = instrument.StreamedLines();
            const long rss0 = ResidentKilobytes();
            const auto paints0 = paintMeter.Read();
            const auto usage0 = usage.Take();
            const auto start = Clock::now();
            instrument.Stream(lines);
            const long clickEvery = std::max(1L, lines / (kClickSamples + 1));
            long nextClick = clickEvery;
            PumpUntil(
                [&] {
                    if (static_cast<long>(checker.lastSeen) >= nextClick && clicks.size() < kClickSamples) {
                        nextClick += clickEvery;
                        clickPosted = Clock::now();
                        const QPointF centre(quiet->width() / 2.0, quiet->height() / 2.0);
                        QApplication::postEvent(
                            quiet, new QMouseEvent(QEvent::MouseButtonPress, centre, quiet->mapToGlobal(centre),
                                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                        QApplication::postEvent(
                            quiet, new QMouseEvent(QEvent::MouseButtonRelease, centre, quiet->mapToGlobal(centre),
                                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
                    }
                    return static_cast<long>(checker.lastSeen) >= lines;
                },
                static_cast<int>(options.megabytes * 60 * 1000));
            QObject::disconnect(clicked);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const auto full = CTerminalUsage::Between(usage0, usage.Take());
            const auto paints = Minus(paintMeter.Read(), paints0);
            const long rss1 = ResidentKilobytes();
            const double megabytesReceived = static_cast<double>(checker.lastSeen) * kLineLength / (1024.0 * 1024.0);
            const unsigned long missing =
                static_cast<unsigned long>(lines) - std::min<unsigned long>(checker.lastSeen, lines);
            const double perMegabyte = 1.0 / std::max(megabytesReceived, 1e-9);

            std::printf("Full rate, the simulator streaming %ld lines of %zu bytes\n", lines, kLineLength);
            std::printf("  sustained receive rate      %10.1f KB/s\n", megabytesReceived * 1024.0 / seconds);
            std::printf(
                "  lines lost / out of order   %10lu / %lu (lines missing at the end: %lu; the simulator sent %ld)\n",
                checker.gaps, checker.outOfOrder, missing, instrument.StreamedLines() - streamedBefore);
            std::printf("  CPU while streaming         %10.3f s per MB, whole process (window thread %.3f s per MB)\n",
                        full.cpu * perMegabyte, full.windowCpu * perMegabyte);
            PrintUsage("at full rate", full, paints);
            std::printf("  resident memory             %10ld KB before, %ld KB after %.1f MB\n", rss0, rss1,
                        megabytesReceived);
            std::printf("  transcript repaints         %10.1f per second while streaming\n",
                        static_cast<double>(paints.viewportPaints) / seconds);
            std::printf("  click answered within       %10.1f ms at most (%zu clicks while streaming)\n",
                        clicks.empty() ? 0.0 : *std::max_element(clicks.begin(), clicks.end()), clicks.size());
            if (checker.gaps != 0 || checker.outOfOrder != 0 || missing != 0)
                status = 2;
        }

        // Keys while streaming at full rate. A space is harmless to the instrument: it joins
        // a line that is never ended, and its echo waits behind the endless stream. The local
        // echo breaks the numbered lines, so the order check stops here. A typist thread
        // posts each key at a moment of its own, as a keyboard would, so a key waits for
        // whatever the window is doing then; the simulator stamps the byte's arrival.
        if (options.Runs("keys")) {
            model.onChanged = viewChanged;
            std::mutex keyMutex;
            std::condition_variable keyRead;
            std::vector<Clock::time_point> spacesRead;
            instrument.SetReceiveHook([&](std::string_view chunk, Clock::time_point readAt) {
                const std::lock_guard lock(keyMutex);
                for (const char byte : chunk)
                    if (byte == ' ')
                        spacesRead.push_back(readAt);
                keyRead.notify_all();
            });
            const long streamedBeforeKeys = instrument.StreamedLines();
            instrument.Stream(1'000'000'000);
            // Typed once the line is full, not while the stream starts.
            PumpUntil([&] { return instrument.StreamedLines() - streamedBeforeKeys > 1000; }, 5000);
            std::vector<double> keys;
            std::atomic<bool> typingDone = false;
            const long streamedAtFirstKey = instrument.StreamedLines();
            const auto keysStart = Clock::now();
            // A key event names the keyboard it came from, which Qt makes on first use; made here,
            // it belongs to the window's thread rather than the typist's.
            QInputDevice::primaryKeyboard();
            std::thread typist([&] {
                std::minstd_rand random(12);
                std::uniform_int_distribution<int> gap(kMinKeyGapMs, kMaxKeyGapMs);
                for (std::size_t i = 0; i < static_cast<std::size_t>(options.keys); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
                    const Clock::time_point typed = Clock::now();
                    QApplication::postEvent(transcript, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier,
                                                                      QStringLiteral(" ")));
                    QApplication::postEvent(transcript, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier,
                                                                      QStringLiteral(" ")));
                    std::unique_lock lock(keyMutex);
                    if (!keyRead.wait_for(lock, std::chrono::seconds(2), [&] { return spacesRead.size() > i; }))
                        break;
                    keys.push_back(Milliseconds(spacesRead[i] - typed));
                }
                typingDone = true;
                QMetaObject::invokeMethod(
                    transcript, [] {}, Qt::QueuedConnection);
            });
            PumpUntil([&] { return typingDone.load(); }, options.keys * (kMaxKeyGapMs + 2000));
            typist.join();
            const double keySeconds = std::chrono::duration<double>(Clock::now() - keysStart).count();
            const long streamedDuringKeys = instrument.StreamedLines() - streamedAtFirstKey;
            std::printf("Keys typed into the transcript while streaming at full rate\n");
            std::printf(
                "  key to wire                 %10.3f ms median, %.3f ms 95th percentile, %.3f ms 99th percentile, "
                "%.3f ms at most (%zu of %d keys; the stream ran at %.1f KB/s meanwhile)\n",
                Percentile(keys, 0.5), Percentile(keys, 0.95), Percentile(keys, 0.99), Percentile(keys, 1.0),
                keys.size(), options.keys, static_cast<double>(streamedDuringKeys) * kLineLength / 1024.0 / keySeconds);
            if (static_cast<int>(keys.size()) != options.keys)
                status = 2;
        }

        // Pastes: the window's output queue against a fast and a slow reader. The reader
        // counts what it takes on its own thread, which is left out of the figures.
        if (options.Runs("paste")) {
            model.onChanged = viewChanged;
            dialog.m_port.Close();
            std::atomic<long> taken = 0;
            const auto counted = [&](std::string_view chunk, Clock::time_point) {
                taken += static_cast<long>(chunk.size());
            };
            fastReader.SetReceiveHook(counted);
            slowReader.SetReceiveHook(counted);
            std::string table;
            for (int i = 0; table.size() < kPasteBytes; ++i)
                table += "CAL:PT " + std::to_string(i) + ",25.0\r\n";
            table.resize(kPasteBytes);

            dialog.m_port.Open(kFastReaderCom, 38400);
            dialog.m_edTerminal.SetWindowText("");
            taken = 0;
            fastReader.ClearReceived();
            const auto usage0 = usage.Take();
            dialog.SendText(table.c_str(), true);
            PumpUntil([&] { return taken >= kPasteBytes; }, 120000);
            const auto fast = CTerminalUsage::Between(usage0, usage.Take());
            const bool whole = fastReader.Received() == table;
            std::printf("A 1 MB paste into an instrument that reads as fast as it comes\n");
            std::printf("  sent                        %10.1f KB/s (%ld of %d bytes, %s)\n",
                        static_cast<double>(taken) / 1024.0 / fast.seconds, taken.load(), kPasteBytes,
                        whole ? "whole and in order" : "NOT WHOLE");
            std::printf("  CPU while pasting           %10.3f s per MB, whole process (window thread %.3f s per MB)\n",
                        fast.cpu, fast.windowCpu);
            if (!whole)
                status = 2;
            dialog.m_port.Close();

            // The slow line: clicks on "Quiet disconnect" every 100 ms, each timed until the
            // window has handled it.
            dialog.m_port.Open(kSlowReaderCom, 38400);
            dialog.m_edTerminal.SetWindowText("");
            taken = 0;
            auto* quiet = qobject_cast<QCheckBox*>(WidgetOf(dialog.GetDlgItem(IDC_QUIET_DISCONNECT)));
            std::vector<double> clicks;
            Clock::time_point clickPosted;
            const auto clicked = QObject::connect(quiet, &QCheckBox::clicked, quiet,
                                                  [&] { clicks.push_back(Milliseconds(Clock::now() - clickPosted)); });
            const auto paints0 = paintMeter.Read();
            const auto slow0 = usage.Take();
            const auto start = Clock::now();
            dialog.SendText(table.substr(0, kSlowPasteBytes).c_str(), true);
            const double handOverMs = Milliseconds(Clock::now() - start);
            while (Clock::now() - start < std::chrono::seconds(options.pasteSeconds)) {
                Pump(kClickEveryMs);
                clickPosted = Clock::now();
                const QPointF centre(quiet->width() / 2.0, quiet->height() / 2.0);
                QApplication::postEvent(
                    quiet, new QMouseEvent(QEvent::MouseButtonPress, centre, quiet->mapToGlobal(centre), Qt::LeftButton,
                                           Qt::LeftButton, Qt::NoModifier));
                QApplication::postEvent(quiet,
                                        new QMouseEvent(QEvent::MouseButtonRelease, centre, quiet->mapToGlobal(centre),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            }
            Pump(kClickEveryMs);
            const auto slow = CTerminalUsage::Between(slow0, usage.Take());
            const auto paints = Minus(paintMeter.Read(), paints0);
            QObject::disconnect(clicked);
            CString shown;
            dialog.m_edTerminal.GetWindowText(shown);
            const bool stalled = shown.find("not sent") != CString::npos;
            std::printf("A %d-byte paste into an instrument that reads 960 B/s in 64-byte chunks, %d s of it\n",
                        kSlowPasteBytes, options.pasteSeconds);
            std::printf("  handed over in              %10.3f ms; taken by the instrument %.1f B/s%s\n", handOverMs,
                        static_cast<double>(taken) / slow.seconds, stalled ? ", CALLED A STALL" : "");
            std::printf(
                "  click answered              %10.3f ms median, %.3f ms 99th percentile, %.3f ms at most "
                "(%zu clicks)\n",
                Percentile(clicks, 0.5), Percentile(clicks, 0.99), Percentile(clicks, 1.0), clicks.size());
            PrintUsage("while pasting", slow, paints);
            if (stalled)
                status = 2;
            // Disconnect drops the rest.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CONNECT, BN_CLICKED));
        }

        dialog.m_port.Close();
        instrument.SetReceiveHook({});
        fastReader.SetReceiveHook({});
        slowReader.SetReceiveHook({});
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    instrument.Stop();
    fastReader.Stop();
    slowReader.Stop();
    std::error_code ignored;
    fs::remove_all(ports, ignored);
    fs::remove_all(config, ignored);
    AfxWinTerm();
    return status;
}
