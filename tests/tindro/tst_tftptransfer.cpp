/*
 * Tests the TFTP transfer state machine without a network: each call to start, received or
 * timedOut returns a Step that holds the packet to send (empty for none), whether the transfer has
 * finished, whether it succeeded, and a failure text. In the read direction the Transfer serves a
 * device's bytes as DATA blocks and expects ACKs. In the write direction it stores the client's
 * DATA blocks in a device and ACKs them. The helpers build and check packets, download plays an
 * obedient client, and FailDevice makes writes fail once a byte budget is spent.
 */
#include "tftppacket.h"
#include "transfer.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

using namespace Tftp;
using Step = Transfer::Step;

namespace {

const QString peer = QStringLiteral("127.0.0.1");
constexpr quint16 peerPort = 1234;

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray data(quint16 block, const QByteArray &payload)
{
    return dataPacket(block, payload);
}

bool isData(const QByteArray &packet, quint16 block)
{
    return opcodeOf(packet) == quint16(Opcode::Data) && fieldOf(packet) == block;
}

bool isAck(const QByteArray &packet, quint16 block)
{
    // Requiring exactly 4 bytes rejects an ACK that carries trailing bytes, so a DATA or malformed
    // packet with the same opcode field cannot pass as an ACK.
    return packet.size() == 4 && opcodeOf(packet) == quint16(Opcode::Ack)
           && fieldOf(packet) == block;
}

bool isError(const QByteArray &packet, quint16 code, const QString &text)
{
    // The trailing zero check makes sure the error text is terminated, not merely followed by the
    // end of the datagram.
    return opcodeOf(packet) == quint16(Opcode::Error) && fieldOf(packet) == code
           && errorTextOf(packet) == text && packet.endsWith('\0');
}

// Accepts a set number of bytes, then refuses, as a full disk does.
class FailDevice : public QIODevice
{
public:
    // Opening in the constructor lets the device be handed to a Transfer directly; reads always
    // fail because only the write direction uses it.
    explicit FailDevice(qint64 capacity)
        : m_capacity(capacity)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        // A write that would cross the capacity is refused whole, with no partial write. Example:
        // with capacity 1100 after 1024 bytes, a 276-byte block fails and the count stays at 1024.
        if (m_written + size > m_capacity)
            return -1;
        m_written += size;
        return size;
    }

private:
    qint64 m_capacity;
    qint64 m_written = 0;
};

// Plays a client that acknowledges every DATA; returns the bytes received.
QByteArray download(Transfer &transfer, int blockSize, bool *succeeded, QList<int> *sizes = nullptr)
{
    QByteArray received;
    Step step = transfer.start();
    // A positive block size means the server must first answer with OACK, which the client
    // confirms with ACK 0 before DATA 1 arrives.
    if (blockSize > 0) {
        if (step.packet != oackPacket(blockSize))
            return "no OACK";
        step = transfer.received(ackPacket(0));
    }
    quint16 expected = 1;
    while (!step.finished) {
        if (!isData(step.packet, expected))
            return "unexpected packet";
        const QByteArray payload = step.packet.mid(headerSize);
        received += payload;
        if (sizes)
            sizes->append(int(payload.size()));
        // expected is a quint16, so after 65535 it wraps to 0 just as the block numbers on the
        // wire must.
        step = transfer.received(ackPacket(expected++));
    }
    *succeeded = step.succeeded;
    return received;
}

} // namespace

// Each slot with a matching _data slot runs once per row added there, and every row builds a fresh
// Transfer over an in-memory or failing device.
class TestTftpTransfer : public QObject
{
    Q_OBJECT

private slots:
    void readBlocks_data();
    void readBlocks();
    void writeBlocks_data();
    void writeBlocks();
    void threeTriesThenTimeout_data();
    void threeTriesThenTimeout();
    void lostFinalAckStillSucceeds();
    void lostFinalDataIsSentAgain();
    void duplicateAckSendsNothing();
    void duplicateDataIsAcknowledgedAgain();
    void blockNumbersWrap_data();
    void blockNumbersWrap();
    void errorFromPeer_data();
    void errorFromPeer();
    void unexpectedPackets_data();
    void unexpectedPackets();
    void storageFailures_data();
    void storageFailures();
};

