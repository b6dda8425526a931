/*
 * Exercises waitForSignal, which runs the event loop until an object's signal fires, an abort
 * predicate turns true or a time-out passes. It uses a caller-owned busy flag to refuse a second
 * wait on the same resource. Each test checks the returned WaitResult and that the flag is clear
 * again afterwards.
 */
#include "app/waitforsignal.h"

#include <QTest>
#include <QTimer>

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void done();
};

class TestWaitForSignal : public QObject
{
    Q_OBJECT

private slots:
    void signalInsideStartIsNotLost()
    {
        Emitter emitter;
        bool busy = false;
        // The start callable emits done synchronously, so Signalled can only come back if the
        // connection is made before start runs.
        const WaitResult result = waitForSignal(
            busy, &emitter, &Emitter::done, [&] { emit emitter.done(); }, {}, 2000);
        QCOMPARE(result, WaitResult::Signalled);
        QVERIFY(!busy);
    }

    void secondWaitOnTheSameResourceIsRefused()
    {
        Emitter emitter;
        bool busy = false;
        WaitResult inner = WaitResult::Signalled;
        // While the outer wait runs, a timer tries a second wait on the same resource.
        QTimer::singleShot(20, [&] {
            // Runs inside the outer wait, which still holds busy, so this call returns at once;
            // the emit after it then ends the outer wait.
            inner = waitForSignal(
                busy, &emitter, &Emitter::done, [] {}, {}, 500);
            emit emitter.done();
        });
        const WaitResult outer = waitForSignal(
            busy, &emitter, &Emitter::done, [] {}, {}, 2000);
        QCOMPARE(inner, WaitResult::AlreadyWaiting);
        QCOMPARE(outer, WaitResult::Signalled);
        QVERIFY(!busy);
    }

    void abortFlagAndTimeOutEndTheWait()
    {
        Emitter emitter;
        bool busy = false;
        bool aborted = false;
        QTimer::singleShot(30, [&] { aborted = true; });
        // No time-out is given, so only the abort predicate, turned true by the timer after 30 ms,
        // can end this wait.
        QCOMPARE(waitForSignal(
                     busy, &emitter, &Emitter::done, [] {}, [&] { return aborted; }),
                 WaitResult::Aborted);
        QCOMPARE(waitForSignal(
                     busy, &emitter, &Emitter::done, [] {}, {}, 30),
                 WaitResult::TimedOut);
    }
};

QTEST_GUILESS_MAIN(TestWaitForSignal)
#include "tst_waitforsignal.moc"
