/*
 * Tests the sweep over one /24 network. The pure helpers come first: range clamping, splitting an
 * address into base and own host, choosing the hosts to ping, target matching and the ping-time
 * text. IpSweep is then driven by a FakePinger and FakeResolver, whose scripted answers, held
 * echoes and counters (pinged, maxSeen, cancels) let the tests check row order, how many echoes
 * are in flight, stopping and progress. traceRoute runs with a scripted probe. Last comes a real
 * ICMP sweep over loopback, skipped where ICMP is refused. main tries to enter a network namespace
 * of its own before QCoreApplication starts and hands the outcome to the test object.
 */
#include "connection/fping.h"
#include "connection/ipsweep.h"
#include "fakesweep.h"
#include "ownnetwork.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Connection;

namespace {

// Builds an answered echo with the given round trip in milliseconds and TTL; the second member is
// left value-initialised.
EchoResult answer(int ms, int ttl)
{
    return EchoResult{true, {}, ms, ttl};
}

} // namespace

class TestIpSweep : public QObject
{
    Q_OBJECT

public:
    // isolated is true only when main entered its own network namespace, and it decides whether
    // the loopback sweep looks names up.
    explicit TestIpSweep(bool isolated)
        : m_isolated(isolated)
    {}

private:
    bool m_isolated;

private slots:
    // Each row gives a raw from/to and the bounds clampHostRange must return. Both ends are pulled
    // into 1..254 before an inverted range is swapped. For example, 300..5 becomes 254..5, then
    // 5..254.
    void rangeIsClampedBeforeTheSwap_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("0 to 300") << 0 << 300 << 1 << 254;
        QTest::newRow("swapped") << 200 << 100 << 100 << 200;
        // Swapped first, 300..5 would become 5..300 and reach 255, the broadcast address.
        QTest::newRow("from above 254") << 300 << 5 << 5 << 254;
        // Both 300 and 260 clamp to 254, which leaves a one-host range; in the next row, -5 and -7
        // both clamp to 1.
        QTest::newRow("both above") << 300 << 260 << 254 << 254;
        QTest::newRow("both below") << -5 << -7 << 1 << 1;
    }
    void rangeIsClampedBeforeTheSwap()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        const HostRange range = clampHostRange(from, to);
        QTEST(range.from, "first");
        QTEST(range.to, "last");
        // The own host is 0, which no clamped range contains, so only the range itself decides
        // which hosts come back.
        const QList<int> hosts = hostsToPing(range, 0);
        QVERIFY(!hosts.contains(255) && !hosts.contains(0));
    }

    // A valid dotted address yields its first three octets with a trailing dot, plus its last
    // octet as own host. A first octet of 0, an empty string, a host name and an octet above 255
    // all yield no network.
    void localNetworkFromTheAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("own");
        QTest::newRow("lan") << "192.168.7.23" << true << "192.168.7." << 23;
        QTest::newRow("loopback") << "127.0.0.140" << true << "127.0.0." << 140;
        QTest::newRow("zero first") << "0.1.2.3" << false << "" << 0;
        QTest::newRow("empty") << "" << false << "" << 0;
        QTest::newRow("name") << "box.local" << false << "" << 0;
        QTest::newRow("too big") << "10.300.1.1" << false << "" << 0;
    }
    void localNetworkFromTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        const std::optional<LocalNetwork> net = localNetwork(address);
        QCOMPARE(net.has_value(), valid);
        if (valid) {
            QTEST(net->base, "base");
            QTEST(net->ownHost, "own");
        }
    }

    void ownHostAnd127AreNeverPinged()
    {
        // From 120..130 with own host 125, two hosts drop out: 125 and also 127, although
        // hostsToPing is never told the base. That leaves nine.
        const QList<int> hosts = hostsToPing(clampHostRange(120, 130), 125);
        QCOMPARE(hosts, QList<int>({120, 121, 122, 123, 124, 126, 128, 129, 130}));
    }

    void targetAndPingColumn()
    {
        // matchesTarget ignores case and finds the target anywhere in the name; an empty name or
        // an empty target never matches. pingTimeText shows zero and negative times as "<1".
        QVERIFY(matchesTarget(QStringLiteral("my-Router.home"), QStringLiteral("ROUTER")));
        QVERIFY(matchesTarget(QStringLiteral("korvex-box"), QStringLiteral("Korvex")));
        QVERIFY(!matchesTarget(QStringLiteral("korvex-box"), QString()));
        QVERIFY(!matchesTarget(QString(), QStringLiteral("ROUTER")));
        QCOMPARE(pingTimeText(0), QStringLiteral("<1"));
        QCOMPARE(pingTimeText(-3), QStringLiteral("<1"));
        QCOMPARE(pingTimeText(12), QStringLiteral("12"));
    }

    // Answers come back in any order; the rows stand in host order with their names, and a
    // host whose name never comes is listed without one once the cap has passed.
    void rowsInHostOrderWithNames()
    {
        FakePinger pinger;
        FakeResolver resolver;
        pinger.answers.insert(QStringLiteral("127.0.0.200"), answer(3, 64));
        pinger.answers.insert(QStringLiteral("127.0.0.5"), answer(0, 255));
        pinger.answers.insert(QStringLiteral("127.0.0.77"), answer(1, 63));
        resolver.names.insert(QStringLiteral("127.0.0.200"), QStringLiteral("korvex"));
        resolver.names.insert(QStringLiteral("127.0.0.5"), QString());
        IpSweep sweep(&pinger, &resolver);
        sweep.setLookupCapMs(50);
        QSignalSpy finished(&sweep, &IpSweep::finished);
        // hostsToPing({1, 254}, 9) gives 252 hosts: 254 minus own host 9 and host 127. A second
        // start while this sweep runs returns false and sends nothing.
        QVERIFY(sweep.start(QStringLiteral("127.0.0."), hostsToPing({1, 254}, 9)));
        QVERIFY(!sweep.start(QStringLiteral("127.0.0."), {1}));
        QVERIFY(finished.wait(5000));
        // The finished argument is false for a sweep that ran out, and true after stop().
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(pinger.pinged.size(), 252);
        QVERIFY(!pinger.pinged.contains(QStringLiteral("127.0.0.9")));
        QVERIFY(!pinger.pinged.contains(QStringLiteral("127.0.0.127")));
        // No setMaxInFlight call was made here, and the fake never saw more than 64 echoes
        // outstanding at once.
        QCOMPARE(pinger.maxSeen, 64);
        const QList<SweepRow> rows = sweep.rows();
        // Only the three answering hosts get rows, sorted by host number (5, 77, 200) though 200
        // was scripted first.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).address, QStringLiteral("127.0.0.5"));
        QCOMPARE(rows.at(0).ttl, 255);
        QCOMPARE(rows.at(1).address, QStringLiteral("127.0.0.77"));
        QCOMPARE(rows.at(1).name, QString()); // capped
        QCOMPARE(rows.at(2).name, QStringLiteral("korvex"));
        QCOMPARE(rows.at(2).roundTripMs, 3);
        // lastHost is the last host the sweep reported progress for.
        QCOMPARE(sweep.lastHost(), 254);
    }

    void oneAtATimeWhenAsked()
    {
        FakePinger pinger;
        FakeResolver resolver;
        IpSweep sweep(&pinger, &resolver);
        sweep.setMaxInFlight(1);
        QSignalSpy finished(&sweep, &IpSweep::finished);
        // With one echo in flight at a time, the hosts go out in the order given, not sorted.
        sweep.start(QStringLiteral("127.0.0."), {3, 1, 2});
        QVERIFY(finished.wait(5000));
        QCOMPARE(pinger.maxSeen, 1);
        QCOMPARE(pinger.pinged,
                 QStringList({"127.0.0.3", "127.0.0.1", "127.0.0.2"})); // the order given
    }

    // A stop drops the echoes in flight; what answered before stays, late answers are lost.
    void stopKeepsTheRowsFound()
    {
        FakePinger pinger;
        FakeResolver resolver;
        // With hold set, the fake keeps every echo pending until release(), so exactly one batch
        // of 64 is outstanding after start.
        pinger.hold = true;
        pinger.answers.insert(QStringLiteral("127.0.0.1"), answer(2, 64));
        pinger.answers.insert(QStringLiteral("127.0.0.100"), answer(2, 64));
        IpSweep sweep(&pinger, &resolver);
        sweep.setLookUpNames(false);
        sweep.setMaxInFlight(64);
        QSignalSpy finished(&sweep, &IpSweep::finished);
        sweep.start(QStringLiteral("127.0.0."), hostsToPing({1, 254}, 0));
        QCOMPARE(pinger.pending(), 64);
        pinger.release(); // hosts 1..64 answer or stay silent; the next 64 go out
        QCOMPARE(sweep.rows().size(), 1);
        QCOMPARE(pinger.pending(), 64);
        sweep.stop();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!sweep.isRunning());
        // The stop cancels the outstanding echoes with a single cancel call; 128 echoes were sent,
        // two batches of 64.
        QCOMPARE(pinger.cancels, 1);
        QCOMPARE(pinger.pinged.size(), 128);
        QCOMPARE(sweep.rows().size(), 1);
        sweep.stop(); // a second stop changes nothing
        QCOMPARE(finished.size(), 1);
    }

    void stopFromProgressEndsAtThatHost()
    {
        FakePinger pinger;
        FakeResolver resolver;
        IpSweep sweep(&pinger, &resolver);
        // The stop comes from the progress signal for host 10, before that host's echo goes out:
        // only hosts 1..9 were pinged, and the sweep has already ended when start() returns.
        connect(&sweep, &IpSweep::progress, &sweep, [&sweep](int host) {
            if (host == 10)
                sweep.stop();
        });
        sweep.start(QStringLiteral("127.0.0."), hostsToPing({1, 254}, 0));
        QVERIFY(!sweep.isRunning());
        QCOMPARE(sweep.lastHost(), 10);
        QCOMPARE(pinger.pinged.size(), 9);
    }

    // The trace ends after 30 hops when the target never answers; the ping time-out is the
    // trace's 5 s meanwhile and the search's 60 ms afterwards.
    void traceIsLimitedAndRestoresTheTimeout()
    {
        // The search's 60 ms is set first so the test can see traceRoute put it back.
        FPING::setTimeout(60);
        QList<int> timeouts;
        // The probe answers only on odd TTLs and never reports the target, so the trace runs to
        // its 30-hop limit. Each probe records the FPING timeout in force at that moment.
        const QList<TraceHop> hops = traceRoute(QStringLiteral("10.1.1.1"),
                                                [&timeouts](const QString &, int ttl) {
                                                    timeouts.append(FPING::timeout());
                                                    TraceHop hop;
                                                    hop.answered = ttl % 2 == 1;
                                                    hop.address
                                                        = QStringLiteral("10.0.0.%1").arg(ttl);
                                                    return hop;
                                                },
                                                {});
        QCOMPARE(hops.size(), 30);
        QCOMPARE(hops.last().sentTtl, 30);
        QVERIFY(std::all_of(timeouts.begin(), timeouts.end(), [](int t) { return t == 5000; }));
        QCOMPARE(FPING::timeout(), 60);

        int shown = 0;
        // Here the target answers at TTL 3, so the trace stops after three hops, and the callback
        // runs once for each hop.
        const QList<TraceHop> reached = traceRoute(
            QStringLiteral("10.1.1.1"),
            [](const QString &target, int ttl) {
                TraceHop hop;
                hop.answered = true;
                hop.reachedTarget = ttl == 3;
                hop.address = ttl == 3 ? target : QStringLiteral("10.0.0.%1").arg(ttl);
                return hop;
            },
            [&shown](const TraceHop &) { ++shown; });
        QCOMPARE(reached.size(), 3);
        QCOMPARE(shown, 3);
        QCOMPARE(FPING::timeout(), 60);
    }

    // Real echoes over loopback only: every 127.0.0.x answers. The names are looked up only
    // in a network namespace of our own, where no name server can be reached.
    void realSweepOverLoopback()
    {
        IcmpPinger pinger;
        SystemResolver resolver;
        QString why;
        // The real pinger says whether ICMP may be sent and gives the reason when it may not; the
        // test is skipped then.
        if (!pinger.available(&why))
            QSKIP(qPrintable(QStringLiteral("ICMP not permitted here: ") + why));
        IpSweep sweep(&pinger, &resolver);
        sweep.setTimeoutMs(2000); // a loaded machine; loopback answers at once
        sweep.setLookUpNames(m_isolated);
        QSignalSpy finished(&sweep, &IpSweep::finished);
        // Own host 140 is left out, so only 141..149 are expected, each answering over loopback,
        // in host order.
        sweep.start(QStringLiteral("127.0.0."), hostsToPing({140, 149}, 140));
        QVERIFY(finished.wait(30000));
        QStringList addresses;
        for (const SweepRow &row : sweep.rows())
            addresses.append(row.address);
        QStringList expected;
        for (int i = 141; i <= 149; ++i)
            expected.append(QStringLiteral("127.0.0.%1").arg(i));
        QCOMPARE(addresses, expected);
        // A real echo reply carries a TTL, so the first row's must be positive.
        QVERIFY(sweep.rows().first().ttl > 0);
    }
};

int main(int argc, char *argv[])
{
    // Before any thread starts: the namespace is the calling thread's.
    const bool isolated = enterOwnNetwork();
    // The application object is created only after the namespace attempt, and the test object
    // learns whether that attempt succeeded.
    QCoreApplication app(argc, argv);
    TestIpSweep test(isolated);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ipsweep.moc"
