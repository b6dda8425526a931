/*
 * Integration tests that run the server on a free port of all addresses and drive it over real UDP
 * from RawClient peers, each on a loopback address of its own. init() gives each test function a
 * fresh temporary folder and server, and some tests replace that server through startServer() with
 * a shorter receive time-out. Every transferComplete signal is appended to m_results, and
 * waitForCompletions() spins the event loop until the expected number has arrived, also checking
 * on which thread the slot ran. The tests cover source addresses and ports, refusals, retries and
 * time-outs, block number wrap, failed uploads, concurrency, floods, the transfer cap, a
 * descriptor shortage and two installed command-line clients.
 */
#include "rawclient.h"
#include "server.h"
#include "tftppacket.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <sys/resource.h>

using namespace Tftp;

namespace {

// Draws from the global generator, so contents differ from run to run.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray request(quint16 opcode, const QByteArray &fields)
{
    QByteArray out;
    out.append(char(opcode >> 8)).append(char(opcode & 0xff)).append(fields);
    return out;
}

// Any 127.0.0.n is a loopback address on Linux, so clients and server addresses can all differ
// without extra setup.
QHostAddress loopback(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

} // namespace

class TestTftpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void transfersAnswerFromTheAddressAsked_data();
    void transfersAnswerFromTheAddressAsked();
    void refusedRequests_data();
    void refusedRequests();
    void strangerGetsUnknownTransferId();
    void retriesThenTimeout_data();
    void retriesThenTimeout();
    void lostFinalAckEndsAsSuccess();
    void blockNumbersWrapOnTheWire();
    void failedUploadLeavesOldFile_data();
    void failedUploadLeavesOldFile();
    void repeatedRequestStartsOneTransfer();
    void severalTransfersAtOnce();
    void floodOfDatagramsLeavesNoThread();
    void requestsBeyondTheCapAreRefused();
    void descriptorStormIsSurvived();
    void curlClient();
    void tftpHpaClient();

private:
    void writeFile(const QString &name, const QByteArray &content);
    QByteArray readFile(const QString &name);
    void startServer(int timeoutMs = 1500);
    void waitForCompletions(int count, int timeoutMs = 10000);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Server> m_server;
    // Results of transferComplete, in the order they arrived.
    QList<TransferResult> m_results;
    // Set if the slot ever runs on a thread other than the test object's.
    bool m_completedOnOtherThread = false;
};

// Runs before each test function, so no file, result or server is shared between them.
void TestTftpServer::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_results.clear();
    m_completedOnOtherThread = false;
    startServer();
}

// The server goes first, so the folder it serves outlives it.
void TestTftpServer::cleanup()
{
    m_server.reset();
    m_folder.reset();
}

void TestTftpServer::startServer(int timeoutMs)
{
    m_server = std::make_unique<Server>(m_folder->path(), QHostAddress::Any, 0);
    m_server->setReceiveTimeout(timeoutMs);
    QString error;
    QVERIFY2(m_server->activate(&error), qPrintable(error));
    QVERIFY(m_server->port() != 0);
    connect(m_server.get(), &Server::transferComplete, this, [this](const TransferResult &r) {
        if (QThread::currentThread() != thread())
            m_completedOnOtherThread = true;
        m_results.append(r);
    });
}

void TestTftpServer::waitForCompletions(int count, int timeoutMs)
{
    // Keeps the event loop running until exactly count results are there, or fails after
    // timeoutMs.
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), count, timeoutMs);
    QVERIFY(!m_completedOnOtherThread);
}

