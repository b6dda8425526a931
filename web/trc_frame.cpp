/*
 * Shows the box's remote-control page: setBox stores address and login, and each showing centres
 * the window on the parent's window, creates the browser on first use and loads the remote-control
 * URL derived from the web address.
 */
#include "web/trc_frame.h"

#include "web/boxweburl.h"

#include <QVBoxLayout>

TRC_Frame::TRC_Frame(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TRC_Frame"));
    setWindowTitle(QStringLiteral("Remote Control"));
    resize(274, 685);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TRC_Frame::setBox(const QUrl &webUrl, const QString &user, const QString &password)
{
    m_webUrl = webUrl;
    m_user = user;
    m_password = password;
}

void TRC_Frame::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TRC_Frame::FormShow()
{
    // Moves by the difference of the two centres.
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    if (!m_browser) {
        m_browser = m_factory(this);
        m_browser->setObjectName(QStringLiteral("WebBrowser"));
        layout()->addWidget(m_browser);
    }
    m_browser->setCredentials(m_webUrl, m_user, m_password);
    m_browser->navigate(Web::remoteControlUrl(m_webUrl));
}
