#include "tform1.h"

#include "ftpclient.h"
#include "kvxwindows.h"
#include "messagebox.h"
#include "tupdowndlg.h"

#include <QLineEdit>
#include <QSlider>

// The remote folder of every transfer is the one the commander shows, as the box named it;
// callers move the main session there first.

Ftp::SessionSettings TForm1::EngineSettings() const
{
    Ftp::SessionSettings settings;
    settings.host = CfgBoxIP->text().trimmed();
    settings.user = CfgNameF->text();
    settings.password = CfgPassF->text();
    settings.listAll = FtpListAll;
    settings.timeout = EngineTimeout;
    settings.packetDelayUs = PacketDelay;
    return settings;
}

Ftp::TransferResult TForm1::RunTransfer(Ftp::TransferJob job)
{
    Ftp::TransferResult result;
    TUpDownDlg *dialog = Windows().UpDownDlg;
    if (!FtpConnected) {
        // The list on screen may be stale: no job may act on a folder nobody can see.
        result = Ftp::TransferResult::failed(QStringLiteral("FTP not connected"));
    } else if (!dialog || dialog->isVisible() || Engine->isRunning()) {
        // A transfer runs already: the engine session carries one job at a time.
        return Ftp::TransferResult::failed(QStringLiteral("A transfer runs already."));
    } else {
        connect(dialog, &TUpDownDlg::keepAliveDue, this, &TForm1::KeepMainSessionAlive,
                Qt::UniqueConnection);
        job.remoteDir = RemoteList.currentDir();
        Engine->setSettings(EngineSettings());
        result = dialog->runJob(Engine, job);
        if (job.kind == Ftp::TransferJob::UploadFile || job.kind == Ftp::TransferJob::UploadFolder)
            PacketDelay = dialog->Speed->value(); // the user's last choice survives
    }
    AbortRequested = result.status == Ftp::TransferResult::Aborted;
    if (result.status == Ftp::TransferResult::Failed)
        ShowNotice(result.reason);
    return result;
}

Ftp::TransferResult TForm1::DownloadFile(const QByteArray &remoteName, const QString &localPath,
                                         bool closeAfter, qint64 sizeLimit)
{
    Ftp::TransferJob job;
    job.kind = Ftp::TransferJob::DownloadFile;
    job.remoteName = remoteName;
    job.localPath = localPath;
    job.closeAfter = closeAfter;
    job.sizeLimit = sizeLimit;
    return RunTransfer(job);
}

Ftp::TransferResult TForm1::UploadFile(const QString &localPath, const QByteArray &remoteName,
                                       bool append)
{
    Ftp::TransferJob job;
    job.kind = Ftp::TransferJob::UploadFile;
    job.remoteName = remoteName;
    job.localPath = localPath;
    job.append = append;
    return RunTransfer(job);
}

Ftp::TransferResult TForm1::CloseTransferFile()
{
    const Ftp::TransferResult result = Engine->closeTransferFile();
    if (!result.ok())
        ShowNotice(result.reason);
    return result;
}

void TForm1::KeepMainSessionAlive()
{
    if (!FtpConnected || Ftp1->isBusy())
        return;
    KeepAliveActive = true; // the main session's protocol display skips these lines
    Ftp1->pwd();
    KeepAliveActive = false;
}
