/*
 * Runs FtpClient against a ScriptedFtpPeer that floods, trickles, stalls or misreports transfers,
 * and checks that each request ends with the expected Result and keeps only bounded data. Each
 * test installs peer handlers (onConnected or per-command `on`), points a client at the peer
 * through setUp, arms a watchdog, then makes one blocking call such as connectToHost, dir, put or
 * get. It then checks lastResult, the signals and the bytes handed on. The watchdog is armed
 * before the call it guards, so a call that never returns ends as Aborted and fails its checks
 * instead of hanging the run.
 */
#include "ftp/ftpclient.h"
#include "ftp/listingparser.h"
#include "scriptedftppeer.h"
#include "testdevices.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using Ftp::FtpClient;
using namespace std::chrono_literals;

// The client against a peer that is broken or hostile: floods, trickles, lies about transfers.
// Each wait has a watchdog that aborts the session, so a client that would hang fails instead.

namespace {

// Sets only address, port and credentials, so time-outs, deadlines and listing limits stay at the
// client's defaults unless a test changes them.
void setUp(FtpClient &client, const ScriptedFtpPeer &peer)
{
    client.setHostName(QStringLiteral("127.0.0.1"));
    client.setPort(peer.port());
    client.setUserName(QStringLiteral("root"));
    client.setPassword(QStringLiteral("plover"));
}

// Aborts the session when a request is still waiting after `ms`: a hang becomes Aborted.
void watchdog(FtpClient &client, int ms = 20000)
{
    // The timer has the client as context, so it is dropped if the client is gone first; the
    // isBusy check leaves an idle client untouched.
    QTimer::singleShot(ms, &client, [&client] {
        if (client.isBusy())
            client.abortSession();
    });
}

// Listing lines of exactly 74 bytes with their line end.
QByteArray listingLines(int count)
{
    QByteArray listing;
    // The index is zero-padded to six digits, so each line stays 74 bytes for counts up to
    // 1000000, e.g. i = 7 gives "file000007.ts"; larger indexes would lengthen the line.
    for (int i = 0; i < count; ++i)
        listing += "-rw-r--r--    1 root     root         1234567 Jan  1 00:00 file"
                   + QByteArray::number(i).rightJustified(6, '0') + ".ts\r\n";
    return listing;
}

// Every expected byte count below is kept * lineSize, so this must match what listingLines builds.
constexpr qint64 lineSize = 74;

} // namespace

class TestFtpClientHostile : public QObject
{
    Q_OBJECT

private slots:
    // Checked first so a change to the line text fails here once, not as a mismatch in every
    // limits row.
    void initTestCase() { QCOMPARE(listingLines(1).size(), lineSize); }

    void floodedGreetingKeepsFewLines()
    {
        ScriptedFtpPeer peer;
        peer.onConnected = [&] {
            peer.send("220-hello\r\n");
            // 200000 empty lines inside the still-open 220 reply, far more than the parser may
            // keep.
            peer.send(QByteArray("\r\n").repeated(200000));
            peer.send("220 ready\r\n");
        };
        FtpClient client;
        setUp(client, peer);
        qsizetype greetingLines = 0;
        bool loginSent = false;
        // Lines are counted until the first one starting with "> ", which the test takes as the
        // login going out; everything before it belongs to the greeting.
        connect(&client, &FtpClient::protocolLine, [&](const QString &line) {
            loginSent = loginSent || line.startsWith("> ");
            if (!loginSent)
                ++greetingLines;
        });
        watchdog(client);
        QVERIFY(client.connectToHost());
        // The flood is 200002 lines, yet at most maxReplyLines + 1 of them may reach protocolLine.
        QVERIFY(greetingLines <= Ftp::ReplyParser::maxReplyLines + 1);
    }

