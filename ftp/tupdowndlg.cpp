#include "tupdowndlg.h"

#include "ftpclient.h"
#include "kvxwindows.h"
#include "messagebox.h"
#include "textconv.h"
#include "tform1.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSlider>
#include <QTimer>

namespace {

// Per-level state for the starting folder and 31 below it; deeper folders are not entered.
constexpr int maxLevels = 32;

QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLabel *textLabel(const char *name, const QString &text, QWidget *parent)
{
    QLabel *label = valueLabel(name, parent);
    label->setText(text);
    return label;
}

// Box bytes (one per character) as the PC names them.
QString boxToLocal(const QString &boxName)
{
    return QString::fromLatin1(BoxTextToLocal(boxName.toLatin1()));
}

QString joinLocal(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

QString resultText(const Ftp::FtpClient *ftp)
{
    if (ftp->lastResult() == Ftp::FtpClient::Result::Refused)
        return ftp->lastReplyText();
    if (!ftp->lastReplyText().isEmpty())
        return ftp->lastReplyText();
    return QString::fromLatin1(
        QMetaEnum::fromType<Ftp::FtpClient::Result>().valueToKey(int(ftp->lastResult())));
}

} // namespace

TUpDownDlg::TUpDownDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TUpDownDlg"));
    setWindowTitle(QStringLiteral("Upload"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *grid = new QGridLayout(this);
    grid->addWidget(textLabel("LabelFrom", QStringLiteral("From:"), this), 0, 0);
    From = valueLabel("From", this);
    grid->addWidget(From, 0, 1, 1, 5);
    grid->addWidget(textLabel("LabelTo", QStringLiteral("To:"), this), 1, 0);
    To = valueLabel("To", this);
    grid->addWidget(To, 1, 1, 1, 5);
    for (QLabel *path : {From, To})
        path->setMinimumWidth(360);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    grid->addWidget(ProgressBar, 2, 0, 1, 6);

    auto *counts = new QHBoxLayout;
    W1 = valueLabel("W1", this);
    W2 = valueLabel("W2", this);
    M1 = textLabel("M1", QStringLiteral("kByte"), this);
    W3 = valueLabel("W3", this);
    for (QLabel *number : {W1, W2, W3})
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counts->addWidget(W1);
    counts->addWidget(textLabel("LabelSlash", QStringLiteral(" / "), this));
    counts->addWidget(W2);
    counts->addWidget(M1);
    counts->addStretch();
    counts->addWidget(W3);
    counts->addWidget(textLabel("LabelRate", QStringLiteral("MByte/sec"), this));
    grid->addLayout(counts, 3, 0, 1, 6);

    grid->addWidget(textLabel("LabelDelay", QStringLiteral("Packet-Delay:"), this), 4, 0);
    Speed = new QSlider(Qt::Horizontal, this);
    Speed->setObjectName(QStringLiteral("Speed"));
    Speed->setRange(0, 640);
    Speed->setTickInterval(20);
    Speed->setTickPosition(QSlider::TicksBelow);
    Speed->setValue(0);
    grid->addWidget(Speed, 4, 1, 1, 3);
    DelayInfo = textLabel("DelayInfo", QStringLiteral("0 microseconds"), this);
    grid->addWidget(DelayInfo, 4, 4);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    grid->addWidget(CancelBtn, 5, 5);

    Ftp1 = new Ftp::FtpClient(this);
    Ftp1->setObjectName(QStringLiteral("Ftp1"));
    Ftp1->setPort(21);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);

    connect(CancelBtn, &QPushButton::clicked, this, &TUpDownDlg::CancelBtnClick);
    connect(Speed, &QSlider::valueChanged, this, &TUpDownDlg::SpeedChange);
    connect(Timer1, &QTimer::timeout, this, &TUpDownDlg::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TUpDownDlg::Timer2Timer);
    connect(Ftp1, &Ftp::FtpClient::progress, this, &TUpDownDlg::Ftp1Progress, Qt::DirectConnection);
    connect(Ftp1, &Ftp::FtpClient::protocolLine, this, [this](const QString &line) {
        if (TForm1 *main = mainWindow())
            main->FtpPRT->appendPlainText(line);
    });
    connect(Ftp1, &Ftp::FtpClient::error, this, [this](const QString &message) {
        if (TForm1 *main = mainWindow())
            main->CfgProtokoll->appendPlainText(message);
    });
    resize(460, 200);
}

TUpDownDlg::~TUpDownDlg()
{
    discardTransferFile(); // a chain still open at exit was never finished
}

TForm1 *TUpDownDlg::mainWindow() const
{
    if (Windows().Form1)
        return Windows().Form1;
    return qobject_cast<TForm1 *>(parentWidget());
}

void TUpDownDlg::logFtp(const QString &line)
{
    if (TForm1 *main = mainWindow()) {
        main->MemoFTP->appendPlainText(line);
        ScrollToEnd(main->MemoFTP);
    }
}

void TUpDownDlg::processEvents()
{
    QCoreApplication::processEvents();
}

void TUpDownDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    FormShow();
    // The job runs once the dialog is up, inside the modal loop.
    m_activationPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_activationPending) {
            m_activationPending = false;
            FormActivate();
        }
    });
}