void TestTftpServer::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(QDir(m_folder->path()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

QByteArray TestTftpServer::readFile(const QString &name)
{
    QFile file(QDir(m_folder->path()).filePath(name));
    // A marker instead of an empty array, so a missing file never equals empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void TestTftpServer::transfersAnswerFromTheAddressAsked_data()
{
    QTest::addColumn<int>("serverAddress");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("blockSize");

    QTest::newRow("download via 127.0.0.2") << 2 << false << 0;
    QTest::newRow("download blksize 1432 via 127.0.0.3") << 3 << false << 1432;
    QTest::newRow("upload via 127.0.0.2") << 2 << true << 0;
    QTest::newRow("download via 127.0.0.1") << 1 << false << 0;
}

void TestTftpServer::transfersAnswerFromTheAddressAsked()
{
    // The client's own address differs from the one it asked: a transfer socket that sends
    // from the host's first address would be rejected by a strict client.
    QFETCH(int, serverAddress);
    QFETCH(bool, upload);
    QFETCH(int, blockSize);
    startServer(200); // the upload's last ACK waits one time-out for a repeated block

    const QByteArray content = randomBytes(5000);
    RawClient client(loopback(20));
    QVERIFY(client.isBound());
    if (upload) {
        writeFile(QStringLiteral("image.bin"), "old content");
        QVERIFY(client.upload(loopback(serverAddress), m_server->port(), "image.bin", content));
    } else {
        writeFile(QStringLiteral("image.bin"), content);
        QCOMPARE(client.download(loopback(serverAddress), m_server->port(), "image.bin", blockSize),
                 content);
    }
    // The transfer must answer from the address the request went to.
    QCOMPARE(client.peer(), loopback(serverAddress));
    QVERIFY(client.peerPort() != m_server->port()); // a port of its own per transfer

    waitForCompletions(1);
    const TransferResult &result = m_results.first();
    QVERIFY(result.succeeded);
    QCOMPARE(result.bytes, content.size());
    QCOMPARE(result.peerAddress, QStringLiteral("127.0.0.20"));
    QCOMPARE(result.direction, upload ? Direction::Write : Direction::Read);
    QCOMPARE(readFile(QStringLiteral("image.bin")), content);
    // After the upload the file holds the new content and no other file is left in the folder.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{"image.bin"});
    QVERIFY(m_server->isActive()); // the server goes on; the window decides to stop it
    QCOMPARE(m_server->runningTransfers(), 0);
}

void TestTftpServer::refusedRequests_data()
{
    using namespace Qt::StringLiterals;
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text"); // %1: the client's port

    // The code column is the numeric error code expected in the ERROR packet.
    QTest::newRow("missing file") << request(1, "nix.bin\0octet\0"_ba) << 1
                                  << u"Datei nix.bin kann nicht geöffnet werden"_s;
    QTest::newRow("folder") << request(1, "sub\0octet\0"_ba) << 1
                            << u"Datei sub kann nicht geöffnet werden"_s;
    QTest::newRow("upload into missing folder") << request(2, "none/x.bin\0octet\0"_ba) << 3
                                                << u"Datei none/x.bin kann nicht erstellt werden"_s;
    QTest::newRow("upload over a folder")
        << request(2, "sub\0octet\0"_ba) << 3 << u"Datei sub kann nicht erstellt werden"_s;
    QTest::newRow("absolute name") << request(1, "/etc/hostname\0octet\0"_ba) << 2
                                   << u"Zugriff auf /etc/hostname verweigert."_s;
    QTest::newRow("upload out of the folder")
        << request(2, "../evil\0octet\0"_ba) << 2 << u"Zugriff auf ../evil verweigert."_s;
    QTest::newRow("mode mail") << request(1, "image.bin\0mail\0"_ba) << 4
                               << u"Nicht unterstützter Transfer-Modus: \"mail\""_s;
    QTest::newRow("ACK on port 69")
        << request(4, "\0\1"_ba) << 4 << u"Unerwartete Operation von 127.0.0.21:%1"_s;
    QTest::newRow("truncated") << QByteArray(1, '\0') << 4
                               << u"Unerwartete Operation von 127.0.0.21:%1"_s;
    QTest::newRow("blksize not a number") << request(1, "image.bin\0octet\0blksize\0x\0"_ba) << 0
                                          << u"'x' ist kein gültiger Integerwert"_s;
}

void TestTftpServer::refusedRequests()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, code);
    QFETCH(QString, text);

    // Gives the rows a folder and a file to aim at.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("sub")));
    writeFile(QStringLiteral("image.bin"), "x");
    QSignalSpy refused(m_server.get(), &Server::requestRefused);
    RawClient client(loopback(21));
    client.send(datagram, loopback(2), m_server->port());
    const auto answer = client.receive();
    QVERIFY(answer);
    QCOMPARE(answer->senderAddress(), loopback(2));
    QCOMPARE(answer->senderPort(), m_server->port());
    QCOMPARE(answer->data(),
             errorPacket(ErrorCode(code), QString(text).replace(QStringLiteral("%1"),
                                                                QString::number(client.port()))));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(m_server->runningTransfers(), 0);

    // Nothing started, nothing ends, and the server takes the next request.
    QCOMPARE(client.download(loopback(2), m_server->port(), "image.bin"), QByteArray("x"));
    // A refusal emits no transferComplete, so the download afterwards is the only completion.
    waitForCompletions(1);
    // No refused upload may leave a file behind.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{"image.bin"});
}

void TestTftpServer::strangerGetsUnknownTransferId()
{
    const QByteArray content = randomBytes(1500);
    writeFile(QStringLiteral("image.bin"), content);
    RawClient client(loopback(22));
    client.send(request(1, QByteArray("image.bin\0octet\0", 16)), loopback(1), m_server->port());
    // 1500 bytes come as 512, 512 and 476: the loop below acknowledges DATA 1 and 2, stops at the
    // short DATA 3, and the ACK 3 after it ends the transfer.
    auto data1 = client.receive();
    QVERIFY(data1);
    QCOMPARE(data1->data(), dataPacket(1, content.first(512)));

    // Another port on the client's own address, and another address.
    for (RawClient *stranger : {new RawClient(loopback(22)), new RawClient(loopback(23))}) {
        const std::unique_ptr<RawClient> owned(stranger);
        stranger->send(ackPacket(1), client.peer(), client.peerPort());
        const auto answer = stranger->receive();
        QVERIFY(answer);
        QCOMPARE(answer->data(), errorPacket(ErrorCode::UnknownTransferId, "Unknown transfer ID"));
        // The rejection comes from the transfer's port, and the transfer itself carries on below.
        QCOMPARE(answer->senderPort(), client.peerPort());
    }

    QByteArray received = data1->data().mid(4);
    for (quint16 block = 1; received.size() < content.size() + 1; ++block) {
        client.reply(ackPacket(block));
        const auto next = client.receive();
        QVERIFY(next);
        QCOMPARE(fieldOf(next->data()), quint16(block + 1));
        received += next->data().mid(4);
        if (next->data().size() < 516)
            break;
    }
    client.reply(ackPacket(3));
    QCOMPARE(received, content);
    waitForCompletions(1);
    QVERIFY(m_results.first().succeeded);
}

void TestTftpServer::retriesThenTimeout_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("shortened") << 150;
    QTest::newRow("as shipped") << 1500;
}

