#pragma once

#include "transfer.h"

#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QIODevice;
class QSocketNotifier;

namespace Tftp {

struct TransferResult
{
    Direction direction = Direction::Read;
    QString fileName;
    QString peerAddress;
    quint16 peerPort = 0;
    bool succeeded = false;
    QString failure;
    qint64 bytes = 0;
};

// An IPv4 peer of a dual-stack socket shows as ::ffff:a.b.c.d; the plain form is what a user
// knows and what an IPv4 socket can bind or send to.
QHostAddress plainAddress(const QHostAddress &address);

// Runs one Transfer on a thread of its own with a UDP socket of its own on a free port, the
// server's transfer identifier (RFC 1350). The thread blocks in poll(); stop() wakes it. When it
// ends it says so through an eventfd that the owner's thread watches; finished() is emitted
// there, after the thread was joined, so the owner never shares anything with a running thread
// but the two eventfds and one flag.
class TransferWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultTimeoutMs = 1500;

    // commit: for uploads, stores the file once its last block is in (see Transfer).
    TransferWorker(Direction direction, std::unique_ptr<QIODevice> file,
                   std::function<bool()> commit, int blockSize, const QString &fileName,
                   const QHostAddress &peer, quint16 peerPort, QObject *parent = nullptr);
    ~TransferWorker() override;

    // Binds the socket to the address the request came to, so that the client sees its
    // answers come from there; a client that sent to 127.0.0.2 drops packets from 127.0.0.1.
    bool bind(const QHostAddress &localAddress, QString *error);
    void setTimeout(int ms) { m_timeoutMs = ms; }

    bool launch(QString *error);
    void stop();

    QHostAddress peerAddress() const { return m_peer; }
    quint16 peerPort() const { return m_peerPort; }
    // Set once a datagram of the peer reached the transfer socket: a request repeated before
    // that is the client's retry, not a new request.
    bool peerAnswered() const { return m_peerAnswered.load(std::memory_order_relaxed); }

    // Valid once finished() was emitted.
    const TransferResult &result() const { return m_result; }

signals:
    void finished();

private:
    void run();
    void threadEnded();
    bool send(const void *address, unsigned addressLength, const QByteArray &packet);

    Direction m_direction;
    std::unique_ptr<QIODevice> m_file;
    std::function<bool()> m_commit;
    int m_blockSize;
    QHostAddress m_peer;
    quint16 m_peerPort;
    int m_timeoutMs = defaultTimeoutMs;
    int m_socket = -1;
    int m_wake = -1; // owner to thread: stop
    int m_done = -1; // thread to owner: ended
    QSocketNotifier *m_doneNotifier = nullptr;
    std::thread m_thread;
    std::atomic_bool m_peerAnswered{false};
    TransferResult m_result;
};

} // namespace Tftp
