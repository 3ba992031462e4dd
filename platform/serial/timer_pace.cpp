#include "platform/serial/timer_pace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <map>
#include <poll.h>
#include <vector>

namespace platform {
namespace {

constexpr qint64 kNanosecondsPerMs = 1'000'000;
// Late steps made up at once, one after the other, while stepping through waiting input.
constexpr qint64 kMostStepsMadeUp = 3;
// Input that comes within this of the input before is part of a stream; after a longer
// quiet spell it is a new line, and is read at once.
constexpr qint64 kStreamSpellMs = 50;
// A stream is read this long after its next input arrives, all that came meanwhile
// together. A view shows a stream at most 20 times a second (a frame every 50 ms), so
// reading it more often only costs wake-ups, each of which costs more than the line.
constexpr int kStreamReadMs = 40;
// Steps made up back to back for a stream, in time, before the event loop has a turn.
constexpr qint64 kMostBackToBackNs = 500'000;

// Two states. Listening: the paced timers are still and the devices' notifiers are on;
// input that arrives is ticked in at once, from the notifier, and the state stays as it
// is unless input is still waiting after that tick. Stepping: the notifiers are off and
// each paced timer is owed a tick (started at 0 ms) or steps through waiting input at
// its own period; a tick that finds nothing waiting stops its timer, and once all are
// still the notifiers come back on. The notifiers are level-triggered, which is why
// they are off while the timers step: input that waits would wake the loop over and over.
//
// The common case, a line that arrives whole and is read in one step, thus costs one
// wake-up and switches nothing on or off. While a stream comes (input within 50 ms of
// the input before), its next input is read 40 ms after it arrives, on the grid from its
// arrival, and the steps it fell behind are made up there and then, one after the
// other in the same wake-up: a stream costs a wake-up or two a frame rather than one a
// line. A hang-up is read at once, stream or not.
class Pace : public QObject {
public:
    Pace()
    {
        m_clock.start();
        m_look.setSingleShot(true);
        QObject::connect(&m_look, &QTimer::timeout, this, [this] { LookForMore(); });
    }

    void Start(QTimer* timer, int periodMs, std::function<void()> tick)
    {
        auto [it, added] = m_timers.try_emplace(timer);
        it->second.periodMs = periodMs;
        it->second.tick = std::move(tick);
        // After the owner's own handler of the timeout, which was connected first.
        if (added)
            it->second.tickEnded = QObject::connect(timer, &QTimer::timeout, this, [this, timer] { Settle(timer); });
        Owe(timer);
    }

    // True when the timer was paced here.
    bool Remove(QTimer* timer)
    {
        const auto it = m_timers.find(timer);
        if (it == m_timers.end())
            return false;
        QObject::disconnect(it->second.tickEnded);
        m_timers.erase(it);
        if (!m_timers.empty())
            ListenWhenAllStill();
        return true;
    }

    void Watch(int fd)
    {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { InputArrived(); });
        notifier->setEnabled(m_listening);
        m_inputs[fd] = notifier;
    }

    void AwaitRoom(int fd, int retryMs, bool byPoll, std::function<void()> ready)
    {
        Room& room = m_rooms[fd];
        if (room.retry == nullptr) {
            room.retry = new QTimer(this);
            room.retry->setSingleShot(true);
            QObject::connect(room.retry, &QTimer::timeout, this, [this, fd] { RoomCame(fd); });
            room.notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            QObject::connect(room.notifier, &QSocketNotifier::activated, this, [this, fd] { RoomCame(fd); });
        }
        room.ready = std::move(ready);
        room.notifier->setEnabled(byPoll);
        room.retry->start(retryMs);
    }

    void CancelRoom(int fd)
    {
        const auto it = m_rooms.find(fd);
        if (it == m_rooms.end())
            return;
        // Perhaps from inside the notifier's own signal, as Unwatch.
        it->second.notifier->setEnabled(false);
        it->second.notifier->deleteLater();
        it->second.retry->stop();
        it->second.retry->deleteLater();
        m_rooms.erase(it);
    }

