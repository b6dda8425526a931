#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One ICMP echo on Linux, without the event loop: open, send, read what came back.
// Root (CAP_NET_RAW) gets a raw socket that sees every ICMP packet of the host, so answers are
// matched by identifier and sequence number, also inside a "time exceeded" or "unreachable"
// that quotes our request. A normal user gets an ICMP datagram socket when the system lets its
// group have one (net.ipv4.ping_group_range); there the kernel hands us only our own replies,
// and the ICMP errors arrive on the socket's error queue (IP_RECVERR).
namespace Icmp {

enum class SocketKind { Automatic, Raw, Datagram };

struct Answer
{
    enum class Kind { EchoReply, TimeExceeded, Unreachable, LocalError };
    Kind kind = Kind::EchoReply;
    quint32 from = 0;      // IPv4 address in host byte order
    int ttl = -1;          // time-to-live of the answering packet, -1 when the kernel did not say
    qint64 receivedNs = 0; // CLOCK_REALTIME of arrival (kernel stamp when there is one)
};

class EchoSocket
{
public:
    EchoSocket() = default;
    ~EchoSocket();
    EchoSocket(const EchoSocket &) = delete;
    EchoSocket &operator=(const EchoSocket &) = delete;

    // Automatic tries the raw socket first and falls back to the datagram socket.
    bool open(SocketKind kind, QString *error);
    SocketKind kind() const { return m_kind; }
    int descriptor() const { return m_fd; }

    // One echo request without payload to `destination` (host byte order) with that TTL.
    // A failure here (no route, not permitted) means no answer will come.
    bool send(quint32 destination, int ttl, QString *error);
    // CLOCK_REALTIME of the last send, for the round-trip time.
    qint64 sentNs() const { return m_sentNs; }

    // Reads whatever is pending (non-blocking) until an answer to the last request turns up;
    // foreign packets are dropped. std::nullopt when nothing of ours is pending.
    std::optional<Answer> read();

    static qint64 realtimeNs();

private:
    std::optional<Answer> readRaw();
    std::optional<Answer> readDatagram();
    std::optional<Answer> readErrorQueue();

    int m_fd = -1;
    SocketKind m_kind = SocketKind::Automatic;
    quint16 m_id = 0;
    quint16 m_sequence = 0;
    qint64 m_sentNs = 0;
};

} // namespace Icmp
