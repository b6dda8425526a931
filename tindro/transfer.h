#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class QIODevice;

namespace Tftp {

enum class Direction {
    Read, // RRQ: the server sends DATA, the client acknowledges
    Write // WRQ: the client sends DATA, the server acknowledges
};

// One lock-step transfer (RFC 1350) after its request was granted: fed the datagrams that come
// from the peer and the receive time-outs, it answers with the packet to send. The caller owns
// the socket and the clock and only has to send what it is given.
//
//   server                      client        (read transfer, "blksize" asked for)
//   OACK blksize=1432   ->
//                       <-      ACK 0
//   DATA 1 (1432 bytes) ->
//                       <-      ACK 1
//   ...
//   DATA n (< 1432)     ->                    a short block ends it; the ACK may get lost
//                       <-      ACK n
class Transfer
{
public:
    struct Step
    {
        QByteArray packet;      // send this to the peer; empty: nothing to send, keep waiting
        bool finished = false;  // the transfer is over; the socket can go
        bool succeeded = false; // every byte reached its destination
        QString failure;        // for the log when it did not
    };

    static constexpr int maxTries = 3;

    // blockSize: the size acknowledged in an OACK, 0 for plain 512-byte blocks without one.
    Transfer(Direction direction, QIODevice *file, int blockSize, const QString &peerAddress,
             quint16 peerPort);

    // For uploads: stores the received file once its last block is in; false fails the upload.
    void setCommit(std::function<bool()> commit) { m_commit = std::move(commit); }

    Step start();
    Step received(QByteArrayView datagram);
    Step timedOut();

    Direction direction() const { return m_direction; }
    bool isFinished() const { return m_finished; }
    qint64 bytes() const { return m_bytes; }

private:
    Step sendOutgoing();
    Step acknowledged(quint16 block);
    Step dataReceived(QByteArrayView datagram);
    Step finish();
    Step fail(quint16 code, const QString &text, const QString &reason = {});
    QString writeFailedText() const;

    Direction m_direction;
    QIODevice *m_file;
    int m_blockSize;
    bool m_optionAcknowledged;
    QString m_peerAddress;
    quint16 m_peerPort;
    std::function<bool()> m_commit;

    QByteArray m_outgoing; // the packet waiting for its answer; empty: build the next one
    quint16 m_block = 0;   // 16 bits on the wire: 65535 is followed by 0
    int m_retries = 0;
    bool m_last = false;     // read: the short block went out; write: it came in and was stored
    bool m_staleAck = false; // read: the client acknowledged the block before the last one again
    bool m_finished = false;
    bool m_succeeded = false;
    QString m_failure;
    qint64 m_bytes = 0;
};

} // namespace Tftp
