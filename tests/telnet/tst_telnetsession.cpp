/*
 * Tests the telnet session against a local TCP server that plays the box, and then against a
 * simulated box for login and commands. FakeBox owns the server end of one connection and collects
 * every byte the session writes. Connected pairs a FakeBox with a session and opens the link
 * between them. BoxShell feeds each data chunk to an OutputScanner, answers questions with "y" and
 * flags the end marker. The last three test slots share one session and shell through members, and
 * QTest runs slots in declaration order, so initSim, loginByExpectEvents and the command test must
 * stay in that order.
 */
#include "simbox.h"
#include "telnet/outputscanner.h"
#include "telnet/telnetsession.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

// The box end of one connection: the test writes each chunk and waits until the session has
// read it, so the chunk borders are the ones the test chose.
class FakeBox
{
public:
    // Port 0 lets the system pick a free port, which port() then reports; before listen() it
    // reports 0.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

    bool accept()
    {
        // A connection that has already arrived is taken without waiting; otherwise this waits up
        // to 5 s and returns false on timeout.
        if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(5000))
            return false;
        // Replaces any earlier peer, so after a reconnect only the newest connection is written to
        // and read from.
        m_peer.reset(m_server.nextPendingConnection());
        // Everything the session writes piles up in m_received until takeReceived() clears it, so
        // a later received() call also returns older replies.
        QObject::connect(m_peer.get(), &QTcpSocket::readyRead, m_peer.get(),
                         [this] { m_received += m_peer->readAll(); });
        return true;
    }

    void send(Telnet::TelnetSession &session, const QByteArray &chunk)
    {
        // The spy is made before the write so that an emission for this chunk cannot be missed. A
        // chunk made only of telnet commands never emits dataAvailable, so such chunks are written
        // through peer() instead.
        QSignalSpy read(&session, &Telnet::TelnetSession::dataAvailable);
        m_peer->write(chunk);
        m_peer->flush();
        // On timeout QVERIFY marks the test failed but returns only from this helper, not from the
        // calling test.
        QVERIFY(read.wait(5000));
    }

    // What the session sent, once `count` bytes are there.
    QByteArray received(qsizetype count)
    {
        // Returns the whole buffer, not just `count` bytes. On timeout it only warns and returns
        // what came, so the caller's QCOMPARE shows the difference.
        if (!QTest::qWaitFor([&] { return m_received.size() >= count; }, 5000))
            qWarning("only %lld of %lld bytes came", static_cast<long long>(m_received.size()),
                     static_cast<long long>(count));
        return m_received;
    }
    QByteArray takeReceived()
    {
        // Pending events are handled first, so bytes already on the socket are taken in before the
        // buffer is emptied.
        QCoreApplication::processEvents();
        return std::exchange(m_received, {});
    }
    QTcpSocket *peer() const { return m_peer.get(); }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    QByteArray m_received;
};

// Members are destroyed in reverse order, so the session goes before the box and its server.
struct Connected
{
    FakeBox box;
    Telnet::TelnetSession session;

    bool open()
    {
        // Listens only on the first call, so a second open() reuses the same port and the same
        // FakeBox.
        if (box.port() == 0 && !box.listen())
            return false;
        QSignalSpy up(&session, &Telnet::TelnetSession::sessionConnected);
        session.connectToBox(QStringLiteral("127.0.0.1"), box.port());
        // sessionConnected may already have fired while accept() waited, so the count is checked
        // before waiting again.
        return box.accept() && (up.count() > 0 || up.wait(5000)) && session.isConnected();
    }
};

// The runner's part that the tests need: one command, its end marker, "y" to questions.
class BoxShell
{
public:
    explicit BoxShell(Telnet::TelnetSession &session)
        : m_session(session)
    {
        QObject::connect(&session, &Telnet::TelnetSession::dataAvailable, &session,
                         [this](const QByteArray &chunk) {
                             // The scanner sees each chunk before it is added to output. Answering
                             // the prompt and setting m_done happen inside the same dataAvailable
                             // emission that carried the text.
                             const Telnet::OutputScanner::Result r = scanner.feed(chunk);
                             output += chunk;
                             if (scanner.MtdScanActive)
                                 scanner.scanMtd(chunk);
                             if (r.answerPrompt)
                                 m_session.send("y\n");
                             if (r.commandDone)
                                 m_done = true;
                         });
    }