void TestTftpServer::retriesThenTimeout()
{
    // A client that never acknowledges gets DATA 1 three times, one time-out apart, then the
    // ERROR.
    QFETCH(int, timeoutMs);
    startServer(timeoutMs);
    writeFile(QStringLiteral("image.bin"), QByteArray(2000, 'x'));
    RawClient client(loopback(24));
    client.send(request(1, QByteArray("image.bin\0octet\0", 16)), loopback(1), m_server->port());
    QElapsedTimer timer;
    QList<qint64> arrivals;
    for (int i = 0; i < 3; ++i) {
        // Waits a time-out plus three seconds, so a late first DATA still passes.
        const auto datagram = client.receive(timeoutMs + 3000);
        QVERIFY(datagram);
        if (i == 0)
            timer.start();
        arrivals.append(timer.elapsed());
        QCOMPARE(datagram->data(), dataPacket(1, QByteArray(512, 'x')));
    }
    const auto error = client.receive(timeoutMs + 3000);
    QVERIFY(error);
    arrivals.append(timer.elapsed());
    QCOMPARE(error->data(), errorPacket(ErrorCode::IllegalOperation, "Zeitüberschreitung"));
    // The gaps between arrivals must lie between three quarters of a time-out and a time-out plus
    // a second: at 150 ms, from 112 to 1149 ms.
    for (int i = 1; i < arrivals.size(); ++i) {
        const qint64 gap = arrivals[i] - arrivals[i - 1];
        QVERIFY2(gap >= timeoutMs * 3 / 4 && gap < timeoutMs + 1000,
                 qPrintable(QString::number(gap)));
    }
    waitForCompletions(1);
    QVERIFY(!m_results.first().succeeded);
    QCOMPARE(m_results.first().failure, QStringLiteral("Zeitüberschreitung"));
    // Listens two time-outs, at most 500 ms: 300 ms for the shortened row.
    QVERIFY(!client.receive(std::min(2 * timeoutMs, 500))); // and then nothing
}

