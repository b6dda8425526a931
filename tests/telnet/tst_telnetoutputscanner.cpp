/*
 * Tests Telnet::OutputScanner, which reads the decoded text the box sends back. startCommand arms
 * it. Each feed then reports, for its chunk, whether the end-marker line of the running command
 * arrived and whether a yes/no question should be answered, and returns the text for the log with
 * control sequences removed. While MtdScanActive is set, scanMtd reads the partition table into
 * the Mtd fields. Most tests feed the same text cut at every position and demand the same counts;
 * the last ones check that endless lines or sequences keep the log and its lines bounded.
 */
#include "telnet/outputscanner.h"

#include <QTest>

namespace {

// What the box sends back for one runner line: the echo of the typed line (marker followed by
// '"'), the output, the marker line from the echo command, the next prompt.
const QByteArray echoLine = "ls /hdd; echo \">>> DONE <<<\";\r\n";
// The marker appears twice: in the echoed line, where '"' follows it, and alone on its own line;
// only the second one ends the command.
const QByteArray transcript = echoLine + "movie\r\nmusic\r\n>>> DONE <<<\r\nroot@ korvex:/> ";

// mtd3 sets none of the four partition fields the tests check.
const QByteArray procMtd = "cat /proc/mtd; echo \">>> DONE <<<\";\r\n"
                           "dev:    size   erasesize  name\r\n"
                           "mtd0: 00060000 00020000 \"Korvex cramfs\"\r\n"
                           "mtd1: 00040000 00020000 \"Korvex squashfs\"\r\n"
                           "mtd2: 00020000 00020000 \"Korvex jffs2\"\r\n"
                           "mtd3: 00020000 00020000 \"Korvex bootloader\"\r\n"
                           "mtd4: 000c0000 00020000 \"Korvex (w/o bootloader)\"\r\n"
                           ">>> DONE <<<\r\n";

struct Seen
{
    int done = 0;
    int prompts = 0;
    QString log;
};

// Adds up the results of all chunks, so a flag raised in two chunks counts twice and a test can
// demand exactly one.
Seen feedAll(Telnet::OutputScanner &scanner, const QList<QByteArray> &chunks)
{
    Seen seen;
    for (const QByteArray &chunk : chunks) {
        const Telnet::OutputScanner::Result r = scanner.feed(chunk);
        seen.done += r.commandDone;
        seen.prompts += r.answerPrompt;
        seen.log += r.logText;
    }
    return seen;
}

// Armed the way it is before a line is sent; without this, no marker and no question counts.
Telnet::OutputScanner armed()
{
    Telnet::OutputScanner scanner;
    scanner.startCommand();
    return scanner;
}

} // namespace

class TestTelnetOutputScanner : public QObject
{
    Q_OBJECT
private slots:
    void commandBytes_data();
    void commandBytes();
    void markerCutAtEveryPositionCountsOnce();
    void echoAloneNeverCounts();
    void markerBeforeTheFirstCommandDoesNotCount();
    void markerByteByByte();
    void question_data();
    void question();
    void questionCutAtEveryPositionIsAnsweredOnce();
    void mtdTable();
    void mtdTableCutAtEveryPosition();
    void mtdOtherNumbering();
    void logText_data();
    void logText();
    void hostileOutputKeepsTheLogBounded_data();
    void hostileOutputKeepsTheLogBounded();
};

void TestTelnetOutputScanner::commandBytes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("no semicolon") << QStringLiteral("sync")
                                  << QByteArray("sync; echo \">>> DONE <<<\";\n");
    QTest::newRow("semicolon") << QStringLiteral("cd /var/tmp;")
                               << QByteArray("cd /var/tmp; echo \">>> DONE <<<\";\n");
    QTest::newRow("latin-1 letter goes as the box's two bytes")
        << QString::fromLatin1("ls /hdd/M\xfc")
        << QByteArray("ls /hdd/M\xc3\xbc; echo \">>> DONE <<<\";\n");
}

void TestTelnetOutputScanner::commandBytes()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, wire);
    QCOMPARE(Telnet::OutputScanner::commandBytes(line), wire);
}

