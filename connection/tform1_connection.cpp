// The main window's connection entry points: each forwards to the connection area; the frame
// keeps what belongs to it (the connection flags, the status bar, the commander's folder).

#include "app/clickpanel.h"
#include "app/kvxwindows.h"
#include "app/panelstatusbar.h"
#include "app/settingsbinding.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "connection/tsucheipdlg.h"
#include "ftp/commanderarea.h"
#include "ftp/ftpclient.h"
#include "telnet/telnetsession.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace {

// Colours for the FTP LED: green when the session connects, red when it closes.
const QColor green(0, 255, 0);
const QColor red(255, 0, 0);

} // namespace

void TForm1::connectSessions()
{
    connect(Ftp1, &Ftp::FtpClient::sessionConnected, this, &TForm1::Ftp1SessionConnected);
    connect(Ftp1, &Ftp::FtpClient::sessionClosed, this, &TForm1::Ftp1SessionClosed);
    connect(Ftp1, &Ftp::FtpClient::protocolLine, this, [this](const QString &line) {
        // Lines from the keep-alive PWD are kept out of the FtpPRT log; every other protocol line
        // goes there.
        if (!KeepAliveActive)
            logLine(FtpPRT, line);
    });
    connect(m_connection.get(), &ConnectionArea::ftpFolderReady, this, &TForm1::RefreshRemoteList);
    // The connection area asks through this hook. Without a search dialog among the window's
    // direct children it gets nothing back, just like a cancelled search.
    m_connection->searchAddress = [this](const QString &target, const QString &localAddress) {
        // The program's dialogs are the main window's children: that is how it finds them.
        auto *search = findChild<TSucheIPDlg *>(QString(), Qt::FindDirectChildrenOnly);
        return search ? search->searchAddress(target, localAddress) : std::nullopt;
    };
}

void TForm1::CfgV1Click(QObject *sender)
{
    m_connection->CfgV1Click();
    // Only a call with a sender marks the LAN type for saving; a call with a null sender applies
    // the setting without setting LanTypeDirty.
    if (sender)
        m_settings->LanTypeDirty = true;
}

void TForm1::CfgReconnectClick(QObject *)
{
    m_connection->CfgReconnectClick();
}

void TForm1::KeepAlive()
{
    Ftp1->pwd();
}

void TForm1::CloseSessions()
{
    // Each session is closed only when its own flag says it is up.
    if (TelnetConnected)
        Telnet1Session->disconnectFromBox();
    if (FtpConnected)
        Ftp1->quit();
}

void TForm1::HTTPLoginClick()
{
    m_settings->NetOptionsDirty = true;
    m_connection->HTTPLoginClick();
}

void TForm1::CfgSucheBoxClick()
{
    m_connection->CfgSucheBoxClick();
}

void TForm1::CfgSucheRouterClick()
{
    m_connection->CfgSucheRouterClick();
}

void TForm1::Ftp1SessionConnected()
{
    // The flag is set first, so code reached from the calls below finds the session up. Panel 2
    // shows the state and panel 4 the host.
    FtpConnected = true;
    m_connection->ftpSessionConnected();
    StatusBar1->setPanelText(2, QStringLiteral("FTP connected"));
    StatusBar1->setPanelText(4, Ftp1->hostName());
    FtpLed->setColor(green);
    m_commander->sessionConnected();
}

void TForm1::Ftp1SessionClosed()
{
    // The same order as on connect: the flag is cleared before the connection area and commander
    // hear of the close, and panel 4 loses the host.
    FtpConnected = false;
    m_connection->ftpSessionClosed();
    StatusBar1->setPanelText(2, QStringLiteral("FTP not connected"));
    StatusBar1->setPanelText(4, QString());
    FtpLed->setColor(red);
    m_commander->sessionClosed();
}
