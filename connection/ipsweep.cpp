/*
 * Finds hosts that answer on the local network and traces routes. Helpers turn the local address
 * and a range into a base and host numbers. IpSweep pings those hosts through its pinger, keeping
 * at most m_maxInFlight echoes pending and refilling a slot as each ends. It can also look up each
 * answering host's name under a cap timer, and it inserts rows sorted by host. A generation
 * counter raised by start and stop makes callbacks of an earlier run do nothing. IcmpPinger gives
 * each echo its own socket, notifier and deadline, and SystemResolver wraps QHostInfo.
 */
#include "connection/ipsweep.h"

#include "connection/fping.h"
#include "connection/icmpsocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace Connection {

HostRange clampHostRange(int from, int to)
{
    // Both ends are clamped to 1..254, then ordered: (300, 10) becomes {254, 10} and then {10,
    // 254}.
    HostRange range{std::clamp(from, 1, 254), std::clamp(to, 1, 254)};
    if (range.to < range.from)
        std::swap(range.from, range.to);
    return range;
}

std::optional<LocalNetwork> localNetwork(const QString &localAddress)
{
    const QStringList parts = localAddress.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok || numbers[i] < 0 || numbers[i] > 255)
            return std::nullopt;
    }
    if (numbers[0] == 0)
        return std::nullopt;
    return LocalNetwork{QStringLiteral("%1.%2.%3.").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]),
                        numbers[3]};
}

QList<int> hostsToPing(const HostRange &range, int ownHost)
{
    QList<int> hosts;
    // The own host and host 127 are skipped: range 1..5 with own host 3 gives 1, 2, 4, 5.
    for (int i = range.from; i <= range.to; ++i)
        if (i != ownHost && i != 127)
            hosts.append(i);
    return hosts;
}

bool matchesTarget(const QString &hostName, const QString &target)
{
    // The match is a case-insensitive substring test, and an empty target never matches.
    return !target.isEmpty() && hostName.toUpper().contains(target.toUpper());
}

QString pingTimeText(int roundTripMs)
{
    // 0 or less gives "<1"; 12 gives "12".
    return roundTripMs <= 0 ? QStringLiteral("<1") : QString::number(roundTripMs);
}

// ---- IcmpPinger

struct IcmpPinger::Echo
{
    // Each echo has its own socket, so its identifier and sequence number belong to it alone.
    Icmp::EchoSocket socket;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;
    std::function<void(const EchoResult &)> done;
};

IcmpPinger::IcmpPinger(QObject *parent)
    : QObject(parent)
{}

IcmpPinger::~IcmpPinger() = default;

bool IcmpPinger::available(QString *why)
{
    Icmp::EchoSocket socket;
    // The socket only tests whether one can be opened; its destructor closes it on return.
    return socket.open(Icmp::SocketKind::Automatic, why);
}

void IcmpPinger::ping(const QString &address, int timeoutMs,
                      std::function<void(const EchoResult &)> done)
{
    const int id = m_nextId++;
    auto echo = std::make_unique<Echo>();
    echo->done = std::move(done);
    // The Echo lives on the heap, so this pointer stays valid for as long as its entry is in
    // m_echoes.
    Echo *e = echo.get();
    m_echoes.emplace(id, std::move(echo));

    const QHostAddress destination(address);
    bool ok = false;
    const quint32 ip = destination.toIPv4Address(&ok);
    if (!ok || ip == 0 || !e->socket.open(Icmp::SocketKind::Automatic, nullptr)
        || !e->socket.send(ip, 64, nullptr)) {
        // Nothing went out, so nothing will come back; reported later, as promised.
        QTimer::singleShot(0, this, [this, id] { finish(id, {}); });
        return;
    }
    e->notifier = std::make_unique<QSocketNotifier>(e->socket.descriptor(), QSocketNotifier::Read);
    connect(e->notifier.get(), &QSocketNotifier::activated, this, [this, id, e] {
        // Foreign packets give nothing, so the wait goes on. A time-exceeded or unreachable answer
        // finishes with the default result, which counts as unanswered.
        const std::optional<Icmp::Answer> answer = e->socket.read();
        if (!answer)
            return;
        EchoResult result;
        if (answer->kind == Icmp::Answer::Kind::EchoReply) {
            result.answered = true;
            result.address = QHostAddress(answer->from).toString();
            result.roundTripMs
                = int(qMax<qint64>(0, answer->receivedNs - e->socket.sentNs()) / 1000000);
            result.ttl = qMax(0, answer->ttl);
        }
        finish(id, result);
    });
    e->deadline = std::make_unique<QTimer>();
    e->deadline->setSingleShot(true);
    e->deadline->setTimerType(Qt::PreciseTimer);
    connect(e->deadline.get(), &QTimer::timeout, this, [this, id] { finish(id, {}); });
    e->deadline->start(timeoutMs);
}