void TestTftpTransfer::readBlocks_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<QList<int>>("blocks");

    // A block shorter than the block size ends a transfer. 1000 bytes give 512 + 488, while 1024
    // bytes fill two blocks exactly and need an empty third block to end; an empty file is a
    // single empty block.
    QTest::newRow("1000 bytes") << 1000 << 0 << QList<int>{512, 488};
    QTest::newRow("1024 bytes end with an empty block") << 1024 << 0 << QList<int>{512, 512, 0};
    QTest::newRow("empty file") << 0 << 0 << QList<int>{0};
    // With an option block size the same rule holds: 3000 = 1432 + 1432 + 136 and 70000 = 65464 +
    // 4536, and sizes below 512 such as 100 are honoured too.
    QTest::newRow("blksize 1432") << 3000 << 1432 << QList<int>{1432, 1432, 136};
    QTest::newRow("blksize 100 below 512") << 250 << 100 << QList<int>{100, 100, 50};
    QTest::newRow("blksize 65464") << 70000 << 65464 << QList<int>{65464, 4536};
}

void TestTftpTransfer::readBlocks()
{
    QFETCH(int, fileSize);
    QFETCH(int, blockSize);
    QFETCH(QList<int>, blocks);

    QByteArray content = randomBytes(fileSize);
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    Transfer transfer(Direction::Read, &file, blockSize, peer, peerPort);
    bool succeeded = false;
    QList<int> sizes;
    QCOMPARE(download(transfer, blockSize, &succeeded, &sizes), content);
    QCOMPARE(sizes, blocks);
    QVERIFY(succeeded);
    QVERIFY(transfer.isFinished());
    QCOMPARE(transfer.bytes(), fileSize);
}

void TestTftpTransfer::writeBlocks_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<int>("blockSize");

    QTest::newRow("1000 bytes") << 1000 << 0;
    QTest::newRow("1024 bytes") << 1024 << 0;
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("blksize 1432") << 5000 << 1432;
}

void TestTftpTransfer::writeBlocks()
{
    QFETCH(int, fileSize);
    QFETCH(int, blockSize);

    const QByteArray content = randomBytes(fileSize);
    QByteArray stored;
    QBuffer file(&stored);
    QVERIFY(file.open(QIODevice::WriteOnly));
    Transfer transfer(Direction::Write, &file, blockSize, peer, peerPort);
    int commits = 0;
    transfer.setCommit([&] {
        ++commits;
        return stored == content; // all of it is there before the last ACK
    });

    Step step = transfer.start();
    // Zero means no option was negotiated, so the default of 512 applies and the first reply is
    // ACK 0 rather than an OACK.
    const int size = blockSize > 0 ? blockSize : 512;
    QCOMPARE(step.packet, blockSize > 0 ? oackPacket(blockSize) : ackPacket(0));
    quint16 block = 0;
    for (qsizetype pos = 0;; pos += size) {
        ++block;
        step = transfer.received(data(block, content.mid(pos, size)));
        QVERIFY(isAck(step.packet, block));
        // The loop sends one block more than full blocks cover. For 1024 bytes: positions 0 and
        // 512 send full blocks, position 1024 sends an empty block 3, then 1536 > 1024 breaks. For
        // an empty file, block 1 is empty and 512 > 0 breaks at once.
        if (pos + size > content.size())
            break;
        // The commit must not run before the final short block; it runs exactly once, and it sees
        // all the content before the last ACK is returned.
        QCOMPARE(commits, 0);
    }
    QCOMPARE(commits, 1);
    QVERIFY(!step.finished); // waits whether the client repeats the last block
    // The final time-out without a repeated block ends the write with success and sends nothing.
    step = transfer.timedOut();
    QVERIFY(step.finished);
    QVERIFY(step.succeeded);
    QVERIFY(step.packet.isEmpty());
}

void TestTftpTransfer::threeTriesThenTimeout_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<QByteArray>("first");

    QTest::newRow("read: DATA 1") << int(Direction::Read) << 0 << data(1, QByteArray(512, 'x'));
    QTest::newRow("read: OACK") << int(Direction::Read) << 1432 << oackPacket(1432);
    QTest::newRow("write: ACK 0") << int(Direction::Write) << 0 << ackPacket(0);
    QTest::newRow("write: OACK") << int(Direction::Write) << 8192 << oackPacket(8192);
}

