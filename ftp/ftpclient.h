#pragma once

#include "ftp/linesplitter.h"
#include "ftp/replyparser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QTcpServer;
class QTcpSocket;

namespace Ftp {

// One FTP session with the box (RFC 959) on QTcpSocket: login, directory requests, listings
// and binary transfers over a passive or an active (PORT) data connection. Each request waits
// in place, running the event loop, until its last reply is in; while it waits, a second
// request on the same session is refused at once, other sessions go on.
class FtpClient : public QObject
{
    Q_OBJECT
public:
    enum class Request {
        Connect,
        Quit,
        Pwd,
        Cwd,
        CDup,
        Dir,
        Get,
        Put,
        Append,
        Size,
        Dele,
        Mkd,
        Rmd,
        Ren,
        Quote
    };
    Q_ENUM(Request)

    enum class Result {
        Ok,                   // positive final reply
        Refused,              // the server answered 4xx or 5xx: lastReplyCode()
        Busy,                 // a request of this session is still waiting; nothing was sent
        NotConnected,         // no session for this request
        AlreadyConnected,     // connectToHost() on an open session
        ConnectFailed,        // host not reached, or the login refused; no session
        ConnectionLost,       // the server closed the session
        TimedOut,             // nothing moved for timeout(); the session was dropped
        Aborted,              // the progress handler said so, or abortSession()
        DataConnectionFailed, // the data connection could not be made
        LocalIoError,         // the target or source device failed
        ProtocolError,        // a reply that cannot be read, such as PASV without a port
        InvalidArgument,      // CR, LF or NUL in a name would smuggle in a command
        ListingTooLarge,      // the listing went past maxListingLines() or maxListingBytes(): the
                              // lines up to the limit were delivered, the rest was not read
        SizeMismatch          // the data connection carried another number of bytes than the
                              // file has: an upload not carried whole despite a positive
                              // reply, a download shorter or longer than its expected size
    };
    Q_ENUM(Result)

    explicit FtpClient(QObject *parent = nullptr);
    ~FtpClient() override;