    // commandBytes wraps the line with the end-marker echo; the echo seen at the box shows "ls
    // /var/share/dvb2001" as "ls /var/share/dvb2001; echo \">>> DONE <<<\";".
    bool run(const QString &line) { return runBytes(Telnet::OutputScanner::commandBytes(line)); }

    // Resets the scanner, the flag and output before sending, so a marker from the previous
    // command cannot end this wait. Returns false at once if send fails; otherwise waits up to 10
    // s for commandDone.
    bool runBytes(const QByteArray &bytes)
    {
        scanner.startCommand();
        m_done = false;
        output.clear();
        if (!m_session.send(bytes))
            return false;
        return QTest::qWaitFor([this] { return m_done; }, 10000);
    }

    bool done() const { return m_done; }

    // Public so tests can switch on MtdScanActive and read the Mtd counts after a command.
    Telnet::OutputScanner scanner;
    QByteArray output;

private:
    Telnet::TelnetSession &m_session;
    bool m_done = false;
};

} // namespace

class TestTelnetSession : public QObject
{
    Q_OBJECT
private slots:
    void expectAcrossChunks_data();
    void expectAcrossChunks();
    void ringHoldsTheLast640Bytes_data();
    void ringHoldsTheLast640Bytes();
    void eventsAnswerInOrderAndConsumeTheirText();
    void removeAllEvents();
    void negotiationAndIacBothWays();
    void refusedConnection();
    void closedByTheBox();
    void disconnectFromBox();
    void garbageAndAHugeLine();
    void outputComesInBoundedChunks();
    void negotiationFloodFromAServerThatNeverReads();

    void initSim();
    void loginByExpectEvents();
    void commandsWithEndMarkerQuestionAndMtdScan();
    void cleanupTestCase();

private:
    // Created in initSim and shared by the two slots after it; cleanupTestCase frees them.
    std::unique_ptr<SimBox> m_sim;
    std::unique_ptr<Telnet::TelnetSession> m_simSession;
    std::unique_ptr<BoxShell> m_shell;
};

// `fired` is 0 or 1. Because a matched event is removed, the "fires once" row gets a single signal
// even though "login" arrives twice.
void TestTelnetSession::expectAcrossChunks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("search");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<int>("fired");

    QTest::newRow("in one chunk") << QList<QByteArray>{"korvex login: "} << QByteArray("login")
                                  << true << 1;
    QTest::newRow("cut in two") << QList<QByteArray>{"Pass", "word: "} << QByteArray("password")
                                << true << 1;
    QTest::newRow("cut in three") << QList<QByteArray>{"root", "@", " korvex:/> "}
                                  << QByteArray("root@ ") << true << 1;
    QTest::newRow("Login: with ignore case")
        << QList<QByteArray>{"Login: "} << QByteArray("login") << true << 1;
    QTest::newRow("case counts without the flag")
        << QList<QByteArray>{"Password: "} << QByteArray("password") << false << 0;
    // The 700 filler bytes push the start of the first chunk out of the ring, but "logi" at its
    // end stays and joins "n: " from the next chunk.
    QTest::newRow("cut after a long chunk")
        << QList<QByteArray>{QByteArray(700, 'x') + "logi", "n: "} << QByteArray("login") << true
        << 1;
    QTest::newRow("fires once") << QList<QByteArray>{"login: ", "login: "} << QByteArray("login")
                                << true << 1;
}

// Runs each row over a fresh connection, adding event 7 before any data, and checks the signal
// count, the id it carries and whether the event is still registered.
void TestTelnetSession::expectAcrossChunks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, search);
    QFETCH(bool, ignoreCase);
    QFETCH(int, fired);
    Connected c;
    QVERIFY(c.open());
    QSignalSpy matched(&c.session, &Telnet::TelnetSession::stringMatch);
    c.session.addEvent(7, search, {},
                       ignoreCase ? Telnet::TelnetSession::IgnoreCase
                                  : Telnet::TelnetSession::NoFlags);
    for (const QByteArray &chunk : chunks)
        c.box.send(c.session, chunk);
    QCOMPARE(matched.count(), fired);
    if (fired)
        QCOMPARE(matched.at(0).at(0).toInt(), 7);
    // A matched event is removed and an unmatched one stays: 1 - 1 = 0 events left, or 1 - 0 = 1.
    QCOMPARE(c.session.eventCount(), 1 - fired);
}

