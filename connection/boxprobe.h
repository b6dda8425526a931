#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Whether the box is there, as the reconnect asks before it logs in: one ICMP echo. Where this
// program may not send ICMP (no raw socket, and a ping group range that leaves out its group),
// a TCP connection to the box's Telnet port answers instead; a refused connection counts as an
// answer too, since only a live host sends the reset.
namespace Connection {

class BoxProbe : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        bool reachable = false;
        bool pingPermitted = true;
        // For the connection log; empty when the ping was sent (its answer speaks for itself).
        QString note;
    };

    // Product defaults: the Telnet port and a time-out short beside a box that answers in
    // milliseconds on its own network.
    static constexpr quint16 telnetPort = 23;
    static constexpr int defaultTimeoutMs = 2000;

    // `ping` as PingHost: the reply's time-to-live, or -1.
    explicit BoxProbe(std::function<int(const QString &)> ping, QObject *parent = nullptr);

    // Whether an ICMP echo may be sent; `why` gets the reason when not. The real check opens
    // an ICMP socket as the ping would.
    void setIcmpPermitted(std::function<bool(QString *why)> permitted)
    {
        m_icmpPermitted = std::move(permitted);
    }
    // Tests put a scripted peer on another port and wait less.
    void setPort(quint16 port) { m_port = port; }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Waits in the event loop for the TCP check, at most for the time-out.
    Outcome check(const QString &address);

    static bool icmpPermitted(QString *why);

signals:
    void portChecked();

private:
    Outcome checkPort(const QString &address);

    std::function<int(const QString &)> m_ping;
    std::function<bool(QString *)> m_icmpPermitted = &BoxProbe::icmpPermitted;
    quint16 m_port = telnetPort;
    int m_timeoutMs = defaultTimeoutMs;
    bool m_busy = false;
};

} // namespace Connection
