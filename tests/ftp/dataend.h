#pragma once

// The data side of a scripted FTP peer: one blocking socket on a thread of its own, so that it
// can stream gigabytes as fast as loopback carries them while the client under test runs the
// event loop of the test thread.

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

// Byte i of every stream the peer sends; 253 * 4096 bytes repeat it seamlessly.
inline char patternByte(qint64 i)
{
    return char(i % 253);
}

inline QByteArray patternBytes(qint64 offset, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = patternByte(offset + i);
    return bytes;
}

inline sockaddr_in ipv4(const char *address, quint16 port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address, &sa.sin_addr);
    return sa;
}

class DataEnd
{
public:
    struct Job
    {
        bool send = true;
        qint64 size = 0;                 // bytes of the pattern to send ...
        QByteArray payload;              // ... or these
        qint64 pieceSize = 0;            // > 0: send in pieces of this size ...
        int pieceIntervalMs = 0;         // ... with this pause between them
        bool stallForever = false;       // send `size` bytes, then hold the connection open
        int holdBeforeCloseMs = 0;       // send `size` bytes, wait, then close ...
        bool resetAtEnd = false;         // ... with a reset instead of an orderly end
        const char *connectTo = nullptr; // active mode: connect there instead of accepting
        quint16 connectPort = 0;
        const char *sourceAddress = nullptr; // active mode: bind to this first
    };

    explicit DataEnd(const char *address = "127.0.0.1", quint16 port = 0)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa = ipv4(address, port);
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0
            && ::listen(m_listen, 8) == 0) {
            socklen_t len = sizeof sa;
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&sa), &len);
            m_port = ntohs(sa.sin_port);
        }
    }
    ~DataEnd()
    {
        m_stop = true;
        join();
        ::close(m_listen);
    }
    DataEnd(const DataEnd &) = delete;
    DataEnd &operator=(const DataEnd &) = delete;

    quint16 port() const { return m_port; }
    bool isDone() const { return m_done; }
    bool succeeded() const { return m_ok; }
    qint64 transferred() const { return m_count; }
    QByteArray received() const { return m_received; } // the first bytes of an upload
    // Connections waiting in the listener's queue that nobody accepted.
    bool hasPendingConnection() const
    {
        pollfd p{m_listen, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    void start(const Job &job)
    {
        join();
        m_done = false;
        m_ok = false;
        m_count = 0;
        m_received.clear();
        m_thread = std::thread([this, job] {
            m_ok = run(job);
            m_done = true;
        });
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int connectOrAccept(const Job &job)
    {
        if (job.connectTo) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (job.sourceAddress) {
                sockaddr_in src = ipv4(job.sourceAddress, 0);
                ::bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof src);
            }
            sockaddr_in sa = ipv4(job.connectTo, job.connectPort);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
                ::close(fd);
                return -1;
            }
            return fd;
        }
        pollfd p{m_listen, POLLIN, 0};
        for (int waited = 0; waited < 10000 && !m_stop; waited += 50) {
            if (::poll(&p, 1, 50) > 0)
                return ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        }
        return -1;
    }

    bool run(const Job &job)
    {
        const int fd = connectOrAccept(job);
        if (fd < 0)
            return false;
        bool ok = job.send ? sendAll(fd, job) : receiveAll(fd);
        while (ok && job.stallForever && !m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (job.holdBeforeCloseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(job.holdBeforeCloseMs));
        if (job.resetAtEnd) {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(fd);
        return ok;
    }

    bool sendAll(int fd, const Job &job)
    {
        static const QByteArray pattern = patternBytes(0, 253 * 4096);
        const QByteArray &block = job.payload.isEmpty() ? pattern : job.payload;
        const qint64 size = job.payload.isEmpty() ? job.size : job.payload.size();
        while (m_count < size && !m_stop) {
            const qint64 offset = m_count % block.size();
            qint64 n = qMin<qint64>(block.size() - offset, size - m_count);
            if (job.pieceSize > 0)
                n = qMin(n, job.pieceSize);
            const ssize_t sent = ::send(fd, block.constData() + offset, size_t(n), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            m_count += sent;
            if (job.pieceIntervalMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(job.pieceIntervalMs));
        }
        return !m_stop;
    }

    bool receiveAll(int fd)
    {
        static thread_local QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if (m_received.size() < keep)
                m_received.append(buffer.constData(), qMin<qint64>(n, keep - m_received.size()));
            m_count += n;
        }
    }

    static constexpr qint64 keep = 4 << 20;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_ok{false};
    std::atomic<qint64> m_count{0};
    QByteArray m_received;
};