// "login" is 5 bytes: with 635 more the text is 640 bytes and fits whole, with 636 it is 641 and
// its "l" is gone.
void TestTelnetSession::ringHoldsTheLast640Bytes_data()
{
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("fires");
    // "login" followed by this many bytes, then an event for it and one more byte.
    QTest::newRow("whole text still in the ring") << 635 << true;
    QTest::newRow("first letter just pushed out") << 636 << false;
    QTest::newRow("long gone") << 5000 << false;
}

void TestTelnetSession::ringHoldsTheLast640Bytes()
{
    QFETCH(int, after);
    QFETCH(bool, fires);
    Connected c;
    QVERIFY(c.open());
    QSignalSpy matched(&c.session, &Telnet::TelnetSession::stringMatch);
    c.box.send(c.session, "login" + QByteArray(after, '.'));
    QVERIFY(c.session.inputRing().size() <= Telnet::TelnetSession::inputRingSize);
    // The event is added after the text has arrived; the single "!" makes the session scan again,
    // and the match can only come from what the ring still holds.
    c.session.addEvent(1, "login");
    c.box.send(c.session, "!");
    QCOMPARE(matched.count(), fires ? 1 : 0);
}

// Each matched reply is sent to the box, each matched text is consumed, and events that are still
// waiting keep their turn.
void TestTelnetSession::eventsAnswerInOrderAndConsumeTheirText()
{
    Connected c;
    QVERIFY(c.open());
    QList<int> ids;
    QObject::connect(&c.session, &Telnet::TelnetSession::stringMatch, &c.session,
                     [&](int id) { ids.append(id); });
    const auto ignoreCase = Telnet::TelnetSession::IgnoreCase;
    c.session.addEvent(1, "login", "root\r\n", ignoreCase);
    c.session.addEvent(2, "password", "plover\r\n", ignoreCase);
    c.session.addEvent(10, "root@ ", {}, ignoreCase);
    // Case-sensitive, so the lower-case "login" in the banner and in the echo never matches it.
    c.session.addEvent(5, "LOGIN", {}, Telnet::TelnetSession::NoFlags);

    c.box.send(c.session, "\r\nKorvex Linux\r\n\r\nkorvex login: ");
    // Six bytes is the length of "root\r\n"; the buffer holds nothing else yet.
    QCOMPARE(c.box.received(6), QByteArray("root\r\n"));
    c.box.takeReceived();
    // Event 1 took its "login" with it; the same text in the echo is new input, but 5 wants
    // upper case.
    c.box.send(c.session, "root\r\nPassword: ");
    // takeReceived() emptied the buffer, so these 8 bytes are only the password reply.
    QCOMPARE(c.box.received(8), QByteArray("plover\r\n"));
    c.box.send(c.session, "\r\n\r\nroot@ korvex:/> ");
    QCOMPARE(ids, (QList<int>{1, 2, 10}));
    QVERIFY(c.session.hasEvent(5));
    // Both words match, but event 5 fires once because a match removes it.
    c.box.send(c.session, "LOGIN LOGIN");
    QCOMPARE(ids, (QList<int>{1, 2, 10, 5}));
    QCOMPARE(c.session.eventCount(), 0);
}

// removeEvent returns true for an id it removed and false when the id is no longer there.
// removeAllEvents drops event 1 as well, so neither text draws a reply.
void TestTelnetSession::removeAllEvents()
{
    Connected c;
    QVERIFY(c.open());
    QSignalSpy matched(&c.session, &Telnet::TelnetSession::stringMatch);
    c.session.addEvent(1, "login", "root\r\n", Telnet::TelnetSession::IgnoreCase);
    c.session.addEvent(2, "password", "x\r\n", Telnet::TelnetSession::IgnoreCase);
    QVERIFY(c.session.removeEvent(2));
    QVERIFY(!c.session.removeEvent(2));
    c.session.removeAllEvents();
    c.box.send(c.session, "login: password: ");
    QCOMPARE(matched.count(), 0);
    QCOMPARE(c.box.takeReceived(), QByteArray());
}

