/*
 * Table-driven tests of the text helpers: trailing path separators, conversion between the box's
 * byte form and the local one-byte form, reading a leading number, and cleaning a typed box path.
 * Each _data function lists inputs with expected outputs, and the matching test runs the helper
 * once per row.
 */
#include "app/textconv.h"

#include <QTest>

class TestTextConv : public QObject
{
    Q_OBJECT

private slots:
    void trailingSeparator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("slash");
        QTest::addColumn<QString>("backslash");
        QTest::newRow("empty") << ""
                               << "/"
                               << "\\";
        QTest::newRow("blanks only") << "  \t "
                                     << "/"
                                     << "\\";
        QTest::newRow("blanks around") << "  /hdd/movie  "
                                       << "/hdd/movie/"
                                       << "/hdd/movie\\";
        QTest::newRow("already slash") << " /var/tmp/ "
                                       << "/var/tmp/"
                                       << "/var/tmp/\\";
        QTest::newRow("already backslash") << "c:\\data\\"
                                           << "c:\\data\\/"
                                           << "c:\\data\\";
        QTest::newRow("control chars") << "\r\n/tmp\r\n"
                                       << "/tmp/"
                                       << "/tmp\\";
        QTest::newRow("inner blank kept") << "/my dir"
                                          << "/my dir/"
                                          << "/my dir\\";
    }

    void trailingSeparator()
    {
        QFETCH(QString, input);
        QFETCH(QString, slash);
        QFETCH(QString, backslash);
        QCOMPARE(EnsureTrailingSlash(input), slash);
        QCOMPARE(EnsureTrailingBackslash(input), backslash);
    }

    void boxToLocal_data()
    {
        // A two-byte sequence with lead byte C3 becomes one byte 0x40 above its second byte: C3 A4
        // gives A4 + 40 = E4. Other lead bytes, stray continuation bytes and a C3 at the very end
        // pass through unchanged.
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QByteArray>("local");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("a umlaut") << QByteArray("\xC3\xA4") << QByteArray("\xE4");
        QTest::newRow("word") << QByteArray("M\xC3\xBCnchen") << QByteArray("M\xFCnchen");
        QTest::newRow("capital") << QByteArray("\xC3\x84rger") << QByteArray("\xC4rger");
        QTest::newRow("other lead byte untouched")
            << QByteArray("\xC2\xA0x") << QByteArray("\xC2\xA0x");
        QTest::newRow("high bytes pass") << QByteArray("\x80\xBF") << QByteArray("\x80\xBF");
        QTest::newRow("lone lead byte at end") << QByteArray("ab\xC3") << QByteArray("ab\xC3");
    }

    void boxToLocal()
    {
        QFETCH(QByteArray, box);
        QFETCH(QByteArray, local);
        QCOMPARE(BoxTextToLocal(box), local);
    }

    // The reverse: a byte from C0 to FF becomes C3 followed by the byte minus 0x40, so FF gives C3
    // BF. Bytes below C0 stay single.
    void localToBox()
    {
        QCOMPARE(LocalTextToBox(QByteArray("\xE4")), QByteArray("\xC3\xA4"));
        QCOMPARE(LocalTextToBox(QByteArray("\xC0\xFF")), QByteArray("\xC3\x80\xC3\xBF"));
        QCOMPARE(LocalTextToBox(QByteArray("\x80\xBF plain")), QByteArray("\x80\xBF plain"));
        QCOMPARE(LocalTextToBox(QByteArray()), QByteArray());
    }

    void roundTripEveryByte()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        // Each of the 256 byte values survives the trip out and back.
        QCOMPARE(BoxTextToLocal(LocalTextToBox(all)), all);
        // Long texts convert without loss: the box form may be twice as long.
        const QByteArray longText = all.repeated(4096);
        const QByteArray box = LocalTextToBox(longText);
        // 64 of every 256 byte values (C0 to FF) grow to two bytes, so 4096 copies add 64 * 4096
        // bytes.
        QCOMPARE(box.size(), longText.size() + 64 * 4096);
        QCOMPARE(BoxTextToLocal(box), longText);
    }

    // Digits are read after leading blanks up to the first non-digit, and no digits give 0. A
    // number too large for int is clamped to its maximum, as the huge row shows.
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("address") << "192.168.0.123" << 192;
        QTest::newRow("zero address") << "0.0.0.0" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "box" << 0;
        QTest::newRow("leading blanks") << "  8080x" << 8080;
        QTest::newRow("clock") << "07:45" << 7;
        QTest::newRow("huge") << "99999999999999" << std::numeric_limits<int>::max();
    }

    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(LeadingNumber(text), value);
    }

    // Backslashes turn into slashes and one trailing slash is dropped. So a lone slash becomes
    // empty, and /var// keeps one slash.
    void normalizeBoxPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("backslashes") << "\\hdd\\movie\\"
                                     << "/hdd/movie";
        QTest::newRow("lone slash") << "/"
                                    << "";
        QTest::newRow("only one trailing slash goes") << "/var//"
                                                      << "/var/";
        QTest::newRow("clean") << "/var/tmp"
                               << "/var/tmp";
    }

    void normalizeBoxPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QCOMPARE(NormalizeBoxPathField(typed), result);
    }
};

// The helpers need no application object, so the appless main suffices.
QTEST_APPLESS_MAIN(TestTextConv)
#include "tst_textconv.moc"
