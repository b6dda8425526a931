#include "connection/boxprobe.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using Connection::BoxProbe;

// The box check before the login: the ping where ICMP may be sent, else a TCP connection to
// the Telnet port. Peers are on 127.0.0.1 ports of their own.
class TestBoxProbe : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void portThatNeverAnswersTimesOut();
};

void TestBoxProbe::outcomes_data()
{
    QTest::addColumn<bool>("permitted");
    QTest::addColumn<int>("pingResult");
    QTest::addColumn<QString>("peer"); // "listening", "closed"
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("pings");
    QTest::addColumn<int>("connections");
    QTest::addColumn<QString>("note"); // %1: the port
    QTest::newRow("ping answers") << true << 64 << "listening" << true << 1 << 0 << "";
    // The port would answer, but a silent ping is the answer where ICMP may be sent.
    QTest::newRow("ping silent") << true << -1 << "listening" << false << 1 << 0 << "";
    QTest::newRow("no ICMP, port answers")
        << false << 64 << "listening" << true << 0 << 1
        << "ping not permitted (Permission denied); box answers on TCP port %1";
    QTest::newRow("no ICMP, port refused")
        << false << 64 << "closed" << true << 0 << 0
        << "ping not permitted (Permission denied); box refused TCP port %1";
}

void TestBoxProbe::outcomes()
{
    QFETCH(bool, permitted);
    QFETCH(int, pingResult);
    QFETCH(QString, peer);
    QFETCH(bool, reachable);
    QFETCH(int, pings);
    QFETCH(int, connections);
    QFETCH(QString, note);

    QTcpServer server;
    int accepted = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            ++accepted;
            s->deleteLater();
        }
    });
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    if (peer == QLatin1String("closed"))
        server.close();

    int pinged = 0;
    BoxProbe probe([&](const QString &address) {
        ++pinged;
        return address == QLatin1String("127.0.0.1") ? pingResult : -1;
    });
    probe.setIcmpPermitted([permitted](QString *why) {
        if (!permitted)
            *why = QStringLiteral("Permission denied");
        return permitted;
    });
    probe.setPort(port);
    probe.setTimeout(10000); // a peer on loopback answers at once

    const BoxProbe::Outcome outcome = probe.check(QStringLiteral("127.0.0.1"));
    QCOMPARE(outcome.reachable, reachable);
    QCOMPARE(outcome.pingPermitted, permitted);
    QCOMPARE(outcome.note, note.isEmpty() ? QString() : note.arg(port));
    QCOMPARE(pinged, pings);
    if (connections)
        QTRY_COMPARE_WITH_TIMEOUT(accepted, connections, 5000);
    else
        QCOMPARE(accepted, 0);
}

// A box that drops the connection request: the check ends at its time-out and says so. A
// listener whose accept queue is full drops further SYNs just so.
void TestBoxProbe::portThatNeverAnswersTimesOut()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    const auto closeListener = qScopeGuard([listener] { ::close(listener); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), size) == 0);
    QVERIFY(::listen(listener, 0) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0);
    const quint16 port = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    QVERIFY(fillers.front()->waitForConnected(5000));

    BoxProbe probe([](const QString &) { return 64; });
    probe.setIcmpPermitted([](QString *why) {
        *why = QStringLiteral("Permission denied");
        return false;
    });
    probe.setPort(port);
    probe.setTimeout(300);
    const BoxProbe::Outcome outcome = probe.check(QStringLiteral("127.0.0.1"));
    QVERIFY(!outcome.reachable);
    QCOMPARE(outcome.note, QStringLiteral("ping not permitted (Permission denied); no answer on "
                                          "TCP port %1 within 300 ms")
                               .arg(port));
}

QTEST_GUILESS_MAIN(TestBoxProbe)
#include "tst_boxprobe.moc"