// A doubled 0xFF on the wire stands for one 0xFF data byte in both directions. Negotiation bytes
// are answered and never reach dataAvailable.
void TestTelnetSession::negotiationAndIacBothWays()
{
    Connected c;
    QVERIFY(c.open());
    QSignalSpy data(&c.session, &Telnet::TelnetSession::dataAvailable);
    c.box.send(c.session, QByteArray("\xff\xfb\x01"
                                     "A\xff\xff"
                                     "B"));
    QCOMPARE(data.at(0).at(0).toByteArray(), QByteArray("A\xff"
                                                        "B"));
    QCOMPARE(c.box.received(3), QByteArray("\xff\xfd\x01")); // DO ECHO
    c.box.takeReceived();
    QVERIFY(c.session.send("x\xffy"));
    // The single 0xFF in "x\xffy" goes out doubled, giving 4 bytes.
    QCOMPARE(c.box.received(4), QByteArray("x\xff\xffy"));
    // A chunk of nothing but commands is no data.
    c.box.peer()->write("\xff\xfb\x03");
    // The buffer was not cleared after the last check: 4 bytes from the send plus the 3-byte reply
    // gives 7.
    QCOMPARE(c.box.received(7), QByteArray("x\xff\xffy\xff\xfd\x03"));
    QCOMPARE(data.count(), 1);
}

void TestTelnetSession::refusedConnection()
{
    quint16 port;
    {
        // The probe listens only long enough to get a free port and closes at the end of the
        // block, so nothing listens there when the session connects.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Telnet::TelnetSession session;
    QSignalSpy up(&session, &Telnet::TelnetSession::sessionConnected);
    QSignalSpy failed(&session, &Telnet::TelnetSession::connectFailed);
    QSignalSpy closed(&session, &Telnet::TelnetSession::sessionClosed);
    session.connectToBox(QStringLiteral("127.0.0.1"), port);
    QVERIFY(failed.wait(5000));
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    QCOMPARE(up.count(), 0);
    QCOMPARE(closed.count(), 0);
    QString error;
    // With no connection, send returns false and fills the optional error string.
    QVERIFY(!session.send("ls\n", &error));
    QCOMPARE(error, QStringLiteral("Socket is not connected"));
}

void TestTelnetSession::closedByTheBox()
{
    Connected c;
    QVERIFY(c.open());
    QSignalSpy data(&c.session, &Telnet::TelnetSession::dataAvailable);
    QSignalSpy closed(&c.session, &Telnet::TelnetSession::sessionClosed);
    // The text and the close are written back to back; the session should deliver the text before
    // reporting the close.
    c.box.peer()->write("reboot: Restarting system\r\n");
    c.box.peer()->disconnectFromHost();
    QVERIFY(closed.wait(5000));
    QCOMPARE(data.count(), 1); // what came before the close is still delivered
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.session.send("ls\n"));
    // Gives a second sessionClosed time to show up, so that the count proves there was only one.
    QTest::qWait(50);
    QCOMPARE(closed.count(), 1);
}

void TestTelnetSession::disconnectFromBox()
{
    Connected c;
    QVERIFY(c.open());
    QSignalSpy closed(&c.session, &Telnet::TelnetSession::sessionClosed);
    c.session.disconnectFromBox();
    // sessionClosed may come during the call or later, so the count is checked before waiting.
    QVERIFY(closed.count() == 1 || closed.wait(5000));
    QVERIFY(!c.session.isConnected());
    // Connecting again while up first drops the old session, with its event.
    QVERIFY(c.open());
    QSignalSpy closedAgain(&c.session, &Telnet::TelnetSession::sessionClosed);
    c.session.connectToBox(QStringLiteral("127.0.0.1"), c.box.port());
    // Checked without waiting: the old session's close is reported during connectToBox itself.
    QCOMPARE(closedAgain.count(), 1);
    QTest::qWait(50); // and not once more when the dropped socket's end comes in
    QCOMPARE(closedAgain.count(), 1);
}

