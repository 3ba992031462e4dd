#include "platform/timer_pace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <map>
#include <memory>

namespace platform {
namespace {

// Short timers pause no longer than this between ticks while the line is quiet: a lost
// link or a port closed by a failed write is still noticed well within a blink.
constexpr int kQuietPeriodMs = 50;
// How long the line must stay quiet before short timers slow down again.
constexpr int kQuietMs = 50;

class Pace : public QObject {
public:
    void Add(QTimer* timer, int periodMs)
    {
        m_timers[timer] = periodMs;
        QObject::connect(timer, &QTimer::timeout, this, &Pace::CheckFlow, Qt::UniqueConnection);
        timer->setInterval(m_flowing ? periodMs : kQuietPeriodMs);
    }

    void Remove(QTimer* timer) { m_timers.erase(timer); }

    void Watch(int fd)
    {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, this, [this] { InputArrived(); });
        notifier->setEnabled(!m_flowing);
        m_inputs[fd] = std::move(notifier);
    }

    // Before the descriptor closes: a notifier must never watch a closed descriptor.
    void Unwatch(int fd) { m_inputs.erase(fd); }

    // Reading bytes keeps the flow going; the notifier is off meanwhile.
    void InputRead() { m_lastInput.start(); }

private:
    // The notifier is level-triggered: it is switched off while input flows, and the
    // reads the timers' ticks make tell that input is still coming.
    void InputArrived()
    {
        m_lastInput.start();
        if (m_flowing)
            return;
        m_flowing = true;
        for (auto& [fd, notifier] : m_inputs)
            notifier->setEnabled(false);
        for (auto& [timer, period] : m_timers)
            timer->setInterval(period);
    }

    void CheckFlow()
    {
        if (!m_flowing)
            return;
        if (m_lastInput.isValid() && m_lastInput.elapsed() < kQuietMs)
            return;
        m_flowing = false;
        for (auto& [timer, period] : m_timers)
            timer->setInterval(kQuietPeriodMs);
        for (auto& [fd, notifier] : m_inputs)
            notifier->setEnabled(true);
    }

    std::map<QTimer*, int> m_timers;
    std::map<int, std::unique_ptr<QSocketNotifier>> m_inputs;
    QElapsedTimer m_lastInput;
    bool m_flowing = false;
};

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Lives as long as the GUI application.
Pace* ThePace()
{
    static QPointer<Pace> pace;
    if (pace == nullptr && OnGuiThread()) {
        pace = new Pace;
        pace->setParent(QCoreApplication::instance());
    }
    return pace;
}

}  // namespace

void PaceTimer(QTimer* timer, int periodMs)
{
    Pace* pace = ThePace();
    if (pace == nullptr || periodMs >= kQuietPeriodMs) {
        if (pace != nullptr)
            pace->Remove(timer);
        timer->setInterval(periodMs);
        return;
    }
    pace->Add(timer, periodMs);
}

void ForgetTimer(QTimer* timer)
{
    if (Pace* pace = ThePace())
        pace->Remove(timer);
}

void WatchSerialInput(int fd)
{
    if (Pace* pace = ThePace())
        pace->Watch(fd);
}

void UnwatchSerialInput(int fd)
{
    if (Pace* pace = ThePace())
        pace->Unwatch(fd);
}

void NoteSerialInput()
{
    if (Pace* pace = ThePace())
        pace->InputRead();
}

}  // namespace platform