    void Unwatch(int fd)
    {
        CancelRoom(fd);
        const auto it = m_inputs.find(fd);
        if (it == m_inputs.end())
            return;
        // The device may be closing inside this notifier's own signal (a tick that met
        // the hang-up), so it goes later; switched off, it no longer looks at the fd.
        it->second->setEnabled(false);
        it->second->deleteLater();
        m_inputs.erase(it);
        // Once the code that closed the device is done, which may be a tick itself: its
        // own end must not cancel the tick that comes to see the device closed.
        QTimer::singleShot(0, this, [this] {
            for (auto& [timer, paced] : m_timers)
                Owe(timer);
        });
    }

private:
    struct Paced {
        int periodMs = 0;
        std::function<void()> tick;
        QMetaObject::Connection tickEnded;
        bool stepping = false;  // through waiting input, at its period
        bool deferred = false;  // reading a stream's input that waited to be read together
        qint64 nextDue = 0;     // the next step's place on that grid, on the pace's clock
    };

    // A wait for room on an open device, for its writer.
    struct Room {
        QSocketNotifier* notifier = nullptr;  // children of the pace
        QTimer* retry = nullptr;
        std::function<void()> ready;
    };

    void RoomCame(int fd)
    {
        const auto it = m_rooms.find(fd);
        if (it == m_rooms.end() || !it->second.ready)
            return;
        // Once: the writer asks again if it must wait again.
        it->second.notifier->setEnabled(false);
        it->second.retry->stop();
        const std::function<void()> ready = std::move(it->second.ready);
        it->second.ready = nullptr;
        ready();
    }

    void Listen(bool on)
    {
        m_listening = on;
        if (on)
            m_look.stop();
        for (auto& [fd, notifier] : m_inputs)
            notifier->setEnabled(on);
    }

    // A tick through the timer as soon as the event loop comes round.
    void Owe(QTimer* timer)
    {
        Listen(false);
        if (timer->isActive())
            return;
        m_timers[timer].stepping = false;
        m_timers[timer].deferred = false;
        timer->start(0);
    }

    void InputArrived()
    {
        // Without a paced timer to read it, waiting input leaves the notifiers off until
        // one is started, rather than waking the loop for nothing. A tick that ran an
        // event loop of its own leaves the input to the timers.
        if (m_timers.empty() || m_ticking) {
            Listen(false);
            for (auto& [timer, paced] : m_timers)
                Owe(timer);
            return;
        }
        const qint64 now = m_clock.nsecsElapsed();
        const bool streaming = now - m_lastInput < kStreamSpellMs * kNanosecondsPerMs;
        m_lastInput = now;
        if (streaming && !HungUp()) {
            Listen(false);
            for (auto& [timer, paced] : m_timers) {
                paced.stepping = true;
                paced.deferred = true;
                paced.nextDue = now;
                timer->start(kStreamReadMs);
            }
            return;
        }
        std::vector<QTimer*> timers;
        for (const auto& [timer, paced] : m_timers)
            timers.push_back(timer);
        for (QTimer* timer : timers) {
            // A tick may stop or destroy any of them.
            if (m_timers.count(timer) == 0)
                continue;
            // A timer that was started meanwhile settles after its own tick.
            if (TickOutOfTurn(timer) && !timer->isActive())
                Settle(timer);
        }
    }

    // A timer's tick run here rather than by the timer; false when the tick stopped or
    // destroyed the timer.
    bool TickOutOfTurn(QTimer* timer)
    {
        const std::function<void()> tick = m_timers.at(timer).tick;
        m_ticking = true;
        tick();
        m_ticking = false;
        return m_timers.count(timer) != 0;
    }

