#include "connection/icmpsocket.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Icmp {

namespace {

constexpr int icmpHeaderSize = 8;

// One non-blocking recvmsg with room for control data. The header stays valid for reading
// that control data while the message and the buffers live.
struct Message
{
    sockaddr_in peer{};
    iovec iov{};
    msghdr header{};
};

ssize_t receive(int fd, Message &message, void *data, size_t dataSize, char *control,
                size_t controlSize, int flags)
{
    message.iov = {data, dataSize};
    message.header = msghdr{};
    message.header.msg_name = &message.peer;
    message.header.msg_namelen = sizeof message.peer;
    message.header.msg_iov = &message.iov;
    message.header.msg_iovlen = 1;
    message.header.msg_control = control;
    message.header.msg_controllen = controlSize;
    return ::recvmsg(fd, &message.header, flags | MSG_DONTWAIT);
}

// [rfc792] The checksum is the 16-bit one's complement of the one's complement sum.
quint16 checksum(const unsigned char *data, int size)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += quint32(data[size - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

quint16 word(const unsigned char *p)
{
    return quint16(p[0] << 8 | p[1]);
}

quint32 address32(const unsigned char *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

QString systemError(const char *what, int error)
{
    return QString::fromLatin1(what) + QString::fromLocal8Bit(std::strerror(error));
}

void setOption(int fd, int level, int name, int value)
{
    // Best effort: without a time stamp the arrival is taken when the packet is read.
    setsockopt(fd, level, name, &value, sizeof value);
}

struct Received
{
    qint64 stampNs = 0;
    int ttl = -1;
    const sock_extended_err *error = nullptr;
};

Received readControl(msghdr &msg)
{
    Received info;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts;
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            info.stampNs = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
            int ttl;
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
            info.ttl = ttl;
        } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) {
            info.error = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(c));
        }
    }
    return info;
}

} // namespace

EchoSocket::~EchoSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 EchoSocket::realtimeNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool EchoSocket::open(SocketKind kind, QString *error)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    constexpr int flags = SOCK_NONBLOCK | SOCK_CLOEXEC;
    int lastError = 0;
    if (kind != SocketKind::Datagram) {
        m_fd = ::socket(AF_INET, SOCK_RAW | flags, IPPROTO_ICMP);
        if (m_fd >= 0) {
            m_kind = SocketKind::Raw;
            // The raw socket would otherwise wake us for every ICMP packet of the host,
            // our own echo requests on loopback included.
            icmp_filter filter{};
            filter.data
                = ~(1U << ICMP_ECHOREPLY | 1U << ICMP_DEST_UNREACH | 1U << ICMP_TIME_EXCEEDED);
            setsockopt(m_fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
        }
        lastError = errno;
    }
    if (m_fd < 0 && kind != SocketKind::Raw) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | flags, IPPROTO_ICMP);
        if (m_fd >= 0) {
            m_kind = SocketKind::Datagram;
            setOption(m_fd, IPPROTO_IP, IP_RECVTTL, 1);
            setOption(m_fd, IPPROTO_IP, IP_RECVERR, 1);
        }
        lastError = errno;
    }
    if (m_fd < 0) {
        if (error)
            *error = systemError("Could not open ICMP socket: ", lastError);
        return false;
    }
    setOption(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
    // A raw socket sees the replies to every other pinger on the host: a random identifier per
    // socket keeps theirs apart. The datagram socket gets its identifier from the kernel.
    m_id = quint16(QRandomGenerator::global()->generate());
    m_sequence = quint16(QRandomGenerator::global()->generate());
    return true;
}

bool EchoSocket::send(quint32 destination, int ttl, QString *error)
{
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("ICMP socket not open");
        return false;
    }
    ++m_sequence;
    unsigned char packet[icmpHeaderSize]
        = {ICMP_ECHO,         0, 0, 0, quint8(m_id >> 8), quint8(m_id), quint8(m_sequence >> 8),
           quint8(m_sequence)};
    const quint16 sum = checksum(packet, sizeof packet);
    packet[2] = quint8(sum >> 8);
    packet[3] = quint8(sum);
    setOption(m_fd, IPPROTO_IP, IP_TTL, qBound(1, ttl, 255));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(destination);
    m_sentNs = realtimeNs();
    for (;;) {
        if (::sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), sizeof to)
            == ssize_t(sizeof packet))
            return true;
        if (errno != EINTR)
            break;
    }
    if (error)
        *error = systemError("", errno);
    return false;
}

std::optional<Answer> EchoSocket::read()
{
    if (m_fd < 0)
        return std::nullopt;
    return m_kind == SocketKind::Raw ? readRaw() : readDatagram();
}