void TUpDownDlg::closeEvent(QCloseEvent *event)
{
    // Only the end of the job closes the dialog; closing it by hand asks to cancel.
    event->ignore();
    if (!JobDone)
        CancelBtnClick();
}

void TUpDownDlg::reject()
{
    if (!JobDone)
        CancelBtnClick();
}

void TUpDownDlg::FormShow()
{
    From->clear();
    To->clear();
    JobDone = false;
    m_jobEnded = false;
    AbortRequested = false;
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    m_rateClock.invalidate();
    Timer1->stop();

    if (TForm1 *main = mainWindow()) {
        Ftp1->setHostName(main->CfgBoxIP->text().trimmed());
        Ftp1->setUserName(main->CfgNameF->text());
        Ftp1->setPassword(main->CfgPassF->text());
    }
    Ftp1->setPassive(true);
    Ftp1->setTimeout(EngineTimeout);
    Timer2->start();
}

void TUpDownDlg::FormActivate()
{
    // A failed connect is not reported here: the requests that follow fail and say why.
    if (!Ftp1->isConnected())
        Ftp1->connectToHost();
    Ftp1->cwd(LocalTextToBox(RemoteDir.toLatin1()));
    ListRemoteDir();
    switch (TransferJob) {
    case JobDownloadFile:
        Speed->setValue(0);
        DownloadFile();
        break;
    case JobDownloadFolder:
        Speed->setValue(0);
        DownloadFolder();
        break;
    case JobUploadFile:
    case JobUploadFolder:
        if (TForm1 *main = mainWindow())
            Speed->setValue(main->PacketDelay);
        if (TransferJob == JobUploadFile)
            UploadFile();
        else
            UploadFolder();
        if (TForm1 *main = mainWindow())
            main->PacketDelay = Speed->value();
        break;
    case JobDeleteFolder:
        DeleteFolder();
        break;
    default:
        break;
    }
    Timer1->start();
    JobDone = true;
}

void TUpDownDlg::FormClose()
{
    if (Ftp1->isConnected())
        Ftp1->quit();
    Timer2->stop();
}

void TUpDownDlg::Timer1Timer()
{
    Timer1->stop();
    FormClose();
    done(QDialog::Accepted);
}

void TUpDownDlg::Timer2Timer()
{
    // Keep the main session alive; its protocol display skips these lines.
    TForm1 *main = mainWindow();
    if (!main || !main->FtpConnected || main->Ftp1->isBusy())
        return;
    main->KeepAliveActive = true;
    main->Ftp1->pwd();
    main->KeepAliveActive = false;
}

void TUpDownDlg::CancelBtnClick()
{
    if (AskYesNo(QStringLiteral("Abort Transfer?")))
        AbortRequested = true;
}

void TUpDownDlg::SpeedChange()
{
    DelayInfo->setText(QString::number(Speed->value()) + QStringLiteral(" microseconds"));
    processEvents();
}

