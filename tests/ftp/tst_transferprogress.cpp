/*
 * Tests Ftp::TransferProgress, which turns byte counts into running totals and display texts for
 * the transfer dialog. update takes each reported count and returns a 64-bit total, adding 2^32
 * when a 32-bit count falls below the previous one; restartCount and reset decide whether that
 * offset carries into the next transfer. The static helpers format amounts and rates for a given
 * QLocale. The tests fix a German locale, so the separators do not depend on the machine.
 */
#include "ftp/transferprogress.h"

#include <QTest>

using Ftp::TransferProgress;

// Byte counting of the transfer dialog: the 32-bit wrap rule and the unit texts.
class TestTransferProgress : public QObject
{
    Q_OBJECT

private slots:
    void countsStayExactPastFourGiB()
    {
        // A 32-bit reporter wraps twice during a 9 GiB transfer in 1 MiB chunks.
        const qint64 total = (qint64(9) << 30) + 12345;
        TransferProgress wrapped;
        TransferProgress wide;
        qint64 done = 0;
        qint64 lastWrapped = 0;
        while (done < total) {
            // Steps of 1 MiB + 7 keep the wrap points off round numbers. The quint32 cast then
            // plays a 32-bit reporter.
            done = qMin(done + (qint64(1) << 20) + 7, total);
            lastWrapped = wrapped.update(qint64(quint32(done)));
            QCOMPARE(wide.update(done), done); // 64-bit counts pass through
            QCOMPARE(lastWrapped, done);
        }
        QCOMPARE(lastWrapped, total);
        // 9 GiB passes 4 GiB and 8 GiB, so the offset ends at 2·2^32.
        QCOMPARE(wrapped.wrapOffset(), qint64(2) << 32);
        // Each bar unit is 2048 bytes.
        QCOMPARE(TransferProgress::barUnits(total), int(total / 2048));
    }

    void nextTransferKeepsOffsetUntilReset()
    {
        TransferProgress progress;
        progress.update(0xFFFFFF00u);
        // 0x10 is below 0xFFFFFF00, so it counts as a wrap and gains 2^32.
        QCOMPARE(progress.update(0x10), (qint64(1) << 32) + 0x10);
        progress.restartCount();
        // After restartCount, 5 is below the last 0x10 yet gains no second 2^32: the offset is
        // kept and the last count forgotten.
        QCOMPARE(progress.update(5), (qint64(1) << 32) + 5);
        progress.reset();
        // reset clears the offset as well.
        QCOMPARE(progress.update(5), qint64(5));
    }

    void units_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("doneText");
        QTest::addColumn<QString>("totalText");
        QTest::addColumn<QString>("unit");
        QTest::newRow("999 bytes") << qint64(998) << qint64(999) << "998"
                                   << "999"
                                   << " Byte";
        // 1000 still counts as bytes, with a thousands dot.
        QTest::newRow("1000 bytes") << qint64(1000) << qint64(1000) << "1.000"
                                    << "1.000"
                                    << " Byte";
        // The unit follows the total. 1500 bytes are KByte at 1000 bytes each with one decimal, so
        // 750 becomes 0.75, shown as "0,8".
        QTest::newRow("1500 bytes") << qint64(750) << qint64(1500) << "0,8"
                                    << "1,5"
                                    << " KByte";
        // MByte means 1,000,000 bytes with two decimals: 1234567 gives "1,23".
        QTest::newRow("2500000 bytes") << qint64(1234567) << qint64(2500000) << "1,23"
                                       << "2,50"
                                       << " MByte";
        // Larger totals stay in MByte and gain a thousands dot.
        QTest::newRow("beyond 4 GiB") << qint64(5000000000) << qint64(6000000000) << "5.000,00"
                                      << "6.000,00"
                                      << " MByte";
    }

    void units()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        const QLocale german(QLocale::German, QLocale::Germany);
        const TransferProgress::Amounts amounts = TransferProgress::amounts(done, total, german);
        QTEST(amounts.done, "doneText");
        QTEST(amounts.total, "totalText");
        QTEST(amounts.unit, "unit");
    }

    void rate()
    {
        const QLocale german(QLocale::German, QLocale::Germany);
        QCOMPARE(TransferProgress::rateText(5000000, 2.0, german), QStringLiteral("2,500"));
        QCOMPARE(TransferProgress::rateText(3000000000, 1.0, german), QStringLiteral("3000,000"));
        QCOMPARE(TransferProgress::rateText(5000000, 0.05, german), QStringLiteral("???"));
    }
};

QTEST_GUILESS_MAIN(TestTransferProgress)
#include "tst_transferprogress.moc"