void TestTelnetOutputScanner::markerCutAtEveryPositionCountsOnce()
{
    // The marker has 12 characters and the CR makes 13, so the sum points just past the CR.
    // Searching with the CR skips the marker in the echoed line, which '"' follows.
    const qsizetype markerEnd = transcript.indexOf(">>> DONE <<<\r") + 13; // after the CR
    for (qsizetype cut = 0; cut <= transcript.size(); ++cut) {
        Telnet::OutputScanner scanner = armed();
        const Telnet::OutputScanner::Result first = scanner.feed(transcript.left(cut));
        const Telnet::OutputScanner::Result second = scanner.feed(transcript.mid(cut));
        const QString where = QStringLiteral("cut at %1").arg(cut);
        // Done in the chunk that brings the CR after the marker, never in both.
        QVERIFY2(first.commandDone == (cut >= markerEnd), qPrintable(where));
        QVERIFY2(second.commandDone == (cut < markerEnd), qPrintable(where));
    }
}

void TestTelnetOutputScanner::echoAloneNeverCounts()
{
    // The echo of the typed line, also when the shell echoes it in pieces and the output that
    // follows starts with a CR; the command is still running.
    const QByteArray running = echoLine + "\rprogress 10%\r\n";
    // At every cut, the echo and the CR-started output never count, including cuts that leave the
    // echoed marker at the very end of the first chunk.
    for (qsizetype cut = 0; cut <= running.size(); ++cut) {
        Telnet::OutputScanner scanner = armed();
        const Seen seen = feedAll(scanner, {running.left(cut), running.mid(cut)});
        QVERIFY2(seen.done == 0, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
}

void TestTelnetOutputScanner::markerBeforeTheFirstCommandDoesNotCount()
{
    Telnet::OutputScanner scanner;
    // Unarmed, the whole transcript with its marker line gives no done.
    QCOMPARE(feedAll(scanner, {transcript}).done, 0);
    // Once armed, a marker line typed by hand counts as well.
    scanner.startCommand();
    QCOMPARE(scanner.CommandEndMarker, QByteArray(">>> DONE <<<"));
    // The typed line holds the marker between quotes, so only the printed line after it counts,
    // which gives 1.
    QCOMPARE(feedAll(scanner, {"echo '>>> DONE <<<'\r\n>>> DONE <<<\r\n"}).done, 1);
}

void TestTelnetOutputScanner::markerByteByByte()
{
    Telnet::OutputScanner scanner = armed();
    QList<QByteArray> chunks;
    // Two transcripts, one byte per feed, give two done with a single startCommand, so the scanner
    // stays armed after a command ends.
    for (const char c : transcript + transcript)
        chunks.append(QByteArray(1, c));
    QCOMPARE(feedAll(scanner, chunks).done, 2);
}

void TestTelnetOutputScanner::question_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("answer");
    // The "(y,n)" question is answered, in upper case too.
    QTest::newRow("mke2fs") << true << QByteArray("Proceed anyway? (y,n) ") << true;
    QTest::newRow("upper case") << true << QByteArray("FORMAT? (Y,N)") << true;
    // A question in another form is not answered.
    QTest::newRow("other question") << true << QByteArray("Continue? [y/n] ") << false;
    QTest::newRow("before the first command")
        << false << QByteArray("Proceed anyway? (y,n) ") << false;
}

void TestTelnetOutputScanner::question()
{
    QFETCH(bool, armed);
    QFETCH(QByteArray, chunk);
    QFETCH(bool, answer);
    Telnet::OutputScanner scanner;
    if (armed)
        scanner.startCommand();
    QCOMPARE(scanner.feed(chunk).answerPrompt, answer);
}

void TestTelnetOutputScanner::questionCutAtEveryPositionIsAnsweredOnce()
{
    const QByteArray text = "mke2fs 1.19\r\n/dev/hdc1 is mounted; Proceed anyway? (y,n) ";
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        Telnet::OutputScanner scanner = armed();
        // The third chunk is the answer coming back; the prompt count must stay 1 whatever the
        // cut.
        const Seen seen = feedAll(scanner, {text.left(cut), text.mid(cut), "y\r\n"});
        QVERIFY2(seen.prompts == 1, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
}

void TestTelnetOutputScanner::mtdTable()
{
    Telnet::OutputScanner scanner = armed();
    // -1 means no partition found yet.
    QCOMPARE(scanner.MtdCramfs, -1);
    scanner.MtdScanActive = true;
    // feed and scanMtd get the same chunk, in the order the fuzz target also uses.
    scanner.feed(procMtd);
    scanner.scanMtd(procMtd);
    QCOMPARE(scanner.MtdCramfs, 0);
    QCOMPARE(scanner.MtdSquashfs, 1);
    QCOMPARE(scanner.MtdJffs2, 2);
    // "Korvex (w/o bootloader)" is taken as the whole flash, while the bootloader line sets none
    // of the four fields.
    QCOMPARE(scanner.MtdWholeFlash, 4);
}

void TestTelnetOutputScanner::mtdTableCutAtEveryPosition()
{
    for (qsizetype cut = 0; cut <= procMtd.size(); ++cut) {
        Telnet::OutputScanner scanner = armed();
        scanner.MtdScanActive = true;
        for (const QByteArray &chunk : {procMtd.left(cut), procMtd.mid(cut)}) {
            scanner.feed(chunk);
            scanner.scanMtd(chunk);
        }
        const QString where = QStringLiteral("cut at %1").arg(cut);
        QVERIFY2(scanner.MtdCramfs == 0 && scanner.MtdSquashfs == 1 && scanner.MtdJffs2 == 2
                     && scanner.MtdWholeFlash == 4,
                 qPrintable(where));
    }
}

void TestTelnetOutputScanner::mtdOtherNumbering()
{
    // Only a squashfs and a jffs2 partition, numbered differently, names in other cases; a
    // line cut off when the scan ended is not carried into the next scan.
    Telnet::OutputScanner scanner;
    scanner.MtdScanActive = true;
    // Numbers are read as printed, the two-digit 12 included, and names match in any case.
    scanner.scanMtd("mtd12: 00040000 00020000 \"Korvex SQUASHFS\"\r\n"
                    "mtd3: 00020000 00020000 \"Korvex JFFS2\"\r\nmtd7: 0002");
    QCOMPARE(scanner.MtdCramfs, -1);
    QCOMPARE(scanner.MtdSquashfs, 12);
    QCOMPARE(scanner.MtdJffs2, 3);
    QCOMPARE(scanner.MtdWholeFlash, -1);
    scanner.MtdScanActive = false;
    // The scan ends with the cut line "mtd7: 0002" pending; the rest of the cramfs line, fed to
    // the next scan, must not be joined to it.
    scanner.feed(">>> DONE <<<\r\n");
    scanner.MtdScanActive = true;
    scanner.scanMtd("0000 00020000 \"Korvex cramfs\"\r\n");
    // Still -1, because the tail alone does not make a table line.
    QCOMPARE(scanner.MtdCramfs, -1);
}

void TestTelnetOutputScanner::logText_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("log");
    // CR LF becomes one line break even when split between chunks ("b\r" + "\nc" gives "b\nc"),
    // and CR NUL leaves nothing ("c\r\0d" gives "cd").
    QTest::newRow("line ends") << QList<QByteArray>{"a\r\nb\r", QByteArrayLiteral("\nc\r\0d")}
                               << QStringLiteral("a\nb\ncd");
    // A colour sequence, a title ended by BEL and a character-set selection all vanish; only the
    // text is logged.
    QTest::newRow("colours and cursor sequences go")
        << QList<QByteArray>{"\x1b[01;34mmovie\x1b[0m  \x1b]0;title\x07x\x1b(By"}
        << QStringLiteral("movie  xy");
    // The scanner holds a half-read escape sequence across feeds, so no piece of it reaches the
    // log.
    QTest::newRow("sequence cut between chunks")
        << QList<QByteArray>{"a\x1b", "[3", "1mb\x1b[0", "mc"} << QStringLiteral("abc");
    // The two UTF-8 bytes of ü arrive in different chunks and still give one letter.
    QTest::newRow("two-byte letter cut between chunks") << QList<QByteArray>{"M\xc3", "\xbc"
                                                                                      "ller"}
                                                        << QString::fromLatin1("M\xfcller");
    // BEL, backspace and DEL are dropped.
    QTest::newRow("bell and backspace dropped, tab kept")
        << QList<QByteArray>{"a\x07\x08\tb\x7f"} << QStringLiteral("a\tb");
}

void TestTelnetOutputScanner::logText()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, log);
    Telnet::OutputScanner scanner;
    QCOMPARE(feedAll(scanner, chunks).log, log);
}