// A raw socket delivers the whole IP packet: header, then the ICMP message. Errors (types 3
// and 11) quote the IP header and the first eight bytes of the packet that caused them,
// which is our echo request with its identifier and sequence number.
std::optional<Answer> EchoSocket::readRaw()
{
    unsigned char buffer[1500];
    char control[256];
    for (int round = 0; round < 256; ++round) {
        Message msg;
        const ssize_t size = receive(m_fd, msg, buffer, sizeof buffer, control, sizeof control, 0);
        if (size < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return std::nullopt;
            continue; // EINTR, or an error the kernel reports once
        }
        if (size < 20)
            continue;
        const int headerSize = (buffer[0] & 0x0f) * 4;
        if (headerSize < 20 || size < headerSize + icmpHeaderSize)
            continue;
        const unsigned char *icmp = buffer + headerSize;
        const int icmpSize = int(size) - headerSize;
        Answer answer;
        answer.from = address32(buffer + 12);
        answer.ttl = buffer[8];
        const unsigned char *request = nullptr;
        if (icmp[0] == ICMP_ECHOREPLY) {
            answer.kind = Answer::Kind::EchoReply;
            request = icmp; // identifier and sequence are echoed in place
        } else if (icmp[0] == ICMP_TIME_EXCEEDED || icmp[0] == ICMP_DEST_UNREACH) {
            answer.kind = icmp[0] == ICMP_TIME_EXCEEDED ? Answer::Kind::TimeExceeded
                                                        : Answer::Kind::Unreachable;
            const unsigned char *quoted = icmp + icmpHeaderSize;
            const int quotedSize = icmpSize - icmpHeaderSize;
            if (quotedSize < 20)
                continue;
            const int quotedHeader = (quoted[0] & 0x0f) * 4;
            if (quotedHeader < 20 || quotedSize < quotedHeader + icmpHeaderSize
                || quoted[9] != IPPROTO_ICMP)
                continue;
            request = quoted + quotedHeader;
            if (request[0] != ICMP_ECHO)
                continue;
        } else {
            continue;
        }
        if (word(request + 4) != m_id || word(request + 6) != m_sequence)
            continue;
        answer.receivedNs = readControl(msg.header).stampNs;
        if (answer.receivedNs == 0)
            answer.receivedNs = realtimeNs();
        return answer;
    }
    return std::nullopt;
}

// The datagram socket delivers only the ICMP message (the kernel owns the identifier); the
// TTL of the reply comes as IP_RECVTTL control data.
std::optional<Answer> EchoSocket::readDatagram()
{
    unsigned char buffer[1500];
    char control[256];
    for (int round = 0; round < 256; ++round) {
        if (std::optional<Answer> error = readErrorQueue())
            return error;
        Message msg;
        const ssize_t size = receive(m_fd, msg, buffer, sizeof buffer, control, sizeof control, 0);
        if (size < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return readErrorQueue();
            continue; // the pending ICMP error is reported once here, then read from the queue
        }
        if (size < icmpHeaderSize || buffer[0] != ICMP_ECHOREPLY || word(buffer + 6) != m_sequence)
            continue;
        const Received info = readControl(msg.header);
        Answer answer;
        answer.kind = Answer::Kind::EchoReply;
        answer.from = ntohl(msg.peer.sin_addr.s_addr);
        answer.ttl = info.ttl;
        answer.receivedNs = info.stampNs ? info.stampNs : realtimeNs();
        return answer;
    }
    return std::nullopt;
}

// ICMP errors for a datagram socket: the payload is our own request, the control data says
// who sent the error (the offender) and which type it was.
std::optional<Answer> EchoSocket::readErrorQueue()
{
    unsigned char buffer[576];
    char control[512];
    for (int round = 0; round < 64; ++round) {
        Message msg;
        const ssize_t size
            = receive(m_fd, msg, buffer, sizeof buffer, control, sizeof control, MSG_ERRQUEUE);
        if (size < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        const Received info = readControl(msg.header);
        if (!info.error || size < icmpHeaderSize || buffer[0] != ICMP_ECHO
            || word(buffer + 6) != m_sequence)
            continue;
        Answer answer;
        answer.ttl = info.ttl;
        answer.receivedNs = info.stampNs ? info.stampNs : realtimeNs();
        if (info.error->ee_origin == SO_EE_ORIGIN_ICMP) {
            answer.kind = info.error->ee_type == ICMP_TIME_EXCEEDED ? Answer::Kind::TimeExceeded
                                                                    : Answer::Kind::Unreachable;
            sockaddr_in offender;
            std::memcpy(&offender, SO_EE_OFFENDER(info.error), sizeof offender);
            if (offender.sin_family == AF_INET)
                answer.from = ntohl(offender.sin_addr.s_addr);
        } else {
            answer.kind = Answer::Kind::LocalError;
        }
        return answer;
    }
    return std::nullopt;
}

} // namespace Icmp
