#pragma once

#include <QEventLoop>
#include <QObject>
#include <QScopeGuard>
#include <QTimer>

#include <functional>

// Handlers run on the UI thread and wait in place for a reply, keeping the window alive.
enum class WaitResult { Signalled, Aborted, TimedOut, AlreadyWaiting };

// `busy` belongs to the waiting resource (one session, one client): other resources may wait
// meanwhile, but a second request on the same one while its reply is pending is refused.
template <typename Sender, typename Signal>
WaitResult waitForSignal(bool &busy, Sender *sender, Signal signal,
                         const std::function<void()> &start,
                         const std::function<bool()> &aborted = {}, int timeoutMs = -1)
{
    if (busy)
        return WaitResult::AlreadyWaiting;
    busy = true;
    const auto release = qScopeGuard([&busy] { busy = false; });
    QEventLoop loop;
    WaitResult result = WaitResult::TimedOut;
    bool done = false;
    QObject::connect(sender, signal, &loop, [&] {
        if (done)
            return;
        done = true;
        result = WaitResult::Signalled;
        loop.quit();
    });
    QTimer poll; // Escape only sets a flag, it sends no signal
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!done && aborted && aborted()) {
            done = true;
            result = WaitResult::Aborted;
            loop.quit();
        }
    });
    poll.start(50);
    QTimer deadline;
    deadline.setSingleShot(true);
    if (timeoutMs >= 0) {
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            if (!done) {
                done = true;
                loop.quit();
            }
        });
        deadline.start(timeoutMs);
    }
    start();   // after the connect: a reply that comes at once is not lost
    if (!done) // a quit() before exec() would be forgotten
        loop.exec();
    return result;
}

// A pause that keeps the window alive, through the same wait.
inline void waitMilliseconds(int ms)
{
    bool waiting = false;
    QTimer pause;
    pause.setSingleShot(true);
    waitForSignal(waiting, &pause, &QTimer::timeout, [&pause, ms] { pause.start(ms); });
}
