/*
 * Tests the blocking FTP client against a scripted server peer on the loopback interface. Each
 * slot creates a ScriptedFtpPeer and an FtpClient and links them through setUp. It then connects
 * and runs requests, checking the return value, lastResult, lastReplyCode, the emitted signals and
 * what the peer received. A request returns only when it has finished, so the peer's handlers and
 * timers must fire while the client waits inside the call. Login always sends USER, PASS and TYPE,
 * so checks on later commands start at verbs().mid(3).
 */
#include "ftp/ftpclient.h"
#include "scriptedftppeer.h"
#include "testdevices.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using Ftp::FtpClient;
using namespace std::chrono_literals;

namespace {

void setUp(FtpClient &client, const ScriptedFtpPeer &peer, const QString &password = "plover")
{
    client.setHostName(QStringLiteral("127.0.0.1"));
    client.setPort(peer.port());
    client.setUserName(QStringLiteral("root"));
    client.setPassword(password);
}

} // namespace

// Each private slot is one test case; a slot named with a _data suffix supplies the rows that its
// namesake fetches with QFETCH.
class TestFtpClient : public QObject
{
    Q_OBJECT

private slots:
    // In the protocolLine log, a "> " prefix marks a line sent and "< " a line received; the
    // password must never show in plain text.
    void loginLogsThePasswordMasked()
    {
        ScriptedFtpPeer peer;
        FtpClient client;
        setUp(client, peer);
        QStringList log;
        connect(&client, &FtpClient::protocolLine, [&](const QString &line) { log << line; });
        QSignalSpy connected(&client, &FtpClient::sessionConnected);
        QSignalSpy done(&client, &FtpClient::requestDone);

        // By the time connectToHost returns, login has finished, and sessionConnected and
        // requestDone(Connect) have already been emitted.
        QVERIFY(client.connectToHost());
        QVERIFY(client.isConnected());
        QCOMPARE(connected.size(), 1);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][0].value<FtpClient::Request>(), FtpClient::Request::Connect);
        QCOMPARE(peer.commands().mid(0, 3), (QByteArrayList{"USER root", "PASS plover", "TYPE I"}));
        QVERIFY(log.contains("> PASS ****"));
        // The raw command uses a lowercase verb, so the masking must not depend on the case of
        // PASS.
        client.quote("pass plover"); // a raw one as well
        QVERIFY(!log.join('\n').contains("plover"));
        QVERIFY(log.contains("< 230 Logged in"));

        QSignalSpy closed(&client, &FtpClient::sessionClosed);
        // quit emits sessionClosed before it returns, so the spy already holds one entry.
        QVERIFY(client.quit());
        QCOMPARE(closed.size(), 1);
        QVERIFY(!client.isConnected());
    }

    // The three rows are a 530 answer to PASS, a 421 greeting that turns the client away at once,
    // and a closed port where no reply arrives and the reply code stays 0.
    void loginFailures_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<int>("replyCode");
        QTest::newRow("wrong password") << "wrong" << true << QByteArray("220 ready") << 530;
        QTest::newRow("server full") << "plover" << true << QByteArray("421 Too many users") << 421;
        QTest::newRow("connection refused") << "plover" << false << QByteArray() << 0;
    }

    void loginFailures()
    {
        QFETCH(QString, password);
        QFETCH(bool, listening);
        QFETCH(QByteArray, greeting);
        QFETCH(int, replyCode);
        auto peer = std::make_unique<ScriptedFtpPeer>();
        peer->onConnected = [&] { peer->reply(greeting); };
        FtpClient client;
        setUp(client, *peer, password);
        // Destroying the peer frees its port, so the connect attempt fails and the onConnected
        // handler never runs.
        if (!listening) // nothing listens on that port any more
            peer.reset();
        QSignalSpy connected(&client, &FtpClient::sessionConnected);
        QSignalSpy closed(&client, &FtpClient::sessionClosed);
        QSignalSpy errors(&client, &FtpClient::error);

        // A failed connect emits exactly one error, and neither sessionConnected nor
        // sessionClosed, because no session was ever opened.
        QVERIFY(!client.connectToHost());
        QCOMPARE(client.lastResult(), FtpClient::Result::ConnectFailed);
        QCOMPARE(client.lastReplyCode(), replyCode);
        QVERIFY(!client.isConnected());
        QCOMPARE(connected.size(), 0);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(errors.size(), 1);
        // Requests on the failed session are refused without a wait.
        QVERIFY(!client.pwd());
        QCOMPARE(client.lastResult(), FtpClient::Result::NotConnected);
    }

    void multiLineGreetingByteByByte()
    {
        ScriptedFtpPeer peer;
        peer.onConnected = [&] {
            // Sending byte by byte makes the reply parser assemble lines across reads. A "220-"
            // line, even one that continues with "230", and the empty line only continue the
            // reply; only "220 " followed by a space ends it.
            peer.sendByteByByte("220-Korvex FTP\r\n220-230 is not the end\r\n\r\n220 ready\r\n");
        };
        FtpClient client;
        setUp(client, peer);
        QStringList log;
        connect(&client, &FtpClient::protocolLine, [&](const QString &line) { log << line; });
        QVERIFY(client.connectToHost());
        // USER follows the last greeting line, which shows the client waited for the end of the
        // multi-line reply.
        QCOMPARE(log.mid(0, 5), (QStringList{"< 220-Korvex FTP", "< 220-230 is not the end", "< ",
                                             "< 220 ready", "> USER root"}));
    }

    void garbageAndAnEndlessLineBeforeTheGreeting()
    {
        ScriptedFtpPeer peer;
        peer.onConnected = [&] {
            // Bytes that carry no reply code come first, then 1 MiB with no line end. The real
            // greeting arrives only 50 ms later, and the client must skip everything before it.
            peer.send("\xff\xfb\x01\xff\xfd\x18 no code\r\n");
            peer.send(QByteArray(1 << 20, 'x')); // a megabyte without a line end
            QTimer::singleShot(50, &peer, [&] { peer.send("\r\n220 ready\r\n"); });
        };
        FtpClient client;
        setUp(client, peer);
        qsizetype longest = 0;
        connect(&client, &FtpClient::protocolLine,
                [&](const QString &line) { longest = qMax(longest, line.size()); });
        // The 5 ms timer counts only if the event loop keeps turning while connectToHost waits.
        int ticks = 0; // the event loop keeps running meanwhile
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        QVERIFY(client.connectToHost());
        QVERIFY(ticks > 0);
        // Each logged line is "< " plus the text, so a text capped at maxLineLength gives at most
        // 2 more characters.
        QVERIFY(longest <= 2 + Ftp::ReplyParser::maxLineLength);
    }

    void passiveDataGoesToTheControlPeerWhateverTheReplyNames()
    {
        ScriptedFtpPeer peer;
        // A listener on the address that the reply names, with the same port: it must stay alone.
        DataEnd trap("127.0.0.77", peer.data().port());
        peer.pasvAddress = "127,0,0,77";
        peer.on("RETR", [&](const QByteArray &) { peer.transfer({.size = 100000}); });
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        QBuffer target;
        target.open(QIODevice::WriteOnly);

        QVERIFY(client.get("file", &target));
        // patternBytes gives the bytes the peer's transfer sends, so a match shows the data came
        // from the peer.
        QCOMPARE(target.data(), patternBytes(0, 100000));
        QVERIFY(!trap.hasPendingConnection());
    }

    void lateReplyIsNotTakenForTheNextCommand_data()
    {
        QTest::addColumn<QByteArray>("late");
        // Each row is a reply code that could pass for the answer, or a preliminary answer, to the
        // next command.
        QTest::newRow("duplicate 226") << QByteArray("226 Transfer complete");
        QTest::newRow("stray 250") << QByteArray("250 OK");
        QTest::newRow("stray 150") << QByteArray("150 Opening data connection");
    }

    void lateReplyIsNotTakenForTheNextCommand()
    {
        QFETCH(QByteArray, late);
        ScriptedFtpPeer peer;
        peer.on("PWD", [&](const QByteArray &) {
            // The stray line arrives first and the real 257 arrives 50 ms later, so the client has
            // to keep waiting past the stray line.
            peer.reply(late); // left over from some earlier command, in before the real one
            QTimer::singleShot(50, &peer,
                               [&] { peer.reply("257 \"/hdd/movie\" is current directory"); });
        });
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        QVERIFY(client.pwd());
        QCOMPARE(client.lastReplyCode(), 257);
        // dirResult holds the path taken from between the quotes of the 257 reply.
        QCOMPARE(client.dirResult(), QByteArray("/hdd/movie"));
        // The following CWD still ends with 250, so the stray line did not throw the session out
        // of step.
        QVERIFY(client.cwd("x"));
        QCOMPARE(client.lastReplyCode(), 250);
    }

    void secondRequestOnTheSameSessionIsRefusedWhileOthersRun()
    {
        ScriptedFtpPeer peer;
        bool cwdAnswered = false;
        peer.on("CWD", [&](const QByteArray &) {
            // Delaying the CWD reply by 300 ms leaves a window in which the timer below calls into
            // the busy client.
            QTimer::singleShot(300, &peer, [&] {
                cwdAnswered = true;
                peer.reply("250 OK");
            });
        });
        ScriptedFtpPeer otherPeer;
        FtpClient client;
        FtpClient other; // the transfer dialog's own session beside the main one
        setUp(client, peer);
        setUp(other, otherPeer);
        QVERIFY(client.connectToHost());
        QVERIFY(other.connectToHost());

        bool keepAlive = true;
        FtpClient::Result keepAliveResult{};
        bool refusedWhilePending = false;
        bool otherDone = false;
        // This timer runs inside the cwd wait. pwd on the same client must return Busy before the
        // CWD reply arrives, while a second client on another peer may still finish its own
        // request meanwhile.
        QTimer::singleShot(50, &client, [&] {
            keepAlive = client.pwd();
            keepAliveResult = client.lastResult();
            refusedWhilePending = !cwdAnswered; // at once, not after the pending reply
            otherDone = other.pwd();
        });
        QVERIFY(client.cwd("/hdd"));
        QVERIFY(!keepAlive);
        QCOMPARE(keepAliveResult, FtpClient::Result::Busy);
        QVERIFY(refusedWhilePending);
        QVERIFY(otherDone);
        // The refused pwd never reached the wire.
        QVERIFY(!peer.verbs().contains("PWD"));
        QVERIFY(client.pwd()); // and afterwards it goes
    }

    void requestDoneHandlerMayStartTheNextRequest()
    {
        ScriptedFtpPeer peer;
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        QList<FtpClient::Request> done;
        bool pwdFromHandler = false;
        // As the commander does: a finished CWD asks for the directory and lists it.
        connect(&client, &FtpClient::requestDone, [&](FtpClient::Request request, int) {
            done << request;
            if (request == FtpClient::Request::Cwd)
                pwdFromHandler = client.pwd();
        });
        QVERIFY(client.cwd("movie"));
        QVERIFY(pwdFromHandler);
        QCOMPARE(done,
                 (QList<FtpClient::Request>{FtpClient::Request::Cwd, FtpClient::Request::Pwd}));
        // The first three verbs are the login, so CWD and then PWD follow it.
        QCOMPARE(peer.verbs().mid(3), (QByteArrayList{"CWD", "PWD"}));
    }

    void timeOutCountsFromTheLastSignOfProgress_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("pieceIntervalMs");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("ok");
        // 12 pieces 100 ms apart: longer in all than the time-out, never silent that long.
        QTest::newRow("slow but moving") << true << 100 << false << true;
        QTest::newRow("data stall") << true << 0 << true << false;
        QTest::newRow("no reply") << false << 0 << false << false;
    }

    void timeOutCountsFromTheLastSignOfProgress()
    {
        QFETCH(bool, answer);
        QFETCH(int, pieceIntervalMs);
        QFETCH(bool, stall);
        QFETCH(bool, ok);
        ScriptedFtpPeer peer;
        peer.on("RETR", [&](const QByteArray &) {
            // With answer false the peer stays silent after RETR, so the time-out has only the
            // control connection to wait on.
            if (answer)
                peer.transfer({.size = 1200,
                               .pieceSize = 100,
                               .pieceIntervalMs = pieceIntervalMs,
                               .stallForever = stall});
        });
        FtpClient client;
        setUp(client, peer);
        // The time-out is 500 ms of silence, not a limit on the whole request.
        client.setTimeout(500ms);
        QVERIFY(client.connectToHost());
        QSignalSpy closed(&client, &FtpClient::sessionClosed);
        CountingSink sink;
        QElapsedTimer clock;
        clock.start();

        QCOMPARE(client.get("file", &sink), ok);
        if (ok) {
            // Twelve pieces 100 ms apart take more than a second, so success here proves the timer
            // was reset on each piece.
            QVERIFY(clock.elapsed() > 1000);
            QCOMPARE(sink.count, 1200);
            return;
        }
        // The failing rows can only end after at least the full 500 ms with no progress.
        QCOMPARE(client.lastResult(), FtpClient::Result::TimedOut);
        QVERIFY(clock.elapsed() >= 500);
        // The reply may still come and must not answer a later command: the session is gone.
        QCOMPARE(closed.size(), 1);
        QVERIFY(!client.isConnected());
        // This late reply arrives after the session has closed, so no later command can take it as
        // its answer.
        peer.reply("226 Transfer complete");
    }

    void abortFromTheProgressEvent_data()
    {
        // The rows are download and upload, each in passive and in active mode.
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("passive");
        QTest::newRow("download") << false << true;
        QTest::newRow("upload") << true << true;
        QTest::newRow("active download") << false << false;
        QTest::newRow("active upload") << true << false;
    }

    void abortFromTheProgressEvent()
    {
        QFETCH(bool, upload);
        QFETCH(bool, passive);
        // 512 MiB is large enough that the transfer cannot finish before the abort at 1 MiB.
        constexpr qint64 size = 512 << 20;
        ScriptedFtpPeer peer;
        peer.on("RETR", [&](const QByteArray &) { peer.transfer({.size = size}); });
        peer.on("STOR", [&](const QByteArray &) { peer.transfer({.send = false}); });
        FtpClient client;
        setUp(client, peer);
        client.setPassive(passive);
        QVERIFY(client.connectToHost());
        qint64 last = 0;
        // progress passes its abort flag by reference; setting it to true asks the client to stop
        // the transfer in progress.
        connect(&client, &FtpClient::progress, [&](qint64 bytes, bool &abort) {
            last = bytes;
            abort = bytes >= (1 << 20);
        });
        CountingSink sink;
        ZeroSource source(size);
        QSignalSpy done(&client, &FtpClient::requestDone);

        // The put call reads from the source and the get call writes into the sink. Either one
        // returns false with Aborted and emits requestDone once.
        QVERIFY(!(upload ? client.put(&source, "file") : client.get("file", &sink)));
        QCOMPARE(client.lastResult(), FtpClient::Result::Aborted);
        QCOMPARE(done.size(), 1);
        QVERIFY(last >= (1 << 20));
        // transferredBytes equals the count given to the last progress call, the one that set
        // abort.
        QCOMPARE(client.transferredBytes(), last);
        // The command's own end came before the call returned; the next reply is the next's.
        QVERIFY(peer.data().isDone());
        QVERIFY(peer.data().transferred() < size);
        // "/hdd" comes back as the answer to PWD, which shows the aborted transfer's own final
        // reply was consumed before get or put returned.
        QVERIFY(client.pwd());
        QCOMPARE(client.dirResult(), QByteArray("/hdd"));
    }

    void abortThatTheServerNeverEndsDropsTheSession()
    {
        ScriptedFtpPeer peer;
        peer.on("RETR", [&](const QByteArray &) {
            peer.reply("150 Opening BINARY mode data connection");
            // The peer sends its 150 reply and starts the data, but never sends a final reply.
            peer.data().start({.size = 64 << 20}); // and no final reply, ever
        });
        FtpClient client;
        setUp(client, peer);
        // When the 300 ms time-out passes with no final reply, the client drops the session
        // instead of leaving that reply pending.
        client.setTimeout(300ms);
        QVERIFY(client.connectToHost());
        connect(&client, &FtpClient::progress,
                [](qint64 bytes, bool &abort) { abort = bytes >= (1 << 20); });
        QSignalSpy closed(&client, &FtpClient::sessionClosed);
        CountingSink sink;
        QVERIFY(!client.get("file", &sink));
        // The result stays Aborted even though the session ended on the time-out.
        QCOMPARE(client.lastResult(), FtpClient::Result::Aborted);
        QCOMPARE(closed.size(), 1); // its reply could still come and answer the next command
    }

    void refusedRequests_data()
    {
        QTest::addColumn<FtpClient::Request>("request");
        QTest::addColumn<QByteArray>("verb");
        // Each row pairs a request with the verb that the peer refuses: Ren starts with RNFR and
        // Quote here sends SITE.
        QTest::newRow("RETR") << FtpClient::Request::Get << QByteArray("RETR");
        QTest::newRow("STOR") << FtpClient::Request::Put << QByteArray("STOR");
        QTest::newRow("LIST") << FtpClient::Request::Dir << QByteArray("LIST");
        QTest::newRow("CWD") << FtpClient::Request::Cwd << QByteArray("CWD");
        QTest::newRow("SIZE") << FtpClient::Request::Size << QByteArray("SIZE");
        QTest::newRow("DELE") << FtpClient::Request::Dele << QByteArray("DELE");
        QTest::newRow("MKD") << FtpClient::Request::Mkd << QByteArray("MKD");
        QTest::newRow("RMD") << FtpClient::Request::Rmd << QByteArray("RMD");
        QTest::newRow("RNFR") << FtpClient::Request::Ren << QByteArray("RNFR");
        QTest::newRow("SITE") << FtpClient::Request::Quote << QByteArray("SITE");
    }

    void refusedRequests()
    {
        QFETCH(FtpClient::Request, request);
        QFETCH(QByteArray, verb);
        ScriptedFtpPeer peer;
        // Only the row's verb gets the 550 reply; the peer's other handlers answer as usual, so
        // the pwd at the end succeeds.
        peer.on(verb, [&](const QByteArray &) { peer.reply("550 No such file or directory."); });
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        QSignalSpy done(&client, &FtpClient::requestDone);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        ZeroSource source(1000);

        bool ok = true;
        switch (request) {
        case FtpClient::Request::Get:
            ok = client.get("missing", &target);
            break;
        case FtpClient::Request::Put:
            ok = client.put(&source, "missing");
            break;
        case FtpClient::Request::Dir:
            ok = client.dir(&target);
            break;
        case FtpClient::Request::Cwd:
            ok = client.cwd("missing");
            break;
        case FtpClient::Request::Size:
            ok = client.size("missing");
            break;
        case FtpClient::Request::Dele:
            ok = client.dele("missing");
            break;
        case FtpClient::Request::Mkd:
            ok = client.mkd("missing");
            break;
        case FtpClient::Request::Rmd:
            ok = client.rmd("missing");
            break;
        case FtpClient::Request::Ren:
            ok = client.ren("missing", "new");
            break;
        case FtpClient::Request::Quote:
            ok = client.quote("SITE chmod 644 missing");
            break;
        default:
            QFAIL("no such row");
        }
        QVERIFY(!ok);
        QCOMPARE(client.lastResult(), FtpClient::Result::Refused);
        QCOMPARE(client.lastReplyCode(), 550);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][0].value<FtpClient::Request>(), request);
        // requestDone carries the request and the reply code as its two arguments.
        QCOMPARE(done[0][1].toInt(), 550);
        // sizeResult is -1 in every row, including SIZE, where the refusal gives no size.
        QCOMPARE(client.sizeResult(), -1);
        // A refused RNFR must not be followed by RNTO.
        QVERIFY(!peer.verbs().contains("RNTO"));
        QVERIFY(target.data().isEmpty());
        QCOMPARE(source.pos(), 0); // not a byte read for a refused upload
        // A 550 refusal leaves the session open and usable.
        QVERIFY(client.isConnected());
        QVERIFY(client.pwd());
    }

    void countsBeyond4GiB_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("download") << false;
        QTest::newRow("upload") << true;
    }

    void countsBeyond4GiB()
    {
        QFETCH(bool, upload);
        // 2^32 + 4099 bytes overflows any 32-bit counter, so a wrapped count could not match.
        constexpr qint64 size = (qint64(1) << 32) + 4099;
        ScriptedFtpPeer peer;
        peer.on("RETR", [&](const QByteArray &) { peer.transfer({.size = size}); });
        peer.on("STOR", [&](const QByteArray &) { peer.transfer({.send = false}); });
        // The 213 reply's number must be parsed into a 64-bit size.
        peer.on("SIZE", [&](const QByteArray &) { peer.reply("213 " + QByteArray::number(size)); });
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        QVERIFY(client.size("big.ts"));
        QCOMPARE(client.sizeResult(), size);
        qint64 last = 0;
        bool monotonic = true;
        connect(&client, &FtpClient::progress, [&](qint64 bytes, bool &) {
            // Each progress count must be strictly larger than the one before it.
            monotonic = monotonic && bytes > last;
            last = bytes;
        });
        CountingSink sink;
        ZeroSource source(size);

        QVERIFY(upload ? client.put(&source, "big.ts") : client.get("big.ts", &sink));
        QCOMPARE(client.transferredBytes(), size);
        QCOMPARE(last, size);
        QVERIFY(monotonic);
        // For an upload the peer counts the bytes it received; for a download the sink counts
        // them.
        QCOMPARE(upload ? peer.data().transferred() : sink.count, size);
    }

    void activeModeTakesOnlyTheServersConnection()
    {
        ScriptedFtpPeer peer;
        int intruder = -1;
        peer.on("RETR", [&](const QByteArray &) {
            // Another host connects first, with data of its own.
            intruder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in source = ipv4("127.0.0.9", 0);
            ::bind(intruder, reinterpret_cast<sockaddr *>(&source), sizeof source);
            sockaddr_in target = ipv4(peer.activeAddress().constData(), peer.activePort());
            QCOMPARE(::connect(intruder, reinterpret_cast<sockaddr *>(&target), sizeof target), 0);
            ::send(intruder, "EVIL", 4, MSG_NOSIGNAL);
            // The peer's own data connection arrives 50 ms after the intruder's.
            QTimer::singleShot(50, &peer, [&] { peer.transfer({.size = 70000}); });
        });
        FtpClient client;
        setUp(client, peer);
        client.setPassive(false);
        QVERIFY(client.connectToHost());
        QBuffer target;
        target.open(QIODevice::WriteOnly);

        QVERIFY(client.get("file", &target));
        // In active mode the client sends PORT instead of PASV before RETR.
        QCOMPARE(peer.verbs().mid(3), (QByteArrayList{"PORT", "RETR"}));
        QCOMPARE(target.data(), patternBytes(0, 70000));
        char byte;
        // A result of 0 or less means the client closed the intruder's connection; the payload
        // matching the pattern shows its bytes were never read.
        QVERIFY(::recv(intruder, &byte, 1, 0) <= 0); // closed by the client, unread
        ::close(intruder);
    }

    void listingLineByLineAndIntoAStream()
    {
        QByteArray listing;
        QByteArrayList expected;
        // 40000 lines make the listing large enough to arrive across many reads.
        for (int i = 0; i < 40000; ++i) {
            expected << "-rw-r--r--    1 root     root         " + QByteArray::number(i * 1000)
                            + " Jan  1 00:00 file" + QByteArray::number(i) + ".ts";
            listing += expected.last() + "\r\n";
        }
        // A last line with no line end must still be delivered.
        expected << "last line without line end";
        listing += expected.last();
        ScriptedFtpPeer peer;
        peer.on("LIST", [&](const QByteArray &) { peer.transfer({.payload = listing}); });
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());

        QByteArrayList lines;
        // Without a stream, dir emits listingLine once for each line, without its line end.
        connect(&client, &FtpClient::listingLine, [&](const QByteArray &line) { lines << line; });
        QVERIFY(client.dir());
        QCOMPARE(lines.size(), expected.size());
        QCOMPARE(lines, expected);

        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        // With a stream, dir writes the raw bytes to it and emits no listingLine at all.
        QVERIFY(client.dir(&stream));
        QCOMPARE(stream.data(), listing);
        QCOMPARE(lines.size(), expected.size()); // no lines this time
    }

    void lineBreaksInNamesAreRefused()
    {
        ScriptedFtpPeer peer;
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        // A CR, an LF or a NUL in a name is refused with InvalidArgument before anything is sent.
        QVERIFY(!client.dele("a\r\nDELE b"));
        QCOMPARE(client.lastResult(), FtpClient::Result::InvalidArgument);
        QVERIFY(!client.get("a\nb", &target));
        QVERIFY(!client.ren("a", "b\rc"));
        // The explicit length of 8 keeps the embedded NUL in the command.
        QVERIFY(!client.quote(QByteArray("SITE x\0y", 8)));
        // Only the three login commands reached the peer.
        QCOMPARE(peer.commands().size(), 3); // USER, PASS, TYPE
    }

    void droppedSessionEndsTheWait()
    {
        ScriptedFtpPeer peer;
        peer.on("CWD", [&](const QByteArray &) {
            // The peer answers 421 and closes the control connection, which ends the client's wait
            // for the CWD reply.
            QTimer::singleShot(50, &peer, [&] {
                peer.reply("421 Timeout.");
                peer.closeControl();
            });
        });
        FtpClient client;
        setUp(client, peer);
        QVERIFY(client.connectToHost());
        QSignalSpy closed(&client, &FtpClient::sessionClosed);
        QVERIFY(!client.cwd("/hdd"));
        QVERIFY(!client.isConnected());
        QCOMPARE(closed.size(), 1);
        // Depending on whether the 421 line or the closed connection is seen first, the result is
        // either Refused or ConnectionLost.
        QVERIFY(client.lastResult() == FtpClient::Result::Refused
                || client.lastResult() == FtpClient::Result::ConnectionLost);
    }
};

// The test runs under QCoreApplication, so sockets and timers have an event loop without a GUI.
QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
