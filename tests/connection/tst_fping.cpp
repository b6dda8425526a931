/*
 * Runs FPING, PingHost and ReverseLookup against the real kernel: loopback, and, when main could
 * enter a network namespace of its own, a small routed network that the ip tool builds in two more
 * namespaces. initTestCase builds that network and records which ICMP socket kinds open here. The
 * data functions then add one set of rows per kind. init resets the program-wide time-out before
 * every test. Started with --ping-as-nobody, the same binary becomes a helper that drops to user
 * nobody and prints its results for normalUserGetsTheDatagramSocket to read back.
 */
#include "connection/fping.h"

#include "ownnetwork.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <grp.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using Icmp::SocketKind;
// Lets SocketKind serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Icmp::SocketKind)

// Addresses of the test network. They exist only inside the namespaces this test makes:
//   this test (own namespace) 198.51.100.1 --veth-- 198.51.100.2 router 203.0.113.1
//                                                    --veth-- 203.0.113.2 far host
// Nobody holds 198.51.100.9, and 192.0.2.1 has no route at all.
static const QString routerAddress = QStringLiteral("198.51.100.2");
static const QString farHost = QStringLiteral("203.0.113.2");
// Lies on the test link with no holder, so a ping to it goes out and waits the full time-out.
static const QString silentHost = QStringLiteral("198.51.100.9");
// Has no route, so silentHosts expects it to end well before the time-out.
static const QString unroutedHost = QStringLiteral("192.0.2.1");
// Used as both group and user id when pingAsNobody drops privileges.
constexpr int nobody = 65534;

// QSKIP returns from the function it is written in: the test's own body.
#define REQUIRE_TEST_NETWORK()                                                                     \
    do {                                                                                           \
        if (!m_network)                                                                            \
            QSKIP("needs network namespaces of our own (root with ip and veth)");                  \
    } while (false)

// Gives the label used in row names and in the helper's printed lines; Automatic, which the helper
// reports when no socket opened, falls through to "automatic".
static const char *kindName(SocketKind kind)
{
    switch (kind) {
    case SocketKind::Raw:
        return "raw";
    case SocketKind::Datagram:
        return "datagram";
    case SocketKind::Automatic:
        break;
    }
    return "automatic";
}

// Echo over a real kernel: loopback, and a small routed network of namespaces of our own, once
// with the raw socket that root gets and once with the unprivileged datagram socket.
using Connection::FPING;
using Connection::PingHost;
using Connection::ReverseLookup;

