// The main window's Tools entry points: each forwards to the Tools work area.

#include "app/appdir.h"
#include "app/expertspage.h"
#include "app/inifile.h"
#include "app/localaddresses.h"
#include "app/settingsbinding.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "ftp/commanderarea.h"
#include "ftp/tgetpathdlg.h"
#include "telnet/telnetarea.h"
#include "tools/toolsarea.h"
#include "web/httpclient.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>

// Gathers the window's state flags, FTP session, remote listing and callbacks into one
// Dependencies value and gives it to a new ToolsArea. The area reaches the window only through
// these. This must run before any forwarding handler below, because each of them dereferences
// m_tools.
void TForm1::buildToolsPage()
{
    ToolsArea::Dependencies tools;
    // The fourth flag is null, so any code in the area that reads it must test it first.
    tools.state = {&FtpConnected, &FtpBusy, &AbortRequested, nullptr};
    tools.session = Ftp1;
    tools.remoteList = &m_commander->remoteList();
    tools.refreshRemoteList = [this] { RefreshRemoteList(); };
    tools.runCommand = [this](const QString &line) {
        // A command counts as done only when it was sent and the telnet area then reports it
        // finished. runCaptured and runChecked in ToolsArea build on this result.
        return RunBoxCommand(line) && telnetArea()->CommandDone();
    };
    tools.downloadFile
        = [this](const QByteArray &name, const QString &local, bool closeAfter, qint64 limit) {
              return DownloadFile(name, local, closeAfter, limit);
          };
    tools.uploadFile = [this](const QString &local, const QByteArray &name, bool append) {
        return UploadFile(local, name, append);
    };
    tools.closeTransferFile = [this] { return CloseTransferFile(); };
    tools.httpGet = [this](const QByteArray &path) { return BoxHttpGet(path); };
    tools.nfsIni = m_nfsIni.get();
    tools.languages = m_languages;
    tools.appDir = AppDir;
    // This is the program that ToolsArea starts for an image update. When appDir is empty,
    // ToolsArea takes appDir from this path's folder.
    tools.tindroProgram = ProgramDir() + QStringLiteral("Tindro.ovl");
    tools.localAddresses = [] {
        QStringList addresses;
        ListLocalAddresses(&addresses);
        return addresses;
    };
    tools.hddConfigured = [this] { return m_connection->hddConfigured(); };
    tools.pluginsPath = [this] { return m_experts->usbPath().trimmed(); };
    // The filter always gets "*" as a second entry, so any file can still be picked.
    tools.chooseFile = [this](const QString &filter) {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            filter + QStringLiteral(";;*"));
    };
    tools.chooseFolder = [this](const QString &start) {
        TGetPathDlg dialog(this);
        dialog.setSelectedPath(start);
        // Returns an empty string on cancel, and each caller in ToolsArea keeps its old path when
        // the result is empty.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedPath() : QString();
    };
    m_tools = std::make_unique<ToolsArea>(tools);
    m_tools->setObjectName(QStringLiteral("ToolsAreaControl"));
}

// Each handler below only forwards to the ToolsArea method of the same name, which makes its own
// busy and connection checks.
void TForm1::GetImgFileClick()
{
    m_tools->GetImgFileClick();
}

void TForm1::RunUpdateClick()
{
    m_tools->RunUpdateClick();
}

void TForm1::RunNFSClick()
{
    m_tools->RunNFSClick();
}

void TForm1::StopNFSClick()
{
    m_tools->StopNFSClick();
}

void TForm1::BackupIMGstartClick()
{
    m_tools->BackupIMGstartClick();
}

void TForm1::AddonRefreshClick()
{
    m_tools->AddonRefreshClick();
}

void TForm1::AddonDelClick()
{
    m_tools->AddonDelClick();
}

void TForm1::AddonAddClick()
{
    m_tools->AddonAddClick();
}

void TForm1::AddonGzClick()
{
    m_tools->AddonGzClick();
}

void TForm1::AddonRunClick()
{
    m_tools->AddonRunClick();
}
