// The receive path under load: the real terminal window, offscreen, connected to the
// simulated instrument streaming numbered lines. Prints the sustained receive rate, the
// bytes lost or out of order, the window thread's CPU use streaming and idle, resident
// memory before and after, the arrival-to-transcript latency, the repaint rate and how
// fast the window answers a click while streaming.
//
//   halvex-bench-receive [--megabytes N] [--idle-seconds S]

#include "platform/com_names.h"
#include "platform/edit_model.h"
#include "platform/win_app.h"
#include "platform/window_record.h"
#include "sim/simulator.h"
#include "ui/halvex_term_dlg.h"
#include "ui/version.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kComNumber = 1;
constexpr std::size_t kLineLength = 64;  // the simulator's numbered lines, CR LF included
constexpr int kLatencySamples = 400;
constexpr int kClickSamples = 20;

class CBenchApp : public CWinApp {
public:
    CBenchApp() : CWinApp("halvex-bench") {}
};
CBenchApp g_app;

double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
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

// Waits for events rather than spinning, so the figures show the window's own work;
// the window's 1 ms poll keeps events coming.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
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

struct Options {
    double megabytes = 32;
    int idleSeconds = 10;
};

Options Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--megabytes")
            options.megabytes = std::atof(argv[i + 1]);
        else if (flag == "--idle-seconds")
            options.idleSeconds = std::atoi(argv[i + 1]);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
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
    std::string error;
    if (!instrument.Start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }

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
        CEditModel& model = *dialog.m_edTerminal.Model();
        QWidget* transcript = WidgetOf(&dialog.m_edTerminal);
        Pump(500);

        // Idle: connected, nothing arriving.
        const double idleCpu0 = ThreadCpuSeconds();
        Pump(options.idleSeconds * 1000);
        const double idleCpu = (ThreadCpuSeconds() - idleCpu0) / options.idleSeconds * 100.0;

        // Latency: single marker lines, one at a time.
        std::vector<double> latencies;
        Clock::time_point sent;
        std::string marker;
        bool arrived = false;
        const auto viewChanged = model.onChanged;
        model.onChanged = [&] {
            if (viewChanged)
                viewChanged();
            if (!arrived && !marker.empty() && EndsWithLine(model, marker)) {
                arrived = true;
                latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            }
        };
        for (int i = 0; i < kLatencySamples; ++i) {
            marker = "marker " + std::to_string(i);
            arrived = false;
            sent = Clock::now();
            instrument.Send(marker + "\r\n");
            PumpUntil([&] { return arrived; }, 1000);
            Pump(3);
        }
        dialog.m_edTerminal.SetWindowText("");

        // Streaming.
        const long lines = static_cast<long>(options.megabytes * 1024 * 1024 / kLineLength);
        StreamChecker checker;
        int paints = 0;
        struct PaintCounter : QObject {
            int* count;
            explicit PaintCounter(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } counter(&paints);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(transcript))
            area->viewport()->installEventFilter(&counter);
        model.onChanged = [&] {
            if (viewChanged)
                viewChanged();
            checker.Check(model);
        };

        auto* quiet = qobject_cast<QCheckBox*>(WidgetOf(dialog.GetDlgItem(IDC_QUIET_DISCONNECT)));
        std::vector<double> clicks;
        Clock::time_point clickPosted;
        QObject::connect(quiet, &QCheckBox::clicked, quiet, [&] {
            clicks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - clickPosted).count());
        });

        const long rss0 = ResidentKilobytes();
        const double cpu0 = ThreadCpuSeconds();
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
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ThreadCpuSeconds() - cpu0;
        const long rss1 = ResidentKilobytes();
        const double megabytesReceived = static_cast<double>(checker.lastSeen) * kLineLength / (1024.0 * 1024.0);
        const unsigned long missing =
            static_cast<unsigned long>(lines) - std::min<unsigned long>(checker.lastSeen, lines);

        std::printf("HalvexTerm receive benchmark (offscreen, simulator streaming %ld lines of %zu bytes)\n", lines,
                    kLineLength);
        std::printf("  sustained receive rate      %10.1f KB/s\n", megabytesReceived * 1024.0 / seconds);
        std::printf("  lines lost / out of order   %10lu / %lu (lines missing at the end: %lu)\n", checker.gaps,
                    checker.outOfOrder, missing);
        std::printf("  CPU while streaming         %10.3f s per MB\n", cpu / std::max(megabytesReceived, 1e-9));
        std::printf("  CPU connected and idle      %10.3f %% of one core over %d s\n", idleCpu, options.idleSeconds);
        std::printf("  resident memory             %10ld KB before, %ld KB after %.1f MB\n", rss0, rss1,
                    megabytesReceived);
        std::printf("  arrival to transcript       %10.3f ms median, %.3f ms 99th percentile (%zu samples)\n",
                    Percentile(latencies, 0.5), Percentile(latencies, 0.99), latencies.size());
        std::printf("  transcript repaints         %10.1f per second while streaming\n", paints / seconds);
        std::printf("  click answered within       %10.1f ms at most (%zu clicks while streaming)\n",
                    clicks.empty() ? 0.0 : *std::max_element(clicks.begin(), clicks.end()), clicks.size());
        status = (checker.gaps == 0 && checker.outOfOrder == 0 && missing == 0) ? 0 : 2;
        model.onChanged = viewChanged;
        dialog.m_port.Close();
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    instrument.Stop();
    std::error_code ignored;
    fs::remove_all(ports, ignored);
    fs::remove_all(config, ignored);
    AfxWinTerm();
    return status;
}