// The client never acknowledges the short DATA 1, and the transfer still counts as successful.
void TestTftpServer::lostFinalAckEndsAsSuccess()
{
    startServer(150);
    writeFile(QStringLiteral("image.bin"), "short");
    RawClient client(loopback(25));
    client.send(request(1, QByteArray("image.bin\0octet\0", 16)), loopback(1), m_server->port());
    const auto data1 = client.receive();
    QVERIFY(data1);
    QCOMPARE(data1->data(), dataPacket(1, "short"));
    waitForCompletions(1);
    QVERIFY(m_results.first().succeeded);
    // Two time-outs of 150 ms pass without a repeat of the last block.
    QVERIFY(!client.receive(300)); // the last block is not sent again
}

void TestTftpServer::blockNumbersWrapOnTheWire()
{
    // 65540 blocks of 8 bytes: the block after 65535 is 0.
    const QByteArray content = randomBytes(qsizetype(65539) * 8 + 5);
    // 65539 full blocks and a last one of 5 bytes; that last one travels as block 4 after the
    // wrap.
    writeFile(QStringLiteral("big.bin"), content);
    RawClient client(loopback(26));
    // With 8-byte blocks the client asks for the option, so the server must first answer with an
    // OACK.
    QCOMPARE(client.download(loopback(1), m_server->port(), "big.bin", 8), content);
    waitForCompletions(1);
    QVERIFY(m_results.first().succeeded);
}

void TestTftpServer::failedUploadLeavesOldFile_data()
{
    QTest::addColumn<bool>("peerError");
    QTest::newRow("error from the client") << true;
    QTest::newRow("client vanishes") << false;
}

void TestTftpServer::failedUploadLeavesOldFile()
{
    QFETCH(bool, peerError);
    // A 100 ms time-out lets the row with the silent client end quickly.
    startServer(100);
    writeFile(QStringLiteral("image.bin"), "old content");
    RawClient client(loopback(27));
    client.send(request(2, QByteArray("image.bin\0octet\0", 16)), loopback(1), m_server->port());
    // ACK 0 invites the first block.
    QVERIFY(client.receive());
    client.reply(dataPacket(1, QByteArray(512, 'n')));
    const auto ack1 = client.receive();
    QVERIFY(ack1);
    QCOMPARE(ack1->data(), ackPacket(1));
    if (peerError) {
        client.reply(errorPacket(ErrorCode::DiskFull, "Abbruch"));
        const auto answer = client.receive();
        QVERIFY(answer);
        // The server answers the client's ERROR with one of its own before ending.
        QCOMPARE(answer->data(), errorPacket(ErrorCode::NotDefined, "Operation abgebrochen"));
    }
    waitForCompletions(1);
    QVERIFY(!m_results.first().succeeded);
    // The failed upload must leave the old file and no partial file beside it.
    QCOMPARE(readFile(QStringLiteral("image.bin")), QByteArray("old content"));
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{"image.bin"});
}

