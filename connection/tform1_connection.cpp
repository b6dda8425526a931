// The main window's connection set-up: the Netzwerk page, the reconnect sequence and the
// session events of Telnet and FTP.

#include "boxprobe.h"
#include "clickpanel.h"
#include "fping.h"
#include "ftpclient.h"
#include "httpclient.h"
#include "kvxwindows.h"
#include "lineshape.h"
#include "outputscanner.h"
#include "panelstatusbar.h"
#include "telnetsession.h"
#include "textconv.h"
#include "tform1.h"
#include "tsucheipdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QColor green(0, 255, 0);
const QColor red(255, 0, 0);

void paint(std::initializer_list<LineShape *> lines, const QColor &color)
{
    for (LineShape *line : lines)
        line->setColor(color);
}

} // namespace

void TForm1::connectSessions()
{
    PingHost = [](const QString &address) { return ::PingHost(address); };
    connect(Ftp1, &Ftp::FtpClient::sessionConnected, this, &TForm1::Ftp1SessionConnected);
    connect(Ftp1, &Ftp::FtpClient::sessionClosed, this, &TForm1::Ftp1SessionClosed);
    connect(Ftp1, &Ftp::FtpClient::protocolLine, this, [this](const QString &line) {
        if (!KeepAliveActive)
            logLine(FtpPRT, line);
    });
    connect(CfgReconnect, &QPushButton::clicked, this, [this] { CfgReconnectClick(CfgReconnect); });
    connect(CfgSucheBox, &QPushButton::clicked, this, &TForm1::CfgSucheBoxClick);
    connect(CfgSucheRouter, &QPushButton::clicked, this, &TForm1::CfgSucheRouterClick);
    connect(HTTPLogin, &QCheckBox::clicked, this, &TForm1::HTTPLoginClick);

}

void TForm1::CfgReconnectClick(QObject *)
{
    if (LeadingNumber(CfgBoxIP->text()) == 0) {
        logLine(CfgProtokoll, GetText(QStringLiteral("NoIP")));
        return;
    }
    HTTP1->setUser(CfgNameF->text());
    HTTP1->setPassword(CfgPassF->text());

    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (TelnetConnected)
        Telnet1Session->disconnectFromBox();
    if (FtpConnected)
        Ftp1->quit();
    bool lanOk = false;
    bool boxAnswered = false;

    TelnetPRT->clear();
    FtpPRT->clear();
    CfgStatus->setText(GetText(QStringLiteral("CheckLan")));
    CfgProtokoll->clear();
    QCoreApplication::processEvents();

    const QString box = CfgBoxIP->text().trimmed();
    // Without ICMP the box is checked on its Telnet port instead; the log says so.
    const Connection::BoxProbe::Outcome probe = Connection::BoxProbe(PingHost).check(box);
    if (!probe.note.isEmpty())
        logLine(CfgProtokoll, probe.note);
    if (!probe.reachable) {
        paint({CfgK0, CfgK1, CfgK2}, red);
    } else {
        paint({CfgK0, CfgK1, CfgK2}, green);
        // Telnet: the login answers its prompts whenever they come; the first shell prompt
        // (user + "@ ") ends it like a finished command.
        const QByteArray user = LocalTextToBox(CfgNameT->text().toLatin1());
        const QByteArray password = LocalTextToBox(CfgPassT->text().toLatin1());
        Telnet1Session->removeAllEvents();
        Telnet1Session->addEvent(1, "login", user + "\r\n", TelnetSession::IgnoreCase);
        Telnet1Session->addEvent(2, "password", password + "\r\n", TelnetSession::IgnoreCase);
        Telnet1Session->addEvent(10, user + "@ ", {}, TelnetSession::IgnoreCase);
        Telnet1Session->connectToBox(box);

        Ftp1->setHostName(box);
        Ftp1->setUserName(CfgNameF->text());
        Ftp1->setPassword(CfgPassF->text());
        Ftp1->setPassive(true);
        Ftp1->connectToHost(); // waits, the Telnet session usually comes up meanwhile
        if (FtpConnected) {
            Ftp1->cwd("/");
            RefreshRemoteList();
        }
        boxAnswered = true;
    }

    if (CfgV3->isChecked()) {
        const int result = CfgRouterIP->text().trimmed().isEmpty()
                               ? -1
                               : PingHost(CfgRouterIP->text().trimmed());
        if (result < 0) {
            paint({CfgK3, CfgK4}, red);
        } else {
            paint({CfgK1, CfgK3, CfgK4}, green);
            lanOk = true;
        }
    } else if (CfgV2->isChecked()) {
        paint({CfgK1, CfgK3, CfgK4}, green);
        lanOk = true;
    }

    QString key;
    if (boxAnswered) {
        if (lanOk || CfgV1->isChecked())
            key = QStringLiteral("LanOK");
        else if (CfgV3->isChecked())
            key = QStringLiteral("ReconLan");
        else
            key = QStringLiteral("LanNotOK");
    } else {
        key = lanOk ? QStringLiteral("ReconBox") : QStringLiteral("LanNotOK");
    }
    CfgStatus->setText(GetText(key));
    if (boxAnswered && (!TelnetConnected || !FtpConnected)) {
        paint({CfgK0, CfgK2}, red);
        CfgStatus->setText(QStringLiteral("KV login failed!"));
    }
    QApplication::restoreOverrideCursor();
}

void TForm1::KeepAlive()
{
    Ftp1->pwd();
}

void TForm1::CloseSessions()
{
    if (TelnetConnected)
        Telnet1Session->disconnectFromBox();
    if (FtpConnected)
        Ftp1->quit();
}

void TForm1::HTTPLoginClick()
{
    NetOptionsDirty = true;
    const bool login = HTTPLogin->isChecked();
    HTTP1->setUser(login ? CfgNameF->text() : QString());
    HTTP1->setPassword(login ? CfgPassF->text() : QString());
}

void TForm1::CfgSucheBoxClick()
{
    if (TSucheIPDlg *search = Windows().SucheIPDlg)
        search->exec();
}

void TForm1::CfgSucheRouterClick()
{
    if (TSucheIPDlg *search = Windows().SucheIPDlg)
        search->exec();
}

void TForm1::Ftp1SessionConnected()
{
    FtpConnected = true;
    logLine(CfgProtokoll, QStringLiteral("FTP Connected"));
    StatusBar1->setPanelText(2, QStringLiteral("FTP connected"));
    StatusBar1->setPanelText(4, Ftp1->hostName());
    FtpLed->setColor(green);
    FTPCurDir->clear(); // no folder is known until the first change of folder
    RemoteList.setCurrentDir({});
}

void TForm1::Ftp1SessionClosed()
{
    FtpConnected = false;
    logLine(CfgProtokoll, QStringLiteral("FTP Disconnected"));
    StatusBar1->setPanelText(2, QStringLiteral("FTP not connected"));
    StatusBar1->setPanelText(4, QString());
    FtpLed->setColor(red);
    // A session that closes before any change of folder leaves the last folder as it was.
    if (!RemoteList.currentDir().isEmpty())
        LastFtpDir = FTPCurDir->text();
    RemoteList.sessionClosed();
    FTPCurDir->setText(QStringLiteral("FTP not connected"));
}
