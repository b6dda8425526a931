/*
 * Checks TProgressFrm both as a countdown that closes itself and as a plain progress window set by
 * hand. RunCountdown returns only after the countdown has finished, so Done, the tick count and
 * the bar are read right after the call. QTEST_MAIN supplies the QApplication the widgets need.
 */
#include "ftp/tprogressfrm.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

// The small progress window: a countdown that closes itself, and plain use.
class TestTProgressFrm : public QObject
{
    Q_OBJECT

private slots:
    void countdownClosesAfterItsTicks()
    {
        TProgressFrm window;
        // Five ticks then take about 50 ms.
        window.Timer1->setInterval(10); // stands for one second
        int ticksSeen = 0;
        connect(window.Timer1, &QTimer::timeout, this, [&] { ++ticksSeen; });
        window.RunCountdown(5, QStringLiteral("Initiate reboot ..."));
        QVERIFY(window.Done);
        QCOMPARE(ticksSeen, 5);
        QCOMPARE(window.ProgressBar->maximum(), 5);
        QCOMPARE(window.ProgressBar->value(), 5);
        QCOMPARE(window.Info->text(), QStringLiteral("Initiate reboot ..."));
        QVERIFY(!window.isVisible());
        QVERIFY(!window.Timer1->isActive());

        // A second countdown starts from zero again.
        window.RunCountdown(3, QStringLiteral("again"));
        // The tick count starts over for the new run.
        QCOMPARE(window.TickCount, 3);
        // Eight ticks are the first run's five plus three.
        QCOMPARE(ticksSeen, 8);
    }

    void plainUseLeavesTheTimerOff()
    {
        TProgressFrm window;
        window.ProgressBar->setRange(0, 40);
        window.ProgressBar->setValue(12);
        window.Info->setText(QStringLiteral("Sortiere ..."));
        window.show();
        // qWait turns the event loop for 50 ms, long enough for a timer started by show to act;
        // the timer must stay off and the value stay at 12.
        QTest::qWait(50);
        QVERIFY(!window.Timer1->isActive());
        QCOMPARE(window.ProgressBar->value(), 12);
        QCOMPARE(window.windowTitle(), QStringLiteral("Progress"));
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        window.hide();
    }
};

QTEST_MAIN(TestTProgressFrm)
#include "tst_tprogressfrm.moc"