void TestTftpServer::repeatedRequestStartsOneTransfer()
{
    // The client repeats its request before our DATA 1 reaches it: one transfer answers.
    writeFile(QStringLiteral("image.bin"), "content");
    RawClient client(loopback(28));
    const QByteArray rrq = request(1, QByteArray("image.bin\0octet\0", 16));
    client.send(rrq, loopback(1), m_server->port());
    // Both requests come from the same port before any answer is read.
    client.send(rrq, loopback(1), m_server->port());
    const auto first = client.receive();
    QVERIFY(first);
    QCOMPARE(first->data(), dataPacket(1, "content"));
    // The default time-out of 1500 ms means DATA 1 is not resent within 400 ms, so anything
    // arriving here would come from a second transfer.
    QVERIFY(!client.receive(400));
    QCOMPARE(m_server->runningTransfers(), 1);
    // "content" is shorter than a block, so ACK 1 ends the transfer.
    client.reply(ackPacket(1));
    waitForCompletions(1);

    // From the same port once it answered, the same request is a new one.
    QCOMPARE(client.download(loopback(1), m_server->port(), "image.bin"), QByteArray("content"));
    waitForCompletions(2);
}

void TestTftpServer::severalTransfersAtOnce()
{
    constexpr int count = 4;
    QList<QByteArray> contents;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < count; ++i) {
        // Sizes 3000, 3700, 4400 and 5100 bytes need 6 to 10 blocks, so none ends before block 2.
        contents.append(randomBytes(3000 + i * 700));
        writeFile(QStringLiteral("f%1.bin").arg(i), contents[i]);
        clients.push_back(std::make_unique<RawClient>(loopback(30 + i)));
        clients[i]->send(
            request(1, QStringLiteral("f%1.bin").arg(i).toUtf8() + '\0' + "octet" + '\0'),
            loopback(1), m_server->port());
    }
    // Round robin, one block each: all four run side by side.
    QList<QByteArray> received(count);
    QList<bool> done(count, false);
    // Each round reads one block from every client still running and acknowledges it, so the
    // server has to serve them in turn.
    for (quint16 block = 1; done.contains(false); ++block) {
        for (int i = 0; i < count; ++i) {
            if (done[i])
                continue;
            const auto datagram = clients[i]->receive();
            QVERIFY(datagram);
            QCOMPARE(fieldOf(datagram->data()), block);
            received[i] += datagram->data().mid(4);
            clients[i]->reply(ackPacket(block));
            // A DATA shorter than 516 bytes, header plus 512, ends that client's file.
            done[i] = datagram->data().size() < 516;
        }
        // After block 2 every transfer has been acknowledged twice and none has finished, so all
        // four must count as running.
        if (block == 2)
            QCOMPARE(m_server->runningTransfers(), count);
    }
    QCOMPARE(received, contents);
    waitForCompletions(count);
    for (const TransferResult &result : m_results)
        QVERIFY(result.succeeded);
}