void TestTelnetOutputScanner::hostileOutputKeepsTheLogBounded_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qsizetype>("chunkSize");
    QTest::addColumn<QString>("tail");        // the log ends with it
    QTest::addColumn<qsizetype>("maxLength"); // the whole log is no longer
    // First row: 2,000,000 bytes of pairs, 2000 'x' and "\nafter\n", with a chunk size above the
    // total, so it all goes in one feed. The log may hold 2000 characters although the x run and
    // the tail make 2007, so part of the x run is taken by the open sequence.
    const qsizetype mb20 = 20'000'000;
    // Each "ESC ]" starts a title that the next one replaces, and the last one never ends:
    // nothing to log until the sequence has gone on too long, all in one pass.
    QTest::newRow("2 MB of ESC ] pairs")
        << QByteArray("\x1b]").repeated(1'000'000) + QByteArray(2000, 'x') + "\nafter\n"
        << qsizetype(2'010'000) << QStringLiteral("x\nafter\n") << qsizetype(2000);
    // maxLength allows one extra line break per maxLogLine characters, because the long text is
    // logged in pieces. The 20,000,012 bytes in 65536-byte chunks take 306 feeds.
    QTest::newRow("20 MB title without its end")
        << "\x1b]0;" + QByteArray(mb20, 't') + "\r\nafter\n"
        << qsizetype(65536) << QStringLiteral("t\nafter\n")
        << mb20 + mb20 / Telnet::OutputScanner::maxLogLine + 10;
    // A plain 20 MB line, with the same bounds as the title row.
    QTest::newRow("20 MB line") << QByteArray(mb20, 'l') + "\r\nafter\n"
                                << qsizetype(65536) << QStringLiteral("l\nafter\n")
                                << mb20 + mb20 / Telnet::OutputScanner::maxLogLine + 10;
    // 5000 two-byte letters make 10,000 bytes. The odd chunk size of 333 splits many letters; the
    // first cut falls after byte 333, inside letter 167.
    QTest::newRow("letters are not cut in two")
        << QByteArray("\xc3\xbc").repeated(5000) + "\n"
        << qsizetype(333) << QString::fromLatin1("\xfc\n") << qsizetype(5000 + 10);
}