class TestFping : public QObject
{
    Q_OBJECT

public:
    // isolated says whether main entered a namespace of its own; only then does initTestCase
    // change sysctls and build the test network.
    explicit TestFping(bool isolated)
        : m_isolated(isolated)
    {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    // The time-out is static and several tests raise it, so without this reset a value would carry
    // over into the next test.
    void init() { FPING::setTimeout(60); }
    void answeringHosts_data();
    void answeringHosts();
    void silentHosts_data();
    void silentHosts();
    void timeOutIsProgramWideAndTheLoopRuns();
    void secondPingOnTheSameObjectIsRefused();
    void traceCountsTimeExceededAsHop_data();
    void traceCountsTimeExceededAsHop();
    void namesAreResolvedAndLookedUp();
    void normalUserGetsTheDatagramSocket();

private:
    // One set of rows per socket kind that opens here; the "kind" column comes first.
    void addKindRows(const std::function<void(SocketKind, const char *)> &rows);
    // Fails, logging ip's error output, when the command does not finish within 10 s or exits
    // non-zero.
    bool ip(const QStringList &arguments);
    bool writeSysctl(const QString &netns, const QString &name, const QString &value);

    bool m_isolated;
    // True only when every step of the network build succeeded; REQUIRE_TEST_NETWORK skips on
    // false.
    bool m_network = false;
    // The socket kinds that opened in initTestCase; addKindRows makes rows only for these.
    QList<SocketKind> m_kinds;
    // Namespace names, empty unless the isolated build set them, so cleanupTestCase deletes only
    // what this run named.
    QString m_router;
    QString m_far;
};

bool TestFping::ip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning("ip %s: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// /proc/sys/net shows the network namespace of whoever opens it.
bool TestFping::writeSysctl(const QString &netns, const QString &name, const QString &value)
{
    // An empty netns means this process's namespace, written directly; any other is written
    // through ip netns exec, so /proc shows that namespace.
    if (netns.isEmpty()) {
        QFile file(QStringLiteral("/proc/sys/net/ipv4/") + name);
        // Counts as success only when the file opens and at least one byte is written.
        return file.open(QIODevice::WriteOnly) && file.write(value.toLatin1()) > 0;
    }
    return ip({QStringLiteral("netns"), QStringLiteral("exec"), netns, QStringLiteral("sh"),
               QStringLiteral("-c"),
               QStringLiteral("echo '%1' > /proc/sys/net/ipv4/%2").arg(value, name)});
}

void TestFping::initTestCase()
{
    // init does not run before initTestCase, so this checks the time-out's starting value.
    QCOMPARE(FPING::timeout(), 60);
    if (m_isolated) {
        // Our own namespace: root may use both socket kinds here, and so may "nobody" later.
        QVERIFY(writeSysctl(QString(), QStringLiteral("ping_group_range"),
                            QStringLiteral("0 2147483647")));
        // Namespaces of runs that died before their clean-up.
        for (const QString &name : QDir(QStringLiteral("/run/netns"))
                                       .entryList({QStringLiteral("kvxping-*")}, QDir::Files)) {
            // Names look like kvxping-<pid>-router, so section 1 is the pid; for
            // "kvxping-4711-far" it is "4711", and a pid with no /proc entry marks a dead run.
            const QString pid = name.section(QLatin1Char('-'), 1, 1);
            if (!QFile::exists(QStringLiteral("/proc/") + pid))
                ip({QStringLiteral("netns"), QStringLiteral("delete"), name});
        }
        // The pid in the tag keeps runs apart and lets the sweep above recognise a dead run's
        // namespaces.
        const QString tag = QStringLiteral("kvxping-%1-").arg(QCoreApplication::applicationPid());
        m_router = tag + QStringLiteral("router");
        m_far = tag + QStringLiteral("far");
        const QString r = m_router;
        const QString f = m_far;
        const QString n = QStringLiteral("netns");
        const QString l = QStringLiteral("link");
        const QString a = QStringLiteral("addr");
        const QString up = QStringLiteral("up");
        const QString dev = QStringLiteral("dev");
        const QString set = QStringLiteral("set");
        const QString add = QStringLiteral("add");
        // The && chain stops at the first failing step. The path runs from here over kvxp0 to the
        // router, which forwards over kvxp2 to the far host; the far host answers back along its
        // default route via 203.0.113.1.
        m_network = ip({n, add, r}) && ip({n, add, f})
                    && ip({l, add, "kvxp0", "type", "veth", "peer", "name", "kvxp1", n, r})
                    && ip({a, add, "198.51.100.1/24", dev, "kvxp0"}) && ip({l, set, "kvxp0", up})
                    && ip({"route", add, "203.0.113.0/24", "via", routerAddress})
                    && ip({"-n", r, l, set, "lo", up})
                    && ip({"-n", r, a, add, "198.51.100.2/24", dev, "kvxp1"})
                    && ip({"-n", r, l, set, "kvxp1", up})
                    && ip({"-n", r, l, add, "kvxp2", "type", "veth", "peer", "name", "kvxp3", n, f})
                    && ip({"-n", r, a, add, "203.0.113.1/24", dev, "kvxp2"})
                    && ip({"-n", r, l, set, "kvxp2", up}) && ip({"-n", f, l, set, "lo", up})
                    && ip({"-n", f, a, add, "203.0.113.2/24", dev, "kvxp3"})
                    && ip({"-n", f, l, set, "kvxp3", up})
                    && ip({"-n", f, "route", add, "default", "via", "203.0.113.1"})
                    && writeSysctl(r, QStringLiteral("ip_forward"), QStringLiteral("1"))
                    // Every trace row wants its "time exceeded" at once, not one a second.
                    && writeSysctl(r, QStringLiteral("icmp_ratelimit"), QStringLiteral("0"));
        // In isolated mode a failed build fails the test case instead of skipping it.
        QVERIFY2(m_network, "could not build the test network (ip, veth)");
        // Links come up and neighbours are learnt in the background.
        QTRY_VERIFY_WITH_TIMEOUT(PingHost(farHost) == 63, 5000);
    }
    // Each kind is probed by opening a throwaway socket; only kinds that open get test rows.
    for (SocketKind kind : {SocketKind::Raw, SocketKind::Datagram}) {
        Icmp::EchoSocket socket;
        if (socket.open(kind, nullptr))
            m_kinds.append(kind);
        else
            qInfo("no %s ICMP socket here", kindName(kind));
    }
    // A skip in initTestCase skips every test function.
    if (m_kinds.isEmpty())
        QSKIP("neither a raw ICMP socket (root) nor an ICMP datagram socket "
              "(net.ipv4.ping_group_range) is allowed here");
}

void TestFping::cleanupTestCase()
{
    if (!m_router.isEmpty())
        ip({QStringLiteral("netns"), QStringLiteral("delete"), m_router});
    if (!m_far.isEmpty())
        ip({QStringLiteral("netns"), QStringLiteral("delete"), m_far});
}

// Calls rows once per kind that opened, passing the label that each data function puts in front of
// its row names.
void TestFping::addKindRows(const std::function<void(SocketKind, const char *)> &rows)
{
    for (SocketKind kind : std::as_const(m_kinds))
        rows(kind, kindName(kind));
}

void TestFping::answeringHosts_data()
{
    QTest::addColumn<SocketKind>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("routed");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<QString>("answeredBy");
    addKindRows([](SocketKind kind, const char *name) {
        const QString local = QStringLiteral("127.0.0.1");
        QTest::addRow("%s 127.0.0.1", name) << kind << local << false << 64 << local;
        QTest::addRow("%s 127.0.0.2", name)
            << kind << QStringLiteral("127.0.0.2") << false << 64 << QStringLiteral("127.0.0.2");
        QTest::addRow("%s 127.1 short form", name)
            << kind << QStringLiteral("127.1") << false << 64 << local;
        // One router on the way takes one off the far host's 64.
        QTest::addRow("%s behind a router", name) << kind << farHost << true << 63 << farHost;
    });
}

void TestFping::answeringHosts()
{
    QFETCH(SocketKind, kind);
    QFETCH(QString, address);
    QFETCH(bool, routed);
    QFETCH(int, ttl);
    QFETCH(QString, answeredBy);
    // Only routed rows need the namespaces, so loopback rows still run without them.
    if (routed)
        REQUIRE_TEST_NETWORK();
    FPING ping;
    ping.setSocketKind(kind);
    ping.setAddress(address);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ping.ping(), ttl);
    // Forcing a kind must make ping use exactly that kind, never a fallback.
    QCOMPARE(ping.socketKindUsed(), kind);
    QCOMPARE(ping.timeToLive(), ttl);
    QCOMPARE(ping.address(), answeredBy);
    QCOMPARE(ping.status(), QString());
    QVERIFY(ping.hostName().isEmpty()); // no look-up asked for
    // The round trip cannot exceed the wall-clock time of the whole call.
    QVERIFY(ping.roundTripTime() >= 0 && ping.roundTripTime() <= clock.elapsed());
}

void TestFping::silentHosts_data()
{
    QTest::addColumn<SocketKind>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("routed");
    QTest::addColumn<bool>("waits");
    addKindRows([](SocketKind kind, const char *name) {
        // waits is true only where an echo goes out and nobody answers; every other row must end
        // well before the time-out.
        QTest::addRow("%s nobody on the link", name) << kind << silentHost << true << true;
        QTest::addRow("%s no route", name) << kind << unroutedHost << true << false;
        QTest::addRow("%s 0.0.0.0", name) << kind << QStringLiteral("0.0.0.0") << false << false;
        QTest::addRow("%s empty", name) << kind << QString() << false << false;
        QTest::addRow("%s not an address", name)
            << kind << QStringLiteral("korvex") << false << false;
    });
}

void TestFping::silentHosts()
{
    QFETCH(SocketKind, kind);
    QFETCH(QString, address);
    QFETCH(bool, routed);
    QFETCH(bool, waits);
    if (routed)
        REQUIRE_TEST_NETWORK();
    FPING::setTimeout(400); // long enough to tell a wait from a refusal on a loaded machine
    FPING ping;
    ping.setSocketKind(kind);
    ping.setAddress(address);
    QElapsedTimer clock;
    clock.start();
    // true also asks for a name look-up, yet a host that stays silent leaves hostName empty.
    QCOMPARE(ping.ping(true), -1);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(ping.status(), QStringLiteral("not found"));
    // With no answer the address stays as given, not replaced by an answerer.
    QCOMPARE(ping.address(), address);
    QVERIFY(ping.hostName().isEmpty());
    // 400 ms as the floor and 300 ms as the ceiling keep a real wait and a quick refusal apart.
    if (waits)
        QVERIFY2(elapsed >= 400, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed < 300, qPrintable(QString::number(elapsed)));
}

// PingHost makes its own object, so it picking up the 400 ms shows the time-out is program-wide.
void TestFping::timeOutIsProgramWideAndTheLoopRuns()
{
    REQUIRE_TEST_NETWORK();
    FPING::setTimeout(400);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(50);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(PingHost(silentHost), -1);
    const qint64 elapsed = clock.elapsed();
    // The upper bound allows for a slow machine while still catching a wait that never ends.
    QVERIFY2(elapsed >= 400 && elapsed < 3000, qPrintable(QString::number(elapsed)));
    // 400 ms at a 50 ms tick gives about 8 ticks; requiring 3 shows the event loop kept running
    // during the wait and leaves room for a loaded machine.
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    QCOMPARE(FPING::timeout(), 400);
}

void TestFping::secondPingOnTheSameObjectIsRefused()
{
    REQUIRE_TEST_NETWORK();
    FPING::setTimeout(300);
    FPING outer;
    outer.setAddress(silentHost);
    int refused = 0;
    int nested = 0;
    QString outerAddressMeanwhile;
    // Fires 30 ms into the outer 300 ms wait, so the nested ping on outer finds it busy.
    QTimer::singleShot(30, this, [&] {
        refused = outer.ping();
        outerAddressMeanwhile = outer.address();
        // A different object may ping while outer waits; loopback answers with 64.
        nested = PingHost(QStringLiteral("127.0.0.3")); // another object may ping meanwhile
    });
    QCOMPARE(outer.ping(), -1);
    QCOMPARE(refused, -1);
    QCOMPARE(outerAddressMeanwhile, silentHost);
    QCOMPARE(nested, 64);
    // The refused call must leave outer's own result and status alone.
    QCOMPARE(outer.status(), QStringLiteral("not found"));
}

void TestFping::traceCountsTimeExceededAsHop_data()
{
    QTest::addColumn<SocketKind>("kind");
    QTest::addColumn<bool>("trace");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("answeredBy");
    QTest::addColumn<QString>("status");
    addKindRows([](SocketKind kind, const char *name) {
        const QString notFound = QStringLiteral("not found");
        // A time-to-live of 1 expires at the router, whose "time exceeded" counts as hop 1 and
        // gives the status "not found".
        QTest::addRow("%s hop 1: the router", name)
            << kind << true << 1 << 1 << routerAddress << notFound;
        QTest::addRow("%s hop 2: the target", name)
            << kind << true << 2 << 63 << farHost << QString();
        // Outside trace mode the time-to-live field is not sent: 64 goes out.
        QTest::addRow("%s no trace, ttl 1 ignored", name)
            << kind << false << 1 << 63 << farHost << QString();
    });
}

void TestFping::traceCountsTimeExceededAsHop()
{
    QFETCH(SocketKind, kind);
    QFETCH(bool, trace);
    QFETCH(int, ttl);
    QFETCH(int, result);
    QFETCH(QString, answeredBy);
    QFETCH(QString, status);
    REQUIRE_TEST_NETWORK();
    // A 5000 ms time-out against the 4000 ms check below shows that the answer, not the time-out,
    // ended the wait.
    FPING::setTimeout(5000);
    FPING ping;
    ping.setSocketKind(kind);
    ping.setAddress(farHost);
    ping.setTraceMode(trace);
    ping.setTimeToLive(ttl);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ping.ping(), result);
    QVERIFY2(clock.elapsed() < 4000, "the answer ends the wait, not the time-out");
    QCOMPARE(ping.address(), answeredBy);
    QCOMPARE(ping.status(), status);
    // The hop's name comes from a reverse look-up; these addresses have none.
    QCOMPARE(ping.hostName(), QString());
}