    // A peer that keeps sending but never completes the reply cannot hold the session.
    void replyThatNeverEndsTimesOut_data()
    {
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("deadlineMs");
        // Below the progress floor: the time-out counts on.
        QTest::newRow("a line every 100 ms")
            << QByteArray("220-hello\r\n") << QByteArray("220-more\r\n") << 100 << 500 << 0;
        // Single bytes never finish the line "220 x...", so no reply ever completes.
        QTest::newRow("a byte every 100 ms")
            << QByteArray("220 ") << QByteArray("x") << 100 << 500 << 0;
        // Fast enough to count as progress, no time-out at all: the reply's own deadline.
        QTest::newRow("steady lines, deadline")
            << QByteArray("220-hello\r\n") << QByteArray("220-" + QByteArray(200, 'x') + "\r\n")
            << 20 << 0 << 1000;
    }

    void replyThatNeverEndsTimesOut()
    {
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, piece);
        QFETCH(int, intervalMs);
        QFETCH(int, timeoutMs);
        QFETCH(int, deadlineMs);
        ScriptedFtpPeer peer;
        QTimer trickle;
        // From the moment of connecting, the peer sends `piece` every intervalMs for as long as
        // the test runs; the timer lives on the stack and stops with it.
        connect(&trickle, &QTimer::timeout, [&] { peer.send(piece); });
        peer.onConnected = [&] {
            peer.send(opening);
            trickle.start(intervalMs);
        };
        FtpClient client;
        setUp(client, peer);
        client.setTimeout(std::chrono::milliseconds(timeoutMs));
        // Only the deadline row sets a reply deadline; the other rows keep the client's default.
        if (deadlineMs > 0)
            client.setReplyDeadline(std::chrono::milliseconds(deadlineMs));
        watchdog(client);
        QElapsedTimer clock;
        clock.start();

