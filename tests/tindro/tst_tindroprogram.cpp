#include "rawclient.h"
#include "tftppacket.h"

#include "ownnetwork.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Tftp;

// The program as shipped, on UDP port 69 of all addresses, driven by Debian's tftp client.
class TestTindroProgram : public QObject
{
    Q_OBJECT

public:
    explicit TestTindroProgram(bool isolated)
        : m_isolated(isolated)
    {}

private slots:
    void initTestCase();
    void servesOnceThenClosesItself();
    void servesAgainAfterADescriptorStorm();

private:
    bool m_isolated;
    QString m_program;
};

void TestTindroProgram::initTestCase()
{
    m_program = QDir(qEnvironmentVariable("KVX_BIN_DIR")).filePath(QStringLiteral("Tindro.ovl"));
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    if (!m_isolated) {
        QUdpSocket probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        if (!probe.bind(QHostAddress::Any, 69, QAbstractSocket::DontShareAddress))
            QSKIP("UDP port 69 is in use by another program, and no network namespace of our "
                  "own could be made (needs root)");
    }
}

void TestTindroProgram::servesOnceThenClosesItself()
{
    const QString tftp = QStandardPaths::findExecutable(QStringLiteral("tftp"));
    if (tftp.isEmpty())
        QSKIP("tftp-hpa is not installed");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QByteArray image(300000, Qt::Uninitialized);
    for (char &c : image)
        c = char(QRandomGenerator::global()->bounded(256));
    QFile file(QDir(folder.path()).filePath(QStringLiteral("kvimage.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();

    QProcess tindro;
    tindro.setWorkingDirectory(folder.path());
    tindro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tindro.start(m_program, {});
    QVERIFY(tindro.waitForStarted());

    // A refused request tells when it listens, and does not end the server.
    RawClient client(QHostAddress(QStringLiteral("127.0.0.60")));
    const QByteArray probe("\0\1missing.bin\0octet\0", 20);
    std::optional<QNetworkDatagram> refusal;
    for (int i = 0; i < 50 && !refusal; ++i) {
        client.send(probe, QHostAddress(QStringLiteral("127.0.0.4")), 69);
        refusal = client.receive(200);
    }
    QVERIFY(refusal);
    QCOMPARE(refusal->data(),
             errorPacket(ErrorCode::FileNotFound,
                         QStringLiteral("Datei missing.bin kann nicht geöffnet werden")));
    QCOMPARE(refusal->senderAddress(), QHostAddress(QStringLiteral("127.0.0.4")));

    // tftp-hpa talks to 127.0.0.2 and expects its DATA from there.
    QProcess get;
    get.setWorkingDirectory(folder.path());
    get.start(tftp, {"-m", "binary", "127.0.0.2", "-c", "get", "kvimage.bin", "copy.bin"});
    QVERIFY(get.waitForFinished(20000));
    QElapsedTimer sinceDone;
    sinceDone.start();
    QCOMPARE(get.exitCode(), 0);
    QFile copy(QDir(folder.path()).filePath(QStringLiteral("copy.bin")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.readAll() == image);

    // Port 69 closes once the transfer has ended (on a loaded machine a moment after the
    // client is done), and the program ends about ten seconds after the transfer.
    bool closed = false;
    for (int attempt = 0; attempt < 10 && !closed; ++attempt) {
        client.send(probe, QHostAddress(QStringLiteral("127.0.0.4")), 69);
        closed = !client.receive(500);
    }
    QVERIFY(closed);
    QVERIFY(tindro.waitForFinished(15000));
    QVERIFY2(sinceDone.elapsed() > 8500, qPrintable(QString::number(sinceDone.elapsed())));
}

void TestTindroProgram::servesAgainAfterADescriptorStorm()
{
    // 1000 clients that ask and vanish, at the usual limit of 1024 descriptors: the program
    // must neither run out of descriptors nor end, and serves again once the storm is over.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(QDir(folder.path()).filePath(QStringLiteral("kvimage.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'k'));
    file.close();

    QProcess tindro;
    tindro.setWorkingDirectory(folder.path());
    tindro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tindro.setChildProcessModifier([] {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    tindro.start(m_program, {});
    QVERIFY(tindro.waitForStarted());
    const QHostAddress server(QStringLiteral("127.0.0.5"));
    RawClient probe(QHostAddress(QStringLiteral("127.0.0.61")));
    std::optional<QNetworkDatagram> ready;
    for (int i = 0; i < 50 && !ready; ++i) {
        probe.send(QByteArray("\0\1missing.bin\0octet\0", 20), server, 69);
        ready = probe.receive(200);
    }
    QVERIFY(ready);

    for (int i = 0; i < 1000; ++i) {
        RawClient vanishing(QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + i % 250)));
        vanishing.send(QByteArray("\0\1kvimage.bin\0octet\0", 20), server, 69);
    }
    // The storm's transfers give up after three time-outs; until then a request may be
    // refused as one too many.
    std::optional<QByteArray> copy;
    QElapsedTimer waited;
    waited.start();
    while (!copy && tindro.state() == QProcess::Running && waited.elapsed() < 30000) {
        RawClient client(QHostAddress(QStringLiteral("127.0.0.62")));
        copy = client.download(server, 69, "kvimage.bin");
        if (!copy)
            QTest::qWait(500);
    }
    QCOMPARE(tindro.state(), QProcess::Running);
    QVERIFY(copy);
    QCOMPARE(*copy, QByteArray(3000, 'k'));
    tindro.kill();
    tindro.waitForFinished();
}

int main(int argc, char *argv[])
{
    // Before any thread starts: the namespace is the calling thread's.
    const bool isolated = enterOwnNetwork();
    QCoreApplication app(argc, argv);
    TestTindroProgram test(isolated);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tindroprogram.moc"
