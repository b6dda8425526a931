/*
 * Sends one ICMP echo per ping() call and turns its answer into this object's address, name,
 * time-to-live, round-trip time and status. A socket notifier reads the answer and a precise
 * single-shot timer bounds the wait; either of them, or a failed send, emits echoEnded to end the
 * wait in the event loop. Name resolution and reverse lookup block, so runAside puts them on a
 * helper thread while the caller waits. The time-out is one value shared by all instances.
 */
#include "connection/fping.h"

#include "app/waitforsignal.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>

namespace {

// Shared by every FPING and changed only through setTimeout, which keeps it at 0 or above.
int pingTimeoutMs = 60;

// The resolver blocks for as long as DNS takes; it runs beside the event loop so the window
// keeps painting and the clock keeps ticking meanwhile.
template <typename Work> auto runAside(Work work) -> decltype(work())
{
    // The helper thread writes this and it is read only after wait() below, so the lambda may hold
    // it by reference.
    decltype(work()) result{};
    QThread *thread = QThread::create([&result, &work] { result = work(); });
    bool waiting = false;
    // The thread starts from the callback given to waitForSignal rather than before the call, so
    // finished is not emitted before the wait is set up.
    waitForSignal(waiting, thread, &QThread::finished, [thread] { thread->start(); });
    thread->wait();
    delete thread;
    return result;
}

std::optional<quint32> dottedToAddress(const QString &text)
{
    // inet_aton as the old inet_addr: "127.1" and the like are addresses too.
    in_addr address{};
    // The result is in host byte order: "127.1" gives 0x7F000001.
    if (text.isEmpty() || inet_aton(text.trimmed().toLatin1().constData(), &address) == 0)
        return std::nullopt;
    return ntohl(address.s_addr);
}

QString addressToDotted(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg(address >> 16 & 0xff)
        .arg(address >> 8 & 0xff)
        .arg(address & 0xff);
}

struct Resolved
{
    bool found = false;
    quint32 address = 0;
    QString officialName;
};

Resolved resolveName(const QString &name)
{
    const QByteArray host = name.trimmed().toUtf8();
    return runAside([host] {
        Resolved resolved;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_RAW;
        hints.ai_flags = AI_CANONNAME;
        addrinfo *list = nullptr;
        if (getaddrinfo(host.constData(), nullptr, &hints, &list) != 0 || !list)
            return resolved;
        resolved.found = true;
        resolved.address = ntohl(reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr.s_addr);
        resolved.officialName
            = QString::fromUtf8(list->ai_canonname ? list->ai_canonname : host.constData());
        freeaddrinfo(list);
        return resolved;
    });
}

} // namespace

namespace Connection {

// Text that is not an address returns empty without a lookup; NI_NAMEREQD makes getnameinfo fail
// rather than give the numeric form, so an address without a name also yields empty.
QString ReverseLookup(const QString &dottedAddress)
{
    const std::optional<quint32> address = dottedToAddress(dottedAddress);
    if (!address)
        return {};
    return runAside([address] {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(*address);
        char name[NI_MAXHOST];
        if (getnameinfo(reinterpret_cast<sockaddr *>(&from), sizeof from, name, sizeof name,
                        nullptr, 0, NI_NAMEREQD)
            != 0)
            return QString();
        return QString::fromUtf8(name);
    });
}

FPING::FPING(QObject *parent)
    : QObject(parent)
{}

int FPING::timeout()
{
    return pingTimeoutMs;
}

void FPING::setTimeout(int milliseconds)
{
    pingTimeoutMs = qMax(0, milliseconds);
}

int FPING::ping(bool lookUpHostName)
{
    // Waiting runs the event loop, where a slot could call ping again on this object; the flag
    // refuses that, and the scope guard clears it on every return.
    if (m_pinging)
        return -1;
    m_pinging = true;
    const auto release = qScopeGuard([this] { m_pinging = false; });

    Icmp::EchoSocket socket;
    QString error;
    if (!socket.open(m_socketKind, &error)) {
        m_status = error;
        return -1;
    }
    m_socketKindUsed = socket.kind();

    std::optional<quint32> destination = dottedToAddress(m_address);
    // A dotted host name is used as is and leaves m_address alone; any other name is resolved and
    // then replaces m_hostName with the official name and m_address with the resolved address.
    if (!m_hostName.isEmpty()) {
        destination = dottedToAddress(m_hostName);
        if (!destination) {
            const Resolved resolved = resolveName(m_hostName);
            if (!resolved.found) {
                m_status = QStringLiteral("Address not found");
                return -1;
            }
            destination = resolved.address;
            m_hostName = resolved.officialName;
            m_address = addressToDotted(resolved.address);
        }
    }

    // Outside trace mode the configured time-to-live is ignored.
    const int sentTtl = m_traceMode ? m_timeToLive : 64;
    std::optional<Icmp::Answer> answer;
    // 0.0.0.0 would reach this host on Linux; nobody is at that address.
    if (destination && *destination != 0) {
        QSocketNotifier notifier(socket.descriptor(), QSocketNotifier::Read);
        // Only the first answer counts; read() returns nothing for foreign packets, so the wait
        // goes on until ours comes or the deadline fires.
        connect(&notifier, &QSocketNotifier::activated, this, [this, &socket, &answer] {
            if (answer)
                return;
            answer = socket.read();
            if (answer)
                emit echoEnded();
        });
        // A precise timer: a coarse one may end the wait up to 5 % early.
        QTimer deadline;
        deadline.setTimerType(Qt::PreciseTimer);
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this, &FPING::echoEnded);
        bool sent = false;
        waitForSignal(m_waiting, this, &FPING::echoEnded,
                      [this, &socket, &sent, &destination, &deadline, sentTtl] {
                          sent = socket.send(*destination, sentTtl, nullptr);
                          if (sent)
                              deadline.start(pingTimeoutMs);
                          else // no route, not permitted: nothing will come back
                              emit echoEnded();
                      });
        // A reply that arrived in time may still sit unread when the event loop was late.
        if (sent && !answer)
            answer = socket.read();
    }

    // A local error has no sender, so the target address stays.
    if (answer && answer->kind != Icmp::Answer::Kind::LocalError)
        m_address = addressToDotted(answer->from);
    if (answer)
        m_roundTripTime = int(qMax<qint64>(0, answer->receivedNs - socket.sentNs()) / 1000000);

    // No answer, nothing sent, unreachable and local errors all end here.
    if (!answer || answer->kind != Icmp::Answer::Kind::EchoReply) {
        m_status = QStringLiteral("not found");
        if (m_traceMode && answer && answer->kind == Icmp::Answer::Kind::TimeExceeded) {
            // The router's name replaces m_hostName, and the sent time-to-live marks the hop.
            m_hostName = ReverseLookup(m_address);
            return sentTtl;
        }
        return -1;
    }

    if (lookUpHostName && m_hostName.isEmpty()) {
        emit info(QStringLiteral("IP ") + m_address
                  + QStringLiteral(" found. Try to get host name ..."));
        QCoreApplication::processEvents();
        m_hostName = ReverseLookup(m_address);
        emit info(QString());
        QCoreApplication::processEvents();
    }
    // A time-to-live of -1, which the kernel gives when it did not report one, becomes 0.
    m_timeToLive = qMax(0, answer->ttl);
    m_status.clear();
    return m_timeToLive;
}

int PingHost(const QString &address)
{
    FPING ping;
    ping.setAddress(address);
    return ping.ping(false);
}

} // namespace Connection
