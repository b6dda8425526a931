/*
 * Drives an FTP session over a control socket and, for LIST, RETR, STOR and APPE, over a separate
 * data socket, and each public request runs to its end before it returns. run() starts a request
 * and waits through waitForSignal until endRequest emits requestFinished, while a check during the
 * wait applies the time-outs and polls progress. Commands go out one at a time through
 * sendCommand, which records in m_awaiting the codes it accepts and the handler of its final
 * reply, and handleReply passes each parsed reply to that handler. A transfer keeps its state in
 * one Transfer record and moves data in m_buffer-sized chunks. It ends in maybeFinishTransfer once
 * both the data side and the final reply have settled.
 */
#include "ftp/ftpclient.h"

#include "app/textconv.h"
#include "app/waitforsignal.h"

#include <QIODevice>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

#include <cstring>
#include <utility>

namespace Ftp {

namespace {

// Size of m_buffer, which is the unit of each socket read in a download and of each device read in
// an upload.
constexpr qsizetype chunkSize = 1024 * 1024;
// Data sockets hold at most 4 MiB unread, so a slow target device holds the server back instead of
// letting memory grow.
constexpr qint64 socketReadBuffer = 4 * chunkSize; // beyond it TCP holds the sender back
constexpr qint64 controlReadBuffer = 64 * 1024;
// An upload refills the socket only while less than 2 MiB waits to be written, so with 1 MiB
// chunks just under 3 MiB can be queued.
constexpr qint64 uploadHighWater = 2 * chunkSize;
// A server that never ends an aborted transfer, on a session without a time-out of its own.
constexpr std::chrono::milliseconds abortGrace{10000};
// How often a transfer request that waits without data asks its progress handler.
constexpr qint64 quietProgressMs = 250;

// Rejects CR, LF and NUL, so an argument cannot end the command line early and start a second
// command on the control connection.
bool isSafeArgument(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// Lines from and to the box are converted by BoxTextToLocal and then read as Latin-1 for the
// protocol display.
QString boxLine(QByteArrayView line)
{
    return QString::fromLatin1(BoxTextToLocal(line.toByteArray()));
}

// Treats an IPv4-mapped IPv6 address as its IPv4 form, so the same host matches whichever form
// each socket reports.
bool samePeer(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

// Hands each incoming connection over at once, so that the client sees its peer before it
// reads a byte from it.
class DataListener : public QTcpServer
{
public:
    // Called with the descriptor of each accepted connection, which is handled right away instead
    // of waiting in the server's pending queue.
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

} // namespace

// State of the one transfer in flight; it lives in m_transfer from the start of its request until
// the next run() releases it.
struct FtpClient::Transfer
{
    QByteArray line; // "RETR name"
    bool upload = false;
    bool listing = false;
    QIODevice *device = nullptr; // null: a listing line by line
    qint64 expectedSize = -1;    // of a download, when known
    QTcpSocket *data = nullptr;
    std::unique_ptr<DataListener> listener;
    qint64 count = 0; // bytes taken: written to the device, delivered as lines, or sent
    qint64 lines = 0; // of a listing
    // The final reply to the transfer command, kept until the data side has ended as well.
    std::optional<Reply> finalReply;
    // The RETR, STOR, APPE or LIST line has gone out; before that only PASV/EPSV or PORT/EPRT were
    // sent.
    bool commandSent = false;
    // A 1xx reply to the transfer command came; an upload sends no data before it.
    bool preliminary = false;
    // Set in adoptDataSocket once the data socket is up and its signals are connected.
    bool dataConnected = false;
    // The data connection ended: closed by the server, after an error, or through closeData().
    bool dataClosed = false;
    bool released = false; // the data socket is disconnected from the client and aborted
    bool uploadStarted = false;
    // sourceDone: the device read returned 0 bytes; shutdownSent: every byte was written and the
    // socket was asked to close.
    bool sourceDone = false;
    bool shutdownSent = false;
    // The client ended the transfer itself (abort, local error, a limit): the data connection
    // is dropped, the server's final reply is still awaited for a grace time.
    std::optional<Result> stop;
    QString stopText;
    bool finished = false;
    // Guards readData against re-entry from a progress handler that spins the event loop, and
    // keeps maybeFinishTransfer waiting until the read loop has been left.
    bool inRead = false;
    // While a progress signal is being emitted, pollTransfer stays silent and onDataBytesWritten
    // only refills the socket.
    bool inProgress = false;
    // Started by stopTransfer; the grace time for the server's final reply is measured from it.
    QElapsedTimer stopClock;
    QElapsedTimer progressSignal; // since the last progress()
};

// The control socket is a child of the client and bypasses any proxy.
FtpClient::FtpClient(QObject *parent)
    : QObject(parent)
    , m_control(new QTcpSocket(this))
    , m_listLines(64 * 1024)
{
    m_control->setProxy(QNetworkProxy::NoProxy);
    // Beyond it TCP holds a flooding server back; every readyRead takes it all.
    m_control->setReadBufferSize(controlReadBuffer);
    connect(m_control, &QTcpSocket::connected, this, &FtpClient::onControlConnected);
    connect(m_control, &QTcpSocket::readyRead, this, &FtpClient::onControlReadyRead);
    connect(m_control, &QTcpSocket::disconnected, this, &FtpClient::onControlDisconnected);
    connect(m_control, &QTcpSocket::errorOccurred, this, &FtpClient::onControlError);
}

// Signals are disconnected first so that aborting the sockets calls no handler while the client is
// being destroyed; the data socket is a child and is deleted with the client.
FtpClient::~FtpClient()
{
    m_control->disconnect(this);
    if (m_transfer && m_transfer->data)
        m_transfer->data->disconnect(this);
    m_control->abort();
}

// ---- requests

bool FtpClient::connectToHost()
{
    // Refused while a request runs, and also while logged in or while the socket is in any state
    // but unconnected.
    if (m_busy)
        return refuse(Result::Busy, QString());
    if (m_loggedIn || m_control->state() != QAbstractSocket::UnconnectedState)
        return refuse(Result::AlreadyConnected, tr("Already connected"));
    // needsSession is false because this request creates the session; login() chains the greeting,
    // USER, PASS and TYPE I.
    return run(
        Request::Connect,
        [this] {
            // A fresh parser and fresh flags, so leftovers of an earlier connection are not read
            // as this one's replies.
            m_parser.reset();
            m_tcpUp = false;
            m_quitting = false;
            // 120 says the server will be ready later; only 220 opens the session.
            expectReply({220}, [this](const Reply &reply) { login(reply); });
            m_control->connectToHost(m_hostName, m_port);
        },
        false);
}

// m_quitting turns a close by the server before the reply into an Ok end; after the reply the
// client drops the session itself.
bool FtpClient::quit()
{
    return run(Request::Quit, [this] {
        m_quitting = true;
        sendCommand("QUIT", {221, 200}, [this](const Reply &reply) {
            endWithReply(reply);
            dropSession();
        });
    });
}

// On 257 the quoted directory goes to m_dirResult; a reply without a readable quoted path leaves
// it empty.
bool FtpClient::pwd()
{
    return simpleRequest(Request::Pwd, "PWD", {257}, [this](const Reply &reply) {
        m_dirResult = parseQuotedPath(reply.lines.constFirst()).value_or(QByteArray());
    });
}

bool FtpClient::cwd(const QByteArray &dir)
{
    return simpleRequest(Request::Cwd, "CWD " + dir, {250, 200});
}

bool FtpClient::cdup()
{
    return simpleRequest(Request::CDup, "CDUP", {250, 200});
}

// Reset before the request, so a refused or failed SIZE, or a 213 that parseSizeReply cannot read,
// leaves -1.
bool FtpClient::size(const QByteArray &remoteName)
{
    m_sizeResult = -1;
    return simpleRequest(Request::Size, "SIZE " + remoteName, {213}, [this](const Reply &reply) {
        m_sizeResult = parseSizeReply(reply.lines.constFirst()).value_or(-1);
    });
}

bool FtpClient::dele(const QByteArray &remoteName)
{
    return simpleRequest(Request::Dele, "DELE " + remoteName, {250, 200});
}

bool FtpClient::mkd(const QByteArray &remoteName)
{
    return simpleRequest(Request::Mkd, "MKD " + remoteName, {257, 250});
}

bool FtpClient::rmd(const QByteArray &remoteName)
{
    return simpleRequest(Request::Rmd, "RMD " + remoteName, {250, 200});
}

// With an empty accepted list, any final reply ends the request, and only its positive or negative
// class decides the result.
bool FtpClient::quote(const QByteArray &command)
{
    return simpleRequest(Request::Quote, command, {});
}

// Both names are checked here because the two-step rename does not go through simpleRequest, which
// does that check.
bool FtpClient::ren(const QByteArray &from, const QByteArray &to)
{
    if (!isSafeArgument(from) || !isSafeArgument(to))
        return refuse(Result::InvalidArgument, tr("Invalid name"));
    return run(Request::Ren, [this, from, to] {
        sendCommand("RNFR " + from, {350}, [this, to](const Reply &reply) {
            // Only 350 or an error reply gets through handleReply here, since other positive codes
            // count as late replies; an error ends the request without sending RNTO.
            if (!reply.isIntermediate())
                return endWithReply(reply);
            sendCommand("RNTO " + to, {250, 200},
                        [this](const Reply &final) { endWithReply(final); });
        });
    });
}

// A null target hands the listing out line by line through listingLine.
bool FtpClient::dir(QIODevice *target)
{
    return transfer(Request::Dir, "LIST", false, target);
}

// When expectedSize is not negative, it caps what takeFile writes and must equal the byte count at
// the end.
bool FtpClient::get(const QByteArray &remoteName, QIODevice *target, qint64 expectedSize)
{
    if (!target)
        return refuse(Result::InvalidArgument, tr("No target for the download"));
    return transfer(Request::Get, "RETR " + remoteName, false, target, expectedSize);
}

bool FtpClient::put(QIODevice *source, const QByteArray &remoteName)
{
    if (!source)
        return refuse(Result::InvalidArgument, tr("No source for the upload"));
    return transfer(Request::Put, "STOR " + remoteName, true, source);
}

bool FtpClient::append(QIODevice *source, const QByteArray &remoteName)
{
    if (!source)
        return refuse(Result::InvalidArgument, tr("No source for the upload"));
    return transfer(Request::Append, "APPE " + remoteName, true, source);
}

// A running transfer is marked aborted before the request ends; the session is then dropped, so a
// late reply from the server cannot answer a later command.
void FtpClient::abortSession()
{
    if (m_transfer && !m_transfer->stop)
        m_transfer->stop = Result::Aborted;
    endRequest(Result::Aborted, 0, tr("Session aborted"));
    dropSession();
}

// ---- waiting

bool FtpClient::run(Request request, const std::function<void()> &start, bool needsSession)
{
    // A request made while another runs, including one made from a handler during the wait, is
    // refused with Busy and leaves the running request alone.
    if (m_busy)
        return refuse(Result::Busy, QString());
    if (needsSession && !m_loggedIn) {
        emit error(tr("FTP not connected"));
        return refuse(Result::NotConnected, tr("FTP not connected"));
    }
    releaseTransfer(); // no slot of the old data socket can be running here
    // Fresh outcome and clocks: the progress clock starts now, and the reply clock starts only
    // once a partial reply is held.
    m_outcome = Outcome();
    m_inRequest = true;
    markProgress();
    m_replyClock.invalidate();
    // Checked during the wait. Past a deadline, the request fails with the transfer's stop reason
    // if it was stopped and with a time-out otherwise, and the session is dropped. If the request
    // is still running after that, a waiting transfer gets its periodic progress call.
    const auto timedOut = [this] {
        if (m_inRequest && deadlinePassed()) {
            const std::optional<Result> stop = m_transfer ? m_transfer->stop : std::nullopt;
            // The reply may still come at any time and would answer the next command: the
            // session goes.
            if (stop == Result::Aborted)
                fail(Result::Aborted, tr("Aborted transfer not ended by the server"));
            else if (stop)
                fail(*stop, m_transfer->stopText);
            else
                fail(Result::TimedOut,
                     replyOverdue() ? tr("Timeout: the reply did not end") : tr("Timeout"));
            dropSession();
        }
        if (m_inRequest)
            pollTransfer();
        return false; // the wait ends through requestFinished
    };
    const WaitResult wait = waitForSignal(m_busy, this, &FtpClient::requestFinished, start,
                                          std::function<bool()>(timedOut));
    if (wait == WaitResult::AlreadyWaiting) // cannot happen: tested above
        return refuse(Result::Busy, QString());
    // m_last keeps the outcome for the caller, and the transfer's byte count is copied before the
    // next request releases the record.
    m_last = m_outcome;
    if (m_transfer)
        m_lastTransferred = m_transfer->count;
    // Emitted for every request that got past the refusals, with the code of the reply that
    // decided it, if there was one.
    emit requestDone(request, m_last.replyCode);
    return m_last.result == Result::Ok;
}

// A refusal never starts a request or emits requestDone; only m_last tells the caller why.
bool FtpClient::refuse(Result result, const QString &text)
{
    m_last = Outcome{result, 0, text};
    return false;
}

// The whole line is checked, so CR, LF or NUL anywhere in a name fails the request before anything
// is sent.
bool FtpClient::simpleRequest(Request request, const QByteArray &line, const QList<int> &accepted,
                              const ReplyHandler &onPositive)
{
    if (!isSafeArgument(line))
        return refuse(Result::InvalidArgument, tr("Invalid name"));
    return run(request, [this, line, accepted, onPositive] {
        sendCommand(line, accepted, [this, onPositive](const Reply &reply) {
            // onPositive runs before endWithReply, so values such as m_dirResult are already set
            // when run() returns.
            if (reply.isPositive() && onPositive)
                onPositive(reply);
            endWithReply(reply);
        });
    });
}

// Ends the running request at most once; later calls, from a second error or a late handler, are
// ignored.
void FtpClient::endRequest(Result result, int replyCode, const QString &text)
{
    if (!m_inRequest)
        return;
    m_inRequest = false;
    m_outcome = Outcome{result, replyCode, text};
    // Marks the transfer finished so that data and progress handlers still queued stop acting on
    // it.
    if (m_transfer)
        m_transfer->finished = true;
    emit requestFinished(QPrivateSignal());
}

void FtpClient::endWithReply(const Reply &reply)
{
    endRequest(reply.isPositive() ? Result::Ok : Result::Refused, reply.code,
               QString::fromLatin1(BoxTextToLocal(reply.text())));
}

// Emits error only while a request runs, so one failure is reported only once.
void FtpClient::fail(Result result, const QString &message, int replyCode)
{
    if (!m_inRequest)
        return;
    emit error(message);
    endRequest(result, replyCode, message);
}

// Three deadlines apply. After a stop there is a grace time for the final reply. A reply that has
// begun must end within m_replyDeadline. When a time-out is set, some progress must come within
// it.
bool FtpClient::deadlinePassed() const
{
    if (m_transfer && m_transfer->stop && m_transfer->stopClock.isValid()) {
        // For example, with m_timeout at 30 s a stopped transfer waits 30 s for its final reply;
        // with 0 it waits abortGrace, 10 s.
        const auto grace = m_timeout.count() > 0 ? m_timeout : abortGrace;
        if (m_transfer->stopClock.hasExpired(grace.count()))
            return true;
    }
    if (replyOverdue())
        return true;
    return m_timeout.count() > 0 && m_progressClock.hasExpired(m_timeout.count());
}

bool FtpClient::replyOverdue() const
{
    return m_replyDeadline.count() > 0 && m_replyClock.isValid()
           && m_replyClock.hasExpired(m_replyDeadline.count());
}

// Restarts the no-progress clock and zeroes the byte count of the slow-rate check.
void FtpClient::markProgress()
{
    m_progressClock.start();
    m_slowBytes = 0;
}

// For example, with a floor of 100 bytes per second, 3000 ms after the last mark the bytes since
// then must reach 300 before the clock restarts, so a trickle below the floor still times out.
void FtpClient::countSlowProgress(qint64 bytes)
{
    // Progress only while the bytes since the last sign of it keep up with the floor rate.
    m_slowBytes += bytes;
    if (m_slowBytes * 1000 >= progressFloor * m_progressClock.elapsed())
        markProgress();
}

// A transfer that waits without data still asks its progress handler now and then, so that
// an abort works while the data connection is made and while a reply is awaited.
void FtpClient::pollTransfer()
{
    Transfer *t = m_transfer.get();
    // Stays silent while a read or another progress call is under way, and once the transfer has
    // ended or stopped.
    if (!t || t->finished || t->stop || t->inRead || t->inProgress)
        return;
    // At most one call per 250 ms, counted from the last progress signal from any source.
    if (t->progressSignal.isValid() && !t->progressSignal.hasExpired(quietProgressMs))
        return;
    bool abort = false;
    t->inProgress = true;
    t->progressSignal.start();
    emit progress(t->count, abort);
    t->inProgress = false;
    // Checked again after the handler, which may have run the event loop and ended the transfer
    // meanwhile.
    if (abort && !t->finished && !t->stop)
        abortTransfer();
}

// ---- control connection

void FtpClient::sendCommand(const QByteArray &line, const QList<int> &accepted,
                            const ReplyHandler &onFinal, const ReplyHandler &onPreliminary)
{
    // The expectation is recorded before the line goes out, so the reply to it always finds its
    // handler.
    expectReply(accepted, onFinal, onPreliminary);
    // PASS lines are logged masked; the first five bytes are compared after upper-casing, and a
    // shorter line is compared whole.
    const bool password = line.first(qMin<qsizetype>(5, line.size())).toUpper() == "PASS ";
    emit protocolLine(QStringLiteral("> ")
                      + (password ? QStringLiteral("PASS ****") : boxLine(line)));
    m_control->write(line + "\r\n");
}

void FtpClient::expectReply(const QList<int> &accepted, const ReplyHandler &onFinal,
                            const ReplyHandler &onPreliminary)
{
    // One command at a time: the next goes out only after the last one's final reply.
    Q_ASSERT(!m_awaiting);
    m_awaiting = Awaiting{accepted, onFinal, onPreliminary};
}

void FtpClient::onControlConnected()
{
    // m_tcpUp makes onControlError leave the errors of a live connection to the disconnected()
    // handler.
    m_tcpUp = true;
    // Low delay turns off Nagle's algorithm, so each short command goes out at once.
    m_control->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    markProgress();
}

void FtpClient::onControlReadyRead()
{
    // Takes all available bytes at once; the control read buffer bounds how many that can be.
    const QByteArray bytes = m_control->readAll();
    if (bytes.isEmpty())
        return;
    QList<QByteArray> stray;
    // Reply bytes count towards the slow-progress rate, so a server that dribbles out a reply must
    // still keep up with the floor.
    const qint64 before = m_parser.replyBytes();
    const QList<Reply> replies = m_parser.feed(bytes, &stray);
    countSlowProgress(m_parser.replyBytes() - before);
    // The reply clock runs only while a reply is half read, so replyOverdue measures how long one
    // unfinished reply has taken.
    if (!m_parser.hasPartialReply())
        m_replyClock.invalidate();
    else if (!m_replyClock.isValid())
        m_replyClock.start();
    // Lines outside any reply are only shown in the protocol.
    for (const QByteArray &line : stray)
        emit protocolLine(QStringLiteral("< ") + boxLine(line));
    // A handler may drop the session; comparing generations keeps the rest of this batch away from
    // the handlers of a new session.
    const quint64 generation = m_sessionGeneration;
    for (const Reply &reply : replies) {
        if (generation != m_sessionGeneration)
            return; // a handler dropped the session; what follows belongs to no one
        handleReply(reply);
    }
}

void FtpClient::handleReply(const Reply &reply)
{
    // When the parser dropped lines, a note with their number goes before the last kept line.
    for (qsizetype i = 0; i < reply.lines.size(); ++i) {
        if (i == reply.lines.size() - 1 && reply.droppedLines > 0)
            emit protocolLine(
                tr("< (%1 more lines of the reply not kept)").arg(reply.droppedLines));
        emit protocolLine(QStringLiteral("< ") + boxLine(reply.lines[i]));
    }
    // 421 answers whatever command is waiting, or none, and the server closes the session.
    const auto closing = qScopeGuard([this, code = reply.code] {
        if (code == 421 && m_tcpUp)
            dropSession();
    });
    if (!m_awaiting)
        return; // no command waits: a reply to nothing is shown, never kept for the next one
    // A 1xx reply keeps the command waiting and goes to onPreliminary, which for a transfer starts
    // the upload.
    if (reply.isPreliminary()) {
        // Only the first counts as progress: a stream of them must not hold the session.
        if (!std::exchange(m_awaiting->preliminarySeen, true))
            markProgress();
        if (m_awaiting->onPreliminary)
            m_awaiting->onPreliminary(reply);
        return;
    }
    // A positive code that this command cannot get is a late reply to an earlier one.
    if (!reply.isError() && !m_awaiting->accepted.isEmpty()
        && !m_awaiting->accepted.contains(reply.code))
        return;
    markProgress();
    // The expectation is cleared before its handler runs, because the handler usually sends the
    // next command and expectReply asserts that none is waiting.
    const Awaiting awaiting = std::move(*m_awaiting);
    m_awaiting.reset();
    awaiting.onFinal(reply);
}

void FtpClient::login(const Reply &greeting)
{
    const auto refused = [this](const Reply &reply) {
        // The socket is closed quietly before fail, so no disconnected() turns this into a second
        // error.
        closeControlQuietly();
        fail(Result::ConnectFailed, QString::fromLatin1(BoxTextToLocal(reply.text())), reply.code);
    };
    const auto binary = [this, refused] {
        sendCommand("TYPE I", {200}, [this, refused](const Reply &reply) {
            if (!reply.isPositive())
                return refused(reply);
            m_loggedIn = true;
            emit sessionConnected();
            endWithReply(reply);
        });
    };
    if (!greeting.isPositive())
        return refused(greeting);
    // Checked here because these lines are built inside the login chain rather than through
    // simpleRequest; a bad value also closes the connection.
    if (!isSafeArgument(m_userName.toLatin1()) || !isSafeArgument(m_password.toLatin1())) {
        closeControlQuietly();
        return fail(Result::InvalidArgument, tr("Invalid user name or password"));
    }
    sendCommand("USER " + m_userName.toLatin1(), {230, 331, 332},
                [this, refused, binary](const Reply &reply) {
                    // 230 means the user is logged in without a password; 332, which asks for an
                    // account, is accepted but ends in refused.
                    if (reply.code == 230)
                        return binary();
                    if (reply.code != 331)
                        return refused(reply);
                    sendCommand("PASS " + m_password.toLatin1(), {230, 202, 332},
                                [refused, binary](const Reply &passReply) {
                                    // 202 means no password was needed.
                                    if (passReply.code == 230 || passReply.code == 202)
                                        return binary();
                                    refused(passReply);
                                });
                });
}

// A close caused by closeControlQuietly is ignored; a close by the server ends the running
// request.
void FtpClient::onControlDisconnected()
{
    if (m_dropping)
        return;
    // Raising the generation keeps onControlReadyRead from passing further replies to handlers.
    ++m_sessionGeneration;
    m_awaiting.reset();
    m_tcpUp = false;
    closeData();
    // During QUIT the close is the expected end; otherwise the request fails with ConnectionLost
    // after login or with ConnectFailed during it.
    if (m_quitting)
        endRequest(Result::Ok, 0, QString());
    else
        fail(m_loggedIn ? Result::ConnectionLost : Result::ConnectFailed,
             tr("Connection closed by the server"));
    // sessionClosed is emitted only for a session that had finished logging in.
    const bool wasUp = m_loggedIn;
    m_loggedIn = false;
    if (wasUp)
        emit sessionClosed();
}

// Only errors before the TCP connection is up end the request here, such as a refused connection
// or a failed host lookup.
void FtpClient::onControlError()
{
    // Once connected, the disconnected() that follows says it all.
    if (m_tcpUp || m_dropping)
        return;
    m_awaiting.reset();
    fail(Result::ConnectFailed, m_control->errorString());
}

// m_dropping mutes onControlDisconnected and onControlError while the socket aborts; the parser is
// reset so that no half reply carries over into the next connection.
void FtpClient::closeControlQuietly()
{
    ++m_sessionGeneration;
    m_dropping = true;
    m_awaiting.reset();
    closeData();
    m_control->abort();
    m_parser.reset();
    m_tcpUp = false;
    m_dropping = false;
}

void FtpClient::dropSession()
{
    closeControlQuietly();
    const bool wasUp = m_loggedIn;
    m_loggedIn = false;
    if (wasUp)
        emit sessionClosed();
}

// ---- transfers

bool FtpClient::transfer(Request request, const QByteArray &line, bool upload, QIODevice *device,
                         qint64 expectedSize)
{
    // Same check as in simpleRequest, made before anything is sent, because the transfer line
    // itself goes out only after PASV or PORT.
    if (!isSafeArgument(line))
        return refuse(Result::InvalidArgument, tr("Invalid name"));
    return run(request, [this, request, line, upload, device, expectedSize] {
        // A new record for each transfer; the previous one was released at the start of run().
        m_transfer = std::make_unique<Transfer>();
        m_transfer->line = line;
        m_transfer->upload = upload;
        m_transfer->listing = request == Request::Dir;
        m_transfer->device = device;
        m_transfer->expectedSize = expectedSize;
        m_transfer->progressSignal.start();
        // The line splitter starts empty, so no partial line from an earlier listing is joined to
        // this one.
        m_listLines.reset();
        // The buffer is allocated on the first transfer and then kept at its size.
        if (m_buffer.size() != chunkSize)
            m_buffer.resize(chunkSize);
        if (m_passive)
            requestPassive(false);
        else
            requestActive();
    });
}

// Asks for a passive port with PASV and falls back once to EPSV; the data connection goes to the
// port the reply names.
void FtpClient::requestPassive(bool extended)
{
    const auto onReply = [this, extended](const Reply &reply) {
        // The transfer was stopped while this reply was awaited, for example by an abort from a
        // progress poll; now that no command waits, the request may end.
        if (m_transfer->stop)
            return maybeFinishTransfer();
        if (!reply.isPositive()) {
            // Servers that know only the extended form (RFC 2428) say 500 or 502 to PASV.
            if (!extended && (reply.code == 500 || reply.code == 502))
                return requestPassive(true);
            return endWithReply(reply);
        }
        // The address in the reply is ignored: data goes to the host of the control
        // connection, so that a reply naming another host cannot send them elsewhere.
        std::optional<quint16> port;
        if (extended)
            port = parseEpsvReply(reply.lines.constFirst());
        else if (const auto target = parsePasvReply(reply.lines.constFirst()))
            port = target->port;
        if (!port)
            return fail(Result::ProtocolError, tr("No port in the passive reply"), reply.code);
        openPassiveData(*port);
    };
    sendCommand(extended ? "EPSV" : "PASV", {extended ? 229 : 227}, onReply);
}

// The transfer command goes out only after the data socket has connected.
void FtpClient::openPassiveData(quint16 port)
{
    auto *socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(socketReadBuffer);
    m_transfer->data = socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        // A connect from a socket that is no longer the transfer's own, or for a stopped or
        // finished transfer, is ignored.
        if (!m_transfer || m_transfer->data != socket || m_transfer->finished || m_transfer->stop)
            return;
        markProgress();
        adoptDataSocket(socket);
        sendTransferCommand();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, &FtpClient::onDataError);
    // Connects to the peer of the control connection, so the data come from the same host.
    socket->connectToHost(m_control->peerAddress(), port);
}

// Active mode listens on the control connection's local address, at a port the system picks, and
// names it with PORT for IPv4 or EPRT otherwise. The transfer command goes out after a 200, and
// acceptData takes the server's connection.
void FtpClient::requestActive()
{
    m_transfer->listener = std::make_unique<DataListener>();
    DataListener *listener = m_transfer->listener.get();
    listener->setProxy(QNetworkProxy::NoProxy);
    listener->onIncoming = [this](qintptr descriptor) { acceptData(descriptor); };
    const QHostAddress local = m_control->localAddress();
    if (!listener->listen(local, 0))
        return fail(Result::DataConnectionFailed, listener->errorString());
    const bool v4 = local.protocol() == QAbstractSocket::IPv4Protocol;
    const QByteArray line = v4 ? "PORT " + portArgument(local, listener->serverPort())
                               : "EPRT " + eprtArgument(local, listener->serverPort());
    sendCommand(line, {200}, [this](const Reply &reply) {
        if (m_transfer->stop)
            return maybeFinishTransfer();
        if (!reply.isPositive())
            return endWithReply(reply);
        sendTransferCommand();
    });
}

// The descriptor is owned here; if it cannot be wrapped in a socket, it is closed directly.
void FtpClient::acceptData(qintptr descriptor)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        return;
    }
    // Only the server may connect, and only once per transfer.
    if (!m_transfer || m_transfer->finished || m_transfer->data
        || !samePeer(socket->peerAddress(), m_control->peerAddress())) {
        // A second connection, one from another host, or one after the transfer ended is refused;
        // the unique_ptr deletes the socket.
        socket->abort();
        return;
    }
    markProgress();
    // The listener closes at the first accepted connection, so no further connection is taken.
    m_transfer->listener->close();
    QTcpSocket *data = socket.release();
    data->setParent(this);
    data->setReadBufferSize(socketReadBuffer);
    m_transfer->data = data;
    connect(data, &QTcpSocket::errorOccurred, this, &FtpClient::onDataError);
    // The connection may come before or after the transfer command; adoptDataSocket starts reading
    // at once, and starts an upload only after the 1xx reply.
    adoptDataSocket(data);
}

// Connects the socket by direction: uploads refill on bytesWritten and downloads read on
// readyRead. The direct readData call takes bytes that arrived before the signal was connected.
void FtpClient::adoptDataSocket(QTcpSocket *socket)
{
    m_transfer->dataConnected = true;
    connect(socket, &QTcpSocket::disconnected, this, &FtpClient::onDataClosed);
    if (m_transfer->upload) {
        connect(socket, &QTcpSocket::bytesWritten, this, &FtpClient::onDataBytesWritten);
        // startUpload does nothing until the 1xx reply has also come.
        startUpload();
    } else {
        connect(socket, &QTcpSocket::readyRead, this, &FtpClient::readData);
        readData();
    }
}

// 226 and 250 are accepted as final replies; a 1xx sets preliminary and starts the upload if the
// data socket is already up.
void FtpClient::sendTransferCommand()
{
    m_transfer->commandSent = true;
    sendCommand(
        m_transfer->line, {226, 250}, [this](const Reply &reply) { onTransferReply(reply); },
        [this](const Reply &) {
            m_transfer->preliminary = true;
            startUpload();
        });
}

// A refusal, or a final reply before the client has sent the whole upload, drops the data
// connection; a download keeps it, so the remaining bytes can still be read.
void FtpClient::onTransferReply(const Reply &reply)
{
    m_transfer->finalReply = reply;
    if (!reply.isPositive() || (m_transfer->upload && !m_transfer->sourceDone))
        closeData();
    maybeFinishTransfer();
}

void FtpClient::readData()
{
    Transfer *t = m_transfer.get();
    // Uploads never read; a nested call from a progress handler returns at inRead.
    if (!t || !t->data || t->inRead || t->finished || t->upload)
        return;
    t->inRead = true;
    {
        const auto leave = qScopeGuard([t] { t->inRead = false; });
        QTcpSocket *socket = t->data;
        // Also stops on a stop, which leaves unread bytes in the socket for closeData to discard.
        while (socket->bytesAvailable() > 0 && !t->stop) {
            const qint64 n = socket->read(m_buffer.data(), m_buffer.size());
            if (n <= 0)
                break;
            const qint64 taken = t->listing ? takeListing(n) : takeFile(n);
            if (t->finished)
                return; // a handler dropped the session
            // A stop after a limit still counts the bytes taken, while a write error took none and
            // adds nothing.
            if (taken == 0 && t->stop)
                break;
            t->count += taken;
            bool abort = false;
            t->progressSignal.start();
            emit progress(t->count, abort);
            if (t->finished)
                return; // the handler dropped the session
            if (abort && !t->stop)
                abortTransfer();
        }
    }
    // Runs after inRead is cleared, so a final reply that came during the loop is acted on now.
    maybeFinishTransfer();
}

QString FtpClient::listingTooLargeText(qint64 lines, qint64 bytes) const
{
    return tr("Listing too large: only its first %1 lines (%2 bytes) were read, the limit is %3 "
              "lines or %4 bytes")
        .arg(lines)
        .arg(bytes)
        .arg(m_maxListingLines)
        .arg(m_maxListingBytes);
}

// Listing bytes of one read: lines handed on up to the limits. Returns the bytes taken.
qint64 FtpClient::takeListing(qint64 size)
{
    Transfer *t = m_transfer.get();
    // For example, with m_maxListingBytes at 1000 and 900 taken, a read of 300 takes 100 and marks
    // the listing as over the limit.
    qint64 take = qMin(size, m_maxListingBytes - t->count);
    bool over = take < size;
    if (t->device) {
        // Whole lines only, as a reader that splits at LF counts them.
        const char *begin = m_buffer.constData();
        const char *p = begin;
        const char *end = begin + take;
        // The line limit has already been reached, so nothing more is written.
        if (t->lines >= m_maxListingLines) {
            end = p;
            over = true;
        }
        while (p < end) {
            const char *lf = static_cast<const char *>(std::memchr(p, '\n', end - p));
            if (!lf)
                break;
            p = lf + 1;
            // Reaching the line limit with bytes still left in this read cuts the read there;
            // reaching it exactly at the end of the read does not yet count as over.
            if (++t->lines == m_maxListingLines && p < begin + size) {
                end = p;
                over = true;
            }
        }
        // For example, if 100 bytes are allowed and the last line end is at byte 80, only 80 bytes
        // are written and the partial line is dropped.
        if (over)
            take = p - begin; // cut after the last whole line
        if (take > 0 && t->device->write(begin, take) != take) {
            stopTransfer(Result::LocalIoError, tr("Local file error"));
            emit error(tr("Cannot write the listing: %1").arg(t->device->errorString()));
            return 0;
        }
    } else {
        bool tooManyLines = false;
        // m_listLines splits lines across reads, and each whole line goes out as listingLine; a
        // handler may end or stop the transfer, which the first check honours.
        m_listLines.feed(QByteArrayView(m_buffer.constData(), take), [&](QByteArrayView line) {
            if (t->finished || t->stop || tooManyLines)
                return;
            // The line after the limit marks the listing as too large, so a listing of exactly
            // m_maxListingLines lines passes.
            if (t->lines >= m_maxListingLines) {
                tooManyLines = true;
                return;
            }
            ++t->lines;
            emit listingLine(line.toByteArray());
        });
        over = over || tooManyLines;
    }
    // A listingLine handler dropped the session, so nothing more is done with the record.
    if (t->finished)
        return take;
    countSlowProgress(take);
    if (over)
        stopTransfer(Result::ListingTooLarge, listingTooLargeText(t->lines, t->count + take));
    return take;
}

// File bytes of one read into the target, never beyond the expected size.
qint64 FtpClient::takeFile(qint64 size)
{
    Transfer *t = m_transfer.get();
    qint64 take = size;
    // For example, with 1000 bytes expected, 900 written and 300 arriving, 100 are written and the
    // transfer stops with SizeMismatch.
    const bool overLong = t->expectedSize >= 0 && t->count + size > t->expectedSize;
    if (overLong)
        take = t->expectedSize - t->count;
    // Every downloaded chunk counts as progress, without the slow-rate check that listings get.
    markProgress();
    if (take > 0 && t->device->write(m_buffer.constData(), take) != take) {
        emit error(tr("Cannot write the download: %1").arg(t->device->errorString()));
        stopTransfer(Result::LocalIoError, tr("Local file error"));
        return 0;
    }
    if (overLong)
        stopTransfer(Result::SizeMismatch,
                     tr("The server sent more than the expected %1 bytes").arg(t->expectedSize));
    return take;
}

// Reads what is left and then marks the data side closed; if a final reply is already held, the
// transfer can finish.
void FtpClient::onDataClosed()
{
    Transfer *t = m_transfer.get();
    if (!t || t->dataClosed)
        return;
    // Bytes can still sit in the socket's buffer when it reports the disconnect.
    if (!t->upload)
        readData(); // what the socket still holds
    t->dataClosed = true;
    maybeFinishTransfer();
}

void FtpClient::onDataError()
{
    Transfer *t = m_transfer.get();
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    // Only errors of the transfer's current data socket count.
    if (!t || t->finished || !socket || socket != t->data)
        return;
    // Before the socket connects, an error means the data connection could not be made, and the
    // request fails at once.
    if (!t->dataConnected)
        return fail(Result::DataConnectionFailed, socket->errorString());
    // A reset or a close: what the socket holds is read first (aborting it would throw that
    // away); the server's final reply tells how the transfer went.
    onDataClosed();
}

// Needs both the connected data socket and the 1xx reply, and only the call for whichever comes
// second gets through; uploadStarted makes the upload start only once.
void FtpClient::startUpload()
{
    Transfer *t = m_transfer.get();
    // Data goes only once the server has accepted the command: after a 550 nothing is sent.
    if (!t || !t->upload || !t->dataConnected || !t->preliminary || t->uploadStarted)
        return;
    t->uploadStarted = true;
    pumpUpload();
}

// Fills the socket up to the high-water mark; further calls come from onDataBytesWritten as the
// socket drains.
void FtpClient::pumpUpload()
{
    Transfer *t = m_transfer.get();
    if (!t || t->finished || t->dataClosed || !t->uploadStarted)
        return;
    QTcpSocket *socket = t->data;
    // For example, with 1.5 MiB queued, one more 1 MiB chunk is read and written, leaving 2.5 MiB
    // queued, and the loop stops.
    while (!t->sourceDone && socket->bytesToWrite() < uploadHighWater) {
        const qint64 n = t->device->read(m_buffer.data(), m_buffer.size());
        if (n < 0) {
            emit error(tr("Cannot read the upload: %1").arg(t->device->errorString()));
            return stopTransfer(Result::LocalIoError, tr("Local file error"));
        }
        if (n == 0) {
            t->sourceDone = true;
            break;
        }
        socket->write(m_buffer.constData(), n);
    }
    if (t->sourceDone && socket->bytesToWrite() == 0 && !t->shutdownSent) {
        // The server learns the end of the file from the end of the connection.
        t->shutdownSent = true;
        socket->disconnectFromHost();
    }
}

// count grows by what the socket has written, not by what was read from the device; each write is
// reported as progress and followed by a refill.
void FtpClient::onDataBytesWritten(qint64 bytes)
{
    Transfer *t = m_transfer.get();
    if (!t || t->finished || t->stop)
        return;
    t->count += bytes;
    markProgress();
    if (t->inProgress) // written while the progress handler runs the event loop
        return pumpUpload();
    bool abort = false;
    t->inProgress = true;
    t->progressSignal.start();
    emit progress(t->count, abort);
    t->inProgress = false;
    if (t->finished)
        return;
    if (abort)
        return abortTransfer();
    pumpUpload();
}

void FtpClient::abortTransfer()
{
    stopTransfer(Result::Aborted, tr("Transfer aborted"));
}

// Ends the transfer from the client side once, and the first stop reason wins. The data connection
// drops, and the request ends when the server's final reply comes or the grace time runs out.
void FtpClient::stopTransfer(Result result, const QString &message)
{
    Transfer *t = m_transfer.get();
    if (!t || t->stop)
        return;
    t->stop = result;
    t->stopText = message;
    t->stopClock.start();
    // Dropping the data connection ends the command on the server; its final reply still has
    // to come before the next command may go.
    closeData();
    maybeFinishTransfer();
}

// Decides whether a transfer can end. A stopped transfer whose command has not gone out ends once
// no reply is awaited. The others wait for the final reply and, for downloads, for the data
// connection to end.
void FtpClient::maybeFinishTransfer()
{
    Transfer *t = m_transfer.get();
    if (!t || t->finished || t->inRead)
        return;
    const auto endStopped = [this, t](int replyCode) {
        // Local I/O errors were already emitted where they happened, and an abort gets no error
        // line.
        if (*t->stop != Result::Aborted && *t->stop != Result::LocalIoError)
            emit error(t->stopText);
        endRequest(*t->stop, replyCode, t->stopText);
    };
    if (!t->commandSent) {
        // A PASV or PORT still waiting for its reply would take the next command's.
        if (t->stop && !m_awaiting)
            endStopped(0);
        return;
    }
    if (!t->finalReply)
        return;
    const Reply &reply = *t->finalReply;
    if (reply.isPositive() && !t->upload && !t->stop && !(t->dataConnected && t->dataClosed))
        return; // the data are still coming (in active mode the server may not be in yet)
    closeData();
    // A positive listing flushes the splitter's last line, which may lack a line end, and the line
    // limit still applies to it.
    if (t->listing && !t->device && reply.isPositive() && !t->stop) {
        m_listLines.finish([this, t](QByteArrayView line) {
            if (t->lines >= m_maxListingLines) {
                t->stop = Result::ListingTooLarge;
                t->stopText = listingTooLargeText(t->lines, t->count);
                return;
            }
            ++t->lines;
            emit listingLine(line.toByteArray());
        });
        if (t->finished)
            return;
    }
    if (t->stop)
        return endStopped(reply.code);
    // A positive final reply on an upload fails if no data connection ever came or if the client
    // had not finished sending.
    if (reply.isPositive() && t->upload && !t->dataConnected)
        return fail(Result::DataConnectionFailed,
                    tr("The server reported the upload done, but no data connection came"),
                    reply.code);
    if (reply.isPositive() && t->upload && !t->shutdownSent)
        return fail(Result::SizeMismatch,
                    tr("The server reported the upload done after only %1 bytes").arg(t->count),
                    reply.code);
    // A download must match the expected size exactly; short ones fail here, and long ones were
    // already stopped in takeFile.
    if (reply.isPositive() && !t->upload && t->expectedSize >= 0 && t->count != t->expectedSize)
        return fail(
            Result::SizeMismatch,
            tr("The download ended after %1 of %2 bytes").arg(t->count).arg(t->expectedSize),
            reply.code);
    endWithReply(reply);
}

// Works at most once per socket: after released is set, the socket is neither disconnected nor
// aborted again. Aborting discards unread bytes and queued writes, while the socket object stays
// until releaseTransfer.
void FtpClient::closeData()
{
    Transfer *t = m_transfer.get();
    if (!t)
        return;
    if (t->listener)
        t->listener->close();
    if (t->data && !t->released) {
        t->released = true;
        t->dataClosed = true;
        // After this the socket's signals no longer reach the client, so aborting it does not call
        // onDataClosed.
        t->data->disconnect(this);
        t->data->abort();
    }
}

// Deletes the data socket together with the record; run() calls it only at the start of the next
// request.
void FtpClient::releaseTransfer()
{
    if (!m_transfer)
        return;
    closeData();
    delete m_transfer->data;
    m_transfer.reset();
}

} // namespace Ftp