void TestTelnetOutputScanner::hostileOutputKeepsTheLogBounded()
{
    QFETCH(QByteArray, input);
    QFETCH(qsizetype, chunkSize);
    QFETCH(QString, tail);
    QFETCH(qsizetype, maxLength);
    Telnet::OutputScanner scanner;
    QString log;
    qsizetype longestLine = 0;
    qsizetype lineStart = 0;
    for (qsizetype pos = 0; pos < input.size(); pos += chunkSize) {
        log += scanner.feed(input.mid(pos, chunkSize)).logText;
        // lineStart carries over between chunks, so each line break is looked at once and a line
        // split across feeds is measured whole.
        for (qsizetype end = log.indexOf(u'\n', lineStart); end >= 0;
             end = log.indexOf(u'\n', lineStart)) {
            longestLine = std::max(longestLine, end - lineStart);
            lineStart = end + 1;
        }
    }
    QVERIFY2(log.endsWith(tail), qPrintable(log.right(20)));
    QVERIFY2(log.size() <= maxLength, qPrintable(QString::number(log.size())));
    QVERIFY2(longestLine <= Telnet::OutputScanner::maxLogLine,
             qPrintable(QString::number(longestLine)));
    // A 0xC3 character would be the lead byte of a letter decoded on its own; none may appear.
    QVERIFY(!log.contains(QChar(0xc3)));
}

QTEST_GUILESS_MAIN(TestTelnetOutputScanner)
#include "tst_telnetoutputscanner.moc"
