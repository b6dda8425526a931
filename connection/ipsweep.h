#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace Connection {

// The host numbers of a range after the user's input: both ends are clamped to 1..254 first
// and swapped afterwards, so no order of input reaches host 0 or the broadcast address 255.
struct HostRange
{
    int from = 1;
    int to = 254;
};
HostRange clampHostRange(int from, int to);

// The PC's /24 network from its dotted address: "a.b.c." and the own host number d. Nothing
// when the address does not start with a non-zero number.
struct LocalNetwork
{
    QString base;
    int ownHost = 0;
};
std::optional<LocalNetwork> localNetwork(const QString &localAddress);

// The host numbers a sweep pings, in ascending order: the PC's own number and 127 are skipped.
QList<int> hostsToPing(const HostRange &range, int ownHost);

// A row is pre-selected when the target is not empty and the upper-cased name contains it.
bool matchesTarget(const QString &hostName, const QString &target);
// The "Ping (ms)" column: "<1" for 0 and below.
QString pingTimeText(int roundTripMs);

struct EchoResult
{
    bool answered = false;
    QString address; // who answered
    int roundTripMs = 0;
    int ttl = 0;
};

// Sends echoes without blocking. `done` is called exactly once for each ping, later than the
// call that started it, unless cancelAll() came first.
class Pinger
{
public:
    virtual ~Pinger() = default;
    // False (and why) when this program may not send ICMP at all.
    virtual bool available(QString *why) = 0;
    virtual void ping(const QString &address, int timeoutMs,
                      std::function<void(const EchoResult &)> done)
        = 0;
    virtual void cancelAll() = 0;
};

// Reverse look-ups without blocking; `done` gets the name (empty when none), called later than
// the call that started it, unless cancelAll() came first.
class Resolver
{
public:
    virtual ~Resolver() = default;
    virtual void reverseLookup(const QString &address, std::function<void(const QString &)> done)
        = 0;
    virtual void cancelAll() = 0;
};

// The real ones: one ICMP socket per echo in flight; the system resolver on Qt's look-up
// threads.
class IcmpPinger : public QObject, public Pinger
{
    Q_OBJECT

public:
    explicit IcmpPinger(QObject *parent = nullptr);
    ~IcmpPinger() override;
    bool available(QString *why) override;
    void ping(const QString &address, int timeoutMs,
              std::function<void(const EchoResult &)> done) override;
    void cancelAll() override;

private:
    struct Echo;
    void finish(int id, const EchoResult &result);
    std::map<int, std::unique_ptr<Echo>> m_echoes;
    int m_nextId = 0;
};

class SystemResolver : public QObject, public Resolver
{
    Q_OBJECT

public:
    explicit SystemResolver(QObject *parent = nullptr);
    ~SystemResolver() override;
    void reverseLookup(const QString &address, std::function<void(const QString &)> done) override;
    void cancelAll() override;

private:
    QList<QObject *> m_pending; // one context per look-up: deleting it drops the answer
};

struct SweepRow
{
    int host = 0;
    QString address;
    int roundTripMs = 0;
    int ttl = 0;
    QString name;
};

// Pings a list of host numbers of one /24 with up to maxInFlight echoes at once, looks up the
// names of the hosts that answer (in parallel, each capped) and keeps the rows sorted by host
// number. With maxInFlight 1 it pings one host after the other.
class IpSweep : public QObject
{
    Q_OBJECT

public:
    IpSweep(Pinger *pinger, Resolver *resolver, QObject *parent = nullptr);
    ~IpSweep() override;

    void setMaxInFlight(int count) { m_maxInFlight = qMax(1, count); }
    void setTimeoutMs(int milliseconds) { m_timeoutMs = milliseconds; }
    void setLookUpNames(bool on) { m_lookUpNames = on; }
    void setLookupCapMs(int milliseconds) { m_lookupCapMs = milliseconds; }

    // Starts pinging base + host for each host; false when already running.
    bool start(const QString &base, const QList<int> &hosts);
    // Drops what is in flight; the hosts that answered so far stay (those whose name was
    // still awaited without it). Emits finished(true).
    void stop();
    bool isRunning() const { return m_running; }
    const QList<SweepRow> &rows() const { return m_rows; }
    // The highest host number whose echo has been sent.
    int lastHost() const { return m_lastHost; }

signals:
    void progress(int host);
    void lookingUp(const QString &address);
    // The row now stands at that index of rows().
    void rowAdded(const Connection::SweepRow &row, int index);
    void finished(bool stopped);

private:
    void launch();
    void echoEnded(quint64 generation, int host, const EchoResult &result);
    void nameEnded(quint64 generation, int lookup, const QString &name);
    void addRow(const SweepRow &row);
    void finishWhenDone();

    struct Lookup
    {
        SweepRow row;
        QTimer *cap = nullptr;
    };

    Pinger *m_pinger;
    Resolver *m_resolver;
    int m_maxInFlight = 64;
    int m_timeoutMs = 60;
    bool m_lookUpNames = true;
    int m_lookupCapMs = 1000;

    bool m_running = false;
    bool m_launching = false;
    quint64 m_generation = 0;
    QString m_base;
    QList<int> m_hosts;
    int m_next = 0;
    int m_inFlight = 0;
    int m_lastHost = 0;
    int m_nextLookup = 0;
    std::map<int, Lookup> m_lookups;
    QList<SweepRow> m_rows;
};

// One hop of the trace: what answered the echo sent with that time-to-live.
struct TraceHop
{
    bool answered = false; // a router's "time exceeded" or the target's reply
    bool reachedTarget = false;
    QString address;
    int roundTripMs = 0;
    int sentTtl = 0;
    QString name;
};
using HopProbe = std::function<TraceHop(const QString &target, int ttl)>;

constexpr int maxTraceHops = 30;
constexpr int traceTimeoutMs = 5000;
constexpr int searchTimeoutMs = 60;

// Probes time-to-live 1, 2, ... until the target answers, at most maxHops; each hop goes to
// onHop as it comes. The program-wide ping time-out is 5000 ms meanwhile and 60 ms afterwards,
// so the reconnect's pings do not wait 5 s each after a trace.
QList<TraceHop> traceRoute(const QString &target, const HopProbe &probe,
                           const std::function<void(const TraceHop &)> &onHop,
                           int maxHops = maxTraceHops);
// A hop through FPING in trace mode.
TraceHop probeHop(const QString &target, int ttl);

} // namespace Connection
