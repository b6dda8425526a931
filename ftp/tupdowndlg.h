#pragma once

#include "listingparser.h"
#include "transferprogress.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

namespace Ftp {
class FtpClient;
}
class QLabel;
class QProgressBar;
class QPushButton;
class QSaveFile;
class QSlider;
class QTimer;
class TForm1;

// One item of a folder deletion, in the order the look-up found it.
struct DELDIR
{
    QString DelDir;     // box directory that holds the item (PWD bytes, one per character)
    QString DelName;    // a link's name without " -> target"
    qint32 DelKind = 4; // 0 folder (RMD), 4 file or link (DELE)
};

// The transfer engine: runs one file or folder job with an FTP session of its own while the
// main session is kept alive, showing source, target, progress and rate; the user can slow
// uploads with a per-chunk delay and cancel. The caller fills the job fields and calls exec();
// afterwards AbortRequested tells whether the user aborted.
//
// Names: remote names and directories hold the box's bytes one per character (Latin-1), as the
// listing gives them; RemoteDir is the commander's folder text (local form). Local paths use the
// platform's separator.
class TUpDownDlg : public QDialog
{
    Q_OBJECT

public:
    enum Job {
        JobDownloadFile = 0,
        JobDownloadFolder = 1,
        JobUploadFile = 5,
        JobUploadFolder = 6,
        JobDeleteFolder = 8
    };

    explicit TUpDownDlg(QWidget *parent = nullptr);
    ~TUpDownDlg() override;

    // Job fields.
    int TransferJob = JobDownloadFile;
    QString RemoteDir;  // where the job starts: the commander's folder, "/" at the end
    QString LocalDir;   // local parent folder of folder jobs
    QString RemoteName; // file or folder in RemoteDir; box form (UploadFile: local form)
    QString LocalName;  // local file path (file jobs) or folder name below LocalDir
    bool AppendUpload = false;
    bool CloseAfterDownload = true;

    // Without any progress for this long a request gives up. Tests shorten it.
    std::chrono::milliseconds EngineTimeout{10000};

    // Ends an open download chain: the file received so far gets its final name.
    void CloseTransferFile();
    bool transferFileOpen() const { return TransferFile != nullptr; }

    // Handlers.
    void FormShow();
    void FormActivate();
    void FormClose();
    void CancelBtnClick();
    void SpeedChange();
    void Timer1Timer();
    void Timer2Timer();
    // Every chunk of the engine session: the running count of the current Get or Put.
    void Ftp1Progress(qint64 count, bool &abort);

    // Controls and components.
    QLabel *From;
    QLabel *To;
    QProgressBar *ProgressBar;
    QLabel *W1;
    QLabel *W2;
    QLabel *M1;
    QLabel *W3;
    QSlider *Speed;
    QLabel *DelayInfo;
    QPushButton *CancelBtn;
    Ftp::FtpClient *Ftp1;
    QTimer *Timer1;
    QTimer *Timer2;

    // Working state.
    bool TransferRunning = false;
    bool JobDone = false;
    qint64 TotalBytes = 0;
    int RateTick = 0;
    QString CurrentRemoteDir;
    QList<DIR_ENTRY> DirEntries;
    QList<DELDIR> DelDirs;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override; // Escape: the cancel question

private:
    TForm1 *mainWindow() const;
    void logFtp(const QString &line);
    void processEvents();

    bool ListRemoteDir();
    bool RemoteEntryExists(const QString &name) const;
    qint64 RemoteSizeOf(const QString &name, double *size) const;
    bool enterRemote(const QString &name);
    void leaveRemote();

    void DownloadFile();
    void DownloadFolder();
    void UploadFile();
    void UploadFolder();
    void DeleteFolder();

    void downloadOne(const QString &remoteName, const QString &localPath, bool closeAfter);
    void uploadOne(const QString &localPath, const QByteArray &remoteName, bool append);
    void downloadLevel(const QString &localPath, int level);
    void uploadLevel(const QString &localPath, int level);
    void deleteLevel(int level);
    void discardTransferFile();
    void startBar(qint64 total);

    std::unique_ptr<QSaveFile> TransferFile; // receives under a temporary name
    bool m_chainBroken = false; // a chained download failed: the rest of the chain is skipped
    bool m_jobEnded = false;    // a folder job stops at once (local folder not creatable)
    bool m_activationPending = false;
    Ftp::TransferProgress m_progress;
    QElapsedTimer m_rateClock;
    QElapsedTimer m_displayClock; // last refresh of bar and byte counts
    qint64 m_lastRateShown = 0;
};
