// The main window's web-control entry points: requests to the box's web server, the restart,
// the Kommando senden page (the area's) and the two browser windows.

#include "app/clickpanel.h"
#include "app/expertspage.h"
#include "app/messagebox.h"
#include "app/textconv.h"
#include "app/tform1.h"
#include "connection/connectionarea.h"
#include "ftp/ftpclient.h"
#include "ftp/tprogressfrm.h"
#include "ui_networkpage.h"
#include "web/boxcommandarea.h"
#include "web/boxweburl.h"
#include "web/httpclient.h"
#include "web/trc_frame.h"
#include "web/twebifdlg.h"
#include "web/urlencode.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The program's own window (a direct child of the main window), or, for window tests without
// the others, a new one.
template <typename Window> Window *ownWindow(TForm1 *main)
{
    if (auto *found = main->findChild<Window *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    auto *made = new Window(main);
    main->translateWindow(made);
    return made;
}

} // namespace

void TForm1::buildWebArea()
{
    BoxCommandArea::Dependencies deps;
    deps.httpGet = [this](const QByteArray &path) { return BoxHttpGet(path); };
    deps.rebootBox = [this] { return RebootBox(ToolsMemo); };
    deps.ftpConnected = [this] { return FtpConnected; };
    deps.log = [this](const QString &line) { logLine(ToolsMemo, line); };
    m_boxCommands = std::make_unique<BoxCommandArea>(deps);
    m_boxCommands->setObjectName(QStringLiteral("BoxCommandAreaControl"));
    // The Tools area gives the page its layout.
    QLayout *layout = TabTools3->layout();
    if (!layout) {
        layout = new QVBoxLayout(TabTools3);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(m_boxCommands->page());
}

void TForm1::connectWeb()
{
    connect(HTTP1, &Web::HttpClient::succeeded, this, &TForm1::HTTP1Success);
    connect(HTTP1, &Web::HttpClient::failed, this, &TForm1::HTTP1Failure);
    connect(Ftp1, &Ftp::FtpClient::sessionConnected, m_boxCommands.get(),
            [this] { m_boxCommands->setSessionUp(true); });
    connect(Ftp1, &Ftp::FtpClient::sessionClosed, m_boxCommands.get(),
            [this] { m_boxCommands->setSessionUp(false); });
    connect(ShowWI, &ClickPanel::clicked, this, &TForm1::ShowWIClick);
    connect(ShowRC, &ClickPanel::clicked, this, &TForm1::ShowRCClick);
    ShowWI->show();
    ShowRC->show();
    OpenExternalUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

bool TForm1::BoxHttpGet(const QByteArray &path)
{
    // Each request starts undecided: one that is never sent (no address, a request still
    // running) must not pass for the success of the one before.
    LastHttpOk = false;
    // The client reports through HTTP1Success or HTTP1Failure; one that is not sent says
    // nothing, and that is dropped here.
    HTTP1->get(m_connection->boxAddress() + QString::fromLatin1(Web::encodeRequestPath(path)));
    return LastHttpOk;
}

void TForm1::HTTP1Success()
{
    LastHttpOk = true;
    QPlainTextEdit *memo = GroupBar1->currentIndex() == AreaTools      ? ToolsMemo
                           : GroupBar1->currentIndex() == AreaSettings ? SettingsMemo
                                                                       : nullptr;
    if (!memo)
        return;
    logLine(memo, QString::fromLatin1(BoxTextToLocal(HTTP1->body())));
    logLine(memo, QStringLiteral("Success."));
}

void TForm1::HTTP1Failure()
{
    LastHttpOk = false;
    logLine(ToolsMemo, QStringLiteral("Error!"));
}

bool TForm1::RebootBox(QPlainTextEdit *log)
{
    logLine(log, QStringLiteral("Reboot..."));
    if (!RestartBox(QStringLiteral("Initiate reboot ..."))) {
        logLine(log, BoxCommandArea::separatorLine());
        return false;
    }
    logLine(log, QStringLiteral("OK."));
    logLine(log, BoxCommandArea::separatorLine());
    return FtpConnected;
}

bool TForm1::RestartBox(const QString &caption)
{
    RestartPending = true;
    if (!RunBoxCommand(QStringLiteral("reboot"))) {
        // Not sent (no session, a command still waiting): the runner said why; nothing
        // restarts, so there is nothing to wait for.
        RestartPending = false;
        return false;
    }
    TProgressFrm *progress = ownWindow<TProgressFrm>(this);
    progress->Timer1->setInterval(RebootTick);
    progress->RunCountdown(20, caption);
    CfgReconnectClick();
    RestartPending = false;
    return FtpConnected;
}

void TForm1::SendMessageClick()
{
    m_boxCommands->SendMessageClick();
}

void TForm1::ShutdownBtnClick()
{
    m_boxCommands->ShutdownBtnClick();
}

void TForm1::StandbyBtnClick()
{
    m_boxCommands->StandbyBtnClick();
}

void TForm1::WakeupBtnClick()
{
    m_boxCommands->WakeupBtnClick();
}

void TForm1::RestartBtnClick()
{
    m_boxCommands->RestartBtnClick();
}

namespace {

Web::WebLogin webLogin(const ConnectionArea &connection, const ExpertsPage &experts)
{
    const Ui::NetworkPage &net = connection.widgets();
    Web::WebLogin login;
    login.host = net.CfgBoxIP->text();
    const auto *port = experts.page()->findChild<QLineEdit *>(QStringLiteral("WebPort"));
    login.port = port ? port->text() : QString();
    login.httpLogin = net.HTTPLogin->isChecked();
    login.user = net.CfgNameF->text();
    login.password = net.CfgPassF->text();
    return login;
}

} // namespace

void TForm1::ShowWIClick()
{
    const Web::WebLogin login = webLogin(*m_connection, *m_experts);
    const std::optional<QUrl> url = Web::BoxWebUrl(login);
    if (!url) {
        ShowNotice(GetText(QStringLiteral("WebAddressBad")));
        return;
    }
    if (!m_experts->internalBrowser()) {
        // Without the password: the browser asks for it itself.
        OpenExternalUrl(*url);
        return;
    }
    auto *dialog = ownWindow<TWebifDlg>(this);
    if (dialog->isVisible()) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    dialog->HomeUrl = *url;
    dialog->setCredentials(login.httpLogin ? login.user : QString(),
                           login.httpLogin ? login.password : QString());
    dialog->show();
}

void TForm1::ShowRCClick()
{
    const Web::WebLogin login = webLogin(*m_connection, *m_experts);
    const std::optional<QUrl> url = Web::BoxWebUrl(login);
    if (!url) {
        ShowNotice(GetText(QStringLiteral("WebAddressBad")));
        return;
    }
    auto *frame = ownWindow<TRC_Frame>(this);
    frame->setBox(*url, login.httpLogin ? login.user : QString(),
                  login.httpLogin ? login.password : QString());
    if (frame->isVisible())
        frame->FormShow(); // shown again: the page is loaded anew
    else
        frame->show();
}
