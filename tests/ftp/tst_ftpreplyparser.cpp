/*
 * Tests ReplyParser, LineSplitter and the reply-text helpers without any network. The parsers are
 * fed the same bytes cut at every position and byte by byte, so results must not depend on how the
 * bytes arrive. Other tests cover garbage before replies, bounds for endless lines and long
 * multi-line replies, and the edge cases of the PASV, EPSV, quoted-path, SIZE, PORT and EPRT
 * helpers.
 */
#include "ftp/linesplitter.h"
#include "ftp/replyparser.h"

#include <QTest>

using Ftp::Reply;
using Ftp::ReplyParser;

namespace {

// Feeds `bytes` in two pieces cut at `cut`.
QList<Reply> feedSplit(const QByteArray &bytes, qsizetype cut, QList<QByteArray> *stray = nullptr)
{
    // A fresh parser for each call, so each cut starts from a clean state; stray receives lines
    // that belong to no reply.
    ReplyParser parser;
    QList<Reply> replies = parser.feed(bytes.left(cut), stray);
    replies += parser.feed(bytes.mid(cut), stray);
    return replies;
}

QByteArrayList splitLines(const QByteArray &bytes, qsizetype cut)
{
    QByteArrayList lines;
    Ftp::LineSplitter splitter;
    const auto take = [&](QByteArrayView line) { lines.append(line.toByteArray()); };
    splitter.feed(bytes.left(cut), take);
    splitter.feed(bytes.mid(cut), take);
    // finish hands on the last line even without a line end, e.g. "last".
    splitter.finish(take);
    return lines;
}

} // namespace

class TestFtpReplyParser : public QObject
{
    Q_OBJECT

private slots:
    void repliesCutAtEveryBytePosition_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QList<int>>("lineCounts");

