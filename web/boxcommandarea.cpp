/*
 * Builds the "Kommando senden" page from its Designer form and turns its buttons and the main
 * window's clock into box requests. The message and the shutdown, standby and wakeup commands go
 * out as HTTP GETs through the injected httpGet, each only while ftpConnected reports true. The
 * restart is handed whole to rebootBox. Log lines go to the injected log callback and are dropped
 * when it is empty.
 */
#include "web/boxcommandarea.h"

#include "app/messagebox.h"
#include "web/urlencode.h"

#include "ui_boxcommandpage.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTime>

BoxCommandArea::BoxCommandArea(const Dependencies &dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_ui(std::make_unique<Ui::BoxCommandPage>())
    , m_page(new QWidget)
{
    m_ui->setupUi(m_page);
    connect(m_ui->SendMessage, &QPushButton::clicked, this, &BoxCommandArea::SendMessageClick);
    connect(m_ui->ShutdownBtn, &QPushButton::clicked, this, &BoxCommandArea::ShutdownBtnClick);
    connect(m_ui->StandbyBtn, &QPushButton::clicked, this, &BoxCommandArea::StandbyBtnClick);
    connect(m_ui->WakeupBtn, &QPushButton::clicked, this, &BoxCommandArea::WakeupBtnClick);
    connect(m_ui->RestartBtn, &QPushButton::clicked, this, &BoxCommandArea::RestartBtnClick);
    // Starts disabled; the owner enables the controls through setSessionUp once the FTP session is
    // up.
    setSessionUp(false);
}

BoxCommandArea::~BoxCommandArea()
{
    // The page went to the main window's page control, which deletes it.
}

QString BoxCommandArea::separatorLine()
{
    return QString(108, QLatin1Char('-'));
}

void BoxCommandArea::setSessionUp(bool up)
{
    // Only the panel and three buttons are switched; the restart button stays enabled, and its
    // handler checks no connection.
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_ui->DCBorderedPanel6, m_ui->ShutdownBtn, m_ui->StandbyBtn, m_ui->WakeupBtn})
        control->setEnabled(up);
}

void BoxCommandArea::log(const QString &line)
{
    if (m_deps.log)
        m_deps.log(line);
}

void BoxCommandArea::SendMessageClick()
{
    // An empty ftpConnected callback counts as not connected, so nothing is sent.
    if (!m_deps.ftpConnected || !m_deps.ftpConnected())
        return;
    const QString message = m_ui->Message->text();
    if (message.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor whenever the method leaves from here on.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    log(QStringLiteral("Send message..."));
    // The result of httpGet is not checked; the separator is logged whether the request succeeded
    // or not.
    m_deps.httpGet(Web::messageCommandPath(message).toLatin1());
    log(separatorLine());
}

void BoxCommandArea::powerCommand(const QString &logLine, const QByteArray &path)
{
    log(logLine);
    m_deps.httpGet(path);
}

void BoxCommandArea::ShutdownBtnClick()
{
    if (!m_deps.ftpConnected || !m_deps.ftpConnected())
        return;
    // Only shutdown asks first; standby and wakeup go out without a question.
    if (!AskYesNo(QStringLiteral("Shutdown Box! Are You shure?")))
        return;
    powerCommand(QStringLiteral("Send shutdown command..."), "/cgi-bin/admin?command=shutdown");
}

void BoxCommandArea::StandbyBtnClick()
{
    if (!m_deps.ftpConnected || !m_deps.ftpConnected())
        return;
    powerCommand(QStringLiteral("Send standby command..."), "/cgi-bin/admin?command=standby");
}

void BoxCommandArea::WakeupBtnClick()
{
    if (!m_deps.ftpConnected || !m_deps.ftpConnected())
        return;
    powerCommand(QStringLiteral("Send wakeup command..."), "/cgi-bin/admin?command=wakeup");
}

void BoxCommandArea::RestartBtnClick()
{
    // The result tells other callers whether the box is back; here the log says it all.
    m_deps.rebootBox();
}

void BoxCommandArea::clockTick(const QTime &now)
{
    // Nothing happens unless the timer box is ticked and the time field holds acceptable input.
    if (!m_ui->TimerAktiv->isChecked() || !m_ui->TimerZeit->hasAcceptableInput())
        return;
    // Compared as text to the minute: at 09:05:30 the clock gives "09:05", which must equal the
    // field exactly.
    if (m_ui->TimerZeit->text() != now.toString(QStringLiteral("HH:mm")))
        return;
    // Unticked first: the request waits in the event loop, and the next tick of the same
    // minute must not send the message again.
    m_ui->TimerAktiv->setChecked(false);
    // If the session is down at this minute, SendMessageClick returns silently and the message is
    // not sent, because the tick box is already cleared.
    SendMessageClick();
}