    // After a tick: the next step one period on while input waits, else still.
    void Settle(QTimer* timer)
    {
        const auto it = m_timers.find(timer);
        if (it == m_timers.end())
            return;  // stopped by its own tick
        Paced& paced = it->second;
        const qint64 period = qint64 {paced.periodMs} * kNanosecondsPerMs;
        const qint64 settled = m_clock.nsecsElapsed();
        for (;;) {
            const qint64 now = m_clock.nsecsElapsed();
            if (!InputWaiting()) {
                const bool stream = paced.deferred;
                paced.stepping = false;
                paced.deferred = false;
                timer->stop();
                // A stream drained is likely to go on: its next input is looked for a
                // read's wait from now, without a wake-up for the line that comes first.
                if (stream) {
                    m_lookFrom = now;
                    m_look.start(kStreamReadMs);
                } else {
                    ListenWhenAllStill();
                }
                return;
            }
            Listen(false);
            // Steps keep to a grid of the period. Timer ticks come late (a 1 ms timer ticks
            // about every 1.2 ms, as the thread takes a while to wake, and later still after
            // a repaint), so steps that fell behind the grid are made up at once, each
            // through the event loop: on average a step per period. A few at most, so that
            // a longer stall is not followed by a burst.
            if (!paced.stepping) {
                paced.nextDue = now + period;
                paced.stepping = true;
            } else if (paced.deferred) {
                // A stream's read, which waited on purpose: every step owed since the
                // input came is made up here, back to back, rather than each with a trip
                // through the event loop, which costs more than the step. Half a
                // millisecond of them at most, so that a key pressed meanwhile is not
                // kept waiting: then one trip through the loop, and on.
                paced.nextDue = std::max(paced.nextDue + period, now - kStreamReadMs * kNanosecondsPerMs);
                if (paced.nextDue <= now && now - settled < kMostBackToBackNs) {
                    timer->stop();
                    // Unless its tick stopped, destroyed or started it.
                    if (!TickOutOfTurn(timer) || timer->isActive())
                        return;
                    continue;
                }
            } else {
                paced.nextDue = std::max(paced.nextDue + period, now - (kMostStepsMadeUp - 1) * period);
            }
            const qint64 wait = paced.nextDue - now;
            timer->start(wait <= 0 ? 0 : static_cast<int>((wait + kNanosecondsPerMs - 1) / kNanosecondsPerMs));
            return;
        }
    }

    // A read's wait after a stream was drained: what came meanwhile is read as the
    // stream's next input, the steps since the drain made up at once; nothing, and the
    // notifiers listen again.
    void LookForMore()
    {
        if (m_listening)
            return;
        for (const auto& [timer, paced] : m_timers)
            if (timer->isActive())
                return;  // stepping again already
        if (m_timers.empty() || !InputWaiting()) {
            Listen(true);
            return;
        }
        m_lastInput = m_clock.nsecsElapsed();
        for (auto& [timer, paced] : m_timers) {
            paced.stepping = true;
            paced.deferred = true;
            paced.nextDue = m_lookFrom;
            timer->start(0);
        }
    }

    void ListenWhenAllStill()
    {
        for (const auto& [timer, paced] : m_timers)
            if (timer->isActive())
                return;
        if (!m_listening)
            Listen(true);
    }

    // A hang-up or an error on any open device, which the supervision must see at once.
    bool HungUp() const
    {
        for (const auto& [fd, notifier] : m_inputs) {
            pollfd input {fd, POLLIN, 0};
            if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                return true;
        }
        return false;
    }

    // Bytes left unread, or a hang-up not yet acted on, on any open device.
    bool InputWaiting() const
    {
        for (const auto& [fd, notifier] : m_inputs) {
            pollfd input {fd, POLLIN, 0};
            if (poll(&input, 1, 0) > 0)
                return true;
        }
        return false;
    }

    QElapsedTimer m_clock;
    std::map<QTimer*, Paced> m_timers;
    std::map<int, QSocketNotifier*> m_inputs;  // children of the pace
    std::map<int, Room> m_rooms;
    bool m_listening = true;
    bool m_ticking = false;                                    // a tick made from a notifier is running
    qint64 m_lastInput = -kStreamSpellMs * kNanosecondsPerMs;  // when input last woke the pace
    QTimer m_look;                                             // for a drained stream's next input
    qint64 m_lookFrom = 0;                                     // when that stream was drained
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

void StartTimer(QTimer* timer, int periodMs)
{
    if (Pace* pace = ThePace())
        pace->Remove(timer);
    timer->start(periodMs);
}

void StartSerialPoll(QTimer* timer, int periodMs, std::function<void()> tick)
{
    if (Pace* pace = ThePace()) {
        pace->Start(timer, periodMs, std::move(tick));
        return;
    }
    // Off the GUI thread nothing paces it: it polls by the clock.
    timer->start(periodMs);
}

bool StopTimer(QTimer* timer)
{
    Pace* pace = ThePace();
    const bool paced = pace != nullptr && pace->Remove(timer);
    const bool running = timer->isActive();
    timer->stop();
    return paced || running;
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

bool AwaitSerialRoom(int fd, int retryMs, bool byPoll, std::function<void()> ready)
{
    Pace* pace = ThePace();
    if (pace == nullptr)
        return false;
    pace->AwaitRoom(fd, retryMs, byPoll, std::move(ready));
    return true;
}

void CancelSerialRoom(int fd)
{
    if (Pace* pace = ThePace())
        pace->CancelRoom(fd);
}

}  // namespace platform