        QVERIFY(!client.connectToHost());
        QCOMPARE(client.lastResult(), FtpClient::Result::TimedOut);
        // The failure must not come early: at least 500 ms for the time-out rows, at least 1000 ms
        // for the deadline row, whose time-out is 0.
        QVERIFY(clock.elapsed() >= qMax(timeoutMs, deadlineMs));
        QVERIFY(!client.isConnected());
    }

    // A listing that trickles below the floor times out like silence would.
    void tricklingListingTimesOut()
    {
        ScriptedFtpPeer peer;
        peer.on("LIST", [&](const QByteArray &) {
            // One byte every 100 ms is 10 bytes a second, so the 100000 bytes would take 10000 s;
            // only the 500 ms time-out can end the request.
            peer.transfer({.size = 100000, .pieceSize = 1, .pieceIntervalMs = 100});
        });
        FtpClient client;
        setUp(client, peer);
        client.setTimeout(500ms);
        QVERIFY(client.connectToHost());
        // Armed after the connect, so it guards only the dir call.
        watchdog(client);
        QVERIFY(!client.dir());
        QCOMPARE(client.lastResult(), FtpClient::Result::TimedOut);
    }

    void listingLimits_data()
    {
        QTest::addColumn<bool>("toStream");
        QTest::addColumn<qint64>("maxLines");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("ok");
        for (const bool toStream : {false, true}) {
            const char *how = toStream ? "stream" : "lines";
            // 1000 lines are 74000 bytes, below the 1 MiB byte limit, so only the 100-line limit
            // applies.
            QTest::addRow("line limit, %s", how)
                << toStream << qint64(100) << qint64(1 << 20) << 1000 << 100 << false;
            // 1000 bytes hold 13 whole lines; the 14th is cut and not handed on.
            QTest::addRow("byte limit, %s", how)
                << toStream << qint64(1000000) << qint64(1000) << 1000 << 13 << false;
            // 100 lines of 7400 bytes meet both limits exactly and must still succeed: the limits
            // include their own value.
            QTest::addRow("exactly at the limits, %s", how)
                << toStream << qint64(100) << 100 * lineSize << 100 << 100 << true;
        }
    }

    void listingLimits()
    {
        QFETCH(bool, toStream);
        QFETCH(qint64, maxLines);
        QFETCH(qint64, maxBytes);
        QFETCH(int, sent);
        QFETCH(int, kept);
        QFETCH(bool, ok);
        const QByteArray listing = listingLines(sent);
        ScriptedFtpPeer peer;
        peer.on("LIST", [&](const QByteArray &) { peer.transfer({.payload = listing}); });
        FtpClient client;
        setUp(client, peer);
        client.setListingLimits(maxLines, maxBytes);
        QVERIFY(client.connectToHost());
        QByteArray lines;
        connect(&client, &FtpClient::listingLine,
                [&](const QByteArray &line) { lines += line + "\r\n"; });
        QSignalSpy errors(&client, &FtpClient::error);
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        watchdog(client);

        // The same row runs in both modes: the stream receives bytes, the line mode receives
        // listingLine signals.
        QCOMPARE(toStream ? client.dir(&stream) : client.dir(), ok);
        // Only whole lines before the limit are kept, e.g. the byte-limit row keeps 13 * 74 = 962
        // bytes of the 1000 allowed.
        QCOMPARE(toStream ? stream.data() : lines, listing.left(kept * lineSize));
        if (toStream)
            QCOMPARE(client.transferredBytes(), kept * lineSize);
        if (!ok) {
            QCOMPARE(client.lastResult(), FtpClient::Result::ListingTooLarge);
            QCOMPARE(errors.size(), 1);
            QVERIFY(errors[0][0].toString().startsWith("Listing too large"));
        }
        // A listing over the limits ends only that request; the control connection must still
        // answer.
        QVERIFY(client.pwd()); // the session goes on
    }

    void endlessListingStopsAtTheDefaultLimits_data()
    {
        QTest::addColumn<bool>("toStream");
        QTest::newRow("lines") << false;
        QTest::newRow("stream") << true;
    }

    void endlessListingStopsAtTheDefaultLimits()
    {
        QFETCH(bool, toStream);
        // 4 GiB, far beyond the default listing limits.
        constexpr qint64 endless = qint64(1) << 32;
        ScriptedFtpPeer peer;
        peer.on("LIST", [&](const QByteArray &) { peer.transfer({.size = endless}); });
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        qint64 lineBytes = 0;
        connect(&client, &FtpClient::listingLine,
                [&](const QByteArray &line) { lineBytes += line.size(); });
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        // More time is allowed here, since the default limits let through much more data than the
        // small rows.
        watchdog(client, 60000);

        QVERIFY(!(toStream ? client.dir(&stream) : client.dir()));
        QCOMPARE(client.lastResult(), FtpClient::Result::ListingTooLarge);
        QVERIFY(stream.size() <= FtpClient::defaultMaxListingBytes);
        QVERIFY(lineBytes <= FtpClient::defaultMaxListingBytes);
        // The client stops reading once the limit is hit instead of draining the whole 4 GiB.
        QVERIFY(peer.data().transferred() < endless);
    }

    // An abort ends the request whatever it waits for: a PASV reply, the LIST reply, listing
    // data, the final reply.
    void abortInEveryPhase_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("how");
        const char *phases[] = {"PASV reply", "LIST reply", "listing data", "final reply"};
        // Four phases, each aborted in two ways, give eight rows; the row below adds a ninth.
        for (int phase = 0; phase < 4; ++phase) {
            for (const char *how : {"progress flag", "abortSession"})
                QTest::addRow("%s, %s", phases[phase], how) << phase << QString(how);
        }
        // Only phase 2 is used here, the phase that both delivers a listing line and then stalls.
        QTest::newRow("listing data, from a listing line") << 2 << QString("listing line");
    }

    void abortInEveryPhase()
    {
        QFETCH(int, phase);
        QFETCH(QString, how);
        ScriptedFtpPeer peer;
        // A PASV handler that never replies keeps the client waiting for the PASV reply; in phase
        // 1 the LIST handler does nothing, so it waits for the LIST reply.
        if (phase == 0)
            peer.on("PASV", [](const QByteArray &) {});
        peer.on("LIST", [&](const QByteArray &) {
            if (phase == 2) {
                // One listing line arrives, then the data connection neither sends more nor
                // closes.
                peer.transfer({.payload = listingLines(1), .stallForever = true});
            } else if (phase == 3) {
                peer.reply("150 Here it comes");
                peer.data().start({.payload = listingLines(3)}); // and no final reply
            }
        });
        FtpClient client;
        setUp(client, peer);
        client.setTimeout(2s); // also the grace for a server that never ends the command
        QVERIFY(client.connectToHost());
        QElapsedTimer clock;
        // The flag is raised only in "progress flag" rows, and only once 300 ms have passed, so
        // the request is already waiting in its phase.
        connect(&client, &FtpClient::progress, [&](qint64, bool &abort) {
            abort = how == "progress flag" && clock.elapsed() > 300;
        });
        connect(&client, &FtpClient::listingLine, [&](const QByteArray &) {
            if (how == "listing line")
                client.abortSession();
        });
        if (how == "abortSession")
            QTimer::singleShot(300, &client, [&] { client.abortSession(); });
        // Exactly one requestDone must follow, however the abort arrives.
        QSignalSpy done(&client, &FtpClient::requestDone);
        watchdog(client);
        clock.start();

        QVERIFY(!client.dir());
        QCOMPARE(client.lastResult(), FtpClient::Result::Aborted);
        QCOMPARE(done.size(), 1);
        // The 20 s watchdog also ends in Aborted; finishing well under 15 s shows it was the
        // test's own abort that ended the request.
        QVERIFY(clock.elapsed() < 15000);
    }

    // An upload is done only when a data connection from the server carried all of it.
    void uploadNotCarriedIsNoSuccess_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<int>("dataSide");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<FtpClient::Result>("result");
        // dataSide 0: in active mode nothing connects to the client's data port.
        QTest::newRow("active, no connection")
            << false << 0 << qint64(300000) << FtpClient::Result::DataConnectionFailed;
        // dataSide 1: a socket from another loopback address connects to the client's active port.
        QTest::newRow("active, from a third address")
            << false << 1 << qint64(300000) << FtpClient::Result::DataConnectionFailed;
        // dataSide 2: in passive mode the peer accepts, reads nothing of the 256 MiB and reports
        // success.
        QTest::newRow("passive, closed unread")
            << true << 2 << qint64(256 << 20) << FtpClient::Result::SizeMismatch;
    }

    void uploadNotCarriedIsNoSuccess()
    {
        QFETCH(bool, passive);
        QFETCH(int, dataSide);
        QFETCH(qint64, size);
        QFETCH(FtpClient::Result, result);
        ScriptedFtpPeer peer;
        // Stays -1 unless an intruder socket is made, so only a real socket is closed at the end.
        int intruder = -1;
        peer.on("STOR", [&](const QByteArray &) {
            if (dataSide == 2)
                return peer.transfer({.size = 0}); // accepts, reads nothing, closes, 226
            if (dataSide == 1) {
                intruder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in source = ipv4("127.0.0.9", 0);
                ::bind(intruder, reinterpret_cast<sockaddr *>(&source), sizeof source);
                sockaddr_in target = ipv4(peer.activeAddress().constData(), peer.activePort());
                ::connect(intruder, reinterpret_cast<sockaddr *>(&target), sizeof target);
            }
            // In every row the peer claims success with 150 and, 100 ms later, 226; the client
            // must judge by what the data connection carried.
            peer.reply("150 Ok to send data");
            QTimer::singleShot(100, &peer, [&] { peer.reply("226 Transfer complete"); });
        });
        FtpClient client;
        setUp(client, peer);
        client.setPassive(passive);
        QVERIFY(client.connectToHost());
        ZeroSource source(size);
        QSignalSpy errors(&client, &FtpClient::error);
        watchdog(client);

        QVERIFY(!client.put(&source, "upload.bin"));
        QCOMPARE(client.lastResult(), result);
        // Exactly one error signal for the failed upload.
        QCOMPARE(errors.size(), 1);
        if (intruder >= 0)
            ::close(intruder);
    }

    // A download is done only with every byte: bytes still in the socket when the server
    // resets the connection count, and a known size must be met exactly.
    void downloadSizeIsChecked_data()
    {
        // 8 MiB, enough data to still sit in the socket when the peer resets.
        constexpr qint64 size = 8 << 20;
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<FtpClient::Result>("result");
        // The whole file followed by a reset is still Ok: bytes that arrived before the reset
        // count.
        QTest::newRow("whole file, then a reset")
            << size << size << true << size << FtpClient::Result::Ok;
        QTest::newRow("short") << size - 1000 << size << false << size - 1000
                               << FtpClient::Result::SizeMismatch;
        QTest::newRow("short after a reset")
            << size - 1000 << size << true << size - 1000 << FtpClient::Result::SizeMismatch;
        // 1000 bytes too many fail, and the client keeps no more than the expected size.
        QTest::newRow("over-long")
            << size + 1000 << size << false << size << FtpClient::Result::SizeMismatch;
        // An expected size of -1 means unknown, so whatever arrives is Ok.
        QTest::newRow("size unknown")
            << size - 1000 << qint64(-1) << false << size - 1000 << FtpClient::Result::Ok;
    }

    void downloadSizeIsChecked()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, expected);
        QFETCH(bool, reset);
        QFETCH(qint64, kept);
        QFETCH(FtpClient::Result, result);
        ScriptedFtpPeer peer;
        peer.on("RETR", [&](const QByteArray &) {
            peer.transfer(
                {.size = sent, .holdBeforeCloseMs = reset ? 200 : 0, .resetAtEnd = reset});
        });
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        // A slow handler lets the bytes pile up in the socket before the reset is seen.
        connect(&client, &FtpClient::progress, [](qint64, bool &) { QThread::msleep(20); });
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        watchdog(client, 60000);

        // get returns true only for the Ok rows.
        QCOMPARE(client.get("file", &target, expected), result == FtpClient::Result::Ok);
        QCOMPARE(client.lastResult(), result);
        QCOMPARE(target.size(), kept);
        // The kept bytes must be exactly the start of the pattern, not just the right count.
        QCOMPARE(target.data(), patternBytes(0, kept));
    }

    // Sizes and names no file can have, through the client and the listing parser.
    void hostileListingEntries()
    {
        const QByteArray prefix = "-rw-r--r--    1 root     root     ";
        // Four entries: a 24-digit size beyond 64 bits, a 400-digit size, a negative size, and a
        // name carrying control characters.
        const QByteArray listing = prefix + "100000000000000000000000 Jan  1 00:00 huge\r\n"
                                   + prefix + QByteArray(400, '9') + " Jan  1 00:00 long\r\n"
                                   + prefix + "       -5 Jan  1 00:00 negative\r\n" + prefix
                                   + "        7 Jan  1 00:00 bell\a\x1b]0;title\a.ts\r\n";
        ScriptedFtpPeer peer;
        peer.on("LIST", [&](const QByteArray &) { peer.transfer({.payload = listing}); });
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        QList<DIR_ENTRY> entries;
        connect(&client, &FtpClient::listingLine, [&](const QByteArray &line) {
            if (const std::optional<DIR_ENTRY> entry = Ftp::parseListingLine(line, false))
                entries << *entry;
        });
        QVERIFY(client.dir());
        QCOMPARE(entries.size(), 4);
        // The first three sizes cannot be held, so they are marked unknown rather than clipped or
        // wrapped.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!entries[i].sizeKnown());
            QCOMPARE(entries[i].EntrySize, Ftp::unknownEntrySize);
        }
        QCOMPARE(entries[0].EntryName, QString("huge"));
        // An unusable size does not cost the entry its name.
        QCOMPARE(entries[2].EntryName, QString("negative"));
        QCOMPARE(entries[3].EntrySize, 7.0);
        // The last entry's size parses normally, but its name is rejected as a path component.
        QVERIFY(!Ftp::isSafePathComponent(entries[3].EntryName));
    }
};

QTEST_GUILESS_MAIN(TestFtpClientHostile)
#include "tst_ftpclienthostile.moc"
