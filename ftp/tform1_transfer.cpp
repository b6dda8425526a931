// The main window's transfer entry points: they forward to the FTP work area, which runs them
// through the transfer engine and its dialog.

#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "ftp/commanderarea.h"

#include <QLineEdit>

// Gathers the engine's session from three sources: host and login from the connection area, the
// listing mode and packet delay from the work area's stored settings, and the timeout from
// EngineTimeout. The port is not set here, so it keeps the SessionSettings default.
Ftp::SessionSettings TForm1::EngineSettings() const
{
    Ftp::SessionSettings settings;
    settings.host = m_connection->boxAddress();
    settings.user = m_connection->ftpUser();
    settings.password = m_connection->ftpPassword();
    settings.listAll = m_commander->stored().ftpListAll;
    settings.timeout = EngineTimeout;
    settings.packetDelayUs = m_commander->stored().packetDelay;
    return settings;
}

Ftp::TransferResult TForm1::RunTransfer(Ftp::TransferJob job)
{
    return m_commander->RunTransfer(std::move(job));
}

Ftp::TransferResult TForm1::DownloadFile(const QByteArray &remoteName, const QString &localPath,
                                         bool closeAfter, qint64 sizeLimit)
{
    return m_commander->DownloadFile(remoteName, localPath, closeAfter, sizeLimit);
}

Ftp::TransferResult TForm1::UploadFile(const QString &localPath, const QByteArray &remoteName,
                                       bool append)
{
    return m_commander->UploadFile(localPath, remoteName, append);
}

Ftp::TransferResult TForm1::CloseTransferFile()
{
    return m_commander->CloseTransferFile();
}

void TForm1::KeepMainSessionAlive()
{
    m_commander->KeepMainSessionAlive();
}