void TestTftpTransfer::threeTriesThenTimeout()
{
    QFETCH(int, direction);
    QFETCH(int, blockSize);
    QFETCH(QByteArray, first);

    QByteArray content(2000, 'x');
    QBuffer file(&content);
    QVERIFY(
        file.open(direction == int(Direction::Read) ? QIODevice::ReadOnly : QIODevice::WriteOnly));
    Transfer transfer(Direction(direction), &file, blockSize, peer, peerPort);
    // The first packet is sent once by start and once more on each of the first two time-outs; the
    // third time-out gives up with an error packet and the failure text.
    QCOMPARE(transfer.start().packet, first);
    QCOMPARE(transfer.timedOut().packet, first);
    QCOMPARE(transfer.timedOut().packet, first);
    const Step step = transfer.timedOut();
    QVERIFY(isError(step.packet, 4, QStringLiteral("Zeitüberschreitung")));
    QVERIFY(step.finished);
    QVERIFY(!step.succeeded);
    QCOMPARE(step.failure, QStringLiteral("Zeitüberschreitung"));
}

void TestTftpTransfer::lostFinalAckStillSucceeds()
{
    // 600 bytes make blocks of 512 and 88, so DATA 2 is the short final block.
    QByteArray content(600, 'x');
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    Transfer transfer(Direction::Read, &file, 0, peer, peerPort);
    QVERIFY(isData(transfer.start().packet, 1));
    QVERIFY(isData(transfer.received(ackPacket(1)).packet, 2));
    // No ACK arrives for the final block: the time-out ends the read as a success instead of
    // resending, since the client may have the data and only its ACK was lost.
    const Step step = transfer.timedOut();
    QVERIFY(step.packet.isEmpty());
    QVERIFY(step.finished);
    QVERIFY(step.succeeded);
}

void TestTftpTransfer::lostFinalDataIsSentAgain()
{
    // The client that missed the short last block repeats its previous ACK: then the silence
    // after it does not mean success, and the time-out sends the block again.
    QByteArray content(600, 'x');
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    Transfer transfer(Direction::Read, &file, 0, peer, peerPort);
    transfer.start();
    const QByteArray last = transfer.received(ackPacket(1)).packet;
    QVERIFY(isData(last, 2));
    // A repeated ACK 1 sends nothing immediately, but it changes what the following time-out does.
    QVERIFY(transfer.received(ackPacket(1)).packet.isEmpty());
    Step step = transfer.timedOut();
    QVERIFY(!step.finished);
    QCOMPARE(step.packet, last);
    step = transfer.received(ackPacket(2));
    QVERIFY(step.finished);
    QVERIFY(step.succeeded);
}

void TestTftpTransfer::duplicateAckSendsNothing()
{
    // Sorcerer's Apprentice: a late DATA 2 makes the client acknowledge it twice. Answering
    // both ACKs would send DATA 3 twice, and every block after it as well.
    QByteArray content(2000, 'x');
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    Transfer transfer(Direction::Read, &file, 0, peer, peerPort);
    transfer.start();
    QVERIFY(isData(transfer.received(ackPacket(1)).packet, 2));
    const QByteArray third = transfer.received(ackPacket(2)).packet;
    QVERIFY(isData(third, 3));
    // Old ACKs 2, 1 and 0 and the ACK 7 for a block not yet sent are all ignored, and none of them
    // ends the transfer.
    for (quint16 stale : {2, 1, 0, 7}) {
        const Step step = transfer.received(ackPacket(stale));
        QVERIFY(step.packet.isEmpty());
        QVERIFY(!step.finished);
    }
    QCOMPARE(transfer.timedOut().packet, third); // only the time-out sends again
    QVERIFY(isData(transfer.received(ackPacket(3)).packet, 4));
}

