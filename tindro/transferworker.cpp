/*
 * Runs one Transfer on a thread of its own over a plain UDP socket, while the owner's thread
 * handles setup and teardown. The owner constructs the worker, calls bind() to open the socket on
 * the local address of the request, then launch(), which starts run() on a std::thread. run()
 * sends each Step's packet, polls the socket and the wake eventfd until the deadline, and feeds
 * datagrams or time-outs back into the Transfer. When run() returns, the thread writes to the done
 * eventfd; its notifier calls threadEnded() on the owner's thread, which joins, releases the file
 * and emits finished(). stop() and the destructor wake the thread through the other eventfd.
 */
#include "transferworker.h"

#include "tftppacket.h"

#include <QIODevice>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace Tftp {

namespace {

// storage fits either address family; length stays 0 when toSocketAddress() got an address that is
// neither IPv4 nor IPv6.
struct SocketAddress
{
    sockaddr_storage storage{};
    socklen_t length = 0;

    const sockaddr *raw() const { return reinterpret_cast<const sockaddr *>(&storage); }
};

SocketAddress toSocketAddress(const QHostAddress &address, quint16 port)
{
    SocketAddress out;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&out.storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        out.length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&out.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        // A link-local scope such as "2" is taken as an index, a name such as "eth0" is looked up,
        // and if_nametoindex() yields 0 for an unknown name.
        if (const QString scope = address.scopeId(); !scope.isEmpty()) {
            bool numeric = false;
            const uint index = scope.toUInt(&numeric);
            in6->sin6_scope_id = numeric ? index : if_nametoindex(scope.toLatin1().constData());
        }
        out.length = sizeof(sockaddr_in6);
    }
    return out;
}