void IcmpPinger::finish(int id, const EchoResult &result)
{
    const auto it = m_echoes.find(id);
    // The notifier, the deadline or a queued failure report may come after the echo has finished
    // or been cancelled; such calls do nothing.
    if (it == m_echoes.end())
        return;
    // The entry is taken out before done runs, so done may start new pings; the Echo and its
    // socket are destroyed when finish returns.
    std::unique_ptr<Echo> echo = std::move(it->second);
    m_echoes.erase(it);
    // The notifier may be the sender of this call: it goes once control is back in the loop.
    if (echo->notifier) {
        echo->notifier->setEnabled(false);
        echo->notifier.release()->deleteLater();
    }
    if (echo->deadline) {
        echo->deadline->stop();
        echo->deadline.release()->deleteLater();
    }
    echo->done(result);
}

void IcmpPinger::cancelAll()
{
    // No done callback is called for cancelled echoes.
    for (auto &[id, echo] : m_echoes) {
        if (echo->notifier) {
            echo->notifier->setEnabled(false);
            echo->notifier.release()->deleteLater();
        }
        if (echo->deadline) {
            echo->deadline->stop();
            echo->deadline.release()->deleteLater();
        }
    }
    m_echoes.clear();
}

// ---- SystemResolver

SystemResolver::SystemResolver(QObject *parent)
    : QObject(parent)
{}

SystemResolver::~SystemResolver()
{
    cancelAll();
}

void SystemResolver::reverseLookup(const QString &address,
                                   std::function<void(const QString &)> done)
{
    // Each lookup gets a context object; deleting it in cancelAll keeps Qt from calling the
    // functor.
    auto *context = new QObject(this);
    m_pending.append(context);
    QHostInfo::lookupHost(
        address, context, [this, context, address, done = std::move(done)](const QHostInfo &info) {
            m_pending.removeOne(context);
            // Deleted later, because this functor runs on its behalf.
            context->deleteLater();
            // Without a name Qt gives the address back as the name.
            const QString name = info.error() == QHostInfo::NoError && info.hostName() != address
                                     ? info.hostName()
                                     : QString();
            done(name);
        });
}

void SystemResolver::cancelAll()
{
    // The list is emptied before deletion.
    const QList<QObject *> pending = std::exchange(m_pending, {});
    qDeleteAll(pending);
}

// ---- IpSweep

IpSweep::IpSweep(Pinger *pinger, Resolver *resolver, QObject *parent)
    : QObject(parent)
    , m_pinger(pinger)
    , m_resolver(resolver)
{}

IpSweep::~IpSweep()
{
    // Outstanding callbacks must not reach a destroyed sweep. The pinger and resolver have to
    // outlive it.
    if (m_running) {
        m_pinger->cancelAll();
        m_resolver->cancelAll();
    }
}

bool IpSweep::start(const QString &base, const QList<int> &hosts)
{
    if (m_running)
        return false;
    m_running = true;
    // Callbacks of an earlier run carry the old generation and are ignored.
    ++m_generation;
    m_base = base;
    m_hosts = hosts;
    m_next = 0;
    m_inFlight = 0;
    m_lastHost = hosts.isEmpty() ? 0 : hosts.first();
    m_rows.clear();
    launch();
    return true;
}

void IpSweep::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    m_pinger->cancelAll();
    m_resolver->cancelAll();
    // Hosts that answered stay listed, without the name that did not come in time.
    const std::map<int, Lookup> lookups = std::exchange(m_lookups, {});
    for (const auto &[id, lookup] : lookups) {
        delete lookup.cap;
        addRow(lookup.row);
    }
    m_inFlight = 0;
    emit finished(true);
}

void IpSweep::launch()
{
    // A pinger that calls back at once would re-enter through echoEnded; the outer loop then goes
    // on with the freed slot instead.
    if (m_launching)
        return;
    m_launching = true;
    const auto release = qScopeGuard([this] { m_launching = false; });
    const quint64 generation = m_generation;
    while (m_running && generation == m_generation && m_inFlight < m_maxInFlight
           && m_next < m_hosts.size()) {
        const int host = m_hosts.at(m_next++);
        ++m_inFlight;
        m_lastHost = host;
        emit progress(host);
        // A receiver that calls stop or start changes the generation; the loop must not send more
        // pings for that run.
        if (!m_running || generation != m_generation) // stopped by a receiver of progress
            return;
        m_pinger->ping(m_base + QString::number(host), m_timeoutMs,
                       [this, generation, host](const EchoResult &result) {
                           echoEnded(generation, host, result);
                       });
    }
}

