/*
 * Checks two encoders against exact expected output in lowercase hex. messageCommandPath builds a
 * /cgi-bin/message? path from a text: it converts letters from 0xC0 up to two bytes, encodes
 * everything but letters and digits, and caps the converted text at the box's 511 bytes.
 * encodeRequestPath takes a finished path as bytes and encodes only what lies outside 0x21 to
 * 0x7e.
 */
#include "web/urlencode.h"

#include <QTest>

class TestUrlEncode : public QObject
{
    Q_OBJECT

private slots:
    void messagePath_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("path");
        // A blank becomes '+', which is why a literal '+' must go as %2b (row "plus sign").
        QTest::newRow("blank") << QStringLiteral("Gute Nacht")
                               << QStringLiteral("/cgi-bin/message?Gute+Nacht");
        // ü and ß each become two encoded bytes, and '!' is encoded as well.
        QTest::newRow("umlauts, sharp s, !")
            << QStringLiteral("Gr\u00fc\u00dfe!")
            << QStringLiteral("/cgi-bin/message?Gr%c3%bc%c3%9fe%21");
        QTest::newRow("plus sign")
            << QStringLiteral("a b+c") << QStringLiteral("/cgi-bin/message?a+b%2bc");
        QTest::newRow("e acute") << QStringLiteral("\u00e9")
                                 << QStringLiteral("/cgi-bin/message?%c3%a9");
        // Below 0xC0 nothing is converted.
        QTest::newRow("degree sign")
            << QStringLiteral("20\u00b0") << QStringLiteral("/cgi-bin/message?20%b0");
        // Even ~ . _ - are encoded here, unlike in encodeRequestPath.
        QTest::newRow("reserved and controls")
            << QStringLiteral("%&=?/#~._-\t")
            << QStringLiteral("/cgi-bin/message?%25%26%3d%3f%2f%23%7e%2e%5f%2d%09");
        // An empty message still keeps the '?'.
        QTest::newRow("empty") << QString() << QStringLiteral("/cgi-bin/message?");
    }

    void messagePath()
    {
        QFETCH(QString, message);
        QFETCH(QString, path);
        QCOMPARE(Web::messageCommandPath(message), path);
    }

    // The box takes 511 bytes of the converted text; a two-byte letter is not split there.
    void longMessageIsCutAtTheBoxBuffer()
    {
        const QString ascii(600, QLatin1Char('x'));
        // 600 ASCII letters are cut to the first 511.
        QCOMPARE(Web::messageCommandPath(ascii),
                 QStringLiteral("/cgi-bin/message?") + QString(511, QLatin1Char('x')));
        // Take 510 letters and then ä: that ä would need bytes 511 and 512, so it is dropped with
        // the one after it, leaving 510.
        const QString umlauts = QString(510, QLatin1Char('x')) + QStringLiteral("\u00e4\u00e4");
        QCOMPARE(Web::messageCommandPath(umlauts),
                 QStringLiteral("/cgi-bin/message?") + QString(510, QLatin1Char('x')));
        // 509 letters plus the two bytes of ä come to exactly 511 bytes, so nothing is cut.
        const QString fits = QString(509, QLatin1Char('x')) + QStringLiteral("\u00e4");
        QCOMPARE(Web::messageCommandPath(fits),
                 QStringLiteral("/cgi-bin/message?") + QString(509, QLatin1Char('x')) + "%c3%a4");
    }

    // Paths carry names from the box in their raw bytes: what would break the request line
    // or is no ASCII travels encoded, the rest of the path stays as the caller wrote it.
    void requestPath_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("plain command") << QByteArray("/cgi-bin/admin?command=standby")
                                       << QByteArray("/cgi-bin/admin?command=standby");
        // '%' and '+' pass unchanged, so a path already built by messageCommandPath is not encoded
        // twice.
        QTest::newRow("encoded message stays")
            << QByteArray("/cgi-bin/message?a+b%2bc") << QByteArray("/cgi-bin/message?a+b%2bc");
        QTest::newRow("blank, CR LF, NUL")
            << QByteArray("/cgi-bin/startPlugin?name=a b\r\nX: y\0", 36)
            << QByteArray("/cgi-bin/startPlugin?name=a%20b%0d%0aX:%20y%00");
        QTest::newRow("box letters, DEL, 0xFF")
            << QByteArray("/cgi-bin/startPlugin?name=T\xc3\xa4\x7f\xff.cfg")
            << QByteArray("/cgi-bin/startPlugin?name=T%c3%a4%7f%ff.cfg");
        // 0x21 and 0x7e are the outermost bytes that pass. Blank (0x20) and DEL (0x7f) are
        // encoded, as the rows above show.
        QTest::newRow("edges 0x21 and 0x7e pass") << QByteArray("/!~") << QByteArray("/!~");
    }

    void requestPath()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, wire);
        QCOMPARE(Web::encodeRequestPath(path), wire);
    }
};

QTEST_GUILESS_MAIN(TestUrlEncode)
#include "tst_urlencode.moc"