void TestFping::namesAreResolvedAndLookedUp()
{
    // Look-ups of names that /etc/hosts does not know go to DNS: only where no DNS is reachable.
    REQUIRE_TEST_NETWORK();
    FPING ping;
    QStringList infos;
    connect(&ping, &FPING::info, this, [&infos](const QString &text) { infos << text; });
    ping.setAddress(QStringLiteral("127.0.0.1"));
    // The look-up reports its start through info and then emits an empty string.
    QCOMPARE(ping.ping(true), 64);
    QCOMPARE(ping.hostName(), QStringLiteral("localhost"));
    QCOMPARE(infos, QStringList({QStringLiteral("IP 127.0.0.1 found. Try to get host name ..."),
                                 QString()}));

    // A name given is resolved instead of the address, and not looked up again.
    infos.clear();
    // Given a name, the ping resolves it to an address and emits no info, since no reverse look-up
    // runs.
    FPING byName;
    byName.setHostName(QStringLiteral("localhost"));
    QCOMPARE(byName.ping(true), 64);
    QCOMPARE(byName.address(), QStringLiteral("127.0.0.1"));
    QCOMPARE(byName.hostName(), QStringLiteral("localhost"));
    QVERIFY(infos.isEmpty());

    FPING unknown;
    // Names under .invalid are reserved never to resolve, so resolution fails; the status then
    // differs from a silent host's "not found".
    unknown.setHostName(QStringLiteral("kvx-no-such-box.invalid"));
    QCOMPARE(unknown.ping(true), -1);
    QCOMPARE(unknown.status(), QStringLiteral("Address not found"));

    // An answering host without a name keeps the column empty.
    FPING nameless;
    nameless.setAddress(farHost);
    QCOMPARE(nameless.ping(true), 63);
    QCOMPARE(nameless.hostName(), QString());
    // ReverseLookup also works on its own, without an FPING object.
    QCOMPARE(ReverseLookup(QStringLiteral("127.0.0.1")), QStringLiteral("localhost"));
}

