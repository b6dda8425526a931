#pragma once

#include "ftp/listingparser.h"
#include "ftp/transferprogress.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QSaveFile;

namespace Ftp {

class FtpClient;

// The session the engine opens for its jobs, as a value: nothing is read from any window.
struct SessionSettings
{
    QString host;
    quint16 port = 21;
    QString user;
    QString password;
    bool listAll = false; // names beginning with "." are listed too
    // Without any progress for this long a request gives up.
    std::chrono::milliseconds timeout{10000};
    int packetDelayUs = 0; // wait per packet-sized block of a transfer
};

struct TransferJob
{
    enum Kind {
        DownloadFile = 0,
        DownloadFolder = 1,
        UploadFile = 5,
        UploadFolder = 6,
        DeleteFolder = 8
    };
    Kind kind = DownloadFile;
    QByteArray remoteDir;  // the box folder the user sees, as PWD named it
    QByteArray remoteName; // file or folder in remoteDir, the box's bytes
    // File jobs: the local file. Folder jobs: the local parent folder.
    QString localPath;
    // UploadFolder: the local folder in localPath. DownloadFolder: the local name of the
    // folder (empty: the box name as displayed).
    QString localName;
    bool append = false;    // UploadFile: APPE instead of STOR
    bool closeAfter = true; // DownloadFile: false keeps the file open for the next part
    qint64 sizeLimit = -1;  // DownloadFile: more than this many bytes is a failure
};

struct TransferResult
{
    enum Status { Done, Failed, Aborted };
    Status status = Done;
    QString reason; // Failed: what went wrong, as the user reads it

    bool ok() const { return status == Done; }
    static TransferResult failed(const QString &reason) { return {Failed, reason}; }
};

// One DELE or RMD of a folder deletion, in the order the look-up found it.
struct DELDIR
{
    QByteArray DelDir;  // box folder that holds the item (as PWD named it)
    QByteArray DelName; // a link's name without " -> target"
    qint32 DelKind = 4; // 0 folder (RMD), 4 file or link (DELE)
};

// The transfer engine: carries out one job at a time over an FTP session of its own (RFC 959
// on FtpClient) and says what it does through signals; it shows nothing. Before any job it
// checks with PWD that it stands in the box folder the user sees; a folder it cannot enter
// is never taken for another. Downloads are received under a temporary name beside the
// target, which appears (or is replaced) only when the file is complete.
class TransferEngine : public QObject
{
    Q_OBJECT
public:
    explicit TransferEngine(QObject *parent = nullptr);
    ~TransferEngine() override;

    void setSettings(const SessionSettings &settings) { m_settings = settings; }
    SessionSettings settings() const { return m_settings; }
    // May change while a job runs (the slider of the dialog).
    void setPacketDelay(int microseconds) { m_settings.packetDelayUs = qMax(0, microseconds); }

    // Runs the job and waits in place (the event loop runs) until it is over.
    TransferResult run(const TransferJob &job);
    bool isRunning() const { return m_running; }
    // Stops the running job in whatever it is doing: connecting, listing, transferring.
    void cancel();
    bool cancelRequested() const { return m_abort; }

    // Ends an open download chain: the file received so far gets its final name. Failed when
    // a part of the chain failed (nothing is then kept) or the file cannot be finished.
    TransferResult closeTransferFile();
    bool transferFileOpen() const { return m_transferFile != nullptr; }

    // An empty local file, made like a download: an old file is replaced only by a finished one.
    static TransferResult makeEmptyFile(const QString &localPath);

    FtpClient *client() const { return m_client; }
    // Bytes per packet, the unit of the packet delay: a full Ethernet frame's TCP payload.
    static constexpr int packetSize = 1460;
    static constexpr int maxLevels = 32; // the starting folder and 31 below it

signals:
    // A file transfer starts: "Download" or "Upload", source and target as the user reads
    // them, the size (-1 when unknown).
    void fileStarted(const QString &title, const QString &from, const QString &to, qint64 total);
    // A step of a folder job that is no file transfer ("Looking up...", "Delete...").
    void stepChanged(const QString &from, const QString &to);
    void progress(qint64 done, qint64 total);
    void rateChanged(qint64 done, double seconds);
    void logLine(const QString &line);      // what happened to files and folders
    void protocolLine(const QString &line); // commands and replies of the engine session
    void errorLine(const QString &line);    // connection and local failures of the session

private:
    struct Run;
    TransferResult runJob(const TransferJob &job);
    TransferResult clientFailure(const QString &what) const;
    QString clientReason() const;
    bool aborted() const { return m_abort; }

    bool listRemoteDir();
    qsizetype entryIndex(const QByteArray &name) const;
    bool enterRemote(const QByteArray &name, const QByteArray &parent);
    bool leaveRemote(const QByteArray &parent);
    // The walker of the three folder jobs: enters the box folder `name`, runs `level` there,
    // and comes back; false when the folder could not be entered or left (then the job ends).
    bool walkInto(const QByteArray &name, int depth, const std::function<bool(int)> &level,
                  bool *entered);

    TransferResult downloadFile(const QByteArray &remoteName, const QString &localPath,
                                bool closeAfter, qint64 sizeLimit);
    TransferResult uploadFile(const QString &localPath, const QByteArray &remoteName, bool append);
    TransferResult downloadFolder(const TransferJob &job);
    TransferResult uploadFolder(const TransferJob &job);
    TransferResult deleteFolder(const TransferJob &job);
    bool downloadLevel(const QString &localFolder, int depth);
    bool uploadLevel(const QString &localFolder, int depth);
    bool deleteLevel(int depth);

    void onProgress(qint64 count, bool &abort);
    void payDelay();
    void discardTransferFile();
    void note(const QString &line) { emit logLine(line); }
    void noteFailure(const TransferResult &result);
    TransferResult folderOutcome(bool entered = true, const QString &name = {}) const;

    FtpClient *m_client;
    SessionSettings m_settings;
    bool m_running = false;
    bool m_abort = false;
    bool m_listing = false;
    bool m_inTransfer = false;
    bool m_jobEnded = false; // a folder job stops at once
    QString m_firstFailure;  // of a folder job: the first file that failed
    int m_failures = 0;

    QList<DIR_ENTRY> m_entries; // the listing of the folder the session stands in
    QByteArray m_currentDir;    // as the PWD of that listing named it
    QList<DELDIR> m_delDirs;

    std::unique_ptr<QSaveFile> m_transferFile; // an open download (chain)
    QString m_brokenChain; // a part for this target failed: its later parts are refused

    TransferProgress m_progress;
    qint64 m_total = -1;
    qint64 m_sizeLimit = -1;
    bool m_overLimit = false;
    qint64 m_lastDone = 0;
    QElapsedTimer m_rateClock;
    QElapsedTimer m_displayClock;
    qint64 m_lastRateShown = 0;
    int m_rateTick = 0;
    qint64 m_delayDebtNs = 0;
};

} // namespace Ftp