void IpSweep::echoEnded(quint64 generation, int host, const EchoResult &result)
{
    if (generation != m_generation || !m_running)
        return;
    // Only callbacks of the current run free a slot.
    --m_inFlight;
    if (result.answered) {
        SweepRow row{host, result.address, result.roundTripMs, result.ttl, {}};
        if (m_lookUpNames) {
            const int lookup = m_nextLookup++;
            // The cap and the resolver race, and whichever reaches nameEnded first wins. The other
            // finds no entry.
            auto *cap = new QTimer(this);
            cap->setSingleShot(true);
            connect(cap, &QTimer::timeout, this,
                    [this, generation, lookup] { nameEnded(generation, lookup, {}); });
            m_lookups.emplace(lookup, Lookup{row, cap});
            emit lookingUp(row.address);
            // stop() from a receiver of lookingUp has deleted the cap, so the cap must not be
            // started.
            if (generation != m_generation)
                return;
            cap->start(m_lookupCapMs);
            m_resolver->reverseLookup(row.address, [this, generation, lookup](const QString &name) {
                nameEnded(generation, lookup, name);
            });
        } else {
            addRow(row);
        }
    }
    launch();
    finishWhenDone();
}

void IpSweep::nameEnded(quint64 generation, int lookup, const QString &name)
{
    if (generation != m_generation)
        return;
    const auto it = m_lookups.find(lookup);
    // A cap that fires after the answer, before its deleteLater runs, also ends here.
    if (it == m_lookups.end()) // the cap came first; the late answer is dropped
        return;
    SweepRow row = it->second.row;
    row.name = name;
    it->second.cap->deleteLater();
    m_lookups.erase(it);
    addRow(row);
    finishWhenDone();
}

void IpSweep::addRow(const SweepRow &row)
{
    // upper_bound keeps rows ordered by host. With rows for 3 and 9, host 5 goes to index 1, which
    // is emitted so a view can insert at the same place.
    const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), row.host,
                                     [](int host, const SweepRow &r) { return host < r.host; });
    const int index = int(at - m_rows.begin());
    m_rows.insert(index, row);
    emit rowAdded(row, index);
}

void IpSweep::finishWhenDone()
{
    // Every host must be launched, none in flight and no lookup pending. Inside launch, the end is
    // left to a later callback.
    if (m_running && !m_launching && m_next >= m_hosts.size() && m_inFlight == 0
        && m_lookups.empty()) {
        m_running = false;
        emit finished(false);
    }
}

// ---- trace

QList<TraceHop> traceRoute(const QString &target, const HopProbe &probe,
                           const std::function<void(const TraceHop &)> &onHop, int maxHops)
{
    FPING::setTimeout(traceTimeoutMs);
    // On every exit the time-out is set to the search time-out, not to the value it had before.
    const auto restore = qScopeGuard([] { FPING::setTimeout(searchTimeoutMs); });
    QList<TraceHop> hops;
    for (int ttl = 1; ttl <= maxHops; ++ttl) {
        TraceHop hop = probe(target, ttl);
        // The loop's value overrides whatever the probe set.
        hop.sentTtl = ttl;
        hops.append(hop);
        if (onHop)
            onHop(hop);
        if (hop.reachedTarget)
            break;
    }
    return hops;
}

TraceHop probeHop(const QString &target, int ttl)
{
    FPING echo;
    echo.setAddress(target);
    echo.setTraceMode(true);
    echo.setTimeToLive(ttl);
    const int result = echo.ping(false);
    TraceHop hop;
    hop.sentTtl = ttl;
    hop.answered = result >= 0;
    // Only an echo reply clears the status; a time-exceeded hop keeps "not found" and is answered
    // but not the target.
    hop.reachedTarget = hop.answered && echo.status().isEmpty();
    if (hop.answered) {
        hop.address = echo.address();
        hop.roundTripMs = echo.roundTripTime();
        hop.name = echo.hostName();
        if (hop.reachedTarget && hop.name.isEmpty())
            hop.name = ReverseLookup(hop.address);
    }
    return hop;
}

} // namespace Connection