void TestTelnetSession::garbageAndAHugeLine()
{
    // Random bytes with many 0xFF, then a 1 MB line without a line end: nothing fires by
    // mistake, the ring stays small, and a prompt and a marker after it are still found.
    Connected c;
    QVERIFY(c.open());
    // The shell and the event listen at the same time, so the end marker and the login prompt must
    // both be found after the flood.
    BoxShell shell(c.session);
    shell.scanner.startCommand();
    QSignalSpy matched(&c.session, &Telnet::TelnetSession::stringMatch);
    c.session.addEvent(1, "login", "root\r\n", Telnet::TelnetSession::IgnoreCase);
    // A fixed seed gives the same bytes on every run. About one byte in four is forced to 0xFF,
    // and the rest are random.
    QRandomGenerator random(5);
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    for (char &b : garbage)
        b = random.bounded(4) == 0 ? char(0xff) : char(random.bounded(256));
    garbage.replace("ogin", "ogxn"); // the one text that must not be in there
    garbage.replace("OGIN", "OGXN");
    // IAC SE twice ends a subnegotiation that the garbage may have left open.
    c.box.peer()->write(garbage + "\xff\xf0\xff\xf0" + QByteArray(1024 * 1024, 'z'));
    // Waits until the box socket has handed every byte to the system, then gives the session time
    // to read it.
    QVERIFY(QTest::qWaitFor([&] { return c.box.peer()->bytesToWrite() == 0; }, 10000));
    QTest::qWait(100);
    QCOMPARE(matched.count(), 0);
    QVERIFY(c.session.inputRing().size() <= Telnet::TelnetSession::inputRingSize);
    // Clears whatever the session answered to the garbage, so received(6) below sees only the
    // login reply.
    c.box.takeReceived(); // refusals of the options the garbage asked for
    c.box.send(c.session, "\r\n>>> DONE <<<\r\nkorvex login: ");
    // The session reads in bounded pieces: on a busy machine the tail of the huge line may
    // still be on its way when the prompt is sent.
    QTRY_COMPARE_WITH_TIMEOUT(matched.count(), 1, 10000);
    QTRY_VERIFY(shell.done());
    // received() returns the whole buffer; it equals "root\r\n" only if the session answered
    // nothing else after the clear.
    QCOMPARE(c.box.received(6), QByteArray("root\r\n"));
}

void TestTelnetSession::outputComesInBoundedChunks()
{
    // The box writes 8 MB while we are busy: the kernel holds what it can, and the session
    // hands it on in pieces no handler has to fear.
    Connected c;
    QVERIFY(c.open());
    qsizetype total = 0;
    qsizetype largest = 0;
    // Adds up every delivered chunk and keeps the largest one, to prove that no byte is lost or
    // doubled and that no chunk is above maxChunk.
    connect(&c.session, &Telnet::TelnetSession::dataAvailable, this, [&](const QByteArray &chunk) {
        total += chunk.size();
        largest = std::max(largest, chunk.size());
    });
    const QByteArray output(8'000'000, 'x');
    c.box.peer()->write(output);
    c.box.peer()->waitForBytesWritten(500); // only the box's socket runs meanwhile
    QTRY_COMPARE_WITH_TIMEOUT(total, output.size(), 30000);
    QVERIFY2(largest <= Telnet::TelnetSession::maxChunk, qPrintable(QString::number(largest)));
}