void TestTftpTransfer::duplicateDataIsAcknowledgedAgain()
{
    // Our ACK got lost, so the client sends the block again: it is stored once, ACKed twice.
    QByteArray stored;
    QBuffer file(&stored);
    QVERIFY(file.open(QIODevice::WriteOnly));
    Transfer transfer(Direction::Write, &file, 0, peer, peerPort);
    transfer.start();
    const QByteArray block1(512, 'a');
    QVERIFY(isAck(transfer.received(data(1, block1)).packet, 1));
    QVERIFY(isAck(transfer.received(data(1, block1)).packet, 1));
    // A block far ahead of the expected one is dropped without an answer and without an error, and
    // the transfer goes on.
    QVERIFY(transfer.received(data(5, block1)).packet.isEmpty()); // from nowhere: ignored
    QVERIFY(isAck(transfer.received(data(2, "end")).packet, 2));
    QVERIFY(isAck(transfer.received(data(2, "end")).packet, 2)); // last ACK lost as well
    // Both repetitions are answered, yet the stored bytes below show each block written only once.
    QVERIFY(transfer.timedOut().succeeded);
    QCOMPARE(stored, block1 + "end");
}

void TestTftpTransfer::blockNumbersWrap_data()
{
    QTest::addColumn<int>("direction");
    QTest::newRow("read") << int(Direction::Read);
    QTest::newRow("write") << int(Direction::Write);
}

void TestTftpTransfer::blockNumbersWrap()
{
    // More than 65535 blocks of 8 bytes: block 65535 is followed by 0, then 1.
    QFETCH(int, direction);
    constexpr int blockSize = 8;
    // Five blocks past 65535 force the 16-bit block number through zero. The content is 65539 × 8
    // + 3 = 524315 bytes, so the last block holds 3 bytes and there are 65540 blocks in all.
    constexpr int blockCount = 65535 + 5;
    QByteArray content = randomBytes(qsizetype(blockCount - 1) * blockSize + 3);

    if (direction == int(Direction::Read)) {
        QBuffer file(&content);
        QVERIFY(file.open(QIODevice::ReadOnly));
        Transfer transfer(Direction::Read, &file, blockSize, peer, peerPort);
        bool succeeded = false;
        QList<int> sizes;
        QCOMPARE(download(transfer, blockSize, &succeeded, &sizes), content); // checks numbers
        QVERIFY(succeeded);
        QCOMPARE(sizes.size(), blockCount);
        return;
    }

    QByteArray stored;
    QBuffer file(&stored);
    QVERIFY(file.open(QIODevice::WriteOnly));
    Transfer transfer(Direction::Write, &file, blockSize, peer, peerPort);
    QCOMPARE(transfer.start().packet, oackPacket(blockSize));
    QList<quint16> around; // block numbers near the wrap
    quint16 block = 0;
    for (int i = 0; i < blockCount; ++i) {
        ++block;
        // Indices 65533 to 65537 correspond to block numbers i + 1 modulo 65536, which gives
        // 65534, 65535, 0, 1 and 2 as compared below.
        if (i >= 65533 && i <= 65537)
            around.append(block);
        const Step step
            = transfer.received(data(block, content.mid(qsizetype(i) * blockSize, blockSize)));
        QVERIFY2(isAck(step.packet, block), qPrintable(QString::number(i)));
    }
    QCOMPARE(around, (QList<quint16>{65534, 65535, 0, 1, 2}));
    QVERIFY(transfer.timedOut().succeeded);
    QCOMPARE(stored, content);
}

void TestTftpTransfer::errorFromPeer_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<bool>("succeeded");

    QTest::newRow("read") << int(Direction::Read) << errorPacket(ErrorCode::DiskFull, "voll")
                          << false;
    QTest::newRow("write") << int(Direction::Write)
                           << errorPacket(ErrorCode::NotDefined, "abgebrochen") << false;
    QTest::newRow("text without zero")
        << int(Direction::Read) << QByteArray("\0\5\0\1kaputt", 10) << false;
    QTest::newRow("code only") << int(Direction::Read) << QByteArray("\0\5\0\0", 4) << false;
}

