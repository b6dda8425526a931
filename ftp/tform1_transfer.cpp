#include "tform1.h"

#include "kvxwindows.h"
#include "textconv.h"
#include "tupdowndlg.h"

#include <QLabel>

// The remote folder of every transfer is the one the commander shows; callers move the main
// session there first.

void TForm1::DownloadFile(const QString &remoteName, const QString &localPath, bool closeAfter)
{
    TUpDownDlg *dialog = Windows().UpDownDlg;
    if (!dialog || dialog->isVisible())
        return; // a transfer runs already: the engine session carries one job at a time
    dialog->RemoteDir = EnsureTrailingSlash(FTPCurDir->text());
    dialog->RemoteName = remoteName;
    dialog->LocalName = localPath;
    dialog->CloseAfterDownload = closeAfter;
    dialog->TransferJob = TUpDownDlg::JobDownloadFile;
    dialog->exec();
}

void TForm1::UploadFile(const QString &localPath, const QString &remoteName, bool append)
{
    TUpDownDlg *dialog = Windows().UpDownDlg;
    if (!dialog || dialog->isVisible())
        return;
    dialog->RemoteDir = EnsureTrailingSlash(FTPCurDir->text());
    dialog->RemoteName = remoteName;
    dialog->LocalName = localPath;
    dialog->AppendUpload = append;
    dialog->TransferJob = TUpDownDlg::JobUploadFile;
    dialog->exec();
}

void TForm1::CloseTransferFile()
{
    if (TUpDownDlg *dialog = Windows().UpDownDlg)
        dialog->CloseTransferFile();
}