void TUpDownDlg::startBar(qint64 total)
{
    ProgressBar->setRange(0, Ftp::TransferProgress::barUnits(total));
    ProgressBar->setValue(0);
    m_displayClock.invalidate();
    // A file without any data brings no progress event: show its total now.
    const Ftp::TransferProgress::Amounts amounts = Ftp::TransferProgress::amounts(0, total);
    W1->setText(amounts.done);
    W2->setText(amounts.total);
    M1->setText(amounts.unit);
}

void TUpDownDlg::Ftp1Progress(qint64 count, bool &abort)
{
    // Listings report progress too; only file transfers move the display.
    if (!TransferRunning)
        return;
    const qint64 done = m_progress.update(count);
    abort = TransferRunning && AbortRequested;
    // A fast link brings thousands of chunks a second; repainting for each would slow it.
    if (!m_displayClock.isValid() || m_displayClock.elapsed() >= 50 || done >= TotalBytes) {
        m_displayClock.start();
        ProgressBar->setValue(Ftp::TransferProgress::barUnits(done));
        const Ftp::TransferProgress::Amounts amounts
            = Ftp::TransferProgress::amounts(done, TotalBytes);
        W1->setText(amounts.done);
        W2->setText(amounts.total);
        M1->setText(amounts.unit);
    }

    if (count == 0) {
        m_rateClock.invalidate();
        return;
    }
    if (!m_rateClock.isValid()) {
        m_rateClock.start();
        m_lastRateShown = 0;
        W3->setText(QStringLiteral("..."));
        RateTick = 1;
        return;
    }
    const qint64 entry = m_rateClock.nsecsElapsed();
    // Every 1000 chunks, and at least once a second for slow links with few chunks.
    if (++RateTick > 999 || entry - m_lastRateShown >= 1000000000) {
        RateTick = 1;
        m_lastRateShown = entry;
        W3->setText(Ftp::TransferProgress::rateText(done, double(entry) / 1e9));
        if (done >= TotalBytes)
            m_rateClock.invalidate();
    }
    if (Speed->value() > 0 && m_rateClock.isValid()) {
        // A busy wait on the clock, not a sleep: the dialog stays responsive.
        const qint64 until = entry + qint64(Speed->value()) * 1000;
        while (m_rateClock.nsecsElapsed() < until)
            processEvents();
    }
}

bool TUpDownDlg::ListRemoteDir()
{
    DirEntries.clear();
    Ftp1->pwd();
    CurrentRemoteDir = QString::fromLatin1(Ftp1->dirResult());
    QBuffer listing;
    listing.open(QIODevice::WriteOnly);
    const bool ok = Ftp1->dir(&listing);
    const bool listAll = mainWindow() && mainWindow()->FtpListAll;
    for (const QByteArray &line : listing.data().split('\n')) {
        if (std::optional<DIR_ENTRY> entry = Ftp::parseListingLine(line, listAll))
            DirEntries.append(*entry);
    }
    return ok;
}

bool TUpDownDlg::RemoteEntryExists(const QString &name) const
{
    for (const DIR_ENTRY &entry : DirEntries) {
        if (entry.EntryName == name)
            return true;
    }
    return false;
}

qint64 TUpDownDlg::RemoteSizeOf(const QString &name, double *size) const
{
    const QString wanted = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).toLower();
    for (const DIR_ENTRY &entry : DirEntries) {
        if (entry.EntryName != QLatin1String("..") && entry.EntryName.toLower() == wanted) {
            if (size)
                *size = entry.EntrySize;
            return qint64(entry.EntrySize);
        }
    }
    if (size)
        *size = 0;
    return -1;
}

// CWD into a subfolder, verified: a refused CWD leaves PWD where it was, and then nothing of
// the parent may pass for the folder's content.
bool TUpDownDlg::enterRemote(const QString &name)
{
    const QString before = CurrentRemoteDir;
    const bool ok = Ftp1->cwd(name.toLatin1());
    ListRemoteDir();
    if (ok && CurrentRemoteDir != before && !CurrentRemoteDir.isEmpty())
        return true;
    if (ok && CurrentRemoteDir != before) {
        Ftp1->cdup();
        ListRemoteDir();
    }
    logFtp(QStringLiteral("Skipped, cannot enter the box folder %1").arg(boxToLocal(name)));
    return false;
}

