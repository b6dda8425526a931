#include "server.h"

#include "filenames.h"
#include "requestparser.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QSaveFile>
#include <QUdpSocket>

#include <algorithm>

namespace Tftp {

Server::Server(const QString &folder, const QHostAddress &address, quint16 port, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_address(address)
    , m_port(port)
{}

Server::~Server()
{
    // Exit ends running transfers at once; each worker stops and joins its thread.
    for (TransferWorker *worker : m_workers)
        delete worker;
}

bool Server::activate(QString *error)
{
    if (m_socket)
        return true;
    auto *socket = new QUdpSocket(this);
    // The box is on the LAN: a system proxy setting must not route TFTP through SOCKS.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Not shared: a second server on the port must fail here instead of taking half the
    // requests.
    if (!socket->bind(m_address, m_port, QAbstractSocket::DontShareAddress)) {
        if (error)
            *error = socket->errorString();
        delete socket;
        return false;
    }
    m_socket = socket;
    connect(m_socket, &QUdpSocket::readyRead, this, &Server::readDatagrams);
    return true;
}

QString Server::busyText()
{
    return QStringLiteral("Zu viele Übertragungen gleichzeitig, bitte später erneut versuchen");
}

void Server::deactivate()
{
    delete m_socket;
    m_socket = nullptr;
}

quint16 Server::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void Server::readDatagrams()
{
    // A handler below may deactivate the server and so delete the socket.
    while (m_socket && m_socket->hasPendingDatagrams())
        handleRequest(m_socket->receiveDatagram());
}

void Server::refuse(const QNetworkDatagram &datagram, ErrorCode code, const QString &text)
{
    // makeReply sends from the address the request came to.
    if (m_socket)
        m_socket->writeDatagram(datagram.makeReply(errorPacket(code, text)));
    emit requestRefused(plainAddress(datagram.senderAddress()).toString(), text);
}

bool Server::isRetry(const QHostAddress &peer, quint16 port) const
{
    return std::any_of(m_workers.begin(), m_workers.end(), [&](const TransferWorker *worker) {
        return worker->peerPort() == port && worker->peerAddress() == peer
               && !worker->peerAnswered();
    });
}

void Server::handleRequest(const QNetworkDatagram &datagram)
{
    const QHostAddress peer = plainAddress(datagram.senderAddress());
    const quint16 peerPort = quint16(datagram.senderPort());
    const QString peerText = peer.toString();
    // The client repeats its request when our first answer is late or lost; the transfer
    // that answers it already sends again by itself. A second transfer for the same client
    // would only fight the first over the file.
    if (isRetry(peer, peerPort))
        return;

    const RequestResult parsed = parseRequest(datagram.data(), peerText, peerPort);
    if (!parsed.request) {
        refuse(datagram, parsed.errorCode, parsed.errorText);
        return;
    }
    if (int(m_workers.size()) >= m_maxTransfers) {
        refuse(datagram, ErrorCode::NotDefined, busyText());
        return;
    }
    const Request &request = *parsed.request;
    const Direction direction = request.opcode == Opcode::Rrq ? Direction::Read : Direction::Write;
    if (direction == Direction::Read)
        emit readRequest(peerText, request.fileName);
    else
        emit writeRequest(peerText, request.fileName);
    if (!m_socket) // a handler may have stopped the server meanwhile
        return;

    const std::optional<QString> path = resolveInFolder(m_folder, request.fileName);
    if (!path) {
        refuse(datagram, ErrorCode::AccessViolation, accessDeniedText(request.fileName));
        return;
    }

    std::unique_ptr<QIODevice> file;
    std::function<bool()> commit;
    if (direction == Direction::Read) {
        auto readFile = std::make_unique<QFile>(*path);
        if (QFileInfo(*path).isDir() || !readFile->open(QIODevice::ReadOnly)) {
            refuse(datagram, ErrorCode::FileNotFound,
                   QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(request.fileName));
            return;
        }
        file = std::move(readFile);
    } else {
        // Received into a temporary file beside the target, renamed over it only when the
        // upload is complete: a failed upload leaves the old file as it was.
        auto saveFile = std::make_unique<QSaveFile>(*path);
        if (QFileInfo(*path).isDir() || !saveFile->open(QIODevice::WriteOnly)) {
            refuse(datagram, ErrorCode::DiskFull,
                   QStringLiteral("Datei %1 kann nicht erstellt werden").arg(request.fileName));
            return;
        }
        commit = [raw = saveFile.get()] { return raw->commit(); };
        file = std::move(saveFile);
    }

    auto worker = std::make_unique<TransferWorker>(direction, std::move(file), std::move(commit),
                                                   request.blockSize, request.fileName, peer,
                                                   peerPort, this);
    worker->setTimeout(m_timeoutMs);
    QString error;
    if (!worker->bind(datagram.destinationAddress(), &error) || !worker->launch(&error)) {
        refuse(datagram, ErrorCode::NotDefined, error);
        return;
    }
    TransferWorker *raw = worker.release();
    m_workers.push_back(raw);
    connect(raw, &TransferWorker::finished, this, [this, raw] { workerFinished(raw); });
}

void Server::workerFinished(TransferWorker *worker)
{
    const auto it = std::find(m_workers.begin(), m_workers.end(), worker);
    if (it == m_workers.end())
        return;
    m_workers.erase(it);
    const TransferResult result = worker->result();
    worker->deleteLater();
    emit transferComplete(result);
}

} // namespace Tftp