// The same program as a normal user: no raw socket, so the datagram socket, and only while
// the system lets the user's group have one.
void TestFping::normalUserGetsTheDatagramSocket()
{
    REQUIRE_TEST_NETWORK();
    // Starts this executable in helper mode with a loopback address and the far host and waits up
    // to 20 s. It returns the helper's output lines: first the plain ping, then the one-hop trace.
    const auto runAsNobody = [] {
        QProcess helper;
        helper.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--ping-as-nobody"), QStringLiteral("127.0.0.1"), farHost});
        if (!helper.waitForFinished(20000) || helper.exitCode() != 0)
            qWarning("helper: %s", helper.readAllStandardError().constData());
        return QString::fromLatin1(helper.readAllStandardOutput()).split(QLatin1Char('\n'));
    };
    QStringList lines = runAsNobody();
    // The trailing space is the empty status of an answered ping.
    QCOMPARE(lines.value(0), QStringLiteral("64 datagram 127.0.0.1 "));
    // Without root only the datagram socket opens, and it too counts the router's "time exceeded"
    // as hop 1.
    QCOMPARE(lines.value(1), QStringLiteral("1 datagram 198.51.100.2 not found"));

    // A range whose lower bound is above its upper bound lets no group open ICMP datagram sockets.
    QVERIFY(writeSysctl(QString(), QStringLiteral("ping_group_range"), QStringLiteral("1 0")));
    lines = runAsNobody();
    // Restored before the compare, since a failing check returns at once and would leave the range
    // closed for the rest of the run.
    QVERIFY(
        writeSysctl(QString(), QStringLiteral("ping_group_range"), QStringLiteral("0 2147483647")));
    // With neither kind allowed, the kind stays automatic and the status carries the system's
    // permission-denied text.
    QCOMPARE(lines.value(0), QStringLiteral("-1 automatic 127.0.0.1 Could not open ICMP socket: ")
                                 + QString::fromLocal8Bit(std::strerror(EACCES)));
}