void TestTftpTransfer::errorFromPeer()
{
    QFETCH(int, direction);
    QFETCH(QByteArray, error);
    QFETCH(bool, succeeded);

    QByteArray content(2000, 'x');
    QBuffer file(&content);
    QVERIFY(
        file.open(direction == int(Direction::Read) ? QIODevice::ReadOnly : QIODevice::WriteOnly));
    Transfer transfer(Direction(direction), &file, 0, peer, peerPort);
    transfer.start();
    const Step step = transfer.received(error);
    // Whatever the peer sent, the Transfer answers with error 0 and its own fixed text, and the
    // peer's text is carried into the failure message.
    QVERIFY(isError(step.packet, 0, QStringLiteral("Operation abgebrochen")));
    QVERIFY(step.finished);
    QCOMPARE(step.succeeded, succeeded);
    QVERIFY2(step.failure.contains(errorTextOf(error)), qPrintable(step.failure));
    // After finishing, a time-out produces no packet.
    QVERIFY(transfer.timedOut().packet.isEmpty()); // over: nothing more goes out
}

void TestTftpTransfer::unexpectedPackets_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QByteArray>("packet");

    QTest::newRow("DATA in a read") << int(Direction::Read) << data(1, "x");
    QTest::newRow("ACK in a write") << int(Direction::Write) << ackPacket(0);
    // The RRQ, OACK, unknown opcode, truncated and empty packets must all be rejected the same way
    // as packets of the wrong direction.
    QTest::newRow("RRQ") << int(Direction::Read) << QByteArray("\0\1f\0octet\0", 10);
    QTest::newRow("OACK") << int(Direction::Read) << oackPacket(512);
    QTest::newRow("opcode 9") << int(Direction::Write) << QByteArray("\0\x09\0\1", 4);
    QTest::newRow("short ACK") << int(Direction::Read) << QByteArray("\0\4\0", 3);
    QTest::newRow("empty") << int(Direction::Read) << QByteArray();
    QTest::newRow("short ERROR") << int(Direction::Write) << QByteArray("\0\5", 2);
    // 513 bytes exceed the default block size of 512, so the block is refused rather than stored.
    QTest::newRow("DATA beyond the block size")
        << int(Direction::Write) << data(1, QByteArray(513, 'x'));
}

void TestTftpTransfer::unexpectedPackets()
{
    QFETCH(int, direction);
    QFETCH(QByteArray, packet);

    QByteArray content(2000, 'x');
    QBuffer file(&content);
    QVERIFY(
        file.open(direction == int(Direction::Read) ? QIODevice::ReadOnly : QIODevice::WriteOnly));
    Transfer transfer(Direction(direction), &file, 0, peer, peerPort);
    transfer.start();
    const Step step = transfer.received(packet);
    QVERIFY(isError(step.packet, 4, QStringLiteral("Unerwartete Operation von 127.0.0.1:1234")));
    QVERIFY(step.finished);
    QVERIFY(!step.succeeded);
}

void TestTftpTransfer::storageFailures_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<bool>("commitWorks");
    QTest::addColumn<int>("stoppedAt");

    // The 1300 bytes arrive as blocks of 512, 512 and 276. With capacity 1100 the third write
    // fails after 1024 bytes; with capacity 0 the first block already fails at 0; with room for
    // all, the commit's false still fails the transfer after all 1300 bytes.
    QTest::newRow("disk full in block 3") << qint64(1100) << true << 1024;
    QTest::newRow("disk full at once") << qint64(0) << true << 0;
    QTest::newRow("rename fails") << qint64(1 << 20) << false << 1300;
}

void TestTftpTransfer::storageFailures()
{
    QFETCH(qint64, capacity);
    QFETCH(bool, commitWorks);
    QFETCH(int, stoppedAt);

    FailDevice file(capacity);
    Transfer transfer(Direction::Write, &file, 0, peer, peerPort);
    transfer.setCommit([&] { return commitWorks; });
    transfer.start();
    const QByteArray content(1300, 'x');
    Step step;
    // The loop sends consecutive blocks until the Transfer finishes, which on these rows happens
    // through the storage failure.
    for (quint16 block = 1; !step.finished; ++block)
        step = transfer.received(data(block, content.mid((block - 1) * 512, 512)));
    QVERIFY(isError(step.packet, 3,
                    QStringLiteral("Die Schreibanforderung konnte nicht abgeschlossen werden; "
                                   "angehalten bei %1 Byte")
                        .arg(stoppedAt)));
    QVERIFY(!step.succeeded);
}

QTEST_GUILESS_MAIN(TestTftpTransfer)
#include "tst_tftptransfer.moc"