void TUpDownDlg::leaveRemote()
{
    Ftp1->cdup();
    ListRemoteDir();
}

void TUpDownDlg::discardTransferFile()
{
    if (TransferFile) {
        TransferFile->cancelWriting();
        TransferFile->commit(); // after cancelWriting() this only removes the temporary file
        TransferFile.reset();
    }
}

void TUpDownDlg::CloseTransferFile()
{
    if (TransferFile) {
        if (!TransferFile->commit())
            logFtp(QStringLiteral("%1: %2").arg(TransferFile->fileName(),
                                                TransferFile->errorString()));
        TransferFile.reset();
    }
    m_chainBroken = false;
    m_progress.reset();
}

void TUpDownDlg::DownloadFile()
{
    // LocalName is a PC path; only text that came as box bytes is converted.
    const QString local = isLatin1(LocalName) ? boxToLocal(LocalName) : LocalName;
    downloadOne(RemoteName, local, CloseAfterDownload);
}

void TUpDownDlg::downloadOne(const QString &remoteName, const QString &localPath, bool closeAfter)
{
    setWindowTitle(QStringLiteral("Download"));
    Ftp1->pwd();
    From->setText(boxToLocal(remoteName));
    To->setText(localPath);
    processEvents();
    m_progress.reset();

    const bool chained = TransferFile || !closeAfter;
    if (m_chainBroken) {
        // An earlier part failed: appending the rest would leave a file with a hole.
        logFtp(QStringLiteral("Skipped %1: an earlier part of the file failed")
                   .arg(boxToLocal(remoteName)));
        if (closeAfter)
            CloseTransferFile();
        return;
    }
    if (!TransferFile) {
        // Received under a temporary name beside the target; the target appears (or is
        // replaced) only when the file is complete.
        auto file = std::make_unique<QSaveFile>(localPath);
        file->setDirectWriteFallback(false);
        if (!file->open(QIODevice::WriteOnly)) {
            logFtp(QStringLiteral("Cannot create %1: %2").arg(localPath, file->errorString()));
            m_chainBroken = chained && !closeAfter;
            return;
        }
        TransferFile = std::move(file);
    }

    double size = 0;
    RemoteSizeOf(remoteName, &size);
    TotalBytes = qint64(size);
    startBar(TotalBytes);
    processEvents();
    TransferRunning = true;
    const bool ok = Ftp1->get(remoteName.toLatin1(), TransferFile.get());
    TransferRunning = false;
    if (!ok) {
        logFtp(QStringLiteral("Download %1: %2").arg(boxToLocal(remoteName), resultText(Ftp1)));
        discardTransferFile();
        m_progress.reset();
        m_chainBroken = chained && !closeAfter;
        return;
    }
    if (closeAfter)
        CloseTransferFile();
}

void TUpDownDlg::UploadFile()
{
    uploadOne(LocalName, LocalTextToBox(RemoteName.toLatin1()), AppendUpload);
}

void TUpDownDlg::uploadOne(const QString &localPath, const QByteArray &remoteName, bool append)
{
    setWindowTitle(QStringLiteral("Upload"));
    From->setText(localPath);
    To->setText(QString::fromLatin1(BoxTextToLocal(remoteName)));
    processEvents();
    m_progress.restartCount();
    CloseTransferFile();

    QFile source(localPath);
    TotalBytes = source.open(QIODevice::ReadOnly) ? source.size() : 0;
    startBar(TotalBytes);
    // Uploads use an active data connection, and the session stays active for this run.
    Ftp1->setPassive(false);
    processEvents();
    if (!source.isOpen()) {
        logFtp(QStringLiteral("Cannot open %1: %2").arg(localPath, source.errorString()));
        CloseTransferFile();
        return;
    }
    TransferRunning = true;
    const bool ok = append ? Ftp1->append(&source, remoteName) : Ftp1->put(&source, remoteName);
    TransferRunning = false;
    if (!ok)
        logFtp(QStringLiteral("Upload %1: %2").arg(localPath, resultText(Ftp1)));
    CloseTransferFile();
}