    // Settings for the next connectToHost().
    void setHostName(const QString &hostName) { m_hostName = hostName; }
    QString hostName() const { return m_hostName; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setUserName(const QString &userName) { m_userName = userName; }
    QString userName() const { return m_userName; }
    void setPassword(const QString &password) { m_password = password; }

    // Passive (the default) or active data connections; takes effect with the next transfer.
    void setPassive(bool passive) { m_passive = passive; }
    bool passive() const { return m_passive; }
    // A request gives up when nothing moved for this long; it is counted from the last sign of
    // progress, not from the start. 0 = never. Progress is a connection made, a reply to the
    // waiting command, a byte of a file; the bytes of a reply still coming and of a listing
    // count only while they arrive at progressFloor bytes per second or faster (measured since
    // the last sign of progress), so that a peer trickling a byte now and then cannot hold the
    // session for ever.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    static constexpr qint64 progressFloor = 1024;
    // A reply that has begun (its first byte is in) must be complete within this time, however
    // steadily its lines come; it applies with the time-out 0 as well. 0 = no limit.
    void setReplyDeadline(std::chrono::milliseconds deadline) { m_replyDeadline = deadline; }
    std::chrono::milliseconds replyDeadline() const { return m_replyDeadline; }
    // A listing (dir()) ends with ListingTooLarge when the server sends more lines or bytes.
    static constexpr qint64 defaultMaxListingLines = 100000;
    static constexpr qint64 defaultMaxListingBytes = 16 * 1024 * 1024;
    void setListingLimits(qint64 maxLines, qint64 maxBytes)
    {
        m_maxListingLines = maxLines;
        m_maxListingBytes = maxBytes;
    }
    qint64 maxListingLines() const { return m_maxListingLines; }
    qint64 maxListingBytes() const { return m_maxListingBytes; }

    bool isConnected() const { return m_loggedIn; } // logged in and usable
    bool isBusy() const { return m_busy; }

    // The requests. Each returns true on a positive final reply; the details are in
    // lastResult(), lastReplyCode() and lastReplyText(). Names and paths are the box's bytes.
    bool connectToHost(); // connect, USER, PASS, TYPE I
    bool quit();
    bool pwd(); // dirResult()
    bool cwd(const QByteArray &dir);
    bool cdup();
    // LIST of the current directory: the raw reply data into `target`, or, with no target,
    // each line through listingLine() as it arrives. Past the listing limits the data are cut
    // (with a target after the last whole line within them) and the result is ListingTooLarge.
    bool dir(QIODevice *target = nullptr);
    // RETR into `target` at its current position (so a chain of gets appends). With an
    // `expectedSize` (from SIZE or the listing; -1 = unknown) a file of another size fails with
    // SizeMismatch, and no byte beyond that size reaches `target`.
    bool get(const QByteArray &remoteName, QIODevice *target, qint64 expectedSize = -1);
    // STOR and APPE: `source` is read from its current position until read() gives 0. Ok only
    // when a data connection from the server carried every byte and the server confirmed it.
    bool put(QIODevice *source, const QByteArray &remoteName);
    bool append(QIODevice *source, const QByteArray &remoteName);
    bool size(const QByteArray &remoteName); // sizeResult()
    bool dele(const QByteArray &remoteName);
    bool mkd(const QByteArray &remoteName);
    bool rmd(const QByteArray &remoteName);
    bool ren(const QByteArray &from, const QByteArray &to); // RNFR, RNTO
    bool quote(const QByteArray &command); // a raw command such as "SITE chmod 644 name"

    // Drops the session at once: a waiting request ends with Aborted, no QUIT is sent. Works in
    // every phase, from any handler, also while a listing arrives or a reply is awaited.
    void abortSession();

    Result lastResult() const { return m_last.result; }
    int lastReplyCode() const { return m_last.replyCode; } // 0 when no reply came
    QString lastReplyText() const { return m_last.text; }
    QByteArray dirResult() const { return m_dirResult; }          // path named by the last PWD
    qint64 sizeResult() const { return m_sizeResult; }            // -1 when the last SIZE gave none
    qint64 transferredBytes() const { return m_lastTransferred; } // of the last Dir/Get/Put/Append

signals:
    // The session is logged in (after connectToHost()); sessionClosed() follows only such one.
    void sessionConnected();
    void sessionClosed();
    // Every request that ran, after its wait, before the call returns; a handler may start the
    // next request of this session from here. replyCode is 0 when no final reply came.
    void requestDone(Ftp::FtpClient::Request request, int replyCode);
    // For every chunk of a transfer (listings too): the running 64-bit byte count; while a
    // transfer request waits without data (for the connection, a reply, the final reply) it
    // comes about four times a second with the count unchanged. Setting `abort` stops it in any
    // phase: the data connection is dropped and the request ends with Aborted.
    // Connect directly: the flag is read back when the handler returns.
    void progress(qint64 bytes, bool &abort);
    // Commands ("> CWD /hdd", the password as "PASS ****") and reply lines ("< 250 ...").
    void protocolLine(const QString &line);
    // One line of a LIST without target, line end removed.
    void listingLine(const QByteArray &line);
    // What went wrong beyond a refused reply: connection failures, time-outs, local errors,
    // a request without a session (a busy refusal is only returned).
    void error(const QString &message);

    void requestFinished(QPrivateSignal); // ends the wait of the running request

private:
    struct Outcome
    {
        Result result = Result::Ok;
        int replyCode = 0;
        QString text;
    };
    using ReplyHandler = std::function<void(const Reply &)>;
    struct Awaiting
    {
        QList<int> accepted; // positive codes that answer this command; empty = any
        ReplyHandler onFinal;
        ReplyHandler onPreliminary;
        bool preliminarySeen = false;
    };
    struct Transfer;

    bool run(Request request, const std::function<void()> &start, bool needsSession = true);
    bool refuse(Result result, const QString &text);
    bool simpleRequest(Request request, const QByteArray &line, const QList<int> &accepted,
                       const ReplyHandler &onPositive = {});
    bool transfer(Request request, const QByteArray &line, bool upload, QIODevice *device,
                  qint64 expectedSize = -1);
    void endRequest(Result result, int replyCode, const QString &text);
    void endWithReply(const Reply &reply);
    void fail(Result result, const QString &message, int replyCode = 0);
    bool deadlinePassed() const;
    bool replyOverdue() const;
    void markProgress();
    void countSlowProgress(qint64 bytes);
    void pollTransfer();

    void sendCommand(const QByteArray &line, const QList<int> &accepted,
                     const ReplyHandler &onFinal, const ReplyHandler &onPreliminary = {});
    void expectReply(const QList<int> &accepted, const ReplyHandler &onFinal,
                     const ReplyHandler &onPreliminary = {});
    void handleReply(const Reply &reply);
    void login(const Reply &greeting);
    void dropSession();
    void closeControlQuietly();

    void onControlConnected();
    void onControlReadyRead();
    void onControlDisconnected();
    void onControlError();

    void requestPassive(bool extended);
    void requestActive();
    void openPassiveData(quint16 port);
    void acceptData(qintptr descriptor);
    void adoptDataSocket(QTcpSocket *socket);
    void sendTransferCommand();
    void onTransferReply(const Reply &reply);
    void readData();
    void onDataClosed();
    void onDataError();
    void startUpload();
    void pumpUpload();
    void onDataBytesWritten(qint64 bytes);
    void abortTransfer();
    void stopTransfer(Result result, const QString &message);
    qint64 takeListing(qint64 size);
    qint64 takeFile(qint64 size);
    QString listingTooLargeText(qint64 lines, qint64 bytes) const;
    void maybeFinishTransfer();
    void closeData();
    void releaseTransfer();

    QString m_hostName;
    quint16 m_port = 21;
    QString m_userName;
    QString m_password;
    bool m_passive = true;
    std::chrono::milliseconds m_timeout{0};
    std::chrono::milliseconds m_replyDeadline{60000};
    qint64 m_maxListingLines = defaultMaxListingLines;
    qint64 m_maxListingBytes = defaultMaxListingBytes;

    QTcpSocket *m_control;
    ReplyParser m_parser;
    std::optional<Awaiting> m_awaiting;
    bool m_busy = false;      // a request waits: the guard of waitForSignal
    bool m_inRequest = false; // the running request has not ended yet
    bool m_loggedIn = false;
    bool m_tcpUp = false;
    bool m_quitting = false;
    bool m_dropping = false;
    quint64 m_sessionGeneration = 0;
    QElapsedTimer m_progressClock;
    qint64 m_slowBytes = 0;     // listing and reply bytes since the last sign of progress
    QElapsedTimer m_replyClock; // runs while a reply is partly in
    Outcome m_outcome;          // of the running request
    Outcome m_last;             // of the last request that returned
    QByteArray m_dirResult;
    qint64 m_sizeResult = -1;
    qint64 m_lastTransferred = 0;

    std::unique_ptr<Transfer> m_transfer;
    QByteArray m_buffer; // one buffer for every chunk of every transfer
    LineSplitter m_listLines;
};

} // namespace Ftp