// Drops to "nobody", pings the first address and traces one hop towards the second, and
// prints "<result> <socket kind> <address> <status>" for each.
static int pingAsNobody(int argc, char *argv[])
{
    // Groups and group id must change while still root, so setuid comes last; with fewer than two
    // addresses the helper exits with 2.
    if (argc < 4 || setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
        std::fprintf(stderr, "cannot become nobody\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    // argv[2] gets a plain ping; argv[3] gets a trace with time-to-live 1, which outside trace
    // mode would not be sent.
    for (int i = 2; i < 4; ++i) {
        FPING ping;
        ping.setAddress(QString::fromLatin1(argv[i]));
        ping.setTraceMode(i == 3);
        ping.setTimeToLive(1);
        if (i == 3)
            FPING::setTimeout(5000);
        const int result = ping.ping();
        std::printf("%d %s %s %s\n", result, kindName(ping.socketKindUsed()),
                    qPrintable(ping.address()), qPrintable(ping.status()));
    }
    return 0;
}

int main(int argc, char *argv[])
{
    // Helper mode is checked first, so the helper neither enters a namespace nor runs the tests.
    if (argc > 1 && std::strcmp(argv[1], "--ping-as-nobody") == 0)
        return pingAsNobody(argc, argv);
    // Before any thread starts: the namespace is the calling thread's.
    const bool isolated = enterOwnNetwork();
    QCoreApplication app(argc, argv);
    // The test object learns whether the namespace was entered, which decides whether initTestCase
    // builds the network.
    TestFping test(isolated);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fping.moc"