void TUpDownDlg::DownloadFolder()
{
    m_progress.restartCount();
    Ftp1->pwd();
    if (!Ftp::isSafePathComponent(RemoteName)) {
        logFtp(QStringLiteral("Skipped the unsafe name %1").arg(boxToLocal(RemoteName)));
        return;
    }
    // The folder name is converted like the names inside it, so both meet.
    const QString localRoot = joinLocal(LocalDir, boxToLocal(RemoteName));
    QDir().mkdir(localRoot);
    const QFileInfo root(localRoot);
    if (!root.isDir() || !root.isExecutable() || !root.isWritable()) {
        ShowNotice(QStringLiteral("Can't create directory ") + boxToLocal(RemoteName));
        return;
    }
    if (!enterRemote(RemoteName))
        return;
    downloadLevel(localRoot, 0);
    leaveRemote();
}

void TUpDownDlg::downloadLevel(const QString &localPath, int level)
{
    const QList<DIR_ENTRY> entries = DirEntries; // the walk keeps its own copy of each level
    for (const DIR_ENTRY &entry : entries) {
        if (AbortRequested || m_jobEnded)
            return;
        const QString &name = entry.EntryName;
        if (name == QLatin1String("..") || entry.EntryKind == Ftp::entryLink)
            continue;
        if (!Ftp::isSafePathComponent(name)) {
            logFtp(QStringLiteral("Skipped the unsafe name %1").arg(boxToLocal(name)));
            continue;
        }
        const QString local = joinLocal(localPath, boxToLocal(name));
        if (entry.EntryKind == Ftp::entryFolder) {
            if (level + 1 >= maxLevels) {
                logFtp(QStringLiteral("Skipped %1: more than %2 folder levels")
                           .arg(local)
                           .arg(maxLevels));
                continue;
            }
            QDir().mkdir(local);
            const QFileInfo folder(local);
            if (!folder.isDir() || !folder.isExecutable() || !folder.isWritable()) {
                ShowNotice(QStringLiteral("Can't create directory ") + boxToLocal(name));
                m_jobEnded = true;
                return;
            }
            if (!enterRemote(name))
                continue;
            downloadLevel(local, level + 1);
            leaveRemote();
        } else if (entry.EntrySize > 0) {
            downloadOne(name, local, true);
        } else {
            QFile empty(local);
            if (!empty.open(QIODevice::WriteOnly))
                logFtp(QStringLiteral("Cannot create %1: %2").arg(local, empty.errorString()));
        }
    }
}

void TUpDownDlg::UploadFolder()
{
    m_progress.restartCount();
    const QString localRoot = joinLocal(LocalDir, LocalName);
    if (!Ftp::isSafePathComponent(LocalName) || !isLatin1(LocalName)) {
        logFtp(QStringLiteral("Skipped the unsafe name %1").arg(LocalName));
        return;
    }
    if (!QFileInfo(localRoot).isDir() || !QFileInfo(localRoot).isExecutable()) {
        logFtp(QStringLiteral("Skipped, cannot enter the folder %1").arg(localRoot));
        return;
    }
    const QString boxName = QString::fromLatin1(LocalTextToBox(LocalName.toLatin1()));
    if (!RemoteEntryExists(boxName)) {
        Ftp1->mkd(boxName.toLatin1());
        ListRemoteDir();
        if (!RemoteEntryExists(boxName)) {
            ShowNotice(QStringLiteral("Can't create directory ") + LocalName);
            return;
        }
    }
    if (!enterRemote(boxName))
        return;
    uploadLevel(localRoot, 0);
    leaveRemote();
}

