/*
 * Reports whether the box answers at an address. check asks the permission function (by default
 * icmpPermitted, which tries to open an ICMP echo socket): when ICMP is allowed, the injected ping
 * decides and no note is added. Otherwise checkPort opens a TCP connection to m_port and waits in
 * the event loop through waitForSignal until portChecked, which the socket's connected and error
 * handlers both emit, or until m_timeoutMs passes. m_busy goes to waitForSignal, so a check that
 * overlaps a running one ends as AlreadyWaiting. Each outcome carries a note for the connection
 * log.
 */
#include "connection/boxprobe.h"

#include "app/waitforsignal.h"
#include "connection/icmpsocket.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace Connection {

// An empty `ping` makes every ICMP check report the box as unreachable.
BoxProbe::BoxProbe(std::function<int(const QString &)> ping, QObject *parent)
    : QObject(parent)
    , m_ping(std::move(ping))
{}

bool BoxProbe::icmpPermitted(QString *why)
{
    // The socket closes again when it leaves scope; only whether it could be opened matters.
    Icmp::EchoSocket socket;
    return socket.open(Icmp::SocketKind::Automatic, why);
}

BoxProbe::Outcome BoxProbe::check(const QString &address)
{
    QString why;
    // An empty permission function counts as permission, so the ping is sent.
    if (!m_icmpPermitted || m_icmpPermitted(&why)) {
        Outcome outcome;
        // Any non-negative TTL counts as an answer; -1 does not.
        outcome.reachable = m_ping && m_ping(address) >= 0;
        return outcome;
    }
    Outcome outcome = checkPort(address);
    outcome.pingPermitted = false;
    // Example note: "ping not permitted (<why>); box refused TCP port 23".
    outcome.note = QStringLiteral("ping not permitted (%1); %2").arg(why, outcome.note);
    return outcome;
}

BoxProbe::Outcome BoxProbe::checkPort(const QString &address)
{
    Outcome outcome;
    const QString port = QStringLiteral("TCP port %1").arg(m_port);
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy); // the box is in the same network
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    bool connected = false;
    // The handlers capture locals by reference; they are detached again before checkPort returns.
    connect(&socket, &QTcpSocket::connected, this, [&] {
        connected = true;
        emit portChecked();
    });
    connect(&socket, &QTcpSocket::errorOccurred, this, [&](QAbstractSocket::SocketError e) {
        error = e;
        emit portChecked();
    });
    // The connect starts in the callback given to waitForSignal, which waits at most m_timeoutMs
    // for portChecked.
    const WaitResult waited = waitForSignal(
        m_busy, this, &BoxProbe::portChecked, [&] { socket.connectToHost(address, m_port); }, {},
        m_timeoutMs);
    // The error text is read before the socket is disconnected from this object and aborted.
    const QString errorText = socket.errorString();
    // Detaching first keeps anything the abort emits away from the handlers and from portChecked.
    socket.disconnect(this);
    socket.abort();

    // Order matters: a check that never ran must not be read from connected or error, and a
    // refusal counts as an answer before a time-out is considered.
    if (waited == WaitResult::AlreadyWaiting) {
        outcome.note = QStringLiteral("%1 not checked: a check is still running").arg(port);
    } else if (connected) {
        outcome.reachable = true;
        outcome.note = QStringLiteral("box answers on %1").arg(port);
    } else if (error == QAbstractSocket::ConnectionRefusedError) {
        outcome.reachable = true; // the reset came from the box itself
        outcome.note = QStringLiteral("box refused %1").arg(port);
    } else if (waited == WaitResult::TimedOut) {
        // Example: "no answer on TCP port 23 within 2000 ms".
        outcome.note = QStringLiteral("no answer on %1 within %2 ms").arg(port).arg(m_timeoutMs);
    } else {
        // Any other socket error, for instance an unreachable host, is reported with the socket's
        // own text and leaves the box unreachable.
        outcome.note = QStringLiteral("%1: %2").arg(port, errorText);
    }
    return outcome;
}

} // namespace Connection
