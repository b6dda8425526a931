#pragma once

#include "connection/icmpsocket.h"

#include <QObject>
#include <QString>

namespace Connection {

// One ICMP echo request and its answer, as the reconnect sequence and the IP search use it:
// the address (or a host name to resolve) goes in; the answering address, its round-trip time,
// time-to-live and, on request, its name come out. Waiting runs the event loop, at most for the
// program-wide time-out. In trace mode the request leaves with a given time-to-live and a router
// that answers "time exceeded" counts as a hop.
class FPING : public QObject
{
    Q_OBJECT

public:
    explicit FPING(QObject *parent = nullptr);

    // In: dotted address to ping. Out: dotted address of the host that answered
    // (also of a router's "time exceeded" in trace mode); unchanged without an answer.
    QString address() const { return m_address; }
    void setAddress(const QString &address) { m_address = address; }
    // In: a name or dotted address to ping instead of the address. Out: the official name of
    // the resolved host, or the reverse-lookup name of the answering host (empty when none).
    QString hostName() const { return m_hostName; }
    void setHostName(const QString &name) { m_hostName = name; }
    // In: the time-to-live to send in trace mode (64 otherwise). Out: that of the reply.
    int timeToLive() const { return m_timeToLive; }
    void setTimeToLive(int ttl) { m_timeToLive = ttl; }
    bool traceMode() const { return m_traceMode; }
    void setTraceMode(bool on) { m_traceMode = on; }

    // Round-trip time of the answer in whole milliseconds (0 below one).
    int roundTripTime() const { return m_roundTripTime; }
    // Empty on success; else "not found", "Address not found" or why no ICMP socket opened.
    QString status() const { return m_status; }

    // Automatic: raw socket as root, else the unprivileged datagram socket where allowed.
    Icmp::SocketKind socketKind() const { return m_socketKind; }
    void setSocketKind(Icmp::SocketKind kind) { m_socketKind = kind; }
    // Raw or Datagram once a socket opened; Automatic before.
    Icmp::SocketKind socketKindUsed() const { return m_socketKindUsed; }

    // One echo. Returns the time-to-live of the reply (0..255), in trace mode the sent
    // time-to-live for a "time exceeded" hop, otherwise -1. With `lookUpHostName` and no host
    // name given, the answering address is looked up by name (announced through info()).
    // A call while this object is still waiting returns -1 at once and changes nothing.
    int ping(bool lookUpHostName = false);

    // The program-wide time-out of every echo in milliseconds, 60 at start.
    static int timeout();
    static void setTimeout(int milliseconds);

signals:
    // Progress for the search dialog's info line; empty clears it.
    void info(const QString &text);
    // The wait for the pending request is over: answer read, time-out, or nothing was sent.
    void echoEnded();

private:
    QString m_address;
    QString m_hostName;
    int m_timeToLive = 64;
    bool m_traceMode = false;
    int m_roundTripTime = 0;
    QString m_status;
    Icmp::SocketKind m_socketKind = Icmp::SocketKind::Automatic;
    Icmp::SocketKind m_socketKindUsed = Icmp::SocketKind::Automatic;
    bool m_pinging = false;
    bool m_waiting = false;
};

// Sends one echo with time-to-live 64 to a dotted IPv4 address and returns the time-to-live of
// the reply (0..255), or -1 when no answer came within FPING::timeout().
int PingHost(const QString &address);

// Name of an IPv4 address by reverse lookup, empty when it has none. Waits in the event loop.
QString ReverseLookup(const QString &dottedAddress);

} // namespace Connection