// Only family, port and address count; for IPv6 the scope id and flow info are not compared.
bool sameEndpoint(const sockaddr_storage &a, const sockaddr_storage &b)
{
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        const auto &x = reinterpret_cast<const sockaddr_in &>(a);
        const auto &y = reinterpret_cast<const sockaddr_in &>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto &x = reinterpret_cast<const sockaddr_in6 &>(a);
        const auto &y = reinterpret_cast<const sockaddr_in6 &>(b);
        return x.sin6_port == y.sin6_port
               && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QHostAddress plainAddress(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        return QHostAddress(ipv4);
    return address;
}

// A failed eventfd() leaves -1, which bind() reports. m_peer is kept plain because its family
// decides the socket family in bind().
TransferWorker::TransferWorker(Direction direction, std::unique_ptr<QIODevice> file,
                               std::function<bool()> commit, int blockSize, const QString &fileName,
                               const QHostAddress &peer, quint16 peerPort, QObject *parent)
    : QObject(parent)
    , m_direction(direction)
    , m_file(std::move(file))
    , m_commit(std::move(commit))
    , m_blockSize(blockSize)
    , m_peer(plainAddress(peer))
    , m_peerPort(peerPort)
    , m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_done(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_result.direction = direction;
    m_result.fileName = fileName;
    m_result.peerAddress = m_peer.toString();
    m_result.peerPort = peerPort;
}

TransferWorker::~TransferWorker()
{
    // Waking the thread first makes join() return at once instead of waiting for the transfer's
    // time-outs; the notifier goes before the fd it watches is closed.
    stop();
    if (m_thread.joinable())
        m_thread.join();
    delete m_doneNotifier;
    for (const int fd : {m_socket, m_wake, m_done})
        if (fd >= 0)
            ::close(fd);
}

bool TransferWorker::bind(const QHostAddress &localAddress, QString *error)
{
    QHostAddress local = plainAddress(localAddress);
    if (local.protocol() != m_peer.protocol()) // unknown, or another family than the peer's
        local = m_peer.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                   : QHostAddress::AnyIPv4;
    const SocketAddress address = toSocketAddress(local, 0);
    m_socket = ::socket(address.storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0 || m_wake < 0 || m_done < 0
        || ::bind(m_socket, address.raw(), address.length) != 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    return true;
}

bool TransferWorker::launch(QString *error)
{
    // The file stays with this object: the thread only reads or writes it, and it is
    // closed here once the thread is joined.
    try {
        // run() fills m_result before the done eventfd is written, and the owner reads it only
        // after join().
        m_thread = std::thread([this] {
            run();
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_done, &one, sizeof one);
        });
    } catch (const std::system_error &failure) { // out of threads: a flood of requests
        if (error)
            *error = QString::fromLocal8Bit(failure.what());
        return false;
    }
    // Created after the thread starts: the eventfd stays readable once written because nothing
    // reads its counter, so an early end is still seen.
    m_doneNotifier = new QSocketNotifier(m_done, QSocketNotifier::Read);
    connect(m_doneNotifier, &QSocketNotifier::activated, this, &TransferWorker::threadEnded);
    return true;
}

void TransferWorker::threadEnded()
{
    // Disabled because the unread counter keeps the fd readable and would fire again.
    m_doneNotifier->setEnabled(false);
    m_thread.join();
    m_file.reset(); // an upload that was not committed leaves no trace behind
    emit finished();
}

void TransferWorker::stop()
{
    // Nothing to do when eventfd() failed. Writing 1 makes m_wake readable, which poll() in run()
    // sees as fds[1].
    if (m_wake < 0)
        return;
    const quint64 one = 1;
    // Fails only when the counter is full, and then the thread is woken already.
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

// Retries on EINTR; on another error it returns false with errno left for the caller's
// systemError(errno).
bool TransferWorker::send(const void *address, unsigned addressLength, const QByteArray &packet)
{
    for (;;) {
        if (::sendto(m_socket, packet.constData(), size_t(packet.size()), 0,
                     static_cast<const sockaddr *>(address), socklen_t(addressLength))
            >= 0)
            return true;
        if (errno == EINTR)
            continue;
        // A full queue is a lost packet: the time-out sends it again.
        return errno == EAGAIN || errno == ENOBUFS;
    }
}

void TransferWorker::run()
{
    using Clock = std::chrono::steady_clock;
    const SocketAddress peer = toSocketAddress(m_peer, m_peerPort);
    const std::chrono::milliseconds timeout(m_timeoutMs);

    Transfer transfer(m_direction, m_file.get(), m_blockSize, m_result.peerAddress, m_peerPort);
    transfer.setCommit(m_commit);
    // Large enough for any datagram, so that an oversized DATA is seen as such.
    QByteArray buffer(65536, Qt::Uninitialized);
    // Set on the first send; start() returns either a packet or a finished failure, so the loop
    // never waits on this unset value.
    Clock::time_point deadline;
    Transfer::Step step = transfer.start();
    for (;;) {
        if (!step.packet.isEmpty()) {
            if (!send(peer.raw(), peer.length, step.packet)) {
                step = {{}, true, false, systemError(errno)};
                break;
            }
            // Only a packet sent starts the wait anew: stale ones do not extend it.
            deadline = Clock::now() + timeout;
        }
        if (step.finished)
            break;

        // Rounding up makes 0.4 ms left wait 1 ms instead of 0, so poll() does not report a
        // time-out early; a passed deadline is clamped to 0 and reports one at once.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(std::max<qint64>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            step = {{}, true, false, systemError(errno)};
            break;
        }
        // Checked before the socket, so a pending datagram does not delay a stop.
        if (fds[1].revents) {
            step = {{}, true, false, QStringLiteral("stopped")};
            break;
        }
        if (ready == 0) {
            step = transfer.timedOut();
            continue;
        }
        SocketAddress from;
        from.length = sizeof from.storage;
        const ssize_t got = ::recvfrom(m_socket, buffer.data(), size_t(buffer.size()), 0,
                                       reinterpret_cast<sockaddr *>(&from.storage), &from.length);
        // Reset so that a failed recvfrom() or a foreign packet sends nothing and keeps the
        // running deadline.
        step = {};
        if (got < 0)
            continue;
        if (!sameEndpoint(from.storage, peer.storage)) {
            // RFC 1350: a packet from another host or port gets this answer, and the
            // transfer goes on.
            send(&from.storage, from.length,
                 errorPacket(ErrorCode::UnknownTransferId, QStringLiteral("Unknown transfer ID")));
            continue;
        }
        // Relaxed is enough: the flag orders nothing else.
        m_peerAnswered.store(true, std::memory_order_relaxed);
        step = transfer.received(QByteArrayView(buffer.constData(), got));
    }

    // Written on this thread and read by the owner only after threadEnded() joined it.
    m_result.succeeded = step.succeeded;
    m_result.failure = step.failure;
    m_result.bytes = transfer.bytes();
}

} // namespace Tftp
