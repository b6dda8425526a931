#pragma once

#include "tftppacket.h"
#include "transferworker.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class QNetworkDatagram;
class QUdpSocket;

namespace Tftp {

// The TFTP server: a listener on one UDP port that hands each read or write request to a
// TransferWorker with a socket and thread of its own, as RFC 1350 has it. Files are served
// from, and stored into, one folder. The listener and the signals live on the owner's thread.
class Server : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 tftpPort = 69;

    explicit Server(const QString &folder, const QHostAddress &address = QHostAddress::Any,
                    quint16 port = tftpPort, QObject *parent = nullptr);
    ~Server() override;

    bool activate(QString *error = nullptr);
    void deactivate(); // no new requests; running transfers go on
    bool isActive() const { return m_socket != nullptr; }
    quint16 port() const; // the bound port, of interest when it was 0

    int runningTransfers() const { return int(m_workers.size()); }
    void setReceiveTimeout(int ms) { m_timeoutMs = ms; }
    // Each transfer holds a thread and four descriptors; a flood of requests must not take
    // them all, or the program dies where it cannot refuse (a new thread of the GUI's own).
    static constexpr int defaultMaxTransfers = 32;
    void setMaxTransfers(int count) { m_maxTransfers = count; }
    // The ERROR text for a request beyond the cap.
    static QString busyText();

signals:
    // A valid request; the server goes on to open the file and start the transfer.
    void readRequest(const QString &peerAddress, const QString &fileName);
    void writeRequest(const QString &peerAddress, const QString &fileName);
    // A request answered with ERROR from the listening port; no transfer starts.
    void requestRefused(const QString &peerAddress, const QString &text);
    void transferComplete(const Tftp::TransferResult &result);

private:
    void readDatagrams();
    void handleRequest(const QNetworkDatagram &datagram);
    void refuse(const QNetworkDatagram &datagram, ErrorCode code, const QString &text);
    bool isRetry(const QHostAddress &peer, quint16 port) const;
    void workerFinished(TransferWorker *worker);

    QString m_folder;
    QHostAddress m_address;
    quint16 m_port;
    int m_timeoutMs = TransferWorker::defaultTimeoutMs;
    int m_maxTransfers = defaultMaxTransfers;
    QUdpSocket *m_socket = nullptr;
    std::vector<TransferWorker *> m_workers;
};

} // namespace Tftp