void TestTelnetSession::negotiationFloodFromAServerThatNeverReads()
{
    // Each IAC DO is answered with IAC WONT; the server sends millions and reads nothing.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Telnet::TelnetSession session;
    QByteArray seen;
    connect(&session, &Telnet::TelnetSession::dataAvailable, this,
            [&](const QByteArray &chunk) { seen = (seen + chunk).right(16); });
    session.connectToBox(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(server.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> box(server.nextPendingConnection());
    // With a small system buffer and a 1-byte read buffer the box takes in almost nothing, so the
    // session's replies back up on its side.
    box->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    box->setReadBufferSize(1); // Qt stops taking from the kernel
    // 3,000,000 requests of 3 bytes each make 9,000,000 bytes, each calling for its own reply. The
    // check is that the replies held back stay within maxReplyBacklog while data still gets
    // through.
    const QByteArray requests = QByteArray("\xff\xfd\x63", 3).repeated(3'000'000);
    box->write(requests);
    box->write("\r\nstill here\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains("still here"), 60000);
    QVERIFY(session.isConnected());
    QVERIFY2(session.pendingOutput() <= Telnet::TelnetSession::maxReplyBacklog,
             qPrintable(QString::number(session.pendingOutput())));
}

// Only starts the simulated box and builds the session and shell; connecting is left to
// loginByExpectEvents.
void TestTelnetSession::initSim()
{
    m_sim = std::make_unique<SimBox>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    m_simSession = std::make_unique<Telnet::TelnetSession>();
    m_shell = std::make_unique<BoxShell>(*m_simSession);
}

void TestTelnetSession::loginByExpectEvents()
{
    QVERIFY(m_simSession);
    Telnet::TelnetSession &session = *m_simSession;
    QList<int> ids;
    QObject::connect(&session, &Telnet::TelnetSession::stringMatch, &session,
                     [&ids](int id) { ids.append(id); });
    // The login script of a reconnect.
    const auto ignoreCase = Telnet::TelnetSession::IgnoreCase;
    // Clears any earlier events before the script is set up, so leftover texts cannot fire.
    session.removeAllEvents();
    session.addEvent(1, "login", "root\r\n", ignoreCase);
    session.addEvent(2, "password", "plover\r\n", ignoreCase);
    session.addEvent(10, "root@ ", {}, ignoreCase);
    QSignalSpy up(&session, &Telnet::TelnetSession::sessionConnected);
    session.connectToBox(m_sim->address());
    QVERIFY(up.wait(5000));
    // The three events fire in script order as the sim sends the login prompt, the password prompt
    // and the shell prompt; each one is removed when it fires.
    QTRY_COMPARE_WITH_TIMEOUT(ids, (QList<int>{1, 2, 10}), 10000);
    QCOMPARE(session.eventCount(), 0);
    QVERIFY(m_sim->waitForLog(QStringLiteral("box.log"), "login root"));
    const QByteArray options = m_sim->readLog(QStringLiteral("telnet-options.log"));
    // The sim logs the terminal type and window size that the session sent during negotiation.
    QVERIFY(options.contains("recv SB TTYPE IS vt100"));
    QVERIFY(options.contains("recv SB NAWS 80x25"));
    QVERIFY(!m_sim->readLog(QStringLiteral("telnet.log")).contains("plover"));
}

void TestTelnetSession::commandsWithEndMarkerQuestionAndMtdScan()
{
    // Depends on the session that loginByExpectEvents connected.
    QVERIFY(m_simSession && m_simSession->isConnected());
    BoxShell &shell = *m_shell;

    QVERIFY(shell.run(QStringLiteral("ls /var/share/dvb2001")));
    QVERIFY(shell.output.contains("services.dat"));
    // The echo came first and did not end the wait: the marker line did.
    QVERIFY(shell.output.startsWith("ls /var/share/dvb2001; echo \">>> DONE <<<\";\r\n"));
    QVERIFY(shell.output.contains(">>> DONE <<<\r\n"));

    // mke2fs asks "Proceed anyway? (y,n)" and waits for the answer.
    QVERIFY(shell.run(QStringLiteral("umount /mnt/cf")));
    QVERIFY(shell.run(QStringLiteral("mke2fs /dev/hdc1")));
    QVERIFY(shell.output.contains("? (y,n)"));
    QVERIFY(m_sim->waitForLog(QStringLiteral("box.log"), "format /dev/hdc1 ext2"));

    // The scan runs only while the /proc/mtd output comes in; the expected counts follow from the
    // sim's partition list.
    shell.scanner.MtdScanActive = true;
    QVERIFY(shell.run(QStringLiteral("cat /proc/mtd")));
    shell.scanner.MtdScanActive = false;
    QCOMPARE(shell.scanner.MtdCramfs, 0);
    QCOMPARE(shell.scanner.MtdSquashfs, 1);
    QCOMPARE(shell.scanner.MtdJffs2, 2);
    QCOMPARE(shell.scanner.MtdWholeFlash, 4);

    // A raw 0xFF both ways, doubled on the wire, through a file on the box.
    QVERIFY(shell.runBytes("echo -n A\xff"
                           "B > /var/tmp/iac; echo \">>> DONE <<<\";\n"));
    QFile file(m_sim->hostPath(QStringLiteral("/var/tmp/iac")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("A\xff"
                                        "B"));
    QVERIFY(shell.run(QStringLiteral("cat /var/tmp/iac")));
    // `echo -n` left no line end in the file, so the marker follows "B" directly.
    QVERIFY(shell.output.contains("\r\nA\xff"
                                  "B>>> DONE <<<\r\n"));
}

// The shell goes first, then the session, then the box it was connected to.
void TestTelnetSession::cleanupTestCase()
{
    m_shell.reset();
    m_simSession.reset();
    m_sim.reset();
}

QTEST_GUILESS_MAIN(TestTelnetSession)
#include "tst_telnetsession.moc"