        QTest::newRow("one line") << QByteArray("250 OK\r\n") << QList<int>{250} << QList<int>{1};
        // Inner lines that look like other replies, or like the opening line, are text.
        QTest::newRow("multi-line")
            << QByteArray("220-Korvex FTP\r\n 230 not a reply\r\n220-still text\r\n"
                          "221 other code\r\n220 ready\r\n")
            << QList<int>{220} << QList<int>{5};
        QTest::newRow("multi-line then one line")
            << QByteArray("211-Features:\r\n SIZE\r\n211 End\r\n257 \"/hdd\"\r\n")
            << QList<int>{211, 257} << QList<int>{3, 1};
        // A bare LF ends lines too.
        QTest::newRow("bare LF") << QByteArray("150-a\n150 b\n226 done\n") << QList<int>{150, 226}
                                 << QList<int>{2, 1};
        // The code alone, with no text after it, also ends a multi-line reply.
        QTest::newRow("code alone ends it")
            << QByteArray("230-a\r\n230\r\n") << QList<int>{230} << QList<int>{2};
    }

    void repliesCutAtEveryBytePosition()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, codes);
        QFETCH(QList<int>, lineCounts);
        // The cut runs from 0 to the full size, so an empty first or second piece is covered as
        // well.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            const QList<Reply> replies = feedSplit(bytes, cut);
            QCOMPARE(replies.size(), codes.size());
            for (qsizetype i = 0; i < replies.size(); ++i) {
                QCOMPARE(replies[i].code, codes[i]);
                QCOMPARE(replies[i].lines.size(), lineCounts[i]);
            }
        }
        // All at once, byte by byte: the same.
        ReplyParser parser;
        QList<Reply> replies;
        for (char c : bytes)
            replies += parser.feed(QByteArrayView(&c, 1));
        QCOMPARE(replies.size(), codes.size());
        // After the last byte no partial reply may be left over.
        QVERIFY(!parser.hasPartialReply());
    }

    void incompleteReplyWaitsForItsEnd()
    {
        ReplyParser parser;
        // "220 two" has no line end yet, so the reply is not complete.
        QVERIFY(parser.feed("220-one\r\n220 two").isEmpty());
        QVERIFY(parser.hasPartialReply());
        const QList<Reply> replies = parser.feed("\r\n");
        QCOMPARE(replies.size(), 1);
        // text joins the lines with LF and drops their line ends.
        QCOMPARE(replies[0].text(), QByteArray("220-one\n220 two"));
    }

    void garbageIsNoReply()
    {
        QList<QByteArray> stray;
        const QByteArray bytes("\xff\xfb\x01 hello\r\nxyz\r\n200 OK\r\n");
        // The cut at 3 falls inside the garbage line.
        const QList<Reply> replies = feedSplit(bytes, 3, &stray);
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].code, 200);
        // The garbage line and "xyz" are the two stray lines.
        QCOMPARE(stray.size(), 2);
    }

    void endlessLineStaysBounded()
    {
        ReplyParser parser;
        const QByteArray chunk(64 * 1024, 'x');
        QVERIFY(parser.feed("500 ").isEmpty());
        for (int i = 0; i < 16; ++i) // a megabyte without a line end
            QVERIFY(parser.feed(chunk).isEmpty());
        const QList<Reply> replies = parser.feed("\r\n200 OK\r\n");
        QCOMPARE(replies.size(), 2);
        QCOMPARE(replies[0].code, 500);
        // A megabyte without a line end keeps only maxLineLength bytes of the line, and the next
        // reply still parses.
        QCOMPARE(replies[0].lines[0].size(), ReplyParser::maxLineLength);
        QCOMPARE(replies[1].code, 200);
    }

    void longMultiLineReplyKeepsItsCaps_data()
    {
        QTest::addColumn<QByteArray>("innerLine");
        QTest::addColumn<int>("count");
        QTest::newRow("empty lines") << QByteArray() << 200000;
        QTest::newRow("short lines") << QByteArray("x") << 200000;
        QTest::newRow("long lines") << QByteArray(4000, 'x') << 1000;
    }

    void longMultiLineReplyKeepsItsCaps()
    {
        QFETCH(QByteArray, innerLine);
        QFETCH(int, count);
        ReplyParser parser;
        QVERIFY(parser.feed("220-hello\r\n").isEmpty());
        const QByteArray chunk = (innerLine + "\r\n").repeated(100);
        // Each chunk holds 100 lines, so count must be a multiple of 100.
        for (int i = 0; i < count / 100; ++i)
            QVERIFY(parser.feed(chunk).isEmpty());
        const QList<Reply> replies = parser.feed("220 ready\r\n");
        QCOMPARE(replies.size(), 1);
        const Reply &reply = replies[0];
        QVERIFY(reply.lines.size() <= ReplyParser::maxReplyLines);
        qsizetype kept = 0;
        // Each kept line is counted with its two line-end bytes.
        for (const QByteArray &line : reply.lines)
            kept += line.size() + 2;
        QVERIFY(kept <= ReplyParser::maxReplyText + 11); // the last line always goes in
        QCOMPARE(reply.lines.constLast(), QByteArray("220 ready"));
        // Leaving out the opening and closing lines, each inner line is either kept or counted as
        // dropped, so together they give count.
        QCOMPARE(reply.lines.size() - 2 + reply.droppedLines, count);
        // replyBytes reports the same kept total, line ends included.
        QCOMPARE(parser.replyBytes(), qint64(kept));
    }

    void lineEndsCutAtEveryBytePosition_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CR LF") << QByteArray("a b\r\n\r\nlast");
        QTest::newRow("LF") << QByteArray("a b\n\nlast");
        QTest::newRow("CR") << QByteArray("a b\r\rlast");
    }

    void lineEndsCutAtEveryBytePosition()
    {
        QFETCH(QByteArray, bytes);
        // Each row must give the same three lines, including the empty middle one; in the CR LF
        // row a cut between CR and LF must not add an extra empty line.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut)
            QCOMPARE(splitLines(bytes, cut), (QByteArrayList{"a b", "", "last"}));
    }

    void passiveReplies_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");

        // The port is 195 * 256 + 80 = 50000.
        QTest::newRow("usual") << QByteArray("227 Entering Passive Mode (127,0,0,1,195,80)")
                               << "127.0.0.1" << 50000;
        // Without brackets, the six numbers after "=" still count: 4 * 256 + 1 = 1025.
        QTest::newRow("no brackets") << QByteArray("227 =10,1,2,3,4,1") << "10.1.2.3" << 1025;
        // The lone 2 before the group is not taken; the port is 0 * 256 + 21.
        QTest::newRow("numbers before")
            << QByteArray("227 Mode 2 ok (192,168,0,9,0,21)") << "192.168.0.9" << 21;
        // 300 does not fit in an address byte, so the reply is rejected.
        QTest::newRow("number too big") << QByteArray("227 (300,0,0,1,4,1)") << "" << 0;
        QTest::newRow("five numbers") << QByteArray("227 (127,0,0,1,4)") << "" << 0;
        // Port 0 is rejected as well.
        QTest::newRow("port 0") << QByteArray("227 (127,0,0,1,0,0)") << "" << 0;
    }

    void passiveReplies()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, address);
        QFETCH(int, port);
        const std::optional<Ftp::PassiveTarget> target = Ftp::parsePasvReply(text);
        // Rejected rows are the ones with port 0 and an empty address.
        QCOMPARE(target.has_value(), port != 0);
        if (target) {
            QCOMPARE(target->address, QHostAddress(address));
            QCOMPARE(int(target->port), port);
        }
    }

    void otherReplyTexts()
    {
        QCOMPARE(Ftp::parseEpsvReply("229 Entering Extended Passive Mode (|||6446|)"),
                 std::optional<quint16>(6446));
        // Any delimiter character works as long as the same one is used throughout.
        QCOMPARE(Ftp::parseEpsvReply("229 (!!!21!)"), std::optional<quint16>(21));
        // 70000 is above 65535 and is rejected, as is a non-empty field before the port.
        QCOMPARE(Ftp::parseEpsvReply("229 (|||70000|)"), std::nullopt);
        QCOMPARE(Ftp::parseEpsvReply("229 (||1|6446|)"), std::nullopt);

        QCOMPARE(Ftp::parseQuotedPath("257 \"/hdd/movie\" is current directory"),
                 std::optional<QByteArray>("/hdd/movie"));
        // Doubled quotes inside the quoted path stand for one quote.
        QCOMPARE(Ftp::parseQuotedPath("257 \"/a \"\"b\"\"\" created"),
                 std::optional<QByteArray>("/a \"b\""));
        // Without quotes, the path runs up to the next space.
        QCOMPARE(Ftp::parseQuotedPath("257 /var/tmp is cwd"),
                 std::optional<QByteArray>("/var/tmp"));
        // An unclosed quote gives no path.
        QCOMPARE(Ftp::parseQuotedPath("257 \"/open"), std::nullopt);

        // Beyond 4 GiB and beyond what 64 bits hold.
        QCOMPARE(Ftp::parseSizeReply("213 5368709121"), std::optional<qint64>(5368709121LL));
        // The largest qint64 is accepted; one more is rejected instead of wrapping.
        QCOMPARE(Ftp::parseSizeReply("213 9223372036854775807"),
                 std::optional<qint64>(9223372036854775807LL));
        QCOMPARE(Ftp::parseSizeReply("213 9223372036854775808"), std::nullopt);
        QCOMPARE(Ftp::parseSizeReply("213 12ab"), std::nullopt);
        // Only a 213 reply carries a size.
        QCOMPARE(Ftp::parseSizeReply("550 12"), std::nullopt);

        // The inverse of the PASV case above: 50000 becomes 195,80.
        QCOMPARE(Ftp::portArgument(QHostAddress("127.0.0.1"), 50000),
                 QByteArray("127,0,0,1,195,80"));
        QCOMPARE(Ftp::eprtArgument(QHostAddress("::1"), 6446), QByteArray("|2|::1|6446|"));
    }
};

QTEST_GUILESS_MAIN(TestFtpReplyParser)
#include "tst_ftpreplyparser.moc"