void TestTftpServer::floodOfDatagramsLeavesNoThread()
{
    // Random datagrams on port 69 and on a transfer's port, then 40 requests whose clients never
    // answer: everything ends, no thread stays behind, and the server still serves.
    startServer(100);
    m_server->setMaxTransfers(64); // all 41 run, none is refused as one too many
    writeFile(QStringLiteral("image.bin"), QByteArray(3000, 'i'));
    // Counts the process's threads through /proc, so threads left over after the flood show up.
    const int threadsBefore = int(QDir(QStringLiteral("/proc/self/task")).count());
    // A fixed seed makes lengths and opcode bytes the same on every run; the contents still come
    // from the global generator.
    QRandomGenerator random(4711);
    RawClient noise(loopback(35));
    RawClient client(loopback(36));
    // This client reads DATA 1 and never answers, so its transfer times out too: with the 40
    // below, 41 results.
    client.send(request(1, QByteArray("image.bin\0octet\0", 16)), loopback(1), m_server->port());
    QVERIFY(client.receive());
    for (int i = 0; i < 300; ++i) {
        QByteArray datagram = randomBytes(random.bounded(40));
        // On odd turns the second byte, the opcode's low byte, becomes 0 to 7.
        if (i % 2 && datagram.size() > 1)
            datagram[1] = char(random.bounded(8)); // known opcodes more often
        // Every third datagram goes to the running transfer's port, the rest to the main port.
        noise.send(datagram, loopback(1), i % 3 ? m_server->port() : client.peerPort());
    }
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<RawClient>(loopback(37)));
        silent.back()->send(request(1, QByteArray("image.bin\0octet\0", 16)), loopback(1),
                            m_server->port());
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_results.size() >= 41 && m_server->runningTransfers() == 0, 10000);
    // The thread count must come back to where it was.
    QTRY_COMPARE(int(QDir(QStringLiteral("/proc/self/task")).count()), threadsBefore);
    RawClient later(loopback(38));
    QCOMPARE(later.download(loopback(1), m_server->port(), "image.bin"), QByteArray(3000, 'i'));
}

void TestTftpServer::requestsBeyondTheCapAreRefused()
{
    // Six clients ask at once, three may run: the other three hear so at once instead of
    // waiting for answers that never come.
    startServer(100);
    m_server->setMaxTransfers(3);
    writeFile(QStringLiteral("image.bin"), QByteArray(3000, 'i'));
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<RawClient>(loopback(39)));
        clients.back()->send(request(1, QByteArray("image.bin\0octet\0", 16)), loopback(1),
                             m_server->port());
    }
    int data = 0;
    int busy = 0;
    for (const auto &client : clients) {
        // Every client gets exactly one answer: DATA 1 or the busy ERROR.
        const auto answer = client->receive();
        QVERIFY(answer);
        if (opcodeOf(answer->data()) == quint16(Opcode::Data))
            ++data;
        else if (answer->data() == errorPacket(ErrorCode::NotDefined, Server::busyText()))
            ++busy;
    }
    QCOMPARE(data, 3);
    QCOMPARE(busy, 3);
    // The three running transfers never get an ACK and end by time-out.
    waitForCompletions(3);
    RawClient later(loopback(39));
    QCOMPARE(later.download(loopback(1), m_server->port(), "image.bin"), QByteArray(3000, 'i'));
}

void TestTftpServer::descriptorStormIsSurvived()
{
    // 1000 clients that ask and vanish, with the descriptors running out long before the cap
    // is reached: each request either runs or is refused, and once the storm has timed out
    // the server serves again.
    startServer(100);
    writeFile(QStringLiteral("image.bin"), QByteArray(3000, 'i'));
    // Counts open descriptors through /proc before the soft limit is lowered.
    const int open = int(QDir(QStringLiteral("/proc/self/fd")).count());
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &old) == 0);
    rlimit low = old;
    low.rlim_cur = rlim_t(open + 40); // room for a handful of transfers only
    QVERIFY(setrlimit(RLIMIT_NOFILE, &low) == 0);
    // The guard restores the old limit when the function returns, so the final download still runs
    // under the low one.
    const auto restore = qScopeGuard([&old] { setrlimit(RLIMIT_NOFILE, &old); });
    QSignalSpy refused(m_server.get(), &Server::requestRefused);
    for (int i = 0; i < 1000; ++i) {
        // Each client is destroyed at the end of its turn, closing its socket, so descriptors come
        // back.
        RawClient client(loopback(40 + i % 8));
        if (!client.isBound()) { // the descriptors are all taken: let the server work
            QTest::qWait(20);
            continue;
        }
        client.send(request(1, QByteArray("image.bin\0octet\0", 16)), loopback(1),
                    m_server->port());
        // Lets the server read the request before the next one is sent.
        QCoreApplication::processEvents();
    }
    // All transfers must end by time-out within 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->runningTransfers() == 0, 20000);
    // With so few descriptors, some requests must have been refused.
    QVERIFY(refused.count() > 0);
    QVERIFY(m_server->isActive());
    RawClient later(loopback(48));
    QCOMPARE(later.download(loopback(1), m_server->port(), "image.bin"), QByteArray(3000, 'i'));
}

