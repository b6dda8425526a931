// Sweeps a /24 with the IP search's logic, first one host after the other (each silent host
// costs its whole 60 ms time-out) and then with up to 64 echoes in flight, and prints
//   sweep sequential/parallel: R      (goal >= 10)
//   parallel /24: T ms                (goal < 1000)
// The network is built here and nowhere else: this process moves into a network namespace of
// its own (198.51.100.1/24 on one end of a veth pair) and a second namespace on the other end
// holds the answering hosts 198.51.100.20, .77 and .200; the other addresses of the /24 have
// nobody, so their echoes go unanswered. Nothing can leave the machine. Needs root and `ip`.
// Name look-ups are off in both runs: the namespace has no name server, and the time measured
// is the sweep's.

#include "connection/ipsweep.h"
#include "ownnetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <cstdio>

namespace {

const char *const hostsNamespacePrefix = "kvxipsearch-";
const QString base = QStringLiteral("198.51.100.");
const QList<int> answering = {20, 77, 200};

bool ip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        std::fprintf(stderr, "ip %s: %s\n", qPrintable(arguments.join(u' ')),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool buildNetwork(const QString &hosts)
{
    bool ok
        = ip({"netns", "add", hosts})
          && ip({"link", "add", "kvxs0", "type", "veth", "peer", "name", "kvxs1", "netns", hosts})
          && ip({"addr", "add", base + "1/24", "dev", "kvxs0"})
          && ip({"link", "set", "kvxs0", "up"}) && ip({"-n", hosts, "link", "set", "lo", "up"})
          && ip({"-n", hosts, "link", "set", "kvxs1", "up"});
    for (int host : answering)
        ok = ok
             && ip({"-n", hosts, "addr", "add", base + QString::number(host) + "/24", "dev",
                    "kvxs1"});
    return ok;
}

struct Run
{
    qint64 ms = 0;
    QList<Connection::SweepRow> rows;
};

Run sweep(int maxInFlight)
{
    Connection::IcmpPinger pinger;
    Connection::SystemResolver resolver;
    Connection::IpSweep sweep(&pinger, &resolver);
    sweep.setMaxInFlight(maxInFlight);
    sweep.setTimeoutMs(Connection::searchTimeoutMs);
    sweep.setLookUpNames(false);
    QEventLoop loop;
    QObject::connect(&sweep, &Connection::IpSweep::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    sweep.start(base, Connection::hostsToPing(Connection::clampHostRange(1, 254), 1));
    if (sweep.isRunning())
        loop.exec();
    return {clock.elapsed(), sweep.rows()};
}

QString listed(const Run &run)
{
    QStringList addresses;
    for (const Connection::SweepRow &row : run.rows)
        addresses << row.address;
    return addresses.join(u' ');
}

} // namespace

int main(int argc, char *argv[])
{
    if (!enterOwnNetwork()) {
        std::fprintf(stderr, "needs root: a network namespace of its own\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const QString hosts
        = QLatin1String(hostsNamespacePrefix) + QString::number(QCoreApplication::applicationPid());
    if (!buildNetwork(hosts)) {
        ip({"netns", "delete", hosts});
        return 1;
    }
    QString why;
    if (!Connection::IcmpPinger().available(&why)) {
        std::fprintf(stderr, "no ICMP: %s\n", qPrintable(why));
        ip({"netns", "delete", hosts});
        return 1;
    }
    // Neighbours of the answering hosts are learnt once, for both runs alike.
    sweep(64);

    const Run sequential = sweep(1);
    const Run parallel = sweep(64);
    ip({"netns", "delete", hosts});

    std::printf("hosts found sequential: %s\n", qPrintable(listed(sequential)));
    std::printf("hosts found parallel:   %s\n", qPrintable(listed(parallel)));
    std::printf("sequential /24: %lld ms\n", sequential.ms);
    std::printf("parallel /24: %lld ms\n", parallel.ms);
    std::printf("sweep sequential/parallel: %.1f\n",
                double(sequential.ms) / double(qMax<qint64>(1, parallel.ms)));
    const bool same
        = listed(sequential) == listed(parallel) && parallel.rows.size() == answering.size();
    if (!same)
        std::fprintf(stderr, "the two sweeps found different hosts\n");
    return same ? 0 : 1;
}