void TUpDownDlg::uploadLevel(const QString &localPath, int level)
{
    // Hidden and system entries are not sent, as the PC's "*.*" enumeration leaves them out.
    const QFileInfoList entries
        = QDir(localPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : entries) {
        if (AbortRequested || m_jobEnded)
            return;
        const QString name = info.fileName();
        if (!Ftp::isSafePathComponent(name) || !isLatin1(name)) {
            logFtp(QStringLiteral("Skipped the unsafe name %1").arg(info.filePath()));
            continue;
        }
        const QString boxName = QString::fromLatin1(LocalTextToBox(name.toLatin1()));
        if (info.isDir()) {
            if (level + 1 >= maxLevels) {
                logFtp(QStringLiteral("Skipped %1: more than %2 folder levels")
                           .arg(info.filePath())
                           .arg(maxLevels));
                continue;
            }
            if (info.isSymLink()) {
                // Links are not followed on the box side either; one could loop.
                logFtp(QStringLiteral("Skipped the link %1").arg(info.filePath()));
                continue;
            }
            if (!info.isExecutable() || !info.isReadable()) {
                logFtp(QStringLiteral("Skipped, cannot enter the folder %1").arg(info.filePath()));
                continue;
            }
            if (!RemoteEntryExists(boxName)) {
                Ftp1->mkd(boxName.toLatin1());
                ListRemoteDir();
                if (!RemoteEntryExists(boxName)) {
                    ShowNotice(QStringLiteral("Can't create directory ") + name);
                    m_jobEnded = true;
                    return;
                }
            }
            if (!enterRemote(boxName))
                continue;
            uploadLevel(info.filePath(), level + 1);
            leaveRemote();
        } else {
            uploadOne(info.filePath(), boxName.toLatin1(), false);
            ListRemoteDir();
        }
    }
}

void TUpDownDlg::DeleteFolder()
{
    From->setText(QStringLiteral("Looking up..."));
    To->clear();
    processEvents();
    DelDirs.clear();
    if (!Ftp::isSafePathComponent(RemoteName)) {
        logFtp(QStringLiteral("Skipped the unsafe name %1").arg(boxToLocal(RemoteName)));
        return;
    }
    const QString startDir = CurrentRemoteDir;
    if (!enterRemote(RemoteName))
        return;
    DelDirs.append({startDir, RemoteName, Ftp::entryFolder});
    deleteLevel(0);
    leaveRemote();
    if (AbortRequested) {
        // Half a look-up must not turn into half a deletion.
        logFtp(QStringLiteral("Aborted, nothing deleted: %1").arg(boxToLocal(RemoteName)));
        return;
    }

    From->setText(QStringLiteral("Delete..."));
    To->clear();
    processEvents();
    QString lastDir = CurrentRemoteDir;
    for (qsizetype i = DelDirs.size() - 1; i >= 0; --i) {
        if (AbortRequested)
            return;
        const DELDIR &item = DelDirs.at(i);
        if (item.DelDir != lastDir) {
            Ftp1->cwd(item.DelDir.toLatin1());
            lastDir = item.DelDir;
        }
        To->setText(boxToLocal(item.DelDir + QLatin1Char('/') + item.DelName));
        processEvents();
        // Refusals are left on the box; the job goes on.
        if (item.DelKind == Ftp::entryFolder)
            Ftp1->rmd(item.DelName.toLatin1());
        else
            Ftp1->dele(item.DelName.toLatin1());
    }
}

void TUpDownDlg::deleteLevel(int level)
{
    const QList<DIR_ENTRY> entries = DirEntries;
    for (const DIR_ENTRY &entry : entries) {
        if (AbortRequested)
            return;
        if (entry.EntryName == QLatin1String(".."))
            continue;
        const QString name
            = entry.EntryKind == Ftp::entryLink ? Ftp::linkName(entry.EntryName) : entry.EntryName;
        if (!Ftp::isSafePathComponent(name)) {
            logFtp(QStringLiteral("Skipped the unsafe name %1").arg(boxToLocal(name)));
            continue;
        }
        if (entry.EntryKind == Ftp::entryFolder) {
            if (level + 1 >= maxLevels) {
                logFtp(QStringLiteral("Skipped %1/%2: more than %3 folder levels")
                           .arg(boxToLocal(CurrentRemoteDir), boxToLocal(name))
                           .arg(maxLevels));
                continue;
            }
            const QString dir = CurrentRemoteDir;
            if (!enterRemote(name))
                continue;
            DelDirs.append({dir, name, Ftp::entryFolder});
            deleteLevel(level + 1);
            leaveRemote();
        } else {
            DelDirs.append({CurrentRemoteDir, name, Ftp::entryFile});
        }
    }
}