void TestTftpServer::curlClient()
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        QSKIP("curl is not installed");
    startServer(200);
    const QByteArray content = randomBytes(100000);
    writeFile(QStringLiteral("image.bin"), content);
    const QString url = QStringLiteral("tftp://127.0.0.1:%1/").arg(m_server->port());
    const QString local = QDir(m_folder->path()).filePath(QStringLiteral("local.bin"));

    struct Run
    {
        QStringList arguments;
        QByteArray verboseLine; // in curl's -v output
    };
    // The first run downloads, the second downloads again with block size 1432 and looks for the
    // verbose line that confirms the OACK, the third uploads local.bin as upload.bin; an empty
    // line matches any output.
    const QList<Run> runs = {
        {{url + "image.bin", "-o", local}, {}},
        {{"-v", "--tftp-blksize", "1432", url + "image.bin", "-o", local},
         "blksize parsed from OACK (1432) requested (1432)"},
        {{"-T", local, url + "upload.bin"}, {}},
    };
    for (const Run &run : runs) {
        QProcess process;
        // -sS hides progress but keeps errors; the client's own 20 s limit runs out before the 25
        // s wait.
        process.start(curl, QStringList{"-sS", "--max-time", "20"} + run.arguments);
        QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 25000);
        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(process.exitCode() == 0, errors.constData());
        QVERIFY2(errors.contains(run.verboseLine), errors.constData());
        // After each run local.bin holds the file: downloaded by the first two runs, left
        // untouched by the upload.
        QCOMPARE(readFile(QStringLiteral("local.bin")), content);
    }
    // Three runs, three transfers.
    waitForCompletions(3);
    QCOMPARE(readFile(QStringLiteral("upload.bin")), content);
    for (const TransferResult &result : m_results)
        QVERIFY(result.succeeded);
}

void TestTftpServer::tftpHpaClient()
{
    // tftp-hpa drops packets that come from another address than the one it asked.
    const QString tftp = QStandardPaths::findExecutable(QStringLiteral("tftp"));
    if (tftp.isEmpty())
        QSKIP("tftp-hpa is not installed");
    startServer(200);
    const QByteArray content = randomBytes(70000);
    writeFile(QStringLiteral("image.bin"), content);
    const QStringList commands
        = {QStringLiteral("get image.bin local.bin"), QStringLiteral("put local.bin upload.bin")};
    for (const QString &command : commands) {
        QProcess process;
        // The working folder is the served one, so local.bin lands there and readFile() finds it.
        process.setWorkingDirectory(m_folder->path());
        process.start(tftp, {"-m", "binary", "127.0.0.2", QString::number(m_server->port()), "-c",
                             command.section(u' ', 0, 0), command.section(u' ', 1, 1),
                             command.section(u' ', 2, 2)});
        QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 25000);
        const QByteArray output = process.readAll() + process.readAllStandardError();
        QVERIFY2(process.exitCode() == 0, output.constData());
        // "rror" matches both "Error" and "error".
        QVERIFY2(!output.contains("timed out") && !output.contains("rror"), output.constData());
    }
    waitForCompletions(2);
    QCOMPARE(readFile(QStringLiteral("local.bin")), content);
    QCOMPARE(readFile(QStringLiteral("upload.bin")), content);
}

QTEST_GUILESS_MAIN(TestTftpServer)
#include "tst_tftpserver.moc"
